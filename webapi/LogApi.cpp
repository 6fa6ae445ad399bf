// Operation logs.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "CommonTools/LogCommon.h"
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

namespace {

// The operation logs waiting to go out, and the worker that sends them in their order.
class OperationLogSender {
 public:
  ~OperationLogSender() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
  }

  bool Queue(const CPlatformApi& api, OperationLog log) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stop) return false;
    if (!m_thread.joinable() && !CommonTools::TryStartThread(m_thread, [this] { Run(); })) {
      LogQueued(2, "[SendOperationLog]无法启动工作线程，未发送:" + log.strEvent);
      return false;
    }
    m_logs.emplace_back(api, std::move(log));
    m_changed.notify_all();
    return true;
  }

  bool Flush(int boundMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(boundMs),
                              [this] { return m_logs.empty() && !m_sending; });
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      m_changed.wait(lock, [this] { return m_stop || !m_logs.empty(); });
      // At the process's end what is still queued is dropped: the program's end flushed already.
      if (m_stop) return;
      std::pair<CPlatformApi, OperationLog> next = std::move(m_logs.front());
      m_logs.pop_front();
      m_sending = true;
      lock.unlock();
      next.first.Log_Add(next.second);
      lock.lock();
      m_sending = false;
      m_changed.notify_all();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<std::pair<CPlatformApi, OperationLog>> m_logs;
  bool m_sending = false;
  bool m_stop = false;
  std::thread m_thread;
};

OperationLogSender& Sender() {
  static OperationLogSender sender;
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
  return Sender().Queue(CPlatformApi(), std::move(log));
}

bool SendOperationLog(const std::string& strEvent) { return SendOperationLogAs(CurrentUserName.get(), strEvent); }

bool FlushOperationLogs(int boundMs) { return Sender().Flush(boundMs); }
