// Life cycle and settings of the SDK.
#include "platform/sdk/hik/HCNetSDK.h"

#include <string>
#include <vector>

#include "platform/sdk/hik/sdk_state.h"

using namespace hiksdk;

// Starts and stops the SDK and keeps its global settings. They live in one State guarded by its
// mutex, and the setters demand an earlier NET_DVR_Init. Init sets the flag under the lock and
// starts the worker and the device listener outside it; a repeated Init succeeds without starting
// anything. Cleanup undoes this in reverse and puts the settings back to their defaults.
NET_DVR_API BOOL NET_DVR_Init() {
  Trace trace("NET_DVR_Init");
  State& s = S();
  bool start = false;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (!s.initialised) {
      s.initialised = true;
      ++s.initCount;
      start = true;
    }
  }
  if (start) {
    s.worker.Start();
    ListenToDevices(true);
  }
  return Ok();
}

NET_DVR_API BOOL NET_DVR_Cleanup() {
  Trace trace("NET_DVR_Cleanup");
  State& s = S();
  if (!Ready()) return FALSE;
  // Players, transfers and searches first: they may still ask for their logins.
  CloseAllHandles();
  ListenToDevices(false);
  std::vector<devsim::SessionId> sessions;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    for (const auto& l : s.logins) {
      // Sessions whose link is lost or that are gone get no logout; their logins are just dropped.
      if (!l.second.linkLost && !l.second.gone) sessions.push_back(l.second.session);
    }
    s.logins.clear();
  }
  // The sessions were collected so that the logouts, like the worker's stop after them, run
  // without the state's lock held.
  for (devsim::SessionId session : sessions) devsim::Network::Get().Logout(session);
  s.worker.Stop();
  std::lock_guard<std::mutex> lock(s.mu);
  // The next NET_DVR_Init then begins afresh, without the old callback. The count of starts is
  // kept.
  s.initialised = false;
  s.connectWaitMs = NET_DVR_DEFAULT_CONNECT_WAIT_MS;
  s.connectTries = NET_DVR_DEFAULT_CONNECT_TRIES;
  s.reconnectMs = NET_DVR_DEFAULT_RECONNECT_MS;
  s.reconnect = true;
  s.exceptionCb = nullptr;
  s.exceptionUser = nullptr;
  return Ok();
}

NET_DVR_API BOOL NET_DVR_SetConnectTime(DWORD dwWaitTime, DWORD dwTryTimes) {
  Trace trace("NET_DVR_SetConnectTime");
  trace.detail = "wait=" + std::to_string(dwWaitTime) + " tries=" + std::to_string(dwTryTimes);
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  if (!s.initialised) return Fail(NET_DVR_NOINIT);
  // Refused values leave both settings as they were, as nothing is stored before this test.
  if (dwWaitTime == 0 || dwWaitTime > NET_DVR_MAX_CONNECT_WAIT_MS || dwTryTimes == 0) {
    return Fail(NET_DVR_PARAMETER_ERROR);
  }
  s.connectWaitMs = dwWaitTime;
  s.connectTries = dwTryTimes;
  return Ok();
}

NET_DVR_API BOOL NET_DVR_SetReconnect(DWORD dwInterval, BOOL bEnableRecon) {
  Trace trace("NET_DVR_SetReconnect");
  trace.detail = "interval=" + std::to_string(dwInterval) + " on=" + std::to_string(bEnableRecon ? 1 : 0);
  State& s = S();
  {
    std::lock_guard<std::mutex> lock(s.mu);
    if (!s.initialised) return Fail(NET_DVR_NOINIT);
    // An interval of 0 is accepted when switching off, and the previous interval is then kept.
    if (bEnableRecon && dwInterval == 0) return Fail(NET_DVR_PARAMETER_ERROR);
    s.reconnect = bEnableRecon ? true : false;
    if (bEnableRecon) s.reconnectMs = dwInterval;
  }
  // Wakes the worker after the lock is released, so it need not sleep out its old wait.
  s.worker.Wake();
  return Ok();
}

NET_DVR_API DWORD NET_DVR_GetLastError() { return LastError(); }

// Only the callback and its user pointer are used; the message and window are ignored.
NET_DVR_API BOOL NET_DVR_SetExceptionCallBack_V30(UINT /*nMessage*/, HWND /*hWnd*/, fExceptionCallBack cb,
                                                  void* pUser) {
  Trace trace("NET_DVR_SetExceptionCallBack_V30");
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  if (!s.initialised) return Fail(NET_DVR_NOINIT);
  s.exceptionCb = cb;
  s.exceptionUser = pUser;
  return Ok();
}

NET_DVR_API void NET_DVR_StandinState(NET_DVR_STANDIN_STATE* state) {
  // Works before NET_DVR_Init and after clean-up too, and copies everything under one lock so the
  // values belong together.
  if (!state) return;
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  state->initialised = s.initialised;
  state->connectWaitMs = s.connectWaitMs;
  state->connectTries = s.connectTries;
  state->reconnectIntervalMs = s.reconnectMs;
  state->reconnect = s.reconnect;
  state->initCount = s.initCount;
  state->logins = static_cast<DWORD>(s.logins.size());
}
