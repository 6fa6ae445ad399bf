// Set-up and clean-up of the library, its version, the last error and the download folder.
#include "camera/net/library.h"

#include <atomic>
#include <mutex>

#include "camera/net/quorvane.h"
#include "camera/playback/vidrosa.h"
#include "camera/stream/pellium.h"

namespace quorvane {

namespace {

std::mutex g_init_mutex;
bool g_initialised = false;
std::atomic<int> g_last_error{0};

}  // namespace

camlib::HandleTable& Handles() {
  static camlib::HandleTable table(camlib::kNetHandles);
  return table;
}

void SetLastError(int code) { g_last_error.store(code); }

}  // namespace quorvane

using namespace quorvane;

QUORVANE_API int KqNSDK_Init(int poolFlag) {
  std::lock_guard<std::mutex> lock(g_init_mutex);
  if (g_initialised) return 0;
  if (poolFlag != 0) libavms_threadpoll_init(20, 20);
  libavms_init(poolFlag);
  KqPSDK_Init();
  g_initialised = true;
  return 0;
}

QUORVANE_API int KqNSDK_Cleanup(void) {
  std::lock_guard<std::mutex> lock(g_init_mutex);
  if (!g_initialised) return 0;
  // Streams, talks and downloads a caller never stopped (a login stream lives until here)
  // are stopped before the libraries under them are cleaned up: their sockets and threads
  // must not outlive the stream library.
  auto left = Handles().TakeAll();
  left.clear();
  libavms_threadpoll_free();
  libavms_cleanup();
  g_initialised = false;
  return KqPSDK_Cleanup();
}

QUORVANE_API int KqNSDK_GetVersion(void) { return KQNSDK_VERSION; }

QUORVANE_API int KqNSDK_GetLastError(void) { return g_last_error.load(); }

QUORVANE_API int KqNSDK_SetDownLoadDir(const char* folder) {
  libavmc_setdowndir(folder);
  return 0;
}
