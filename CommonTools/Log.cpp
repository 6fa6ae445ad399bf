#include "CommonTools/Log.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "CommonTools/Config.h"
#include "CommonTools/Text.h"
#include "CommonTools/TimeText.h"

namespace CommonTools {

namespace {

constexpr const char* kLevelNames[Log::kLevels] = {"emerg",  "alert", "crit",  "error", "warn",
                                                   "notice", "info",  "debug", "all"};

std::uint32_t FileSize(std::FILE* f) {
  if (std::fseek(f, 0, SEEK_END) != 0) return 0;
  const long size = std::ftell(f);
  return size > 0 ? static_cast<std::uint32_t>(size) : 0;
}

}  // namespace

const char* LogLevelName(int level) { return level >= 0 && level < Log::kLevels ? kLevelNames[level] : nullptr; }

Log::Log(LogClock clock) : clock_(std::move(clock)) {}

Log::~Log() { Stop(); }

bool Log::Init(const std::string& name, int level, int sizeLimit, const std::string& folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (running_) return false;
  if (level < 0 || level >= kLevels) level = kLogInfo;
  const std::string dir = folder.empty() ? "." : folder;
  for (int i = 0; i < kLevels; ++i) {
    Slot& slot = slots_[i];
    const bool wanted = level == kLogAll ? i == kLogAll : i <= level;
    if (!wanted) continue;
    slot.path = dir + "/" + name + "_" + kLevelNames[i] + ".log";
    slot.file = std::fopen(slot.path.c_str(), "a+");
    slot.count = slot.file ? FileSize(slot.file) : 0;
  }
  threshold_ = level;
  sizeLimit_ = sizeLimit;
  stopping_ = false;
  if (!TryStartThread(writer_, [this] { WriterLoop(); })) {
    CloseFiles();
    threshold_ = 0;
    return false;
  }
  running_ = true;
  return true;
}

int Log::write(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int rc = vwrite(level, format, args);
  va_end(args);
  return rc;
}

int Log::vwrite(int level, const char* format, va_list args) {
  std::function<void(int, const std::string&)> capture;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (level < 0 || level >= kLevels) return -1;
    capture = capture_;
    if (!capture && (!running_ || stopping_ || level > threshold_)) return -1;
  }
  Entry entry;
  entry.level = level;
  entry.threadId = CurrentThreadId();
  const std::string time = FormatTime(clock_());
  std::snprintf(entry.time, sizeof(entry.time), "%s", time.c_str());
  entry.message.reset(new char[kMaxMessage + 1]);
  std::vsnprintf(entry.message.get(), kMaxMessage + 1, format ? format : "", args);
  if (capture) {
    capture(level, entry.message.get());
    return 0;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_ || stopping_) return -1;
    queue_.push_back(std::move(entry));
  }
  wake_.notify_one();
  return 0;
}

void Log::WriterLoop() {
  for (;;) {
    Entry entry;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return !queue_.empty() || stopping_; });
      // Stopping still writes what was queued before: the last lines of a run matter most.
      if (queue_.empty()) return;
      entry = std::move(queue_.front());
      queue_.pop_front();
    }
    WriteEntry(entry);
  }
}

void Log::WriteEntry(const Entry& entry) {
  std::string line = entry.time;
  line += ' ';
  line += kLevelNames[entry.level];
  line += ' ';
  line += std::to_string(entry.threadId);
  line += ' ';
  line += entry.message.get();
  const int first = threshold_ == kLogAll ? kLogAll : entry.level;
  for (int i = first; i <= threshold_; ++i) {
    Slot& slot = slots_[i];
    if (!slot.file) continue;
    std::fwrite(line.data(), 1, line.size(), slot.file);
    std::fflush(slot.file);
    slot.count += static_cast<std::uint32_t>(line.size());
    if (slot.count > static_cast<std::uint32_t>(sizeLimit_ < 0 ? 0 : sizeLimit_)) Rotate(slot);
  }
}

void Log::Rotate(Slot& slot) {
  std::fclose(slot.file);
  slot.file = nullptr;
  std::error_code ec;
  // A failed copy does not stop the rotation: an ever-growing file is worse than a lost copy.
  std::filesystem::copy_file(slot.path, slot.path + ".bak", std::filesystem::copy_options::overwrite_existing, ec);
  std::filesystem::remove(slot.path, ec);
  slot.file = std::fopen(slot.path.c_str(), "a+");
  slot.count = slot.file ? FileSize(slot.file) : 0;
}

void Log::CloseFiles() {
  for (Slot& slot : slots_) {
    if (slot.file) std::fclose(slot.file);
    slot.file = nullptr;
    slot.count = 0;
  }
}

void Log::Stop() {
  std::thread writer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) return;
    stopping_ = true;
    writer = std::move(writer_);
  }
  wake_.notify_all();
  if (writer.joinable()) writer.join();
  std::lock_guard<std::mutex> lock(mutex_);
  CloseFiles();
  running_ = false;
}

bool Log::running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_ && !stopping_;
}

int Log::threshold() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return threshold_;
}

void Log::SetCaptureForTesting(std::function<void(int, const std::string&)> capture) {
  std::lock_guard<std::mutex> lock(mutex_);
  capture_ = std::move(capture);
}

Log& GetLog() {
  // Never destroyed: threads that outlive main may still log. At exit the queue is written out.
  static Log* log = [] {
    Log* l = new Log();
    std::atexit([] { GetLog().Stop(); });
    return l;
  }();
  return *log;
}

bool InitLog(const std::string& name, int level, int sizeLimit, const std::string& folder) {
  return GetLog().Init(name, level, sizeLimit, folder);
}

std::string LogFolderFor(const std::string& programDir, const SYSTEMTIME& day) {
  char date[16];
  std::snprintf(date, sizeof(date), "%04d-%02d-%02d", day.wYear % 10000, day.wMonth % 100, day.wDay % 100);
  return programDir + "/log/Sentrasafelog/" + date;
}

bool StartLogger(const LogClock& clock) {
  const std::string programDir = CStringToString(GetModuleDir());
  if (programDir.empty()) return false;
  const std::string folder = LogFolderFor(programDir, clock());
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder, ec)) return false;
  if (!InitLog("SentrellaLog", kLogDebug, 104857600, folder)) return false;
  GetLog().write(kLogInfo, "log path dir is: %s\n", folder.c_str());
  return true;
}

}  // namespace CommonTools
