// The program's one top-level window: the title bar with the user, the help, QR-code, logout,
// minimise and close buttons, and the three tabs whose pages it makes and switches. Two timers
// run on it for the whole visit: the clock with the processor load (1200 ms) and the token
// check (5000 ms), which ends the program once the platform declares the login invalid. Its
// modal run is the program's main loop; it closes itself with Close(1).
#pragma once

#include <functional>

#include "app/core/MainFrameLogic.h"
#include "ui/windows/Desktop.h"
#include "ui/pages/Pages.h"
#include "session/global_singleton.h"
#include "monitor/page/MonitorPage.h"
#include "live/windows/HelperWindows.h"
#include "live/windows/TopWindow.h"
#include "playback/page/ReplayPage.h"
#include "platform/duilib/UIlib.h"
#include "settings/PageSystemSetting.h"

class CMainFrameWnd : public DuiLib::WindowImplBase {
 public:
  explicit CMainFrameWnd(tagUSER_INFO* user);
  ~CMainFrameWnd() override;

  // After creation, before the window is centred and run.
  void StartUp();

  void SelectTab(int tab);
  void AskClose();
  void Logout();
  void OpenHelp();
  void OpenPersonalPage();
  void ShowQRCode();
  void ShowUser();
  void LoadCanteenPhotos();
  void ApplyEditionImages();
  void ApplyTabRights();
  void CreateMonitorPage();
  void LoadRecordingHosts();
  void OnClockTimer();
  void OnTokenTimer();
  DuiLib::CDuiString FetchUserPhoto();
  int ProcessorLoad();

  RECT PageRect{};
  CLoadingMonitorCameraWnd* MonitorPage() const { return m_monitorPage; }
  CLoadingReplayCameraWnd* ReplayPage() const { return m_replayPage; }
  CPageSystemSetting* SettingsPage() const { return m_settingsPage; }
  int CurrentTab() const { return m_currentTab; }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CMainFrameWnd"; }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void InitWindow() override;
  DuiLib::CDuiString GetSkinFile() override { return L"MainFrameWnd.xml"; }
  void Notify(DuiLib::TNotifyUI& msg) override;

 private:
  // Runs work on a worker while the loading window's modal run keeps the windows alive; false
  // when no worker could be started (work did not run).
  bool RunUnderLoadingWindow(std::function<void()> work);
  // The close question and the download question; false when the user keeps the program.
  bool ConfirmClose(bool clearThroughPage);

  CLoadingMonitorCameraWnd* m_monitorPage = nullptr;
  CLoadingReplayCameraWnd* m_replayPage = nullptr;
  CPageSystemSetting* m_settingsPage = nullptr;
  int m_currentTab = 0;
  tagUSER_INFO* m_user = nullptr;
  app::CpuSample m_cpu{};
  int m_load = 0;
  int m_tokenFailShown = 0;
};
