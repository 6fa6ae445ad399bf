// The window table: classes, creation, destruction, geometry, z-order, styles, activation,
// focus and invalidation.
#include "platform/win32/window.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32/gdi.h"
#include "platform/win32/input.h"
#include "platform/win32/message.h"
#include "platform/win32/text.h"
#include "platform/win32/ui_internal.h"

namespace win32::ui {

namespace {

constexpr uintptr_t kDesktopHandle = 0x10000;
HWND Desktop() { return ToHandle(kDesktopHandle); }

std::mutex g_violationMu;
ThreadViolationHandler g_violationHandler;

std::wstring LowerName(LPCWSTR s) { return s ? AsciiLower(s) : std::wstring(); }

bool IsTopmost(const Window& w) { return (w.exStyle & WS_EX_TOPMOST) != 0; }

std::vector<HWND>* SiblingsLocked(Window& w) {
  if (w.parent) {
    Window* p = FindLocked(w.parent);
    return p ? &p->children : nullptr;
  }
  if (w.messageOnly) return nullptr;
  return &UiState().topLevels;
}

void EraseFrom(std::vector<HWND>& v, HWND h) { v.erase(std::remove(v.begin(), v.end(), h), v.end()); }

// Owned windows stay above their owner, and the windows of a topmost owner are topmost too.
void KeepOwnedAboveOwnersLocked() {
  auto& list = UiState().topLevels;
  for (size_t pass = 0; pass < list.size() + 1; ++pass) {
    bool moved = false;
    for (size_t i = 0; i < list.size(); ++i) {
      Window* w = FindLocked(list[i]);
      if (!w || !w->owner) continue;
      Window* o = FindLocked(w->owner);
      if (!o) continue;
      if (IsTopmost(*o)) w->exStyle |= WS_EX_TOPMOST;
      auto oi = std::find(list.begin(), list.end(), w->owner) - list.begin();
      if (static_cast<size_t>(oi) < i) {  // owner is in front of its owned window
        HWND h = list[i];
        list.erase(list.begin() + i);
        list.insert(list.begin() + oi, h);
        moved = true;
      }
    }
    if (!moved) break;
  }
}

// Places a top-level window at the front of its band (topmost windows or the others).
void FrontOfBandLocked(Window& w) {
  auto& list = UiState().topLevels;
  EraseFrom(list, w.handle);
  size_t pos = 0;
  if (!IsTopmost(w)) {
    while (pos < list.size()) {
      Window* o = FindLocked(list[pos]);
      if (!o || !IsTopmost(*o)) break;
      ++pos;
    }
  }
  list.insert(list.begin() + pos, w.handle);
  KeepOwnedAboveOwnersLocked();
}

void MarkSubtreeDestroyingLocked(Window& w) {
  w.destroying = true;
  for (HWND c : w.children)
    if (Window* cw = FindLocked(c)) MarkSubtreeDestroyingLocked(*cw);
}

void CollectSubtreeLocked(Window& w, std::vector<HWND>& out) {
  out.push_back(w.handle);
  for (HWND c : w.children)
    if (Window* cw = FindLocked(c)) CollectSubtreeLocked(*cw, out);
}

bool InSubtreeLocked(HWND root, HWND h) {
  for (Window* w = FindLocked(h); w; w = FindLocked(w->parent))
    if (w->handle == root) return true;
  return false;
}

void RepaintPendingSubtreeLocked(Window& w) {
  if (w.invalid) AddPaintPendingLocked(w);
  for (HWND c : w.children)
    if (Window* cw = FindLocked(c)) RepaintPendingSubtreeLocked(*cw);
}

void InvalidateLocked(Window& w, const RECT* rc, bool erase) {
  RECT client{0, 0, w.Width(), w.Height()};
  RECT r = client;
  if (rc && !IntersectRect(&r, rc, &client)) return;
  if (IsRectEmpty(&r)) return;
  if (w.invalid) {
    UnionRect(&w.update, &w.update, &r);
  } else {
    w.update = r;
  }
  w.invalid = true;
  w.erase = w.erase || erase;
  ++w.invalidGeneration;
  AddPaintPendingLocked(w);
}

// Calls the backend about a top-level window of the calling thread.
void Notify(HWND h, unsigned changes) {
  DisplayBackend* b = BackendHere();
  if (!b) return;
  {
    std::lock_guard<std::mutex> lock(UiState().mu);
    Window* w = FindLocked(h);
    if (!w || !w->TopLevel() || w->thread != ThisThread()) return;
  }
  b->TopLevelChanged(h, changes);
}

void NotifyAdded(HWND h, bool visible) {
  if (DisplayBackend* b = BackendHere()) {
    b->TopLevelAdded(h);
    if (visible) b->TopLevelChanged(h, DisplayBackend::kShown | DisplayBackend::kGeometry);
  }
}

LPARAM PackPoint(int x, int y) { return MAKELPARAM(x, y); }

void SendSizeMove(HWND h, bool moved, bool sized) {
  RECT r;
  ShowState state;
  {
    std::lock_guard<std::mutex> lock(UiState().mu);
    Window* w = FindLocked(h);
    if (!w) return;
    r = w->rect;
    state = w->showState;
  }
  if (moved) CallProc(h, WM_MOVE, 0, PackPoint(r.left, r.top));
  if (sized) {
    WPARAM kind = state == ShowState::Maximized ? SIZE_MAXIMIZED
                  : state == ShowState::Minimized ? SIZE_MINIMIZED
                                                   : SIZE_RESTORED;
    CallProc(h, WM_SIZE, kind, PackPoint(r.right - r.left, r.bottom - r.top));
  }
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
  UiState().windows.erase(FromHandle(w.handle));
}

void SendDestroyTree(HWND h) {
  CallProc(h, WM_DESTROY, 0, 0);
  std::vector<HWND> kids;
  {
    std::lock_guard<std::mutex> lock(UiState().mu);
    if (Window* w = FindLocked(h)) kids = w->children;
  }
  for (HWND c : kids) SendDestroyTree(c);
}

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
    if (!focusInside && IsWindow(h) && GetActiveWindow() == h) SetFocus(h);
  } else {
    SetFocus(nullptr);
  }
}

bool Activatable(const Window& w, HWND leaving) {
  return w.handle != leaving && w.TopLevel() && !w.destroying && w.visible && w.enabled &&
         w.showState != ShowState::Minimized && w.thread == ThisThread();
}

}  // namespace

State& UiState() {
  static State* state = new State;  // never destroyed: detached threads may post at exit
  return *state;
}

DWORD ThisThread() {
  thread_local DWORD id = static_cast<DWORD>(syscall(SYS_gettid));
  return id;
}

Window* FindLocked(HWND hwnd) {
  if (!hwnd) return nullptr;
  auto it = UiState().windows.find(FromHandle(hwnd));
  if (it == UiState().windows.end() || it->second->destroyed) return nullptr;
  return it->second.get();
}

WindowPtr Find(HWND hwnd) {
  std::lock_guard<std::mutex> lock(UiState().mu);
  auto it = UiState().windows.find(FromHandle(hwnd));
  if (it == UiState().windows.end() || it->second->destroyed) return nullptr;
  return it->second;
}

HWND RootLocked(HWND hwnd) {
  Window* w = FindLocked(hwnd);
  while (w && w->parent) {
    Window* p = FindLocked(w->parent);
    if (!p) break;
    w = p;
  }
  return w ? w->handle : nullptr;
}

POINT ScreenOriginLocked(const Window& w) {
  POINT p{w.rect.left, w.rect.top};
  for (Window* a = FindLocked(w.parent); a; a = FindLocked(a->parent)) {
    p.x += a->rect.left;
    p.y += a->rect.top;
  }
  return p;
}

bool VisibleLocked(const Window& w) {
  if (!w.visible) return false;
  for (Window* a = FindLocked(w.parent); a; a = FindLocked(a->parent))
    if (!a->visible) return false;
  return true;
}

void MarkPresentLocked(HWND hwnd) {
  HWND root = RootLocked(hwnd);
  Window* w = FindLocked(root);
  if (!w || !w->TopLevel()) return;
  if (UiState().presentPending.insert(root).second) w->queue->Wake();
}

void AddPaintPendingLocked(Window& w) {
  auto& pending = w.queue->paintPending;
  if (std::find(pending.begin(), pending.end(), w.handle) == pending.end()) pending.push_back(w.handle);
  w.queue->Wake();
}

DisplayBackend* BackendHere() {
  State& s = UiState();
  if (!s.backend || s.backendThread != ThisThread()) return nullptr;
  return s.backend.get();
}

std::mutex& BackendWakeMutex() {
  static auto* mu = new std::mutex;
  return *mu;
}

void ThreadViolation(const std::string& message) {
  ThreadViolationHandler handler;
  {
    std::lock_guard<std::mutex> lock(g_violationMu);
    handler = g_violationHandler;
  }
  if (handler) {
    handler(message);
    return;
  }
  std::fprintf(stderr, "sentrella: %s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

bool CheckOwner(HWND hwnd, const char* what) {
  DWORD owner;
  {
    std::lock_guard<std::mutex> lock(UiState().mu);
    Window* w = FindLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    owner = w->thread;
  }
  if (owner == ThisThread()) return true;
  SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
#if SENTRELLA_CHECKS
  ThreadViolation(std::string(what) + " called on thread " + std::to_string(ThisThread()) +
                  " for a window of thread " + std::to_string(owner));
#else
  (void)what;
#endif
  return false;
}

LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowPtr keep;
  WNDPROC proc;
  {
    std::lock_guard<std::mutex> lock(UiState().mu);
    auto it = UiState().windows.find(FromHandle(hwnd));
    if (it == UiState().windows.end() || it->second->destroyed) return 0;
    keep = it->second;
    proc = keep->proc;
    if (msg == WM_CLOSE) keep->lastCloseCode = wParam;
  }
  if (keep->thread != ThisThread()) {
    if (!CheckOwner(hwnd, "a window procedure")) return 0;
  }
  return proc ? proc(hwnd, msg, wParam, lParam) : DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace win32::ui

using namespace win32::ui;
using win32::DisplayBackend;

namespace win32 {

void SetScreen(int width, int height, const RECT& workArea) {
  std::lock_guard<std::mutex> lock(UiState().mu);
  UiState().screenWidth = width;
  UiState().screenHeight = height;
  UiState().workArea = workArea;
}

RECT ScreenRect() {
  std::lock_guard<std::mutex> lock(UiState().mu);
  return RECT{0, 0, UiState().screenWidth, UiState().screenHeight};
}

RECT WorkArea() {
  std::lock_guard<std::mutex> lock(UiState().mu);
  return UiState().workArea;
}

void SetThreadViolationHandler(ThreadViolationHandler handler) {
  std::lock_guard<std::mutex> lock(g_violationMu);
  g_violationHandler = std::move(handler);
}

void ReportThreadViolation(const std::string& message) { ui::ThreadViolation(message); }

DWORD CurrentThreadId() { return ThisThread(); }

}  // namespace win32

namespace {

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
    if (!next) UiState().active = nullptr;
  }
  if (next) {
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

// Finishes a size or position change: drops the picture of a resized window, repaints,
// tells the window and the backend.
void AfterGeometry(HWND h, bool moved, bool sized, bool redraw) {
  if (!moved && !sized) return;
  {
    std::lock_guard<std::mutex> lock(UiState().mu);
    Window* w = FindLocked(h);
    if (!w) return;
    if (sized) {
      if (w->layer) {
        DestroyLayer(w->layer);
        w->layer = nullptr;
      }
      InvalidateLocked(*w, nullptr, true);
    } else if (redraw) {
      MarkPresentLocked(h);
    }
    MarkPresentLocked(h);
  }
  SendSizeMove(h, moved, sized);
  Notify(h, DisplayBackend::kGeometry);
}

bool SetRectInternal(HWND h, const RECT& r, bool* moved, bool* sized) {
  std::lock_guard<std::mutex> lock(UiState().mu);
  Window* w = FindLocked(h);
  if (!w) return false;
  *moved = r.left != w->rect.left || r.top != w->rect.top;
  *sized = (r.right - r.left) != w->Width() || (r.bottom - r.top) != w->Height();
  w->rect = r;
  if (w->showState == ShowState::Normal) w->normalRect = r;
  return true;
}

}  // namespace

// ---- Classes --------------------------------------------------------------------------------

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
  out->lpszClassName = it->second->name.c_str();
  return TRUE;
}

int GetClassNameW(HWND hwnd, LPWSTR buf, int size) {
  std::lock_guard<std::mutex> lock(UiState().mu);
  Window* w = FindLocked(hwnd);
  if (!w || !buf || size <= 0) return 0;
  int n = std::min<int>(size - 1, static_cast<int>(w->cls->name.size()));
  std::wmemcpy(buf, w->cls->name.data(), n);
  buf[n] = 0;
  return n;
}

// ---- Creation and destruction ---------------------------------------------------------------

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
    w->style = style & ~(WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE);
    w->exStyle = exStyle;
    w->proc = cls->proc;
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
  cs.x = rect.left;
  cs.y = rect.top;
  cs.cx = rect.right - rect.left;
  cs.cy = rect.bottom - rect.top;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = title;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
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
    if (w->destroying) return TRUE;
    MarkSubtreeDestroyingLocked(*w);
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
  for (HWND o : owned) DestroyWindow(o);
  if (wasTop) Notify(h, DisplayBackend::kHidden);
  if (wasActive) ActivateNextAfter(h);
  HWND focus = GetFocus();
  if (focus && std::find(subtree.begin(), subtree.end(), focus) != subtree.end()) {
    std::lock_guard<std::mutex> lock(UiState().mu);
    UiState().focus = nullptr;
  }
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
  return w && w->parent && InSubtreeLocked(parent, w->parent) ? TRUE : FALSE;
}

// ---- Window procedures ----------------------------------------------------------------------

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, msg, wParam, lParam) : DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE:
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          SendMessageW(hwnd, WM_CLOSE, 0, 0);
          break;
        case SC_MINIMIZE:
          ShowWindow(hwnd, SW_MINIMIZE);
          break;
        case SC_MAXIMIZE:
          ShowWindow(hwnd, SW_MAXIMIZE);
          break;
        case SC_RESTORE:
          ShowWindow(hwnd, SW_RESTORE);
          break;
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush = nullptr;
      {
        std::lock_guard<std::mutex> lock(UiState().mu);
        if (Window* w = FindLocked(hwnd)) brush = w->cls->background;
      }
      if (!brush) return 0;
      RECT rc;
      GetClientRect(hwnd, &rc);
      FillRect(reinterpret_cast<HDC>(wParam), &rc, brush);
      return 1;
    }
    case WM_NCHITTEST: {
      RECT rc;
      if (!GetWindowRect(hwnd, &rc)) return HTNOWHERE;
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      return PtInRect(&rc, pt) ? HTCLIENT : HTNOWHERE;
    }
    case WM_SETCURSOR: {
      HWND parent = nullptr;
      HCURSOR cursor = nullptr;
      {
        std::lock_guard<std::mutex> lock(UiState().mu);
        if (Window* w = FindLocked(hwnd)) {
          parent = w->parent;
          cursor = w->cls->cursor;
        }
      }
      if (parent && SendMessageW(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
      if (LOWORD(lParam) == HTCLIENT) {
        SetCursor(cursor ? cursor : LoadCursorW(nullptr, IDC_ARROW));
        return TRUE;
      }
      return FALSE;
    }
    case WM_RBUTTONUP: {
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ClientToScreen(hwnd, &pt);
      SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(pt.x, pt.y));
      return 0;
    }
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL: {
      HWND parent = nullptr;
      {
        std::lock_guard<std::mutex> lock(UiState().mu);
        if (Window* w = FindLocked(hwnd)) parent = w->parent;
      }
      return parent ? SendMessageW(parent, msg, wParam, lParam) : 0;
    }
    case WM_NCLBUTTONDOWN:
      if (static_cast<LRESULT>(wParam) == HTCAPTION) BeginCaptionDrag(GetAncestor(hwnd, GA_ROOT));
      return 0;
    case WM_NCLBUTTONDBLCLK:
      if (static_cast<LRESULT>(wParam) == HTCAPTION && (GetWindowLongW(hwnd, GWL_STYLE) & WS_MAXIMIZEBOX))
        SendMessageW(hwnd, WM_SYSCOMMAND, IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE, lParam);
      return 0;
    case WM_SYSKEYDOWN:
      if (wParam == 0x73 /* F4 */ && (lParam & (1 << 29))) SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_SETTEXT: {
      {
        std::lock_guard<std::mutex> lock(UiState().mu);
        Window* w = FindLocked(hwnd);
        if (!w) return FALSE;
        w->title = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
      }
      Notify(hwnd, DisplayBackend::kTitle);
      return TRUE;
    }
    case WM_GETTEXT:
      return GetWindowTextW(hwnd, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
      return GetWindowTextLengthW(hwnd);
    case WM_NCACTIVATE:
      return TRUE;
    default:
      return 0;
  }
}

// ---- Placement, size and z-order ------------------------------------------------------------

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
      if (!w) return TRUE;
      w->visible = false;
      if (w->parent) MarkPresentLocked(w->parent);
    }
    Notify(h, DisplayBackend::kHidden);
    ActivateNextAfter(h);
    HWND focus = GetFocus();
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
          area = RECT{0, 0, p ? p->Width() : 0, p ? p->Height() : 0};
        } else {
          area = UiState().workArea;
        }
      }
      mmi.ptMaxPosition = POINT{area.left, area.top};
      mmi.ptMaxSize = POINT{area.right - area.left, area.bottom - area.top};
      mmi.ptMaxTrackSize = mmi.ptMaxSize;
      CallProc(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
      newRect = RECT{mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxPosition.x + mmi.ptMaxSize.x,
                     mmi.ptMaxPosition.y + mmi.ptMaxSize.y};
    }
    std::lock_guard<std::mutex> lock(UiState().mu);
    Window* w = FindLocked(h);
    if (!w) return FALSE;
    if (target == ShowState::Maximized) {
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
  if (moved || sized) AfterGeometry(h, moved, sized, true);
  if (target == ShowState::Minimized) {
    ActivateNextAfter(h);
  } else if (activate) {
    Activate(h, WA_ACTIVE);
  }
  return wasVisible ? TRUE : FALSE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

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
            auto it = std::find(sib->begin(), sib->end(), after);
            sib->insert(it == sib->end() ? sib->end() : it + 1, h);
            KeepOwnedAboveOwnersLocked();
          }
          topmostChanged = wasTopmost != IsTopmost(*w);
        } else {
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
  if (flags & SWP_FRAMECHANGED) {
    std::lock_guard<std::mutex> lock(UiState().mu);
    if (Window* w = FindLocked(h)) InvalidateLocked(*w, nullptr, true);
  }
  AfterGeometry(h, moved, sized, !(flags & SWP_NOREDRAW));
  if (flags & SWP_SHOWWINDOW) {
    ShowWindow(h, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  } else if (flags & SWP_HIDEWINDOW) {
    ShowWindow(h, SW_HIDE);
  } else if (top && !(flags & SWP_NOACTIVATE) && IsWindowVisible(h)) {
    Activate(h, WA_ACTIVE);
  }
  return TRUE;
}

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
  POINT o = ScreenOriginLocked(*w);
  *rect = RECT{o.x, o.y, o.x + w->Width(), o.y + w->Height()};
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  if (!rect) return FALSE;
  RECT r;
  if (!GetWindowRect(hwnd, &r)) return FALSE;
  *rect = RECT{0, 0, r.right - r.left, r.bottom - r.top};
  return TRUE;
}

namespace {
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
  int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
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
    w->normalRect = p->rcNormalPosition;
    w->minPosition = p->ptMinPosition;
    normal = w->showState == ShowState::Normal;
  }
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
bool HitsLocked(const Window& w, POINT pInParent) {
  if (!PtInRect(&w.rect, pInParent)) return false;
  if (w.region) return w.region->Contains(pInParent.x - w.rect.left, pInParent.y - w.rect.top);
  return true;
}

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
    if (!w || !w->visible || w->showState == ShowState::Minimized) continue;
    if (HitsLocked(*w, pt)) return DeepestLocked(*w, POINT{pt.x - w->rect.left, pt.y - w->rect.top});
  }
  return nullptr;
}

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

// ---- Relations ------------------------------------------------------------------------------

HWND SetParent(HWND h, HWND newParent) {
  if (!CheckOwner(h, "SetParent")) return nullptr;
  if (newParent == Desktop()) newParent = nullptr;
  if (newParent && !CheckOwner(newParent, "SetParent (new parent)")) return nullptr;
  HWND old;
  bool wasTop, nowTop, visible, wasActive;
  {
    std::lock_guard<std::mutex> lock(UiState().mu);
    Window* w = FindLocked(h);
    if (newParent && (newParent == h || InSubtreeLocked(h, newParent))) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    old = w->parent;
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
  return (w->style & WS_POPUP) ? w->owner : nullptr;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  std::lock_guard<std::mutex> lock(UiState().mu);
  Window* w = FindLocked(hwnd);
  if (!w) return nullptr;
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
  if (processId) *processId = static_cast<DWORD>(getpid());
  return w->thread;
}

// ---- Styles and values ----------------------------------------------------------------------

namespace {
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
        old = static_cast<LONG_PTR>(StyleLocked(*w));
        DWORD v = static_cast<DWORD>(value);
        bool visible = (v & WS_VISIBLE) != 0;
        if (visible != w->visible) {
          w->visible = visible;
          becameHidden = !visible;
          if (visible) RepaintPendingSubtreeLocked(*w);
          if (w->parent) MarkPresentLocked(w->parent);
          changes |= visible ? DisplayBackend::kShown : DisplayBackend::kHidden;
        }
        w->enabled = !(v & WS_DISABLED);
        w->style = v & ~(WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE);
        MarkPresentLocked(hwnd);
        changes |= DisplayBackend::kStyle;
        break;
      }
      case GWL_EXSTYLE: {
        old = static_cast<LONG_PTR>(w->exStyle);
        DWORD v = (static_cast<DWORD>(value) & ~WS_EX_TOPMOST) | (w->exStyle & WS_EX_TOPMOST);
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
  LONG_PTR v = (index == GWL_STYLE || index == GWL_EXSTYLE) ? static_cast<LONG_PTR>(static_cast<DWORD>(value))
                                                            : static_cast<LONG_PTR>(value);
  return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, v));
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!IsWindow(hwnd)) return FALSE;
  return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextW(HWND hwnd, LPWSTR buf, int size) {
  std::lock_guard<std::mutex> lock(UiState().mu);
  Window* w = FindLocked(hwnd);
  if (!w || !buf || size <= 0) return 0;
  int n = std::min<int>(size - 1, static_cast<int>(w->title.size()));
  std::wmemcpy(buf, w->title.data(), n);
  buf[n] = 0;
  return n;
}

int GetWindowTextLengthW(HWND hwnd) {
  std::lock_guard<std::mutex> lock(UiState().mu);
  Window* w = FindLocked(hwnd);
  return w ? static_cast<int>(w->title.size()) : 0;
}

// ---- Layered windows and regions ------------------------------------------------------------

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags) {
  if (!CheckOwner(hwnd, "SetLayeredWindowAttributes")) return FALSE;
  {
    std::lock_guard<std::mutex> lock(UiState().mu);
    Window* w = FindLocked(hwnd);
    if (!(w->exStyle & WS_EX_LAYERED)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    w->layeredFlags = flags;
    w->colorKey = key;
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

int SetWindowRgn(HWND hwnd, HRGN region, BOOL) {
  if (!CheckOwner(hwnd, "SetWindowRgn")) return 0;
  Region* r = region ? RegionFromHandle(region) : nullptr;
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
  if (old) DeleteRegion(old);
  Notify(hwnd, DisplayBackend::kRegion);
  return 1;
}

int GetWindowRgn(HWND hwnd, HRGN region) {
  Region* dst = RegionFromHandle(region);
  std::lock_guard<std::mutex> lock(UiState().mu);
  Window* w = FindLocked(hwnd);
  if (!w || !dst || !w->region) return RGN_ERROR;
  dst->rect = w->region->rect;
  dst->ellipseWidth = w->region->ellipseWidth;
  dst->ellipseHeight = w->region->ellipseHeight;
  if (IsRectEmpty(&dst->rect)) return NULLREGION;
  return (dst->ellipseWidth > 0 && dst->ellipseHeight > 0) ? COMPLEXREGION : SIMPLEREGION;
}

// ---- Enabled state, activation, focus -------------------------------------------------------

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
      Activate(root, WA_ACTIVE);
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
  return GetActiveWindow() == GetAncestor(hwnd, GA_ROOT) ? TRUE : FALSE;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

// ---- Invalidation ---------------------------------------------------------------------------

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
    std::lock_guard<std::mutex> wakeLock(BackendWakeMutex());
    old = std::move(UiState().backend);
    UiState().backend = std::move(backend);
    UiState().backendThread = UiState().backend ? ThisThread() : 0;
    for (HWND h : UiState().topLevels) {
      Window* w = FindLocked(h);
      if (w && w->thread == ThisThread()) tops.emplace_back(h, w->visible);
    }
  }
  old.reset();
  for (auto& [h, visible] : tops) NotifyAdded(h, visible);
}

DisplayBackend* CurrentDisplayBackend() {
  std::lock_guard<std::mutex> lock(UiState().mu);
  return UiState().backend.get();
}

}  // namespace win32

// ---- Screen ---------------------------------------------------------------------------------

int GetSystemMetrics(int index) {
  std::lock_guard<std::mutex> lock(UiState().mu);
  const State& s = UiState();
  constexpr int kCaption = 23;
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
      return s.screenWidth;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
      return s.screenHeight;
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN:
      return 0;
    case SM_CXFULLSCREEN:
      return s.workArea.right - s.workArea.left;
    case SM_CYFULLSCREEN:
      return s.workArea.bottom - s.workArea.top - kCaption;
    case SM_CXMAXIMIZED:
      return s.workArea.right - s.workArea.left;
    case SM_CYMAXIMIZED:
      return s.workArea.bottom - s.workArea.top;
    case SM_CYCAPTION:
      return kCaption;
    case SM_CXSIZE:
      return 36;
    case SM_CYSIZE:
      return 22;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
      return 17;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return 4;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
      return 4;
    case SM_CMONITORS:
      return 1;
    default:
      return 0;
  }
}

BOOL SystemParametersInfoW(UINT action, UINT, void* out, UINT) {
  if (action == SPI_GETWORKAREA && out) {
    *static_cast<RECT*>(out) = win32::WorkArea();
    return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

namespace {
HMONITOR PrimaryMonitor() { return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(1)); }
}  // namespace

HMONITOR MonitorFromPoint(POINT pt, DWORD flags) {
  RECT screen = win32::ScreenRect();
  if (!PtInRect(&screen, pt) && flags == MONITOR_DEFAULTTONULL) return nullptr;
  return PrimaryMonitor();
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
  RECT r;
  if (!GetWindowRect(hwnd, &r)) return flags == MONITOR_DEFAULTTONULL ? nullptr : PrimaryMonitor();
  RECT screen = win32::ScreenRect(), inter;
  if (!IntersectRect(&inter, &r, &screen) && flags == MONITOR_DEFAULTTONULL) return nullptr;
  return PrimaryMonitor();
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) {
  if (monitor != PrimaryMonitor() || !info) return FALSE;
  info->rcMonitor = win32::ScreenRect();
  info->rcWork = win32::WorkArea();
  info->dwFlags = MONITORINFOF_PRIMARY;
  return TRUE;
}

// ---- Rectangles -----------------------------------------------------------------------------

BOOL SetRect(RECT* rc, int left, int top, int right, int bottom) {
  if (!rc) return FALSE;
  *rc = RECT{left, top, right, bottom};
  return TRUE;
}

BOOL SetRectEmpty(RECT* rc) { return SetRect(rc, 0, 0, 0, 0); }

BOOL CopyRect(RECT* dst, const RECT* src) {
  if (!dst || !src) return FALSE;
  *dst = *src;
  return TRUE;
}

BOOL IsRectEmpty(const RECT* rc) { return !rc || rc->right <= rc->left || rc->bottom <= rc->top; }

BOOL EqualRect(const RECT* a, const RECT* b) { return a && b && *a == *b; }

BOOL PtInRect(const RECT* rc, POINT pt) {
  return rc && pt.x >= rc->left && pt.x < rc->right && pt.y >= rc->top && pt.y < rc->bottom;
}

BOOL OffsetRect(RECT* rc, int dx, int dy) {
  if (!rc) return FALSE;
  rc->left += dx;
  rc->right += dx;
  rc->top += dy;
  rc->bottom += dy;
  return TRUE;
}

BOOL InflateRect(RECT* rc, int dx, int dy) {
  if (!rc) return FALSE;
  rc->left -= dx;
  rc->right += dx;
  rc->top -= dy;
  rc->bottom += dy;
  return TRUE;
}

BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    *out = RECT{};
    return FALSE;
  }
  *out = r;
  return TRUE;
}

BOOL UnionRect(RECT* out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  if (IsRectEmpty(a)) {
    *out = *b;
  } else if (IsRectEmpty(b)) {
    *out = *a;
  } else {
    *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
  }
  return IsRectEmpty(out) ? FALSE : TRUE;
}
