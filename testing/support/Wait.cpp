#include "testing/support/Wait.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until deadline, for poll (0 once it passed).
int LeftMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::optional<int> WaitChildEnd(pid_t pid, std::chrono::milliseconds bound) {
  const auto deadline = Clock::now() + bound;
  // The pidfd turns readable when the child ends; it is opened before the first look, so an
  // end in between is not missed.
  Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (pidfd.get() < 0) throw std::runtime_error("pidfd_open failed for " + std::to_string(pid));
  for (;;) {
    int status = 0;
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) return status;
    if (got < 0 && errno != EINTR) throw std::runtime_error("waitpid failed for " + std::to_string(pid));
    if (Clock::now() >= deadline) return std::nullopt;
    pollfd p{pidfd.get(), POLLIN, 0};
    ::poll(&p, 1, LeftMs(deadline));
  }
}

bool WaitInFolder(const std::string& folder, const std::function<bool()>& cond, std::chrono::milliseconds bound) {
  const auto deadline = Clock::now() + bound;
  Fd in(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  if (in.get() < 0) throw std::runtime_error("inotify_init1 failed");
  constexpr uint32_t kChanges = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_ATTRIB;
  const std::string parent = std::filesystem::path(folder).parent_path().string();
  bool watching = false;
  // The watch is set before each look, so a change between the look and the wait still wakes it.
  auto watch = [&] {
    if (!watching) watching = ::inotify_add_watch(in.get(), folder.c_str(), kChanges) >= 0;
  };
  if (!parent.empty()) ::inotify_add_watch(in.get(), parent.c_str(), IN_CREATE | IN_MOVED_TO);
  for (;;) {
    watch();
    if (cond()) return true;
    if (Clock::now() >= deadline) return false;
    pollfd p{in.get(), POLLIN, 0};
    if (::poll(&p, 1, LeftMs(deadline)) > 0) {
      char events[4096];
      while (::read(in.get(), events, sizeof events) > 0) {
      }
    }
  }
}

}  // namespace testing_support
