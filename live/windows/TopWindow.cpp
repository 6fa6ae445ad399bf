#include "live/windows/TopWindow.h"

#include "CommonTools/Session.h"
#include "live/windows/Screen.h"
#include "platform/win32/blockingcall.h"
#include "platform/win32/input.h"
#include "platform/win32/window.h"
#include "startclient/launch/PortavoLaunch.h"
#include "webapi/BasePlatform.h"

using namespace DuiLib;

CTopWindow* TopWindowInstance = nullptr;

namespace {

constexpr const char* kSysBroadcast = "M20";

}  // namespace

std::string PortavoCommand::Format() const {
  return "zu_rir://" + std::to_string(kind) + "$" + baseUrl + "," + appName + "," + programName + "," + programPath +
         "#" + tokenUrl;
}

PortavoCommand BroadcastCommand(const std::string& base, const std::string& token, const std::string& identityCode) {
  // The host with its port: the base without "http://" and without its closing "/".
  std::string host = base;
  const std::string scheme = "http://";
  if (host.compare(0, scheme.size(), scheme) == 0) host.erase(0, scheme.size());
  if (!host.empty() && host.back() == '/') host.pop_back();
  PortavoCommand command;
  command.baseUrl = base;
  command.appName = "Broadcast";
  command.programName = "Chimewell";
  command.programPath = "..\\TZ_Chimewell\\Chimewell.exe";
  command.tokenUrl = "Vq9Rx://" + token + "$" + host + "$" + identityCode;
  return command;
}

void CTopWindow::InitWindow() {
  const SIZE screen = monitor::FullScreenSize();
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, screen.cx, kHeight, SWP_FRAMECHANGED);
  // Only the bar itself covers the screen: below it the window shows and takes nothing, so the
  // video's first row keeps its time stamps and name bars in sight and under the pointer.
  ::SetWindowRgn(m_hWnd, ::CreateRectRgn(0, 0, screen.cx, kHotZoneHeight), TRUE);
  m_pVideoName = static_cast<CLabelUI*>(m_PaintManager.FindControl(L"lb_videoName"));
  std::string broadcast;
  win32::RunBlockingCall([&] { broadcast = GetSubSystemInfo(kSysBroadcast); });
  if (!broadcast.empty()) {
    if (CControlUI* button = m_PaintManager.FindControl(L"btn_Chimewell")) button->SetVisible(true);
  }
}

void CTopWindow::SetVideoName(const std::wstring& name) {
  if (m_pVideoName) m_pVideoName->SetText(name.c_str());
}

bool CTopWindow::PointerInHotZone() {
  POINT pt{};
  ::GetCursorPos(&pt);
  const RECT zone{0, 0, monitor::FullScreenSize().cx, kHotZoneHeight};
  return ::PtInRect(&zone, pt) != FALSE;
}

void CTopWindow::FollowPointerFor(HWND target) {
  m_hTarget = target;
  m_following = true;
  ::SetTimer(m_hWnd, kTimerHideExit, kPointerCheckMs, nullptr);
  FollowPointer();
}

void CTopWindow::Release() {
  m_following = false;
  m_hTarget = nullptr;
  ::KillTimer(m_hWnd, kTimerHideExit);
  ShowWindow(false, false);
}

void CTopWindow::FollowPointer() {
  const bool show = PointerInHotZone() && m_hTarget && ::IsWindowVisible(m_hTarget);
  if (show == (::IsWindowVisible(m_hWnd) != FALSE)) return;
  if (show) {
    if (CControlUI* exit = m_PaintManager.FindControl(L"btn_exitFullScreen")) exit->SetVisible(true);
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  } else {
    ShowWindow(false, false);
  }
}

LRESULT CTopWindow::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_TIMER && wParam == kTimerHideExit) {
    if (m_following) {
      FollowPointer();
      return 0;
    }
    if (PointerInHotZone()) return 0;
    if (CControlUI* exit = m_PaintManager.FindControl(L"btn_exitFullScreen")) exit->SetVisible(false);
  } else if (uMsg == WM_MOUSEMOVE) {
    if (PointerInHotZone()) {
      if (CControlUI* exit = m_PaintManager.FindControl(L"btn_exitFullScreen")) exit->SetVisible(true);
    }
  }
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void CTopWindow::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_CLICK) {
    const CDuiString name = msg.pSender->GetName();
    if (name == L"btn_exitFullScreen") {
      if (m_hTarget) ::SendMessageW(m_hTarget, WM_CHAR, VK_ESCAPE, 0);
      return;
    }
    if (name == L"btn_Chimewell") {
      LaunchBroadcast();
      return;
    }
  }
  WindowImplBase::Notify(msg);
}

void CTopWindow::LaunchBroadcast() {
  const global_singleton& session = boost::serialization::singleton<global_singleton>::get_const_instance();
  const PortavoCommand command = BroadcastCommand(session.BaseAddr.get(), SignedInToken(), session.IdentityCode.get());
  // One argument, no shell: blanks or quotes in the token cannot split it or add others.
  LaunchPortavo(PortavoPath(), command.Format());
}
