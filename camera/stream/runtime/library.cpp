/*
 * Holds the process-wide state behind the exported init, cleanup and folder calls. The first
 * libavms_init installs the log filter, registers protocols and seeds the random generator once
 * per process; the timer reset and pool flag are repeated whenever the count rises from zero. The
 * folder and the cleanup hooks each have their own mutex.
 */
#include "camera/stream/runtime/library.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/lfg.h>
#include <libavutil/random_seed.h>
}

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "camera/stream/runtime/codec_map.h"
#include "camera/stream/runtime/log.h"
#include "camera/stream/runtime/timer.h"
#include "camera/stream/runtime/tunables.h"
#include "camera/stream/pellium.h"

namespace pellium {
namespace {

std::atomic<int> g_init_count{0};
std::atomic<bool> g_pool_flag{false};
std::once_flag g_register_once;
AVLFG g_lfg;
std::mutex g_dir_mutex;
std::string g_downdir;
std::mutex g_hooks_mutex;
// Built on first use, so a hook can be added during static initialisation in any order of source
// files.
std::vector<void (*)()>& CleanupHooks() {
  static auto* v = new std::vector<void (*)()>;
  return *v;
}

}  // namespace

bool avm_pool_flag() { return g_pool_flag.load(); }
int avm_init_count() { return g_init_count.load(); }

std::string avm_downdir() {
  std::lock_guard<std::mutex> lock(g_dir_mutex);
  if (g_downdir.empty()) {
    const char* tmp = getenv("TMPDIR");
    std::string tmpl = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/pellium-XXXXXX";
    // mkdtemp replaces the X's in place, so tmpl then holds the real path. On failure the folder
    // stays empty and the next call tries again.
    if (mkdtemp(tmpl.data()) != nullptr) g_downdir = tmpl;
  }
  return g_downdir;
}

void avm_set_downdir(const char* folder) {
  std::lock_guard<std::mutex> lock(g_dir_mutex);
  // Copies at most kDownDirMax characters. An empty folder makes the next avm_downdir create a
  // private one.
  g_downdir.assign(folder, strnlen(folder, tun::kDownDirMax));
}

void avm_cleanup_hook_add(void (*fn)()) {
  std::lock_guard<std::mutex> lock(g_hooks_mutex);
  CleanupHooks().push_back(fn);
}

void avm_console(const char* text) {
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace pellium

using namespace pellium;

extern "C" {

PELLIUM_API int libavms_init(int poolFlag) {
  if (g_init_count.fetch_add(1) == 0) {
    std::call_once(g_register_once, [] {
      avformat_network_init();
      avm_install_log_filter();
      avm_register_protocols();
      av_lfg_init(&g_lfg, av_get_random_seed());
    });
    avm_timer_clear();
    g_pool_flag.store(poolFlag != 0);
  }
  return 0;
}

PELLIUM_API int libavms_cleanup(void) {
  // Sockets need no process-wide clean-up here; the count is kept for the callers' pairing.
  std::vector<void (*)()> hooks;
  {
    std::lock_guard<std::mutex> lock(g_hooks_mutex);
    // The hooks run from a copy, outside the lock, so a hook may itself add a hook without
    // deadlock.
    hooks = CleanupHooks();
  }
  for (auto fn : hooks) fn();
  int n = g_init_count.load();
  // Lowers the count but stops at zero, so surplus cleanups cannot make it negative and upset the
  // next init's test for zero.
  while (n > 0 && !g_init_count.compare_exchange_weak(n, n - 1)) {
  }
  return 0;
}

PELLIUM_API uint32_t libavms_gettime(void) { return avm_tick(); }

PELLIUM_API int libavmc_setdowndir(const char* folder) {
  if (folder == nullptr) return -1;
  avm_set_downdir(folder);
  return 0;
}

}  // extern "C"
