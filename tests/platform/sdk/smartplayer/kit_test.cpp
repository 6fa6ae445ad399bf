// The stream player kit through its table only, against Pellium's server on loopback: the live
// cell's play sequence puts the stream into the window, the size callback comes once from the
// kit's thread, a switch changes the picture in place, captures are PNG files, stops are
// bounded; and the kit refuses what it cannot do.
#include <gtest/gtest.h>

#include <signal.h>

#include <future>
#include <memory>
#include <thread>

#include "platform/display/test_api.h"
#include "platform/display/video.h"
#include "platform/sdk/smartplayer/SmartPlayerSDK.h"
#include "platform/win32/message.h"
#include "testing/mediapeer/Clips.h"
#include "testing/mediapeer/MediaPeer.h"
#include "testing/support/TempDir.h"

namespace {

// Private window message that carries the video width in WPARAM and the height in LPARAM.
constexpr UINT kVideoSize = WM_USER + 200;

// The table starts zeroed, so an entry the kit does not fill stays null. A failure is recorded,
// but the table is returned all the same.
NT_SmartPlayerSDKAPI Api() {
  NT_SmartPlayerSDKAPI api{};
  EXPECT_EQ(GetSmartPlayerSDKAPI(&api), NT_ERC_OK);
  return api;
}

// What the size callback saw; it posts the size to the window given as user data, as the
// live cell's relay does.
struct SizeReports {
  // Guards the two fields below, which the kit's thread writes and the test thread reads.
  std::mutex mu;
  int count = 0;
  std::thread::id thread;
};
SizeReports g_sizes;

// Runs on the kit's thread, so it leaves the window alone and only posts: PostMessageW does not
// wait for the window's thread, and a stop on that thread cannot deadlock with it. The lock is let
// go before posting.
void Relay(NT_HANDLE, NT_PVOID user, NT_INT32 width, NT_INT32 height) {
  {
    std::lock_guard<std::mutex> lock(g_sizes.mu);
    ++g_sizes.count;
    g_sizes.thread = std::this_thread::get_id();
  }
  HWND cell = static_cast<HWND>(user);
  if (IsWindow(cell)) PostMessageW(cell, kVideoSize, static_cast<WPARAM>(width), static_cast<LPARAM>(height));
}

// Drops the alpha byte without dividing by it, so the colour is right only for opaque pixels.
uint32_t Rgb(uint32_t premultiplied) { return premultiplied & 0xFFFFFF; }

// The clips and the server are made once and shared by the tests, while each test gets its own kit
// start and display session. session_ is a member, so it exists before SetUp and lasts until after
// TearDown has stopped the kit.
class Kit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing_support::TempDir();
    mediapeer::Clip c;
    c.audio = true;
    ASSERT_TRUE(mediapeer::MakeClip(c, dir_->file("a.ts")));
    // The second clip differs from the first only in its colours, so a switch shows in the pixels
    // and not in the size.
    c.quads = mediapeer::kQuadsB;
    ASSERT_TRUE(mediapeer::MakeClip(c, dir_->file("b.ts")));
    server_ = new mediapeer::LiveServerProcess(LIVESERVER, {"live/a=" + dir_->file("a.ts"), "live/b=" + dir_->file("b.ts")});
    ASSERT_TRUE(server_->ok()) << server_->Log();
  }
  static void TearDownTestSuite() {
    // The server goes first because it serves files from the directory.
    delete server_;
    delete dir_;
  }

  void SetUp() override {
    api_ = Api();
    ASSERT_EQ(api_.NT_SP_Init(0, nullptr), NT_ERC_OK);
  }
  void TearDown() override { api_.NT_SP_UnInit(); }

  // A top-level window holding a cell window whose messages the test sees.
  HWND Cell() {
    top_ = display::test::CreateWindowForTest(L"wall", RECT{0, 0, 420, 340});
    return display::test::CreateWindowForTest(L"cell", RECT{10, 10, 410, 310}, top_,
                                              [this](HWND, UINT msg, WPARAM w, LPARAM l, LRESULT*) {
                                                if (msg == kVideoSize) sizes_.push_back({int(w), int(l)});
                                                return false;
                                              });
  }
  // The composed window shows the quarters of q in the cell (400 x 300 at 10, 10).
  bool Shows(const mediapeer::Quads& q) {
    display::test::PumpUntilIdle();
    // The points are the middles of the quarters: the cell starts at 10, 10 and is 400 x 300, so
    // the top left one is at 10 + 100, 10 + 75. The picture therefore has to fill the cell.
    return mediapeer::NearColour(Rgb(display::test::PixelAt(top_, 110, 85)), q.tl) &&
           mediapeer::NearColour(Rgb(display::test::PixelAt(top_, 310, 85)), q.tr) &&
           mediapeer::NearColour(Rgb(display::test::PixelAt(top_, 110, 235)), q.bl) &&
           mediapeer::NearColour(Rgb(display::test::PixelAt(top_, 310, 235)), q.br);
  }

  display::test::Session session_;
  NT_SmartPlayerSDKAPI api_{};
  HWND top_ = nullptr;
  // Filled by the cell's message handler while the test pumps messages, so it needs no lock.
  std::vector<std::pair<int, int>> sizes_;
  static testing_support::TempDir* dir_;
  static mediapeer::LiveServerProcess* server_;
};

testing_support::TempDir* Kit::dir_ = nullptr;
mediapeer::LiveServerProcess* Kit::server_ = nullptr;

TEST_F(Kit, TheCellsPlaySequenceShowsTheStreamSwitchesAndCaptures) {
  HWND cell = Cell();
  NT_HANDLE h = nullptr;
  ASSERT_EQ(api_.NT_SP_Open(&h, nullptr, 0, nullptr), NT_ERC_OK);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(api_.NT_SP_SetBuffer(h, 200), NT_ERC_OK);
  ASSERT_EQ(api_.NT_SP_SetRtspTimeout(h, 5), NT_ERC_OK);
  ASSERT_EQ(api_.NT_SP_SetRTSPTcpMode(h, 0), NT_ERC_OK);
  ASSERT_EQ(api_.NT_SP_SetRtspAutoSwitchTcpUdp(h, 1), NT_ERC_OK);
  ASSERT_EQ(api_.NT_SP_SetFastStartup(h, 1), NT_ERC_OK);
  ASSERT_EQ(api_.NT_SP_SetURL(h, server_->Rtsp("live/a").c_str()), NT_ERC_OK);
  // The cell goes in as user data and comes back to Relay as its target window. It is set before
  // StartPlay so that the first size is not missed.
  ASSERT_EQ(api_.NT_SP_SetVideoSizeCallBack(h, cell, Relay), NT_ERC_OK);
  NT_INT32 d3d = 0;
  ASSERT_EQ(api_.NT_SP_IsSupportD3DRender(h, cell, &d3d), NT_ERC_OK);
  EXPECT_EQ(d3d, 1);
  ASSERT_EQ(api_.NT_SP_SetRenderWindow(h, cell), NT_ERC_OK);
  ASSERT_EQ(api_.NT_SP_SetLowLatencyMode(h, 0), NT_ERC_OK);
  ASSERT_EQ(api_.NT_SP_SetMute(h, 1), NT_ERC_OK);
  ASSERT_EQ(api_.NT_SP_StartPlay(h), NT_ERC_OK);

  // The size arrives as a posted message, so waiting without pumping would never see it.
  ASSERT_TRUE(display::test::PumpUntil([&] { return sizes_.size() == 1; }));
  EXPECT_EQ(sizes_[0], std::make_pair(320, 240));
  {
    std::lock_guard<std::mutex> lock(g_sizes.mu);
    EXPECT_NE(g_sizes.thread, std::this_thread::get_id());  // the kit's own thread
  }
  EXPECT_TRUE(Shows(mediapeer::kQuadsA));
  NT_INT32 speed = 0;
  ASSERT_TRUE(display::test::PumpUntil([&] {
    return api_.NT_SP_GetDownloadSpeed(h, &speed) == NT_ERC_OK && speed > 0;
  }));

  std::string png = dir_->file("capture.png");
  ASSERT_EQ(api_.NT_SP_CaptureImage(h, png.c_str(), nullptr, nullptr), NT_ERC_OK);
  // The eight bytes that open every PNG file.
  EXPECT_EQ(testing_support::ReadFile(png).substr(0, 8), "\x89PNG\r\n\x1a\n");

  // A switch keeps the window and its picture, then shows the new stream.
  ASSERT_EQ(api_.NT_SP_SwitchURL(h, server_->Rtsp("live/b").c_str(), 0, 0, 0), NT_ERC_OK);
  EXPECT_TRUE(Shows(mediapeer::kQuadsA));
  // Both clips have the same size, yet it is reported again: the callback comes once for each
  // stream started, not for each change of size.
  ASSERT_TRUE(display::test::PumpUntil([&] { return sizes_.size() == 2; }));
  ASSERT_TRUE(display::test::PumpUntil([&] { return Shows(mediapeer::kQuadsB); }));

  ASSERT_EQ(api_.NT_SP_OnWindowSize(h, 200, 150), NT_ERC_OK);
  ASSERT_EQ(api_.NT_SP_StopPlay(h), NT_ERC_OK);
  // Stopping takes the last picture off the window's surface but leaves the surface in place.
  EXPECT_EQ(display::FindVideoSurface(cell)->Latest(), nullptr);
  ASSERT_EQ(api_.NT_SP_GetDownloadSpeed(h, &speed), NT_ERC_OK);
  EXPECT_EQ(speed, 0);
  // The same player plays again after a stop.
  ASSERT_EQ(api_.NT_SP_StartPlay(h), NT_ERC_OK);
  ASSERT_TRUE(display::test::PumpUntil([&] { return sizes_.size() == 3; }));
  ASSERT_EQ(api_.NT_SP_Close(h), NT_ERC_OK);
  // Closing ends the handle's life, so even a harmless stop is now refused.
  EXPECT_EQ(api_.NT_SP_StopPlay(h), NT_ERC_SP_INVALID_HANDLE);
  std::lock_guard<std::mutex> lock(g_sizes.mu);
  // One report each for the first play, the switch and the second play. The count is never reset,
  // so it relies on no other test installing Relay.
  EXPECT_EQ(g_sizes.count, 3);
}

TEST_F(Kit, RefusesWhatItCannotDo) {
  NT_HANDLE h = nullptr;
  ASSERT_EQ(api_.NT_SP_Open(&h, nullptr, 0, nullptr), NT_ERC_OK);
  // Starts at 7 so that the 0 expected further down proves the call wrote it.
  NT_INT32 out = 7;
  // These three need a player in its first state, with no address, nothing playing and no picture,
  // so they come before the successful SetURL.
  EXPECT_EQ(api_.NT_SP_StartPlay(h), NT_ERC_SP_NO_URL);
  EXPECT_EQ(api_.NT_SP_SwitchURL(h, "rtsp://127.0.0.1:1/x", 0, 0, 0), NT_ERC_SP_NOT_PLAYING);
  EXPECT_EQ(api_.NT_SP_CaptureImage(h, dir_->file("none.png").c_str(), nullptr, nullptr), NT_ERC_SP_NO_PICTURE);
  EXPECT_EQ(api_.NT_SP_SetURL(h, ""), NT_ERC_SP_INVALID_PARAMETER);
  EXPECT_EQ(api_.NT_SP_SetURL(h, nullptr), NT_ERC_SP_INVALID_PARAMETER);
  EXPECT_EQ(api_.NT_SP_SetBuffer(h, -1), NT_ERC_SP_INVALID_PARAMETER);
  EXPECT_EQ(api_.NT_SP_SetRtspTimeout(h, 0), NT_ERC_SP_INVALID_PARAMETER);
  EXPECT_EQ(api_.NT_SP_GetDownloadSpeed(h, nullptr), NT_ERC_SP_INVALID_PARAMETER);
  EXPECT_EQ(api_.NT_SP_SetRenderWindow(h, reinterpret_cast<HWND>(0x7654321)), NT_ERC_SP_INVALID_PARAMETER);
  // Asking about a window that does not exist is no error; the answer is simply 0, whereas
  // SetRenderWindow refuses the same handle.
  EXPECT_EQ(api_.NT_SP_IsSupportD3DRender(h, reinterpret_cast<HWND>(0x7654321), &out), NT_ERC_OK);
  EXPECT_EQ(out, 0);  // nothing to draw into
  ASSERT_EQ(api_.NT_SP_SetURL(h, server_->Rtsp("live/a").c_str()), NT_ERC_OK);
  ASSERT_EQ(api_.NT_SP_StartPlay(h), NT_ERC_OK);
  EXPECT_EQ(api_.NT_SP_StartPlay(h), NT_ERC_SP_PLAYING);
  // Closes while still playing, with no StopPlay before it.
  ASSERT_EQ(api_.NT_SP_Close(h), NT_ERC_OK);

  // A closed or made-up handle is refused by every call, never followed.
  int local = 0;
  // Three kinds of bad handle: one that was valid until just now, the address of real memory that
  // is no player, and null.
  for (NT_HANDLE bad : {h, static_cast<NT_HANDLE>(&local), static_cast<NT_HANDLE>(nullptr)}) {
    EXPECT_EQ(api_.NT_SP_Close(bad), NT_ERC_SP_INVALID_HANDLE);
    EXPECT_EQ(api_.NT_SP_SetBuffer(bad, 200), NT_ERC_SP_INVALID_HANDLE);
    EXPECT_EQ(api_.NT_SP_SetURL(bad, "rtsp://127.0.0.1/x"), NT_ERC_SP_INVALID_HANDLE);
    EXPECT_EQ(api_.NT_SP_StartPlay(bad), NT_ERC_SP_INVALID_HANDLE);
    EXPECT_EQ(api_.NT_SP_GetDownloadSpeed(bad, &out), NT_ERC_SP_INVALID_HANDLE);
    EXPECT_EQ(api_.NT_SP_SwitchURL(bad, "rtsp://127.0.0.1/x", 0, 0, 0), NT_ERC_SP_INVALID_HANDLE);
    EXPECT_EQ(api_.NT_SP_CaptureImage(bad, "x.png", nullptr, nullptr), NT_ERC_SP_INVALID_HANDLE);
  }
  EXPECT_EQ(api_.NT_SP_Open(nullptr, nullptr, 0, nullptr), NT_ERC_SP_INVALID_PARAMETER);
  EXPECT_EQ(GetSmartPlayerSDKAPI(nullptr), NT_ERC_SP_INVALID_PARAMETER);

  // Every NT_SP_Init is undone by one NT_SP_UnInit; the last one closes what is left open.
  ASSERT_EQ(api_.NT_SP_Init(0, nullptr), NT_ERC_OK);
  ASSERT_EQ(api_.NT_SP_Open(&h, nullptr, 0, nullptr), NT_ERC_OK);
  ASSERT_EQ(api_.NT_SP_UnInit(), NT_ERC_OK);
  EXPECT_EQ(api_.NT_SP_SetMute(h, 1), NT_ERC_OK);
  ASSERT_EQ(api_.NT_SP_UnInit(), NT_ERC_OK);
  EXPECT_EQ(api_.NT_SP_SetMute(h, 1), NT_ERC_SP_INVALID_HANDLE);
  EXPECT_EQ(api_.NT_SP_Open(&h, nullptr, 0, nullptr), NT_ERC_SP_NOT_INIT);
  EXPECT_EQ(api_.NT_SP_UnInit(), NT_ERC_SP_NOT_INIT);
  ASSERT_EQ(api_.NT_SP_Init(0, nullptr), NT_ERC_OK);  // for TearDown
}

TEST_F(Kit, StopAndCloseReturnWhileTheServerStalls) {
  mediapeer::LiveServerProcess frozen(LIVESERVER, {"live/a=" + dir_->file("a.ts")});
  ASSERT_TRUE(frozen.ok());
  // A stopped process keeps its listening socket, so a TCP connection can still be made while no
  // answer ever comes.
  ASSERT_TRUE(frozen.child().Signal(SIGSTOP));
  for (int tcp : {0, 1}) {
    NT_HANDLE h = nullptr;
    ASSERT_EQ(api_.NT_SP_Open(&h, nullptr, 0, nullptr), NT_ERC_OK);
    // 60 s is well beyond the 10 s allowed below, so a stop that merely waited for the timeout
    // would fail.
    api_.NT_SP_SetRtspTimeout(h, 60);
    api_.NT_SP_SetRTSPTcpMode(h, tcp);
    api_.NT_SP_SetURL(h, frozen.Rtsp("live/a").c_str());
    ASSERT_EQ(api_.NT_SP_StartPlay(h), NT_ERC_OK);
    // Run on another thread so that a call that hangs shows up as a missed deadline. The first
    // pass tries StopPlay, the second Close on a playing handle.
    auto done = std::async(std::launch::async, [&] {
      return tcp ? api_.NT_SP_Close(h) : api_.NT_SP_StopPlay(h);
    });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(done.get(), NT_ERC_OK);
    // The StopPlay pass still holds an open player.
    if (!tcp) api_.NT_SP_Close(h);
  }
  // Lets the child run again before frozen is destroyed.
  frozen.child().Signal(SIGCONT);
}

// Its one export (smartplayer_export_list checks the library's whole list) fills every entry.
TEST(KitLibrary, ItsEntryFillsTheWholeTable) {
  NT_SmartPlayerSDKAPI api = Api();
  // Reads the table as a plain array of pointers, which holds only while the struct has nothing
  // but pointer-sized entries. A new entry is then covered without changing the test.
  const void* const* entries = reinterpret_cast<const void* const*>(&api);
  for (size_t i = 0; i < sizeof api / sizeof(void*); ++i) EXPECT_NE(entries[i], nullptr) << i;
}

}  // namespace
