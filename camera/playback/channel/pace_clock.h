// The clock a play channel paces its pictures by, in milliseconds: the multimedia timer
// (timeGetTime) unless a test puts a clock of its own in place.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace vidrosa {

class PaceClock {
 public:
  virtual ~PaceClock() = default;
  virtual uint32_t Now() = 0;
  // Returns once `ms` have passed on this clock, or earlier when `done` answers true (it is
  // asked at least every millisecond of real time).
  virtual void Wait(int ms, const std::function<bool()>& done) = 0;
};

// Polls `done` every millisecond of real time for up to `ms` (the steady clock, whatever
// clock the window system runs on); its last answer. For handshakes between a channel's threads.
bool WaitReal(int ms, const std::function<bool()>& done);

// The clock channels use from now on (each channel takes it when its master thread starts);
// null puts the multimedia timer back.
void SetPaceClock(std::shared_ptr<PaceClock> clock);
std::shared_ptr<PaceClock> CurrentPaceClock();

}  // namespace vidrosa
