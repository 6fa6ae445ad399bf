// sentrella: the main program. Its one argument, when the platform starts it, is the
// "Sentrella://" address with the token, the platform's host, the identity code and the start
// module.
//
// SENTRELLA_SCREENSHOT_DIR=<folder> makes the program save a picture of the login window
// ("login.png") or of the main window ("main.png") as soon as it is shown and settled, and then
// end as if the user had closed it (the demo uses it where there is no display).
//
// SENTRELLA_DEMO_CAMERAS=<id>,<id>,... (the demo's) clicks those cameras of the monitoring
// page's tree once the main window is shown, as a user would, so the wall opens playing them;
// the main window's picture then waits a few seconds longer for their video.
//
// SENTRELLA_DEMO_RECORDINGS=<host ID>,<host ID>,... (the demo's, with the pictures only): after
// the main window's picture the program goes to the recorded-video tab, plays the first recording
// of today of each of those recording hosts and saves "playback.png" once they show video.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/core/CommandLine.h"
#include "app/main/DemoRecordings.h"
#include "session/global_singleton.h"
#include "app/frame/Program.h"
#include "ui/pages/Pages.h"
#include "monitor/page/MonitorPage.h"
#include "platform/display/compositor.h"
#include "platform/display/display.h"
#include "platform/win32/input.h"
#include "platform/win32/message.h"
#include "platform/win32/timer.h"
#include "platform/win32/window.h"

namespace {

// How long a window settles (the clock's first tick, the loading of the pictures) before its
// picture is taken.
constexpr UINT kSettleMs = 1500;
constexpr UINT kVideoSettleMs = 8000;

std::string g_shotFolder;
HWND g_shotWindow = nullptr;
const char* g_shotName = nullptr;
WPARAM g_closeCode = 0;
bool g_playRecordings = false;

void SaveShot(const char* name) {
  const std::string path = g_shotFolder + "/" + name;
  if (display::SavePng(g_shotWindow, path)) {
    std::printf("sentrella: saved %s\n", path.c_str());
  } else {
    std::fprintf(stderr, "sentrella: cannot save %s\n", path.c_str());
  }
  std::fflush(stdout);
}

void TakeShot(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  if (!IsWindow(g_shotWindow)) return;
  SaveShot(g_shotName);
  if (!g_playRecordings) {
    PostMessageW(g_shotWindow, WM_CLOSE, g_closeCode, 0);
    return;
  }
  // The recorded-video tab next; its searches run modally, so not inside this timer's call.
  g_playRecordings = false;
  win32::PostTask(g_shotWindow, [] {
    demo::PlayRecordings(g_shotWindow, [] {
      if (!IsWindow(g_shotWindow)) return;
      SaveShot("playback.png");
      PostMessageW(g_shotWindow, WM_CLOSE, g_closeCode, 0);
    });
  });
}

// The demo's cameras, clicked in the monitoring page's tree: "click" first, then the box flips,
// in the skin kit's order. A user's click has the pointer over the box, not over the wall (where
// the wall would put every camera into the cell under it): the program is told the pointer is
// at the box, the real one stays where it is.
void ClickDemoCameras() {
  auto* page = static_cast<CLoadingMonitorCameraWnd*>(CurrentMainWindowPages().Monitor);
  if (!page) return;
  for (const std::string& id : demo::EnvironmentList("SENTRELLA_DEMO_CAMERAS")) {
    const std::wstring name = L"cam_" + std::wstring(id.begin(), id.end());
    if (auto* box = static_cast<DuiLib::COptionUI*>(page->m_PaintManager.FindControl(name.c_str()))) {
      const RECT rc = box->GetPos();
      POINT at{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
      ::ClientToScreen(page->GetHWND(), &at);
      win32::input::MouseMove(at);
      page->m_PaintManager.SendNotify(box, DUI_MSGTYPE_CLICK);
      box->Selected(!box->IsSelected());
    }
  }
}

bool DemoCamerasAsked() { return !demo::EnvironmentList("SENTRELLA_DEMO_CAMERAS").empty(); }

void ShootStages() {
  app::SetStageObserver([](app::Stage stage, HWND window) {
    if (stage == app::Stage::kAddressWindow) {
      g_shotName = "address.png";
      g_closeCode = 2;
    } else if (stage == app::Stage::kLoginWindow) {
      g_shotName = "login.png";
      g_closeCode = 2;  // the login window closed without a login: the program ends
    } else {
      g_shotName = "main.png";
      g_closeCode = 1;  // the main window closing as from its close button
    }
    g_shotWindow = window;
    g_playRecordings = stage == app::Stage::kMainWindow && demo::RecordingsAsked();
    if (stage == app::Stage::kMainWindow && DemoCamerasAsked()) win32::PostTask(window, ClickDemoCameras);
    const bool video = stage == app::Stage::kMainWindow && DemoCamerasAsked();
    SetTimer(nullptr, 0, video ? kVideoSettleMs : kSettleMs, &TakeShot);
  });
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  if (!display::Initialize("", &error)) {
    std::fprintf(stderr, "sentrella: no display: %s\n", error.c_str());
    return 1;
  }
  app::UseDesktopDialogs(display::BackendName());
  ScreenWidth = GetSystemMetrics(SM_CXSCREEN);
  ScreenHeight = GetSystemMetrics(SM_CYSCREEN);
  if (const char* shots = std::getenv("SENTRELLA_SCREENSHOT_DIR"); shots && *shots) {
    g_shotFolder = shots;
    ShootStages();
  } else if (DemoCamerasAsked()) {
    app::SetStageObserver([](app::Stage stage, HWND window) {
      if (stage == app::Stage::kMainWindow) win32::PostTask(window, ClickDemoCameras);
    });
  }
  const int code = app::SentrellaMain(app::JoinArguments(argc, argv));
  app::UseDesktopDialogs("");
  display::Shutdown();
  return code;
}
