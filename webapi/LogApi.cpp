// Operation logs.
#include "CommonTools/Net.h"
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

int SendOperationLogAs(const std::string& strUserName, const std::string& strEvent) {
  return CPlatformApi().Log_Add(StartModule(), strUserName, CommonTools::CStringToString(CommonTools::GetLocalIp()),
                                CommonTools::FormatNow(), strEvent);
}

int SendOperationLog(const std::string& strEvent) { return SendOperationLogAs(CurrentUserName.get(), strEvent); }
