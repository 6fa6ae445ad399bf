// Operation logs.
#include <utility>

#include "CommonTools/Net.h"
#include "CommonTools/SerialQueue.h"
#include "CommonTools/Text.h"
#include "CommonTools/TimeText.h"
#include "webapi/ApiFrame.h"
#include "webapi/Parsers.h"
#include "webapi/PlatformApi.h"
#include "webapi/Session.h"

using namespace webapi;

CPlatformApi::CPlatformApi() : m_strBaseAddr(SessionState().ServerAddr.get()) {}

int CPlatformApi::Log_Add(int iMark, const std::string& strUserName, const std::string& strIP,
                          const std::string& strTime, const std::string& strEvent) {
  Json::Value body(Json::objectValue);
  body["strUserName"] = strUserName;
  body["strIP"] = strIP;
  body["strTime"] = strTime;
  body["strEvent"] = strEvent;
  body["iMark"] = iMark;
  std::string reply;
  int code = SendRequest(m_strBaseAddr + "api/Log/Add", WriteCompactJson(body), kVerbPost, reply);
  return ChangeRuleResult(code, reply, "[VideoAdd]出错，错误信息为:");
}

int CPlatformApi::Log_Add(const OperationLog& log) {
  return Log_Add(log.iMark, log.strUserName, log.strIP, log.strTime, log.strEvent);
}

std::list<OperationLog> CPlatformApi::Log_Get(int iMark) {
  std::list<OperationLog> result;
  std::string reply;
  int code = SendRequest(Query(m_strBaseAddr + "api/Log/Get").Int("iMark", iMark).str(), "", kVerbGet, reply);
  if (ReadRuleOk(code, reply, "[VideoServer_Get]出错，错误信息为：")) ParseOperationLogs(reply, result);
  return result;
}

namespace {

// The operation logs go out one after another on this queue. What is still queued when the
// process ends is dropped: the program's end has flushed already, within its bound.
CommonTools::SerialQueue& Sender() {
  static CommonTools::SerialQueue sender(false);
  return sender;
}

}  // namespace

bool SendOperationLogAs(const std::string& strUserName, const std::string& strEvent) {
  OperationLog log;
  log.iMark = StartModule();
  log.strUserName = strUserName;
  log.strIP = CommonTools::CStringToString(CommonTools::GetLocalIp());
  log.strTime = CommonTools::FormatNow();
  log.strEvent = strEvent;
  // The platform's address as it is now: a log written just before a logout still goes there.
  CPlatformApi api;
  if (Sender().Post([api, log]() mutable { api.Log_Add(log); })) return true;
  LogQueued(2, "[SendOperationLog]无法启动工作线程，未发送:" + strEvent);
  return false;
}

bool SendOperationLog(const std::string& strEvent) { return SendOperationLogAs(CurrentUserName.get(), strEvent); }

bool FlushOperationLogs(int boundMs) { return Sender().WaitIdle(boundMs); }
