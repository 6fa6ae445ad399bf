#include "platform/sdk/dahua/dhnetsdk.h"

#include <cstddef>
#include <mutex>

#include "platform/win32/library.h"

namespace {

std::mutex g_mutex;
DH_STANDIN_STATE g_state = {FALSE, nullptr, 0, 0};
thread_local DWORD t_lastError = NET_NOERROR;

}  // namespace

DH_NET_API BOOL CLIENT_Init(fDisConnect cbDisConnect, LDWORD dwUser) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_state.initialised) {
    g_state.initialised = TRUE;
    ++g_state.initCount;
  }
  g_state.disconnect = cbDisConnect;
  g_state.user = dwUser;
  t_lastError = NET_NOERROR;
  return TRUE;
}

DH_NET_API void CLIENT_Cleanup() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_state.initialised) {
    t_lastError = NET_NO_INIT;
    return;
  }
  g_state.initialised = FALSE;
  g_state.disconnect = nullptr;
  g_state.user = 0;
  t_lastError = NET_NOERROR;
}

DH_NET_API DWORD CLIENT_GetLastError() { return t_lastError; }

DH_NET_API void CLIENT_StandinState(DH_STANDIN_STATE* state) {
  if (!state) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  *state = g_state;
}

// The ordinals the program binds.
extern "C" __attribute__((visibility("default"))) const ORDINAL_EXPORT* Win32OrdinalExports(size_t* count) {
  static const ORDINAL_EXPORT table[] = {
      {kDahuaOrdinalInit, "CLIENT_Init", reinterpret_cast<FARPROC>(&CLIENT_Init)},
  };
  *count = sizeof(table) / sizeof(table[0]);
  return table;
}
