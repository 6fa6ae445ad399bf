/*
 * Gives wall and page tests real streams to play and ways to drive and observe the windows. The
 * clips and the stream server are made once per suite and shared through static pointers, while
 * each test gets its own main window. MakeWall pairs a wall with a window that records its
 * messages in heard; MakePage builds the whole page instead. The helpers pump the message loop
 * after acting, so a test can check results as soon as they return.
 */
#include "tests/monitor/page/WallFixture.h"

#include "CommonTools/Config.h"
#include "CommonTools/Text.h"
#include "session/global_singleton.h"
#include "live/address/PlayerAddresses.h"
#include "live/player/LiveMessages.h"
#include "testing/videowindow/VideoWindow.h"

namespace walltest {

using namespace DuiLib;

namespace {

const mediapeer::Quads kQuadsC{0xD02020, 0x2040E0, 0x20C040, 0xE0D020};  // red, blue, green, yellow
const mediapeer::Quads kQuadsD{0x20C0C0, 0x303030, 0xE0E0E0, 0xC020C0};  // cyan, dark grey, white, magenta

}  // namespace

// Any id not named here, 101 included, gets kQuadsA. The clips are made from these colours and
// AwaitPicture compares with them, so both sides agree on what a camera shows.
const mediapeer::Quads& QuadsOf(const std::string& cameraId) {
  if (cameraId == "105") return mediapeer::kQuadsB;
  if (cameraId == "106") return kQuadsC;
  if (cameraId == "201") return kQuadsD;
  return mediapeer::kQuadsA;
}

testing_support::TempDir* WallTest::media = nullptr;
mediapeer::LiveServerProcess* WallTest::server = nullptr;

void WallTest::SetUpTestSuite() {
  media = new testing_support::TempDir();
  std::vector<std::string> streams;
  for (const char* id : {"101", "105", "106", "201"}) {
    mediapeer::Clip clip;
    clip.seconds = 2;
    clip.audio = false;
    clip.quads = QuadsOf(id);
    const std::string file = media->file(std::string("c") + id + ".ts");
    // Leaving early keeps server null, which SetUp then reports as a failure in each test.
    if (!mediapeer::MakeClip(clip, file)) return;
    // The school's 480P address of a camera: its area and its id.
    streams.push_back(std::string("live/") + (id[0] == '2' ? "2-" : "1-") + id + "_480P=" + file);
  }
  server = new mediapeer::LiveServerProcess(LIVESERVER, streams);
}

void WallTest::TearDownTestSuite() {
  // The server goes before the folder that holds the clips it streams.
  delete server;
  server = nullptr;
  delete media;
  media = nullptr;
}

void WallTest::SetUp() {
  ASSERT_TRUE(server && server->ok()) << "the test clips or the stream server could not be made";
  SetUpLive(server->rtmpPort());
  main = display::test::CreateWindowForTest(L"main", RECT{0, 0, 1600, 900});
  // The pointer rests outside every cell unless a test moves it.
  display::test::MoveMouse(main, POINT{5, 5});
}

void WallTest::TearDown() {
  // The windows go first, then the pump handles what they left in the queue while the platform
  // fixture still stands.
  monitor.reset();
  wall.reset();
  display::test::PumpUntilIdle();
  LivePlatformTest::TearDown();
}

void WallTest::SetConfig(const wchar_t* section, const wchar_t* key, const wchar_t* value) {
  ASSERT_TRUE(CommonTools::WriteConfigValue(section, key, value));
}

CHoldMonitorPlayerWnd* WallTest::MakeWall() {
  page = display::test::CreateWindowForTest(
      L"page", RECT{0, 0, 200, 200}, main, [this](HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
        if (msg != WM_PLAYER_STOPPED && msg != WM_PLAYER_LOADFAILED && msg != WM_PLAYER_MOUSEHOVER &&
            msg != WM_PLAYER_MOUSELEAVE) {
          return false;
        }
        Heard h{msg, wParam, lParam, {}};
        // Only these two messages bring a camera id as text; for the hover messages lParam is the
        // cell itself and must not be read as one.
        if (msg == WM_PLAYER_STOPPED || msg == WM_PLAYER_LOADFAILED) h.cameraId = TakeCameraIdText(lParam);
        heard.push_back(h);
        *result = 0;
        return true;
      });
  wall = std::make_unique<CHoldMonitorPlayerWnd>();
  wall->m_rcPlacement = RECT{265, 80, 1545, 880};
  EXPECT_NE(wall->Create(main, L"监控分屏窗口", UI_WNDSTYLE_CHILD, 0, wall->m_rcPlacement), nullptr);
  wall->m_hPage = page;
  display::test::PumpUntilIdle();
  return wall.get();
}

CLoadingMonitorCameraWnd* WallTest::MakePage() {
  monitor = std::make_unique<CLoadingMonitorCameraWnd>();
  monitor->m_rcPage = RECT{0, 0, 1600, 900};
  EXPECT_NE(monitor->Create(main, L"岚盾", UI_WNDSTYLE_CHILD, 0x100), nullptr);
  display::test::PumpUntilIdle();
  return monitor.get();
}

std::vector<int> WallTest::ShownCells(CHoldPlayerWndEx* w) {
  std::vector<int> shown;
  for (size_t i = 0; i < w->Cells().size(); ++i) {
    // IsWindowVisible also asks the parents, so a hidden wall has no shown cells.
    if (::IsWindowVisible(w->Cells()[i]->GetHWND())) shown.push_back(static_cast<int>(i));
  }
  return shown;
}

PlayerUrl WallTest::RecordOf(const std::string& cameraId) { return PlayerUrlFromCameraId(cameraId); }

bool WallTest::AwaitPicture(CSmartPlayerWndEx* cell, const std::string& cameraId) {
  return display::test::PumpUntil([&] { return videowindow::ShowsQuads(cell->GetHWND(), QuadsOf(cameraId)); }, 60000);
}

std::wstring WallTest::StatusText(CSmartPlayerWndEx* cell) {
  // A hidden label counts as no status, so stale text in it is not returned.
  CControlUI* label = cell->m_PaintManager.FindControl(L"lab_status");
  return label && label->IsVisible() ? label->GetText().str() : std::wstring();
}

void WallTest::ClickBox(CControlUI* box) {
  ASSERT_NE(box, nullptr);
  auto* option = static_cast<COptionUI*>(box->GetInterface(DUI_CTR_OPTION));
  ASSERT_NE(option, nullptr);
  box->GetManager()->SendNotify(box, DUI_MSGTYPE_CLICK);
  // The state is read after the notification, so the flip starts from whatever the click handler
  // left, not from the state before the click.
  option->Selected(!option->IsSelected());
  display::test::PumpUntilIdle();
}

void WallTest::SelectOption(CPaintManagerUI& pm, const wchar_t* name) {
  // The cast is unchecked: the name must belong to an option.
  auto* option = static_cast<COptionUI*>(pm.FindControl(name));
  ASSERT_NE(option, nullptr);
  option->Selected(true);
  display::test::PumpUntilIdle();
}

std::vector<Heard> WallTest::HeardOf(UINT message) const {
  std::vector<Heard> out;
  for (const Heard& h : heard) {
    if (h.message == message) out.push_back(h);
  }
  return out;
}

void WallTest::SlowPlatform(const char* path) {
  // The count of -1 sets no limit, so the delay lasts until the failures are cleared. The
  // qualified name is needed because WallTest's own server, the stream server, hides the
  // platform's.
  PlatformTest::server.Fail("GET", path, fakeplatform::Failure::kSlow, -1, std::chrono::milliseconds(600));
}

}  // namespace walltest
