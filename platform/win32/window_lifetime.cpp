// Creating and destroying windows, and what a window's handle says about it.
#include "platform/win32/window.h"

#include <algorithm>

#include "platform/win32/input.h"
#include "platform/win32/message.h"
#include "platform/win32/window_internal.h"

namespace win32::ui {
namespace {

// Creates windows, tears them down and answers simple questions about a handle. Creation enters
// the window in the UiState() tables first, then sends the creation messages, tells the display
// backend and shows the window. Destruction marks the whole subtree, destroys owned windows, gives
// up activation and focus, then sends WM_DESTROY and WM_NCDESTROY in two passes, removing each
// window after the second. Messages go out without UiState().mu held, so handlers can call back,
// and windows are looked up again afterwards.
void MarkSubtreeDestroyingLocked(Window& w) {
  w.destroying = true;
  for (HWND c : w.children)
    if (Window* cw = FindLocked(c)) MarkSubtreeDestroyingLocked(*cw);
}

// Removes the window from the table after WM_NCDESTROY; no message follows.
void RemoveLocked(Window& w) {
  w.destroyed = true;
  if (w.parent) {
    if (Window* p = FindLocked(w.parent)) EraseFrom(p->children, w.handle);
  }
  EraseFrom(UiState().topLevels, w.handle);
  UiState().presentPending.erase(w.handle);
  auto& hk = UiState().hotKeys;
  hk.erase(std::remove_if(hk.begin(), hk.end(), [&](const HotKey& k) { return k.hwnd == w.handle; }), hk.end());
  if (UiState().focus == w.handle) UiState().focus = nullptr;
  if (UiState().capture == w.handle) UiState().capture = nullptr;
  if (w.layer) {
    DestroyLayer(w.layer);
    w.layer = nullptr;
  }
  if (w.region) {
    DeleteRegion(w.region);
    w.region = nullptr;
  }
  // Must come last: the table's reference may be the only one left, so w may be gone after this.
  UiState().windows.erase(FromHandle(w.handle));
}

void SendDestroyTree(HWND h) {
  CallProc(h, WM_DESTROY, 0, 0);
  // The list is read after the parent's handler has run, and copied, since handlers may add or
  // destroy children.
  std::vector<HWND> kids;
  {
    std::lock_guard<std::mutex> lock(UiState().mu);
    if (Window* w = FindLocked(h)) kids = w->children;
  }
  for (HWND c : kids) SendDestroyTree(c);
}

// Works from the leaves up, so a parent's WM_NCDESTROY comes after its children have left the
// table. Timers go before the message, and the input code is told once the handle is out of the
// table.
void NcDestroyTree(HWND h, const std::shared_ptr<ThreadQueue>& q) {
  std::vector<HWND> kids;
  {
    std::lock_guard<std::mutex> lock(UiState().mu);
    if (Window* w = FindLocked(h)) kids = w->children;
  }
  for (HWND c : kids) NcDestroyTree(c, q);
  KillWindowTimers(*q, h);
  CallProc(h, WM_NCDESTROY, 0, 0);
  {
    std::lock_guard<std::mutex> lock(UiState().mu);
    if (Window* w = FindLocked(h)) RemoveLocked(*w);
  }
  InputWindowGone(h);
}

// CW_USEDEFAULT in x or width decides its pair, whatever y or height holds. With a work area of
// 0,0 to 1920,1040, an overlapped window with both defaults gets 0,0 to 1440,780; a child or popup
// gets an empty rectangle at 0,0. Negative sizes become 0.
RECT DefaultRect(DWORD style, HWND parent, int x, int y, int w, int h) {
  bool overlapped = !(style & (WS_CHILD | WS_POPUP)) && !parent;
  RECT work = win32::WorkArea();
  if (x == CW_USEDEFAULT) {
    x = overlapped ? work.left : 0;
    y = overlapped ? work.top : 0;
  } else if (y == CW_USEDEFAULT) {
    y = 0;
  }
  if (w == CW_USEDEFAULT) {
    w = overlapped ? (work.right - work.left) * 3 / 4 : 0;
    h = overlapped ? (work.bottom - work.top) * 3 / 4 : 0;
  } else if (h == CW_USEDEFAULT) {
    h = 0;
  }
  return RECT{x, y, x + std::max(0, w), y + std::max(0, h)};
}

}  // namespace
}  // namespace win32::ui

using namespace win32::ui;
using win32::DisplayBackend;

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  auto queue = CurrentQueue();
  bool messageOnly = parent == HWND_MESSAGE;
  HWND handle;
  RECT rect;
  bool child = (style & WS_CHILD) && !messageOnly;
  {
    std::unique_lock<std::mutex> lock(UiState().mu);
    auto it = UiState().classes.find(LowerName(className));
    if (it == UiState().classes.end()) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    // A reference of its own keeps the class alive if its name is unregistered while the lock is
    // released below.
    std::shared_ptr<WindowClass> cls = it->second;
    HWND owner = nullptr;
    if (child) {
      Window* p = FindLocked(parent);
      if (!p) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      if (p->thread != ThisThread()) {
        lock.unlock();
        CheckOwner(parent, "CreateWindowExW (parent)");
        return nullptr;
      }
    } else if (parent && !messageOnly && parent != Desktop()) {
      // Ownership is between top-level windows, so a child passed as parent stands for its root.
      owner = RootLocked(parent);
      if (!owner) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
    }
    lock.unlock();
    rect = DefaultRect(style, child ? parent : owner, x, y, width, height);
    lock.lock();
    auto w = std::make_shared<Window>();
    handle = ToHandle(UiState().nextHandle++);
    w->handle = handle;
    w->cls = cls;
    w->title = title ? title : L"";
    // The stored style starts without the state bits; enabled is kept in its own field, and
    // showing waits until the creation messages have succeeded.
    w->style = style & ~(WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE);
    w->exStyle = exStyle;
    w->proc = cls->proc;
    // For a child, the menu argument carries its control id.
    w->id = child ? reinterpret_cast<LONG_PTR>(menu) : 0;
    w->parent = child ? parent : nullptr;
    w->owner = owner;
    w->messageOnly = messageOnly;
    w->rect = rect;
    w->normalRect = rect;
    w->enabled = !(style & WS_DISABLED);
    w->queue = queue;
    w->thread = ThisThread();
    w->invalid = true;
    w->erase = true;
    w->update = RECT{0, 0, w->Width(), w->Height()};
    UiState().windows[FromHandle(handle)] = w;
    if (child) {
      FindLocked(parent)->children.insert(FindLocked(parent)->children.begin(), handle);
    } else if (!messageOnly) {
      FrontOfBandLocked(*w);
    }
  }
  CREATESTRUCTW cs;
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  // Handlers get the resolved position and size, so CW_USEDEFAULT doesn't reach them in these
  // fields.
  cs.x = rect.left;
  cs.y = rect.top;
  cs.cx = rect.right - rect.left;
  cs.cy = rect.bottom - rect.top;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = title;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  // A refusal here ends with WM_NCDESTROY alone, while -1 from WM_CREATE goes through
  // DestroyWindow and so sends WM_DESTROY too.
  if (!CallProc(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    CallProc(handle, WM_NCDESTROY, 0, 0);
    std::lock_guard<std::mutex> lock(UiState().mu);
    if (Window* w = FindLocked(handle)) RemoveLocked(*w);
    return nullptr;
  }
  if (CallProc(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  // A WM_CREATE handler may destroy its own window and still return success.
  if (!IsWindow(handle)) return nullptr;
  SendSizeMove(handle, true, true);
  bool top;
  {
    std::lock_guard<std::mutex> lock(UiState().mu);
    Window* w = FindLocked(handle);
    top = w && w->TopLevel();
  }
  if (top) NotifyAdded(handle, false);
  if (style & WS_VISIBLE) ShowWindow(handle, (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOW);
  // Applied again, because a handler may have enabled the window during creation.
  if (style & WS_DISABLED) {
    std::lock_guard<std::mutex> lock(UiState().mu);
    if (Window* w = FindLocked(handle)) w->enabled = false;
  }
  return handle;
}

BOOL DestroyWindow(HWND h) {
  if (!CheckOwner(h, "DestroyWindow")) return FALSE;
  std::vector<HWND> owned;
  std::vector<HWND> subtree;
  bool wasTop, wasActive;
  auto queue = CurrentQueue();
  {
    std::lock_guard<std::mutex> lock(UiState().mu);
    Window* w = FindLocked(h);
    // A handler that calls DestroyWindow on a window already going down ends here, which stops
    // endless recursion.
    if (w->destroying) return TRUE;
    MarkSubtreeDestroyingLocked(*w);
    // Copied to a list first, because destroying an owned window erases it from the table being
    // walked.
    for (auto& [k, o] : UiState().windows)
      if (!o->destroyed && o->owner == h) owned.push_back(o->handle);
    wasTop = w->TopLevel();
    wasActive = UiState().active == h;
    CollectSubtreeLocked(*w, subtree);
    if (w->visible) {
      w->visible = false;
      if (w->parent) MarkPresentLocked(w->parent);
    }
    if (UiState().capture && std::find(subtree.begin(), subtree.end(), UiState().capture) != subtree.end())
      UiState().capture = nullptr;
  }
  // By now h is marked as destroying, so an active owned window doesn't hand activation back to
  // it.
  for (HWND o : owned) DestroyWindow(o);
  if (wasTop) Notify(h, DisplayBackend::kHidden);
  if (wasActive) ActivateNextAfter(h);
  HWND focus = GetFocus();
  if (focus && std::find(subtree.begin(), subtree.end(), focus) != subtree.end()) {
    std::lock_guard<std::mutex> lock(UiState().mu);
    UiState().focus = nullptr;
  }
  // For A with child B: WM_DESTROY goes to A, then B; then WM_NCDESTROY goes to B, then A.
  SendDestroyTree(h);
  NcDestroyTree(h, queue);
  if (wasTop) {
    if (DisplayBackend* b = BackendHere()) b->TopLevelRemoved(h);
  }
  {
    std::lock_guard<std::mutex> lock(UiState().mu);
    if (UiState().active == h) UiState().active = nullptr;
  }
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  if (hwnd == Desktop()) return TRUE;
  std::lock_guard<std::mutex> lock(UiState().mu);
  return FindLocked(hwnd) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  if (hwnd == Desktop()) return TRUE;
  std::lock_guard<std::mutex> lock(UiState().mu);
  Window* w = FindLocked(hwnd);
  return w && VisibleLocked(*w) ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  std::lock_guard<std::mutex> lock(UiState().mu);
  Window* w = FindLocked(hwnd);
  return w && w->enabled ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
  std::lock_guard<std::mutex> lock(UiState().mu);
  Window* w = FindLocked(hwnd);
  return w && w->showState == ShowState::Minimized ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
  std::lock_guard<std::mutex> lock(UiState().mu);
  Window* w = FindLocked(hwnd);
  return w && w->showState == ShowState::Maximized ? TRUE : FALSE;
}

BOOL IsChild(HWND parent, HWND hwnd) {
  std::lock_guard<std::mutex> lock(UiState().mu);
  Window* w = FindLocked(hwnd);
  // The search starts at the window's parent, so a window isn't its own child.
  return w && w->parent && InSubtreeLocked(parent, w->parent) ? TRUE : FALSE;
}
