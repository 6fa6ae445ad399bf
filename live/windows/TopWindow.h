// The bar across the top of the screen while a wall or a cell is in full screen: the button that
// leaves full screen (shown while the pointer is in the top band of the screen), the name of
// what is shown, and the broadcast button, which starts the start client with the command that
// opens the broadcast program for the signed-in user. The broadcast button shows only when the
// platform names a broadcast sub-system.
#pragma once

#include <string>

#include "platform/duilib/UIlib.h"

// The hand-off to the start client for one launch.
struct PortavoCommand {
  int kind = 5;
  std::string baseUrl;      // "http://host[:port]/"
  std::string appName;      // "Broadcast"
  std::string programName;  // "Chimewell"
  std::string programPath;  // the start control's path of the program, with backslashes
  std::string tokenUrl;     // "Vq9Rx://<token>$<host:port>$<identity code>"

  // "zu_rir://<kind>$<base>,<app>,<program>,<path>#<token url>"
  std::string Format() const;
};

// The broadcast command for the signed-in user on the platform at `base` ("http://host[:port]/").
PortavoCommand BroadcastCommand(const std::string& base, const std::string& token, const std::string& identityCode);

class CTopWindow : public DuiLib::WindowImplBase {
 public:
  // Hides the exit button when the pointer left the top band (started by whoever shows the bar).
  static constexpr UINT_PTR kTimerHideExit = 100010;
  // The band of the screen's top in which the exit button shows.
  static constexpr int kHotZoneHeight = 60;
  static constexpr int kHeight = 100;
  // How often the bar of a wall in full screen looks where the pointer is.
  static constexpr UINT kPointerCheckMs = 250;

  CTopWindow() = default;

  // The window that receives ESC (WM_CHAR 27) from "btn_exitFullScreen"; none: the button does
  // nothing.
  void SetTarget(HWND target) { m_hTarget = target; }
  HWND GetTarget() const { return m_hTarget; }
  // The name label's text.
  void SetVideoName(const std::wstring& name);
  // The bar of a wall in full screen: it shows, topmost, while the pointer is in the top band
  // of the screen and the target shows, and hides otherwise, so that the wall's first row
  // stays in sight. Release ends that and hides the bar.
  void FollowPointerFor(HWND target);
  void Release();

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CTopWindow"; }
  DuiLib::CDuiString GetSkinFile() override { return L"CTopWindow.xml"; }
  void InitWindow() override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void Notify(DuiLib::TNotifyUI& msg) override;

 private:
  static bool PointerInHotZone();
  void LaunchBroadcast();
  // Shows or hides the bar of a wall in full screen by where the pointer is.
  void FollowPointer();

  HWND m_hTarget = nullptr;
  DuiLib::CLabelUI* m_pVideoName = nullptr;
  bool m_following = false;
};

// The main window's bar, shared by the walls; set while the main window exists.
extern CTopWindow* TopWindowInstance;
