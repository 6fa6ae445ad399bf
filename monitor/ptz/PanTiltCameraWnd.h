// The pan-tilt-zoom panel: a small topmost window near the bottom right of the screen that
// steers the 朔光 camera of a cell in full screen. A direction or zoom button moves the camera
// while it is held down; the movement stops when the button is let go, wherever the pointer
// then is; reset calls the camera's preset 0. The panel hides itself 3 s after it was shown
// unless the pointer rests on it; other brands get no panel.
//
// The camera's host, account and password come from its record, never out of its stream
// address. User-interface thread only; each camera call waits at most its time-out.
#pragma once

#include <memory>
#include <string>

#include "monitor/address/PlayerUrl.h"
#include "monitor/ptz/KqPtzCamera.h"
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
  // A session with the record's camera when it is a 朔光 camera.
  void LoginCamera(const PlayerUrl& url);
  // The switch strip's new camera: the session follows it; the panel stays as it is.
  void SetPlayerUrl(const PlayerUrl& url);
  // Shown for 3 s (or hidden for a camera that did not answer).
  void ShowForAWhile();

  bool ShowFlag() const { return m_show; }
  int LoginResult() const { return m_loginResult; }
  CKqPtzCamera* Camera() const { return m_camera.get(); }
  const PlayerUrl& CurrentCamera() const { return m_current; }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"PanTiltCameraWnd"; }
  DuiLib::CDuiString GetSkinFile() override { return L"PanTiltCameraWnd.xml"; }
  void InitWindow() override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  void OnFinalMessage(HWND) override {}

 private:
  std::unique_ptr<CKqPtzCamera> m_camera;
  bool m_show = false;
  PlayerUrl m_current;
  int m_loginResult = -1;
};
