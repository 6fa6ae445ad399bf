// The pages of the main window's first two tabs, as far as the main window and the settings
// page use them, and the main window's full-screen top bar and transition window (live
// monitoring's). The live monitoring and recorded video pages are built by their own
// subsystems; until then each of these pages shows its name and keeps what the settings page
// hands it.
#pragma once

#include <list>
#include <set>
#include <string>

#include "monitor/windows/HelperWindows.h"
#include "monitor/windows/TopWindow.h"
#include "platform/duilib/UIlib.h"
#include "webapi/Records.h"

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
  // Takes the areas with their cameras in place of its own and sets the tree reload flag.
  void SetAreaCameras(std::list<AreaCameras> areas);
  const std::list<AreaCameras>& AreaCameraList() const { return m_areas; }
  // Reloads the camera tree and the plan tree from the platform at once.
  void ReloadAll();

  // The cameras playing now, by camera id.
  std::set<std::string> PlayingCameras;
  // The camera tree and the monitor-group tree are reloaded when the page is shown next.
  bool TreeReloadFlag = false;
  bool GroupReloadFlag = false;

 protected:
  std::wstring PageName() const override { return L"实时监控"; }

 private:
  std::list<AreaCameras> m_areas;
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

  // The cameras whose recordings play now, by camera id.
  std::set<std::string> PlaybackCameras;
  // The recording-host lists are reloaded when the page is shown next.
  bool ReloadFlag = false;

 protected:
  std::wstring PageName() const override { return L"录像回放"; }

 private:
  CDownloadList downloads_;
};


// The main window's pages as the other pages and their dialogs reach them. The main window
// sets each entry when it makes the page and clears them all before it deletes the pages.
// User-interface thread only.
struct MainWindowPages {
  CLoadingMonitorCameraWnd* Monitor = nullptr;
  CLoadingReplayCameraWnd* Replay = nullptr;
  HWND Settings = nullptr;  // the settings page's window
};
MainWindowPages& CurrentMainWindowPages();
