// Window classes: registration and lookup by name.
#include "platform/win32/window.h"

#include <algorithm>
#include <cstring>

#include "platform/win32/window_internal.h"

using namespace win32::ui;
using win32::DisplayBackend;

// Keeps the window classes in UiState().classes, keyed by lower-cased name, so lookup ignores
// case. Registration copies the caller's fields into a shared WindowClass; lookup, removal and
// window creation all use that map under UiState().mu. Windows hold their own reference to the
// class, so unregistering a name doesn't take it from windows already made.
ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  if (!wc || !wc->lpszClassName || !*wc->lpszClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  static ATOM next = 0xC000;
  std::lock_guard<std::mutex> lock(UiState().mu);
  std::wstring key = LowerName(wc->lpszClassName);
  if (UiState().classes.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto cls = std::make_shared<WindowClass>();
  cls->name = wc->lpszClassName;
  cls->style = wc->style;
  cls->proc = wc->lpfnWndProc;
  cls->background = wc->hbrBackground;
  cls->cursor = wc->hCursor;
  UiState().classes[key] = cls;
  return next++;
}

// Repacks the shorter structure and leaves the name check and the registration to
// RegisterClassExW.
ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc) return 0;
  WNDCLASSEXW ex;
  ex.style = wc->style;
  ex.lpfnWndProc = wc->lpfnWndProc;
  ex.hInstance = wc->hInstance;
  ex.hCursor = wc->hCursor;
  ex.hbrBackground = wc->hbrBackground;
  ex.lpszClassName = wc->lpszClassName;
  return RegisterClassExW(&ex);
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
  std::lock_guard<std::mutex> lock(UiState().mu);
  return UiState().classes.erase(LowerName(className)) ? TRUE : FALSE;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, WNDCLASSEXW* out) {
  std::lock_guard<std::mutex> lock(UiState().mu);
  auto it = UiState().classes.find(LowerName(className));
  if (it == UiState().classes.end() || !out) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return FALSE;
  }
  out->style = it->second->style;
  out->lpfnWndProc = it->second->proc;
  out->hCursor = it->second->cursor;
  out->hbrBackground = it->second->background;
  // Points into the registered class, so it stays good only while that class exists.
  out->lpszClassName = it->second->name.c_str();
  return TRUE;
}

int GetClassNameW(HWND hwnd, LPWSTR buf, int size) {
  std::lock_guard<std::mutex> lock(UiState().mu);
  Window* w = FindLocked(hwnd);
  if (!w || !buf || size <= 0) return 0;
  // Keeps one place for the terminator: "Button" with size 4 copies "But" and returns 3; size 1
  // gives an empty string and 0.
  int n = std::min<int>(size - 1, static_cast<int>(w->cls->name.size()));
  std::wmemcpy(buf, w->cls->name.data(), n);
  buf[n] = 0;
  return n;
}
