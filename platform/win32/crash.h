// Crash reports. A fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) writes a text
// report named "YYYY-MM-DD_hhmmss_<program>.dmp" (local time of the crash) into the current
// folder: the signal, the faulting address and a backtrace. No memory is copied into it, so
// nothing the program held (tokens, passwords) can end up in the file. The signal is then
// delivered again with its default action, so the process still ends as a crash (exit
// status and core dump settings unchanged).
//
// The handler only makes async-signal-safe calls: everything it needs (program name, time
// zone offset, the unwinder) is prepared at installation. Symbol names in the backtrace
// need the program linked with exported symbols (-rdynamic); otherwise frames show as
// file+offset, which addr2line resolves.
#pragma once

#include <string>

namespace win32 {

enum class CrashReporterState {
  Installed,
  DebuggerAttached,  // nothing installed: the debugger should see the fault itself
  Failed,
};

// Installs the handlers for the whole process (and an alternate signal stack for the
// calling thread, so a stack overflow there is reported too). `program` names the file;
// characters other than letters, digits, '-', '_' and '.' become '_'. Calling it again
// replaces the program name.
CrashReporterState InstallCrashReporter(const std::string& program);

// True when a tracer (debugger) is attached to this process.
bool DebuggerAttached();

}  // namespace win32
