#include "CommonTools/LogHelper.h"

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/circular_buffer.hpp>
#include <boost/serialization/string.hpp>

#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>

#include "CommonTools/Tunables.h"

namespace CommonTools {

struct log_helper::State {
  explicit State(LogHelperOptions o) : options(std::move(o)), queue(tunables::kLogQueueCapacity) {}

  LogHelperOptions options;

  std::mutex mutex;
  std::condition_variable notEmpty;
  std::condition_variable notFull;
  boost::circular_buffer<std::string> queue;
  bool stopping = false;
  // Set when no writer runs (it could not be started, or it ended): producers write directly.
  bool direct = false;
  std::thread writer;
  std::function<void(int, const std::string&)> capture;

  // The folder belongs to the day of the first entry and is kept for the rest of the run.
  bool haveFirstDay = false;
  SYSTEMTIME firstDay{};
  std::mutex fileMutex;
  std::string folder;
};

namespace {

std::string Serialize(const CMyData& data) {
  std::ostringstream out;
  {
    boost::archive::binary_oarchive ar(out);
    ar << data;
  }
  return out.str();
}

bool Deserialize(const std::string& bytes, CMyData& data) {
  try {
    std::istringstream in(bytes);
    boost::archive::binary_iarchive ar(in);
    ar >> data;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string TimeOfDay(const SYSTEMTIME& t) {
  char buf[16];
  std::snprintf(buf, sizeof(buf), "%02d:%02d:%02d", t.wHour % 100, t.wMinute % 100, t.wSecond % 100);
  return buf;
}

}  // namespace

log_helper::log_helper(LogHelperOptions options) : state_(std::make_unique<State>(std::move(options))) {
  if (state_->options.startWriter) StartWriter();
}

log_helper::~log_helper() { Stop(); }

bool log_helper::StartWriter() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->writer.joinable() || state_->direct || state_->stopping) return state_->writer.joinable();
    if (TryStartThread(state_->writer, [this] { WriterLoop(); })) return true;
  }
  // No writer: what is queued is written now, and every later entry by its own caller.
  Drain();
  return false;
}

log_helper& log_helper::instance() {
  // Never destroyed: detached threads may log after main returns. At exit the queue is written.
  static log_helper* helper = [] {
    auto* h = new log_helper();
    std::atexit([] { instance().Stop(); });
    return h;
  }();
  return *helper;
}

void log_helper::write(int level, const std::string& text) { instance().Write(level, text); }

void log_helper::writef(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (n > 0) {
    text.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<std::size_t>(n));
  }
  va_end(args);
  write(level, text);
}

void log_helper::Write(int level, const std::string& text) {
  State& s = *state_;
  std::function<void(int, const std::string&)> capture;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    capture = s.capture;
  }
  if (capture) {
    capture(level, text);
    return;
  }
  const SYSTEMTIME now = s.options.clock();
  const std::string serialized = Serialize(CMyData(level, TimeOfDay(now), text));
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    if (!s.haveFirstDay) {
      s.haveFirstDay = true;
      s.firstDay = now;
    }
    s.notFull.wait(lock, [&] { return s.queue.size() < s.queue.capacity() || s.direct; });
    if (!s.direct) {
      s.queue.push_back(serialized);
      lock.unlock();
      s.notEmpty.notify_one();
      return;
    }
  }
  Append(serialized);
}

void log_helper::WriterLoop() {
  State& s = *state_;
  for (;;) {
    std::string serialized;
    {
      std::unique_lock<std::mutex> lock(s.mutex);
      s.notEmpty.wait(lock, [&] { return !s.queue.empty() || s.stopping; });
      if (s.queue.empty()) {
        // Decided under the lock: nobody queues behind the writer's back once it is gone.
        s.direct = true;
        s.notFull.notify_all();
        return;
      }
      serialized = std::move(s.queue.front());
      s.queue.pop_front();
    }
    s.notFull.notify_one();
    Append(serialized);
  }
}

void log_helper::Append(const std::string& serialized) {
  State& s = *state_;
  CMyData data;
  if (!Deserialize(serialized, data)) return;
  std::lock_guard<std::mutex> lock(s.fileMutex);
  if (s.folder.empty()) {
    std::error_code ec;
    std::string base = s.options.baseDir;
    if (base.empty()) base = std::filesystem::current_path(ec).string();
    if (ec || base.empty()) return;
    SYSTEMTIME day;
    {
      std::lock_guard<std::mutex> stateLock(s.mutex);
      day = s.firstDay;
    }
    const std::string folder = FolderFor(base, day);
    std::filesystem::create_directories(folder, ec);
    // A folder that cannot be made loses this entry; the next one tries again.
    if (!std::filesystem::is_directory(folder, ec)) return;
    s.folder = folder;
  }
  const std::string path = s.folder + "/" + FileName(data.level);
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) return;
  std::string entry = data.time + "\n" + data.text + "\n" + std::string(46, '-') + "\n\n";
  std::fwrite(entry.data(), 1, entry.size(), f);
  std::fclose(f);
}

void log_helper::Drain() {
  State& s = *state_;
  for (;;) {
    std::string serialized;
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      if (s.queue.empty()) {
        // From here on producers write their entries themselves, after everything queued.
        s.direct = true;
        break;
      }
      serialized = std::move(s.queue.front());
      s.queue.pop_front();
    }
    s.notFull.notify_one();
    Append(serialized);
  }
  s.notFull.notify_all();
}

void log_helper::Stop() {
  State& s = *state_;
  std::thread writer;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.stopping = true;
    writer = std::move(s.writer);
  }
  s.notEmpty.notify_all();
  if (writer.joinable()) writer.join();
  // A writer that never ran (held, or it could not start) leaves its queue to us.
  Drain();
}

const char* log_helper::FileName(int level) {
  switch (level) {
    case 0:
      return "normal.log";
    case 1:
      return "warning.log";
    default:
      return "error.log";
  }
}

std::string log_helper::FolderFor(const std::string& baseDir, const SYSTEMTIME& day) {
  char ymd[16];
  std::snprintf(ymd, sizeof(ymd), "%04d%02d%02d", day.wYear % 10000, day.wMonth % 100, day.wDay % 100);
  const std::string dayName = ymd;
  return baseDir + "/logs/" + dayName.substr(0, 6) + "/" + dayName;
}

void log_helper::SetCaptureForTesting(std::function<void(int, const std::string&)> capture) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->capture = std::move(capture);
}

}  // namespace CommonTools
