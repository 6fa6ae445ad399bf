#include "playback/wall/DownloadListLink.h"

#include <mutex>

namespace {

std::mutex& FactoryMutex() {
  static std::mutex mutex;
  return mutex;
}

DownloadListFactory& Factory() {
  static DownloadListFactory factory;
  return factory;
}

}  // namespace

void SetDownloadListFactory(DownloadListFactory factory) {
  std::lock_guard<std::mutex> lock(FactoryMutex());
  Factory() = std::move(factory);
}

DownloadListFactory GetDownloadListFactory() {
  std::lock_guard<std::mutex> lock(FactoryMutex());
  return Factory();
}
