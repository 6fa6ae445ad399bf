#include "tests/monitor/cell/CellFixture.h"

#include <sstream>

#include "CommonTools/Config.h"
#include "CommonTools/DahuaSdk.h"
#include "CommonTools/StreamUrl.h"
#include "CommonTools/Text.h"
#include "session/global_singleton.h"
#include "live/player/LiveMessages.h"
#include "live/player/VendorLogin.h"
#include "platform/devsim/model.h"
#include "platform/sdk/dahua/dhnetsdk.h"
#include "platform/win32/gdi.h"
#include "testing/fakeplatform/DemoDevices.h"
#include "testing/videowindow/VideoWindow.h"

namespace celltest {

using namespace DuiLib;

testing_support::TempDir* LiveCellTest::media = nullptr;
mediapeer::LiveServerProcess* LiveCellTest::server = nullptr;

void LiveCellTest::SetUpTestSuite() {
  media = new testing_support::TempDir();
  mediapeer::Clip clip;
  clip.seconds = 2;
  clip.audio = false;
  const bool madeA = mediapeer::MakeClip(clip, media->file("a.ts"));
  clip.quads = mediapeer::kQuadsB;
  const bool madeB = mediapeer::MakeClip(clip, media->file("b.ts"));
  if (!madeA || !madeB) return;
  server = new mediapeer::LiveServerProcess(
      LIVESERVER,
      {"live/a=" + media->file("a.ts"), "live/b=" + media->file("b.ts"), "live/av1=" + media->file("b.ts"),
       "live/1-103_480P=" + media->file("a.ts"), "live/1-101_480P=" + media->file("b.ts")},
      std::string(kRtspUser) + ":" + kRtspPassword);
}

void LiveCellTest::TearDownTestSuite() {
  delete server;
  server = nullptr;
  delete media;
  media = nullptr;
}

void LiveCellTest::SetUp() {
  ASSERT_TRUE(server && server->ok()) << "the test clips or the stream server could not be made";
  SetUpLive(server->rtmpPort());
  GetCameraLoginCache().ClearForTesting();
  wall = display::test::CreateWindowForTest(
      L"wall", RECT{0, 0, 680, 520}, nullptr, [this](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
        if (msg == WM_PAINT) {  // the wall's surface around its cells
          PAINTSTRUCT ps;
          HDC dc = ::BeginPaint(hwnd, &ps);
          HBRUSH brush = ::CreateSolidBrush(RGB(0x0F, 0x2A, 0x2E));
          ::FillRect(dc, &ps.rcPaint, brush);
          ::DeleteObject(brush);
          ::EndPaint(hwnd, &ps);
          *result = 0;
          return true;
        }
        if (msg == WM_PLAYER_FULLSCREEN_STATE || msg == WM_FULLSCREEN_MOUSEMOVE || msg == WM_PLAYER_DBLCLICK ||
            msg == WM_FULLSCREEN_CURSORMOVE || msg == WM_PLAYER_MOUSEHOVER || msg == WM_PLAYER_MOUSELEAVE ||
            msg == WM_PLAYER_RECT) {
          Heard h{msg, wParam, lParam, {}};
          if (msg == WM_PLAYER_RECT) {
            std::unique_ptr<wchar_t[]> text(reinterpret_cast<wchar_t*>(lParam));
            h.text = text.get();
          }
          heard.push_back(h);
          *result = 0;
          return true;
        }
        if (msg != WM_PLAYER_STOPPED && msg != WM_PLAYER_LOADFAILED) return false;
        reports.push_back({msg, TakeCameraIdText(lParam)});
        *result = 0;
        return true;
      });
}

void LiveCellTest::TearDown() {
  for (auto& cell : cells_) {
    if (::IsWindow(cell->GetHWND())) ::DestroyWindow(cell->GetHWND());
  }
  cells_.clear();
  // The views the closed cells stopped, and those whose start came too late for them, end on
  // workers: they belong to this test's call log, not to the next one's.
  monitor::WaitVendorStarts();
  monitor::WaitVendorStops();
  // Nothing the cells logged may carry a camera's password, plain or encoded.
  std::vector<std::string> secrets = {kRtspPassword, "Ca%40m%3Ap%2Fw%231"};
  {
    std::lock_guard<std::mutex> lock(school->mutex);
    for (const fakeplatform::SchoolCamera& c : school->cameras) secrets.push_back(c.pwd);
    for (const fakeplatform::SchoolHost& h : school->hosts) {
      if (!h.pwd.empty()) secrets.push_back(h.pwd);
    }
  }
  const std::string logged = logs->all();
  for (const std::string& secret : secrets) {
    EXPECT_EQ(logged.find(secret), std::string::npos) << "a log line carries the password " << secret;
  }
  GetCameraLoginCache().ClearForTesting();
  LivePlatformTest::TearDown();
}

CSmartPlayerWndEx* LiveCellTest::Cell(int index) {
  while (static_cast<int>(cells_.size()) <= index) {
    const int i = static_cast<int>(cells_.size());
    const int left = 10 + (i % 2) * 330;
    const int top = 10 + (i / 2) * 250;
    auto cell = std::make_unique<CSmartPlayerWndEx>(left, top, left + 320, top + 240);
    EXPECT_NE(cell->Create(wall, L"cell", UI_WNDSTYLE_CHILD, 0, RECT{left, top, left + 320, top + 240}), nullptr);
    cell->OnResize(left, top, left + 320, top + 240);
    cells_.push_back(std::move(cell));
  }
  display::test::PumpUntilIdle();
  return cells_[static_cast<size_t>(index)].get();
}

void LiveCellTest::SetConfig(const wchar_t* key, const wchar_t* value) {
  ASSERT_TRUE(CommonTools::WriteConfigValue(L"LoginInfo", key, value));
}

PlayerUrl LiveCellTest::StreamRecord(const std::string& cameraId, int index, const std::string& address) {
  PlayerUrl url;
  url.url[index] = address;
  url.url[kCameraId] = cameraId;
  url.url[kCameraName] = "测试摄像头" + cameraId;
  url.Brand = 3;
  return url;
}

std::string LiveCellTest::Rtmp(const std::string& name) { return server->Rtmp(name); }

std::string LiveCellTest::BuiltRtsp(int brand, int stream) {
  CommonTools::RtspUrlParams params;
  params.ip = "127.0.0.1";
  params.stream = stream;
  params.brand = static_cast<unsigned char>(brand);
  params.account = kRtspUser;
  params.password = kRtspPassword;
  std::string address = CommonTools::BuildRtspUrl(params);
  // The cameras' port, 554, is the test server's free port here.
  const size_t at = address.find("127.0.0.1:554/");
  if (at != std::string::npos) address.replace(at, 14, "127.0.0.1:" + std::to_string(server->rtspPort()) + "/");
  return address;
}

std::wstring LiveCellTest::StatusText(CSmartPlayerWndEx* cell) {
  CControlUI* label = cell->m_PaintManager.FindControl(L"lab_status");
  return label && label->IsVisible() ? label->GetText().str() : std::wstring();
}

bool LiveCellTest::Loading(CSmartPlayerWndEx* cell) {
  CControlUI* gif = cell->m_PaintManager.FindControl(L"gif_loading");
  return gif && gif->IsVisible();
}

testing::AssertionResult LiveCellTest::AwaitPicture(CSmartPlayerWndEx* cell, const mediapeer::Quads& quads) {
  // Only a bound for a picture that never comes: a loaded machine (several suites at once)
  // can take well over ten seconds to start a peer and decode its first key frame.
  if (display::test::PumpUntil([&] { return videowindow::ShowsQuads(cell->GetHWND(), quads); }, 60000)) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "no picture of the clip within 60 s\n" << Describe(cell);
}

std::string LiveCellTest::Describe(CSmartPlayerWndEx* cell) const {
  std::ostringstream out;
  std::string seen;
  videowindow::ShowsQuads(cell->GetHWND(), mediapeer::Quads{}, &seen);
  out << "  the window shows: " << seen << "\n";
  out << "  status: \"" << CommonTools::WStringToString(StatusText(cell)) << "\"" << (Loading(cell) ? ", loading" : "")
      << (cell->IsPlaying() ? ", playing" : ", not playing") << (cell->IsFailed() ? ", failed" : "") << "\n";
  // The address without its account: the password stays out of the output.
  std::string address = cell->GetCurrentAddress();
  const size_t scheme = address.find("://");
  const size_t at = address.find('@');
  if (scheme != std::string::npos && at != std::string::npos && at > scheme) address.erase(scheme + 3, at + 1 - scheme - 3);
  out << "  address: " << (address.empty() ? "(none)" : address) << "\n";
  if (CSmartPlayer* player = cell->GetPlayer()) {
    int speed = -1;
    const bool kit = player->DownloadSpeed(&speed);
    out << "  player: vendor play " << (player->DevicePlayHandle() != -1 ? "running" : "none") << ", kit "
        << (kit ? "receiving " + std::to_string(speed) + " B/s" : std::string("not playing or failed")) << "\n";
  } else {
    out << "  player: none\n";
  }
  out << "  the wall heard " << reports.size() << " report(s):";
  for (const Report& r : reports) {
    out << " " << (r.message == WM_PLAYER_STOPPED ? "stopped" : r.message == WM_PLAYER_LOADFAILED ? "load failed" : "?")
        << "(" << r.cameraId << ")";
  }
  out << "\n  the stream server is " << (server && server->child().Signal(0) ? "running" : "gone") << "\n";
  const std::vector<LoggedLine> lines = logs->lines();
  const size_t from = lines.size() > 8 ? lines.size() - 8 : 0;
  out << "  last log lines:\n";
  for (size_t i = from; i < lines.size(); ++i) out << "    " << lines[i].text << (lines[i].text.empty() || lines[i].text.back() != '\n' ? "\n" : "");
  return out.str();
}

std::vector<Heard> LiveCellTest::HeardOf(UINT message) const {
  std::vector<Heard> out;
  for (const Heard& h : heard) {
    if (h.message == message) out.push_back(h);
  }
  return out;
}

bool LiveCellTest::AwaitOutcome(CSmartPlayerWndEx* cell) {
  return display::test::PumpUntil([&] { return !Loading(cell); });
}

bool LiveCellTest::AwaitReports(size_t count) {
  return display::test::PumpUntil([&] { return reports.size() >= count; });
}

void LiveCellTest::UseDemoDevices(bool demoClips) {
  UseSimulatedDevices(media->file("a.ts"), media->file("b.ts"), demoClips ? media->path() : std::string());
}

std::vector<devsim::Call> LiveCellTest::CallsOf(const std::string& function, const std::string& device) {
  monitor::WaitVendorStarts();  // views are started and stopped on workers
  monitor::WaitVendorStops();
  std::vector<devsim::Call> out;
  for (const devsim::Call& c : devsim::Network::Get().Calls()) {
    if (c.function == function && (device.empty() || c.device == device)) out.push_back(c);
  }
  return out;
}

std::string LiveCellTest::DeviceOf(int cameraId, int port) {
  std::lock_guard<std::mutex> lock(school->mutex);
  const fakeplatform::SchoolCamera* c = school->Camera(cameraId);
  return c ? devsim::DeviceKey(c->ip, port ? port : c->port) : std::string();
}

}  // namespace celltest
