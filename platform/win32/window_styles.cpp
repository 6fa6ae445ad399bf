// Styles, window values and text; layered windows and window regions.
#include "platform/win32/window.h"

#include <algorithm>
#include <cstring>

#include "platform/win32/gdi.h"
#include "platform/win32/message.h"
#include "platform/win32/window_internal.h"

using namespace win32::ui;
using win32::DisplayBackend;

namespace {
// Visibility, enabling and show state live in their own fields, and their style bits are built
// from those on demand. A popup that is visible but disabled yields WS_POPUP, WS_VISIBLE and
// WS_DISABLED, whatever the stored style holds.
DWORD StyleLocked(const Window& w) {
  DWORD s = w.style & ~(WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE);
  if (w.visible) s |= WS_VISIBLE;
  if (!w.enabled) s |= WS_DISABLED;
  if (w.showState == ShowState::Minimized) s |= WS_MINIMIZE;
  if (w.showState == ShowState::Maximized) s |= WS_MAXIMIZE;
  return s;
}
}  // namespace

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  std::lock_guard<std::mutex> lock(UiState().mu);
  Window* w = FindLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    // Zero can also be a genuine value; the last error tells the two apart.
    return 0;
  }
  switch (index) {
    case GWL_STYLE:
      return static_cast<LONG_PTR>(StyleLocked(*w));
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(w->exStyle);
    case GWLP_USERDATA:
      return w->userData;
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_ID:
      return w->id;
    case GWLP_HWNDPARENT:
      return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    case GWLP_HINSTANCE:
      return 0;
    default:
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

// Returns the previous value. What changed is gathered as bits under the lock and sent once after
// it is released, because Notify and ActivateNextAfter must not run while it is held.
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  if (!CheckOwner(hwnd, "SetWindowLongPtrW")) return 0;
  LONG_PTR old = 0;
  unsigned changes = 0;
  bool becameHidden = false;
  {
    std::lock_guard<std::mutex> lock(UiState().mu);
    Window* w = FindLocked(hwnd);
    switch (index) {
      case GWL_STYLE: {
        // The old value includes the state bits, so a caller that reads the style, changes one bit
        // and writes it back does not hide or enable the window by accident.
        old = static_cast<LONG_PTR>(StyleLocked(*w));
        DWORD v = static_cast<DWORD>(value);
        bool visible = (v & WS_VISIBLE) != 0;
        if (visible != w->visible) {
          // Visibility is switched directly, without the WM_SHOWWINDOW message that ShowWindow
          // sends.
          w->visible = visible;
          becameHidden = !visible;
          if (visible) RepaintPendingSubtreeLocked(*w);
          if (w->parent) MarkPresentLocked(w->parent);
          changes |= visible ? DisplayBackend::kShown : DisplayBackend::kHidden;
        }
        w->enabled = !(v & WS_DISABLED);
        // The minimize and maximize bits are dropped, so writing them has no effect on the show
        // state; that takes ShowWindow.
        w->style = v & ~(WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE);
        MarkPresentLocked(hwnd);
        changes |= DisplayBackend::kStyle;
        break;
      }
      case GWL_EXSTYLE: {
        old = static_cast<LONG_PTR>(w->exStyle);
        // The topmost bit keeps its current value whatever the caller passes, since it must agree
        // with the stacking order. Writing 0 to a topmost window leaves just that bit;
        // SetWindowPos changes it together with the order.
        DWORD v = (static_cast<DWORD>(value) & ~WS_EX_TOPMOST) | (w->exStyle & WS_EX_TOPMOST);
        // Leaving layered mode makes the window opaque again, so an old alpha does not come back
        // if the style is set later.
        if (!(v & WS_EX_LAYERED) && (w->exStyle & WS_EX_LAYERED)) {
          w->alpha = 255;
          w->layeredFlags = 0;
          changes |= DisplayBackend::kAlpha;
        }
        w->exStyle = v;
        MarkPresentLocked(hwnd);
        changes |= DisplayBackend::kStyle;
        break;
      }
      case GWLP_USERDATA:
        old = w->userData;
        w->userData = value;
        break;
      case GWLP_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(w->proc);
        w->proc = reinterpret_cast<WNDPROC>(value);
        break;
      case GWLP_ID:
        old = w->id;
        w->id = value;
        break;
      case GWLP_HWNDPARENT:
        if (w->TopLevel()) {
          old = reinterpret_cast<LONG_PTR>(w->owner);
          HWND o = reinterpret_cast<HWND>(value);
          // For a top-level window this sets the owner, not the parent. A child given as owner is
          // replaced by its root window; the window itself or an unknown handle clears the owner.
          w->owner = FindLocked(o) && o != hwnd ? RootLocked(o) : nullptr;
          KeepOwnedAboveOwnersLocked();
        }
        break;
      default:
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
  }
  if (changes) Notify(hwnd, changes);
  if (becameHidden) ActivateNextAfter(hwnd);
  return old;
}

LONG GetWindowLongW(HWND hwnd, int index) { return static_cast<LONG>(GetWindowLongPtrW(hwnd, index)); }

LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
  // Styles are widened without a sign. WS_POPUP is 0x80000000 and would otherwise fill the upper
  // half of a 64-bit value with ones; other values keep their sign, so -1 stays -1.
  LONG_PTR v = (index == GWL_STYLE || index == GWL_EXSTYLE) ? static_cast<LONG_PTR>(static_cast<DWORD>(value))
                                                            : static_cast<LONG_PTR>(value);
  return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, v));
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!IsWindow(hwnd)) return FALSE;
  // Sent as a message so the window's procedure can see or replace the text; the default procedure
  // stores it.
  return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextW(HWND hwnd, LPWSTR buf, int size) {
  std::lock_guard<std::mutex> lock(UiState().mu);
  Window* w = FindLocked(hwnd);
  if (!w || !buf || size <= 0) return 0;
  // The size includes the terminating zero. The title Hello with size 4 copies three characters,
  // Hel, and returns 3; size 1 gives an empty string and 0.
  int n = std::min<int>(size - 1, static_cast<int>(w->title.size()));
  std::wmemcpy(buf, w->title.data(), n);
  buf[n] = 0;
  return n;
}

int GetWindowTextLengthW(HWND hwnd) {
  std::lock_guard<std::mutex> lock(UiState().mu);
  Window* w = FindLocked(hwnd);
  // The terminating zero is not counted, so a buffer for GetWindowTextW needs one more.
  return w ? static_cast<int>(w->title.size()) : 0;
}

// ---- Layered windows and regions ------------------------------------------------------------

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags) {
  if (!CheckOwner(hwnd, "SetLayeredWindowAttributes")) return FALSE;
  {
    std::lock_guard<std::mutex> lock(UiState().mu);
    Window* w = FindLocked(hwnd);
    // The layered style has to be set first; otherwise the call fails and changes nothing.
    if (!(w->exStyle & WS_EX_LAYERED)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    w->layeredFlags = flags;
    w->colorKey = key;
    // Without LWA_ALPHA the alpha argument is ignored and the window is opaque.
    w->alpha = (flags & LWA_ALPHA) ? alpha : 255;
    MarkPresentLocked(hwnd);
  }
  Notify(hwnd, DisplayBackend::kAlpha);
  return TRUE;
}

BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags) {
  std::lock_guard<std::mutex> lock(UiState().mu);
  Window* w = FindLocked(hwnd);
  if (!w || !(w->exStyle & WS_EX_LAYERED)) return FALSE;
  if (key) *key = w->colorKey;
  if (alpha) *alpha = w->alpha;
  if (flags) *flags = w->layeredFlags;
  return TRUE;
}

// On success the window takes over the region, and the caller must no longer delete it. A null
// region removes the shape.
int SetWindowRgn(HWND hwnd, HRGN region, BOOL) {
  if (!CheckOwner(hwnd, "SetWindowRgn")) return 0;
  Region* r = region ? RegionFromHandle(region) : nullptr;
  // A region already owned by a window is refused, including this window's current one, which
  // would otherwise be deleted below while still in use.
  if (region && (!r || r->ownedByWindow)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Region* old;
  {
    std::lock_guard<std::mutex> lock(UiState().mu);
    Window* w = FindLocked(hwnd);
    old = w->region;
    w->region = r;
    if (r) r->ownedByWindow = true;
    MarkPresentLocked(hwnd);
  }
  // Deleted only after the window points to the new region, so hit tests under the lock never meet
  // a deleted one.
  if (old) DeleteRegion(old);
  Notify(hwnd, DisplayBackend::kRegion);
  return 1;
}

int GetWindowRgn(HWND hwnd, HRGN region) {
  Region* dst = RegionFromHandle(region);
  std::lock_guard<std::mutex> lock(UiState().mu);
  Window* w = FindLocked(hwnd);
  if (!w || !dst || !w->region) return RGN_ERROR;
  // Copies the shape into the caller's region; the window keeps its own. Rounded corners, with
  // both ellipse sizes above 0, make it complex, and a plain rectangle is simple.
  dst->rect = w->region->rect;
  dst->ellipseWidth = w->region->ellipseWidth;
  dst->ellipseHeight = w->region->ellipseHeight;
  if (IsRectEmpty(&dst->rect)) return NULLREGION;
  return (dst->ellipseWidth > 0 && dst->ellipseHeight > 0) ? COMPLEXREGION : SIMPLEREGION;
}
