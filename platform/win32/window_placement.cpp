// Showing, placing, sizing and stacking windows; coordinates and hit testing.
#include "platform/win32/window.h"

#include <algorithm>

#include "platform/win32/window_internal.h"

using namespace win32::ui;
using win32::DisplayBackend;

namespace {

// Finishes a size or position change: drops the picture of a resized window, repaints,
// tells the window and the backend.
void AfterGeometry(HWND h, bool moved, bool sized, bool redraw) {
  // SetWindowPos calls this unconditionally, so a call that changed nothing must stop here and
  // send no messages.
  if (!moved && !sized) return;
  {
    std::lock_guard<std::mutex> lock(UiState().mu);
    Window* w = FindLocked(h);
    if (!w) return;
    if (sized) {
      if (w->layer) {
        // The picture belongs to the old size. The pointer is cleared in the same locked step, so
        // no other holder of the lock can see a destroyed layer.
        DestroyLayer(w->layer);
        w->layer = nullptr;
      }
      InvalidateLocked(*w, nullptr, true);
    } else if (redraw) {
      MarkPresentLocked(h);
    }
    MarkPresentLocked(h);
  }
  // Both calls come after the lock is released: a handler may call back into functions here that
  // take the same non-recursive mutex, which would deadlock.
  SendSizeMove(h, moved, sized);
  Notify(h, DisplayBackend::kGeometry);
}

// Stores the new rectangle and reports what differed, comparing before it overwrites. Only the
// top-left corner counts as a move: {10,10,110,60} changed to {10,10,210,60} gives moved false,
// sized true. Both outputs stay untouched when the window is gone, so callers set them to false
// first.
bool SetRectInternal(HWND h, const RECT& r, bool* moved, bool* sized) {
  std::lock_guard<std::mutex> lock(UiState().mu);
  Window* w = FindLocked(h);
  if (!w) return false;
  *moved = r.left != w->rect.left || r.top != w->rect.top;
  *sized = (r.right - r.left) != w->Width() || (r.bottom - r.top) != w->Height();
  w->rect = r;
  // A maximized or minimized window keeps its saved rectangle, which ShowWindow needs to bring it
  // back to normal.
  if (w->showState == ShowState::Normal) w->normalRect = r;
  return true;
}

}  // namespace

// Returns whether the window was visible before, not whether the call worked. The state is copied
// out under the lock, messages go out unlocked, and the window is looked up again after each gap
// because a handler may have destroyed it.
BOOL ShowWindow(HWND h, int cmd) {
  if (!CheckOwner(h, "ShowWindow")) return FALSE;
  bool wasVisible, top;
  ShowState before;
  {
    std::lock_guard<std::mutex> lock(UiState().mu);
    Window* w = FindLocked(h);
    wasVisible = w->visible;
    top = w->TopLevel();
    before = w->showState;
  }
  if (cmd == SW_HIDE) {
    if (!wasVisible) return FALSE;
    CallProc(h, WM_SHOWWINDOW, FALSE, 0);
    {
      std::lock_guard<std::mutex> lock(UiState().mu);
      Window* w = FindLocked(h);
      // The WM_SHOWWINDOW handler may have destroyed the window; it was visible before, so the
      // answer is still TRUE.
      if (!w) return TRUE;
      w->visible = false;
      if (w->parent) MarkPresentLocked(w->parent);
    }
    Notify(h, DisplayBackend::kHidden);
    ActivateNextAfter(h);
    HWND focus = GetFocus();
    // Focus on the window or on a descendant is given up, so that input does not keep going to
    // something hidden.
    if (focus && (focus == h || IsChild(h, focus))) SetFocus(nullptr);
    return TRUE;
  }

  ShowState target = before;
  bool activate = top;
  switch (cmd) {
    case SW_SHOWNORMAL:
      target = ShowState::Normal;
      break;
    case SW_RESTORE:
      if (before == ShowState::Minimized) {
        std::lock_guard<std::mutex> lock(UiState().mu);
        Window* w = FindLocked(h);
        // Restoring undoes one step at a time: a maximized window that is minimized comes back
        // maximized on the first SW_RESTORE, and the second one makes it normal.
        target = w->restoreToMaximized ? ShowState::Maximized : ShowState::Normal;
      } else {
        target = ShowState::Normal;
      }
      break;
    case SW_SHOWMAXIMIZED:
      target = ShowState::Maximized;
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      target = ShowState::Minimized;
      activate = false;
      break;
    // The target stays the current state, so a maximized window is shown maximized and a minimized
    // one stays minimized.
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
      activate = false;
      break;
    default:  // SW_SHOW, SW_SHOWDEFAULT
      break;
  }

  if (!wasVisible) CallProc(h, WM_SHOWWINDOW, TRUE, 0);
  bool sized = false, moved = false;
  if (target != before) {
    RECT newRect;
    if (target == ShowState::Maximized) {
      MINMAXINFO mmi;
      RECT area;
      {
        std::lock_guard<std::mutex> lock(UiState().mu);
        Window* w = FindLocked(h);
        if (!w) return FALSE;
        if (w->parent) {
          Window* p = FindLocked(w->parent);
          // A child's rectangle is relative to its parent, so its maximized area starts at 0,0 and
          // has the parent's size; a top-level window fills the work area.
          area = RECT{0, 0, p ? p->Width() : 0, p ? p->Height() : 0};
        } else {
          area = UiState().workArea;
        }
      }
      mmi.ptMaxPosition = POINT{area.left, area.top};
      mmi.ptMaxSize = POINT{area.right - area.left, area.bottom - area.top};
      mmi.ptMaxTrackSize = mmi.ptMaxSize;
      // The area is only a proposal that the window may change. With a work area of
      // {0,0,1920,1040}, an untouched answer gives that rectangle; a handler that sets ptMaxSize
      // to 800 by 600 gets {0,0,800,600}. Only the position and size are read back.
      CallProc(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
      newRect = RECT{mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxPosition.x + mmi.ptMaxSize.x,
                     mmi.ptMaxPosition.y + mmi.ptMaxSize.y};
    }
    std::lock_guard<std::mutex> lock(UiState().mu);
    Window* w = FindLocked(h);
    if (!w) return FALSE;
    if (target == ShowState::Maximized) {
      // Saved only when coming from Normal. Minimizing leaves rect alone, so from Minimized it may
      // still hold the maximized rectangle, and saving that would lose the real normal one.
      if (before == ShowState::Normal) w->normalRect = w->rect;
      moved = newRect.left != w->rect.left || newRect.top != w->rect.top;
      sized = newRect.right - newRect.left != w->Width() || newRect.bottom - newRect.top != w->Height();
      w->rect = newRect;
      w->maxPosition = POINT{newRect.left, newRect.top};
    } else if (target == ShowState::Normal) {
      RECT r = w->normalRect;
      moved = r.left != w->rect.left || r.top != w->rect.top;
      sized = r.right - r.left != w->Width() || r.bottom - r.top != w->Height();
      w->rect = r;
    } else {  // minimized
      w->restoreToMaximized = before == ShowState::Maximized;
      // The rectangle does not change on minimizing, so the flag is forced to make AfterGeometry
      // drop the picture and report a size change.
      sized = true;
    }
    w->showState = target;
  }
  {
    std::lock_guard<std::mutex> lock(UiState().mu);
    Window* w = FindLocked(h);
    if (!w) return wasVisible;
    w->visible = true;
    RepaintPendingSubtreeLocked(*w);
    MarkPresentLocked(h);
  }
  if (!wasVisible) Notify(h, DisplayBackend::kShown | DisplayBackend::kGeometry);
  if (target != before) Notify(h, DisplayBackend::kShowState);
  // Runs once showState and visible are stored, so a size handler that queries the window sees its
  // new state.
  if (moved || sized) AfterGeometry(h, moved, sized, true);
  if (target == ShowState::Minimized) {
    ActivateNextAfter(h);
  } else if (activate) {
    Activate(h, WA_ACTIVE);
  }
  return wasVisible ? TRUE : FALSE;
}

// The null window to insert after has no effect, because SWP_NOZORDER skips the stacking step.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Works in a fixed order: rectangle, stacking, frame, then the geometry messages, and last
// showing, hiding or activating. Handlers of the size message therefore find position and stacking
// already updated.
BOOL SetWindowPos(HWND h, HWND after, int x, int y, int cx, int cy, UINT flags) {
  if (!CheckOwner(h, "SetWindowPos")) return FALSE;
  bool top;
  RECT cur;
  {
    std::lock_guard<std::mutex> lock(UiState().mu);
    Window* w = FindLocked(h);
    top = w->TopLevel();
    cur = w->rect;
  }
  RECT r = cur;
  // The move shifts the whole rectangle, then the size is measured from the new corner. From
  // {10,20,110,70} with x=50, y=60, cx=200, cy=80 it becomes {50,60,150,110} and then
  // {50,60,250,140}. Negative sizes count as 0.
  if (!(flags & SWP_NOMOVE)) OffsetRect(&r, x - cur.left, y - cur.top);
  if (!(flags & SWP_NOSIZE)) {
    r.right = r.left + std::max(0, cx);
    r.bottom = r.top + std::max(0, cy);
  }
  bool moved = false, sized = false;
  SetRectInternal(h, r, &moved, &sized);

  if (!(flags & SWP_NOZORDER)) {
    bool topmostChanged = false;
    {
      std::lock_guard<std::mutex> lock(UiState().mu);
      Window* w = FindLocked(h);
      std::vector<HWND>* sib = w ? SiblingsLocked(*w) : nullptr;
      if (sib) {
        // Lists run from top to bottom, so the front is the highest window. HWND_TOP leaves the
        // topmost bit as it is, while HWND_BOTTOM also clears it.
        if (top) {
          bool wasTopmost = IsTopmost(*w);
          if (after == HWND_TOPMOST) {
            w->exStyle |= WS_EX_TOPMOST;
            FrontOfBandLocked(*w);
          } else if (after == HWND_NOTOPMOST) {
            w->exStyle &= ~WS_EX_TOPMOST;
            FrontOfBandLocked(*w);
          } else if (after == HWND_TOP) {
            FrontOfBandLocked(*w);
          } else if (after == HWND_BOTTOM) {
            w->exStyle &= ~WS_EX_TOPMOST;
            EraseFrom(*sib, h);
            sib->push_back(h);
            KeepOwnedAboveOwnersLocked();
          } else if (FindLocked(after) && after != h) {
            EraseFrom(*sib, h);
            // The search follows the erase because erasing shifts positions. In the list 1,2,3,
            // placing 1 after 3 gives 2,3 and then 2,3,1. A window that is not in this list sends
            // h to the end.
            auto it = std::find(sib->begin(), sib->end(), after);
            sib->insert(it == sib->end() ? sib->end() : it + 1, h);
            KeepOwnedAboveOwnersLocked();
          }
          topmostChanged = wasTopmost != IsTopmost(*w);
        } else {
          // Children have no topmost band, so both topmost values simply mean the front, as does
          // an unknown handle.
          EraseFrom(*sib, h);
          if (after == HWND_BOTTOM) {
            sib->push_back(h);
          } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST || !FindLocked(after)) {
            sib->insert(sib->begin(), h);
          } else {
            auto it = std::find(sib->begin(), sib->end(), after);
            sib->insert(it == sib->end() ? sib->end() : it + 1, h);
          }
        }
        MarkPresentLocked(h);
      }
    }
    Notify(h, DisplayBackend::kZOrder | (topmostChanged ? DisplayBackend::kStyle : 0u));
  }
  // Repaints even if the rectangle is the same, a case in which AfterGeometry returns at once.
  if (flags & SWP_FRAMECHANGED) {
    std::lock_guard<std::mutex> lock(UiState().mu);
    if (Window* w = FindLocked(h)) InvalidateLocked(*w, nullptr, true);
  }
  AfterGeometry(h, moved, sized, !(flags & SWP_NOREDRAW));
  // SWP_SHOWWINDOW wins when both show and hide are given. Without either, only a visible
  // top-level window is activated, and only if SWP_NOACTIVATE is absent.
  if (flags & SWP_SHOWWINDOW) {
    ShowWindow(h, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  } else if (flags & SWP_HIDEWINDOW) {
    ShowWindow(h, SW_HIDE);
  } else if (top && !(flags & SWP_NOACTIVATE) && IsWindowVisible(h)) {
    Activate(h, WA_ACTIVE);
  }
  return TRUE;
}

// SWP_NOACTIVATE is left out, so a visible top-level window is activated as well as raised.
BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  if (!rect) return FALSE;
  if (hwnd == Desktop()) {
    *rect = win32::ScreenRect();
    return TRUE;
  }
  std::lock_guard<std::mutex> lock(UiState().mu);
  Window* w = FindLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The stored rectangle of a child is relative to its parent, so the corner has to be worked out
  // in screen coordinates.
  POINT o = ScreenOriginLocked(*w);
  *rect = RECT{o.x, o.y, o.x + w->Width(), o.y + w->Height()};
  return TRUE;
}

// No frame is subtracted: the client area is the whole window moved to 0,0. A window at
// {100,50,500,350} gives {0,0,400,300}. It takes the lock through GetWindowRect, so the caller
// must not hold it.
BOOL GetClientRect(HWND hwnd, RECT* rect) {
  if (!rect) return FALSE;
  RECT r;
  if (!GetWindowRect(hwnd, &r)) return FALSE;
  *rect = RECT{0, 0, r.right - r.left, r.bottom - r.top};
  return TRUE;
}

namespace {
// Null and the desktop both stand for screen coordinates, with origin 0,0. That lets
// MapWindowPoints convert to or from the screen; only an unknown handle fails.
bool Origin(HWND h, POINT* out) {
  if (!h || h == Desktop()) {
    *out = POINT{0, 0};
    return true;
  }
  std::lock_guard<std::mutex> lock(UiState().mu);
  Window* w = FindLocked(h);
  if (!w) return false;
  *out = ScreenOriginLocked(*w);
  return true;
}
}  // namespace

// For a window whose corner is at 100,50 on the screen, the point 5,5 becomes 105,55.
BOOL ClientToScreen(HWND hwnd, POINT* pt) {
  POINT o;
  if (!pt || !Origin(hwnd, &o)) return FALSE;
  pt->x += o.x;
  pt->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* pt) {
  POINT o;
  if (!pt || !Origin(hwnd, &o)) return FALSE;
  pt->x -= o.x;
  pt->y -= o.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  POINT a, b;
  if (!Origin(from, &a) || !Origin(to, &b)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // One shift serves all points. From an origin of 100,50 to one of 30,20 it is 70,30, so 5,5
  // becomes 75,35.
  int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  // Each half keeps only 16 bits. A result of 0 can also mean that the origins coincide; the last
  // error is set only on failure.
  return MAKELONG(dx, dy);
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* p) {
  if (!p) return FALSE;
  std::lock_guard<std::mutex> lock(UiState().mu);
  Window* w = FindLocked(hwnd);
  if (!w) return FALSE;
  p->flags = 0;
  p->showCmd = w->showState == ShowState::Minimized   ? SW_SHOWMINIMIZED
               : w->showState == ShowState::Maximized ? SW_SHOWMAXIMIZED
                                                      : SW_SHOWNORMAL;
  // Outside the normal state rect may hold the maximized rectangle, so the saved one is reported.
  p->rcNormalPosition = w->showState == ShowState::Normal ? w->rect : w->normalRect;
  p->ptMinPosition = w->minPosition;
  p->ptMaxPosition = w->maxPosition;
  return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* p) {
  if (!p || !CheckOwner(hwnd, "SetWindowPlacement")) return FALSE;
  bool normal;
  {
    std::lock_guard<std::mutex> lock(UiState().mu);
    Window* w = FindLocked(hwnd);
    // Stored before the show command below, because ShowWindow takes normalRect when it returns a
    // window to normal.
    w->normalRect = p->rcNormalPosition;
    w->minPosition = p->ptMinPosition;
    normal = w->showState == ShowState::Normal;
  }
  // A window already in the normal state must be moved here: ShowWindow would find target and
  // current state equal and leave the rectangle alone.
  if (normal) {
    const RECT& r = p->rcNormalPosition;
    SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  switch (p->showCmd) {
    case SW_HIDE:
      ShowWindow(hwnd, SW_HIDE);
      break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
      ShowWindow(hwnd, SW_SHOWMINIMIZED);
      break;
    case SW_SHOWMAXIMIZED:
      ShowWindow(hwnd, SW_SHOWMAXIMIZED);
      break;
    default:
      ShowWindow(hwnd, SW_SHOWNORMAL);
      break;
  }
  return TRUE;
}

namespace {
// The point is in the coordinates of rect, and the region's are relative to the window's corner.
// For {10,10,110,60}, 109,20 is inside and tests the region at 99,10; 110,20 misses, since the
// right and bottom edges are excluded.
bool HitsLocked(const Window& w, POINT pInParent) {
  if (!PtInRect(&w.rect, pInParent)) return false;
  if (w.region) return w.region->Contains(pInParent.x - w.rect.left, pInParent.y - w.rect.top);
  return true;
}

// Children are tried from the top down and the first hit wins, its point shifted into that child's
// coordinates for the next level. Hidden and disabled children are passed over, so the point falls
// to whatever lies behind them, in the end to the window itself.
HWND DeepestLocked(Window& w, POINT pInWindow) {
  for (HWND c : w.children) {
    Window* cw = FindLocked(c);
    if (!cw || !cw->visible || !cw->enabled) continue;
    if (HitsLocked(*cw, pInWindow)) {
      return DeepestLocked(*cw, POINT{pInWindow.x - cw->rect.left, pInWindow.y - cw->rect.top});
    }
  }
  return w.handle;
}
}  // namespace

HWND WindowFromPoint(POINT pt) {
  std::lock_guard<std::mutex> lock(UiState().mu);
  for (HWND h : UiState().topLevels) {
    Window* w = FindLocked(h);
    // A minimized window keeps its rectangle and would still catch points if it were not skipped.
    if (!w || !w->visible || w->showState == ShowState::Minimized) continue;
    if (HitsLocked(*w, pt)) return DeepestLocked(*w, POINT{pt.x - w->rect.left, pt.y - w->rect.top});
  }
  return nullptr;
}

// Looks only at direct children and, unlike WindowFromPoint, counts disabled ones. The point is in
// the parent's coordinates; inside the parent but on no child the answer is the parent, outside it
// is null.
HWND ChildWindowFromPoint(HWND parent, POINT pt) {
  std::lock_guard<std::mutex> lock(UiState().mu);
  Window* p = FindLocked(parent);
  if (!p) return nullptr;
  RECT client{0, 0, p->Width(), p->Height()};
  if (!PtInRect(&client, pt)) return nullptr;
  for (HWND c : p->children) {
    Window* cw = FindLocked(c);
    if (cw && cw->visible && HitsLocked(*cw, pt)) return c;
  }
  return parent;
}
