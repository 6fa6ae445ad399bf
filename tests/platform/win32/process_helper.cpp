// A second process for the single-instance and crash-report tests.
//
//   process_helper hold <folder>          becomes the instance: prints "first", then
//                                          "restored" per request, until stdin closes
//   process_helper try <folder>           exit 0 first, 10 restore confirmed, 11 not
//                                          confirmed, 12 error
//   process_helper crash <folder> <kind>  installs the crash reporter in <folder> and
//                                          crashes: segv, abort, fpe, ill or bus
//   process_helper ownstack <folder>      gives itself a signal stack, installs the crash
//                                          reporter, exits 6 when its stack was replaced,
//                                          else crashes (segv)
//   process_helper traced                 under ptrace: exit 0 when nothing is installed
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/ptrace.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/win32/crash.h"
#include "platform/win32/instance.h"

namespace {

void Say(const char* line) {
  ssize_t n = ::write(STDOUT_FILENO, line, std::strlen(line));
  (void)n;
}

int Hold(const std::string& folder) {
  win32::SingleInstance instance("app", folder);
  auto r = instance.Acquire([] { Say("restored\n"); });
  Say(r == win32::SingleInstance::Result::First ? "first\n" : "not first\n");
  char buf[64];
  while (::read(STDIN_FILENO, buf, sizeof(buf)) > 0) {
  }
  return 0;
}

int Try(const std::string& folder) {
  win32::SingleInstance instance("app", folder);
  switch (instance.Acquire(nullptr)) {
    case win32::SingleInstance::Result::First: return 0;
    case win32::SingleInstance::Result::AlreadyRunning: return instance.restoreAcknowledged() ? 10 : 11;
    default: return 12;
  }
}

}  // namespace

// Faults on purpose, so the undefined-behaviour checks of a sanitized build must not stop it
// first: the crash reporter is what these runs test.
__attribute__((noinline, no_sanitize("undefined"))) void CrashNow(const std::string& kind) {
  static volatile int zero = 0;
  static volatile int seven = 7;
  static int* volatile nowhere = nullptr;
  if (kind == "segv") *nowhere = 1;
  if (kind == "abort") std::abort();
  if (kind == "fpe") zero = seven / zero;
  if (kind == "ill") __builtin_trap();
  if (kind == "bus") std::raise(SIGBUS);
}

namespace {

int Crash(const std::string& folder, const std::string& kind) {
  rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);  // the report is what is looked at, not a core file
  if (::chdir(folder.c_str()) != 0) return 3;
  if (win32::InstallCrashReporter("crashchild") != win32::CrashReporterState::Installed) return 4;
  CrashNow(kind);
  return 5;
}

int OwnStack(const std::string& folder) {
  rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
  if (::chdir(folder.c_str()) != 0) return 3;
  const size_t size = 256 * 1024;
  void* mine = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mine == MAP_FAILED) return 3;
  stack_t ss{};
  ss.ss_sp = mine;
  ss.ss_size = size;
  if (::sigaltstack(&ss, nullptr) != 0) return 3;
  if (win32::InstallCrashReporter("crashchild") != win32::CrashReporterState::Installed) return 4;
  stack_t now{};
  if (::sigaltstack(nullptr, &now) != 0 || now.ss_sp != mine) return 6;
  CrashNow("segv");
  return 5;
}

bool g_traced = false;

int Traced() {
  if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) return 2;
  g_traced = true;
  // The handler in place before (none, or a sanitizer's) must stay.
  struct sigaction before {};
  ::sigaction(SIGSEGV, nullptr, &before);
  if (win32::InstallCrashReporter("traced") != win32::CrashReporterState::DebuggerAttached) return 1;
  struct sigaction current {};
  ::sigaction(SIGSEGV, nullptr, &current);
  return current.sa_handler == before.sa_handler ? 0 : 1;
}

}  // namespace

// LeakSanitizer cannot work in a traced process; a sanitized build asks it whether to run.
extern "C" int __lsan_is_turned_off() { return g_traced ? 1 : 0; }

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "hold" && argc == 3) return Hold(argv[2]);
  if (mode == "try" && argc == 3) return Try(argv[2]);
  if (mode == "crash" && argc == 4) return Crash(argv[2], argv[3]);
  if (mode == "ownstack" && argc == 3) return OwnStack(argv[2]);
  if (mode == "traced") return Traced();
  std::fprintf(stderr, "usage: process_helper hold|try|crash|traced ...\n");
  return 64;
}
