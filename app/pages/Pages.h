// The pages of the main window's three tabs, the full-screen top bar and the full-screen
// transition window, as far as the main window uses them. The live monitoring, recorded
// video and settings pages are built by their own subsystems; until then each of these pages
// shows its name and does nothing else.
#pragma once

#include <string>

#include "platform/duilib/UIlib.h"

// The camera-tree page base of the monitoring and recorded-video pages.
class CLoadingCameraWnd : public DuiLib::WindowImplBase {
 public:
  CLoadingCameraWnd();
  // Where the page lies in the main window's client area; set before the window is created.
  RECT m_rcPage{};

  // Shows or hides the page.
  virtual void ShowPage(bool show);
  // The processor load (decimal text) and the date and time, every 1.2 s while shown.
  virtual void SetCpuAndTime(const std::wstring& cpu, const std::wstring& time);

  std::wstring LastCpuText() const { return cpu_; }
  std::wstring LastTimeText() const { return time_; }

 protected:
  void InitWindow() override;
  LPCTSTR GetWindowClassName() const override { return L"CLoadingCameraWnd"; }
  DuiLib::CDuiString GetSkinFile() override { return L"Placeholder/Page.xml"; }
  // The name the page shows.
  virtual std::wstring PageName() const = 0;

 private:
  std::wstring cpu_, time_;
};

// Tab 1: live monitoring.
class CLoadingMonitorCameraWnd : public CLoadingCameraWnd {
 public:
  // Loads the camera tree and the monitor groups (once, after start-up).
  void ReloadMonitorGroups();

 protected:
  std::wstring PageName() const override { return L"实时监控"; }
};

// The download list of the recorded-video page.
class CDownloadList {
 public:
  size_t TaskCount() const { return tasks_; }
  void RemoveAllTasks() { tasks_ = 0; }
  // Tests and the page's own downloads add tasks.
  void AddTaskForTesting() { ++tasks_; }

 private:
  size_t tasks_ = 0;
};

// Tab 2: recorded video.
class CLoadingReplayCameraWnd : public CLoadingCameraWnd {
 public:
  // Loads the page's data under a loading window (once, right after creation).
  void LoadWithLoadingGif();
  CDownloadList* GetDownloadList() { return &downloads_; }
  void ClearDownloadList() { downloads_.RemoveAllTasks(); }

 protected:
  std::wstring PageName() const override { return L"录像回放"; }

 private:
  CDownloadList downloads_;
};

// Tab 3: system settings.
class CPageSystemSetting : public DuiLib::WindowImplBase {
 public:
  explicit CPageSystemSetting(RECT page);
  // Loads the page's data under a loading window (once, right after creation).
  void LoadWithLoadingGif();
  RECT m_rcPage{};

 protected:
  void InitWindow() override;
  LPCTSTR GetWindowClassName() const override { return L"CPageSystemSetting"; }
  DuiLib::CDuiString GetSkinFile() override { return L"Placeholder/SettingsPage.xml"; }
};

// The full-screen top bar; one per process, made by the main window.
class CTopWindow : public DuiLib::WindowImplBase {
 public:
  CTopWindow() = default;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CTopWindow"; }
  DuiLib::CDuiString GetSkinFile() override { return L"Placeholder/TopWindow.xml"; }
};

// Shown while a cell switches to full screen; a child of the main window.
class CFullScreenTransitionWnd : public DuiLib::WindowImplBase {
 public:
  CFullScreenTransitionWnd() = default;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CFullScreenTransitionWnd"; }
  DuiLib::CDuiString GetSkinFile() override { return L"Placeholder/TransitionWnd.xml"; }
};

extern CTopWindow* TopWindowInstance;
extern CFullScreenTransitionWnd* TransitionWindowInstance;
