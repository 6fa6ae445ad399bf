#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <regex>

#include <sys/wait.h>

#include "testing/support/TempDir.h"
#include "tests/platform/win32/child_process.h"

using testing_support::TempDir;

namespace {

// Read the same clock the crash handler names its report by: time() reads a coarse clock
// that can lag the precise one by a tick, which put reports "after" the moment the child ended.
std::string LocalStamp() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  const std::time_t now = ts.tv_sec;
  std::tm tm{};
  ::localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof(buf), "%Y-%m-%d_%H%M%S", &tm);
  return buf;
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  return out;
}

}  // namespace

TEST(CrashReport, ACrashingChildWritesItsReportAndStillDiesOfTheSignal) {
  const struct {
    const char* kind;
    int signal;
    const char* name;
  } cases[] = {
      {"segv", SIGSEGV, "SIGSEGV"}, {"abort", SIGABRT, "SIGABRT"}, {"fpe", SIGFPE, "SIGFPE"},
      {"ill", SIGILL, "SIGILL"},    {"bus", SIGBUS, "SIGBUS"},
  };
  const std::regex pattern(R"(^\d{4}-\d\d-\d\d_\d{6}_crashchild\.dmp$)");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    TempDir dir;
    const std::string before = LocalStamp();
    const int status = RunHelper({PROCESS_HELPER, "crash", dir.path(), c.kind});
    const std::string after = LocalStamp();
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
    EXPECT_EQ(WTERMSIG(status), c.signal);

    const auto names = Names(dir.path());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(std::regex_match(names[0], pattern)) << names[0];
    // The name carries the local time of the crash.
    EXPECT_GE(names[0].substr(0, 17), before);
    EXPECT_LE(names[0].substr(0, 17), after);

    const std::string report = testing_support::ReadFile(dir.file(names[0]));
    EXPECT_NE(report.find(std::string("signal: ") + std::to_string(c.signal) + " " + c.name), std::string::npos)
        << report;
    EXPECT_NE(report.find("backtrace:\n"), std::string::npos);
    // Frames are named (the helper exports its symbols), down to the program's main.
    EXPECT_NE(report.find("(main+0x"), std::string::npos) << report;
  }
}

TEST(CrashReport, AThreadKeepsASignalStackItAlreadyHas) {
  // Whoever gave the thread its stack may free it when the thread ends; the report is
  // written on that stack all the same.
  TempDir dir;
  const int status = RunHelper({PROCESS_HELPER, "ownstack", dir.path()});
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  const auto names = Names(dir.path());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_NE(testing_support::ReadFile(dir.file(names[0])).find("signal: 11 SIGSEGV"), std::string::npos);
}

TEST(CrashReport, NothingIsInstalledUnderADebugger) {
  const int status = RunHelper({PROCESS_HELPER, "traced"});
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "ptrace is not permitted here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
