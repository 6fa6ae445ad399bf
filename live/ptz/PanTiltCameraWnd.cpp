#include "live/ptz/PanTiltCameraWnd.h"

#include <map>
#include <mutex>

#include "CommonTools/Camera.h"
#include "CommonTools/Log.h"
#include "CommonTools/SerialQueue.h"
#include "live/cell/SmartPlayerWndEx.h"
#include "live/player/LiveMessages.h"
#include "platform/win32/input.h"
#include "platform/win32/timer.h"
#include "platform/win32/window.h"

using namespace DuiLib;

namespace {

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

// One queue per camera for the whole run: the login and the commands of every session with
// that camera reach it in the order they were given, also across sessions, and the stop a
// session leaves behind is sent after its start. The queues run what they hold before the
// program ends.
CommonTools::SerialQueue& CameraQueue(const std::string& host) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<CommonTools::SerialQueue>> queues;
  std::lock_guard<std::mutex> lock(mutex);
  std::unique_ptr<CommonTools::SerialQueue>& queue = queues[host];
  if (!queue) queue = std::make_unique<CommonTools::SerialQueue>();
  return *queue;
}

}  // namespace

// What the camera's queue works on; only the queue's thread touches the camera.
struct CPanTiltCameraWnd::Session {
  std::unique_ptr<CKqPtzCamera> camera;
};

CPanTiltCameraWnd::~CPanTiltCameraWnd() {
  // The session ends (and its queue stops a movement under way) before the window goes.
  EndSession();
  if (::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

void CPanTiltCameraWnd::EndSession() {
  ++m_sessionNo;  // a login still under way reports to nobody
  m_loginResult = -1;
  m_loginAnswered = false;
  if (!m_session) return;
  // The camera is let go on its queue, after every command given before: a movement still
  // under way is stopped there.
  m_queue->Post([session = std::move(m_session)] { session->camera.reset(); });
  m_session.reset();
  m_queue = nullptr;
}

void CPanTiltCameraWnd::Command(int (CKqPtzCamera::*command)()) {
  if (!m_session) return;
  m_queue->Post([session = m_session, command] {
    if (session->camera) (session->camera.get()->*command)();
  });
}

void CPanTiltCameraWnd::InitWindow() {
  const RECT rc = DefaultRect();
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, SWP_NOACTIVATE);
}

void CPanTiltCameraWnd::OnShowMessage(CSmartPlayerWndEx* cell, bool entering) {
  if (!entering) {
    ShowWindow(false, false);
    EndSession();
    ::KillTimer(m_hWnd, kTimerHide);
    return;
  }
  if (!cell) return;
  m_current = cell->GetPlayerUrl();
  LoginCamera(m_current);
  // The panel shows once the camera has answered the login (OnLoginResult); other brands get
  // none.
  m_showOnLogin = m_show;
  if (!m_show) ShowWindow(false, false);
}

void CPanTiltCameraWnd::ShowForAWhile() {
  if (!LoggedIn()) {
    ShowWindow(false, false);
    return;
  }
  ShowWindow(m_show, false);
  ::SetTimer(m_hWnd, kTimerHide, kHideMs, nullptr);
}

void CPanTiltCameraWnd::LoginCamera(const PlayerUrl& url) {
  EndSession();
  m_showOnLogin = false;
  if (url.Brand != CommonTools::kBrandShuoguang) {
    m_show = false;
    return;
  }
  m_show = true;
  m_session = std::make_shared<Session>();
  m_queue = &CameraQueue(url.url[kCameraIp]);
  const unsigned sessionNo = m_sessionNo;
  const HWND window = m_hWnd;
  // Host, account and password as the camera's record holds them: a password with ":" or "@"
  // would not survive being read back out of the stream address.
  m_queue->Post([this, session = m_session, sessionNo, window, ip = url.url[kCameraIp],
                 name = url.url[kCameraName], account = url.Account, password = url.Pwd] {
    session->camera = std::make_unique<CKqPtzCamera>(ip, account, password, kOwnMainStream);
    const int result = session->camera->Login();
    // The library answers AVM_OK (0) for a stream it could read; every other value is an error.
    CommonTools::Log& log = CommonTools::GetLog();
    if (result == 0) {
      log.write(CommonTools::kLogInfo, "云台摄像头初始化登陆成功IP:%s,名字:%s\n", ip.c_str(), name.c_str());
    } else {
      log.write(CommonTools::kLogError, "云台摄像头初始化登陆失败IP:%s,名字:%s\n", ip.c_str(), name.c_str());
    }
    log.write(CommonTools::kLogInfo, "云台摄像头返回句柄:%d\n", result);
    // Dropped with the window; a later session of the panel ignores it.
    win32::PostTask(window, [this, sessionNo, result] {
      if (sessionNo == m_sessionNo) OnLoginResult(result);
    });
  });
}

void CPanTiltCameraWnd::OnLoginResult(int result) {
  m_loginResult = result;
  m_loginAnswered = true;
  if (!m_showOnLogin) return;
  m_showOnLogin = false;
  ShowForAWhile();
}

void CPanTiltCameraWnd::SetPlayerUrl(const PlayerUrl& url) {
  m_current = url;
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
  if (m_session && msg.pSender) {
    const std::wstring name = msg.pSender->GetName().str();
    const bool down = msg.sType == DUI_MSGTYPE_BTNDOWN;
    // The stop goes when the button is let go anywhere ("BtnUp"), not only over the button
    // ("click"): a camera must not keep turning after the press ended elsewhere.
    const bool up = msg.sType == DUI_MSGTYPE_BTNUP;
    using Camera = CKqPtzCamera;
    const struct {
      const wchar_t* button;
      int (Camera::*start)();
      int (Camera::*stop)();
    } moves[] = {{L"btn_OnJudgeTurnLeft", &Camera::LeftStart, &Camera::LeftStop},
                 {L"btn_OnJudgeTurnUp", &Camera::UpStart, &Camera::UpStop},
                 {L"btn_OnJudgeTurnRight", &Camera::RightStart, &Camera::RightStop},
                 {L"btn_OnJudgeTurnDown", &Camera::DownStart, &Camera::DownStop},
                 {L"btn_OnJudgeZoomIn", &Camera::ZoomAddStart, &Camera::ZoomAddStop},
                 {L"btn_OnJudgeZoomOut", &Camera::ZoomDecStart, &Camera::ZoomDecStop}};
    for (const auto& move : moves) {
      if (name != move.button) continue;
      if (down) Command(move.start);
      if (up) Command(move.stop);
    }
    if (name == L"btn_OnJudgeReset" && msg.sType == DUI_MSGTYPE_CLICK) Command(&Camera::PresetCall);
  }
  WindowImplBase::Notify(msg);
}
