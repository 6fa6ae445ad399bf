#include "app/session/global_singleton.h"

std::wstring CommandLineText;
std::atomic<int32_t> ScreenWidth{0};
std::atomic<int32_t> ScreenHeight{0};

CameraLoginCacheMap& GetCameraLoginCache() {
  static CameraLoginCacheMap cache;
  return cache;
}
