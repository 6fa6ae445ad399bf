// What the replay wall needs of the download list it hosts: the list's window (where queued
// downloads are posted, WM_DOWNLOAD_ADDTASK with a heap ResourceInfo the list frees), whether a
// recording is already one of its tasks, and its slide in and out. The list registers the way
// it is made; without one the wall has no list and queues no download.
#pragma once

#include <functional>
#include <memory>

#include "platform/win32/types.h"
#include "webapi/ResourceInfo.h"

class DownloadListLink {
 public:
  virtual ~DownloadListLink() = default;
  virtual HWND ListWindow() const = 0;
  virtual bool HasTask(const ResourceInfo& record) const = 0;
  virtual void Toggle() = 0;
};

// Makes the list, owned by the wall's window and reporting ended downloads to it
// (WM_DOWNLOAD_FINISHED).
using DownloadListFactory = std::function<std::unique_ptr<DownloadListLink>(HWND wall)>;
void SetDownloadListFactory(DownloadListFactory factory);
DownloadListFactory GetDownloadListFactory();
