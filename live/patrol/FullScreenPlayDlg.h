// The full-screen vendor player: one Hikvision or Dahua camera over the whole work area through
// its vendor's SDK, with the camera's name bar, a menu (snapshot, sound, leave) and, when its
// creator asks for it, the camera-switch strip along the bottom. It runs modally on the
// user-interface thread; its creator destroys it when the run returns. The camera's SDK login
// comes from, or goes into, CameraLoginCache and stays there for the live cells; the login and
// the view's start run on a worker and their outcome comes back to the dialog's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "live/address/PlayerUrl.h"
#include "live/player/VendorLogin.h"
#include "platform/duilib/UIlib.h"

class CMonitorSwitchCameraWnd;
class CPlayerWindow;

class CFullScreenPlayDlg : public DuiLib::WindowImplBase {
 public:
  static constexpr UINT_PTR kTimerWatchdog = 100010;

  CFullScreenPlayDlg(PlayerUrl url, HWND owner);
  ~CFullScreenPlayDlg() override;

  // Connects and shows the stored camera. The login and the view start on a worker while the
  // loading sign shows; the view shows (or the dialog leaves with a note) when they answer.
  void play();
  // Stops the view and connects to that camera (the switch strip's choice); a connection still
  // under way is dropped.
  void play(PlayerUrl url);
  // The camera-switch strip for the cameras of the map (the wall's playing cameras).
  void CreateSwitchStrip(std::set<std::string> cameras);
  // Stops the view and closes the dialog with 1.
  void LeaveFullScreen();

  const PlayerUrl& GetUrl() const { return m_url; }
  int64_t PlayHandle() const { return m_playHandle; }
  // A login and view start are under way on the worker for the camera of GetUrl().
  bool Connecting() const { return m_connecting; }
  bool SoundOn() const { return m_soundOn; }
  CMonitorSwitchCameraWnd* SwitchStrip() const { return m_switchStrip.get(); }
  CPlayerWindow* NameBar() const { return m_nameBar.get(); }
  // The menu commands: "menu_closeWindow", "menu_fullScreen", "menu_takephoto", "menu_openAudio".
  void OnMenu(const std::wstring& item);
  // A picture of the live view into the picture folder (the desktop when none is set); the path
  // written, empty when none was.
  std::wstring TakeSnapshot();
  void ToggleSound();

 protected:
  LPCTSTR GetWindowClassName() const override { return L"FullScreenPlay"; }
  DuiLib::CDuiString GetSkinFile() override { return L"FullScreenPlay.xml"; }
  void InitWindow() override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND) override {}

 private:
  void Connect(const char* logText, bool switched);
  // The view's start on a camera's login, run on the worker.
  std::function<bool(const CameraLogin&, int64_t*)> HikStart() const;
  std::function<bool(const CameraLogin&, int64_t*)> DahuaStart() const;
  // The outcome of the current connection, on the dialog's thread; true when the view is kept.
  bool OnStarted(int brand, const monitor::VendorViewOutcome& outcome, bool switched);
  // The view shows: the strip and the name bar, without the loading sign and the watchdog.
  void Shown(bool switched);
  void StopView();
  void ShowLoading(bool show);
  void ShowMenu();
  void Fail();

  std::unique_ptr<CMonitorSwitchCameraWnd> m_switchStrip;
  std::unique_ptr<CPlayerWindow> m_nameBar;
  PlayerUrl m_url;
  HWND m_hOwner;
  int64_t m_playHandle = -1;
  bool m_connecting = false;
  int m_playBrand = 0;  // the brand whose SDK runs the view
  bool m_soundOn;
  DuiLib::CControlUI* m_pLoading = nullptr;
  DuiLib::CControlUI* m_pPrompt = nullptr;
  // Counts connections and stops: an outcome carries the count of its connection.
  unsigned m_connects = 0;
  // Gone with the dialog: an outcome that arrives later finds it expired.
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
