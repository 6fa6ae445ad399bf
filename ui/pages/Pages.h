// The directory of the main window's pages: what one page may ask of another. It names no page
// class, so a page reaches another through it (or through a message to the page's window) and
// never through the other page's own headers.
#pragma once

#include <list>

#include "platform/win32/types.h"
#include "webapi/Records.h"

// What the settings page asks of the monitoring page.
class MonitoringPageLink {
 public:
  // The areas with their cameras as the settings page holds them; the tree is loaded anew.
  virtual void SetAreaCameras(std::list<AreaCameras> areas) = 0;
  // Loads the camera tree and the group tree from the platform at once.
  virtual void ReloadAll() = 0;
  // The group tree is loaded anew when the page shows next.
  virtual void ReloadGroupsWhenShown() = 0;
  // Whether a camera plays on the live wall now.
  virtual bool PlaysLiveVideo() const = 0;

 protected:
  ~MonitoringPageLink() = default;
};

// What the settings page asks of the recorded-video page.
class RecordedVideoPageLink {
 public:
  // The recording hosts are loaded anew when the page shows next.
  virtual void ReloadHostsWhenShown() = 0;
  // Whether a recording plays on the replay wall now.
  virtual bool IsPlaybackActive() const = 0;

 protected:
  ~RecordedVideoPageLink() = default;
};

// The main window's pages. The main window sets each entry when it makes the page and clears
// them all before it deletes the pages. User-interface thread only.
struct MainWindowPages {
  MonitoringPageLink* Monitor = nullptr;
  RecordedVideoPageLink* Replay = nullptr;
  HWND Settings = nullptr;  // the settings page's window
};
MainWindowPages& CurrentMainWindowPages();
