// Message queues, posting, sending across threads, message and modal loops, tasks.
#include "platform/win32/message.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "platform/win32/input.h"
#include "platform/win32/text.h"
#include "platform/win32/ui_internal.h"

namespace win32::ui {

namespace {

// The loops' turns (LoopTurns): counted under their own lock so that a waiter that noted the
// count before looking is woken by any turn after it.
struct Turns {
  std::mutex mu;
  std::condition_variable cv;
  uint64_t count = 0;
};

Turns& LoopTurnState() {
  static auto* t = new Turns;
  return *t;
}

void CountLoopTurn() {
  Turns& t = LoopTurnState();
  {
    std::lock_guard<std::mutex> lock(t.mu);
    ++t.count;
  }
  t.cv.notify_all();
}

}  // namespace

// A condition another thread waits on (WaitOnWindowThread); its flags are under the turns' lock.
struct IdleCheck {
  std::function<bool()> done;
  bool held = false;       // done() held on the owner's thread
  bool ended = false;      // the owner's thread ended first
  bool cancelled = false;  // the waiter gave up: done() must not run any more
  bool running = false;    // done() is running on the owner's thread now
};

namespace {

// Runs the checks waiting on this thread, as it runs out of work; those that hold are let go.
void RunIdleChecks(ThreadQueue& q) {
  std::vector<std::shared_ptr<IdleCheck>> checks;
  {
    std::lock_guard<std::mutex> lock(q.mu);
    if (q.idleChecks.empty()) return;
    checks = q.idleChecks;
  }
  Turns& t = LoopTurnState();
  std::vector<std::shared_ptr<IdleCheck>> settled;
  for (auto& c : checks) {
    {
      std::lock_guard<std::mutex> lock(t.mu);
      if (c->cancelled) {
        settled.push_back(c);
        continue;
      }
      c->running = true;
    }
    const bool held = c->done();
    {
      std::lock_guard<std::mutex> lock(t.mu);
      c->running = false;
      c->held = held;
    }
    if (held) settled.push_back(c);
  }
  {
    std::lock_guard<std::mutex> lock(q.mu);
    for (auto& c : settled) q.idleChecks.erase(std::remove(q.idleChecks.begin(), q.idleChecks.end(), c), q.idleChecks.end());
  }
  t.cv.notify_all();
}

void DropTask(const MSG& m) {
  if (m.message == kTaskMessage) delete reinterpret_cast<std::function<void()>*>(m.lParam);
}

// Ends the thread's queue when the thread ends: senders waiting on it get 0, its windows go
// silently (their procedures may belong to objects already gone), pending tasks are dropped.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  ~QueueHolder() {
    if (!queue) return;
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::vector<std::shared_ptr<IdleCheck>> checks;
    {
      std::lock_guard<std::mutex> lock(queue->mu);
      queue->alive = false;
      posted.swap(queue->posted);
      sent.swap(queue->sent);
      checks.swap(queue->idleChecks);
    }
    {
      std::lock_guard<std::mutex> lock(LoopTurnState().mu);
      for (auto& c : checks) c->ended = true;
    }
    for (auto& m : posted) DropTask(m);
    for (auto& s : sent) {
      if (s->msg == kTaskMessage) delete reinterpret_cast<std::function<void()>*>(s->lParam);
      {
        std::lock_guard<std::mutex> lock(s->sender->mu);
        s->result = 0;
        s->done = true;
      }
      s->sender->cv.notify_all();
    }
    std::vector<WindowPtr> gone;
    {
      std::lock_guard<std::mutex> lock(UiState().mu);
      for (auto& [k, w] : UiState().windows)
        if (w->thread == queue->thread && !w->destroyed) gone.push_back(w);
      for (auto& w : gone) {
        w->destroyed = true;
        UiState().topLevels.erase(std::remove(UiState().topLevels.begin(), UiState().topLevels.end(), w->handle), UiState().topLevels.end());
        UiState().presentPending.erase(w->handle);
        if (UiState().focus == w->handle) UiState().focus = nullptr;
        if (UiState().active == w->handle) UiState().active = nullptr;
        if (UiState().capture == w->handle) UiState().capture = nullptr;
        UiState().windows.erase(FromHandle(w->handle));
      }
      std::lock_guard<std::mutex> wakeLock(BackendWakeMutex());
      if (UiState().backendThread == queue->thread) {
        // The backend's windows are gone with their thread; keep the backend object alive
        // (other threads may still call Wake) but stop using it.
        UiState().backend.release();
        UiState().backendThread = 0;
      }
    }
    for (auto& w : gone) {
      if (w->layer) DestroyLayer(w->layer);
      w->layer = nullptr;
    }
    CountLoopTurn();
  }
};

thread_local QueueHolder t_queue;

bool MatchesFilter(const MSG& m, HWND filter, UINT lo, UINT hi) {
  if (filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
    if (m.hwnd) return false;
  } else if (filter && m.hwnd != filter) {
    return false;
  }
  if (lo == 0 && hi == 0) return true;
  return m.message >= lo && m.message <= hi;
}

MSG MakeMsg(HWND h, UINT msg, WPARAM w, LPARAM l) {
  MSG m;
  m.hwnd = h;
  m.message = msg;
  m.wParam = w;
  m.lParam = l;
  m.time = static_cast<DWORD>(NowMs());
  GetCursorPos(&m.pt);
  return m;
}

// Runs one message for a window of this thread: tasks run, everything else goes to the
// window procedure.
LRESULT Deliver(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == kTaskMessage) {
    auto* fn = reinterpret_cast<std::function<void()>*>(l);
    if (IsWindow(h) && *fn) (*fn)();
    delete fn;
    return 0;
  }
  return CallProc(h, msg, w, l);
}

void DispatchIncomingSent(ThreadQueue& q) {
  for (;;) {
    std::shared_ptr<SentMessage> s;
    {
      std::lock_guard<std::mutex> lock(q.mu);
      if (q.sent.empty()) return;
      s = q.sent.front();
      q.sent.pop_front();
    }
    LRESULT r = 0;
    if (IsWindow(s->hwnd)) {
      StallDispatch named(s->hwnd, s->msg);
      r = Deliver(s->hwnd, s->msg, s->wParam, s->lParam);
    } else if (s->msg == kTaskMessage) {
      delete reinterpret_cast<std::function<void()>*>(s->lParam);
    }
    {
      std::lock_guard<std::mutex> lock(s->sender->mu);
      s->result = r;
      s->done = true;
    }
    s->sender->cv.notify_all();
  }
}

LRESULT SendAcross(const std::shared_ptr<ThreadQueue>& target, HWND h, UINT msg, WPARAM w, LPARAM l) {
  auto me = CurrentQueue();
  auto s = std::make_shared<SentMessage>();
  s->hwnd = h;
  s->msg = msg;
  s->wParam = w;
  s->lParam = l;
  s->sender = me;
  {
    std::lock_guard<std::mutex> lock(target->mu);
    if (!target->alive) {
      if (msg == kTaskMessage) delete reinterpret_cast<std::function<void()>*>(l);
      return 0;
    }
    target->sent.push_back(s);
  }
  target->Wake();
  for (;;) {
    // While waiting, this thread answers what others send to it, so two threads sending to
    // each other do not deadlock.
    DispatchIncomingSent(*me);
    std::unique_lock<std::mutex> lock(me->mu);
    if (s->done) return s->result;
    me->cv.wait(lock, [&] { return s->done || !me->sent.empty(); });
    if (s->done) return s->result;
  }
}

bool TakePaint(ThreadQueue& q, MSG* out, HWND filter, UINT lo, UINT hi) {
  if (!(lo == 0 && hi == 0) && !(WM_PAINT >= lo && WM_PAINT <= hi)) return false;
  std::lock_guard<std::mutex> lock(UiState().mu);
  auto& pending = q.paintPending;
  for (size_t i = 0; i < pending.size();) {
    Window* w = FindLocked(pending[i]);
    if (!w || !w->invalid || !VisibleLocked(*w) || w->thread != q.thread) {
      pending.erase(pending.begin() + i);  // shown again later, it is added back
      continue;
    }
    if (filter && filter != w->handle) {
      ++i;
      continue;
    }
    *out = MSG();
    out->hwnd = w->handle;
    out->message = WM_PAINT;
    out->time = static_cast<DWORD>(NowMs());
    return true;
  }
  return false;
}

void PresentIfIdle() {
  DisplayBackend* b = BackendHere();
  if (!b) return;
  std::vector<HWND> tops;
  {
    std::lock_guard<std::mutex> lock(UiState().mu);
    for (auto it = UiState().presentPending.begin(); it != UiState().presentPending.end();) {
      Window* w = FindLocked(*it);
      if (!w) {
        it = UiState().presentPending.erase(it);
        continue;
      }
      if (w->thread == ThisThread()) {
        if (w->visible) tops.push_back(*it);
        it = UiState().presentPending.erase(it);
      } else {
        ++it;
      }
    }
  }
  if (!tops.empty()) b->Present(tops);
}

bool FetchHere(ThreadQueue& q, MSG* out, HWND filter, UINT lo, UINT hi, bool remove) {
  DispatchIncomingSent(q);
  if (DisplayBackend* b = BackendHere(); b && b->HasNativeEvents()) {
    StallDispatch named("the display's input and window events");
    b->Poll();
    DispatchIncomingSent(q);
  }
  bool quit = false;
  int quitCode = 0;
  {
    std::lock_guard<std::mutex> lock(q.mu);
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
      if (!MatchesFilter(*it, filter, lo, hi)) continue;
      *out = *it;
      if (remove) q.posted.erase(it);
      return true;
    }
    if (q.quit) {
      quit = true;
      quitCode = q.quitCode;
      if (remove) q.quit = false;
    }
  }
  if (quit) {
    *out = MakeMsg(nullptr, WM_QUIT, static_cast<WPARAM>(quitCode), 0);
    return true;
  }
  if (TakePaint(q, out, filter, lo, hi)) return true;
  if ((lo == 0 && hi == 0) || (WM_TIMER >= lo && WM_TIMER <= hi)) {
    if (TakeDueTimer(q, out, remove, filter)) return true;
  }
  {
    StallDispatch named("presenting windows on the display");
    PresentIfIdle();
  }
  return false;
}

// A visit to the queue: a sent message handled inside it is a stretch of its own.
bool Fetch(ThreadQueue& q, MSG* out, HWND filter, UINT lo, UINT hi, bool remove) {
  StallAtQueue();
  bool got = FetchHere(q, out, filter, lo, hi, remove);
  StallAtQueue();
  return got;
}

}  // namespace

void WaitForWork(ThreadQueue& q, int64_t capMs, bool ignorePosted) {
  RunIdleChecks(q);
  CountLoopTurn();
  StallWaitBegins();
  struct Back {
    ~Back() { StallWaitEnds(); }
  } back;
  int64_t timeout = WaitTimeoutMs(q);
  if (capMs >= 0 && (timeout < 0 || timeout > capMs)) timeout = capMs;
  DisplayBackend* b = BackendHere();
  if (b && b->HasNativeEvents()) {
    b->Wait(timeout);
    std::lock_guard<std::mutex> lock(q.mu);
    q.wake = false;
    return;
  }
  std::unique_lock<std::mutex> lock(q.mu);
  auto ready = [&] { return q.wake || !q.sent.empty() || (!ignorePosted && (!q.posted.empty() || q.quit)); };
  if (timeout < 0) {
    q.cv.wait(lock, ready);
  } else {
    q.cv.wait_for(lock, std::chrono::milliseconds(timeout), ready);
  }
  q.wake = false;
}

namespace {

std::shared_ptr<ThreadQueue> QueueOf(HWND h, DWORD* thread) {
  std::lock_guard<std::mutex> lock(UiState().mu);
  Window* w = FindLocked(h);
  if (!w) return nullptr;
  if (thread) *thread = w->thread;
  return w->queue;
}

std::vector<HWND> BroadcastTargets() {
  std::vector<HWND> out;
  std::lock_guard<std::mutex> lock(UiState().mu);
  for (HWND h : UiState().topLevels)
    if (FindLocked(h)) out.push_back(h);
  return out;
}

}  // namespace

void ThreadQueue::Wake() {
  {
    std::lock_guard<std::mutex> lock(mu);
    wake = true;
  }
  cv.notify_all();
  State& s = UiState();
  std::lock_guard<std::mutex> lock(BackendWakeMutex());
  if (s.backend && s.backendThread == thread && s.backend->HasNativeEvents()) s.backend->Wake();
}

std::shared_ptr<ThreadQueue> CurrentQueue() {
  if (!t_queue.queue) {
    auto q = std::make_shared<ThreadQueue>();
    q->thread = ThisThread();
    t_queue.queue = q;
    RegisterQueue(q);
  }
  return t_queue.queue;
}

}  // namespace win32::ui

using namespace win32::ui;

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) {
    for (HWND h : BroadcastTargets()) PostMessageW(h, msg, wParam, lParam);
    return TRUE;
  }
  std::shared_ptr<ThreadQueue> q = hwnd ? QueueOf(hwnd, nullptr) : CurrentQueue();
  if (!q) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  MSG m = MakeMsg(hwnd, msg, wParam, lParam);  // before the queue's lock: it reads the cursor
  {
    std::lock_guard<std::mutex> lock(q->mu);
    if (!q->alive) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    q->posted.push_back(m);
  }
  q->Wake();
  return TRUE;
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) {
    for (HWND h : BroadcastTargets()) SendMessageW(h, msg, wParam, lParam);
    return 0;
  }
  DWORD thread = 0;
  auto q = QueueOf(hwnd, &thread);
  if (!q) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (thread == ThisThread()) return CallProc(hwnd, msg, wParam, lParam);
  return SendAcross(q, hwnd, msg, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
  auto q = CurrentQueue();
  {
    std::lock_guard<std::mutex> lock(q->mu);
    q->quit = true;
    q->quitCode = exitCode;
  }
  q->Wake();
}

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  auto q = CurrentQueue();
  MSG local;
  MSG* out = msg ? msg : &local;
  for (;;) {
    if (Fetch(*q, out, hwnd, filterMin, filterMax, true)) return out->message == WM_QUIT ? FALSE : TRUE;
    WaitForWork(*q);
  }
}

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  auto q = CurrentQueue();
  MSG local;
  return Fetch(*q, msg ? msg : &local, hwnd, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL WaitMessage() {
  auto q = CurrentQueue();
  MSG m;
  if (!Fetch(*q, &m, nullptr, 0, 0, false)) WaitForWork(*q);
  return TRUE;
}

namespace win32 {
uint64_t LoopTurns() {
  Turns& t = LoopTurnState();
  std::lock_guard<std::mutex> lock(t.mu);
  return t.count;
}

bool WaitLoopTurn(uint64_t seen, int64_t realMs) {
  Turns& t = LoopTurnState();
  std::unique_lock<std::mutex> lock(t.mu);
  return t.cv.wait_for(lock, std::chrono::milliseconds(realMs < 0 ? 0 : realMs), [&] { return t.count != seen; });
}

bool WaitOnWindowThread(HWND hwnd, std::function<bool()> done, int64_t realMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs < 0 ? 0 : realMs);
  std::shared_ptr<ThreadQueue> q = QueueOf(hwnd, nullptr);
  if (!q) return false;
  auto check = std::make_shared<IdleCheck>();
  check->done = std::move(done);
  {
    std::lock_guard<std::mutex> lock(q->mu);
    if (!q->alive) return false;
    q->idleChecks.push_back(check);
  }
  q->Wake();  // a thread waiting now looks at once
  Turns& t = LoopTurnState();
  std::unique_lock<std::mutex> lock(t.mu);
  if (t.cv.wait_until(lock, end, [&] { return check->held || check->ended; })) return check->held;
  // Given up: the condition may be running on the owner's thread; it must be done before the
  // caller's state it looks at goes.
  check->cancelled = true;
  t.cv.wait(lock, [&] { return !check->running; });
  const bool held = check->held;
  lock.unlock();
  std::lock_guard<std::mutex> queueLock(q->mu);
  q->idleChecks.erase(std::remove(q->idleChecks.begin(), q->idleChecks.end(), check), q->idleChecks.end());
  return held;
}

bool WaitMessageFor(int64_t realMs) {
  auto q = CurrentQueue();
  MSG m;
  if (Fetch(*q, &m, nullptr, 0, 0, false)) return true;
  WaitForWork(*q, realMs < 0 ? 0 : realMs);
  return Fetch(*q, &m, nullptr, 0, 0, false);
}
}  // namespace win32

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || msg->message != WM_KEYDOWN) return FALSE;
  WPARAM ch = 0;
  switch (msg->wParam) {
    case VK_ESCAPE:
    case VK_RETURN:
    case VK_BACK:
    case VK_TAB:
      ch = msg->wParam;
      break;
    default:
      if ((GetKeyState(VK_CONTROL) & 0x8000) && msg->wParam >= 'A' && msg->wParam <= 'Z') ch = msg->wParam - 'A' + 1;
      break;
  }
  if (!ch) return FALSE;
  auto q = CurrentQueue();
  {
    std::lock_guard<std::mutex> lock(q->mu);
    MSG c = *msg;
    c.message = WM_CHAR;
    c.wParam = ch;
    q->posted.push_front(c);  // next in line, before the key's release
  }
  return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  StallDispatch named(msg->hwnd, msg->message);
  if (msg->message == kTaskMessage) return Deliver(msg->hwnd, msg->message, msg->wParam, msg->lParam);
  if (msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  if (!msg->hwnd || !IsWindow(msg->hwnd)) return 0;
  if (msg->message == WM_PAINT) {
    uint64_t gen = 0;
    {
      std::lock_guard<std::mutex> lock(UiState().mu);
      if (Window* w = FindLocked(msg->hwnd)) gen = w->invalidGeneration;
    }
    LRESULT r = CallProc(msg->hwnd, WM_PAINT, msg->wParam, msg->lParam);
    std::lock_guard<std::mutex> lock(UiState().mu);
    // A handler that did not validate (no BeginPaint) would get WM_PAINT forever.
    if (Window* w = FindLocked(msg->hwnd); w && w->invalid && w->invalidGeneration == gen) {
      w->invalid = false;
      w->erase = false;
      w->update = RECT{};
    }
    return r;
  }
  return CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

namespace {
std::mutex g_atomMu;
std::map<std::wstring, UINT>& Atoms() {
  static auto* m = new std::map<std::wstring, UINT>;
  return *m;
}
}  // namespace

UINT RegisterWindowMessageW(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> lock(g_atomMu);
  std::wstring key = win32::AsciiLower(name);
  auto it = Atoms().find(key);
  if (it != Atoms().end()) return it->second;
  UINT id = 0xC000 + static_cast<UINT>(Atoms().size());
  if (id > 0xFFF0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  Atoms()[key] = id;
  return id;
}

UINT RegisterWindowMessageA(LPCSTR name) {
  if (!name) return RegisterWindowMessageW(nullptr);
  std::wstring w = win32::Utf8ToWide(name);
  return RegisterWindowMessageW(w.c_str());
}

long BroadcastSystemMessageW(DWORD flags, DWORD*, UINT msg, WPARAM wParam, LPARAM lParam) {
  for (HWND h : BroadcastTargets()) {
    if (flags & BSF_POSTMESSAGE) {
      PostMessageW(h, msg, wParam, lParam);
    } else {
      SendMessageW(h, msg, wParam, lParam);
    }
  }
  return 1;
}

namespace win32 {

bool PostTask(HWND hwnd, std::function<void()> fn) {
  auto* heap = new std::function<void()>(std::move(fn));
  if (!PostMessageW(hwnd, kTaskMessage, 0, reinterpret_cast<LPARAM>(heap))) {
    delete heap;
    return false;
  }
  return true;
}

bool SendTask(HWND hwnd, std::function<void()> fn) {
  bool ran = false;
  auto* heap = new std::function<void()>([&ran, f = std::move(fn)] {
    ran = true;
    if (f) f();
  });
  DWORD thread = 0;
  auto q = QueueOf(hwnd, &thread);
  if (!q) {
    delete heap;
    return false;
  }
  if (thread == ThisThread()) {
    Deliver(hwnd, kTaskMessage, 0, reinterpret_cast<LPARAM>(heap));
  } else {
    SendAcross(q, hwnd, kTaskMessage, 0, reinterpret_cast<LPARAM>(heap));
  }
  return ran;
}

int RunMessageLoop(const PreTranslate& preTranslate) {
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0)) {
    if (preTranslate && preTranslate(m)) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return static_cast<int>(m.wParam);
}

int RunModalLoop(HWND hwnd, const PreTranslate& preTranslate) {
  if (!ui::CheckOwner(hwnd, "RunModalLoop")) return 0;
  WindowPtr keep = Find(hwnd);
  HWND owner = GetWindow(hwnd, GW_OWNER);
  bool disabledOwner = owner && IsWindowEnabled(owner);
  if (disabledOwner) EnableWindow(owner, FALSE);
  auto q = CurrentQueue();
  ++q->modalDepth;
  ShowWindow(hwnd, SW_SHOW);
  bool quit = false;
  int quitCode = 0;
  MSG m;
  while (IsWindow(hwnd)) {
    if (!GetMessageW(&m, nullptr, 0, 0)) {
      quit = true;
      quitCode = static_cast<int>(m.wParam);
      break;
    }
    if (preTranslate && preTranslate(m)) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  --q->modalDepth;
  if (disabledOwner && IsWindow(owner)) {
    EnableWindow(owner, TRUE);
    if (IsWindowVisible(owner) && !IsIconic(owner)) SetActiveWindow(owner);
  }
  if (quit) PostQuitMessage(quitCode);
  std::lock_guard<std::mutex> lock(UiState().mu);
  return static_cast<int>(keep->lastCloseCode);
}

int ModalDepth() { return CurrentQueue()->modalDepth; }

}  // namespace win32
