#include <gtest/gtest.h>

#include <atomic>
#include <csignal>

#include <sys/wait.h>

#include "platform/win32/instance.h"
#include "testing/support/TempDir.h"
#include "tests/platform/win32/child_process.h"

using testing_support::TempDir;
using Result = win32::SingleInstance::Result;

namespace {

int TryExitCode(const std::string& folder) {
  const int status = RunHelper({PROCESS_HELPER, "try", folder});
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(SingleInstance, SecondProcessAsksTheFirstToRestoreAndStartsAfterRelease) {
  TempDir dir;
  std::atomic<int> restores{0};
  win32::SingleInstance first("app", dir.path());
  ASSERT_EQ(first.Acquire([&] { ++restores; }), Result::First);
  EXPECT_TRUE(first.held());

  // The first answers only after its handler ran, so the count is final here.
  EXPECT_EQ(TryExitCode(dir.path()), 10);
  EXPECT_EQ(restores.load(), 1);

  // A restart: the lock is given up before the new process starts.
  first.Release();
  EXPECT_FALSE(first.held());
  EXPECT_EQ(TryExitCode(dir.path()), 0);
  EXPECT_EQ(restores.load(), 1);
}

TEST(SingleInstance, RunningProcessRestoresOnRequestAndItsCrashFreesTheLock) {
  TempDir dir;
  ChildProcess holder({PROCESS_HELPER, "hold", dir.path()});
  ASSERT_EQ(holder.ReadLine(), "first");

  win32::SingleInstance second("app", dir.path());
  EXPECT_EQ(second.Acquire(nullptr), Result::AlreadyRunning);
  EXPECT_TRUE(second.restoreAcknowledged());
  EXPECT_EQ(holder.ReadLine(), "restored");

  // Killed without any clean-up: the lock goes with the process, the socket it leaves is
  // replaced, and restore requests reach the new instance.
  holder.Kill(SIGKILL);
  holder.Wait();
  std::atomic<int> restores{0};
  ASSERT_EQ(second.Acquire([&] { ++restores; }), Result::First);
  EXPECT_EQ(TryExitCode(dir.path()), 10);
  EXPECT_EQ(restores.load(), 1);
}

TEST(SingleInstance, AnUnusableFolderIsAnErrorNotASecondInstance) {
  TempDir dir;
  win32::SingleInstance instance("app", dir.path() + "/missing");
  EXPECT_EQ(instance.Acquire(nullptr), Result::Error);
  EXPECT_FALSE(instance.held());
}
