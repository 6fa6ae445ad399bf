#include "platform/win32/shell.h"

#include <cstring>
#include <filesystem>
#include <mutex>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/win32/text.h"

extern char** environ;

namespace win32 {
namespace {

std::mutex g_mutex;
ProcessRunner g_runner;

bool RealSpawn(const std::vector<std::string>& argv, const std::string& dir, SpawnOutput output) {
  if (argv.empty()) return false;
  // The started program must not stay our child (nothing would reap it): the first child
  // forks the program and leaves at once. A close-on-exec pipe tells whether exec worked.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return false;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return false;
  }
  if (pid == 0) {
    ::close(report[0]);
    ::setsid();
    pid_t grand = ::fork();
    if (grand != 0) ::_exit(grand < 0 ? 127 : 0);
    int err = 0;
    if (!dir.empty() && ::chdir(dir.c_str()) != 0) {
      err = errno;
    } else {
      int devnull = ::open("/dev/null", O_RDWR);
      if (devnull >= 0) {
        ::dup2(devnull, 0);
        if (output == SpawnOutput::kDiscard) {
          ::dup2(devnull, 1);
          ::dup2(devnull, 2);
        }
      }
      ::execvp(args[0], args.data());
      err = errno;
    }
    ssize_t ignored = ::write(report[1], &err, sizeof(err));
    (void)ignored;
    ::_exit(127);
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  int err = 0;
  ssize_t n;
  while ((n = ::read(report[0], &err, sizeof(err))) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  const bool forked = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return forked && n == 0;
}

std::vector<std::string> SplitBlanks(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == ' ' || c == '\t') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

bool IsWebAddress(const std::string& s) {
  return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0;
}

}  // namespace

void SetProcessRunnerForTesting(ProcessRunner runner) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_runner = std::move(runner);
}

bool SpawnDetached(const std::vector<std::string>& argv, const std::string& dir, SpawnOutput output) {
  ProcessRunner runner;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    runner = g_runner;
  }
  return runner ? runner(argv, dir) : RealSpawn(argv, dir, output);
}

}  // namespace win32

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, int) {
  auto result = [](intptr_t v) { return reinterpret_cast<HINSTANCE>(v); };
  if (file == nullptr || *file == L'\0') return result(2);
  if (verb != nullptr && *verb != L'\0' && std::wcscmp(verb, L"open") != 0) return result(31);
  const std::string target = win32::WideToUtf8(file);
  const std::string dir = directory ? win32::WideToUtf8(directory) : std::string();
  std::vector<std::string> argv;
  if (win32::IsWebAddress(target)) {
    argv = {"xdg-open", target};
  } else {
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) return result(2);
    // Started by its absolute path: a bare name would be looked up in PATH, a relative one
    // would change meaning in the working folder given, and a leading "-" would reach the
    // opener as an option.
    std::string local = target;
    if (local[0] != '/') {
      char cwd[4096];
      if (::getcwd(cwd, sizeof(cwd)) == nullptr) return result(31);
      local = std::string(cwd) + "/" + target;
    }
    if (S_ISREG(st.st_mode) && ::access(target.c_str(), X_OK) == 0) {
      argv = {local};
      for (auto& p : win32::SplitBlanks(parameters ? win32::WideToUtf8(parameters) : std::string())) {
        argv.push_back(p);
      }
    } else {
      argv = {"xdg-open", local};
    }
  }
  return result(win32::SpawnDetached(argv, dir) ? 42 : 31);
}
