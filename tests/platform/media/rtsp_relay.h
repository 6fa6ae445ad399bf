// A relay in front of an RTSP server that spoils UDP the way networks do: it refuses UDP
// transports (461), or lets them be set up with client ports where nobody listens, so no
// packet reaches the player. TCP passes untouched. It counts the transports asked for.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace mediatest {

class RtspRelay {
 public:
  enum class Mode { kRefuseUdp, kLoseUdp };
  RtspRelay(int serverPort, Mode mode);
  ~RtspRelay();
  RtspRelay(const RtspRelay&) = delete;
  RtspRelay& operator=(const RtspRelay&) = delete;

  int port() const { return port_; }
  int udpSetups() const { return udp_; }
  int tcpSetups() const { return tcp_; }

 private:
  void Accept();
  void Serve(int client);
  bool FromClient(int client, int server, std::string& pending);

  int serverPort_;
  Mode mode_;
  int listen_ = -1, wake_ = -1, sink_ = -1;
  int port_ = 0, sinkPort_ = 0;
  std::atomic<int> udp_{0}, tcp_{0};
  std::mutex mu_;
  std::vector<std::thread> sessions_;
  std::thread acceptor_;
};

}  // namespace mediatest
