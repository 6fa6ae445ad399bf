// A real FTP server for download tests: Debian's pyftpdlib serving one folder to one account
// on 127.0.0.1, on a port the system picks; it ends with its object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "testing/mediapeer/MediaPeer.h"

namespace ftppeer {

struct FtpServerOptions {
  std::string user = "recorder";
  std::string password = "Rec-Pass-71";
  int64_t rate = 0;         // bytes per second a download gets; 0: unlimited
  int64_t stallAfter = -1;  // bytes of a file sent before the server goes silent; -1: never
  int replyDelayMs = 0;     // every command is answered this late
};

class FtpServer {
 public:
  // Serves the files under root.
  FtpServer(const std::string& root, FtpServerOptions options = {});
  // True once it listens.
  bool ok() const { return port_ != 0; }
  uint16_t port() const { return port_; }
  const FtpServerOptions& options() const { return options_; }
  std::string Log() const;

 private:
  FtpServerOptions options_;
  std::string log_;
  uint16_t port_ = 0;
  std::unique_ptr<mediapeer::Child> child_;
};

}  // namespace ftppeer
