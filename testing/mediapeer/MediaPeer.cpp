#include "testing/mediapeer/MediaPeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <fstream>
#include <thread>

#include "testing/support/TempDir.h"
#include "testing/support/Wait.h"

extern char** environ;

namespace mediapeer {

Child::Child(const std::vector<std::string>& argv, const std::string& log, bool stdin_pipe) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int pipe_fds[2] = {-1, -1};
  if (stdin_pipe && pipe2(pipe_fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (stdin_pipe) {
    posix_spawn_file_actions_adddup2(&fa, pipe_fds[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  if (posix_spawnp(&pid_, args[0], &fa, nullptr, args.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&fa);
  if (stdin_pipe) {
    close(pipe_fds[0]);
    in_ = pipe_fds[1];
  }
}

Child::~Child() { Stop(); }

bool Child::Say(const std::string& line) {
  std::string l = line + "\n";
  return in_ >= 0 && write(in_, l.data(), l.size()) == static_cast<ssize_t>(l.size());
}

void Child::Stop() {
  if (in_ >= 0) close(in_);
  in_ = -1;
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  if (testing_support::WaitChildEnd(pid_, std::chrono::seconds(2))) {
    pid_ = -1;
    return;
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

bool Child::Signal(int sig) { return pid_ > 0 && kill(pid_, sig) == 0; }

int Child::Wait(int ms) {
  if (pid_ <= 0) return -1;
  const auto status = testing_support::WaitChildEnd(pid_, std::chrono::milliseconds(ms));
  if (!status) {
    Stop();
    return -1;
  }
  pid_ = -1;
  return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

bool Child::WaitUntil(const std::function<bool()>& cond) {
  for (;;) {
    if (cond()) return true;
    if (pid_ <= 0) return false;
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return cond();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool Run(const std::vector<std::string>& argv, const std::string& log, int ms) {
  Child c(argv, log);
  return c.ok() && c.Wait(ms) == 0;
}

uint16_t FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  // The wildcard address, as the servers bind it: a number free on 127.0.0.1 alone may still
  // be held on another loopback address (a connection from 127.0.0.5 waiting out its close,
  // say), and a server's bind on every address then fails. Nothing listens on it here.
  sa.sin_addr.s_addr = htonl(INADDR_ANY);
  bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  close(fd);
  return ntohs(sa.sin_port);
}

uint16_t StartOnFreePort(const std::function<bool(uint16_t port)>& start) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    const uint16_t port = FreePort();
    if (start(port)) return port;
  }
  return 0;
}

bool WaitFor(const std::function<bool()>& cond, int ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool Listening(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  close(fd);
  return ok;
}

bool ListeningQuietly(uint16_t port) {
  std::ifstream tcp("/proc/net/tcp");
  std::string line;
  char want[16];
  std::snprintf(want, sizeof want, ":%04X", port);
  while (std::getline(tcp, line)) {
    std::istringstream in(line);
    std::string slot, local, remote, state;
    in >> slot >> local >> remote >> state;
    if (local.size() > 5 && local.compare(local.size() - 5, 5, want) == 0 && state == "0A") return true;
  }
  return false;
}

LiveServerProcess::LiveServerProcess(const std::string& program, const std::vector<std::string>& streams,
                                     const std::string& digest) {
  static std::atomic<int> count{0};
  log_ = std::filesystem::temp_directory_path().string() + "/sentrella-liveserver-" + std::to_string(getpid()) + "-" +
         std::to_string(++count) + ".log";
  // A free port can be taken by another process between our probe and the server's bind
  // (suites of several trees run at once): a server that ends before "ready" is started
  // again on fresh ports.
  rtsp_ = StartOnFreePort([&](uint16_t rtsp) {
    std::remove(log_.c_str());
    rtmp_ = FreePort();
    std::vector<std::string> argv = {program, "--rtsp-port", std::to_string(rtsp), "--rtmp-port", std::to_string(rtmp_)};
    if (!digest.empty()) argv.insert(argv.end(), {"--digest", digest});
    argv.insert(argv.end(), streams.begin(), streams.end());
    child_ = std::make_unique<Child>(argv, log_);
    // The server says "ready" once every stream is registered.
    return child_->ok() && child_->WaitUntil([this] { return Log().find("ready") != std::string::npos; });
  });
  ok_ = rtsp_ != 0;
}

LiveServerProcess::~LiveServerProcess() {
  child_.reset();
  std::remove(log_.c_str());
}

std::string LiveServerProcess::Rtsp(const std::string& name, const std::string& userinfo) const {
  return "rtsp://" + userinfo + "127.0.0.1:" + std::to_string(rtsp_) + "/" + name;
}

std::string LiveServerProcess::Rtmp(const std::string& name) const {
  return "rtmp://127.0.0.1:" + std::to_string(rtmp_) + "/" + name;
}

std::string LiveServerProcess::Log() const { return testing_support::ReadFile(log_); }

namespace {
const char* kModule = "/usr/lib/nginx/modules/ngx_rtmp_module.so";
const char* kNginx = "/usr/sbin/nginx";
}  // namespace

bool NginxRtmp::Available() { return access(kModule, R_OK) == 0 && access(kNginx, X_OK) == 0; }

NginxRtmp::NginxRtmp(const std::string& dir) : dir_(dir) {
  if (!Available()) return;
  // As with the live server: nginx ends when another process took its free port meanwhile,
  // and starts again on a fresh one.
  port_ = StartOnFreePort([&](uint16_t port) {
    std::string conf = dir_ + "/nginx.conf";
    std::ofstream(conf) << "load_module " << kModule << ";\n"
                        << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
                        << "error_log " << dir_ << "/nginx-error.log warn;\n"
                        << "pid " << dir_ << "/nginx.pid;\n"
                        << "events { worker_connections 1024; }\n"
                        << "rtmp { server { listen 127.0.0.1:" << port << "; chunk_size 4096;\n"
                        << "  application live { live on; record off; wait_key on; } } }\n";
    child_ = std::make_unique<Child>(
        std::vector<std::string>{kNginx, "-p", dir_, "-c", conf, "-e", dir_ + "/nginx-error.log"}, dir_ + "/nginx.log");
    return child_->ok() && child_->WaitUntil([port] { return Listening(port); });
  });
  ok_ = port_ != 0;
}

std::string NginxRtmp::Url(const std::string& path) const {
  return "rtmp://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

std::string NginxRtmp::ErrorLog() const { return testing_support::ReadFile(dir_ + "/nginx-error.log"); }

}  // namespace mediapeer
