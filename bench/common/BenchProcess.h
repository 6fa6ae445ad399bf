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
// User and system time of process pid so far, in microseconds (0 when it is gone).
int64_t ProcessCpuUs(pid_t pid);
// The load average over 1, 5 and 15 minutes, as "L1 L5 L15".
std::string LoadAverage();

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

// Keeps this process, and the children it starts from now on, on the processors of `list`
// ("0-3", "0,2,4"), so both sides of a comparison share the same cores. False on a bad list.
bool PinToCpus(const std::string& list);
// The processors this process may run on, as a list for taskset.
std::string AllowedCpus();
// A command line as one would type it.
std::string CommandLine(const std::vector<std::string>& argv);

// Several ffmpeg processes run side by side, each reporting its pictures with -progress pipe:1:
// their processor time and pictures over the measured window after a warm-up.
struct PeerRun {
  double cpuUs = 0;    // all children together
  double frames = 0;   // pictures all children put out
  double seconds = 0;  // the window measured
  bool ok = true;      // every child still running at the end
};
PeerRun RunPeers(const std::vector<std::vector<std::string>>& argvs, int warmupMs, int measureMs);

// A wall of video cells in this process over one measured window.
struct WallSide {
  double cpuUs = 0;     // processor time over the window
  double seconds = 0;   // the window
  double shown = 0;     // pictures put into the cells
  double minCell = 0;   // pictures per second of the cell that showed the fewest
  double maxCell = 0;   // ... and the most
  double fast = 0;      // pictures decoded without the deblocking filter
  double skipped = 0;   // pictures decoded, not drawn
  double damaged = 0;   // pictures decoded with parts patched over (missing or broken data)
  bool ok = true;
};

// Rounds of a wall against its peers decoding and scaling, and decoding alone: the medians.
class WallRounds {
 public:
  void Add(const WallSide& ours, int cells, const PeerRun& scale, const PeerRun& decode);
  // The columns Figures() fills.
  static const char* Header();
  // Processor time per picture (ms) of the wall and of each peer; pictures per cell and second
  // shown, by the fewest and the most of one cell, decoded without deblocking, left undrawn;
  // damaged pictures of all rounds; the wall's time per picture over each peer's.
  std::string Figures() const;
  bool ok() const { return ok_; }

 private:
  std::vector<double> oursMs_, scaleMs_, decodeMs_, vsScale_, vsDecode_, shown_, minCell_, maxCell_, fast_, undrawn_;
  double damaged_ = 0;
  bool ok_ = true;
};

}  // namespace bench
