// The pages of the main window's first two tabs, as far as the main window and the settings
// page use them, and the main window's full-screen top bar and transition window (live
// monitoring's).
#pragma once

#include "monitor/page/MonitorPage.h"
#include "monitor/windows/HelperWindows.h"
#include "monitor/windows/TopWindow.h"
#include "playback/page/ReplayPage.h"

// The main window's pages as the other pages and their dialogs reach them. The main window
// sets each entry when it makes the page and clears them all before it deletes the pages.
// User-interface thread only.
struct MainWindowPages {
  CLoadingMonitorCameraWnd* Monitor = nullptr;
  CLoadingReplayCameraWnd* Replay = nullptr;
  HWND Settings = nullptr;  // the settings page's window
};
MainWindowPages& CurrentMainWindowPages();
