#include "playback/vlc/VlcInstance.h"

#include <iterator>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "CommonTools/LogHelper.h"
#include "platform/win32/message.h"

namespace vlc {
namespace {

// libvlc draws nothing of its own over the picture (no title, no snapshot thumbnail) and
// opens no X display: pictures go to our surfaces, sound to our output.
const char* const kInstanceArgs[] = {"--no-xlib", "--no-video-title-show", "--no-snapshot-preview", "--quiet"};

struct Waiter {
  HWND window;
  std::function<void(libvlc_instance_t*)> then;
};

struct State {
  std::mutex mutex;
  bool started = false;
  bool settled = false;
  libvlc_instance_t* instance = nullptr;
  std::vector<Waiter> waiters;
};

// Never destroyed: the worker and late callers may still reach it while the process ends.
State& Shared() {
  static State* state = new State;
  return *state;
}

void Deliver(Waiter waiter, libvlc_instance_t* instance) {
  win32::PostTask(waiter.window, [then = std::move(waiter.then), instance] { then(instance); });
}

void Make() {
  libvlc_instance_t* instance = libvlc_new(static_cast<int>(std::size(kInstanceArgs)), kInstanceArgs);
  if (!instance) {
    CommonTools::log_helper::instance();
    CommonTools::log_helper::write(2, "vlc初始化失败！,libvlc_new() error!");
  }
  std::vector<Waiter> waiters;
  {
    State& s = Shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.instance = instance;
    s.settled = true;
    waiters.swap(s.waiters);
  }
  for (Waiter& w : waiters) Deliver(std::move(w), instance);
}

}  // namespace

void PrepareInstance() {
  State& s = Shared();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.started) return;
  s.started = true;
  std::thread(Make).detach();
}

libvlc_instance_t* ReadyInstance() {
  State& s = Shared();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.instance;
}

bool InstanceSettled() {
  State& s = Shared();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.settled;
}

void WhenInstanceReady(HWND window, std::function<void(libvlc_instance_t*)> then) {
  PrepareInstance();
  State& s = Shared();
  std::unique_lock<std::mutex> lock(s.mutex);
  if (!s.settled) {
    s.waiters.push_back({window, std::move(then)});
    return;
  }
  libvlc_instance_t* instance = s.instance;
  lock.unlock();
  Deliver({window, std::move(then)}, instance);
}

}  // namespace vlc
