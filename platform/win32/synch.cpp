#include "platform/win32/synch.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/win32/timer.h"
#include "platform/win32/ui_internal.h"

namespace {

struct Event {
  std::mutex mu;
  std::condition_variable cv;
  bool manual = false;
  bool signalled = false;
};

// Live events by handle value. Values count up from a base and are never given twice, so a
// closed handle cannot come back naming another event.
std::mutex g_mu;
uintptr_t g_next = 0x4e0000;
std::unordered_map<uintptr_t, std::shared_ptr<Event>>& Events() {
  static auto* m = new std::unordered_map<uintptr_t, std::shared_ptr<Event>>;
  return *m;
}

std::shared_ptr<Event> Find(HANDLE h) {
  std::lock_guard<std::mutex> lock(g_mu);
  auto it = Events().find(reinterpret_cast<uintptr_t>(h));
  if (it == Events().end()) return nullptr;
  return it->second;
}

// Takes the signal when there is one (mu held).
bool Consume(Event& e) {
  if (!e.signalled) return false;
  if (!e.manual) e.signalled = false;
  return true;
}

}  // namespace

HANDLE CreateEventW(SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  if (name != nullptr) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  auto e = std::make_shared<Event>();
  e->manual = manualReset != FALSE;
  e->signalled = initialState != FALSE;
  std::lock_guard<std::mutex> lock(g_mu);
  g_next += 4;
  Events()[g_next] = std::move(e);
  return reinterpret_cast<HANDLE>(g_next);
}

BOOL SetEvent(HANDLE h) {
  auto e = Find(h);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(e->mu);
    e->signalled = true;
  }
  if (e->manual) {
    e->cv.notify_all();
  } else {
    e->cv.notify_one();
  }
  return TRUE;
}

BOOL ResetEvent(HANDLE h) {
  auto e = Find(h);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(e->mu);
  e->signalled = false;
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE h, DWORD ms) {
  auto e = Find(h);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  std::unique_lock<std::mutex> lock(e->mu);
  if (Consume(*e)) return WAIT_OBJECT_0;
  if (ms == 0) return WAIT_TIMEOUT;
  if (ms == INFINITE) {
    e->cv.wait(lock, [&] { return e->signalled; });
    Consume(*e);
    return WAIT_OBJECT_0;
  }
  if (win32::VirtualClockInUse() && win32::ui::VirtualClockThread() == win32::ui::ThisThread()) {
    // Virtual time passes at once for the thread that drives it.
    lock.unlock();
    win32::AdvanceVirtualClock(ms);
    lock.lock();
    return Consume(*e) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
  }
  bool got = e->cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return e->signalled; });
  if (!got) return WAIT_TIMEOUT;
  Consume(*e);
  return WAIT_OBJECT_0;
}

BOOL CloseHandle(HANDLE h) {
  std::lock_guard<std::mutex> lock(g_mu);
  if (Events().erase(reinterpret_cast<uintptr_t>(h)) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
