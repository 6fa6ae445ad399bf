// The screen, its work area, system metrics and the one monitor.
#include "platform/win32/window.h"

#include "platform/win32/window_internal.h"

using namespace win32::ui;
using win32::DisplayBackend;

namespace win32 {

void SetScreen(int width, int height, const RECT& workArea) {
  std::lock_guard<std::mutex> lock(UiState().mu);
  UiState().screenWidth = width;
  UiState().screenHeight = height;
  UiState().workArea = workArea;
}

RECT ScreenRect() {
  std::lock_guard<std::mutex> lock(UiState().mu);
  return RECT{0, 0, UiState().screenWidth, UiState().screenHeight};
}

RECT WorkArea() {
  std::lock_guard<std::mutex> lock(UiState().mu);
  return UiState().workArea;
}

}  // namespace win32

int GetSystemMetrics(int index) {
  std::lock_guard<std::mutex> lock(UiState().mu);
  const State& s = UiState();
  constexpr int kCaption = 23;
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
      return s.screenWidth;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
      return s.screenHeight;
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN:
      return 0;
    case SM_CXFULLSCREEN:
      return s.workArea.right - s.workArea.left;
    case SM_CYFULLSCREEN:
      return s.workArea.bottom - s.workArea.top - kCaption;
    case SM_CXMAXIMIZED:
      return s.workArea.right - s.workArea.left;
    case SM_CYMAXIMIZED:
      return s.workArea.bottom - s.workArea.top;
    case SM_CYCAPTION:
      return kCaption;
    case SM_CXSIZE:
      return 36;
    case SM_CYSIZE:
      return 22;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
      return 17;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return 4;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
      return 4;
    case SM_CMONITORS:
      return 1;
    default:
      return 0;
  }
}

BOOL SystemParametersInfoW(UINT action, UINT, void* out, UINT) {
  if (action == SPI_GETWORKAREA && out) {
    *static_cast<RECT*>(out) = win32::WorkArea();
    return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

namespace {
HMONITOR PrimaryMonitor() { return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(1)); }
}  // namespace

HMONITOR MonitorFromPoint(POINT pt, DWORD flags) {
  RECT screen = win32::ScreenRect();
  if (!PtInRect(&screen, pt) && flags == MONITOR_DEFAULTTONULL) return nullptr;
  return PrimaryMonitor();
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
  RECT r;
  if (!GetWindowRect(hwnd, &r)) return flags == MONITOR_DEFAULTTONULL ? nullptr : PrimaryMonitor();
  RECT screen = win32::ScreenRect(), inter;
  if (!IntersectRect(&inter, &r, &screen) && flags == MONITOR_DEFAULTTONULL) return nullptr;
  return PrimaryMonitor();
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) {
  if (monitor != PrimaryMonitor() || !info) return FALSE;
  info->rcMonitor = win32::ScreenRect();
  info->rcWork = win32::WorkArea();
  info->dwFlags = MONITORINFOF_PRIMARY;
  return TRUE;
}
