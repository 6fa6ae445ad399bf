// Fetches one file of the recording server over FTP into a local file on a thread of its own,
// reporting to one window by posted messages (DownloadMessages.h): the size once the server
// answered, the bytes received as the transfer goes, and its end (done or failed). Every call
// that waits on the server runs on that thread, so the owner's thread never does. The owner
// pauses, resumes and destroys it from its own thread; destroying it while the server has not
// answered yet ends at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/types.h"
#include "downloads/DownloadFiles.h"

class CMyFtpDownloadEx {
 public:
  // Starts the worker thread, paused.
  CMyFtpDownloadEx();
  // Stops the transfer (waiting for a step in progress), closes both files and joins.
  virtual ~CMyFtpDownloadEx();
  CMyFtpDownloadEx(const CMyFtpDownloadEx&) = delete;
  CMyFtpDownloadEx& operator=(const CMyFtpDownloadEx&) = delete;

  // Checks the arguments and hands the rest to the worker thread, which logs in, finds the
  // remote file and its size and posts WM_FTP_TOTAL, or WM_FTP_FAILED when the server is
  // unreachable, refuses the login or has no such file. The transfer begins with Resume (also
  // one asked before the size came): only then is the local file opened, emptied first.
  // 0 when the worker took the task, -1 for a missing or bad argument; Error() tells why.
  // Call once.
  int Start(const std::string& host, int port, const std::string& user, const std::string& password, HWND window,
            const std::string& remotePath, const std::string& localPath);
  void Pause();
  void Resume();

  // Why Start or the transfer failed; never holds the account.
  std::string Error() const;
  // The same, as the row tells the user.
  DownloadFailure Failure() const;
  int64_t Size() const;
  int64_t Received() const;
  // How long a transfer may receive nothing before it fails (seconds); before Start.
  void SetStallSeconds(long seconds) { stall_seconds_ = seconds; }

 private:
  void Run();
  // Logs in and asks the size; false when it failed (posted) or the worker quits.
  bool Connect(std::unique_lock<std::mutex>& lock);
  // Runs the multi handle until its transfer ends; the result, or -1 when the worker quits.
  int Perform(std::unique_lock<std::mutex>& lock);
  bool OpenLocal();
  void Transfer(std::unique_lock<std::mutex>& lock);
  void Fail(const std::string& why, DownloadFailure kind);
  void FailCurl(int rc);
  void CloseLocal();
  // Writes what the steps gathered to the local file; false when the file refused it.
  bool Flush();
  void Close();
  static size_t OnData(char* data, size_t size, size_t count, void* self);

  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  int Paused = 1;
  int Quit = 0;
  bool connect_ = false;                 // Start took the task: the worker logs in next
  bool started_ = false;                 // the size is known: there is a transfer to run
  bool posted_end_ = false;              // WM_DOWNLOAD_DONE or WM_FTP_FAILED went out
  std::atomic<bool> interrupt_{false};   // Pause or quit asked: the next data waits
  void* easy_ = nullptr;                 // the libcurl transfer
  void* multi_ = nullptr;
  int local_fd_ = -1;
  std::vector<char> pending_;            // received, not yet written
  HWND window_ = nullptr;
  // Read by the owner without the lock, which the worker does not hold while libcurl runs: an
  // FTP exchange may block inside libcurl (the answer after a transfer, a QUIT).
  std::atomic<int64_t> Received_{0};
  std::atomic<int64_t> Size_{0};
  bool oversize_ = false;                // the server sent more than the size it announced
  int64_t last_post_ms_ = 0;
  bool write_failed_ = false;
  bool curl_paused_ = false;             // libcurl holds data back until told to go on
  long stall_seconds_;
  std::string url_;                      // without the account
  std::string local_path_;
  DownloadFailure failure_ = DownloadFailure::None;
  std::string user_, password_;
  std::string error_;
  char curl_error_[256] = {};
};
