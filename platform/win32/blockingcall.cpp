#include "platform/win32/blockingcall.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/win32/input.h"
#include "platform/win32/message.h"
#include "platform/win32/ui_internal.h"

namespace win32 {
namespace {

bool ThreadOwnsWindows() {
  const DWORD me = ui::ThisThread();
  std::lock_guard<std::mutex> lock(ui::UiState().mu);
  for (const auto& [handle, window] : ui::UiState().windows) {
    if (window && window->thread == me && !window->destroyed) return true;
  }
  return false;
}

struct Outcome {
  std::mutex mu;
  bool done = false;
  std::exception_ptr error;
};

}  // namespace

void RunBlockingCall(const std::function<void()>& call) {
  if (!ThreadOwnsWindows()) return call();
  auto queue = ui::CurrentQueue();
  auto outcome = std::make_shared<Outcome>();
  std::thread worker([&call, outcome, queue] {
    std::exception_ptr error;
    try {
      call();
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(outcome->mu);
      outcome->done = true;
      outcome->error = error;
    }
    queue->Wake();
  });
  auto finished = [&] {
    std::lock_guard<std::mutex> lock(outcome->mu);
    return outcome->done;
  };
  const HCURSOR busy = LoadCursorW(nullptr, IDC_WAIT);
  const HCURSOR before = SetCursor(busy);
  bool quit = false;
  int quitCode = 0;
  MSG m;
  while (!finished()) {
    // Paint and due timers (sent messages are handled inside PeekMessageW too); posted
    // messages stay queued. Input that arrives meanwhile may have asked for another cursor.
    bool handled = false;
    while (!finished() && (PeekMessageW(&m, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE) ||
                           PeekMessageW(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE))) {
      handled = true;
      if (m.message == WM_QUIT) {  // handed out whatever the filter: kept for the loops outside
        quit = true;
        quitCode = static_cast<int>(m.wParam);
        continue;
      }
      DispatchMessageW(&m);
    }
    SetCursor(busy);
    if (!handled && !finished()) ui::WaitForWork(*queue, -1, true);
  }
  worker.join();
  SetCursor(before);
  if (quit) PostQuitMessage(quitCode);
  if (outcome->error) std::rethrow_exception(outcome->error);
}

}  // namespace win32
