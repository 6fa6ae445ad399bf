#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <regex>
#include <thread>
#include <vector>

#include "CommonTools/AutoStart.h"
#include "CommonTools/Log.h"
#include "CommonTools/LogHelper.h"
#include "platform/win32/module.h"
#include "testing/support/TempDir.h"

using CommonTools::Log;
using CommonTools::log_helper;
using testing_support::ReadFile;
using testing_support::TempDir;

namespace {

// A wall clock that only moves when the test says so.
class VirtualClock {
 public:
  VirtualClock(int y, int mo, int d, int h, int mi, int s) { Set(y, mo, d, h, mi, s); }
  void Set(int y, int mo, int d, int h, int mi, int s) {
    std::lock_guard<std::mutex> lock(mutex_);
    now_ = SYSTEMTIME{};
    now_.wYear = static_cast<WORD>(y);
    now_.wMonth = static_cast<WORD>(mo);
    now_.wDay = static_cast<WORD>(d);
    now_.wHour = static_cast<WORD>(h);
    now_.wMinute = static_cast<WORD>(mi);
    now_.wSecond = static_cast<WORD>(s);
  }
  CommonTools::LogClock fn() {
    return [this] {
      std::lock_guard<std::mutex> lock(mutex_);
      return now_;
    };
  }

 private:
  std::mutex mutex_;
  SYSTEMTIME now_{};
};

std::string LogFile(const TempDir& dir, const char* level) { return dir.file(std::string("T_") + level + ".log"); }

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

const std::string kRule = "\n" + std::string(46, '-') + "\n\n";

// Entries of a queued-logger file, as (time, text).
std::vector<std::pair<std::string, std::string>> Entries(const std::string& file) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t at = 0;
  for (std::size_t end = file.find(kRule, at); end != std::string::npos; end = file.find(kRule, at)) {
    const std::string entry = file.substr(at, end - at);
    const std::size_t nl = entry.find('\n');
    out.emplace_back(entry.substr(0, nl), nl == std::string::npos ? "" : entry.substr(nl + 1));
    at = end + kRule.size();
  }
  EXPECT_EQ(at, file.size()) << "a partial entry at the end";
  return out;
}

}  // namespace

// ---- the file logger ----

TEST(FileLog, EntryGoesToItsLevelAndEveryLessSevereFileUpToTheThreshold) {
  TempDir dir;
  VirtualClock clock(2024, 1, 5, 9, 3, 7);
  Log log(clock.fn());
  ASSERT_TRUE(log.Init("T", 7, 1 << 20, dir.path()));
  EXPECT_EQ(log.write(3, "disk %s\n", "full"), 0);
  EXPECT_EQ(log.write(6, "started\n"), 0);
  EXPECT_EQ(log.write(7, "detail\n"), 0);
  EXPECT_EQ(log.write(8, "too chatty\n"), -1) << "above the threshold";
  EXPECT_EQ(log.write(-1, "no such level\n"), -1);
  log.Stop();
  EXPECT_EQ(log.write(3, "after stop\n"), -1);

  const std::string tid = std::to_string(CommonTools::CurrentThreadId());
  EXPECT_EQ(ReadFile(LogFile(dir, "error")), "2024-01-05 09:03:07 error " + tid + " disk full\n");
  for (const char* name : {"emerg", "alert", "crit"}) {
    EXPECT_TRUE(std::filesystem::exists(LogFile(dir, name))) << name;
    EXPECT_EQ(ReadFile(LogFile(dir, name)), "") << name;
  }
  for (const char* name : {"warn", "notice"}) EXPECT_EQ(Count(ReadFile(LogFile(dir, name)), "\n"), 1u) << name;
  EXPECT_EQ(ReadFile(LogFile(dir, "info")),
            "2024-01-05 09:03:07 error " + tid + " disk full\n2024-01-05 09:03:07 info " + tid + " started\n");
  EXPECT_EQ(Count(ReadFile(LogFile(dir, "debug")), "\n"), 3u);
  EXPECT_NE(ReadFile(LogFile(dir, "debug")).find(" debug " + tid + " detail\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(LogFile(dir, "all")));
}

TEST(FileLog, ConfiguredLevelDecidesTheFiles) {
  struct Case {
    int level;
    std::vector<const char*> files;
    std::vector<const char*> absent;
  };
  const std::vector<Case> cases = {
      {12, {"emerg", "alert", "crit", "error", "warn", "notice", "info"}, {"debug", "all"}},
      {-1, {"emerg", "alert", "crit", "error", "warn", "notice", "info"}, {"debug", "all"}},
      {8, {"all"}, {"emerg", "error", "info", "debug"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Log log;
    ASSERT_TRUE(log.Init("T", c.level, 1 << 20, dir.path()));
    log.write(0, "zero\n");
    log.write(3, "three\n");
    log.write(7, "seven\n");
    log.Stop();
    for (const char* f : c.files) EXPECT_TRUE(std::filesystem::exists(LogFile(dir, f))) << c.level << " " << f;
    for (const char* f : c.absent) EXPECT_FALSE(std::filesystem::exists(LogFile(dir, f))) << c.level << " " << f;
    if (c.level == 8) {
      EXPECT_EQ(Count(ReadFile(LogFile(dir, "all")), "\n"), 3u) << "every level goes into the one file";
    } else {
      EXPECT_EQ(ReadFile(LogFile(dir, "info")).find("seven"), std::string::npos) << "7 is above level 6";
    }
  }
}

TEST(FileLog, LongMessageIsCutButWritten) {
  TempDir dir;
  Log log;
  ASSERT_TRUE(log.Init("T", 3, 1 << 20, dir.path()));
  log.write(3, "%s", std::string(10000, 'x').c_str());
  log.Stop();
  const std::string text = ReadFile(LogFile(dir, "error"));
  EXPECT_EQ(Count(text, "x"), Log::kMaxMessage);
}

TEST(FileLog, FullFileMovesToBakAndStartsAnew) {
  TempDir dir;
  Log log;
  // Each line is the time, " error ", the thread id, " " and a 40-byte message: 68 to 74
  // bytes, so the second line in a file passes the limit of 100.
  ASSERT_TRUE(log.Init("T", 3, 100, dir.path()));
  for (const char* message : {"line one", "line two", "line three", "line four", "line five"}) {
    log.write(3, "%-39s\n", message);
  }
  log.Stop();
  const std::string bak = ReadFile(LogFile(dir, "error") + ".bak");
  EXPECT_EQ(Count(bak, "\n"), 2u) << "the second rotation replaced the first copy";
  EXPECT_NE(bak.find("line three"), std::string::npos);
  EXPECT_NE(bak.find("line four"), std::string::npos);
  const std::string now = ReadFile(LogFile(dir, "error"));
  EXPECT_EQ(Count(now, "\n"), 1u);
  EXPECT_NE(now.find("line five"), std::string::npos);
}

TEST(FileLog, StopWritesEverythingQueuedFromEveryThread) {
  TempDir dir;
  Log log;
  ASSERT_TRUE(log.Init("T", 6, 1 << 30, dir.path()));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&log, t] {
      for (int i = 0; i < 500; ++i) log.write(6, "thread %d entry %d end\n", t, i);
    });
  }
  for (auto& th : threads) th.join();
  log.Stop();
  const std::string text = ReadFile(LogFile(dir, "info"));
  EXPECT_EQ(Count(text, "\n"), 2000u);
  EXPECT_EQ(Count(text, " end\n"), 2000u) << "every line whole";
  EXPECT_NE(text.find("thread 3 entry 499 end\n"), std::string::npos);
}

TEST(FileLog, NoWriterThreadLeavesTheLoggerOff) {
  TempDir dir;
  Log log;
  CommonTools::FailThreadStartsForTesting(true);
  EXPECT_FALSE(log.Init("T", 7, 1 << 20, dir.path()));
  CommonTools::FailThreadStartsForTesting(false);
  EXPECT_FALSE(log.running());
  EXPECT_EQ(log.write(3, "dropped\n"), -1);
  EXPECT_TRUE(log.Init("T", 7, 1 << 20, dir.path())) << "a later start may succeed";
  EXPECT_EQ(log.write(3, "kept\n"), 0);
  log.Stop();
  EXPECT_NE(ReadFile(LogFile(dir, "error")).find("kept"), std::string::npos);
}

TEST(FileLog, CaptureSeesEveryLevelAndWritesNoFile) {
  TempDir dir;
  Log log;
  std::vector<std::pair<int, std::string>> seen;
  log.SetCaptureForTesting([&](int level, const std::string& text) { seen.emplace_back(level, text); });
  EXPECT_EQ(log.write(6, "before init %d\n", 1), 0);
  ASSERT_TRUE(log.Init("T", 3, 1 << 20, dir.path()));
  EXPECT_EQ(log.write(8, "above threshold\n"), 0);
  log.SetCaptureForTesting(nullptr);
  log.Stop();
  EXPECT_EQ(seen, (std::vector<std::pair<int, std::string>>{{6, "before init 1\n"}, {8, "above threshold\n"}}));
  EXPECT_EQ(ReadFile(LogFile(dir, "error")), "");
}

TEST(FileLog, StartLoggerWritesBesideTheProgramInTheDayFolder) {
  TempDir dir;
  win32::SetProgramDirForTesting(dir.wpath());
  VirtualClock clock(2024, 1, 5, 23, 59, 59);
  ASSERT_TRUE(CommonTools::StartLogger(clock.fn()));
  CommonTools::GetLog().write(3, "failure\n");
  CommonTools::GetLog().Stop();
  win32::SetProgramDirForTesting(L"");
  const std::string folder = dir.path() + "/log/Sentrasafelog/2024-01-05";
  for (const char* name : {"emerg", "alert", "crit", "error", "warn", "notice", "info", "debug"}) {
    EXPECT_TRUE(std::filesystem::exists(folder + "/SentrellaLog_" + name + ".log")) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(folder + "/SentrellaLog_all.log"));
  EXPECT_NE(ReadFile(folder + "/SentrellaLog_info.log").find(" info "), std::string::npos);
  EXPECT_NE(ReadFile(folder + "/SentrellaLog_info.log").find("log path dir is: " + folder + "\n"), std::string::npos);
  EXPECT_NE(ReadFile(folder + "/SentrellaLog_debug.log").find("failure\n"), std::string::npos);
}

// ---- the queued logger ----

TEST(QueuedLog, LevelsPickTheFileInTheMonthAndDayFolder) {
  TempDir dir;
  VirtualClock clock(2024, 1, 5, 9, 3, 7);
  {
    log_helper logger({dir.path(), clock.fn(), true});
    logger.Write(0, "stream started");
    logger.Write(1, "slow reply");
    logger.Write(2, "request failed");
    logger.Write(7, "odd level");
    logger.Stop();
  }
  const std::string folder = dir.path() + "/logs/202401/20240105";
  EXPECT_EQ(ReadFile(folder + "/normal.log"), "09:03:07\nstream started" + kRule);
  EXPECT_EQ(ReadFile(folder + "/warning.log"), "09:03:07\nslow reply" + kRule);
  EXPECT_EQ(ReadFile(folder + "/error.log"), "09:03:07\nrequest failed" + kRule + "09:03:07\nodd level" + kRule);
}

TEST(QueuedLog, KeepsTheFolderOfItsFirstDayPastMidnight) {
  TempDir dir;
  VirtualClock clock(2024, 1, 31, 23, 59, 59);
  log_helper logger({dir.path(), clock.fn(), true});
  logger.Write(2, "before midnight");
  clock.Set(2024, 2, 1, 0, 0, 1);
  logger.Write(2, "after midnight");
  logger.Stop();
  const auto entries = Entries(ReadFile(dir.path() + "/logs/202401/20240131/error.log"));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1], (std::pair<std::string, std::string>{"00:00:01", "after midnight"}));
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/logs/202402"));
}

TEST(QueuedLog, ProducerWaitsWhileTheQueueIsFull) {
  TempDir dir;
  VirtualClock clock(2024, 1, 5, 9, 0, 0);
  log_helper logger({dir.path(), clock.fn(), false});
  for (int i = 0; i < 256; ++i) logger.Write(0, "entry " + std::to_string(i));
  auto extra = std::async(std::launch::async, [&] { logger.Write(0, "entry 256"); });
  EXPECT_EQ(extra.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout) << "the 257th waits";
  ASSERT_TRUE(logger.StartWriter());
  extra.get();
  logger.Stop();
  const auto entries = Entries(ReadFile(dir.path() + "/logs/202401/20240105/normal.log"));
  ASSERT_EQ(entries.size(), 257u);
  for (int i = 0; i < 257; ++i) EXPECT_EQ(entries[i].second, "entry " + std::to_string(i));
}

TEST(QueuedLog, EntriesFromManyThreadsAreWholeAndNoneIsLostAtStop) {
  TempDir dir;
  VirtualClock clock(2024, 1, 5, 9, 0, 0);
  log_helper logger({dir.path(), clock.fn(), true});
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&logger, t] {
      for (int i = 0; i < 300; ++i) logger.Write(2, "thread " + std::to_string(t) + " entry " + std::to_string(i));
    });
  }
  for (auto& th : threads) th.join();
  logger.Stop();
  logger.Write(2, "after stop");
  const auto entries = Entries(ReadFile(dir.path() + "/logs/202401/20240105/error.log"));
  ASSERT_EQ(entries.size(), 1201u);
  const std::regex whole("thread [0-3] entry [0-9]+");
  for (std::size_t i = 0; i < 1200; ++i) EXPECT_TRUE(std::regex_match(entries[i].second, whole)) << entries[i].second;
  EXPECT_EQ(entries.back().second, "after stop") << "written by its caller once the writer is gone";
}

TEST(QueuedLog, WithoutAWriterThreadCallersWriteThemselves) {
  TempDir dir;
  VirtualClock clock(2024, 1, 5, 9, 0, 0);
  CommonTools::FailThreadStartsForTesting(true);
  log_helper logger({dir.path(), clock.fn(), true});
  CommonTools::FailThreadStartsForTesting(false);
  for (int i = 0; i < 300; ++i) logger.Write(1, "w" + std::to_string(i));
  EXPECT_EQ(Entries(ReadFile(dir.path() + "/logs/202401/20240105/warning.log")).size(), 300u)
      << "nothing waits for a writer that never came";
}

TEST(QueuedLog, EntryIsLostWhenTheFolderCannotBeMadeAndTheNextOneTriesAgain) {
  TempDir dir;
  testing_support::WriteFile(dir.file("base"), "a file where the folder should be");
  VirtualClock clock(2024, 1, 5, 9, 0, 0);
  log_helper logger({dir.file("base"), clock.fn(), false});
  logger.Write(2, "lost");
  logger.StartWriter();
  logger.Stop();  // the writer has tried and failed
  std::filesystem::remove(dir.file("base"));
  logger.Write(2, "kept");
  const auto entries = Entries(ReadFile(dir.file("base") + "/logs/202401/20240105/error.log"));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].second, "kept");
}

TEST(QueuedLog, ProcessWideLoggerWritesOutItsQueueAtExit) {
  // The child runs this test again from its start in a fresh process; it finds the parent's
  // folder in the environment.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr const char* kDirVar = "SENTRELLA_QUEUED_LOG_EXIT_DIR";
  std::optional<TempDir> own;
  std::string path;
  if (const char* inherited = std::getenv(kDirVar)) {
    path = inherited;
  } else {
    own.emplace();
    path = own->path();
  }
  testing_support::ScopedEnv env(kDirVar, path);
  EXPECT_EXIT(
      {
        if (::chdir(path.c_str()) != 0) std::exit(3);
        for (int i = 0; i < 500; ++i) log_helper::writef(0, "entry %d", i);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  std::size_t found = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(path + "/logs", ec)) {
    if (e.path().filename() == "normal.log") found += Entries(ReadFile(e.path().string())).size();
  }
  EXPECT_EQ(found, 500u);
}

TEST(QueuedLog, AutostartKeyThatCannotBeOpenedIsLoggedAsAnError) {
  TempDir dir;
  testing_support::WriteFile(dir.file("file"), "x");
  testing_support::ScopedEnv env("XDG_CONFIG_HOME", dir.file("file"));
  std::vector<std::pair<int, std::string>> seen;
  log_helper::instance().SetCaptureForTesting([&](int level, const std::string& text) { seen.emplace_back(level, text); });
  EXPECT_FALSE(CommonTools::TZ_SeRegValue(L"/opt/sentrella/sentrella"));
  log_helper::instance().SetCaptureForTesting(nullptr);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, 2);
  EXPECT_EQ(seen[0].second,
            "[CommonTools::TZ_SeRegValue]错误，无法找到开机启动项：SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");
}
