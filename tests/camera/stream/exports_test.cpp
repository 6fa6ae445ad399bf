// The shared library offers exactly its flat C interface.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

TEST(Exports, FlatInterfaceOnlyAndItWorks) {
  // Kept resident: the library's handle tables, clock and server state live until the process
  // ends (a host may still have threads inside it at exit), so unloading would only turn them
  // into leaks the sanitizer reports without telling anything about the exports.
  void* lib = dlopen(PELLIUM_SO, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  ASSERT_NE(lib, nullptr) << dlerror();
  for (const char* name :
       {"libavms_init", "libavms_cleanup", "libavms_gettime", "libavms_threadpoll_init", "libavms_threadpoll_free",
        "libavmc_setdowndir", "libavmc_msgchn_open", "libavmc_msgchn_sendmsg", "libavmc_msgchn_close",
        "libavmc_uploadmsgchn_open", "libavmc_uploadmsgchn_close", "libavmc_download_open",
        "libavmc_downloadcut_open", "libavmc_download_close", "libavmc_stream_live_single",
        "libavmc_stream_live_multicast", "libavmc_stream_vod", "libavmc_stream_start", "libavmc_stream_stop",
        "libavmc_stream_settimeout", "libavmc_stream_stream_nb", "libavmc_stream_getstrminfo",
        "libavmc_stream_vod_getindex", "libavmc_stream_pause", "libavmc_stream_vod_seektime"}) {
    EXPECT_NE(dlsym(lib, name), nullptr) << name;
  }
  // Internal pieces stay hidden.
  for (const char* name : {"_ZN7pellium15avm_tcp_connectEPKctiPKSt6atomicIiE", "_ZN7pellium15frame_ring_pushEPNS_10frame_ringEiiijPKhi"}) {
    EXPECT_EQ(dlsym(lib, name), nullptr) << name;
  }
  using Init = int (*)(int);
  using Open = int (*)(void**, const char*, unsigned short, const char*, const char*, const char*, int);
  auto init = reinterpret_cast<Init>(dlsym(lib, "libavms_init"));
  auto open = reinterpret_cast<Open>(dlsym(lib, "libavmc_msgchn_open"));
  ASSERT_NE(init, nullptr);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(init(0), 0);
  void* ch = nullptr;
  EXPECT_EQ(open(&ch, "127.0.0.1", 1, "u", "p", "d", 300), -10);
  dlclose(lib);
}
