#include "platform/display/display.h"

#include <cstdlib>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/display/sdl_backend.h"
#include "platform/display/test_api.h"
#include "platform/win32/backend.h"

namespace display {

namespace {

std::mutex g_observerMu;
std::function<void(HWND)> g_presentObserver;

// No native events and nothing to show: windows are only composed on request (screenshots,
// tests reading pixels), or handed to a test that watches what would be presented. Waiting is
// left to the message queues.
class HeadlessBackend final : public win32::DisplayBackend {
 public:
  const char* Name() const override { return "headless"; }
  void Present(const std::vector<HWND>& tops) override {
    std::function<void(HWND)> observer;
    {
      std::lock_guard<std::mutex> lock(g_observerMu);
      observer = g_presentObserver;
    }
    if (observer) {
      for (HWND h : tops) observer(h);
    }
  }
};

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

bool Initialize(const std::string& mode, std::string* error) {
  std::string m = mode.empty() ? Env("SENTRELLA_DISPLAY") : mode;
  if (m == "headless") {
    win32::InstallDisplayBackend(std::make_unique<HeadlessBackend>());
    return true;
  }
  if (m == "sdl") {
    std::string why;
    auto b = CreateSdlBackend(&why);
    if (!b) {
      if (error) *error = why;
      return false;
    }
    win32::InstallDisplayBackend(std::move(b));
    return true;
  }
  if (!m.empty() && m != "auto") {
    if (error) *error = "unknown display backend \"" + m + "\" (sdl or headless)";
    return false;
  }
  if (!Env("DISPLAY").empty() || !Env("WAYLAND_DISPLAY").empty()) {
    if (auto b = CreateSdlBackend(nullptr)) {
      win32::InstallDisplayBackend(std::move(b));
      return true;
    }
  }
  win32::InstallDisplayBackend(std::make_unique<HeadlessBackend>());
  return true;
}

void Shutdown() { win32::InstallDisplayBackend(nullptr); }

namespace test {

void SetPresentObserver(std::function<void(HWND top)> observer) {
  std::lock_guard<std::mutex> lock(g_observerMu);
  g_presentObserver = std::move(observer);
}

}  // namespace test

std::string BackendName() {
  win32::DisplayBackend* b = win32::CurrentDisplayBackend();
  return b ? b->Name() : "";
}

}  // namespace display
