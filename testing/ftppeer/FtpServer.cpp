#include "testing/ftppeer/FtpServer.h"

#include <atomic>
#include <fstream>
#include <sstream>

namespace ftppeer {

FtpServer::FtpServer(const std::string& root, FtpServerOptions options) : options_(std::move(options)) {
  static std::atomic<int> serial{0};
  log_ = root + ".ftp-peer-" + std::to_string(++serial) + ".log";
  child_ = std::make_unique<mediapeer::Child>(
      std::vector<std::string>{"/usr/bin/python3", FTP_PEER_SCRIPT, "--root", root, "--user", options_.user,
                               "--password", options_.password, "--rate", std::to_string(options_.rate),
                               "--stall-after", std::to_string(options_.stallAfter), "--reply-delay-ms",
                               std::to_string(options_.replyDelayMs)},
      log_);
  child_->WaitUntil([this] {
    std::ifstream in(log_);
    std::string word;
    while (in >> word) {
      if (word == "PORT" && in >> port_) return true;
    }
    port_ = 0;
    return false;
  });
}

std::string FtpServer::Log() const {
  std::ifstream in(log_);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace ftppeer
