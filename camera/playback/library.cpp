/*
 * Keeps the process-wide state the playback code shares and a polling wait. Init does its work
 * under a mutex and sets the flag last; Cleanup only clears that flag, so a later Init runs again
 * while Xvid's set-up stays done.
 */
#include "camera/playback/library.h"

#include <xvid.h>

#include <atomic>

#include "platform/win32/systime.h"

namespace vidrosa {

namespace {

std::atomic<bool> g_initialised{false};
std::mutex g_initMu;

}  // namespace

camlib::HandleTable& Handles() {
  // Allocated and not deleted, so threads still running at process exit do not meet a destroyed
  // table.
  static auto* table = new camlib::HandleTable(camlib::kPlaybackHandles);
  return *table;
}

void InitXvid() {
  static std::once_flag once;
  std::call_once(once, [] {
    xvid_gbl_init_t init{};
    init.version = XVID_MAKE_VERSION(1, 2, 2);
    init.cpu_flags = 0;
    init.debug = 0;
    xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);
  });
}

int Init() {
  std::lock_guard<std::mutex> lock(g_initMu);
  if (g_initialised.load()) return 0;
  InitXvid();
  // libavcodec needs no registration since FFmpeg 4; the decoder mutex lives as long as
  // the process.
  DecoderMutex();
  g_initialised = true;
  return 0;
}

void Cleanup() {
  std::lock_guard<std::mutex> lock(g_initMu);
  g_initialised = false;
}

bool Initialised() { return g_initialised.load(); }

std::mutex& DecoderMutex() {
  static auto* mu = new std::mutex;
  return *mu;
}

bool WaitMs(int ms, const std::function<bool()>& done) {
  const DWORD start = timeGetTime();
  while (!done()) {
    // The unsigned subtraction survives the clock's wrap: from 0xFFFFFFF0 to 0x10 gives 32 ms.
    if (static_cast<int>(timeGetTime() - start) >= ms) return done();
    Sleep(1);
  }
  return true;
}

}  // namespace vidrosa
