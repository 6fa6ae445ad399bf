// The plug-in's own file logger, apart from any logger of the program that loads it. Files
// "TabulonParseDll_<level>.log" lie in the folder "log" beside the host program.
#pragma once

#include <functional>
#include <string>

namespace tabulon {

constexpr int kLogError = 3;
constexpr int kLogInfo = 6;

// Starts the logger the first time it is called in the process; later calls do nothing.
void StartLogOnce();
int LogWrite(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// While set, entries go to `capture` instead of the files.
void SetLogCaptureForTesting(std::function<void(int level, const std::string& message)> capture);
// Writes out what is queued and stops the logger for the rest of the process.
void StopLogForTesting();

}  // namespace tabulon
