// Shared state of the window system (windows, queues, timers, regions). Internal to
// platform/win32: include only from its .cpp files.
//
// Locking: State::mu guards the window table and every Window field; a queue's own mutex
// guards its posted and sent lists. State::mu may be held while taking a queue mutex, never the
// other way round. The input state's and the GDI object table's mutexes are leaves: nothing else
// is locked while one is held. No lock is held while a window procedure runs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win32/backend.h"
#include "platform/win32/message.h"
#include "platform/win32/timer.h"
#include "platform/win32/types.h"
#include "platform/win32/window.h"

namespace win32::ui {

struct ThreadQueue;

// Internal message carrying a heap std::function<void()> in lParam; never reaches a window
// procedure. Far above every id the program uses.
constexpr UINT kTaskMessage = 0x7FFF0001;

struct WindowClass {
  std::wstring name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  HBRUSH background = nullptr;
  HCURSOR cursor = nullptr;
};

// Base of every GDI object behind an HGDIOBJ (brushes, fonts, bitmaps, regions).
struct GdiObject {
  explicit GdiObject(DWORD t) : type(t) {}
  virtual ~GdiObject() = default;
  DWORD type;
  bool stock = false;
  int selected = 0;  // DCs it is selected into
};

// A region: a rectangle, optionally with rounded corners (window coordinates when it is a
// window's region).
struct Region : GdiObject {
  Region() : GdiObject(8 /* OBJ_REGION */) {}
  RECT rect;
  int ellipseWidth = 0;
  int ellipseHeight = 0;
  bool ownedByWindow = false;
  bool Contains(int x, int y) const;
};

enum class ShowState { Normal, Minimized, Maximized };

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<WindowClass> cls;
  std::wstring title;
  DWORD style = 0;
  DWORD exStyle = 0;
  WNDPROC proc = nullptr;
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
  HWND parent = nullptr;  // child windows only
  HWND owner = nullptr;   // top-level windows only
  bool messageOnly = false;
  RECT rect;  // in the parent's client coordinates; screen coordinates for top-level windows
  std::vector<HWND> children;  // z-order, topmost first
  bool visible = false;
  bool enabled = true;
  ShowState showState = ShowState::Normal;
  bool restoreToMaximized = false;
  RECT normalRect;
  POINT minPosition{-1, -1};
  POINT maxPosition{-1, -1};
  BYTE alpha = 255;
  COLORREF colorKey = 0;
  DWORD layeredFlags = 0;
  Region* region = nullptr;
  bool destroying = false;
  bool destroyed = false;
  std::shared_ptr<ThreadQueue> queue;
  DWORD thread = 0;
  WPARAM lastCloseCode = 0;
  // Painting.
  bool invalid = false;
  bool erase = false;
  RECT update;
  uint64_t invalidGeneration = 0;
  cairo_surface_t* layer = nullptr;

  bool TopLevel() const { return parent == nullptr && !messageOnly; }
  int Width() const { return rect.right - rect.left; }
  int Height() const { return rect.bottom - rect.top; }
};
using WindowPtr = std::shared_ptr<Window>;

struct SentMessage {
  HWND hwnd = nullptr;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;
  bool done = false;
  std::shared_ptr<ThreadQueue> sender;
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  int64_t period = 0;
  int64_t due = 0;
  uint64_t order = 0;  // ties on the due time fire in the order the timers were set
  TIMERPROC proc = nullptr;
  std::function<void()> internal;  // the system's own timers (hover); never a WM_TIMER
};

struct IdleCheck;

struct ThreadQueue {
  DWORD thread = 0;
  std::mutex mu;
  std::condition_variable cv;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  bool wake = false;
  bool alive = true;
  bool quit = false;
  int quitCode = 0;
  // Owner thread only.
  std::vector<Timer> timers;
  uint64_t timerOrder = 0;
  int modalDepth = 0;
  // Under State::mu.
  std::vector<HWND> paintPending;
  // Under mu: conditions other threads wait on, looked at by the owner whenever it runs out of
  // work (WaitOnWindowThread).
  std::vector<std::shared_ptr<IdleCheck>> idleChecks;

  void Wake();  // wakes the owner from any wait (also the backend's)
};

struct HotKey {
  HWND hwnd;
  int id;
  UINT modifiers;
  UINT vk;
};

struct State {
  std::mutex mu;
  std::unordered_map<uintptr_t, WindowPtr> windows;
  std::vector<HWND> topLevels;  // z-order, frontmost first
  std::map<std::wstring, std::shared_ptr<WindowClass>> classes;  // by lower-case name
  uintptr_t nextHandle = 0x10010;
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  std::set<HWND> presentPending;
  std::vector<HotKey> hotKeys;
  int screenWidth = 1920;
  int screenHeight = 1080;
  RECT workArea{0, 0, 1920, 1040};
  // The display backend and the thread it belongs to.
  std::unique_ptr<DisplayBackend> backend;
  DWORD backendThread = 0;
};

State& UiState();
std::shared_ptr<ThreadQueue> CurrentQueue();
DWORD ThisThread();

// Lookups under UiState().mu.
Window* FindLocked(HWND hwnd);
WindowPtr Find(HWND hwnd);  // takes the lock
HWND RootLocked(HWND hwnd);
POINT ScreenOriginLocked(const Window& w);
bool VisibleLocked(const Window& w);  // the window and its ancestors
void MarkPresentLocked(HWND hwnd);    // the top-level window of hwnd must be presented again
void AddPaintPendingLocked(Window& w);

// The backend when the calling thread is its thread, else nullptr.
DisplayBackend* BackendHere();
// Held while another thread wakes the backend and while the backend is replaced (a leaf lock).
std::mutex& BackendWakeMutex();

// Waits until the calling thread's queue has something to handle, a timer is due, or capMs
// (-1: no cap) of real time passed; with ignorePosted, posted messages (input included) and a
// WM_QUIT do not end the wait (message.cpp).
void WaitForWork(ThreadQueue& q, int64_t capMs = -1, bool ignorePosted = false);

// The stall detector's marks (stall.cpp): a visit to the queue ends one stretch and starts the
// next; a wait at the queue is no stretch; a message being handled is named by a scope.
void StallAtQueue();
void StallWaitBegins();
void StallWaitEnds();
class StallDispatch {
 public:
  StallDispatch(HWND hwnd, UINT message, const char* work = nullptr);
  explicit StallDispatch(const char* work) : StallDispatch(nullptr, 0, work) {}
  ~StallDispatch();
  StallDispatch(const StallDispatch&) = delete;
  StallDispatch& operator=(const StallDispatch&) = delete;

 private:
  bool pushed_ = false;
};

// Runs the window procedure (owner thread; 0 when the window is gone).
LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Thread-affinity check of an entry point; false when the window does not exist.
bool CheckOwner(HWND hwnd, const char* what);
void ThreadViolation(const std::string& message);

// Timers (timer.cpp).
void KillWindowTimers(ThreadQueue& q, HWND hwnd);
bool TakeDueTimer(ThreadQueue& q, MSG* out, bool remove, HWND filter);
int64_t WaitTimeoutMs(ThreadQueue& q);  // -1: no limit
UINT_PTR SetInternalTimer(ThreadQueue& q, HWND hwnd, int64_t ms, std::function<void()> fn);
void KillInternalTimer(ThreadQueue& q, UINT_PTR id);
void WakeAllQueues();
void RegisterQueue(const std::shared_ptr<ThreadQueue>& q);
DWORD VirtualClockThread();

// Painting (gdi.cpp).
void DestroyLayer(cairo_surface_t* layer);
void DeleteRegion(Region* region);
Region* RegionFromHandle(HRGN h);

// Input (input.cpp): forget a dying window.
void InputWindowGone(HWND hwnd);
// Default handling of WM_NCLBUTTONDOWN on a caption: starts moving the window with the pointer,
// from the point where the button went down.
void BeginCaptionDrag(HWND top, POINT pressed);

inline HWND ToHandle(uintptr_t v) { return reinterpret_cast<HWND>(v); }
inline uintptr_t FromHandle(HWND h) { return reinterpret_cast<uintptr_t>(h); }

}  // namespace win32::ui
