// The program's file logger: printf-style entries at a severity level, written by one writer
// thread into one file per level.
#pragma once

#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "CommonTools/LogCommon.h"

namespace CommonTools {

// Severity levels; the program uses kLogError for failures and kLogInfo for information.
enum LogLevel : int {
  kLogEmerg = 0,
  kLogAlert = 1,
  kLogCrit = 2,
  kLogError = 3,
  kLogWarn = 4,
  kLogNotice = 5,
  kLogInfo = 6,
  kLogDebug = 7,
  kLogAll = 8,
};

// "emerg" ... "all"; nullptr outside 0 to 8.
const char* LogLevelName(int level);

class Log {
 public:
  static constexpr int kLevels = 9;
  static constexpr std::size_t kMaxMessage = 8191;  // bytes of one message; longer ones are cut

  explicit Log(LogClock clock = SystemLocalTime);
  virtual ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  // Opens the files "<folder>/<name>_<level>.log" of the levels 0 to `level` (only "all" when
  // the level is 8; a level outside 0 to 8 counts as 6; an empty folder is the current
  // directory) and starts the writer. False when the logger already runs or no writer thread
  // can be started (the logger then stays off and drops every entry).
  bool Init(const std::string& name, int level, int sizeLimit, const std::string& folder);

  // -1 when the entry is dropped (above the threshold, or the logger is not running), 0 when
  // it was queued. Only formats and queues; never touches a file.
  int write(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  int vwrite(int level, const char* format, va_list args);

  // Writes every entry queued so far, ends the writer and closes the files. Later entries are
  // dropped. Safe to call more than once and from any thread but the writer.
  void Stop();

  bool running() const;
  int threshold() const;

  // While set, every entry of level 0 to 8 goes to `capture` (level, message) instead of the
  // files, whatever the threshold; nullptr restores normal writing.
  void SetCaptureForTesting(std::function<void(int level, const std::string& message)> capture);

 private:
  struct Entry {
    int level;
    unsigned int threadId;
    char time[24];
    std::unique_ptr<char[]> message;
  };
  struct Slot {
    std::string path;
    std::FILE* file = nullptr;
    std::uint32_t count = 0;
  };

  void WriterLoop();
  void WriteEntry(const Entry& entry);
  void Rotate(Slot& slot);
  void CloseFiles();

  LogClock clock_;
  Slot slots_[kLevels];
  int threshold_ = 0;
  int sizeLimit_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Entry> queue_;
  bool running_ = false;
  bool stopping_ = false;
  std::thread writer_;
  std::function<void(int, const std::string&)> capture_;
};

// The program's one file logger, alive until the process ends. Entries still queued when
// the process exits are written first.
Log& GetLog();
// Init() on GetLog().
bool InitLog(const std::string& name, int level, int sizeLimit, const std::string& folder);

// The start-up folder of the program's log: `programDir` "/log/Sentrasafelog/" and the day
// as "%04d-%02d-%02d".
std::string LogFolderFor(const std::string& programDir, const SYSTEMTIME& day);
// Makes that folder (with its parents) beside the program for today, starts GetLog() on it
// as "SentrellaLog" at level 7 with files of at most 100 MiB, and logs where it writes.
// False when the folder cannot be made or the logger does not start.
bool StartLogger(const LogClock& clock = SystemLocalTime);

}  // namespace CommonTools
