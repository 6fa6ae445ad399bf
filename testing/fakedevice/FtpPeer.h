// A small FTP server on 127.0.0.1 for firmware-update tests: one account, files kept in
// memory, passive mode only (EPSV/PASV), binary RETR. It records the logins it saw.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fakedevice {

class FtpPeer {
 public:
  FtpPeer(std::string user, std::string password);
  ~FtpPeer();
  FtpPeer(const FtpPeer&) = delete;
  FtpPeer& operator=(const FtpPeer&) = delete;

  uint16_t port() const { return port_; }
  // A file under its absolute path, e.g. "/fw/cam.bin".
  void AddFile(const std::string& path, std::string bytes);
  // "user:password" of every login attempt, and the paths fetched.
  std::vector<std::string> Logins();
  std::vector<std::string> Fetched();

 private:
  void AcceptLoop();
  void Serve(int fd);

  std::string user_, password_;
  uint16_t port_ = 0;
  int listen_fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::thread> sessions_;
  std::vector<int> open_fds_;
  std::map<std::string, std::string> files_;
  std::vector<std::string> logins_, fetched_;
};

}  // namespace fakedevice
