#include "monitor/ptz/PanTiltCameraWnd.h"

#include "CommonTools/Log.h"
#include "monitor/cell/SmartPlayerWndEx.h"
#include "monitor/player/LiveMessages.h"
#include "platform/win32/input.h"
#include "platform/win32/timer.h"
#include "platform/win32/window.h"

using namespace DuiLib;

namespace {

constexpr int kBrandOwn = 3;  // 朔光
// The stream a 朔光 camera's main RTSP address names ("/live/av0"), as the live request wants
// it.
constexpr const char* kOwnMainStream = "live/av0";

// The panel's place, from the full-screen client area read once.
RECT DefaultRect() {
  static const SIZE screen{::GetSystemMetrics(SM_CXFULLSCREEN), ::GetSystemMetrics(SM_CYFULLSCREEN)};
  const int x = screen.cx - 240;
  const int y = screen.cy - 360;
  return RECT{x, y, x + CPanTiltCameraWnd::kWidth, y + CPanTiltCameraWnd::kHeight};
}

}  // namespace

CPanTiltCameraWnd::~CPanTiltCameraWnd() {
  // The session ends (and stops a movement under way) before the window goes.
  m_camera.reset();
  if (::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

void CPanTiltCameraWnd::InitWindow() {
  const RECT rc = DefaultRect();
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, SWP_NOACTIVATE);
}

void CPanTiltCameraWnd::OnShowMessage(CSmartPlayerWndEx* cell, bool entering) {
  if (!entering) {
    ShowWindow(false, false);
    m_camera.reset();
    ::KillTimer(m_hWnd, kTimerHide);
    return;
  }
  if (!cell) return;
  m_current = cell->GetPlayerUrl();
  LoginCamera(m_current);
  ShowForAWhile();
}

void CPanTiltCameraWnd::ShowForAWhile() {
  if (m_loginResult == -1) {
    ShowWindow(false, false);
    return;
  }
  ShowWindow(m_show, false);
  ::SetTimer(m_hWnd, kTimerHide, kHideMs, nullptr);
}

void CPanTiltCameraWnd::LoginCamera(const PlayerUrl& url) {
  if (url.Brand != kBrandOwn) {
    m_show = false;
    return;
  }
  m_show = true;
  m_loginResult = -1;
  // Host, account and password as the camera's record holds them: a password with ":" or "@"
  // would not survive being read back out of the stream address.
  m_camera = std::make_unique<CKqPtzCamera>(url.url[kCameraIp], url.Account, url.Pwd, kOwnMainStream);
  CommonTools::GetLog().write(CommonTools::kLogInfo, "云台摄像头初始化登陆成功IP:%s,名字:%s\n",
                              url.url[kCameraIp].c_str(), url.url[kCameraName].c_str());
  m_loginResult = m_camera->Login();
  CommonTools::GetLog().write(CommonTools::kLogInfo, "云台摄像头返回句柄:%d\n", m_loginResult);
}

void CPanTiltCameraWnd::SetPlayerUrl(const PlayerUrl& url) {
  m_current = url;
  m_camera.reset();
  LoginCamera(url);
}

LRESULT CPanTiltCameraWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_PTZ_SHOW) {
    // The flag travels by value: 1 the cell entered full screen, 0 it left.
    OnShowMessage(reinterpret_cast<CSmartPlayerWndEx*>(wParam), lParam != 0);
  } else if (uMsg == WM_TIMER && wParam == kTimerHide) {
    POINT pt{};
    ::GetCursorPos(&pt);
    RECT rc{};
    ::GetWindowRect(m_hWnd, &rc);
    if (!::PtInRect(&rc, pt)) {
      ::KillTimer(m_hWnd, kTimerHide);
      ShowWindow(false, false);
    }
    return 0;
  }
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void CPanTiltCameraWnd::Notify(TNotifyUI& msg) {
  if (m_camera && msg.pSender) {
    const std::wstring name = msg.pSender->GetName().str();
    const bool down = msg.sType == DUI_MSGTYPE_BTNDOWN;
    // The stop goes when the button is let go anywhere ("BtnUp"), not only over the button
    // ("click"): a camera must not keep turning after the press ended elsewhere.
    const bool up = msg.sType == DUI_MSGTYPE_BTNUP;
    CKqPtzCamera& camera = *m_camera;
    if (name == L"btn_OnJudgeTurnLeft") {
      if (down) camera.LeftStart();
      if (up) camera.LeftStop();
    } else if (name == L"btn_OnJudgeTurnUp") {
      if (down) camera.UpStart();
      if (up) camera.UpStop();
    } else if (name == L"btn_OnJudgeTurnRight") {
      if (down) camera.RightStart();
      if (up) camera.RightStop();
    } else if (name == L"btn_OnJudgeTurnDown") {
      if (down) camera.DownStart();
      if (up) camera.DownStop();
    } else if (name == L"btn_OnJudgeZoomIn") {
      if (down) camera.ZoomAddStart();
      if (up) camera.ZoomAddStop();
    } else if (name == L"btn_OnJudgeZoomOut") {
      if (down) camera.ZoomDecStart();
      if (up) camera.ZoomDecStop();
    } else if (name == L"btn_OnJudgeReset" && msg.sType == DUI_MSGTYPE_CLICK) {
      camera.PresetCall();
    }
  }
  WindowImplBase::Notify(msg);
}
