// The event ability query, the alarm live view and the smart-event tab against the simulated
// recorders: which events a channel offers, the live view's life, and the schedules the tab
// reads and writes, read back through the SDKs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "CommonTools/Text.h"
#include "CommonTools/ViewStops.h"
#include "hosts/DahuaHosts.h"
#include "hosts/DahuaSdk.h"
#include "hosts/EventAbility.h"
#include "hosts/HikHosts.h"
#include "hosts/RecorderHosts.h"
#include "hosts/SmartEvents.h"
#include "hosts/windows/PlayWndDlg.h"
#include "hosts/windows/SmartEventTab.h"
#include "platform/display/compositor.h"
#include "platform/sdk/hik/HCNetSDK.h"
#include "platform/win32/stall.h"
#include "platform/win32/timer.h"
#include "testing/mediapeer/Clips.h"
#include "testing/support/TempDir.h"
#include "testing/support/Timing.h"
#include "testing/uiscript/UiScript.h"
#include "testing/videowindow/VideoWindow.h"
#include "tests/hosts/HostsFixture.h"

namespace hoststest {
namespace {

using namespace DuiLib;
using Flags = std::vector<int>;
using Names = std::vector<std::wstring>;

// Recorder and camera names are kept as narrow strings while the controls hold wide text, so names
// pass through here before the two are compared.
std::wstring Wide(const std::string& text) { return CommonTools::StringToWString(text); }

// ---- Event ability query ---------------------------------------------------------------------

class AbilityTest : public HostsTest {
 protected:
  // Channel 33 offers four kinds of event and channel 35 none, so one recorder covers both a mixed
  // and an all-zero answer.
  std::vector<devsim::Device> Devices() override {
    devsim::Device hik = HikRecorder();
    hik.channels[0].abilities = {"lineCrossing", "faceDetection", "fastMoving", "parking"};
    hik.channels[1].abilities = {};
    return {hik, DahuaRecorder()};
  }
};

TEST_F(AbilityTest, FlagsFollowTheChannelsAbilities) {
  LoginHikHost(kHik);
  const LONG login = GetRecorderHostMap()[kHik].LoginID;
  ASSERT_NE(login, -1);
  // The result has a fixed length of 11, indexed by the kAbility constants. It keeps that length
  // when nothing is supported, so callers can index it without checking its size.
  Flags expected(11, 0);
  expected[kAbilityLineCrossing] = expected[kAbilityFaceDetection] = expected[kAbilityFastMoving] =
      expected[kAbilityParking] = 1;
  EXPECT_EQ(GetHikEventAbility(login, 33), expected);
  EXPECT_EQ(GetHikEventAbility(login, 35), Flags(11, 0));

  // From here on no call may reach the SDK: login -1 must be turned away before any query, yet
  // still give eleven zeros.
  devsim::Network::Get().ClearCalls();
  EXPECT_EQ(GetHikEventAbility(-1, 33), Flags(11, 0));
  EXPECT_TRUE(devsim::Network::Get().Calls().empty());
}

// Documents the device answers with, and the flags they give.
TEST_F(AbilityTest, DocumentsAreReadByTheirElements) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> documents;  // by ability type
    std::vector<int> set;                          // the flags that become 1
  };
  // Documents of type 17 need EventAbility as their root, and a child counts by its name even when
  // empty. Those of type 3520 need a child inside the root: an empty Loitering sets nothing, while
  // Loitering with a filled Group inside sets both loitering and gathering. A document that does
  // not parse sets no flag.
  const std::vector<Case> cases = {
      {"root other than EventAbility", {{"17", "<Other><FaceDetection><a/></FaceDetection></Other>"}}, {}},
      {"empty child of EventAbility counts", {{"17", "<EventAbility><channelNO>33</channelNO><FaceDetection/></EventAbility>"}},
       {kAbilityFaceDetection}},
      {"all five event elements",
       {{"17", "<?xml version=\"1.0\"?><EventAbility><TraversingVirtualPlane/><DefousDetection/>"
               "<SceneChangeDetection/><FieldDetection/><FaceDetection/></EventAbility>"}},
       {kAbilityDefocus, kAbilitySceneChange, kAbilityIntrusion, kAbilityLineCrossing, kAbilityFaceDetection}},
      {"empty STD root sets nothing", {{"3520", "<Loitering></Loitering>"}}, {}},
      {"STD search goes down into a hit",
       {{"3520", "<Loitering><Group><x/></Group></Loitering>"}},
       {kAbilityLoitering, kAbilityGathering}},
      {"broken document", {{"17", "<EventAbility><FaceDetection>"}}, {}},
  };
  for (const Case& c : cases) {
    // The lambda is called on the spot to build the device list. It holds the Hikvision recorder
    // alone, so the whole network is rebuilt for each document.
    devsim::Network::Get().Reset([&] {
      devsim::Device hik = HikRecorder();
      hik.abilityXml = c.documents;
      // The abilities listed per channel are emptied, so the flags can come only from the case's
      // document.
      for (devsim::Channel& ch : hik.channels) ch.abilities.clear();
      return std::vector<devsim::Device>{hik};
    }());
    GetRecorderHostMap()[kHik].LoginID = -1;
    LoginHikHost(kHik);
    Flags expected(11, 0);
    for (int i : c.set) expected[static_cast<size_t>(i)] = 1;
    EXPECT_EQ(GetHikEventAbility(GetRecorderHostMap()[kHik].LoginID, 33), expected) << c.name;
  }
}

TEST(XmlBaseTest, CursorStaysWhereItWasWhenNothingMatches) {
  CXmlBase xml;
  // Only the given bytes are read: the text goes on without a terminator.
  const char text[] = {'<', 'r', '>', '<', 'a', '/', '>', '<', 'b', '>', '<', 'c', '/', '>', '<', '/', 'b', '>',
                       '<', '/', 'r', '>', 'x', 'x'};
  // The document's elements take up 22 of the 24 characters; the two x after them lie outside the
  // given length. Parsing them as well would leave stray text behind the root.
  ASSERT_TRUE(xml.Parse(text, 22));
  EXPECT_FALSE(xml.FindElement("a"));  // the root's children are not searched
  EXPECT_EQ(xml.Cursor(), nullptr);
  // After Parse the cursor is null and the search runs over the top level, where r is the only
  // element. Its children come within reach only through IntoFirstChild.
  ASSERT_TRUE(xml.FindElement("r"));
  ASSERT_TRUE(xml.IntoFirstChild());
  EXPECT_TRUE(xml.FindElement("b"));
  // The search goes forward from the cursor, so a, which stands before b, is missed. The failed
  // search leaves the cursor on b, from where the walk can go on.
  EXPECT_FALSE(xml.FindElement("a"));  // siblings before the cursor are not searched
  EXPECT_STREQ(xml.Cursor()->Name(), "b");
  ASSERT_TRUE(xml.IntoFirstChild());
  // c has no children, so the step down fails and the cursor stays on c instead of becoming null.
  EXPECT_FALSE(xml.IntoFirstChild());
  EXPECT_STREQ(xml.Cursor()->Name(), "c");
  // A new Parse drops the old position, since the element that the cursor pointed to belonged to
  // the previous document.
  ASSERT_TRUE(xml.Parse(std::string("<z/>")));
  EXPECT_EQ(xml.Cursor(), nullptr);
}

// ---- Channel conditions ------------------------------------------------------------------------

TEST(SmartEventConditionTest, ChannelsAboveSixtyFourAreInGroupOne) {
  // The columns are the channel, the number sent and the group. Up to 64 the number is sent
  // unchanged in group 0; above that 63 is taken off, so 70 gives 7 in group 1 and 96 gives 33.
  const int cases[][3] = {{1, 1, 0}, {64, 64, 0}, {65, 2, 1}, {70, 7, 1}, {96, 33, 1}};
  for (const auto& c : cases) {
    const NET_DVR_CHANNEL_GROUP g = smartevents::ChannelCondition(c[0]);
    // The structure carries its own size in dwSize, as the SDK's structures commonly do, so that
    // field must be filled in along with the channel.
    EXPECT_EQ(g.dwSize, 76u);
    EXPECT_EQ(static_cast<int>(g.dwChannel), c[1]) << c[0];
    EXPECT_EQ(static_cast<int>(g.dwGroup), c[2]) << c[0];
  }
}

TEST(SmartEventRegionTest, DefaultRegionsWithinTheirTolerances) {
  // The line need not match to the last digit, since values come back from the device as floats:
  // an x of 0.505 and an end at 0.995 still count as the default, while an end at 0.98 does not.
  NET_VCA_LINE line{{0.505f, 0.0f}, {0.5f, 0.995f}};
  EXPECT_TRUE(smartevents::IsDefaultLine(line));
  line.struEnd.fY = 0.98f;
  EXPECT_FALSE(smartevents::IsDefaultLine(line));
  NET_VCA_POLYGON polygon{};
  smartevents::SetDefaultPolygon(polygon);
  EXPECT_EQ(polygon.dwPointNum, 4u);
  EXPECT_TRUE(smartevents::IsDefaultPolygon(polygon));
  // The polygon's tolerance is narrower than the line's: moving one corner by 0.002 is enough to
  // make it a region of its own.
  polygon.struPos[2].fX += 0.002f;
  EXPECT_FALSE(smartevents::IsDefaultPolygon(polygon));
}

TEST(SmartEventRowsTest, ARefusedCheckLeavesTheWeekAsItWas) {
  smartevents::HikWeek week{};
  // A marker in the last used slot of Monday, beyond the rows that the tests pass in. It shows
  // whether a write touches more segments than it was given.
  week[0][6] = NET_DVR_SCHEDTIME{20, 0, 21, 0};
  // Row 2 ends before it starts: no day is written, whichever days were chosen.
  EXPECT_EQ(smartevents::WriteRows(week, {{1, L"08:00", L"10:00"}, {2, L"08:00", L"07:59"}}, "01110000"),
            L"时间段2:开始时间段不能大于结束时间段！");
  smartevents::HikWeek untouched{};
  untouched[0][6] = NET_DVR_SCHEDTIME{20, 0, 21, 0};
  // Compares the whole week byte by byte, so a single day written before the refusal would be
  // noticed. The check of the rows therefore has to be finished before the first write.
  EXPECT_EQ(std::memcmp(week, untouched, sizeof week), 0);
  // Rows are named by their own numbers, also after an empty row.
  EXPECT_EQ(smartevents::WriteRows(week, {{1, L"00:00", L"00:00"}, {2, L"08:00", L"10:00"}, {3, L"09:00", L"11:00"}},
                                   "01000000"),
            L"时间段2和时间段3重复");
  // Two identical rows count as overlapping too, so a doubled entry is refused rather than stored
  // twice.
  EXPECT_EQ(smartevents::WriteRows(week, {{1, L"08:00", L"10:00"}, {2, L"08:00", L"10:00"}}, "01000000"),
            L"时间段1和时间段2重复");
  // Two empty rows pass; segments beyond the rows keep what they held.
  EXPECT_EQ(smartevents::WriteRows(week, {{1, L"08:00", L"10:00"}, {2, L"00:00", L"00:00"}, {3, L"00:00", L"00:00"}},
                                   "10000000"),
            L"");
  // The first of the eight flags stands for the whole week: with it alone set, all seven days
  // receive the rows. The other seven flags choose single days, Monday first.
  for (int d = 0; d < 7; ++d) {
    EXPECT_EQ(week[d][0].byStartHour, 8);
    EXPECT_EQ(week[d][1].byStopHour, 0);
  }
  // Three rows were written and the marker in slot 6 is still there, so slots beyond the rows are
  // left alone and not cleared.
  EXPECT_EQ(week[0][6].byStartHour, 20);
}

}  // namespace
}  // namespace hoststest

namespace hoststest {
namespace {

// A live picture on every channel of both recorders, channel 70 on the Hikvision recorder, and
// smart events set up on the channels the tests edit.
class SmartTabTest : public HostWindowsTest {
 protected:
  // The clip is made once for the whole suite and shared by all its tests. Whether that worked is
  // kept in made_, which SetUp asserts, so a missing clip shows up as a clear message in each
  // test.
  static void SetUpTestSuite() {
    dir_ = new testing_support::TempDir();
    made_ = mediapeer::MakeClip(mediapeer::Clip{}, dir_->file("live.ts"));
  }
  static void TearDownTestSuite() { delete dir_; }

  std::vector<devsim::Device> Devices() override {
    devsim::Device hik = HikRecorder();
    // 64 slots starting at channel 33 reach up to 96, so channel 70 fits as entry 37 of the first
    // group.
    hik.ipChannelSlots = 64;
    // Appends a copy of channel 33, then gives it a number, name and address of its own. It is
    // added before the loop below, so it gets the same clip and events as the others.
    hik.channels.push_back(hik.channels[0]);
    hik.channels.back().number = 70;
    hik.channels.back().name = "七十号";
    hik.channels.back().remote.address = "127.20.9.70";
    for (devsim::Channel& c : hik.channels) {
      c.video = dir_->file("live.ts");
      c.abilities = {"lineCrossing", "fastMoving", "regionEntrance"};
      devsim::EventSetup fast;
      fast.enabled = true;
      // Three corners and a sensitivity of 20 differ from what the tab saves, four corners and 50,
      // so a test can tell a saved setup from this one.
      fast.region = {{0.1f, 0.1f}, {0.5f, 0.1f}, {0.5f, 0.5f}};
      fast.sensitivity = 20;
      for (devsim::DaySchedule& day : fast.schedule.days) day.segments = {At("06:00", "07:00")};
      // Day 1 is Tuesday. Its additional segment makes it differ from the other days, which lets
      // tests see that the right day is shown and that an unchosen day is kept.
      fast.schedule.days[1].segments.push_back(At("12:00", "13:00"));
      c.events["fastMoving"] = fast;
      devsim::EventSetup line;
      line.region = {{0.2f, 0.0f}, {0.2f, 1.0f}};
      for (devsim::DaySchedule& day : line.schedule.days) day.segments = {At("01:00", "02:00")};
      c.events["lineCrossing"] = line;
    }
    // Set after the loop, which would otherwise overwrite it. Channel 35 still holds both event
    // setups, but lacking the ability for fast moving makes the read fail.
    hik.channels[1].abilities = {"lineCrossing"};  // 35: no fast moving, no region entrance
    devsim::Device dahua = DahuaRecorder();
    for (devsim::Channel& c : dahua.channels) {
      c.video = dir_->file("live.ts");
      devsim::EventSetup motion;
      motion.enabled = true;
      motion.gridRows = 18;
      motion.gridCols = 22;
      // The grid starts with all 18 rows at zero, meaning that no cell is watched, so a save that
      // fills the grid can be seen on the device.
      motion.grid.assign(18, 0);
      for (devsim::DaySchedule& day : motion.schedule.days) day.segments = {At("08:00", "09:00")};
      c.events["motion"] = motion;
    }
    return {hik, dahua};
  }

  void SetUp() override {
    ASSERT_TRUE(made_) << "the ffmpeg tool could not make the clip";
    HostWindowsTest::SetUp();
    page = new TabWindow();
    ASSERT_TRUE(page->Create(owner, L"智能分析", WS_POPUP | WS_VISIBLE, 0, 0, 0, 1280, 721));
  }
  // The window is destroyed while its object still exists, because its last messages are handled
  // by that object. page stays null when SetUp stopped early, hence the check.
  void TearDown() override {
    if (page) ::DestroyWindow(page->GetHWND());
    delete page;
    HostWindowsTest::TearDown();
  }

  // The tab on a window of its own, laid out as on the settings page.
  class TabWindow : public WindowImplBase {
   public:
    // Held by pointer so that it can be created once the controls exist, and dropped by a test
    // while the window lives on.
    std::unique_ptr<CSmartEventTab> tab;
    CPaintManagerUI& Pm() { return m_PaintManager; }

   protected:
    LPCTSTR GetWindowClassName() const override { return L"SmartTabTest"; }
    // Returns the layout itself rather than a file name; DuiLib takes text that starts with "<" as
    // XML. The SmartAnalysis element is not one of its own controls, so the builder asks
    // CreateControl for it.
    CDuiString GetSkinFile() override {
      return L"<Window size=\"1280,721\"><Font id=\"0\" name=\"WenQuanYi Micro Hei\" size=\"14\"/>"
             L"<Font id=\"1\" name=\"WenQuanYi Micro Hei\" size=\"15\"/><Font id=\"2\" name=\"WenQuanYi Micro Hei\" "
             L"size=\"13\"/><Font id=\"3\" name=\"WenQuanYi Micro Hei\" size=\"16\" bold=\"true\"/>"
             L"<HorizontalLayout bkcolor=\"#FF0F2A2E\"><VerticalLayout width=\"196\" bkcolor=\"#FF0B1F22\"/>"
             L"<VerticalLayout inset=\"18,14,18,14\"><SmartAnalysis/></VerticalLayout></HorizontalLayout></Window>";
    }
    // Loads the tab's own layout file for the SmartAnalysis element, with this window's paint
    // manager so that its controls can be found by name. Null for other names tells the builder
    // that no control is supplied here.
    CControlUI* CreateControl(LPCTSTR cls) override {
      if (std::wstring(cls) != L"SmartAnalysis") return nullptr;
      CDialogBuilder builder;
      return builder.Create(L"V5.6xml/SmartAnalysis.xml", nullptr, nullptr, &m_PaintManager, nullptr);
    }
    // Runs after the layout is built, so the tab finds its controls when it is constructed.
    void InitWindow() override { tab = std::make_unique<CSmartEventTab>(m_PaintManager, m_hWnd); }
    void Notify(TNotifyUI& msg) override {
      // The check covers notifications that arrive before InitWindow has made the tab, and those
      // after a test has reset it.
      if (tab) tab->Notify(msg);
    }
  };

  CSmartEventTab& Tab() { return *page->tab; }
  CPaintManagerUI& Pm() { return page->Pm(); }
  HWND Hwnd() { return page->GetHWND(); }
  // Runs the action with every message box answered; the boxes' texts.
  Names WithBoxes(const std::function<void()>& action, int boxes = 4) {
    // The answers are queued and the script started before the action, because a message box holds
    // the action until somebody answers it.
    Script script(owner);
    for (int i = 0; i < boxes; ++i) script.Answer();
    script.Start();
    action();
    // Waits inside the script's lifetime, so a box that opens only after the worker has answered
    // is still caught and its text returned.
    Settle();
    return script.Boxes();
  }
  // The logins and states asked on the worker are shown.
  void Settle() {
    // A tab that was dropped counts as settled. Messages are pumped while waiting, since the
    // worker's results reach the tab through the page's thread.
    ASSERT_TRUE(display::test::PumpUntil([this] { return !page->tab || !Tab().Asking(); }));
  }
  // Chooses the item; its logins and states come later.
  void Pick(const wchar_t* combo, const std::wstring& text) {
    auto* c = static_cast<CComboUI*>(Pm().FindControl(combo));
    ASSERT_NE(c, nullptr);
    // Items are found by the text shown, the first match winning. A missing text is reported as a
    // failure instead of leaving the old choice in place unnoticed.
    for (int i = 0; i < c->GetCount(); ++i) {
      if (c->GetItemAt(i)->GetText().str() == text) {
        c->SelectItem(i);
        return;
      }
    }
    ADD_FAILURE() << "no item " << CommonTools::WStringToString(text);
  }
  // Use Pick instead when the test needs the moment at which the recorder has not answered yet;
  // this one returns once the answers are shown.
  void Choose(const wchar_t* combo, const std::wstring& text) {
    Pick(combo, text);
    Settle();
  }
  // Looks the name up in the recorder's channel list, which the login fills, so the recorder must
  // have been logged in before.
  std::wstring ChannelName(const char* host, int channel) {
    for (const CameraInfo& c : GetRecorderHostMap()[host].ChannelList) {
      if (c.Channel == channel) return Wide(c.CameraName);
    }
    ADD_FAILURE() << "no channel " << channel;
    return L"";
  }
  // Six strings of the form "08:00-10:00", read from the time buttons, with row 1 at index 0. A
  // row without a segment reads "00:00-00:00".
  std::vector<std::wstring> Rows() {
    std::vector<std::wstring> out;
    for (int n = 1; n <= 6; ++n) out.push_back(Text(Pm(), L"btnSetStartTime" + std::to_wstring(n)) + L"-" +
                                               Text(Pm(), L"btnSetEndTime" + std::to_wstring(n)));
    return out;
  }
  bool Checked(const wchar_t* name) { return static_cast<COptionUI*>(Pm().FindControl(name))->IsSelected(); }
  // Reads the setup from the simulated device itself, past both the tab and the SDK, so it shows
  // what really arrived. The channel is the device's own number, which for the Dahua recorder is
  // one higher than the SDK's.
  devsim::EventSetup DeviceEvent(const char* address, int port, int channel, const char* kind) {
    return ChannelOf(address, port, channel).events[kind];
  }

  // The live plays stopped since the last ClearCalls, of either brand, once the stops handed to
  // the stopping worker have run.
  size_t LiveStops() const {
    CommonTools::WaitViewStops();
    // Adds both brands' stop calls, so a test can expect one number whichever recorder it plays
    // from. The wait comes first because stops run on another thread and might not have been
    // recorded yet.
    return CallsOf("NET_DVR_StopRealPlay").size() + CallsOf("CLIENT_StopRealPlayEx").size();
  }
  // A start has up to a minute to come back. It returns a result rather than asserting itself, so
  // the calling test can stop at its own line.
  static testing::AssertionResult AwaitStart(const CPlayWndDlg* view) {
    if (display::test::PumpUntil([view] { return !view->Starting(); }, 60000)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the live view's start did not come back";
  }

  TabWindow* page = nullptr;
  static testing_support::TempDir* dir_;
  static bool made_;
};
testing_support::TempDir* SmartTabTest::dir_ = nullptr;
bool SmartTabTest::made_ = false;

// ---- Live view -------------------------------------------------------------------------------

TEST_F(SmartTabTest, LiveViewHidesItsAnimationAtTheFirstTickAndIsStoppedWhenDropped) {
  LoginHikHost(kHik);
  LoadDahuaChannels(kDahua);
  // The four cases are a working play of either brand, a channel that does not exist, and a host
  // without brand or login. The third shows the status text; the fourth neither shows it nor calls
  // the SDK.
  struct Case {
    int brand;
    LLONG login;
    int channel;
    int tickMs;          // 0: no timer
    bool statusShown;
  };
  const Case cases[] = {
      {2, GetRecorderHostMap()[kHik].LoginID, 33, 100, false},
      {3, GetRecorderHostMap()[kDahua].LoginID, 0, 500, false},
      {2, GetRecorderHostMap()[kHik].LoginID, 99, 0, true},  // no such channel
      {0, -1, 33, 0, false},                                   // a host missing from the map
  };
  for (const Case& c : cases) {
    devsim::Network::Get().ClearCalls();
    CPlayWndDlg* view = new CPlayWndDlg(0, 0, 1280, 721, c.brand);
    ASSERT_TRUE(view->Create(Hwnd(), L"播放窗口", WS_CHILD, 0));
    view->Play(c.login, c.channel);
    view->ShowWindow(true, true);
    ASSERT_TRUE(AwaitStart(view));
    RECT rc{};
    ::GetWindowRect(view->GetHWND(), &rc);
    // The window's position is reported in screen coordinates, so the parent's client origin is
    // taken off before comparing it with the place inside the page.
    POINT origin{0, 0};
    ::ClientToScreen(Hwnd(), &origin);
    EXPECT_EQ(rc.left - origin.x, 280);
    EXPECT_EQ(rc.top - origin.y, 100);
    EXPECT_EQ(rc.right - rc.left, 500);
    EXPECT_EQ(rc.bottom - rc.top, 400);
    CPaintManagerUI* pm = CPaintManagerUI::FromWindow(view->GetHWND());
    ASSERT_NE(pm, nullptr);
    CControlUI* loading = pm->FindControl(L"gif_loading");
    CControlUI* status = pm->FindControl(L"lab_status");
    EXPECT_EQ(status->IsVisible(), c.statusShown) << c.brand;
    if (c.tickMs > 0) {
      // The clock is advanced to one millisecond before the tick and then by that one, which pins
      // the interval: a timer of 99 or 101 would fail one of the two checks.
      display::test::AdvanceClock(c.tickMs - 1);
      EXPECT_TRUE(loading->IsVisible()) << c.brand;
      display::test::AdvanceClock(1);
      EXPECT_FALSE(loading->IsVisible()) << c.brand;
    } else {
      // Without a timer a whole second changes nothing: the animation stays, unless the failed
      // start has already put the status text in its place.
      display::test::AdvanceClock(1000);
      EXPECT_EQ(loading->IsVisible(), !c.statusShown) << c.brand;
    }
    if (c.brand == 0) {
      EXPECT_TRUE(devsim::Network::Get().Calls().empty());
    }
    // Kept beforehand, since Discard sets the pointer to null and the window could no longer be
    // asked for its handle.
    const HWND window = view->GetHWND();
    CPlayWndDlg::Discard(view);
    EXPECT_EQ(view, nullptr);
    EXPECT_FALSE(::IsWindow(window));
    // A stop belongs to a play that was started. For the missing channel and the missing host
    // nothing runs, so no stop may be sent.
    EXPECT_EQ(LiveStops(), c.tickMs > 0 ? 1u : 0u) << c.brand;
  }
}

TEST_F(SmartTabTest, LiveViewsCloseButtonStaysAboveThePlayingPicture) {
  LoginHikHost(kHik);
  CPlayWndDlg* view = new CPlayWndDlg(0, 0, 1280, 721, 2);
  ASSERT_TRUE(view->Create(Hwnd(), L"播放窗口", WS_CHILD, 0));
  view->ShowWindow(true, true);
  display::test::PumpUntilIdle();
  CPaintManagerUI* pm = CPaintManagerUI::FromWindow(view->GetHWND());
  ASSERT_NE(pm, nullptr);
  const RECT button = pm->FindControl(L"Btn_CloseSetAlarmEvents")->GetPos();
  // A button without width would give two empty pixel lists, and these would compare as equal.
  ASSERT_GT(button.right - button.left, 0);
  // The button's pixels in the page's picture, and a point inside the top-left quarter of the
  // picture area below the title row.
  const POINT at{CPlayWndDlg::kX, CPlayWndDlg::kY};
  // The capture shows the page as it is put together on screen, so the button's place within the
  // view is shifted by the view's place within the page. A picture lying over the button would
  // show up in these pixels.
  auto buttonPixels = [&] {
    const display::Image image = display::Capture(Hwnd());
    std::vector<uint32_t> pixels;
    for (int y = button.top; y < button.bottom; ++y) {
      for (int x = button.left; x < button.right; ++x) pixels.push_back(image.At(at.x + x, at.y + y));
    }
    return pixels;
  };
  auto pictureShows = [&] {
    const display::Image image = display::Capture(Hwnd());
    // The sampled point lies in the upper left quarter of the clip, so its colour must be near
    // that quarter's. The mask drops the alpha byte before comparing.
    return mediapeer::NearColour(image.At(at.x + CPlayWndDlg::kWidth / 4, at.y + CPlayWndDlg::kHeight / 3) & 0xFFFFFF,
                                 mediapeer::kQuadsA.tl);
  };
  // Taken before the play starts, as the reference for how the button looks with no picture beside
  // it.
  const std::vector<uint32_t> before = buttonPixels();
  view->Play(GetRecorderHostMap()[kHik].LoginID, 33);
  EXPECT_TRUE(display::test::PumpUntil(pictureShows, 60000));
  // Compared inside EXPECT_TRUE, so that a failure does not print both long lists of pixels.
  EXPECT_TRUE(buttonPixels() == before);
  // The button still takes the click that closes the view.
  const HWND window = view->GetHWND();
  display::test::Click(window, POINT{(button.left + button.right) / 2, (button.top + button.bottom) / 2});
  display::test::PumpUntilIdle();
  EXPECT_FALSE(::IsWindow(window));
  // Closing destroyed the window but not the object behind it, so the view still has to be
  // discarded.
  CPlayWndDlg::Discard(view);
}

TEST_F(SmartTabTest, LiveViewsCloseButtonStopsThePlayAtOnceAndDiscardStopsItNoMore) {
  LoginHikHost(kHik);
  LoadDahuaChannels(kDahua);
  struct Case {
    int brand;
    LLONG login;
    int channel;
  };
  const Case cases[] = {{2, GetRecorderHostMap()[kHik].LoginID, 33}, {3, GetRecorderHostMap()[kDahua].LoginID, 0}};
  for (const Case& c : cases) {
    devsim::Network::Get().ClearCalls();
    CPlayWndDlg* view = new CPlayWndDlg(0, 0, 1280, 721, c.brand);
    ASSERT_TRUE(view->Create(Hwnd(), L"播放窗口", WS_CHILD, 0));
    view->Play(c.login, c.channel);
    view->ShowWindow(true, true);
    ASSERT_TRUE(AwaitStart(view));
    display::test::PumpUntilIdle();
    CPaintManagerUI* pm = CPaintManagerUI::FromWindow(view->GetHWND());
    ASSERT_NE(pm, nullptr);
    const RECT button = pm->FindControl(L"Btn_CloseSetAlarmEvents")->GetPos();
    const HWND window = view->GetHWND();
    // No stop yet while the view is playing. The count becomes 1 at the click and must still be 1
    // after Discard, since a second stop would go to a play that has already ended.
    EXPECT_EQ(LiveStops(), 0u) << c.brand;
    display::test::Click(window, POINT{(button.left + button.right) / 2, (button.top + button.bottom) / 2});
    display::test::PumpUntilIdle();
    EXPECT_FALSE(::IsWindow(window)) << c.brand;
    EXPECT_EQ(LiveStops(), 1u) << c.brand;
    CPlayWndDlg::Discard(view);
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(LiveStops(), 1u) << c.brand;
  }
}

// ---- Smart-event tab -------------------------------------------------------------------------

TEST_F(SmartTabTest, EnteringTheTabShowsTheRecordersChannelsDaysAndOneLiveView) {
  // No answers are queued, since entering the tab with a reachable recorder should not raise a
  // message box.
  Names boxes = WithBoxes([&] { Tab().OnTabChosen(); }, 0);
  EXPECT_TRUE(boxes.empty());
  auto* hosts = static_cast<CComboUI*>(Pm().FindControl(L"Comb_smartVideoServer"));
  ASSERT_EQ(hosts->GetCount(), 2);  // the recorders only, in the map's order
  EXPECT_EQ(hosts->GetItemAt(0)->GetText().str(), Wide(GetRecorderHostMap()[kDahua].Name));
  EXPECT_EQ(hosts->GetItemAt(1)->GetText().str(), Wide(GetRecorderHostMap()[kHik].Name));
  // The Dahua recorder's first channel: motion detection of the day shown, no event choice.
  EXPECT_EQ(Tab().CurrentHost().ID, kDahua);
  EXPECT_FALSE(Pm().FindControl(L"Comb_SmartEvent")->IsVisible());
  EXPECT_EQ(Text(Pm(), L"smartcamStatue"), L"在线");
  EXPECT_EQ(Rows()[0], L"08:00-09:00");
  ASSERT_NE(Tab().Preview(), nullptr);
  EXPECT_EQ(Tab().Preview()->Brand(), 3);

  devsim::Network::Get().ClearCalls();
  // The recorder was not logged in yet, so this one choice covers the login, the channel list, the
  // first channel's state and its schedule, all before the checks below.
  Choose(L"Comb_smartVideoServer", Wide(GetRecorderHostMap()[kHik].Name));
  EXPECT_EQ(Tab().CurrentHost().ID, kHik);
  EXPECT_NE(Tab().CurrentHost().LoginID, -1);  // logged in on first use
  EXPECT_TRUE(Pm().FindControl(L"Comb_SmartEvent")->IsVisible());
  EXPECT_EQ(Tab().CurrentChannel().Channel, 33);
  EXPECT_EQ(Text(Pm(), L"smartcamIP"), L"127.20.1.13");
  EXPECT_TRUE(Checked(L"Check_SmartMobileEvent"));
  EXPECT_EQ(Rows()[0], L"06:00-07:00");
  EXPECT_EQ(Rows()[1], L"00:00-00:00");
  // Tuesday is the day with a second segment on the device, so a second row that is filled shows
  // that the rows follow the chosen day.
  Choose(L"Comb_VideoDate", L"星期二");
  EXPECT_EQ(Rows()[1], L"12:00-13:00");
  // One live view at a time: the Dahua one was stopped when the Hikvision one came.
  CommonTools::WaitViewStops();
  EXPECT_EQ(CallsOf("CLIENT_StopRealPlayEx").size(), 1u);
  ASSERT_NE(Tab().Preview(), nullptr);
  EXPECT_EQ(Tab().Preview()->Brand(), 2);
  // Read before the tab is left, because afterwards there is no view to ask for its window.
  const HWND view = Tab().Preview()->GetHWND();
  EXPECT_TRUE(::IsWindow(view));
  Tab().OnTabLeft();
  EXPECT_EQ(Tab().Preview(), nullptr);
  EXPECT_FALSE(::IsWindow(view));
  CommonTools::WaitViewStops();
  EXPECT_EQ(CallsOf("NET_DVR_StopRealPlay").size(), 1u);
}

// A recorder that answers late holds the tab neither for its login nor for a channel's state:
// both reach the recorder from another thread, and the state follows. A login that comes back
// after the tab is gone is given back.
TEST_F(SmartTabTest, ASlowRecorderIsLoggedInAndAskedOffThePagesThread) {
  // Entering picks the Dahua recorder first, so the Hikvision one has not been logged in when it
  // is made slow below.
  WithBoxes([&] { Tab().OnTabChosen(); }, 0);
  devsim::Faults slow;
  slow.slowMs = 600;
  devsim::Network::Get().SetFaults(kHikAddress, kHikPort, slow);
  const std::thread::id pageThread = std::this_thread::get_id();
  // The watcher may be called from the page's thread and from a worker, so both counters are
  // guarded by one mutex.
  std::mutex mutex;
  std::map<std::string, int> onPageThread, elsewhere;
  devsim::Network::Get().WatchCalls([&](const devsim::Call& call) {
    if (call.function != "NET_DVR_Login_V30" && call.function != "NET_DVR_GetDVRConfig") return;
    std::lock_guard<std::mutex> lock(mutex);
    // Picks the map by the calling thread and counts the function there, which later shows where
    // the login and the reads were made.
    ++(std::this_thread::get_id() == pageThread ? onPageThread : elsewhere)[call.function];
  });
  const auto start = std::chrono::steady_clock::now();
  // Pick and not Choose: the time measured is that of the choice itself, without waiting for the
  // answers.
  Pick(L"Comb_smartVideoServer", Wide(GetRecorderHostMap()[kHik].Name));
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  std::printf("choosing a slow recorder held the tab %lld ms\n", static_cast<long long>(ms));
  EXPECT_TRUE(Tab().Asking());
  Settle();
  devsim::Network::Get().WatchCalls(nullptr);
  // The recorder takes 600 ms to answer, so a single call made directly from the page would
  // already go beyond the 250 ms.
  EXPECT_LT(ms, 250);
  EXPECT_NE(Tab().CurrentHost().LoginID, -1);
  EXPECT_EQ(Tab().CurrentChannel().Channel, 33);
  EXPECT_EQ(Text(Pm(), L"smartcamStatue"), L"在线");
  EXPECT_TRUE(onPageThread.empty());
  EXPECT_EQ(elsewhere["NET_DVR_Login_V30"], 1);
  EXPECT_GE(elsewhere["NET_DVR_GetDVRConfig"], 2);  // the login's channel read and the state's

  // Ends the session and moves to the other recorder, so that choosing this one again needs a new
  // login that is still out when the tab is dropped.
  CloseRecorderLogin(GetRecorderHostMap()[kHik]);
  Choose(L"Comb_smartVideoServer", Wide(GetRecorderHostMap()[kDahua].Name));
  devsim::Network::Get().ClearCalls();
  Pick(L"Comb_smartVideoServer", Wide(GetRecorderHostMap()[kHik].Name));
  page->tab.reset();
  // Messages are pumped, because the login's result comes back to the page's thread even though
  // the tab is gone. It has to be logged out there, or the session would stay open on the
  // recorder.
  ASSERT_TRUE(display::test::PumpUntil([this] { return !CallsOf("NET_DVR_Logout").empty(); }));
  EXPECT_TRUE(WaitForRecorderLogouts(5000));
  EXPECT_EQ(devsim::Network::Get().SessionCount(kHikAddress, kHikPort), 0);
  // The entry must not keep the number of a session that was given back; the next use would take
  // it for a live login.
  EXPECT_EQ(GetRecorderHostMap()[kHik].LoginID, -1);
  devsim::Network::Get().SetFaults(kHikAddress, kHikPort, devsim::Faults());
}

// A channel of a slow recorder: its state, its schedule and its live view reach the recorder
// from another thread and the tab shows them as before; the window never goes a quarter second
// without taking its messages. A view dropped while its start is still out is stopped once it
// has started.
TEST_F(SmartTabTest, ChoosingAChannelOfASlowRecorderNeverHoldsTheTab) {
  WithBoxes([&] { Tab().OnTabChosen(); }, 0);
  // The login is made at normal speed, before the delay is set, so the stretch measured below
  // covers the choice of a channel alone.
  Choose(L"Comb_smartVideoServer", Wide(GetRecorderHostMap()[kHik].Name));
  devsim::Faults slow;
  slow.slowMs = 600;
  devsim::Network::Get().SetFaults(kHikAddress, kHikPort, slow);
  const std::thread::id pageThread = std::this_thread::get_id();
  // Shared pointers captured by value keep the list and the mutex alive as long as the watcher
  // itself, however late a worker makes its last call.
  auto onPageThread = std::make_shared<std::vector<std::string>>();
  auto mutex = std::make_shared<std::mutex>();
  devsim::Network::Get().WatchCalls([=](const devsim::Call& call) {
    std::lock_guard<std::mutex> lock(*mutex);
    if (std::this_thread::get_id() == pageThread) onPageThread->push_back(call.function);
  });
  // Stretches without a visit to the queue are measured on the real clock here.
  win32::UseVirtualClock(false, 0);
  win32::SetStallLimitMs(250);
  win32::ResetStalls();
  display::test::PumpUntilIdle();  // measured from this visit to the queue on
  const std::wstring channel = ChannelName(kHik, 36);
  const auto start = std::chrono::steady_clock::now();
  Pick(L"Comb_smartCamSelect", channel);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  std::printf("choosing a channel of a slow recorder held the tab %lld ms\n", static_cast<long long>(ms));
  EXPECT_TRUE(Tab().Asking());
  Settle();
  // Checked in timed builds alone, as real-time limits say little in a build that runs slower.
  if (testing_support::kTimedBuild) EXPECT_EQ(win32::StallCount(), 0u) << win32::LastStall().ms << " ms";
  win32::SetStallLimitMs(0);
  EXPECT_EQ(Tab().CurrentChannel().Channel, 36);
  EXPECT_EQ(Text(Pm(), L"smartcamStatue"), L"在线");
  EXPECT_TRUE(Checked(L"Check_SmartMobileEvent"));
  EXPECT_EQ(Rows()[0], L"06:00-07:00");
  EXPECT_TRUE(Tab().Preview() && Tab().Preview()->PlayHandle() != -1);

  // Cleared while channel 36 is still playing. From here on one start is expected, for channel 33,
  // but two stops, because the view of channel 36 is stopped as well.
  devsim::Network::Get().ClearCalls();
  Pick(L"Comb_smartCamSelect", ChannelName(kHik, 33));
  EXPECT_TRUE(Tab().Preview() && Tab().Preview()->Starting());
  Tab().OnTabLeft();
  // The worker has to finish first, since the dropped view is stopped only once its start has come
  // back. The messages pumped afterwards deliver what the worker left for the page's thread.
  EXPECT_TRUE(RecorderWindowWork().WaitIdle(60000));
  display::test::PumpUntilIdle();
  devsim::Network::Get().WatchCalls(nullptr);
  devsim::Network::Get().SetFaults(kHikAddress, kHikPort, devsim::Faults());
  // front is evaluated only when the check fails, and the list then holds at least one call.
  EXPECT_TRUE(onPageThread->empty()) << onPageThread->front();
  EXPECT_EQ(CallsOf("NET_DVR_RealPlay_V40").size(), 1u);
  // Channel 36's view and the dropped view of channel 33.
  EXPECT_EQ(LiveStops(), 2u);
}

TEST_F(SmartTabTest, FastMovingIsSavedWithTheDefaultRegionToTheChosenDaysAndReadBack) {
  WithBoxes([&] { Tab().OnTabChosen(); }, 0);
  Choose(L"Comb_smartVideoServer", Wide(GetRecorderHostMap()[kHik].Name));
  SetRow(Pm(), 1, L"08:00", L"10:00");
  SetRow(Pm(), 2, L"13:30", L"14:00");
  // The rows go to the day shown, Monday, and to the ticked day, Wednesday. Tuesday and the others
  // are left unticked and must keep their own schedules.
  static_cast<COptionUI*>(Pm().FindControl(L"Week3"))->Selected(true);
  static_cast<COptionUI*>(Pm().FindControl(L"Check_SmartMobileEvent"))->Selected(false);
  Names boxes = WithBoxes([&] { uiscript::Click(Pm(), L"Btn_SmartEventSave"); }, 1);
  EXPECT_EQ(boxes, (Names{L"设置成功！"}));
  const devsim::EventSetup fast = DeviceEvent(kHikAddress, kHikPort, 33, "fastMoving");
  EXPECT_FALSE(fast.enabled);
  // The device held three corners and a sensitivity of 20. The save has replaced them with a
  // rectangle from 0.02 to 0.98 and a sensitivity of 50.
  ASSERT_EQ(fast.region.size(), 4u);
  EXPECT_NEAR(fast.region[0].x, 0.02, 1e-6);
  EXPECT_NEAR(fast.region[2].y, 0.98, 1e-6);
  EXPECT_EQ(fast.sensitivity, 50);
  const std::string chosen = "08:00-10:00 13:30-14:00 ";
  const std::string before[] = {"06:00-07:00 ", "06:00-07:00 12:00-13:00 "};
  for (int d = 0; d < 7; ++d) {
    // Index 0 is Monday, the day shown, and index 2 the ticked Wednesday; both take the new rows.
    // Index 1 keeps its two old segments and the rest their single one.
    const std::string expected = (d == 0 || d == 2) ? chosen : d == 1 ? before[1] : before[0];
    EXPECT_EQ(ClockTimes(fast.schedule.days[static_cast<size_t>(d)]), expected) << d;
  }
  // Read back through the SDK as the tab shows it.
  Choose(L"Comb_VideoDate", L"星期三");
  EXPECT_EQ(Rows()[0], L"08:00-10:00");
  EXPECT_EQ(Rows()[1], L"13:30-14:00");
  EXPECT_FALSE(Checked(L"Check_SmartMobileEvent"));
}

TEST_F(SmartTabTest, ARefusedSaveSendsNothingAndLeavesNothingForTheNextSave) {
  WithBoxes([&] { Tab().OnTabChosen(); }, 0);
  Choose(L"Comb_smartVideoServer", Wide(GetRecorderHostMap()[kHik].Name));
  for (const wchar_t* day : {L"Week2", L"Week3"}) static_cast<COptionUI*>(Pm().FindControl(day))->Selected(true);
  SetRow(Pm(), 1, L"08:00", L"10:00");
  SetRow(Pm(), 2, L"08:00", L"07:59");
  devsim::Network::Get().ClearCalls();
  EXPECT_EQ(WithBoxes([&] { uiscript::Click(Pm(), L"Btn_SmartEventSave"); }, 1),
            (Names{L"时间段2:开始时间段不能大于结束时间段！"}));
  // Now each row is valid by itself, but 09:00 lies within 08:00-10:00, so the save is refused for
  // the overlap.
  SetRow(Pm(), 2, L"09:00", L"11:00");
  EXPECT_EQ(WithBoxes([&] { uiscript::Click(Pm(), L"Btn_SmartEventSave"); }, 1), (Names{L"时间段1和时间段2重复"}));
  EXPECT_TRUE(CallsOf("NET_DVR_SetSTDConfig").empty());
  // Only Thursday now: Monday to Wednesday keep the device's schedule.
  for (const wchar_t* day : {L"Week2", L"Week3"}) static_cast<COptionUI*>(Pm().FindControl(day))->Selected(false);
  // Changing the day fills the rows anew, so the refused times are gone from the controls before
  // Thursday's are entered.
  Choose(L"Comb_VideoDate", L"星期四");
  SetRow(Pm(), 1, L"18:00", L"19:00");
  EXPECT_EQ(WithBoxes([&] { uiscript::Click(Pm(), L"Btn_SmartEventSave"); }, 1), (Names{L"设置成功！"}));
  const devsim::EventSetup fast = DeviceEvent(kHikAddress, kHikPort, 33, "fastMoving");
  // Had a refused save already changed the block held by the tab, Monday to Wednesday would now
  // carry 08:00-10:00, because a save sends the whole week.
  EXPECT_EQ(ClockTimes(fast.schedule.days[0]), "06:00-07:00 ");
  EXPECT_EQ(ClockTimes(fast.schedule.days[1]), "06:00-07:00 12:00-13:00 ");
  EXPECT_EQ(ClockTimes(fast.schedule.days[2]), "06:00-07:00 ");
  EXPECT_EQ(ClockTimes(fast.schedule.days[3]), "18:00-19:00 ");
}

TEST_F(SmartTabTest, ChannelSeventyReachesDeviceChannelSeventy) {
  // The platform counts eight channels for the recorder; a larger one lists channel 70 too.
  LoginHikHost(kHik);
  CameraInfo seventy;
  seventy.Channel = 70;
  seventy.CameraName = "七十号";
  seventy.CameraIP = "127.20.9.70";
  // Added after the login, which builds the list itself, so the tab finds channel 70 without
  // logging in again.
  GetRecorderHostMap()[kHik].ChannelList.push_back(seventy);
  WithBoxes([&] { Tab().OnTabChosen(); }, 0);
  Choose(L"Comb_smartVideoServer", Wide(GetRecorderHostMap()[kHik].Name));
  Choose(L"Comb_smartCamSelect", ChannelName(kHik, 70));
  ASSERT_EQ(Tab().CurrentChannel().Channel, 70);
  // Each event has its own check box; choosing line crossing swaps the fast-moving one for it and
  // reads that event's schedule.
  Choose(L"Comb_SmartEvent", CSmartEventTab::kLineCrossing);
  EXPECT_TRUE(Pm().FindControl(L"Check_SmartPassLineEvent")->IsVisible());
  EXPECT_FALSE(Pm().FindControl(L"Check_SmartMobileEvent")->IsVisible());
  EXPECT_EQ(Rows()[0], L"01:00-02:00");
  SetRow(Pm(), 1, L"21:00", L"22:00");
  devsim::Network::Get().ClearCalls();
  EXPECT_EQ(WithBoxes([&] { uiscript::Click(Pm(), L"Btn_SmartEventSave"); }, 1), (Names{L"设置成功！"}));
  EXPECT_EQ(ClockTimes(DeviceEvent(kHikAddress, kHikPort, 70, "lineCrossing").schedule.days[0]), "21:00-22:00 ");
  // Channel 33 has the same schedule to begin with, so a save that ended up there would be
  // noticed.
  EXPECT_EQ(ClockTimes(DeviceEvent(kHikAddress, kHikPort, 33, "lineCrossing").schedule.days[0]), "01:00-02:00 ");
  const std::vector<devsim::Call> sets = CallsOf("NET_DVR_SetDeviceConfig");
  ASSERT_EQ(sets.size(), 1u);
  // A different path from the fast-moving one: line crossing is written by
  // NET_DVR_SetDeviceConfig. The device must see channel 70, although the SDK was given a number
  // within a group.
  EXPECT_NE(sets[0].detail.find("channel=70"), std::string::npos) << sets[0].detail;
}

TEST_F(SmartTabTest, AFailedReadShowsAnErrorAndItsBlockIsNeverSent) {
  WithBoxes([&] { Tab().OnTabChosen(); }, 0);
  Choose(L"Comb_smartVideoServer", Wide(GetRecorderHostMap()[kHik].Name));
  // Channel 35 does not offer fast moving, so reading its setup fails and one box is answered. The
  // save that follows must be refused, as there is no block read from this channel to send.
  Names boxes = WithBoxes([&] { Choose(L"Comb_smartCamSelect", ChannelName(kHik, 35)); }, 1);
  EXPECT_EQ(boxes, (Names{L"读取智能事件配置失败！"}));
  EXPECT_EQ(WithBoxes([&] { uiscript::Click(Pm(), L"Btn_SmartEventSave"); }, 1),
            (Names{L"设置失败,所选摄像头不支持快速移动！"}));
  EXPECT_EQ(WithBoxes([&] { Choose(L"Comb_SmartEvent", CSmartEventTab::kRegionEntrance); }, 1),
            (Names{L"读取智能事件配置失败！"}));
  devsim::Network::Get().ClearCalls();
  EXPECT_EQ(WithBoxes([&] { uiscript::Click(Pm(), L"Btn_SmartEventSave"); }, 1),
            (Names{L"设置失败,所选摄像头不支持该智能事件！"}));
  EXPECT_TRUE(CallsOf("NET_DVR_SetSTDConfig").empty());
}

// The blocks read for one channel belong to it: after another channel is chosen, a save of an
// event not read for that channel sends nothing, rather than the last channel's block.
TEST_F(SmartTabTest, ABlockReadForOneChannelIsNeverSentToAnother) {
  WithBoxes([&] { Tab().OnTabChosen(); }, 0);
  Choose(L"Comb_smartVideoServer", Wide(GetRecorderHostMap()[kHik].Name));
  Choose(L"Comb_SmartEvent", CSmartEventTab::kLineCrossing);
  // The event choice stays on line crossing, but that block was read for channel 33. Nothing has
  // been read for channel 36 under this event yet.
  Choose(L"Comb_smartCamSelect", ChannelName(kHik, 36));
  ASSERT_EQ(Text(Pm(), L"Comb_SmartEvent"), CSmartEventTab::kLineCrossing);
  devsim::Network::Get().ClearCalls();
  EXPECT_EQ(WithBoxes([&] { uiscript::Click(Pm(), L"Btn_SmartEventSave"); }, 1),
            (Names{L"设置失败,所选摄像头不支持该智能事件！"}));
  EXPECT_TRUE(CallsOf("NET_DVR_SetDeviceConfig").empty());
  // Read for this channel, it is saved.
  Choose(L"Comb_SmartEvent", CSmartEventTab::kFastMoving);
  // Going to another event and back makes the tab read line crossing for the channel now chosen,
  // after which a save has a block of its own to send.
  Choose(L"Comb_SmartEvent", CSmartEventTab::kLineCrossing);
  SetRow(Pm(), 1, L"21:00", L"22:00");
  EXPECT_EQ(WithBoxes([&] { uiscript::Click(Pm(), L"Btn_SmartEventSave"); }, 1), (Names{L"设置成功！"}));
  EXPECT_EQ(ClockTimes(DeviceEvent(kHikAddress, kHikPort, 36, "lineCrossing").schedule.days[0]), "21:00-22:00 ");
}

TEST_F(SmartTabTest, DahuaMotionDetectionIsSavedToTheChosenWeekdaysWithTheWholeGridWatched) {
  WithBoxes([&] { Tab().OnTabChosen(); }, 0);
  ASSERT_EQ(Tab().CurrentHost().ID, kDahua);
  Choose(L"Comb_VideoDate", L"星期三");
  SetRow(Pm(), 1, L"10:00", L"11:00");
  SetRow(Pm(), 2, L"00:00", L"00:00");  // skipped
  // 10:30 lies within row 1's 10:00-11:00. The message names rows 1 and 3, so the empty row in
  // between is skipped without renumbering the others.
  SetRow(Pm(), 3, L"10:30", L"12:00");
  EXPECT_EQ(WithBoxes([&] { uiscript::Click(Pm(), L"Btn_SmartEventSave"); }, 1), (Names{L"时间段1和时间段2重复"}));
  SetRow(Pm(), 3, L"14:00", L"15:00");
  static_cast<COptionUI*>(Pm().FindControl(L"Week7"))->Selected(true);
  EXPECT_EQ(WithBoxes([&] { uiscript::Click(Pm(), L"Btn_SmartEventSave"); }, 1), (Names{L"设置成功！"}));
  // Device channel 1 is the SDK's channel 0, the one the tab starts with.
  const devsim::EventSetup motion = DeviceEvent(kDahuaAddress, kDahuaPort, 1, "motion");
  for (int d = 0; d < 7; ++d) {
    EXPECT_EQ(ClockTimes(motion.schedule.days[static_cast<size_t>(d)]),
              (d == 2 || d == 6) ? "10:00-11:00 14:00-15:00 " : "08:00-09:00 ")
        << d;
  }
  ASSERT_EQ(motion.grid.size(), 18u);
  // One bit per column: with 22 columns a fully watched row is (1 << 22) - 1, so no bit is set
  // beyond the grid.
  for (uint32_t row : motion.grid) EXPECT_EQ(row, (1u << 22) - 1);
  Choose(L"Comb_VideoDate", L"星期日");
  // The third row comes back as the second: the empty row was left out of the save, and the
  // segments closed up.
  EXPECT_EQ(Rows()[1], L"14:00-15:00");
}

// Saving on a slow recorder: the channel's abilities and the schedule reach the device from the
// worker, the tab goes on taking its messages, and the result is shown as before.
TEST_F(SmartTabTest, SavingOnASlowRecorderNeverHoldsTheTab) {
  WithBoxes([&] { Tab().OnTabChosen(); }, 0);
  const struct {
    const char* host;
    const char* address;
    int port;
    int channel;
    const char* event;
  } cases[] = {{kHik, kHikAddress, kHikPort, 33, "fastMoving"}, {kDahua, kDahuaAddress, kDahuaPort, 1, "motion"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    // The recorder is chosen and its schedule read before the delay is set, so the stall count
    // covers the save alone.
    Choose(L"Comb_smartVideoServer", Wide(GetRecorderHostMap()[c.host].Name));
    SetRow(Pm(), 1, L"08:00", L"10:00");
    devsim::Faults slow;
    slow.slowMs = 600;
    devsim::Network::Get().SetFaults(c.address, c.port, slow);
    win32::UseVirtualClock(false, 0);
    win32::SetStallLimitMs(250);
    win32::ResetStalls();
    display::test::PumpUntilIdle();  // measured from this visit to the queue on
    const Names boxes = WithBoxes([&] { uiscript::Click(Pm(), L"Btn_SmartEventSave"); }, 1);
    // The count and the longest stall are read before the limit is changed, so they still belong
    // to the save.
    const uint64_t stalls = win32::StallCount();
    const int64_t longest = win32::LastStall().ms;
    win32::SetStallLimitMs(0);
    devsim::Network::Get().SetFaults(c.address, c.port, devsim::Faults());
    if (testing_support::kTimedBuild) EXPECT_EQ(stalls, 0u) << longest << " ms";
    EXPECT_EQ(boxes, (Names{L"设置成功！"}));
    // Row 1 was the one changed, and Monday is the day shown, so day 0 on the device must hold
    // exactly that segment.
    EXPECT_EQ(ClockTimes(DeviceEvent(c.address, c.port, c.channel, c.event).schedule.days[0]), "08:00-10:00 ");
  }
}

// A channel chosen while a save is still on its way to a slow recorder: the save's outcome,
// success or failure, is told all the same, and the new channel is shown as always.
TEST_F(SmartTabTest, ASaveIsAnsweredAlsoAfterAnotherChannelWasChosen) {
  WithBoxes([&] { Tab().OnTabChosen(); }, 0);
  const struct {
    const char* host;
    const char* address;
    int port;
    int saved;          // the channel of the host the save goes to
    int deviceChannel;  // the same as the device counts it
    const char* event;  // the event whose schedule the save writes, or none
    int next;
    const wchar_t* box;
    const wchar_t* nextRow;
  } cases[] = {
      {kHik, kHikAddress, kHikPort, 33, 33, "fastMoving", 36, L"设置成功！", L"06:00-07:00"},
      {kHik, kHikAddress, kHikPort, 35, 35, nullptr, 36, L"设置失败,所选摄像头不支持快速移动！", L"06:00-07:00"},
      {kDahua, kDahuaAddress, kDahuaPort, 0, 1, "motion", 1, L"设置成功！", L"08:00-09:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " " + std::to_string(c.saved));
    Choose(L"Comb_smartVideoServer", Wide(GetRecorderHostMap()[c.host].Name));
    // Choosing the recorder already lands on its first channel. Picking that one again is skipped,
    // as there is no failed read and so no box to answer.
    if (Tab().CurrentChannel().Channel != c.saved) {
      // Channel 35 has no fast moving: its read fails.
      WithBoxes([&] { Choose(L"Comb_smartCamSelect", ChannelName(c.host, c.saved)); }, 1);
    }
    SetRow(Pm(), 1, L"08:00", L"10:00");
    devsim::Faults slow;
    slow.slowMs = 100;
    devsim::Network::Get().SetFaults(c.address, c.port, slow);
    const Names boxes = WithBoxes(
        [&] {
          // Both steps run without pumping messages in between, so the save is still on its way
          // when the channel changes. Its result then arrives while another channel is shown.
          uiscript::Click(Pm(), L"Btn_SmartEventSave");
          Pick(L"Comb_smartCamSelect", ChannelName(c.host, c.next));
        },
        1);
    devsim::Network::Get().SetFaults(c.address, c.port, devsim::Faults());
    // Exactly one box, with the outcome of the save: it is neither swallowed by the change of
    // channel nor joined by a second message for the new one.
    EXPECT_EQ(boxes, Names{c.box});
    EXPECT_EQ(Tab().CurrentChannel().Channel, c.next);
    // The row shown must come from the new channel's own schedule. The 08:00-10:00 typed for the
    // saved channel would mean that the late result had overwritten it.
    EXPECT_EQ(Rows()[0], c.nextRow);
    if (c.event) {
      EXPECT_EQ(ClockTimes(DeviceEvent(c.address, c.port, c.deviceChannel, c.event).schedule.days[0]), "08:00-10:00 ");
    }
  }
}

TEST_F(SmartTabTest, PictureOfTheTabWithTheLiveView) {
  WithBoxes([&] { Tab().OnTabChosen(); }, 0);
  Choose(L"Comb_smartVideoServer", Wide(GetRecorderHostMap()[kHik].Name));
  ASSERT_NE(Tab().Preview(), nullptr);
  // Moves the clock to the live view's tick, at which the loading animation is hidden, so it is
  // not in the picture.
  display::test::AdvanceClock(CPlayWndDlg::kHikTickMs);
  const HWND picture = Tab().Preview()->PictureWindow();
  // Waits until the clip's four coloured quarters are really on screen; the start coming back does
  // not mean that a frame has been drawn.
  EXPECT_TRUE(display::test::PumpUntil([&] { return videowindow::ShowsQuads(picture, mediapeer::kQuadsA); }, 60000));
  ::InvalidateRect(Hwnd(), nullptr, FALSE);
  // Lets the repaint just asked for take place, so the saved picture shows the finished page.
  display::test::PumpUntilIdle();
  uiscript::Picture(Hwnd(), "smart_event_tab.png");
}

}  // namespace
}  // namespace hoststest
