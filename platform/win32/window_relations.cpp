// Parents, owners, siblings and enumeration.
#include "platform/win32/window.h"

#include <unistd.h>

#include <algorithm>

#include "platform/win32/text.h"
#include "platform/win32/window_internal.h"

using namespace win32::ui;
using win32::DisplayBackend;

// Returns the previous parent, with the desktop standing for none, so null always means failure.
// List changes happen under the lock; activation and backend calls follow after it.
HWND SetParent(HWND h, HWND newParent) {
  if (!CheckOwner(h, "SetParent")) return nullptr;
  // Top-level windows store a null parent, so the desktop is turned into null before any
  // comparison.
  if (newParent == Desktop()) newParent = nullptr;
  if (newParent && !CheckOwner(newParent, "SetParent (new parent)")) return nullptr;
  HWND old;
  bool wasTop, nowTop, visible, wasActive;
  {
    std::lock_guard<std::mutex> lock(UiState().mu);
    Window* w = FindLocked(h);
    // A window placed under itself or one of its descendants would form a loop that walks up or
    // down the tree could never leave.
    if (newParent && (newParent == h || InSubtreeLocked(h, newParent))) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    old = w->parent;
    // The same parent again changes nothing, not even the stacking.
    if (old == newParent) return old ? old : Desktop();
    wasTop = w->TopLevel();
    wasActive = UiState().active == h;
    if (old) {
      if (Window* p = FindLocked(old)) {
        EraseFrom(p->children, h);
        MarkPresentLocked(old);
      }
    } else {
      EraseFrom(UiState().topLevels, h);
    }
    w->parent = newParent;
    w->messageOnly = false;
    if (newParent) {
      Window* p = FindLocked(newParent);
      // The new child goes in at the front, above its siblings, and loses its owner, as only
      // top-level windows have one.
      p->children.insert(p->children.begin(), h);
      w->owner = nullptr;
    } else {
      FrontOfBandLocked(*w);
    }
    nowTop = w->TopLevel();
    visible = w->visible;
    RepaintPendingSubtreeLocked(*w);
    MarkPresentLocked(h);
  }
  // The backend hears only of windows that cross between top-level and child. Moving from one
  // parent to another needs no call.
  if (wasTop && !nowTop) {
    if (wasActive) ActivateNextAfter(h);
    if (DisplayBackend* b = BackendHere()) b->TopLevelRemoved(h);
  } else if (!wasTop && nowTop) {
    NotifyAdded(h, visible);
  }
  return old ? old : Desktop();
}

HWND GetParent(HWND hwnd) {
  std::lock_guard<std::mutex> lock(UiState().mu);
  Window* w = FindLocked(hwnd);
  if (!w) return nullptr;
  if (w->parent) return w->parent;
  // The owner stands in for a missing parent only on popup windows; GetAncestor with GA_PARENT
  // gives the desktop instead.
  return (w->style & WS_POPUP) ? w->owner : nullptr;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  std::lock_guard<std::mutex> lock(UiState().mu);
  Window* w = FindLocked(hwnd);
  if (!w) return nullptr;
  // Owner and first child do not depend on siblings, so they are answered before the sibling list
  // is needed.
  if (cmd == GW_OWNER) return w->owner;
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  std::vector<HWND>* sib = SiblingsLocked(*w);
  if (!sib || sib->empty()) return nullptr;
  auto it = std::find(sib->begin(), sib->end(), hwnd);
  switch (cmd) {
    case GW_HWNDFIRST:
      return sib->front();
    case GW_HWNDLAST:
      return sib->back();
    // Next means further down the stack. Among siblings 1,2,3 the next of 2 is 3, and the next of
    // 3 is null.
    case GW_HWNDNEXT:
      return (it == sib->end() || it + 1 == sib->end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV:
      return (it == sib->end() || it == sib->begin()) ? nullptr : *(it - 1);
    default:
      return nullptr;
  }
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  std::lock_guard<std::mutex> lock(UiState().mu);
  Window* w = FindLocked(hwnd);
  if (!w) return nullptr;
  switch (flags) {
    case GA_PARENT:
      return w->parent ? w->parent : Desktop();
    case GA_ROOT:
      return RootLocked(hwnd);
    case GA_ROOTOWNER: {
      Window* r = FindLocked(RootLocked(hwnd));
      // Climbs from the root window along the owner links and stops at the last one that still
      // exists.
      while (r && r->owner) {
        Window* o = FindLocked(r->owner);
        if (!o) break;
        r = o;
      }
      return r ? r->handle : nullptr;
    }
    default:
      return nullptr;
  }
}

HWND GetDesktopWindow() { return Desktop(); }

HWND GetTopWindow(HWND parent) {
  if (!parent || parent == Desktop()) {
    std::lock_guard<std::mutex> lock(UiState().mu);
    return UiState().topLevels.empty() ? nullptr : UiState().topLevels.front();
  }
  return GetWindow(parent, GW_CHILD);
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  std::vector<HWND> list;
  {
    std::lock_guard<std::mutex> lock(UiState().mu);
    // The callback runs on a copy and without the lock, so it may create, destroy or restack
    // windows. Destroyed ones are skipped, and new ones are not visited.
    list = UiState().topLevels;
  }
  for (HWND h : list)
    if (IsWindow(h) && !proc(h, lParam)) return FALSE;
  return TRUE;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  std::vector<HWND> list;
  {
    std::lock_guard<std::mutex> lock(UiState().mu);
    Window* w = FindLocked(parent);
    if (!w) return FALSE;
    CollectSubtreeLocked(*w, list);
    // The collected list begins with the parent itself, which is not one of its own children.
    // Deeper descendants stay in.
    list.erase(list.begin());
  }
  for (HWND h : list)
    if (IsWindow(h) && !proc(h, lParam)) return FALSE;
  return TRUE;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR title) {
  std::wstring cls = LowerName(className);
  std::lock_guard<std::mutex> lock(UiState().mu);
  for (HWND h : UiState().topLevels) {
    Window* w = FindLocked(h);
    if (!w) continue;
    // Class names are compared without regard to ASCII case, titles exactly. A null argument
    // matches everything, and the topmost match wins.
    if (className && win32::AsciiLower(w->cls->name) != cls) continue;
    if (title && w->title != title) continue;
    return h;
  }
  return nullptr;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
  std::lock_guard<std::mutex> lock(UiState().mu);
  Window* w = FindLocked(hwnd);
  if (!w) return 0;
  // Every window here belongs to this process, so its own id is the answer.
  if (processId) *processId = static_cast<DWORD>(getpid());
  return w->thread;
}
