#include "camera/playback/channel/pace_clock.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/win32/systime.h"

namespace vidrosa {

namespace {

// timeGetTime for now; the waits run on the steady clock, so they end also where the window
// system's clock is a virtual one that nobody moves.
class MultimediaClock : public PaceClock {
 public:
  uint32_t Now() override { return timeGetTime(); }
  void Wait(int ms, const std::function<bool()>& done) override { WaitReal(ms, done); }
};

std::mutex g_mu;
std::shared_ptr<PaceClock>& Slot() {
  static auto* slot = new std::shared_ptr<PaceClock>(std::make_shared<MultimediaClock>());
  return *slot;
}

}  // namespace

bool WaitReal(int ms, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!(done && done())) {
    if (std::chrono::steady_clock::now() >= end) return done && done();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void SetPaceClock(std::shared_ptr<PaceClock> clock) {
  std::lock_guard<std::mutex> lock(g_mu);
  Slot() = clock ? std::move(clock) : std::make_shared<MultimediaClock>();
}

std::shared_ptr<PaceClock> CurrentPaceClock() {
  std::lock_guard<std::mutex> lock(g_mu);
  return Slot();
}

}  // namespace vidrosa
