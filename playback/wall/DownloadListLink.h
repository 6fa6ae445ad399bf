// What the replay wall needs of the download list it hosts: the list's window (where queued
// downloads are posted, WM_DOWNLOAD_ADDTASK with a heap ResourceInfo the list frees), whether a
// recording is already one of its tasks, and its slide in and out. By default the wall makes the
// program's download list (CDownloadList); a test may register another way of making it.
#pragma once

#include <functional>
#include <memory>

#include "platform/win32/types.h"
#include "webapi/ResourceInfo.h"

class CDownloadList;

class DownloadListLink {
 public:
  virtual ~DownloadListLink() = default;
  virtual HWND ListWindow() const = 0;
  virtual bool HasTask(const ResourceInfo& record) const = 0;
  virtual void Toggle() = 0;
  // The list itself, for the page that counts and clears its tasks; none for a stand-in.
  virtual CDownloadList* List() { return nullptr; }
};

// Makes the list, owned by the wall's window and reporting ended downloads to it
// (WM_DOWNLOAD_FINISHED).
using DownloadListFactory = std::function<std::unique_ptr<DownloadListLink>(HWND wall)>;
// nullptr brings the program's own list back.
void SetDownloadListFactory(DownloadListFactory factory);
DownloadListFactory GetDownloadListFactory();
