// The pages of the main window's first two tabs, as far as the main window and the settings
// page use them, and the main window's full-screen top bar and transition window (live
// monitoring's). The monitoring page is live monitoring's own; the recorded-video page is a
// stand-in until recorded video builds it: it shows its name and keeps what it is handed.
#pragma once

#include <list>
#include <set>
#include <string>

#include "monitor/page/MonitorPage.h"
#include "monitor/windows/HelperWindows.h"
#include "monitor/windows/TopWindow.h"
#include "platform/duilib/UIlib.h"
#include "playback/DownloadList.h"
#include "webapi/Records.h"

// Tab 2: recorded video.
class CLoadingReplayCameraWnd : public CLoadingCameraWnd {
 public:
  // Loads the page's data under a loading window (once, right after creation).
  void LoadWithLoadingGif();
  // The page's download list, made hidden with the page (the replay wall will own it).
  CDownloadList* GetDownloadList() { return &downloads_; }
  void ClearDownloadList() { downloads_.RemoveAllTasks(); }

  // The cameras whose recordings play now, by camera id.
  std::set<std::string> PlaybackCameras;
  // The recording-host lists are reloaded when the page is shown next.
  bool ReloadFlag = false;

  void LoadCameras() override {}
  void SetCpuAndTime(const std::wstring& cpu, const std::wstring& time) override;
  std::wstring LastCpuText() const { return cpu_; }
  std::wstring LastTimeText() const { return time_; }

 protected:
  DuiLib::CDuiString GetSkinFile() override { return L"Placeholder/Page.xml"; }
  void InitWindow() override;

 private:
  CDownloadList downloads_;
  std::wstring cpu_, time_;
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
