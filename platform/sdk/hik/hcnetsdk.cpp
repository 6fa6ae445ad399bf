#include "platform/sdk/hik/HCNetSDK.h"

#include <mutex>

namespace {

std::mutex g_mutex;
NET_DVR_STANDIN_STATE g_state = {FALSE, NET_DVR_DEFAULT_CONNECT_WAIT_MS, NET_DVR_DEFAULT_CONNECT_TRIES,
                                 NET_DVR_DEFAULT_RECONNECT_MS, TRUE, 0};
thread_local DWORD t_lastError = NET_DVR_NOERROR;

BOOL Fail(DWORD error) {
  t_lastError = error;
  return FALSE;
}

BOOL Ok() {
  t_lastError = NET_DVR_NOERROR;
  return TRUE;
}

}  // namespace

NET_DVR_API BOOL NET_DVR_Init() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_state.initialised) {
    g_state.initialised = TRUE;
    ++g_state.initCount;
  }
  return Ok();
}

NET_DVR_API BOOL NET_DVR_Cleanup() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_state.initialised) return Fail(NET_DVR_NOINIT);
  const DWORD count = g_state.initCount;
  g_state = {FALSE, NET_DVR_DEFAULT_CONNECT_WAIT_MS, NET_DVR_DEFAULT_CONNECT_TRIES, NET_DVR_DEFAULT_RECONNECT_MS, TRUE,
             count};
  return Ok();
}

NET_DVR_API BOOL NET_DVR_SetConnectTime(DWORD dwWaitTime, DWORD dwTryTimes) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_state.initialised) return Fail(NET_DVR_NOINIT);
  if (dwWaitTime == 0 || dwWaitTime > NET_DVR_MAX_CONNECT_WAIT_MS || dwTryTimes == 0) {
    return Fail(NET_DVR_PARAMETER_ERROR);
  }
  g_state.connectWaitMs = dwWaitTime;
  g_state.connectTries = dwTryTimes;
  return Ok();
}

NET_DVR_API BOOL NET_DVR_SetReconnect(DWORD dwInterval, BOOL bEnableRecon) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_state.initialised) return Fail(NET_DVR_NOINIT);
  if (bEnableRecon && dwInterval == 0) return Fail(NET_DVR_PARAMETER_ERROR);
  g_state.reconnect = bEnableRecon ? TRUE : FALSE;
  if (bEnableRecon) g_state.reconnectIntervalMs = dwInterval;
  return Ok();
}

NET_DVR_API DWORD NET_DVR_GetLastError() { return t_lastError; }

NET_DVR_API void NET_DVR_StandinState(NET_DVR_STANDIN_STATE* state) {
  if (!state) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  *state = g_state;
}
