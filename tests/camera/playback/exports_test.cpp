// The shared library as its callers see it (vidrosa_export_list checks its whole export
// list): the ordinal table, handles that are not live or not of the call's kind refused
// without being followed, and the standalone audio player and view working through the
// exports alone.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "camera/playback/vidrosa.h"
#include "platform/display/test_api.h"
#include "platform/display/video.h"
#include "platform/win32/library.h"
#include "tests/camera/playback/fixture.h"

namespace {

// The exports by ordinal, bound as callers bind them.
struct Api {
  explicit Api(HMODULE m) {
    auto at = [m](int n) { return GetProcAddress(m, MAKEINTRESOURCEA(n)); };
    init = reinterpret_cast<decltype(init)>(at(1));
    cleanup = reinterpret_cast<decltype(cleanup)>(at(2));
    version = reinterpret_cast<decltype(version)>(at(3));
    audioInfo = reinterpret_cast<decltype(audioInfo)>(at(4));
    getVolume = reinterpret_cast<decltype(getVolume)>(at(46));
    setVolume = reinterpret_cast<decltype(setVolume)>(at(47));
    audioStart = reinterpret_cast<decltype(audioStart)>(at(49));
    audioPut = reinterpret_cast<decltype(audioPut)>(at(50));
    audioStop = reinterpret_cast<decltype(audioStop)>(at(51));
    viewOpen = reinterpret_cast<decltype(viewOpen)>(at(52));
    viewClose = reinterpret_cast<decltype(viewClose)>(at(53));
    viewShow = reinterpret_cast<decltype(viewShow)>(at(54));
  }
  decltype(&KqPSDK_Init) init;
  decltype(&KqPSDK_Cleanup) cleanup;
  decltype(&KqPSDK_GetVersion) version;
  decltype(&KqPSDK_GetAudioInfo) audioInfo;
  decltype(&KqPSDK_Chn_GetVolume) getVolume;
  decltype(&KqPSDK_Chn_SetVolume) setVolume;
  decltype(&KqPSDK_AudioPlay_Start) audioStart;
  decltype(&KqPSDK_AudioPlay_PutData) audioPut;
  decltype(&KqPSDK_AudioPlay_Stop) audioStop;
  decltype(&KqPSDK_VideoView_OpenChn) viewOpen;
  decltype(&KqPSDK_VideoView_CloseChn) viewClose;
  decltype(&KqPSDK_VideoView_ChnShow) viewShow;
};

class Exports : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryA(VIDROSA_SO);
    ASSERT_NE(module_, nullptr) << win32::LastLibraryError();
    api_ = std::make_unique<Api>(module_);
  }
  void TearDown() override { FreeLibrary(module_); }
  HMODULE module_ = nullptr;
  std::unique_ptr<Api> api_;
};

TEST_F(Exports, EveryOrdinalBindsItsExport) {
  const Api& a = *api_;
  const void* bound[] = {reinterpret_cast<void*>(a.init),       reinterpret_cast<void*>(a.cleanup),
                         reinterpret_cast<void*>(a.version),    reinterpret_cast<void*>(a.audioInfo),
                         reinterpret_cast<void*>(a.getVolume),  reinterpret_cast<void*>(a.setVolume),
                         reinterpret_cast<void*>(a.audioStart), reinterpret_cast<void*>(a.audioPut),
                         reinterpret_cast<void*>(a.audioStop),  reinterpret_cast<void*>(a.viewOpen),
                         reinterpret_cast<void*>(a.viewClose),  reinterpret_cast<void*>(a.viewShow)};
  const char* names[] = {"KqPSDK_Init",           "KqPSDK_Cleanup",           "KqPSDK_GetVersion",
                         "KqPSDK_GetAudioInfo",   "KqPSDK_Chn_GetVolume",     "KqPSDK_Chn_SetVolume",
                         "KqPSDK_AudioPlay_Start", "KqPSDK_AudioPlay_PutData", "KqPSDK_AudioPlay_Stop",
                         "KqPSDK_VideoView_OpenChn", "KqPSDK_VideoView_CloseChn", "KqPSDK_VideoView_ChnShow"};
  for (size_t i = 0; i < std::size(names); ++i) {
    EXPECT_NE(bound[i], nullptr) << names[i];
    EXPECT_EQ(bound[i], reinterpret_cast<void*>(GetProcAddress(module_, names[i]))) << names[i];
  }
  EXPECT_EQ(a.init(), 0);
  EXPECT_EQ(a.init(), 0) << "a second set-up does nothing";
  EXPECT_EQ(a.version(), 0x1000001);
  EXPECT_EQ(a.cleanup(), 0);
}

TEST_F(Exports, HandlesThatAreNotLiveOrOfAnotherKindAreRefused) {
  display::test::Session session;
  const Api& a = *api_;
  HWND window = display::test::CreateWindowForTest(L"view", RECT{0, 0, 64, 48});
  KQPSDK_HANDLE view = nullptr, player = nullptr;
  ASSERT_EQ(a.viewOpen(&view, window, 64, 48), 0);
  ASSERT_EQ(a.audioStart(&player, AVM_CODEC_PCMU, 8000, 16, 1), 0);
  KQPSDK_HANDLE closed = nullptr;
  ASSERT_EQ(a.audioStart(&closed, AVM_CODEC_PCMA, 8000, 16, 1), 0);
  ASSERT_EQ(a.audioStop(closed), 0);
  int local = 0;
  const KQPSDK_HANDLE forged[] = {nullptr, &local, reinterpret_cast<KQPSDK_HANDLE>(0x1234), closed};
  const unsigned char data[8] = {};
  for (KQPSDK_HANDLE h : forged) {
    EXPECT_EQ(a.getVolume(h), AVM_ERR_HANDLE);
    EXPECT_EQ(a.setVolume(h, 50), AVM_ERR_HANDLE);
    EXPECT_EQ(a.audioPut(h, data, 0, 8), AVM_ERR_HANDLE);
    EXPECT_EQ(a.audioStop(h), AVM_ERR_HANDLE);
    EXPECT_EQ(a.viewShow(h, data, data, data, 2, 2, 2, 1), AVM_ERR_HANDLE);
    EXPECT_EQ(a.viewClose(h), AVM_ERR_HANDLE);
  }
  // A view is no audio player, and an audio player no view.
  EXPECT_EQ(a.audioPut(view, data, 0, 8), AVM_ERR_HANDLE);
  EXPECT_EQ(a.audioStop(view), AVM_ERR_HANDLE);
  EXPECT_EQ(a.setVolume(view, 50), AVM_ERR_HANDLE);
  EXPECT_EQ(a.viewShow(player, data, data, data, 2, 2, 2, 1), AVM_ERR_HANDLE);
  EXPECT_EQ(a.viewClose(player), AVM_ERR_HANDLE);
  // Both still work after being offered to the wrong calls.
  EXPECT_EQ(a.setVolume(player, 50), 1);
  EXPECT_EQ(a.getVolume(player), 50);
  EXPECT_EQ(a.audioStop(player), 0);
  EXPECT_EQ(a.viewClose(view), 0);
  EXPECT_EQ(a.viewClose(view), AVM_ERR_HANDLE) << "closed once";
}

TEST_F(Exports, AStandaloneViewAndAudioPlayerWorkThroughTheExports) {
  display::test::Session session;
  const Api& a = *api_;
  HWND window = display::test::CreateWindowForTest(L"view", RECT{0, 0, 160, 120});
  KQPSDK_HANDLE view = nullptr;
  EXPECT_EQ(a.viewOpen(nullptr, window, 160, 120), AVM_ERR_ARG);
  EXPECT_EQ(a.viewOpen(&view, nullptr, 160, 120), KQPSDK_ERR_NOVIEW);
  EXPECT_EQ(view, nullptr);
  ASSERT_EQ(a.viewOpen(&view, window, 160, 120), 0);
  const vidrosa_test::Planes p = vidrosa_test::QuarterPlanes(160, 120, mediapeer::kQuadsA);
  ASSERT_EQ(a.viewShow(view, p.y.data(), p.u.data(), p.v.data(), 160, 120, p.yStride, p.uvStride), 0);
  auto pic = display::VideoSurfaceFor(window)->Latest();
  ASSERT_NE(pic, nullptr);
  vidrosa_test::ExpectQuarters(160, 120, mediapeer::kQuadsA,
                               [&](int x, int y) { return pic->pixels[static_cast<size_t>(y) * 160 + x]; }, 8);
  EXPECT_EQ(a.viewShow(view, nullptr, p.u.data(), p.v.data(), 160, 120, p.yStride, p.uvStride), -1);
  EXPECT_EQ(a.viewClose(view), 0);

  testing_support::TempDir dir;
  const std::string aac = vidrosa_test::MakeSound(dir, "t.aac", 32000, 1, 1, {"-c:a", "aac", "-f", "adts"});
  int rate = 0, bits = 0, channels = 0, fourth = 0;
  ASSERT_EQ(a.audioInfo(AVM_CODEC_AAC, reinterpret_cast<const unsigned char*>(aac.data()), 200, &rate, &bits,
                        &channels, &fourth),
            0);
  EXPECT_EQ(rate, 32000);
  EXPECT_EQ(bits, 16);
  EXPECT_EQ(channels, 1);
  EXPECT_GT(fourth, 0);
  KQPSDK_HANDLE player = nullptr;
  EXPECT_EQ(a.audioStart(nullptr, AVM_CODEC_AAC, 0, 0, 0), AVM_ERR_ARG);
  EXPECT_EQ(a.audioStart(&player, 99, 8000, 16, 1), -1);
  EXPECT_EQ(player, nullptr);
  ASSERT_EQ(a.audioStart(&player, AVM_CODEC_AAC, 0, 0, 0), 0);
  EXPECT_EQ(a.getVolume(player), 0) << "no sound buffer before the format is known";
  EXPECT_EQ(a.audioPut(player, reinterpret_cast<const unsigned char*>(aac.data()), 0, static_cast<int>(aac.size())),
            0);
  EXPECT_EQ(a.getVolume(player), 100);
  EXPECT_EQ(a.audioStop(player), 0);
}

}  // namespace
