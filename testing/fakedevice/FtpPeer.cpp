#include "testing/fakedevice/FtpPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace fakedevice {
namespace {

int Listen(uint16_t* port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, 4) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  *port = ntohs(sa.sin_port);
  return fd;
}

bool SendAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool Reply(int fd, const std::string& line) { return SendAll(fd, (line + "\r\n").data(), line.size() + 2); }

// One command line without its CR LF; false when the peer went away or is silent for 5 s.
bool ReadLine(int fd, std::string* line) {
  line->clear();
  char c;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) return false;
    if (recv(fd, &c, 1, 0) != 1) return false;
    if (c == '\n') break;
    if (c != '\r') line->push_back(c);
    if (line->size() > 1024) return false;
  }
  return true;
}

int AcceptOne(int listen_fd) {
  pollfd p{listen_fd, POLLIN, 0};
  if (poll(&p, 1, 5000) <= 0) return -1;
  return accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
}

}  // namespace

FtpPeer::FtpPeer(std::string user, std::string password) : user_(std::move(user)), password_(std::move(password)) {
  listen_fd_ = Listen(&port_);
  thread_ = std::thread([this] { AcceptLoop(); });
}

FtpPeer::~FtpPeer() {
  stop_ = true;
  shutdown(listen_fd_, SHUT_RDWR);
  thread_.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int fd : open_fds_) shutdown(fd, SHUT_RDWR);
  }
  for (auto& t : sessions_) t.join();
  close(listen_fd_);
}

void FtpPeer::AddFile(const std::string& path, std::string bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  files_[path] = std::move(bytes);
}

std::vector<std::string> FtpPeer::Logins() {
  std::lock_guard<std::mutex> lock(mutex_);
  return logins_;
}

std::vector<std::string> FtpPeer::Fetched() {
  std::lock_guard<std::mutex> lock(mutex_);
  return fetched_;
}

void FtpPeer::AcceptLoop() {
  while (!stop_) {
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stop_) return;
      continue;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    open_fds_.push_back(fd);
    sessions_.emplace_back([this, fd] { Serve(fd); });
  }
}

void FtpPeer::Serve(int fd) {
  std::string cwd = "/";
  std::string user;
  bool logged_in = false;
  int data_listen = -1;
  std::string line;
  Reply(fd, "220 ready");
  while (!stop_ && ReadLine(fd, &line)) {
    std::string verb = line.substr(0, line.find(' '));
    std::string arg = line.size() > verb.size() + 1 ? line.substr(verb.size() + 1) : "";
    std::transform(verb.begin(), verb.end(), verb.begin(), ::toupper);
    auto path_of = [&](const std::string& a) { return a.rfind('/', 0) == 0 ? a : (cwd == "/" ? "/" : cwd + "/") + a; };
    if (verb == "USER") {
      user = arg;
      Reply(fd, "331 password please");
    } else if (verb == "PASS") {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        logins_.push_back(user + ":" + arg);
      }
      logged_in = user == user_ && arg == password_;
      Reply(fd, logged_in ? "230 logged in" : "530 login incorrect");
    } else if (!logged_in && verb != "QUIT") {
      Reply(fd, "530 not logged in");
    } else if (verb == "PWD") {
      Reply(fd, "257 \"" + cwd + "\"");
    } else if (verb == "CWD") {
      cwd = path_of(arg);
      Reply(fd, "250 ok");
    } else if (verb == "TYPE") {
      Reply(fd, "200 ok");
    } else if (verb == "EPSV" || verb == "PASV") {
      uint16_t port = 0;
      if (data_listen >= 0) close(data_listen);
      data_listen = Listen(&port);
      if (verb == "EPSV") {
        Reply(fd, "229 passive (|||" + std::to_string(port) + "|)");
      } else {
        Reply(fd, "227 passive (127,0,0,1," + std::to_string(port >> 8) + "," + std::to_string(port & 255) + ")");
      }
    } else if (verb == "SIZE" || verb == "RETR") {
      std::string path = path_of(arg);
      std::string bytes;
      bool found;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = files_.find(path);
        found = it != files_.end();
        if (found) bytes = it->second;
      }
      if (!found) {
        Reply(fd, "550 no such file");
      } else if (verb == "SIZE") {
        Reply(fd, "213 " + std::to_string(bytes.size()));
      } else {
        Reply(fd, "150 sending");
        int data = data_listen >= 0 ? AcceptOne(data_listen) : -1;
        bool ok = data >= 0;
        // In pieces, so the fetching side sees its progress move.
        for (size_t off = 0; ok && off < bytes.size(); off += 16384) {
          ok = SendAll(data, bytes.data() + off, std::min<size_t>(16384, bytes.size() - off));
        }
        if (data >= 0) close(data);
        if (ok) {
          std::lock_guard<std::mutex> lock(mutex_);
          fetched_.push_back(path);
        }
        Reply(fd, ok ? "226 done" : "426 transfer failed");
      }
    } else if (verb == "QUIT") {
      Reply(fd, "221 bye");
      break;
    } else {
      Reply(fd, "502 not implemented");
    }
  }
  if (data_listen >= 0) close(data_listen);
  std::lock_guard<std::mutex> lock(mutex_);
  open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
  close(fd);
}

}  // namespace fakedevice
