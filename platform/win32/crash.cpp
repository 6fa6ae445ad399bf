#include "platform/win32/crash.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace win32 {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kProgramMax = 96;
constexpr size_t kAltStackSize = 64 * 1024;
constexpr int kMaxFrames = 64;

// Prepared at installation; the handler only reads them.
char g_program[kProgramMax + 1] = "program";
std::atomic<long> g_utcOffsetSeconds{0};
std::atomic<int> g_handlingThread{0};

// A fixed buffer the handler formats into without allocating.
struct Line {
  char data[256];
  size_t len = 0;

  void Text(const char* s) {
    while (*s && len < sizeof(data)) data[len++] = *s++;
  }
  void Number(uint64_t v, int width = 0) {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    while (n < width && n < static_cast<int>(sizeof(digits))) digits[n++] = '0';
    while (n > 0 && len < sizeof(data)) data[len++] = digits[--n];
  }
  void Hex(uintptr_t v) {
    Text("0x");
    for (int shift = static_cast<int>(sizeof(v) * 8) - 4; shift >= 0; shift -= 4) {
      if (len < sizeof(data)) data[len++] = "0123456789abcdef"[(v >> shift) & 0xF];
    }
  }
  void WriteTo(int fd) const {
    size_t off = 0;
    while (off < len) {
      ssize_t n = ::write(fd, data + off, len - off);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      off += static_cast<size_t>(n);
    }
  }
};

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Local calendar time from seconds since the epoch, without the time-zone machinery of the
// C library (not async-signal-safe). Uses the offset taken at installation; a daylight-
// saving change during the run can shift the name by that change.
void LocalFields(int64_t epoch, int fields[6]) {
  int64_t t = epoch + g_utcOffsetSeconds.load(std::memory_order_relaxed);
  int64_t days = t / 86400;
  int64_t secs = t % 86400;
  if (secs < 0) {
    secs += 86400;
    --days;
  }
  int64_t year = 1970;
  for (;;) {
    const int64_t len = IsLeap(year) ? 366 : 365;
    if (days >= 0 && days < len) break;
    if (days < 0) {
      --year;
      days += IsLeap(year) ? 366 : 365;
    } else {
      days -= len;
      ++year;
    }
  }
  static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int month = 0;
  for (; month < 11; ++month) {
    const int len = kMonthDays[month] + (month == 1 && IsLeap(year) ? 1 : 0);
    if (days < len) break;
    days -= len;
  }
  fields[0] = static_cast<int>(year);
  fields[1] = month + 1;
  fields[2] = static_cast<int>(days) + 1;
  fields[3] = static_cast<int>(secs / 3600);
  fields[4] = static_cast<int>(secs / 60 % 60);
  fields[5] = static_cast<int>(secs % 60);
}

void WriteReport(int sig, const siginfo_t* info) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  int f[6];
  LocalFields(now.tv_sec, f);
  Line name;
  name.Number(static_cast<uint64_t>(f[0]), 4);
  name.Text("-");
  name.Number(static_cast<uint64_t>(f[1]), 2);
  name.Text("-");
  name.Number(static_cast<uint64_t>(f[2]), 2);
  name.Text("_");
  for (int i = 3; i < 6; ++i) name.Number(static_cast<uint64_t>(f[i]), 2);
  name.Text("_");
  name.Text(g_program);
  name.Text(".dmp");
  if (name.len >= sizeof(name.data)) return;
  name.data[name.len] = '\0';

  int fd = ::open(name.data, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  Line note;
  note.Text(g_program);
  note.Text(fd >= 0 ? ": crash report " : ": crash report could not be written: ");
  note.Text(name.data);
  note.Text("\n");
  note.WriteTo(STDERR_FILENO);
  if (fd < 0) return;

  Line head;
  head.Text(g_program);
  head.Text(" ended by a fatal signal\nsignal: ");
  head.Number(static_cast<uint64_t>(sig));
  head.Text(" ");
  head.Text(SignalName(sig));
  head.Text(" (code ");
  const int code = info ? info->si_code : 0;
  if (code < 0) head.Text("-");
  head.Number(static_cast<uint64_t>(code < 0 ? -static_cast<int64_t>(code) : code));
  head.Text(")\naddress: ");
  head.Hex(info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0);
  head.Text("\nprocess: ");
  head.Number(static_cast<uint64_t>(::getpid()));
  head.Text("  thread: ");
  head.Number(static_cast<uint64_t>(::syscall(SYS_gettid)));
  head.Text("\n\nbacktrace:\n");
  head.WriteTo(fd);

  void* frames[kMaxFrames];
  const int n = ::backtrace(frames, kMaxFrames);
  ::backtrace_symbols_fd(frames, n, fd);
  ::close(fd);
}

void Die(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);  // pending until the handler returns, then the default action ends us
}

void OnFatalSignal(int sig, siginfo_t* info, void*) {
  const int savedErrno = errno;
  const int self = static_cast<int>(::syscall(SYS_gettid));
  int expected = 0;
  if (!g_handlingThread.compare_exchange_strong(expected, self)) {
    // Another thread is writing its report and will end the process; wait for that, but
    // never forever.
    if (expected != self) {
      for (int i = 0; i < 500; ++i) {
        timespec ten{0, 10 * 1000 * 1000};
        ::nanosleep(&ten, nullptr);
      }
    }
    Die(sig);
    errno = savedErrno;
    return;
  }
  WriteReport(sig, info);
  Die(sig);
  errno = savedErrno;
}

}  // namespace

bool DebuggerAttached() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("TracerPid:", 0) == 0) return std::atol(line.c_str() + 10) != 0;
  }
  return false;
}

CrashReporterState InstallCrashReporter(const std::string& program) {
  if (DebuggerAttached()) return CrashReporterState::DebuggerAttached;

  size_t n = 0;
  for (char c : program) {
    if (n == kProgramMax) break;
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.';
    g_program[n++] = plain ? c : '_';
  }
  if (n == 0) {
    std::memcpy(g_program, "program", 7);
    n = 7;
  }
  g_program[n] = '\0';

  time_t now = ::time(nullptr);
  std::tm tm{};
  if (::localtime_r(&now, &tm) != nullptr) g_utcOffsetSeconds = tm.tm_gmtoff;

  // The first backtrace() loads the unwinder, which allocates: do it now, not in the handler.
  void* warm[2];
  ::backtrace(warm, 2);

  // A thread that already has a signal stack keeps it: whoever set it (a runtime that gives
  // every thread one) may free it when the thread ends, and must find its own there.
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
    static char* altStack = static_cast<char*>(std::malloc(kAltStackSize));
    if (altStack != nullptr) {
      stack_t ss{};
      ss.ss_sp = altStack;
      ss.ss_size = kAltStackSize;
      ::sigaltstack(&ss, nullptr);
    }
  }

  struct sigaction sa {};
  sa.sa_sigaction = OnFatalSignal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  for (int sig : kFatalSignals) sigaddset(&sa.sa_mask, sig);
  for (int sig : kFatalSignals) {
    if (::sigaction(sig, &sa, nullptr) != 0) return CrashReporterState::Failed;
  }
  return CrashReporterState::Installed;
}

}  // namespace win32
