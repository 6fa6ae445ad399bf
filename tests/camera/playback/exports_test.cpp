// The shared library as its callers see it (vidrosa_export_list checks its whole export
// list): the ordinal table, handles that are not live or not of the call's kind refused
// without being followed, the standalone audio player and view, the speed map and the
// password gate, and a recording file played into a window through the exports alone.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "camera/playback/vidrosa.h"
#include "platform/display/test_api.h"
#include "platform/display/video.h"
#include "platform/win32/library.h"
#include "testing/recfixture/RecordingWriter.h"
#include "tests/camera/playback/fixture.h"

namespace {

// The exports by ordinal, bound as callers bind them.
struct Api {
  // MAKEINTRESOURCEA packs the number into the name argument, which GetProcAddress then takes as
  // an ordinal. The casts are unchecked: a number paired with the wrong member compiles and calls
  // a function with the wrong signature, so each number must agree with kOrdinals. A missing
  // export leaves a null pointer here.
  explicit Api(HMODULE m) : module(m) {
    // Hides the member template of the same name inside the constructor and returns the raw
    // address, which each line casts to its member's type.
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
  // decltype does not evaluate its operand, so the header supplies only the signatures and the
  // test needs no link-time reference to the exports.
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

  // Any export by ordinal, as the type of the function given.
  template <class F>
  F* at(int ordinal) const {
    // Takes a function type, not a pointer type: at<decltype(KqPSDK_Chn_Close)>(12)(h) looks up
    // ordinal 12 and calls it. The lookup is repeated on each use, and a missing ordinal gives a
    // null pointer that must not be called.
    return reinterpret_cast<F*>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal)));
  }
  // Borrowed from the fixture, which loads the library and frees it.
  HMODULE module;
};

// The ordinals of every export.
const std::pair<int, const char*> kOrdinals[] = {
    {1, "KqPSDK_Init"}, {2, "KqPSDK_Cleanup"}, {3, "KqPSDK_GetVersion"}, {4, "KqPSDK_GetAudioInfo"},
    {5, "KqPSDK_Chn_LiveOpen"}, {6, "KqPSDK_Chn_SetStream"}, {7, "KqPSDK_Chn_GetStream"},
    {8, "KqPSDK_Chn_FileOpen"}, {9, "KqPSDK_Chn_RegPlayEndMsg"}, {10, "KqPSDK_Chn_FileIsPassword"},
    {11, "KqPSDK_Chn_FileCheckPassword"}, {12, "KqPSDK_Chn_Close"}, {13, "KqPSDK_Chn_Stop"},
    {14, "KqPSDK_Chn_Start"}, {15, "KqPSDK_Chn_PutData"}, {16, "KqPSDK_Chn_RegDrawDC"},
    {17, "KqPSDK_Chn_RegGetDecFrame"}, {18, "KqPSDK_Chn_RegSizeChange"}, {19, "KqPSDK_Chn_GetStreams"},
    {20, "KqPSDK_Chn_GetVideoStreams"}, {21, "KqPSDK_Chn_SetVideoWnd"}, {22, "KqPSDK_Chn_SetAllVideoWnd"},
    {23, "KqPSDK_Chn_SetDelay"}, {24, "KqPSDK_Chn_CleanFifo"}, {25, "KqPSDK_Chn_GetInxData"},
    {26, "KqPSDK_Chn_Play"}, {27, "KqPSDK_Chn_Pause"}, {28, "KqPSDK_Chn_Step"}, {29, "KqPSDK_Chn_SeekTime"},
    {30, "KqPSDK_Chn_Fast"}, {31, "KqPSDK_Chn_Slow"}, {32, "KqPSDK_Chn_GetCurPlayMode"},
    {33, "KqPSDK_Chn_GetFileTime"}, {34, "KqPSDK_Chn_GetCurFrameNo"}, {35, "KqPSDK_Chn_GetCurTime"},
    {36, "KqPSDK_Chn_SetCurTime"}, {37, "KqPSDK_Chn_RegGetData"}, {38, "KqPSDK_Chn_GetVideosByTime"},
    {39, "KqPSDK_Chn_GetVideosByFrames"}, {40, "KqPSDK_Chn_ShowVideo"}, {41, "KqPSDK_Chn_RefrenshWnd"},
    {42, "KqPSDK_Chn_CaptureJpeg"}, {43, "KqPSDK_Chn_ZoomPicture"}, {44, "KqPSDK_Chn_SoundPlay"},
    {45, "KqPSDK_Chn_SoundIsOpen"}, {46, "KqPSDK_Chn_GetVolume"}, {47, "KqPSDK_Chn_SetVolume"},
    {48, "KqPSDK_Chn_SoundIsExist"}, {49, "KqPSDK_AudioPlay_Start"}, {50, "KqPSDK_AudioPlay_PutData"},
    {51, "KqPSDK_AudioPlay_Stop"}, {52, "KqPSDK_VideoView_OpenChn"}, {53, "KqPSDK_VideoView_CloseChn"},
    {54, "KqPSDK_VideoView_ChnShow"}, {55, "KqPSDK_Chn_GetFifoState"}, {56, "KqPSDK_CutFileByFrame"},
    {57, "KqPSDK_CutFileByTime"}, {58, "KqPSDK_CutGetState"}, {59, "KqPSDK_CutFileClose"},
    {60, "KqPSDK_MargeFile"}, {61, "KqPSDK_MargeGetState"}, {62, "KqPSDK_MargeClose"},
    {63, "_KqPSDK_Chn_BackKeyFrame@4"}};

// Each test gets its own load and its own function table, but the library's static state carries
// over from test to test because the library stays resident. A test should therefore close the
// handles it opens.
class Exports : public ::testing::Test {
 protected:
  void SetUp() override {
    // Kept resident: the library's handle tables and decoder lock live until the process ends (a
    // host may still have threads inside it at exit), so unloading would only turn them into
    // leaks the sanitizer reports without telling anything about the exports.
    static void* const pinned = dlopen(VIDROSA_SO, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(pinned, nullptr) << dlerror();
    // A reference of this test's own on top of the pinned one; TearDown gives back this one only.
    module_ = LoadLibraryA(VIDROSA_SO);
    ASSERT_NE(module_, nullptr) << win32::LastLibraryError();
    api_ = std::make_unique<Api>(module_);
  }
  // api_ is destroyed after this call. That order is harmless, since the table holds plain
  // pointers and its destruction calls nothing in the library.
  void TearDown() override { FreeLibrary(module_); }
  HMODULE module_ = nullptr;
  std::unique_ptr<Api> api_;
};

TEST_F(Exports, EveryOrdinalBindsItsExport) {
  const Api& a = *api_;
  for (const auto& [ordinal, name] : kOrdinals) {
    const FARPROC bound = GetProcAddress(module_, MAKEINTRESOURCEA(ordinal));
    EXPECT_NE(bound, nullptr) << ordinal;
    // Lookup by number and lookup by name must reach the same address, so two swapped rows, say 46
    // and 47, fail here although both numbers are bound.
    EXPECT_EQ(bound, GetProcAddress(module_, name)) << name;
  }
  // ELF carries ordinal 63 under its plain name; the table keeps the decorated one.
  EXPECT_EQ(GetProcAddress(module_, MAKEINTRESOURCEA(63)), GetProcAddress(module_, "KqPSDK_Chn_BackKeyFrame"));
  // dlsym asks the ELF symbol table directly. The decorated name was found by GetProcAddress in
  // the loop above, so it can only come from the ordinal table.
  EXPECT_EQ(dlsym(reinterpret_cast<void*>(module_), "_KqPSDK_Chn_BackKeyFrame@4"), nullptr);
  EXPECT_EQ(a.init(), 0);
  EXPECT_EQ(a.init(), 0) << "a second set-up does nothing";
  EXPECT_EQ(a.version(), 0x1000001);
  int local = 0;
  // The address of a local is no live handle, yet the answer is that the call is unsupported, not
  // that the handle is bad.
  EXPECT_EQ(a.at<decltype(KqPSDK_Chn_BackKeyFrame)>(63)(&local), AVM_ERR_NOTSUPPORTED);
  // From here to ordinal 62 the calls return 0 for a null handle or plain filler numbers. The
  // arguments only have to match the signatures in count and type.
  EXPECT_EQ(a.at<decltype(KqPSDK_Chn_GetVideosByTime)>(38)(nullptr, 1, 2, 3), 0);
  EXPECT_EQ(a.at<decltype(KqPSDK_Chn_GetVideosByFrames)>(39)(nullptr, 1), 0);
  EXPECT_EQ(a.at<decltype(KqPSDK_CutFileByFrame)>(56)(1, 2, 3, 4, 5, 6, 7, 8, 9, 10), 0);
  EXPECT_EQ(a.at<decltype(KqPSDK_CutFileByTime)>(57)(1, 2, 3, 4, 5, 6, 7, 8, 9, 10), 0);
  EXPECT_EQ(a.at<decltype(KqPSDK_CutGetState)>(58)(1), 0);
  EXPECT_EQ(a.at<decltype(KqPSDK_CutFileClose)>(59)(1), 0);
  EXPECT_EQ(a.at<decltype(KqPSDK_MargeFile)>(60)(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13), 0);
  EXPECT_EQ(a.at<decltype(KqPSDK_MargeGetState)>(61)(1), 0);
  EXPECT_EQ(a.at<decltype(KqPSDK_MargeClose)>(62)(1), 0);
  // One clean-up follows two set-ups. No other test here calls init, so they rely on channels,
  // views and players being available without it, also after this call.
  EXPECT_EQ(a.cleanup(), 0);
}

TEST_F(Exports, HandlesThatAreNotLiveOrOfAnotherKindAreRefused) {
  display::test::Session session;
  const Api& a = *api_;
  HWND window = display::test::CreateWindowForTest(L"view", RECT{0, 0, 64, 48});
  KQPSDK_HANDLE view = nullptr, player = nullptr;
  ASSERT_EQ(a.viewOpen(&view, window, 64, 48), 0);
  ASSERT_EQ(a.audioStart(&player, AVM_CODEC_PCMU, 8000, 16, 1), 0);
  // Stopped at once, so the variable keeps the value of a handle that used to be valid. A stale
  // handle is the case a null check alone would miss.
  KQPSDK_HANDLE closed = nullptr;
  ASSERT_EQ(a.audioStart(&closed, AVM_CODEC_PCMA, 8000, 16, 1), 0);
  ASSERT_EQ(a.audioStop(closed), 0);
  int local = 0;
  // Each value catches a different mistake: null, readable memory that is no handle, an address
  // that would fault if followed, and a handle whose object has been closed. The calls have to
  // compare the value with what is live before reading through it.
  const KQPSDK_HANDLE forged[] = {nullptr, &local, reinterpret_cast<KQPSDK_HANDLE>(0x1234), closed};
  const unsigned char data[8] = {};
  for (KQPSDK_HANDLE h : forged) {
    EXPECT_EQ(a.getVolume(h), AVM_ERR_HANDLE);
    EXPECT_EQ(a.setVolume(h, 50), AVM_ERR_HANDLE);
    EXPECT_EQ(a.audioPut(h, data, 0, 8), AVM_ERR_HANDLE);
    EXPECT_EQ(a.audioStop(h), AVM_ERR_HANDLE);
    // The 2x2 picture needs 4 bytes of luma and 1 byte for each colour plane, so the 8 bytes of
    // data cover all three planes even if a call were to read them.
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
  // The value set just before is read back, so the refused calls neither stopped the player nor
  // changed how it is found.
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
  // A missing place for the handle and a missing window have different codes. After the second
  // failure view is still null, so a caller cannot take a failed open for a handle.
  EXPECT_EQ(a.viewOpen(&view, nullptr, 160, 120), KQPSDK_ERR_NOVIEW);
  EXPECT_EQ(view, nullptr);
  ASSERT_EQ(a.viewOpen(&view, window, 160, 120), 0);
  // The planes carry their own strides, which are passed on separately from the 160x120 size.
  const vidrosa_test::Planes p = vidrosa_test::QuarterPlanes(160, 120, mediapeer::kQuadsA);
  ASSERT_EQ(a.viewShow(view, p.y.data(), p.u.data(), p.v.data(), 160, 120, p.yStride, p.uvStride), 0);
  // Read straight after viewShow with no messages pumped between, so the picture must have reached
  // the window's surface before viewShow returned.
  auto pic = display::VideoSurfaceFor(window)->Latest();
  ASSERT_NE(pic, nullptr);
  vidrosa_test::ExpectQuarters(160, 120, mediapeer::kQuadsA,
                               [&](int x, int y) { return pic->pixels[static_cast<size_t>(y) * 160 + x]; }, 8);
  // A missing plane gives -1 and not the handle code, because the view itself is live; it can
  // still be closed normally afterwards.
  EXPECT_EQ(a.viewShow(view, nullptr, p.u.data(), p.v.data(), 160, 120, p.yStride, p.uvStride), -1);
  EXPECT_EQ(a.viewClose(view), 0);

  testing_support::TempDir dir;
  // In ADTS each AAC frame has a header with the sample rate and channel count, which lets the
  // calls below find the format from the bytes alone.
  const std::string aac = vidrosa_test::MakeSound(dir, "t.aac", 32000, 1, 1, {"-c:a", "aac", "-f", "adts"});
  int rate = 0, bits = 0, channels = 0, fourth = 0;
  // The first 200 bytes of the clip are enough to learn the format. The four results start at 0,
  // so values that were never written would fail the checks.
  ASSERT_EQ(a.audioInfo(AVM_CODEC_AAC, reinterpret_cast<const unsigned char*>(aac.data()), 200, &rate, &bits,
                        &channels, &fourth),
            0);
  EXPECT_EQ(rate, 32000);
  EXPECT_EQ(bits, 16);
  EXPECT_EQ(channels, 1);
  EXPECT_GT(fourth, 0);
  KQPSDK_HANDLE player = nullptr;
  EXPECT_EQ(a.audioStart(nullptr, AVM_CODEC_AAC, 0, 0, 0), AVM_ERR_ARG);
  // An unknown codec is refused with -1, while a missing place for the handle gets the argument
  // code; neither leaves a handle behind.
  EXPECT_EQ(a.audioStart(&player, 99, 8000, 16, 1), -1);
  EXPECT_EQ(player, nullptr);
  // Zero rate, bits and channels are accepted for AAC: the player learns them from the stream.
  ASSERT_EQ(a.audioStart(&player, AVM_CODEC_AAC, 0, 0, 0), 0);
  EXPECT_EQ(a.getVolume(player), 0) << "no sound buffer before the format is known";
  EXPECT_EQ(a.audioPut(player, reinterpret_cast<const unsigned char*>(aac.data()), 0, static_cast<int>(aac.size())),
            0);
  // The first data settles the format, and with it the volume goes from 0 to full without a
  // setVolume call.
  EXPECT_EQ(a.getVolume(player), 100);
  EXPECT_EQ(a.audioStop(player), 0);
}

// A channel's exports given a handle that is not a channel of the kinds they serve.
TEST_F(Exports, ChannelExportsRefuseHandlesThatAreNotTheirKind) {
  const Api& a = *api_;
  KQPSDK_HANDLE live = nullptr, recorded = nullptr, player = nullptr, closed = nullptr;
  // The last argument sets the kind of channel: 1 makes a live one, 0 a playback one fed by the
  // caller. The two lists of names further down depend on this difference.
  ASSERT_EQ(a.at<decltype(KqPSDK_Chn_LiveOpen)>(5)(&live, 50, 1), 0);
  ASSERT_EQ(a.at<decltype(KqPSDK_Chn_LiveOpen)>(5)(&recorded, 50, 0), 0);
  ASSERT_EQ(a.at<decltype(KqPSDK_Chn_LiveOpen)>(5)(&closed, 50, 0), 0);
  ASSERT_EQ(a.at<decltype(KqPSDK_Chn_Close)>(12)(closed), 0);
  ASSERT_EQ(a.audioStart(&player, AVM_CODEC_PCMU, 8000, 16, 1), 0);
  int local = 0;
  // The last two entries are real handles gone wrong: a channel that has been closed, and a player
  // that is still live but of another kind.
  const KQPSDK_HANDLE foreign[] = {nullptr, &local, reinterpret_cast<KQPSDK_HANDLE>(0x1234), closed, player};
  // The structures may stay zeroed, since the calls with foreign handles are to be refused before
  // their contents count.
  avmc_strminfo info{};
  avmc_avframe frame{};
  HWND none = nullptr;
  unsigned char* index = nullptr;
  // One export with its other arguments already filled in, so that the same call can be tried on
  // any handle, together with the answer it gives when it refuses.
  struct Call {
    const char* name;
    std::function<int(KQPSDK_HANDLE)> call;
    int refused;
  };
  // Calls that report a state or a failure refuse with AVM_ERR_HANDLE. The four that count streams
  // or answer yes or no about sound return 0 instead, meaning none or no. Volume calls are left
  // out because they also accept the audio player. The lambdas hold references to this test's
  // locals and must not outlive it.
  const std::vector<Call> calls = {
      {"SetStream", [&](KQPSDK_HANDLE h) { return a.at<decltype(KqPSDK_Chn_SetStream)>(6)(h, 1, &info); },
       AVM_ERR_HANDLE},
      {"GetStream", [&](KQPSDK_HANDLE h) { return a.at<decltype(KqPSDK_Chn_GetStream)>(7)(h, 0, &info); },
       AVM_ERR_HANDLE},
      {"RegPlayEndMsg", [&](KQPSDK_HANDLE h) { return a.at<decltype(KqPSDK_Chn_RegPlayEndMsg)>(9)(h, none, 1); },
       AVM_ERR_HANDLE},
      {"FileIsPassword", [&](KQPSDK_HANDLE h) { return a.at<decltype(KqPSDK_Chn_FileIsPassword)>(10)(h); },
       AVM_ERR_HANDLE},
      {"FileCheckPassword", [&](KQPSDK_HANDLE h) { return a.at<decltype(KqPSDK_Chn_FileCheckPassword)>(11)(h, "x"); },
       AVM_ERR_HANDLE},
      {"Close", [&](KQPSDK_HANDLE h) { return a.at<decltype(KqPSDK_Chn_Close)>(12)(h); }, AVM_ERR_HANDLE},
      {"Stop", [&](KQPSDK_HANDLE h) { return a.at<decltype(KqPSDK_Chn_Stop)>(13)(h); }, AVM_ERR_HANDLE},
      {"Start", [&](KQPSDK_HANDLE h) { return a.at<decltype(KqPSDK_Chn_Start)>(14)(h); }, AVM_ERR_HANDLE},
      {"PutData", [&](KQPSDK_HANDLE h) { return a.at<decltype(KqPSDK_Chn_PutData)>(15)(h, 1, &frame, 0); },
       AVM_ERR_HANDLE},
      {"RegDrawDC", [&](KQPSDK_HANDLE h) { return a.at<decltype(KqPSDK_Chn_RegDrawDC)>(16)(h, nullptr, nullptr); },
       AVM_ERR_HANDLE},
      {"GetStreams", [&](KQPSDK_HANDLE h) { return a.at<decltype(KqPSDK_Chn_GetStreams)>(19)(h); }, 0},
      {"GetVideoStreams", [&](KQPSDK_HANDLE h) { return a.at<decltype(KqPSDK_Chn_GetVideoStreams)>(20)(h); }, 0},
      {"SetVideoWnd", [&](KQPSDK_HANDLE h) { return a.at<decltype(KqPSDK_Chn_SetVideoWnd)>(21)(h, 0, none); },
       AVM_ERR_HANDLE},
      {"SetDelay", [&](KQPSDK_HANDLE h) { return a.at<decltype(KqPSDK_Chn_SetDelay)>(23)(h, 100); }, AVM_ERR_HANDLE},
      {"CleanFifo", [&](KQPSDK_HANDLE h) { return a.at<decltype(KqPSDK_Chn_CleanFifo)>(24)(h); }, AVM_ERR_HANDLE},
      {"GetInxData", [&](KQPSDK_HANDLE h) { return a.at<decltype(KqPSDK_Chn_GetInxData)>(25)(h, &index); },
       AVM_ERR_HANDLE},
      {"Play", [&](KQPSDK_HANDLE h) { return a.at<decltype(KqPSDK_Chn_Play)>(26)(h); }, AVM_ERR_HANDLE},
      {"Step", [&](KQPSDK_HANDLE h) { return a.at<decltype(KqPSDK_Chn_Step)>(28)(h); }, AVM_ERR_HANDLE},
      {"SeekTime", [&](KQPSDK_HANDLE h) { return a.at<decltype(KqPSDK_Chn_SeekTime)>(29)(h, 1); }, AVM_ERR_HANDLE},
      {"Fast", [&](KQPSDK_HANDLE h) { return a.at<decltype(KqPSDK_Chn_Fast)>(30)(h, 2); }, AVM_ERR_HANDLE},
      {"Slow", [&](KQPSDK_HANDLE h) { return a.at<decltype(KqPSDK_Chn_Slow)>(31)(h, 2); }, AVM_ERR_HANDLE},
      {"GetCurPlayMode", [&](KQPSDK_HANDLE h) { return a.at<decltype(KqPSDK_Chn_GetCurPlayMode)>(32)(h); },
       AVM_ERR_HANDLE},
      {"GetFileTime", [&](KQPSDK_HANDLE h) { return a.at<decltype(KqPSDK_Chn_GetFileTime)>(33)(h); }, AVM_ERR_HANDLE},
      {"SetCurTime", [&](KQPSDK_HANDLE h) { return a.at<decltype(KqPSDK_Chn_SetCurTime)>(36)(h, 5); }, AVM_ERR_HANDLE},
      {"RegGetData", [&](KQPSDK_HANDLE h) { return a.at<decltype(KqPSDK_Chn_RegGetData)>(37)(h, nullptr, nullptr); },
       AVM_ERR_HANDLE},
      {"ShowVideo", [&](KQPSDK_HANDLE h) { return a.at<decltype(KqPSDK_Chn_ShowVideo)>(40)(h, 1); }, AVM_ERR_HANDLE},
      {"RefrenshWnd", [&](KQPSDK_HANDLE h) { return a.at<decltype(KqPSDK_Chn_RefrenshWnd)>(41)(h, -1); },
       AVM_ERR_HANDLE},
      {"CaptureJpeg", [&](KQPSDK_HANDLE h) { return a.at<decltype(KqPSDK_Chn_CaptureJpeg)>(42)(h, 0, 80, "x.jpg"); },
       AVM_ERR_HANDLE},
      {"ZoomPicture",
       [&](KQPSDK_HANDLE h) { return a.at<decltype(KqPSDK_Chn_ZoomPicture)>(43)(h, none, 0, 0, 0, 0, 0); },
       AVM_ERR_HANDLE},
      {"SoundPlay", [&](KQPSDK_HANDLE h) { return a.at<decltype(KqPSDK_Chn_SoundPlay)>(44)(h, 1); }, AVM_ERR_HANDLE},
      {"SoundIsOpen", [&](KQPSDK_HANDLE h) { return a.at<decltype(KqPSDK_Chn_SoundIsOpen)>(45)(h); }, 0},
      {"SoundIsExist", [&](KQPSDK_HANDLE h) { return a.at<decltype(KqPSDK_Chn_SoundIsExist)>(48)(h); }, 0},
      {"GetFifoState",
       [&](KQPSDK_HANDLE h) { return a.at<decltype(KqPSDK_Chn_GetFifoState)>(55)(h, nullptr, nullptr); },
       AVM_ERR_HANDLE},
  };
  // Close and Stop are tried on the live player as well. Stopping that player successfully at the
  // end of the test shows that the channel calls left it alone.
  for (const Call& c : calls) {
    for (KQPSDK_HANDLE h : foreign) EXPECT_EQ(c.call(h), c.refused) << c.name;
  }
  // Calls of file channels refuse the other channels; calls of playback channels a live one.
  for (const char* fileOnly : {"RegPlayEndMsg", "FileIsPassword", "FileCheckPassword", "GetInxData", "SeekTime"}) {
    // Entries are found by comparing names, so the strings in these two lists must be spelled as
    // in calls; a name without an entry would check nothing.
    for (const Call& c : calls) {
      if (std::string(c.name) != fileOnly) continue;
      EXPECT_EQ(c.call(live), AVM_ERR_HANDLE) << fileOnly;
      EXPECT_EQ(c.call(recorded), AVM_ERR_HANDLE) << fileOnly;
    }
  }
  // The playback channel is not tried here, because these calls are meant for it as well as for
  // files. Only the live channel has to be refused.
  for (const char* playbackOnly : {"Step", "Fast", "Slow", "GetCurPlayMode", "RegGetData", "SetCurTime"}) {
    for (const Call& c : calls) {
      if (std::string(c.name) != playbackOnly) continue;
      EXPECT_EQ(c.call(live), AVM_ERR_HANDLE) << playbackOnly;
    }
  }
  // A channel is no audio player.
  const unsigned char data[8] = {};
  EXPECT_EQ(a.audioPut(live, data, 0, 8), AVM_ERR_HANDLE);
  EXPECT_EQ(a.audioStop(live), AVM_ERR_HANDLE);
  EXPECT_EQ(a.viewClose(live), AVM_ERR_HANDLE);
  // Both channels still work; SetStream refuses no streams with the handle code.
  EXPECT_EQ(a.at<decltype(KqPSDK_Chn_SetStream)>(6)(live, 0, &info), AVM_ERR_HANDLE);
  EXPECT_EQ(a.at<decltype(KqPSDK_Chn_SetStream)>(6)(live, 1, nullptr), AVM_ERR_HANDLE);
  // A negative count has its own answer, -1, while a count of zero and a null list share the
  // handle code.
  EXPECT_EQ(a.at<decltype(KqPSDK_Chn_SetStream)>(6)(live, -1, &info), -1);
  EXPECT_EQ(a.at<decltype(KqPSDK_Chn_Play)>(26)(live), -1) << "Play takes any channel and refuses a live one";
  EXPECT_EQ(a.at<decltype(KqPSDK_Chn_Play)>(26)(recorded), -1) << "not started";
  // For a channel setVolume returns 0, where an audio player returned 1. Values over the range are
  // limited, not refused: 140 is stored as 100.
  EXPECT_EQ(a.setVolume(live, 140), 0);
  EXPECT_EQ(a.getVolume(live), 100);
  EXPECT_EQ(a.at<decltype(KqPSDK_Chn_Close)>(12)(live), 0);
  EXPECT_EQ(a.at<decltype(KqPSDK_Chn_Close)>(12)(recorded), 0);
  EXPECT_EQ(a.audioStop(player), 0);
}

TEST_F(Exports, SpeedsMapToPlayModes) {
  const Api& a = *api_;
  KQPSDK_HANDLE c = nullptr;
  ASSERT_EQ(a.at<decltype(KqPSDK_Chn_LiveOpen)>(5)(&c, 50, 0), 0);
  // Only the codec and the size matter for the stream description, so the video has no frames. It
  // is also the channel's only stream, which is why SoundPlay is refused below.
  const avmc_strminfo video = vidrosa_test::VideoStream(vidrosa_test::Video{AVM_CODEC_H264, 64, 48, {}});
  ASSERT_EQ(a.at<decltype(KqPSDK_Chn_SetStream)>(6)(c, 1, &video), 0);
  auto fast = a.at<decltype(KqPSDK_Chn_Fast)>(30);
  auto slow = a.at<decltype(KqPSDK_Chn_Slow)>(31);
  auto mode = a.at<decltype(KqPSDK_Chn_GetCurPlayMode)>(32);
  // The mode tells the states apart: 0 before Start, 7 after it, 8 to 11 for the fast speeds, 3 to
  // 6 for the slow ones and 1 when paused.
  EXPECT_EQ(mode(c), 0);
  EXPECT_EQ(fast(c, 2), -1) << "before Start";
  EXPECT_EQ(a.at<decltype(KqPSDK_Chn_SoundPlay)>(44)(c, 1), -1) << "no audio stream";
  ASSERT_EQ(a.at<decltype(KqPSDK_Chn_Start)>(14)(c), 0);
  EXPECT_EQ(mode(c), 7);
  struct Case {
    bool isFast;
    int speed, mode;
  };
  // Speeds 2, 4, 8 and 16 select a mode directly. Speed 0 moves one step on from the current mode
  // and wraps: from 11, fast goes to 8, 9, 10, 11 and then 8 again. From a mode of the other
  // direction it starts at the first step, as in the last row, 6 to 8. The rows depend on each
  // other, so their order matters.
  const Case cases[] = {{true, 2, 8},  {true, 4, 9},  {true, 8, 10}, {true, 16, 11}, {true, 0, 8},  {true, 0, 9},
                        {true, 0, 10}, {true, 0, 11}, {true, 0, 8},  {false, 2, 3},  {false, 4, 4}, {false, 8, 5},
                        {false, 16, 6}, {false, 0, 3}, {false, 0, 4}, {false, 0, 5}, {false, 0, 6}, {true, 0, 8}};
  for (const Case& k : cases) {
    EXPECT_EQ((k.isFast ? fast : slow)(c, k.speed), 0) << k.speed;
    EXPECT_EQ(mode(c), k.mode) << (k.isFast ? "fast " : "slow ") << k.speed;
  }
  // The table ends in mode 8, so this is the opposite change of direction to its last row.
  EXPECT_EQ(slow(c, 0), 0);
  EXPECT_EQ(mode(c), 3) << "one slower from a fast mode is the first slow one";
  // Only 0, 2, 4, 8 and 16 are speeds; a value between them, below them or beyond them is refused.
  for (int other : {3, 1, 32, -2}) {
    EXPECT_EQ(fast(c, other), AVM_ERR_ARG) << other;
    EXPECT_EQ(slow(c, other), AVM_ERR_ARG) << other;
  }
  // The refused speeds left the mode as it was.
  EXPECT_EQ(mode(c), 3);
  EXPECT_EQ(a.at<decltype(KqPSDK_Chn_Pause)>(27)(c), 0);
  EXPECT_EQ(mode(c), 1);
  // On a channel without a file the caller supplies the time, and GetCurTime returns the value
  // last set.
  EXPECT_EQ(a.at<decltype(KqPSDK_Chn_SetCurTime)>(36)(c, 42), 0);
  EXPECT_EQ(a.at<decltype(KqPSDK_Chn_GetCurTime)>(35)(c), 42);
  EXPECT_EQ(a.at<decltype(KqPSDK_Chn_SeekTime)>(29)(c, 1), AVM_ERR_HANDLE) << "seeking is for files";
  EXPECT_EQ(a.at<decltype(KqPSDK_Chn_Close)>(12)(c), 0);
}

class ExportFiles : public Exports {
 protected:
  testing_support::TempDir dir_;
};

TEST_F(ExportFiles, OpeningFilesAndTheirPasswords) {
  const Api& a = *api_;
  auto open = a.at<decltype(KqPSDK_Chn_FileOpen)>(8);
  auto flags = a.at<decltype(KqPSDK_Chn_FileIsPassword)>(10);
  auto check = a.at<decltype(KqPSDK_Chn_FileCheckPassword)>(11);
  auto start = a.at<decltype(KqPSDK_Chn_Start)>(14);
  auto close = a.at<decltype(KqPSDK_Chn_Close)>(12);
  // Both recordings hold the same clip, so the password is the only difference between the file
  // that starts and the one that does not.
  const vidrosa_test::Video v = vidrosa_test::MakeVideo(dir_, "h264", 64, 48, 6, 3);
  const std::string open_ = vidrosa_test::MakeRecording(dir_, "open.rec", v, 25);
  const std::string locked = vidrosa_test::MakeRecording(dir_, "locked.rec", v, 25, false, "s3cret");
  // A well-formed recording with one audio track and no frames. It passes as a recording, unlike
  // junk.rec, and is refused for its lack of video.
  std::vector<recfixture::Track> soundOnly(1);
  soundOnly[0].codec_type = AVM_MEDIA_AUDIO;
  soundOnly[0].codec_id = AVM_CODEC_PCMU;
  const std::string noVideo = dir_.file("sound.rec");
  ASSERT_TRUE(recfixture::WriteRecording(noVideo, soundOnly, {}));
  testing_support::WriteFile(dir_.file("junk.rec"), "not a recording");

  KQPSDK_HANDLE h = nullptr;
  EXPECT_EQ(open(nullptr, open_.c_str(), 0, 0, 0, 0), AVM_ERR_ARG);
  // missing.rec is never written, and it shares its code with a file that exists but is no
  // recording. Callers cannot tell these two apart by the code.
  const std::pair<const char*, int> refused[] = {{"", AVM_ERR_ARG},
                                                 {"missing.rec", KQPSDK_ERR_FILE},
                                                 {"junk.rec", KQPSDK_ERR_FILE},
                                                 {"sound.rec", KQPSDK_ERR_NOVIDEO}};
  EXPECT_EQ(open(&h, nullptr, 0, 0, 0, 0), AVM_ERR_ARG);
  for (const auto& [name, code] : refused) {
    // The empty name is passed as it is, because joining it to the directory would no longer test
    // an empty path.
    const std::string path = *name ? dir_.file(name) : "";
    EXPECT_EQ(open(&h, path.c_str(), 0, 0, 0, 0), code) << name;
    // h starts as null and must still be null after each refusal, so no failed open leaves a
    // handle to close.
    EXPECT_EQ(h, nullptr);
  }

  ASSERT_EQ(open(&h, open_.c_str(), 0, 0, 0, 0), 0);
  EXPECT_EQ(flags(h), 0);
  // The check has three answers: 0 when the file has no password, -1 for a wrong one and 1 for the
  // right one.
  EXPECT_EQ(check(h, "anything"), 0) << "no password to check";
  EXPECT_EQ(close(h), 0);

  ASSERT_EQ(open(&h, locked.c_str(), 0, 0, 0, 0), 0);
  // The flags are bits: 1 says the file has a password, and 2 is added once it has been given. A
  // locked file reads 1 and an unlocked one 1 + 2 = 3.
  EXPECT_EQ(flags(h), 1);
  EXPECT_EQ(start(h), KQPSDK_ERR_LOCKED);
  // Each differs from the password in one way: empty, other case, one character more, one
  // character less. A comparison that ignored case or stopped at the shorter length would let one
  // through.
  for (const char* wrong : {"", "S3CRET", "s3cret ", "s3cre"}) EXPECT_EQ(check(h, wrong), -1) << wrong;
  EXPECT_EQ(check(h, nullptr), -1);
  // Wrong attempts neither unlock the file nor use up a limit here: the right password is still
  // accepted on the next line.
  EXPECT_EQ(start(h), KQPSDK_ERR_LOCKED);
  EXPECT_EQ(check(h, "s3cret"), 1);
  EXPECT_EQ(flags(h), 3);
  EXPECT_EQ(start(h), 0);
  EXPECT_EQ(close(h), 0);
}

// A callback may close its own channel, or give it new streams: the thread it runs on goes
// on safely (what it runs on stays until it returns) and the channel's handle is refused after
// a close. The address sanitizer's builds catch a read after the free.
TEST_F(ExportFiles, ClosedOrGivenNewStreamsFromItsOwnCallbacks) {
  // A local struct's methods and lambdas without captures cannot use the test's automatic
  // variables, but they can use a static one. It is assigned separately because a static's
  // initializer runs only once, while the table belongs to this run's fixture.
  static const Api* a = nullptr;
  a = api_.get();
  // Shared by the test and the library's callback thread; the callbacks receive its address as
  // their user pointer. calls and result are guarded by mu.
  struct Inside {
    enum What { kCloseFromPicture, kCloseFromFrame, kNewStreamsFromPicture } what;
    std::mutex mu;
    std::condition_variable cv;
    // A result of 1 means that no answer has come yet, and the test waits for any other value.
    // Success is 0, so it cannot be confused with the starting value.
    int calls = 0, result = 1;
    avmc_strminfo streams[2]{};
    // Acts on the first callback only; later ones return at once, so the channel is closed or
    // given streams a single time. The mutex is not held during the library call: a callback
    // arriving meanwhile can take it and return, instead of blocking the library while the call
    // runs.
    void Act(KQPSDK_HANDLE c) {
      {
        std::lock_guard<std::mutex> lock(mu);
        if (calls++ > 0) return;
      }
      const int rc = what == kNewStreamsFromPicture ? a->at<decltype(KqPSDK_Chn_SetStream)>(6)(c, 1, streams)
                                                    : a->at<decltype(KqPSDK_Chn_Close)>(12)(c);
      std::lock_guard<std::mutex> lock(mu);
      result = rc;
      // Notified with the mutex still held, so the test cannot leave its wait and destroy this
      // object while notify_all is using the condition variable.
      cv.notify_all();
    }
  };
  const vidrosa_test::Video v = vidrosa_test::MakeVideo(dir_, "h264", 64, 48, 12, 3);
  const std::string path = vidrosa_test::MakeRecording(dir_, "clip.rec", v, 25);
  for (Inside::What what : {Inside::kCloseFromPicture, Inside::kCloseFromFrame, Inside::kNewStreamsFromPicture}) {
    SCOPED_TRACE(static_cast<int>(what));
    Inside in;
    in.what = what;
    // The new streams repeat the description the channel already has; the case is about replacing
    // streams from inside a callback, not about a changed format.
    in.streams[0] = vidrosa_test::VideoStream(v);
    KQPSDK_HANDLE c = nullptr;
    // The frame callback is tested on a file channel, which reads its own frames. The picture
    // callback is tested on a live channel, which gets its frames from PutData below.
    if (what == Inside::kCloseFromFrame) {
      ASSERT_EQ(a->at<decltype(KqPSDK_Chn_FileOpen)>(8)(&c, path.c_str(), 0, 0, 0, 0), 0);
      ASSERT_EQ(a->at<decltype(KqPSDK_Chn_RegGetData)>(37)(
                    c, [](KQPSDK_HANDLE h, const avmc_avframe*, void* u) { static_cast<Inside*>(u)->Act(h); }, &in),
                0);
    } else {
      ASSERT_EQ(a->at<decltype(KqPSDK_Chn_LiveOpen)>(5)(&c, 50, 1), 0);
      ASSERT_EQ(a->at<decltype(KqPSDK_Chn_SetStream)>(6)(c, 1, in.streams), 0);
      // Registered before Start, so the first decoded picture can already trigger the action.
      ASSERT_EQ(a->at<decltype(KqPSDK_Chn_RegGetDecFrame)>(17)(
                    c,
                    [](KQPSDK_HANDLE h, int, unsigned int, const unsigned char*, const unsigned char*,
                       const unsigned char*, int, int, int, int, void* u) { static_cast<Inside*>(u)->Act(h); },
                    &in),
                0);
    }
    ASSERT_EQ(a->at<decltype(KqPSDK_Chn_Start)>(14)(c), 0);
    if (what != Inside::kCloseFromFrame) {
      uint32_t ts = 0;
      for (const vidrosa_test::Unit& u : v.units) {
        // Time stamps rise by 40, starting at 40. The frame struct wants a non-const pointer,
        // hence the cast; the bytes stay in v, which outlives the loop.
        avmc_avframe f{0, AVM_MEDIA_VIDEO, u.key ? AVM_FRAME_KEY : 1, ts += 40, 0,
                       reinterpret_cast<uint8_t*>(const_cast<char*>(u.data.data())), static_cast<int32_t>(u.data.size())};
        // The answer is ignored on purpose: once the callback has closed the channel, the
        // remaining frames are offered to a handle that is no longer live.
        a->at<decltype(KqPSDK_Chn_PutData)>(15)(c, 1, &f, 0);
      }
    }
    {
      std::unique_lock<std::mutex> lock(in.mu);
      // The predicate is checked before waiting, so a callback that finished earlier is not
      // missed. The time limit turns a callback that deadlocks in its own close into a failure
      // instead of a hang.
      ASSERT_TRUE(in.cv.wait_for(lock, std::chrono::seconds(10), [&] { return in.result != 1; }));
      EXPECT_EQ(in.result, 0);
    }
    if (what == Inside::kNewStreamsFromPicture) {
      EXPECT_EQ(a->at<decltype(KqPSDK_Chn_GetStreams)>(19)(c), 1) << "the channel has its new streams";
      // The channel still holds the address of in, so it has to be closed before this round of the
      // loop ends.
      EXPECT_EQ(a->at<decltype(KqPSDK_Chn_Close)>(12)(c), 0);
    } else {
      EXPECT_EQ(a->at<decltype(KqPSDK_Chn_Close)>(12)(c), AVM_ERR_HANDLE) << "closed already";
    }
  }
}

// Only the exports: a recording file plays into a window to its end.
TEST_F(ExportFiles, ARecordingPlaysIntoAWindowThroughTheExports) {
  display::test::Session session;
  const Api& a = *api_;
  // Lies in the WM_APP range, 0x8000 to 0xBFFF, so no system message sent to the window can be
  // counted as the end.
  constexpr UINT kEnd = 0x8123;
  int ends = 0;
  WPARAM endParam = 0;
  HWND window = display::test::CreateWindowForTest(
      L"recording", RECT{0, 0, 320, 240}, nullptr, [&](HWND, UINT msg, WPARAM w, LPARAM, LRESULT*) {
        // The window's procedure runs on the thread that pumps its messages, which is this test's
        // own, so ends and endParam need no lock.
        if (msg == kEnd) ++ends, endParam = w;
        return false;
      });
  const vidrosa_test::Video v = vidrosa_test::MakeVideo(dir_, "h264", 320, 240, 12, 6);
  const std::string path = vidrosa_test::MakeRecording(dir_, "clip.rec", v, 25, true);
  KQPSDK_HANDLE c = nullptr;
  ASSERT_EQ(a.at<decltype(KqPSDK_Chn_FileOpen)>(8)(&c, path.c_str(), 0, 0, 0, 0), 0);
  // The last argument of MakeRecording added a sound track: two streams in all, one of them video.
  EXPECT_EQ(a.at<decltype(KqPSDK_Chn_GetStreams)>(19)(c), 2);
  EXPECT_EQ(a.at<decltype(KqPSDK_Chn_GetVideoStreams)>(20)(c), 1);
  EXPECT_EQ(a.at<decltype(KqPSDK_Chn_SoundIsExist)>(48)(c), 1);
  // Having sound and playing it are separate: the track exists from the start, but it stays closed
  // until SoundPlay turns it on.
  EXPECT_EQ(a.at<decltype(KqPSDK_Chn_SoundIsOpen)>(45)(c), 0);
  EXPECT_EQ(a.at<decltype(KqPSDK_Chn_SoundPlay)>(44)(c, 1), 0);
  EXPECT_EQ(a.at<decltype(KqPSDK_Chn_SoundIsOpen)>(45)(c), 1);
  EXPECT_EQ(a.setVolume(c, 40), 0);
  EXPECT_EQ(a.getVolume(c), 40);
  avmc_strminfo s{};
  ASSERT_EQ(a.at<decltype(KqPSDK_Chn_GetStream)>(7)(c, 0, &s), 0);
  EXPECT_EQ(s.codec_id, AVM_CODEC_H264);
  EXPECT_EQ(s.width, 320);
  // Streams are numbered from 0, so with two of them index 2 is the first one out of range.
  EXPECT_EQ(a.at<decltype(KqPSDK_Chn_GetStream)>(7)(c, 2, &s), -1);
  unsigned char* index = nullptr;
  ASSERT_GT(a.at<decltype(KqPSDK_Chn_GetInxData)>(25)(c, &index), 0);
  // Exactly four bytes are compared, with the length given, because the index is binary data and
  // need not end in a zero.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(index), 4), "SNIX");
  EXPECT_EQ(a.at<decltype(KqPSDK_Chn_GetInxData)>(25)(c, nullptr), AVM_ERR_ARG);
  // The window and the end message are set before Start, so that neither the pictures nor the end
  // of this short clip can be missed.
  EXPECT_EQ(a.at<decltype(KqPSDK_Chn_SetVideoWnd)>(21)(c, 0, window), 0);
  EXPECT_EQ(a.at<decltype(KqPSDK_Chn_RegPlayEndMsg)>(9)(c, window, kEnd), 0);
  ASSERT_EQ(a.at<decltype(KqPSDK_Chn_Start)>(14)(c), 0);
  // The end arrives as a window message and is seen only while messages are pumped; a plain wait
  // would run out.
  ASSERT_TRUE(display::test::PumpUntil([&] { return ends > 0; }, 60000));
  // The message carries the channel's handle in its WPARAM, which lets one window tell several
  // channels apart.
  EXPECT_EQ(endParam, reinterpret_cast<WPARAM>(c));
  auto pic = display::VideoSurfaceFor(window)->Latest();
  ASSERT_NE(pic, nullptr);
  vidrosa_test::ExpectQuarters(320, 240, mediapeer::kQuadsA,
                               [&](int x, int y) { return pic->pixels[static_cast<size_t>(y) * pic->width + x]; });
  EXPECT_EQ(a.at<decltype(KqPSDK_Chn_SoundPlay)>(44)(c, 0), 0);
  EXPECT_EQ(a.at<decltype(KqPSDK_Chn_SoundIsOpen)>(45)(c), 0);
  // The last of 12 pictures at 25 a second begins at 11 x 40 ms = 440 ms, which is 0 when cut to
  // whole seconds.
  EXPECT_EQ(a.at<decltype(KqPSDK_Chn_GetCurTime)>(35)(c), 0) << "0.44 s in whole seconds";
  // Frames of both streams are counted from 0: 12 pictures and 12 of sound make 24, so the last is
  // number 23.
  EXPECT_EQ(a.at<decltype(KqPSDK_Chn_GetCurFrameNo)>(34)(c, 0), 23) << "the last of 24 frames";
  EXPECT_EQ(a.at<decltype(KqPSDK_Chn_Close)>(12)(c), 0);
  // Handles whatever is still queued after the close, so that a second end message would be
  // counted before the check.
  display::test::PumpUntilIdle();
  EXPECT_EQ(ends, 1);
}

}  // namespace
