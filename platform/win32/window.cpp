// The window table: the process-wide state, lookups, the thread rule, z-order bands and the
// helpers the other window files share.
#include "platform/win32/window.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/win32/text.h"
#include "platform/win32/window_internal.h"

namespace win32::ui {

namespace {

std::mutex g_violationMu;
ThreadViolationHandler g_violationHandler;

LPARAM PackPoint(int x, int y) { return MAKELPARAM(x, y); }

}  // namespace

std::wstring LowerName(LPCWSTR s) { return s ? AsciiLower(s) : std::wstring(); }

std::vector<HWND>* SiblingsLocked(Window& w) {
  if (w.parent) {
    Window* p = FindLocked(w.parent);
    return p ? &p->children : nullptr;
  }
  if (w.messageOnly) return nullptr;
  return &UiState().topLevels;
}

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

namespace win32 {

void SetThreadViolationHandler(ThreadViolationHandler handler) {
  std::lock_guard<std::mutex> lock(g_violationMu);
  g_violationHandler = std::move(handler);
}

void ReportThreadViolation(const std::string& message) { ui::ThreadViolation(message); }

DWORD CurrentThreadId() { return ThisThread(); }

}  // namespace win32
