/*
 * Stands between RTSP clients and a server on loopback and spoils UDP set-ups, either refusing
 * them or pointing their media at a socket that is never read. One thread accepts, and each client
 * gets a thread that polls both sides. Server bytes pass unchanged, while client bytes collect
 * until a whole message is there, because a set-up can be changed only when its headers are
 * complete. One write to an eventfd ends all these threads.
 */
#include "tests/platform/media/rtsp_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace mediatest {

namespace {

// Port 0 lets the kernel choose a free port, which getsockname then reads back.
int Bound(int type, int* port) {
  int fd = socket(AF_INET, type, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(sa.sin_port);
  return fd;
}

bool SendAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    // send may take only part, hence the loop; MSG_NOSIGNAL makes a closed peer an error instead
    // of a SIGPIPE that would end the process.
    ssize_t k = send(fd, p, n, MSG_NOSIGNAL);
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

std::string Header(const std::string& req, const char* name) {
  // The leading line break keeps the name from matching inside another header's name or value.
  size_t at = req.find(std::string("\r\n") + name + ":");
  if (at == std::string::npos) return "";
  at = req.find(':', at) + 1;
  while (at < req.size() && req[at] == ' ') ++at;
  return req.substr(at, req.find("\r\n", at) - at);
}

}  // namespace

RtspRelay::RtspRelay(int serverPort, Mode mode) : serverPort_(serverPort), mode_(mode) {
  listen_ = Bound(SOCK_STREAM, &port_);
  sink_ = Bound(SOCK_DGRAM, &sinkPort_);  // never read: packets sent here are lost
  wake_ = eventfd(0, EFD_CLOEXEC);
  if (listen_ >= 0 && ::listen(listen_, 8) == 0) acceptor_ = std::thread([this] { Accept(); });
}

RtspRelay::~RtspRelay() {
  uint64_t one = 1;
  (void)!write(wake_, &one, sizeof one);
  // The acceptor goes first: it alone adds to sessions_, so afterwards the list can be walked
  // without mu_.
  if (acceptor_.joinable()) acceptor_.join();
  for (auto& t : sessions_) t.join();
  close(listen_);
  close(sink_);
  close(wake_);
}

void RtspRelay::Accept() {
  for (;;) {
    pollfd p[2] = {{listen_, POLLIN, 0}, {wake_, POLLIN, 0}};
    // Nobody reads wake_, so it stays readable and ends every poll, present or later.
    if (poll(p, 2, -1) < 0 || p[1].revents) return;
    int c = accept(listen_, nullptr, nullptr);
    if (c < 0) continue;
    std::lock_guard<std::mutex> lock(mu_);
    sessions_.emplace_back([this, c] { Serve(c); });
  }
}

void RtspRelay::Serve(int client) {
  int server = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(serverPort_));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string pending;
  if (connect(server, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
    char buf[65536];
    for (;;) {
      pollfd p[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {wake_, POLLIN, 0}};
      if (poll(p, 3, -1) < 0 || p[2].revents) break;
      if (p[1].revents) {
        ssize_t n = recv(server, buf, sizeof buf, 0);
        if (n <= 0 || !SendAll(client, buf, static_cast<size_t>(n))) break;
      }
      if (p[0].revents) {
        ssize_t n = recv(client, buf, sizeof buf, 0);
        if (n <= 0) break;
        pending.append(buf, static_cast<size_t>(n));
        if (!FromClient(client, server, pending)) break;
      }
    }
  }
  close(server);
  close(client);
}

// Passes whole requests (and interleaved frames) on, changing UDP set-ups on the way.
bool RtspRelay::FromClient(int client, int server, std::string& pending) {
  // One read may bring several messages or part of one: true means wait for more bytes, false ends
  // the session.
  for (;;) {
    if (pending.empty()) return true;
    if (pending[0] == '$') {  // an interleaved frame: $, channel, 16-bit length
      if (pending.size() < 4) return true;
      // Length bytes 1 and 2 give 258, so with its prefix the frame is 262 bytes.
      size_t len = 4 + ((static_cast<unsigned char>(pending[2]) << 8) | static_cast<unsigned char>(pending[3]));
      if (pending.size() < len) return true;
      if (!SendAll(server, pending.data(), len)) return false;
      pending.erase(0, len);
      continue;
    }
    size_t end = pending.find("\r\n\r\n");
    if (end == std::string::npos) return true;
    // A missing Content-Length gives an empty string, which atoi turns into 0: no body.
    size_t len = end + 4 + static_cast<size_t>(std::atoi(Header(pending, "Content-Length").c_str()));
    if (pending.size() < len) return true;
    std::string req = pending.substr(0, len);
    pending.erase(0, len);
    if (req.rfind("SETUP ", 0) == 0) {
      std::string transport = Header(req, "Transport");
      if (transport.find("RTP/AVP/TCP") != std::string::npos) {
        ++tcp_;
      } else {
        ++udp_;
        if (mode_ == Mode::kRefuseUdp) {
          // The client's own CSeq lets it match this reply; the server never sees the request.
          std::string reply = "RTSP/1.0 461 Unsupported Transport\r\nCSeq: " + Header(req, "CSeq") + "\r\n\r\n";
          if (!SendAll(client, reply.data(), reply.size())) return false;
          continue;
        }
        size_t at = req.find("client_port=");
        if (at != std::string::npos) {
          // The value ends at the next parameter or the line's end: with sink port 40000,
          // client_port=5000-5001 becomes client_port=40000-40001.
          size_t stop = req.find_first_of(";\r", at);
          req.replace(at, stop - at,
                      "client_port=" + std::to_string(sinkPort_) + "-" + std::to_string(sinkPort_ + 1));
        }
      }
    }
    if (!SendAll(server, req.data(), req.size())) return false;
  }
}

}  // namespace mediatest
