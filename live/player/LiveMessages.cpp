/*
 * Turns a camera id into a heap copy that fits an lParam and back; taking the same lParam twice
 * would free it twice.
 */
#include "live/player/LiveMessages.h"

#include <cstring>
#include <memory>

char* NewCameraIdText(const std::string& cameraId) {
  char* text = new char[cameraId.size() + 1];
  std::memcpy(text, cameraId.c_str(), cameraId.size() + 1);
  return text;
}

std::string TakeCameraIdText(LPARAM lParam) {
  std::unique_ptr<char[]> text(reinterpret_cast<char*>(lParam));
  return text ? std::string(text.get()) : std::string();
}
