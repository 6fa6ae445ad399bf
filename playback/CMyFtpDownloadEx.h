// Fetches one file of the recording server over FTP into a local file on a thread of its own,
// reporting to one window by posted messages (DownloadMessages.h): the size once, the bytes
// received as the transfer goes, and its end (done or failed). The owner pauses, resumes
// and destroys it from its own thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/types.h"

class CMyFtpDownloadEx {
 public:
  // Starts the worker thread, paused.
  CMyFtpDownloadEx();
  // Stops the transfer (waiting for a step in progress), closes both files and joins.
  virtual ~CMyFtpDownloadEx();
  CMyFtpDownloadEx(const CMyFtpDownloadEx&) = delete;
  CMyFtpDownloadEx& operator=(const CMyFtpDownloadEx&) = delete;

  // Logs in, finds the remote file and its size, opens the local file (emptied first) and
  // posts WM_FTP_TOTAL; the transfer begins with Resume. 0 on success, -1 on failure (missing
  // argument, unreachable server, refused login, missing remote file, local file not
  // writable); Error() tells which. Call once.
  int Start(const std::string& host, int port, const std::string& user, const std::string& password, HWND window,
            const std::string& remotePath, const std::string& localPath);
  void Pause();
  void Resume();

  // Why Start or the transfer failed; never holds the account.
  std::string Error() const;
  int64_t Size() const;
  int64_t Received() const;
  // How long a transfer may receive nothing before it fails (seconds); before Start.
  void SetStallSeconds(long seconds) { stall_seconds_ = seconds; }

 private:
  void Run();
  void Transfer(std::unique_lock<std::mutex>& lock);
  void Fail(const std::string& why);
  // Writes what the steps gathered to the local file; false when the file refused it.
  bool Flush();
  void Close();
  static size_t OnData(char* data, size_t size, size_t count, void* self);

  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  int Paused = 1;
  int Quit = 0;
  bool started_ = false;                 // Start succeeded: there is a transfer to run
  std::atomic<bool> interrupt_{false};   // Pause or quit asked: the next data waits
  void* easy_ = nullptr;                 // the libcurl transfer
  void* multi_ = nullptr;
  int local_fd_ = -1;
  std::vector<char> pending_;            // received, not yet written
  HWND window_ = nullptr;
  int64_t Received_ = 0;
  int64_t Size_ = 0;
  int64_t last_post_ms_ = 0;
  bool write_failed_ = false;
  bool curl_paused_ = false;             // libcurl holds data back until told to go on
  long stall_seconds_;
  std::string url_;                      // without the account
  std::string user_, password_;
  std::string error_;
  char curl_error_[256] = {};
};
