/*
 * Wraps the program's download list for the replay wall and keeps the replaceable factory that
 * makes it. The factory is read and written under one mutex, and callers get a copy, so making a
 * list runs outside the lock.
 */
#include "playback/wall/DownloadListLink.h"

#include <mutex>

#include "downloads/DownloadList.h"

namespace {

// The program's download list: a hidden pop-up owned by the wall.
class WallDownloadList : public DownloadListLink {
 public:
  explicit WallDownloadList(HWND wall) { list_.CreateList(wall); }
  HWND ListWindow() const override { return list_.GetHWND(); }
  bool HasTask(const ResourceInfo& record) const override { return list_.HasTask(record); }
  void Toggle() override { list_.Toggle(); }
  CDownloadList* List() override { return &list_; }

 private:
  CDownloadList list_;
};

std::unique_ptr<DownloadListLink> MakeWallDownloadList(HWND wall) { return std::make_unique<WallDownloadList>(wall); }

std::mutex& FactoryMutex() {
  // Made on first use, so it is ready even for a call during static initialization.
  static std::mutex mutex;
  return mutex;
}

DownloadListFactory& Factory() {
  static DownloadListFactory factory = &MakeWallDownloadList;
  return factory;
}

}  // namespace

void SetDownloadListFactory(DownloadListFactory factory) {
  std::lock_guard<std::mutex> lock(FactoryMutex());
  // An empty factory is replaced by the default, so the stored one can be called.
  Factory() = factory ? std::move(factory) : DownloadListFactory(&MakeWallDownloadList);
}

DownloadListFactory GetDownloadListFactory() {
  std::lock_guard<std::mutex> lock(FactoryMutex());
  return Factory();
}
