// What the benchmarks share: a monotonic clock, this process's processor time, a median, and a
// child process (the ffmpeg tool, ffplay, a copy of the benchmark) whose output comes through a
// pipe, with its processor time and ffmpeg's "frame=" progress.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

int64_t NowUs();
// User and system time of this process so far, in microseconds.
int64_t SelfCpuUs();
// -1 for no values.
double Median(std::vector<double> v);

struct Proc {
  pid_t pid = -1;
  int out = -1;
  int64_t startUs = 0;
  std::string tail;    // the end of what the child wrote
  int64_t frames = 0;  // the last "frame=" count ffmpeg reported with -progress

  // dummySdl: SDL's dummy video and sound drivers (ffplay without a display).
  bool Start(const std::vector<std::string>& argv, bool dummySdl = false);
  // Microseconds from the start until `marker` appears in the output; -1 after timeoutMs or
  // when the child ends first (its last output is then in `tail`).
  int64_t WaitFor(const std::string& marker, int timeoutMs);
  // Reads what is there without waiting, keeping ffmpeg's frame count.
  void Drain();
  // Processor time (user + system) of the child so far, in microseconds.
  int64_t CpuUs() const;
  void Kill();
  ~Proc() { Kill(); }
};

// Drains the children for that long, so none blocks on a full pipe.
void SleepDraining(std::vector<Proc*>& procs, int ms);

}  // namespace bench
