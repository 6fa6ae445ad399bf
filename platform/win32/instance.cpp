#include "platform/win32/instance.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/win32/module.h"
#include "platform/win32/sys_tunables.h"

namespace win32 {
namespace {

constexpr char kRequest[] = "restore\n";
constexpr char kAnswer[] = "ok\n";
constexpr size_t kMaxClients = 8;

using Clock = std::chrono::steady_clock;

std::string DefaultFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/') {
    struct stat st {};
    if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) {
      std::string dir = std::string(runtime) + "/sentrella";
      if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) return dir;
    }
  }
  return UserConfigDir();
}

bool FillAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof(*addr));
  addr->sun_family = AF_UNIX;
  if (path.size() >= sizeof(addr->sun_path)) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

int Remaining(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Sends the restore request to the running instance and waits for its answer. The running
// instance may hold the lock a moment before it listens, so connecting is retried.
bool AskToRestore(const std::string& socketPath) {
  sockaddr_un addr{};
  if (!FillAddress(socketPath, &addr)) return false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(tunables::kInstanceRequestTimeoutMs);
  int fd = -1;
  for (;;) {
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) break;
    CloseFd(fd);
    if (Remaining(deadline) == 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(tunables::kInstanceConnectRetryMs));
  }
  bool ok = ::send(fd, kRequest, sizeof(kRequest) - 1, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof(kRequest) - 1);
  std::string reply;
  while (ok && reply.size() < sizeof(kAnswer) - 1) {
    pollfd p{fd, POLLIN, 0};
    const int left = Remaining(deadline);
    const int ready = left == 0 ? 0 : ::poll(&p, 1, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      ok = false;
      break;
    }
    char buf[8];
    ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      ok = false;
      break;
    }
    reply.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return ok && reply == kAnswer;
}

}  // namespace

struct SingleInstance::State {
  std::string lockPath;
  std::string socketPath;
  bool folderError = false;

  mutable std::mutex mutex;
  int lockFd = -1;
  int listenFd = -1;
  int wake[2] = {-1, -1};
  bool ownsSocket = false;
  bool acknowledged = false;
  RestoreHandler handler;
  std::thread listener;

  struct Client {
    int fd;
    std::string data;
    Clock::time_point deadline;
  };

  void Listen();
  void StopListening();
};

// Serves restore requests until woken. Clients are read together, each with its own
// deadline, so a peer that connects and sends nothing delays nobody.
void SingleInstance::State::Listen() {
  std::vector<Client> clients;
  for (;;) {
    std::vector<pollfd> fds;
    fds.push_back({wake[0], POLLIN, 0});
    fds.push_back({listenFd, static_cast<short>(clients.size() < kMaxClients ? POLLIN : 0), 0});
    int timeout = -1;
    for (const auto& c : clients) {
      fds.push_back({c.fd, POLLIN, 0});
      int left = Remaining(c.deadline);
      timeout = timeout < 0 ? left : std::min(timeout, left);
    }
    int n = ::poll(fds.data(), fds.size(), timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents != 0) break;
    const size_t polled = clients.size();
    if (fds[1].revents & POLLIN) {
      int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0) {
        ucred cred{};
        socklen_t len = sizeof(cred);
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid()) {
          clients.push_back({fd, {}, Clock::now() + std::chrono::milliseconds(tunables::kInstancePeerReadTimeoutMs)});
        } else {
          ::close(fd);
        }
      }
    }
    std::vector<Client> keep;
    for (size_t i = 0; i < clients.size(); ++i) {
      Client& c = clients[i];
      bool done = false;
      if (i < polled && fds[i + 2].revents != 0) {
        char buf[16];
        ssize_t got = ::recv(c.fd, buf, sizeof(buf), 0);
        if (got > 0) {
          c.data.append(buf, static_cast<size_t>(got));
        } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
          done = true;
        }
      }
      if (!done && c.data.size() >= sizeof(kRequest) - 1) {
        if (c.data == kRequest) {
          RestoreHandler h;
          {
            std::lock_guard<std::mutex> lock(mutex);
            h = handler;
          }
          if (h) {
            try {
              h();
            } catch (...) {
              // A failing handler must not end the listener; the request is still answered.
            }
          }
          ssize_t sent = ::send(c.fd, kAnswer, sizeof(kAnswer) - 1, MSG_NOSIGNAL);
          (void)sent;
        }
        done = true;
      }
      if (!done && Remaining(c.deadline) == 0) done = true;
      if (done) {
        ::close(c.fd);
      } else {
        keep.push_back(std::move(c));
      }
    }
    clients.swap(keep);
  }
  for (auto& c : clients) ::close(c.fd);
}

void SingleInstance::State::StopListening() {
  if (listener.joinable()) {
    char b = 1;
    ssize_t w = ::write(wake[1], &b, 1);
    (void)w;
    listener.join();
  }
  CloseFd(wake[0]);
  CloseFd(wake[1]);
  CloseFd(listenFd);
  if (ownsSocket) ::unlink(socketPath.c_str());
  ownsSocket = false;
}

SingleInstance::SingleInstance(std::string name, std::string folder) : state_(std::make_unique<State>()) {
  if (folder.empty()) folder = DefaultFolder();
  state_->folderError = folder.empty();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  state_->lockPath = folder + "/" + name + ".lock";
  state_->socketPath = folder + "/" + name + ".sock";
}

SingleInstance::~SingleInstance() { Release(); }

SingleInstance::Result SingleInstance::Acquire(RestoreHandler onRestore) {
  State& s = *state_;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.acknowledged = false;
    if (s.lockFd >= 0) {
      s.handler = std::move(onRestore);
      return Result::First;
    }
  }
  if (s.folderError) return Result::Error;
  int fd = ::open(s.lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Result::Error;
  int rc;
  while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc != 0) {
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    if (!busy) return Result::Error;
    const bool ack = AskToRestore(s.socketPath);
    std::lock_guard<std::mutex> lock(s.mutex);
    s.acknowledged = ack;
    return Result::AlreadyRunning;
  }

  std::lock_guard<std::mutex> lock(s.mutex);
  s.lockFd = fd;
  s.handler = std::move(onRestore);
  // Holding the lock makes any socket left by a crashed instance ours to replace.
  sockaddr_un addr{};
  if (!FillAddress(s.socketPath, &addr)) return Result::First;
  ::unlink(s.socketPath.c_str());
  s.listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s.listenFd < 0 || ::pipe2(s.wake, O_CLOEXEC) != 0) {
    CloseFd(s.listenFd);
    return Result::First;
  }
  if (::bind(s.listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(s.listenFd, 8) != 0) {
    CloseFd(s.listenFd);
    CloseFd(s.wake[0]);
    CloseFd(s.wake[1]);
    return Result::First;
  }
  s.ownsSocket = true;
  ::chmod(s.socketPath.c_str(), 0600);
  s.listener = std::thread([&s] { s.Listen(); });
  return Result::First;
}

bool SingleInstance::restoreAcknowledged() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->acknowledged;
}

void SingleInstance::Release() {
  State& s = *state_;
  s.StopListening();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.lockFd >= 0) {
    ::flock(s.lockFd, LOCK_UN);
    CloseFd(s.lockFd);
  }
  s.handler = nullptr;
}

bool SingleInstance::held() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->lockFd >= 0;
}

const std::string& SingleInstance::lockPath() const { return state_->lockPath; }
const std::string& SingleInstance::socketPath() const { return state_->socketPath; }

}  // namespace win32
