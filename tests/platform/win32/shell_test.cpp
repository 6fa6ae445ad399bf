#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/win32/shell.h"
#include "platform/win32/text.h"
#include "testing/support/TempDir.h"

using testing_support::TempDir;

namespace {

struct Recorder {
  std::vector<std::vector<std::string>> calls;
  Recorder() {
    win32::SetProcessRunnerForTesting([this](const std::vector<std::string>& argv, const std::string&) {
      calls.push_back(argv);
      return true;
    });
  }
  ~Recorder() { win32::SetProcessRunnerForTesting(nullptr); }
};

intptr_t Open(const std::wstring& target, const wchar_t* params = L"") {
  return reinterpret_cast<intptr_t>(ShellExecuteW(nullptr, L"open", target.c_str(), params, L"", SW_SHOW));
}

}  // namespace

TEST(Shell, OpensAddressesAndFilesThroughTheDesktopWithoutAShell) {
  TempDir dir;
  Recorder rec;
  testing_support::WriteFile(dir.file("a b;touch x.txt"), "x");
  EXPECT_GT(Open(L"http://example.test/page?a=1&b=$(id)"), 32);
  EXPECT_GT(Open(dir.wpath() + L"/a b;touch x.txt"), 32);
  ASSERT_EQ(rec.calls.size(), 2u);
  EXPECT_EQ(rec.calls[0], (std::vector<std::string>{"xdg-open", "http://example.test/page?a=1&b=$(id)"}));
  EXPECT_EQ(rec.calls[1], (std::vector<std::string>{"xdg-open", dir.path() + "/a b;touch x.txt"}));
}

TEST(Shell, StartsExecutablesWithSplitParametersAndRefusesMissingFiles) {
  TempDir dir;
  Recorder rec;
  testing_support::WriteFile(dir.file("prog"), "#!/bin/sh\n");
  ::chmod(dir.file("prog").c_str(), 0755);
  EXPECT_GT(Open(dir.wpath() + L"/prog", L"-a  b"), 32);
  EXPECT_EQ(Open(dir.wpath() + L"/nothing"), 2);
  EXPECT_EQ(reinterpret_cast<intptr_t>(ShellExecuteW(nullptr, L"print", L"http://x/", L"", L"", 0)), 31);
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0], (std::vector<std::string>{dir.path() + "/prog", "-a", "b"}));
}

TEST(Shell, RealSpawnReportsAMissingProgram) {
  EXPECT_FALSE(win32::SpawnDetached({"/nonexistent/program"}));
  EXPECT_TRUE(win32::SpawnDetached({"/bin/true"}));
}

// What a detached program writes reaches our standard error only when asked: read from a pipe
// put in its place, to its end (the program's exit closes the last writer).
TEST(Shell, ADetachedProgramWritesWhereOursGoesOnlyWhenItInherits) {
  const struct {
    win32::SpawnOutput output;
    std::string expected;
  } cases[] = {{win32::SpawnOutput::kInherit, "kept\n"}, {win32::SpawnOutput::kDiscard, ""}};
  for (const auto& c : cases) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    const int saved = ::dup(2);
    ::dup2(p[1], 2);
    const bool started = win32::SpawnDetached({"/bin/sh", "-c", "echo kept >&2"}, {}, c.output);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(p[1]);
    std::string got;
    char buf[64];
    ssize_t n;
    while ((n = ::read(p[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    ::close(p[0]);
    EXPECT_TRUE(started);
    EXPECT_EQ(got, c.expected);
  }
}

TEST(Shell, RefusesEverythingButWebAddressesAndExistingLocalPaths) {
  Recorder rec;
  for (const wchar_t* target : {L"file:///etc/passwd", L"ftp://example.test/x", L"javascript:alert(1)",
                                L"mailto:a@example.test", L"smb://host/share", L"$(touch x)", L""}) {
    EXPECT_LE(Open(target), 32) << target;
  }
  EXPECT_TRUE(rec.calls.empty());
}

TEST(Shell, RelativeLocalPathsAreOpenedByTheirAbsolutePath) {
  TempDir dir;
  Recorder rec;
  testing_support::WriteFile(dir.file("-rf"), "x");
  testing_support::WriteFile(dir.file("ls"), "#!/bin/sh\n");
  ::chmod(dir.file("ls").c_str(), 0755);
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof(old)), nullptr);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  // Neither an option for the opener nor a program looked up in PATH.
  EXPECT_GT(Open(L"-rf"), 32);
  EXPECT_GT(Open(L"ls"), 32);
  ASSERT_EQ(::chdir(old), 0);
  ASSERT_EQ(rec.calls.size(), 2u);
  EXPECT_EQ(rec.calls[0], (std::vector<std::string>{"xdg-open", dir.path() + "/-rf"}));
  EXPECT_EQ(rec.calls[1], (std::vector<std::string>{dir.path() + "/ls"}));
}
