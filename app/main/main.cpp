// sentrella: the main program. Its one argument, when the platform starts it, is the
// "Sentrella://" address with the token, the platform's host, the identity code and the start
// module.
//
// SENTRELLA_SCREENSHOT_DIR=<folder> makes the program save a picture of the login window
// ("login.png") or of the main window ("main.png") as soon as it is shown and settled, and then
// end as if the user had closed it (the demo uses it where there is no display).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/core/CommandLine.h"
#include "app/session/global_singleton.h"
#include "app/frame/Program.h"
#include "platform/display/compositor.h"
#include "platform/display/display.h"
#include "platform/win32/message.h"
#include "platform/win32/timer.h"
#include "platform/win32/window.h"

namespace {

// How long a window settles (the clock's first tick, the loading of the pictures) before its
// picture is taken.
constexpr UINT kSettleMs = 1500;

std::string g_shotFolder;
HWND g_shotWindow = nullptr;
const char* g_shotName = nullptr;
WPARAM g_closeCode = 0;

void TakeShot(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  if (!IsWindow(g_shotWindow)) return;
  const std::string path = g_shotFolder + "/" + g_shotName;
  if (display::SavePng(g_shotWindow, path)) {
    std::printf("sentrella: saved %s\n", path.c_str());
  } else {
    std::fprintf(stderr, "sentrella: cannot save %s\n", path.c_str());
  }
  std::fflush(stdout);
  PostMessageW(g_shotWindow, WM_CLOSE, g_closeCode, 0);
}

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
    SetTimer(nullptr, 0, kSettleMs, &TakeShot);
  });
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  if (!display::Initialize("", &error)) {
    std::fprintf(stderr, "sentrella: no display: %s\n", error.c_str());
    return 1;
  }
  ScreenWidth = GetSystemMetrics(SM_CXSCREEN);
  ScreenHeight = GetSystemMetrics(SM_CYSCREEN);
  if (const char* shots = std::getenv("SENTRELLA_SCREENSHOT_DIR"); shots && *shots) {
    g_shotFolder = shots;
    ShootStages();
  }
  const int code = app::SentrellaMain(app::JoinArguments(argc, argv));
  display::Shutdown();
  return code;
}
