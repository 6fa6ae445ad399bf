// Invalidation, painting a window tree and the display backend that presents top-level windows.
#include "platform/win32/window.h"

#include "platform/win32/window_internal.h"

using namespace win32::ui;
using win32::DisplayBackend;

// Tracks which windows need painting and connects top-level windows to the display backend.
// InvalidateRect marks an area, UpdateWindow sends WM_PAINT for it at once, and ValidateRect
// clears it; UpdateWindowTree updates a window and its descendants. The pending state is an
// invalid flag, an erase flag and an update rectangle, which are cleared together under
// UiState().mu.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  std::lock_guard<std::mutex> lock(UiState().mu);
  if (!hwnd) {
    for (auto& [k, w] : UiState().windows)
      if (!w->destroyed && w->thread == ThisThread()) InvalidateLocked(*w, nullptr, erase);
    return TRUE;
  }
  Window* w = FindLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  InvalidateLocked(*w, rect, erase);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  std::lock_guard<std::mutex> lock(UiState().mu);
  Window* w = FindLocked(hwnd);
  if (!w) return FALSE;
  RECT inter;
  // The update area is cleared whole or not at all. With 0,0 to 100,50 pending, a rectangle of 0,0
  // to 100,60 clears it; 0,0 to 50,50 leaves all of it pending.
  if (!rect || (IntersectRect(&inter, rect, &w->update) && EqualRect(&inter, &w->update))) {
    w->invalid = false;
    w->erase = false;
    w->update = RECT{};
  }
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  if (!CheckOwner(hwnd, "UpdateWindow")) return FALSE;
  uint64_t gen;
  {
    std::lock_guard<std::mutex> lock(UiState().mu);
    Window* w = FindLocked(hwnd);
    if (!w->invalid || !VisibleLocked(*w)) return TRUE;
    // Read before the handler runs, so a request with a new generation made during WM_PAINT isn't
    // thrown away below.
    gen = w->invalidGeneration;
  }
  CallProc(hwnd, WM_PAINT, 0, 0);
  std::lock_guard<std::mutex> lock(UiState().mu);
  // A handler that did not validate (no BeginPaint) would be asked again forever.
  if (Window* w = FindLocked(hwnd); w && w->invalid && w->invalidGeneration == gen) {
    w->invalid = false;
    w->erase = false;
    w->update = RECT{};
  }
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
  std::lock_guard<std::mutex> lock(UiState().mu);
  Window* w = FindLocked(hwnd);
  if (!w) return FALSE;
  if (rect) *rect = w->invalid ? w->update : RECT{};
  return w->invalid ? TRUE : FALSE;
}

namespace win32 {

void UpdateWindowTree(HWND top) {
  std::vector<HWND> list;
  {
    std::lock_guard<std::mutex> lock(UiState().mu);
    Window* w = FindLocked(top);
    if (!w) return;
    CollectSubtreeLocked(*w, list);
  }
  for (HWND h : list)
    if (IsWindow(h)) UpdateWindow(h);
}

void RequestPresent(HWND hwnd) {
  std::lock_guard<std::mutex> lock(UiState().mu);
  MarkPresentLocked(hwnd);
}

void InstallDisplayBackend(std::unique_ptr<DisplayBackend> backend) {
  std::unique_ptr<DisplayBackend> old;
  std::vector<std::pair<HWND, bool>> tops;
  {
    std::lock_guard<std::mutex> lock(UiState().mu);
    // UiState().mu is taken before the wake mutex; code that takes both must keep this order to
    // avoid deadlock.
    std::lock_guard<std::mutex> wakeLock(BackendWakeMutex());
    old = std::move(UiState().backend);
    UiState().backend = std::move(backend);
    UiState().backendThread = UiState().backend ? ThisThread() : 0;
    for (HWND h : UiState().topLevels) {
      Window* w = FindLocked(h);
      if (w && w->thread == ThisThread()) tops.emplace_back(h, w->visible);
    }
  }
  // Destroyed only after both locks are released, so its destructor may take them.
  old.reset();
  for (auto& [h, visible] : tops) NotifyAdded(h, visible);
}

// The caller doesn't own the pointer, which is good only until InstallDisplayBackend replaces the
// backend.
DisplayBackend* CurrentDisplayBackend() {
  std::lock_guard<std::mutex> lock(UiState().mu);
  return UiState().backend.get();
}

}  // namespace win32
