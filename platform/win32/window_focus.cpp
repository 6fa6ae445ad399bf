// The enabled state, activation and the keyboard focus.
#include "platform/win32/window.h"

#include "platform/win32/input.h"
#include "platform/win32/window_internal.h"

namespace win32::ui {

namespace {

// Moves activation and the keyboard focus between windows, holding both as handles in UiState().
// State changes under the lock and messages go out after it is released, because handlers may call
// back into these functions. Activate and SetFocus call each other: activation puts the focus
// inside the new active window, and focusing a window first activates its root. When the active
// window leaves, its successor must be visible, enabled, not minimized and on the calling thread.
bool Activatable(const Window& w, HWND leaving) {
  return w.handle != leaving && w.TopLevel() && !w.destroying && w.visible && w.enabled &&
         w.showState != ShowState::Minimized && w.thread == ThisThread();
}

}  // namespace

// Activation. Sends the deactivation and activation messages and moves the focus into the
// newly active window.
void Activate(HWND h, WORD how) {
  HWND old;
  {
    std::lock_guard<std::mutex> lock(UiState().mu);
    old = UiState().active;
    if (old == h) return;
    if (h) {
      Window* w = FindLocked(h);
      if (!w || !w->TopLevel() || !w->enabled) return;
      FrontOfBandLocked(*w);
      MarkPresentLocked(h);
    }
    // Set before any message goes out, so handlers and the SetFocus call below already see h as
    // active; SetFocus would otherwise try to activate it again.
    UiState().active = h;
  }
  if (old && IsWindow(old)) {
    CallProc(old, WM_NCACTIVATE, FALSE, 0);
    CallProc(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(h));
  }
  if (h) {
    Notify(h, DisplayBackend::kZOrder);
    CallProc(h, WM_NCACTIVATE, TRUE, 0);
    CallProc(h, WM_ACTIVATE, MAKEWPARAM(how, 0), reinterpret_cast<LPARAM>(old));
    bool focusInside;
    {
      std::lock_guard<std::mutex> lock(UiState().mu);
      focusInside = UiState().focus && InSubtreeLocked(h, UiState().focus);
    }
    // The handlers above may have destroyed h or activated another window, so both are checked
    // again. Focus already inside h stays where it is.
    if (!focusInside && IsWindow(h) && GetActiveWindow() == h) SetFocus(h);
  } else {
    SetFocus(nullptr);
  }
}

// Moves activation away from a window that is leaving (hidden, minimized, destroyed): to its
// owner when that can take it, else to the frontmost window that can.
void ActivateNextAfter(HWND leaving) {
  HWND next = nullptr;
  {
    std::lock_guard<std::mutex> lock(UiState().mu);
    if (UiState().active != leaving) return;
    Window* w = FindLocked(leaving);
    HWND owner = w ? w->owner : nullptr;
    if (Window* o = FindLocked(owner); o && Activatable(*o, leaving)) next = owner;
    if (!next) {
      for (HWND h : UiState().topLevels) {
        Window* c = FindLocked(h);
        if (c && Activatable(*c, leaving)) {
          next = h;
          break;
        }
      }
    }
    // With no successor, the messages are sent below instead of through Activate, which does
    // nothing when the active handle is already null.
    if (!next) UiState().active = nullptr;
  }
  if (next) {
    // The leaving window is still recorded as active, so Activate sends it the deactivation
    // messages.
    Activate(next, WA_ACTIVE);
  } else {
    CallProc(leaving, WM_NCACTIVATE, FALSE, 0);
    CallProc(leaving, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
    HWND focus = GetFocus();
    bool inside;
    {
      std::lock_guard<std::mutex> lock(UiState().mu);
      inside = focus && (focus == leaving || InSubtreeLocked(leaving, focus));
    }
    if (inside) SetFocus(nullptr);
  }
}

}  // namespace win32::ui

using namespace win32::ui;
using win32::DisplayBackend;

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  if (!CheckOwner(hwnd, "EnableWindow")) return FALSE;
  bool wasDisabled;
  {
    std::lock_guard<std::mutex> lock(UiState().mu);
    Window* w = FindLocked(hwnd);
    wasDisabled = !w->enabled;
    if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
    w->enabled = enable != FALSE;
  }
  CallProc(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  // A disabled window can't keep input, so focus and capture held by it or a child are released.
  if (!enable) {
    HWND focus = GetFocus();
    if (focus && (focus == hwnd || IsChild(hwnd, focus))) SetFocus(nullptr);
    HWND cap = GetCapture();
    if (cap && (cap == hwnd || IsChild(hwnd, cap))) ReleaseCapture();
  }
  Notify(hwnd, DisplayBackend::kStyle);
  return wasDisabled ? TRUE : FALSE;
}

HWND SetFocus(HWND hwnd) {
  if (hwnd) {
    if (!CheckOwner(hwnd, "SetFocus")) return nullptr;
    HWND root;
    {
      std::lock_guard<std::mutex> lock(UiState().mu);
      Window* w = FindLocked(hwnd);
      if (!w->enabled || w->messageOnly) return nullptr;
      root = RootLocked(hwnd);
    }
    if (GetActiveWindow() != root) {
      // For a child of an inactive root, Activate may first focus the root; the code below then
      // moves the focus on to the child.
      Activate(root, WA_ACTIVE);
      // Activation can be refused, as for a disabled root, or undone by a handler.
      if (GetActiveWindow() != root) return nullptr;
    }
  }
  HWND old;
  {
    std::lock_guard<std::mutex> lock(UiState().mu);
    old = UiState().focus;
    if (old == hwnd) return old;
    UiState().focus = hwnd;
  }
  if (old && IsWindow(old)) CallProc(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  // The WM_KILLFOCUS handler may have moved the focus, so hwnd is told only if it still has it.
  if (hwnd && GetFocus() == hwnd) CallProc(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() {
  std::lock_guard<std::mutex> lock(UiState().mu);
  return FindLocked(UiState().focus) ? UiState().focus : nullptr;
}

HWND SetActiveWindow(HWND hwnd) {
  HWND old = GetActiveWindow();
  if (hwnd) {
    if (!CheckOwner(hwnd, "SetActiveWindow")) return nullptr;
    hwnd = GetAncestor(hwnd, GA_ROOT);
  }
  Activate(hwnd, WA_ACTIVE);
  return old;
}

HWND GetActiveWindow() {
  std::lock_guard<std::mutex> lock(UiState().mu);
  return FindLocked(UiState().active) ? UiState().active : nullptr;
}

BOOL SetForegroundWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  SetActiveWindow(hwnd);
  // Judges success by the result, since activation can be refused; for a child, it is the root
  // that must be active.
  return GetActiveWindow() == GetAncestor(hwnd, GA_ROOT) ? TRUE : FALSE;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }
