// The five-minute replay of a Hikvision recording against the simulated recorder.
#include <gtest/gtest.h>

#include "hosts/PlaybackWork.h"
#include "platform/devsim/network.h"
#include "platform/win32/message.h"
#include "platform/win32/stall.h"
#include "platform/win32/timer.h"
#include "playback/player/CReplay5minWnd.h"
#include "playback/player/ReplayMessages.h"
#include "testing/uiscript/UiScript.h"
#include "testing/support/Timing.h"
#include "tests/playback/player/ReplayFixture.h"

namespace replaytest {
namespace {

namespace dt = display::test;
using namespace DuiLib;

// Runs the five-minute window without its modal loop: each test opens it, pumps messages until the
// recorder has answered, then clicks or moves the clock and reads labels and recorded SDK calls.
// The window is a member, so TearDown can destroy it even when an assertion has ended the test
// early.
class FiveMinuteTest : public ReplayTest {
 protected:
  // The window over the night recording, created (not run modally) so the test drives it.
  CReplay5minWnd* Open() {
    ResourceInfo res = HikRecord();
    // Two minutes before midnight, so the five minutes end on the next day.
    res.HikKey = "ch33_20210304235800";
    res.StartTime = "2021/03/04/23:58:00";
    window = std::make_unique<CReplay5minWnd>(res);
    window->Create(main, L"回放", WS_POPUP | WS_VISIBLE, 0);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this method returns a
    // pointer. After a failed wait the caller still gets the window, with no playback running.
    EXPECT_TRUE(AwaitPlayback(window.get()));
    return window.get();
  }
  // Pumps until the recorder's answer to the window's start reached it.
  static bool AwaitPlayback(CReplay5minWnd* w) {
    // PlayHandle stays at -1 until the start succeeds, and 0 already counts as a valid handle. The
    // player pointer is tested first because the predicate may run before there is one.
    return dt::PumpUntil([&] { return w->GetPlayer() && w->GetPlayer()->PlayHandle >= 0; });
  }
  void TearDown() override {
    // The native window goes before the object that serves it, and the base fixture comes last.
    // IsWindow covers a window that has already closed.
    if (window && ::IsWindow(window->GetHWND())) ::DestroyWindow(window->GetHWND());
    window.reset();
    ReplayTest::TearDown();
  }
  std::wstring Label(const wchar_t* name) { return Text(window->m_PaintManager.FindControl(name)); }
  std::unique_ptr<CReplay5minWnd> window;
};

TEST_F(FiveMinuteTest, PlaysFiveMinutesFromTheStartIntoTheNextDay) {
  CReplay5minWnd* w = Open();
  const auto plays = TakeSdkCalls("NET_DVR_PlayBackByTime");
  ASSERT_EQ(plays.size(), 1u);
  // 23:58:00 plus 300 seconds is 00:03:00, so the date has to carry over as well as the hour.
  EXPECT_NE(plays[0].find("from=2021-03-04 23:58:00 to=2021-03-05 00:03:00"), std::string::npos) << plays[0];
  ASSERT_NE(w->GetPlayer(), nullptr);
  EXPECT_GE(w->GetPlayer()->PlayHandle, 0);
  EXPECT_EQ(Label(L"lb_videoLength"), L"05:00");
  EXPECT_EQ(Label(L"lb_videoBeginTime"), L"00:00");
  dt::AdvanceClock(3000);
  EXPECT_EQ(Label(L"lb_videoBeginTime"), L"00:03");
  // The slider counts in percent: 3 * 100 / 300 = 1.
  EXPECT_EQ(w->ProgressSlider->GetValue(), 1);  // 3 of 300 seconds
  // Pausing holds the count; resuming goes on from there.
  ASSERT_GE(w->GetPlayer()->PlayHandle, 0);
  // The button is a toggle, so the click below pauses only if playback is running now.
  ASSERT_TRUE(w->GetPlayer()->IsPlaying);
  uiscript::Click(w->m_PaintManager, L"btn_play_pause");
  EXPECT_FALSE(w->GetPlayer()->IsPlaying);
  // These five seconds must not count: 3 before the pause plus 2 after it gives 00:05, where a
  // count that ran on would show 00:10.
  dt::AdvanceClock(5000);
  EXPECT_EQ(Label(L"lb_videoBeginTime"), L"00:03");
  uiscript::Click(w->m_PaintManager, L"btn_play_pause");
  dt::AdvanceClock(2000);
  EXPECT_EQ(Label(L"lb_videoBeginTime"), L"00:05");
}

TEST_F(FiveMinuteTest, TheSliderAtHalfRestartsTwoAndAHalfMinutesIn) {
  CReplay5minWnd* w = Open();
  // Drops the opening start from the record, so the single call expected below is the one the seek
  // made.
  devsim::Network::Get().ClearCalls();
  // A user's drag is imitated in two steps: the value is set first, so the handler finds 50 when
  // the notification arrives.
  w->ProgressSlider->SetValue(50);
  w->m_PaintManager.SendNotify(w->ProgressSlider, DUI_MSGTYPE_VALUECHANGED);
  ASSERT_TRUE(AwaitPlayback(w));
  dt::PumpUntilIdle();
  const auto plays = TakeSdkCalls("NET_DVR_PlayBackByTime");
  ASSERT_EQ(plays.size(), 1u);
  // Half of 300 seconds is 150, and 23:58:00 plus 2:30 is 00:00:30. The end stays at 00:03:00, so
  // a seek shortens the playback rather than moving the whole span.
  EXPECT_NE(plays[0].find("from=2021-03-05 00:00:30 to=2021-03-05 00:03:00"), std::string::npos) << plays[0];
  // The label counts from the start of the five minutes, not from the start of the new playback.
  EXPECT_EQ(Label(L"lb_videoBeginTime"), L"02:30");
}

TEST_F(FiveMinuteTest, EightTimesIsNormalThenFourTimesFaster) {
  CReplay5minWnd* w = Open();
  // From 1X, two clicks pass through 2X to 4X.
  for (int i = 0; i < 2; ++i) uiscript::Click(w->m_PaintManager, L"btn_speedup");
  EXPECT_EQ(Label(L"lab_ratespeed"), L"4X");
  devsim::Network::Get().ClearCalls();
  uiscript::Click(w->m_PaintManager, L"btn_speedup");
  EXPECT_EQ(Label(L"lab_ratespeed"), L"8X");
  std::vector<std::string> codes;
  // Keeps the text from "code=" to the end. A call without it would make substr throw, as find
  // then returns npos.
  for (const std::string& call : TakeSdkCalls("NET_DVR_PlayBackControl")) codes.push_back(call.substr(call.find("code=")));
  // One click sends five controls: the speed is built up again from normal, not stepped on from
  // 4X.
  EXPECT_EQ(codes, (std::vector<std::string>{"code=7", "code=5", "code=5", "code=5", "code=5"}));
  uiscript::Script script(main);
  script.Answer();
  // The script starts before the click, since the message box appears while the click is being
  // handled.
  script.Start();
  uiscript::Click(w->m_PaintManager, L"btn_speedup");
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(script.Boxes(), std::vector<std::wstring>{L"已经是最高速率"});
  // Down to half speed, then no further.
  for (const wchar_t* shown : {L"4X", L"2X", L"1X", L"0.5X"}) {
    // The first step down shows 4X, which also proves that the refused click above left the speed
    // at 8X.
    uiscript::Click(w->m_PaintManager, L"btn_speeddown");
    EXPECT_EQ(Label(L"lab_ratespeed"), shown);
  }
}

// A slow recorder: the replay's start, and a seek's stop and new start, wait on the recorder's
// worker in that order, and the window never goes 250 ms without a pump.
TEST_F(FiveMinuteTest, ASlowRecorderStartsAndSeeksWithoutStallingTheWindow) {
  // 400 ms is longer than the 250 ms limit set below, so a single recorder call made on the
  // window's thread would be enough to register as a stall.
  SlowRecorders(400);
  win32::UseVirtualClock(false, 0);
  win32::SetStallLimitMs(250);
  win32::ResetStalls();
  dt::PumpUntilIdle();  // measured from this visit to the queue on
  ResourceInfo res = HikRecord();
  res.HikKey = "ch33_20210304235800";
  res.StartTime = "2021/03/04/23:58:00";
  bool waiting = false;
  // Posted rather than called directly, so the creation runs inside the message pump, as it would
  // from a user's action, and its duration counts towards a stall.
  ASSERT_TRUE(win32::PostTask(main, [&] {
    window = std::make_unique<CReplay5minWnd>(res);
    window->Create(main, L"回放", WS_POPUP | WS_VISIBLE, 0);
    // Read straight after Create: -1 shows that the window came up without waiting for the
    // recorder.
    waiting = window->GetPlayer()->PlayHandle == -1;
  }));
  ASSERT_TRUE(dt::PumpUntil([&] { return window != nullptr; }));
  ASSERT_TRUE(AwaitPlayback(window.get()));
  // Kept because the old handle is also >= 0. Only a different one proves that the seek's new
  // playback has begun.
  const LONG first = window->GetPlayer()->PlayHandle;
  ASSERT_TRUE(win32::PostTask(main, [&] {
    window->ProgressSlider->SetValue(50);
    window->m_PaintManager.SendNotify(window->ProgressSlider, DUI_MSGTYPE_VALUECHANGED);
  }));
  ASSERT_TRUE(dt::PumpUntil([&] { return window->GetPlayer()->PlayHandle >= 0 && window->GetPlayer()->PlayHandle != first; }));
  dt::PumpUntilIdle();
  if (testing_support::kTimedBuild) EXPECT_EQ(win32::StallCount(), 0u) << win32::LastStall().ms << " ms";
  win32::SetStallLimitMs(0);
  EXPECT_TRUE(waiting);
  std::vector<std::string> order;
  for (const devsim::Call& c : devsim::Network::Get().Calls()) {
    if (c.function == "NET_DVR_PlayBackByTime" || c.function == "NET_DVR_StopPlayBack") order.push_back(c.function);
  }
  // The old playback must be stopped before the new one starts; the reverse order would fail here.
  EXPECT_EQ(order, (std::vector<std::string>{"NET_DVR_PlayBackByTime", "NET_DVR_StopPlayBack", "NET_DVR_PlayBackByTime"}));
}

TEST_F(FiveMinuteTest, PlayWithoutAPlaybackNeverCounts) {
  // A recorder that answers no playback: no start, no count, no division by a span of nothing.
  ResourceInfo res = HikRecord();
  // The recorder has nothing for this date, so PlayHandle never leaves -1. That is why the test
  // waits for the worker to finish and not for a playback.
  res.StartTime = "2020/01/01/00:00:00";
  window = std::make_unique<CReplay5minWnd>(res);
  window->Create(main, L"回放", WS_POPUP | WS_VISIBLE, 0);
  WaitRecorderPlaybackWork();
  dt::PumpUntilIdle();
  EXPECT_EQ(window->GetPlayer()->PlayHandle, -1);
  uiscript::Click(window->m_PaintManager, L"btn_play_pause");
  WaitRecorderPlaybackWork();
  dt::AdvanceClock(3000);
  EXPECT_EQ(window->GetElapsed(), 0);
  EXPECT_EQ(Label(L"lb_videoBeginTime"), L"00:00");
}

}  // namespace
}  // namespace replaytest

namespace replaytest {
namespace {

// Needs only the base fixture, because the replay is opened from a player cell's bar. A
// four-second recording gets a message box, while one longer than 300 seconds opens the window.
TEST_F(ReplayTest, TheBarOpensTheFiveMinuteReplayOnlyForALongerRecording) {
  CReplayPlayer* cell = MakeCell();
  ASSERT_TRUE(cell->HaiKang_Play(HikRecord(), HikFile()));  // four seconds
  ASSERT_TRUE(AwaitStart(cell));
  {
    uiscript::Script script(main);
    script.Answer();
    script.Start();
    uiscript::Click(cell->GetBar()->PaintManager(), L"btn_replay");
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(script.Boxes(), std::vector<std::wstring>{L"当前播放总时长小于5分钟"});
  }
  uiscript::Click(cell->GetBar()->PaintManager(), L"btn_close");

  ResourceInfo night = HikRecord();
  night.HikKey = "ch33_20210304235800";
  night.StartTime = "2021/03/04/23:58:00";
  ASSERT_TRUE(cell->HaiKang_Play(night, night.HikKey));
  ASSERT_TRUE(AwaitStart(cell));
  ASSERT_GT(cell->TotalSeconds, 300);
  devsim::Network::Get().ClearCalls();
  uiscript::Script script(main);
  // The replay opens within the click on btn_replay, so the click that closes it has to be
  // scripted beforehand.
  script.On(L"回放", [](HWND, CPaintManagerUI& pm) { uiscript::Click(pm, L"Btn_Close"); });
  script.Start();
  uiscript::Click(cell->GetBar()->PaintManager(), L"btn_replay");
  EXPECT_TRUE(script.Finished());
  WaitRecorderPlaybackWork();  // the replay's start and stop run on the recorder's worker
  const auto plays = TakeSdkCalls("NET_DVR_PlayBackByTime");
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_NE(plays[0].find("from=2021-03-04 23:58:00 to=2021-03-05 00:03:00"), std::string::npos) << plays[0];
  EXPECT_EQ(TakeSdkCalls("NET_DVR_StopPlayBack").size(), 1u);  // the replay's own, on closing
  // The cell's own playback is untouched: the one stop counted above belongs to the replay.
  EXPECT_TRUE(cell->IsPlaying);
}

}  // namespace
}  // namespace replaytest
