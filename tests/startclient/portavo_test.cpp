#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/win32/module.h"
#include "platform/win32/shell.h"
#include "platform/win32/text.h"
#include "startclient/launch/PortavoLaunch.h"
#include "testing/support/TempDir.h"
#include "testing/support/Wait.h"

using testing_support::ReadFile;
using testing_support::ScopedEnv;
using testing_support::TempDir;

namespace {

// FilesWithToken looks for this text, so it must not occur in files the tests write themselves.
const std::string kToken = "s3cr3t-T0KEN-9f2c";
// "./chimewell" names a program that exists beside the run: the hand-over must not start it.
const std::string kPayload = "5$http://192.0.2.10:8080/,Broadcast,Chimewell,./chimewell#Vq9Rx://" + kToken +
                             "$192.0.2.10:8080$ID42";

// A code of -1 means that the program did not start or was ended by a signal.
struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs portavo in `dir` with only the given environment, its output caught in files.
Outcome RunPortavo(const TempDir& dir, const std::vector<std::string>& args, const std::string& record) {
  std::vector<std::string> argv = {PORTAVO_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  // This is the whole environment; nothing is inherited. Both home folders lie inside `dir`, so
  // files written there are covered by the later token search.
  std::vector<std::string> env = {"HOME=" + dir.file("home"), "XDG_CONFIG_HOME=" + dir.file("home/.config"),
                                  "SENTRELLA_STARTCONTROL_RECORD=" + record};
  // The pointers refer to the strings' own storage, so the vectors must stay alive and unchanged
  // until the spawn. The closing null marks the end of the list, as posix_spawn requires.
  auto pointers = [](std::vector<std::string>& v) {
    std::vector<char*> p;
    for (auto& s : v) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
  };
  auto argp = pointers(argv);
  auto envp = pointers(env);
  const std::string out = dir.file("stdout"), err = dir.file("stderr");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Relative names are looked up from here, so "./chimewell" in the payload would reach the script
  // placed in `dir`.
  posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  Outcome o;
  // Without a child there is nothing to wait for, and the code stays -1.
  if (rc != 0) return o;
  int status = 0;
  // A signal can interrupt the wait before the child has ended; only that error is retried.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.out = ReadFile(out);
  o.err = ReadFile(err);
  return o;
}

// Every file under `root` but `except` that holds the token.
std::vector<std::string> FilesWithToken(const std::string& root, const std::string& except) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    // `except` is compared by its spelling, so it has to be built from the same root.
    if (e.is_regular_file() && e.path() != except && ReadFile(e.path()).find(kToken) != std::string::npos) {
      found.push_back(e.path());
    }
  }
  return found;
}

}  // namespace

// Exit code 0 means accepted, 1 a payload the control refused, 2 wrong arguments and 3 a control
// that is not ready. Readiness is decided first: no argument gives 2 when ready but 3 when not.
TEST(Portavo, ExitCodesAndWhatTheControlReceives) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool ready;
    int code;
    const char* record;  // nullptr: nothing recorded
  };
  const std::string upper = "ZU_RIR://" + kPayload;
  // Only the leading prefix is removed; the two further ones must arrive as part of the payload.
  const std::string twice = "5$http://h/,zu_rir://A,B,C#Vq9Rx://" + kToken + "$h$zu_rir://x";
  // The cases keep bare pointers into these strings, so they need names that outlive the table.
  const std::string accepted = "accepted\n" + kPayload;
  const std::string acceptedTwice = "accepted\n" + twice;
  const Case cases[] = {
      {"accepted", {"zu_rir://" + kPayload}, true, 0, accepted.c_str()},
      {"second prefix stays in the payload", {"zu_rir://" + twice}, true, 0, acceptedTwice.c_str()},
      {"malformed payload refused", {"zu_rir://5$x"}, true, 1, "refused\n5$x"},
      {"empty payload refused", {"zu_rir://"}, true, 1, "refused\n"},
      {"no argument", {}, true, 2, nullptr},
      {"empty argument", {""}, true, 2, nullptr},
      {"upper-case prefix", {upper}, true, 2, nullptr},
      {"prefix not at the start", {"x zu_rir://" + kPayload}, true, 2, nullptr},
      {"extra argument", {"zu_rir://" + kPayload, "extra"}, true, 2, nullptr},
      {"payload split by a shell",
       {"zu_rir://5$http://h/,A,B,C", "D#Vq9Rx://" + kToken + "$h$i"}, true, 2, nullptr},
      {"not ready, no argument", {}, false, 3, nullptr},
      {"not ready, good argument", {"zu_rir://" + kPayload}, false, 3, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    testing_support::WriteFile(dir.file("chimewell"), "#!/bin/sh\ntouch ran\n");
    // Without the execute permission a start would fail, and a missing "ran" file would prove
    // nothing.
    std::filesystem::permissions(dir.file("chimewell"), std::filesystem::perms::owner_all);
    std::filesystem::create_directories(dir.file("home/.config"));
    // The folder "missing" is not created, so the record cannot be written there; this makes the
    // control not ready.
    const std::string record = c.ready ? dir.file("handover") : dir.file("missing/handover");

    Outcome o = RunPortavo(dir, c.args, record);
    EXPECT_EQ(o.code, c.code);
    if (c.record) {
      EXPECT_EQ(ReadFile(record), c.record);
    } else {
      EXPECT_FALSE(std::filesystem::exists(record));
    }
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
    // The record is left out because it rightly holds the token. The caught output files lie under
    // `dir` and are searched too.
    EXPECT_EQ(FilesWithToken(dir.path(), record), std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(dir.file("ran")));
  }
}

TEST(PortavoLaunch, PassesThePayloadAsOneArgumentWithoutAShell) {
  TempDir dir;
  const std::string record = dir.file("handover");
  ScopedEnv env("SENTRELLA_STARTCONTROL_RECORD", record);
  // The one-argument LaunchPortavo looks for portavo beside the program, so the program folder is
  // pointed at the built binary.
  win32::SetProgramDirForTesting(
      win32::Utf8ToWide(std::filesystem::path(PORTAVO_BINARY).parent_path().string()));
  // Blanks, quotes, "$", "#", backslashes and shell syntax, in the program path and the token.
  const std::string payload = "5$http://192.0.2.10:8080/,Broad cast,Chime  well,..\\TZ Chime\\\"x y\".exe;$(touch " +
                              dir.file("pwned") + ") *#Vq9Rx://" + kToken + "'\"\\ `id`$e n$192.0.2.10:8080$ID 7";
  ASSERT_TRUE(LaunchPortavo("zu_rir://" + payload));
  win32::SetProgramDirForTesting(L"");

  // The start client runs detached; its record appears whole (it is renamed into place).
  EXPECT_TRUE(testing_support::WaitInFolder(dir.path(), [&] { return std::filesystem::exists(record); },
                                            std::chrono::seconds(20)));
  // An exact match shows that nothing was split, unquoted or expanded on the way; a payload broken
  // into two arguments would have ended with code 2 and no record.
  EXPECT_EQ(ReadFile(record), "accepted\n" + payload);
  EXPECT_FALSE(std::filesystem::exists(dir.file("pwned")));
}

TEST(PortavoLaunch, FindsPortavoBesideTheProgramAndStartsNothingWhenItIsMissing) {
  TempDir dir;
  std::vector<std::vector<std::string>> started;
  // This runner notes the arguments and reports success without starting a process, so a false
  // result below comes from LaunchPortavo's own check.
  win32::SetProcessRunnerForTesting([&](const std::vector<std::string>& argv, const std::string&) {
    started.push_back(argv);
    return true;
  });
  win32::SetProgramDirForTesting(dir.wpath());
  EXPECT_EQ(PortavoPath(), dir.wpath() + L"/portavo");
  EXPECT_FALSE(LaunchPortavo("zu_rir://5$x"));
  std::filesystem::create_directory(dir.file("portavo"));  // a folder is not the program either
  EXPECT_FALSE(LaunchPortavo("zu_rir://5$x"));
  EXPECT_TRUE(started.empty());

  // An empty file is enough here, since the replaced runner does not execute it.
  testing_support::WriteFile(dir.file("elsewhere/portavo"), "");
  EXPECT_TRUE(LaunchPortavo(dir.wpath() + L"/elsewhere/portavo", "zu_rir://a b"));
  // The blank stays inside the second argument, and the given path is used instead of the program
  // folder.
  EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{dir.file("elsewhere/portavo"), "zu_rir://a b"}}));
  win32::SetProgramDirForTesting(L"");
  // The runner holds references to this test's locals, so it must be removed before they go out of
  // scope.
  win32::SetProcessRunnerForTesting(nullptr);
}
