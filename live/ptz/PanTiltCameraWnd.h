// The pan-tilt-zoom panel: a small topmost window near the bottom right of the screen that
// steers the 朔光 camera of a cell in full screen. A direction or zoom button moves the camera
// while it is held down; the movement stops when the button is let go, wherever the pointer
// then is; reset calls the camera's preset 0. The panel hides itself 3 s after it was shown
// unless the pointer rests on it; other brands get no panel.
//
// The camera's host, account and password come from its record, never out of its stream
// address. User-interface thread only: the login and the commands wait on the camera (each at
// most its time-out) on the camera's own queue, never on this thread; the login's result comes
// back as a posted task, and the panel shows once it came.
#pragma once

#include <memory>
#include <string>

#include "CommonTools/SerialQueue.h"
#include "live/address/PlayerUrl.h"
#include "live/ptz/KqPtzCamera.h"
#include "platform/duilib/UIlib.h"

class CSmartPlayerWndEx;

class CPanTiltCameraWnd : public DuiLib::WindowImplBase {
 public:
  static constexpr UINT_PTR kTimerHide = 100051;
  static constexpr unsigned kHideMs = 3000;
  static constexpr int kWidth = 165;
  static constexpr int kHeight = 205;

  CPanTiltCameraWnd() = default;
  ~CPanTiltCameraWnd() override;

  // A cell entered (entering) or left its full screen.
  void OnShowMessage(CSmartPlayerWndEx* cell, bool entering);
  // A session with the record's camera when it is a 朔光 camera, in place of the session before;
  // the login goes out on the camera's queue.
  void LoginCamera(const PlayerUrl& url);
  // The switch strip's new camera: the session follows it; the panel stays as it is.
  void SetPlayerUrl(const PlayerUrl& url);
  // Shown for 3 s (or hidden for a camera that did not answer).
  void ShowForAWhile();

  bool ShowFlag() const { return m_show; }
  // The camera library's result of the session's login once it came back; -1 until then.
  int LoginResult() const { return m_loginResult; }
  bool LoginAnswered() const { return m_loginAnswered; }
  bool LoggedIn() const { return m_loginAnswered && m_loginResult == 0; }
  bool HasSession() const { return m_session != nullptr; }
  const PlayerUrl& CurrentCamera() const { return m_current; }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"PanTiltCameraWnd"; }
  DuiLib::CDuiString GetSkinFile() override { return L"PanTiltCameraWnd.xml"; }
  void InitWindow() override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  void OnFinalMessage(HWND) override {}

 private:
  struct Session;
  void EndSession();
  void OnLoginResult(int result);
  void Command(int (CKqPtzCamera::*command)());

  std::shared_ptr<Session> m_session;
  CommonTools::SerialQueue* m_queue = nullptr;  // the session's camera's queue
  unsigned m_sessionNo = 0;
  bool m_show = false;
  bool m_showOnLogin = false;
  PlayerUrl m_current;
  int m_loginResult = -1;
  bool m_loginAnswered = false;
};
