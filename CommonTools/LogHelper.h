// The program's queued logger: finished texts at a level (0 normal, 1 warning, anything else
// error), stamped with the time of day and appended by one writer thread to "normal.log",
// "warning.log" or "error.log" in "logs/<YYYYMM>/<YYYYMMDD>" under the current directory.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "CommonTools/LogCommon.h"

namespace CommonTools {

// One entry on its way from a producer to the writer (it travels as a binary archive).
class CMyData {
 public:
  CMyData() = default;
  CMyData(int level, std::string time, std::string text)
      : level(level), time(std::move(time)), text(std::move(text)) {}
  virtual ~CMyData() = default;

  template <class Archive>
  void serialize(Archive& ar, unsigned int /*version*/) {
    ar & level;
    ar & time;
    ar & text;
  }

  int level = 0;
  std::string time;  // "HH:MM:SS"
  std::string text;
};

struct LogHelperOptions {
  // Folder that holds "logs"; empty means the current directory when the first entry is written.
  std::string baseDir;
  LogClock clock = SystemLocalTime;
  // False builds a logger whose writer waits for StartWriter(): entries queue up meanwhile.
  bool startWriter = true;
};

class log_helper {
 public:
  explicit log_helper(LogHelperOptions options = {});
  ~log_helper();
  log_helper(const log_helper&) = delete;
  log_helper& operator=(const log_helper&) = delete;

  // The process-wide logger, made (and its writer started) on first use. It lives until the
  // process ends; what is queued at exit is written first.
  static log_helper& instance();
  // On instance(): queue one entry stamped with the present time of day. Blocks while 256
  // entries wait for the writer.
  static void write(int level, const std::string& text);
  static void writef(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

  void Write(int level, const std::string& text);

  // Starts the writer of a logger made with startWriter = false. False when the system cannot
  // start a thread: from then on every entry is written by the thread that hands it over.
  bool StartWriter();
  // Writes out everything queued, ends the writer and joins it. Entries that come later are
  // written directly by their callers, so nothing is lost at shutdown.
  void Stop();

  // "normal.log", "warning.log" or "error.log".
  static const char* FileName(int level);
  // "<base>/logs/<YYYYMM>/<YYYYMMDD>" for that day.
  static std::string FolderFor(const std::string& baseDir, const SYSTEMTIME& day);

  // While set, entries go to `capture` (level, text) instead of the files; nullptr restores.
  void SetCaptureForTesting(std::function<void(int level, const std::string& text)> capture);

 private:
  struct State;
  void WriterLoop();
  void Append(const std::string& serialized);
  void Drain();

  std::unique_ptr<State> state_;
};

}  // namespace CommonTools
