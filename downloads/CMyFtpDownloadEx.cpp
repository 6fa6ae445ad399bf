#include "downloads/CMyFtpDownloadEx.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "CommonTools/Redact.h"
#include "platform/win32/message.h"
#include "downloads/DownloadMessages.h"
#include "downloads/Tunables.h"

namespace {

CURL* Easy(void* p) { return static_cast<CURL*>(p); }
CURLM* Multi(void* p) { return static_cast<CURLM*>(p); }

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A host as an address may carry it: a name or an IPv4/IPv6 literal, nothing that could
// change the address's meaning (userinfo, path, query).
bool PlainHost(const std::string& host) {
  if (host.empty()) return false;
  for (char c : host) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
              c == ':' || c == '[' || c == ']' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// The remote path percent-encoded per segment, so the server gets it byte for byte.
std::string EncodePath(CURL* easy, const std::string& path) {
  std::string out;
  size_t from = 0;
  while (from <= path.size()) {
    size_t slash = path.find('/', from);
    std::string segment = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
    char* enc = curl_easy_escape(easy, segment.c_str(), static_cast<int>(segment.size()));
    out += enc ? enc : "";
    curl_free(enc);
    if (slash == std::string::npos) break;
    out += '/';
    from = slash + 1;
  }
  return out;
}

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

}  // namespace

CMyFtpDownloadEx::CMyFtpDownloadEx() : stall_seconds_(playback::tunables::kFtpStallSeconds) {
  static CurlGlobal global;
  thread_ = std::thread([this] { Run(); });
}

CMyFtpDownloadEx::~CMyFtpDownloadEx() {
  interrupt_ = true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Quit = 1;
    Paused = 0;
    if (multi_) curl_multi_wakeup(Multi(multi_));
  }
  cv_.notify_all();
  thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  Close();
}

int CMyFtpDownloadEx::Start(const std::string& host, int port, const std::string& user, const std::string& password,
                            HWND window, const std::string& remotePath, const std::string& localPath) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (connect_ || started_ || easy_ || host.empty() || user.empty() || password.empty() || port <= 0 ||
      port > 65535 || remotePath.empty() || localPath.empty()) {
    error_ = "missing FTP address, account or path";
    failure_ = DownloadFailure::Refused;
    return -1;
  }
  if (!PlainHost(host)) {
    error_ = "bad FTP host";
    failure_ = DownloadFailure::Refused;
    return -1;
  }
  CURL* easy = curl_easy_init();
  CURLM* multi = curl_multi_init();
  if (!easy || !multi) {
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    error_ = "no transfer handle";
    failure_ = DownloadFailure::LocalFile;
    return -1;
  }
  easy_ = easy;
  multi_ = multi;
  std::string path = remotePath[0] == '/' ? remotePath : "/" + remotePath;
  bool literal6 = host.find(':') != std::string::npos && host[0] != '[';
  url_ = "ftp://" + (literal6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + EncodePath(easy, path);
  user_ = user;
  password_ = password;
  local_path_ = localPath;
  window_ = window;
  curl_easy_setopt(easy, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(easy, CURLOPT_USERNAME, user_.c_str());
  curl_easy_setopt(easy, CURLOPT_PASSWORD, password_.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, curl_error_);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, playback::tunables::kFtpConnectSeconds);
  curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, playback::tunables::kFtpConnectSeconds);
  curl_easy_setopt(easy, CURLOPT_TRANSFERTEXT, 0L);
  // Each request closes its connection when it ends, on this worker's thread: a connection
  // kept for later would be closed (QUIT, and a wait for the server's answer) by whoever
  // destroys the worker, the owner's thread.
  curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
  connect_ = true;
  cv_.notify_all();
  return 0;
}

void CMyFtpDownloadEx::Pause() {
  interrupt_ = true;
  std::lock_guard<std::mutex> lock(mutex_);
  Paused = 1;
}

void CMyFtpDownloadEx::Resume() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Paused = 0;
    interrupt_ = false;
  }
  cv_.notify_all();
}

std::string CMyFtpDownloadEx::Error() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

int64_t CMyFtpDownloadEx::Size() const { return Size_; }

int64_t CMyFtpDownloadEx::Received() const { return Received_; }

void CMyFtpDownloadEx::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    cv_.wait(lock, [this] { return Quit == 1 || connect_ || (Paused == 0 && started_); });
    if (Quit == 1) return;
    if (connect_) {
      connect_ = false;
      started_ = Connect(lock);
      continue;
    }
    if (OpenLocal()) Transfer(lock);
    CloseLocal();
    // Done or failed: idle until destroyed.
    started_ = false;
  }
}

int CMyFtpDownloadEx::Perform(std::unique_lock<std::mutex>& lock) {
  CURLM* multi = Multi(multi_);
  curl_multi_add_handle(multi, Easy(easy_));
  for (;;) {
    // The server is waited for without the lock: Pause, Resume and the destructor go on.
    lock.unlock();
    int running = 0;
    curl_multi_perform(multi, &running);
    int rc = -2;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg == CURLMSG_DONE) rc = msg->data.result;
    }
    if (rc == -2) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    lock.lock();
    if (rc != -2) {
      curl_multi_remove_handle(multi, Easy(easy_));
      return rc;
    }
    if (Quit == 1) {
      curl_multi_remove_handle(multi, Easy(easy_));
      return -1;
    }
  }
}

bool CMyFtpDownloadEx::Connect(std::unique_lock<std::mutex>& lock) {
  CURL* easy = Easy(easy_);
  // Find the file and its size.
  curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Discard);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Discard);
  const int rc = Perform(lock);
  if (rc < 0) return false;
  curl_off_t size = -1;
  if (rc == CURLE_OK) curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
  if (rc != CURLE_OK) {
    FailCurl(rc);
    return false;
  }
  if (size < 0) {
    Fail("size unknown", DownloadFailure::NotFound);
    return false;
  }
  Size_ = size;
  Received_ = 0;
  curl_easy_setopt(easy, CURLOPT_NOBODY, 0L);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, nullptr);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CMyFtpDownloadEx::OnData);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, playback::tunables::kFtpStepBytes);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, stall_seconds_);
  PostMessageW(window_, WM_FTP_TOTAL, 0, static_cast<LPARAM>(Size_.load()));
  return true;
}

bool CMyFtpDownloadEx::OpenLocal() {
  // A new download always starts from an empty file: a longer file left by an earlier
  // download must not keep its tail.
  local_fd_ = open(local_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (local_fd_ >= 0) return true;
  const int error = errno;
  Fail(std::string("cannot write the local file: ") + std::strerror(error), LocalFailure(error));
  return false;
}

void CMyFtpDownloadEx::Transfer(std::unique_lock<std::mutex>& lock) {
  CURLM* multi = Multi(multi_);
  curl_multi_add_handle(multi, Easy(easy_));
  for (;;) {
    if (Quit == 1) return;
    if (Paused == 1) {
      // Data already read waits inside libcurl and comes first after Resume; a paused
      // transfer is not checked for stalls.
      curl_easy_pause(Easy(easy_), CURLPAUSE_RECV);
      // While paused the file holds every byte received.
      if (!Flush()) {
        const int error = errno;
        Fail(std::string("cannot write the local file: ") + std::strerror(error), LocalFailure(error));
        return;
      }
      PostMessageW(window_, WM_FTP_PROGRESS, 0, static_cast<LPARAM>(Received_.load()));
      cv_.wait(lock, [this] { return Quit == 1 || Paused == 0; });
      if (Quit == 1) return;
      last_post_ms_ = NowMs();
      curl_paused_ = true;
    }
    if (curl_paused_) {
      // Also after a pause asked and taken back before this thread saw it.
      curl_paused_ = false;
      curl_easy_pause(Easy(easy_), CURLPAUSE_CONT);
    }
    lock.unlock();
    int running = 0;
    curl_multi_perform(multi, &running);
    bool ended = false;
    CURLcode rc = CURLE_OK;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      ended = true;
      rc = msg->data.result;
    }
    const int error = errno;
    if (!ended) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    lock.lock();
    if (ended) {
      if (oversize_) {
        Fail("the server sent more than the file's size", DownloadFailure::PeerGone);
      } else if (rc == CURLE_OK && Received_ == Size_ && !Flush()) {
        Fail(std::string("cannot write the local file: ") + std::strerror(errno), LocalFailure(errno));
      } else if (rc == CURLE_OK && Received_ == Size_) {
        // The file is whole and closed before anyone hears of it.
        if (close(local_fd_) != 0) {
          local_fd_ = -1;
          Fail(std::string("cannot write the local file: ") + std::strerror(errno), LocalFailure(errno));
          return;
        }
        local_fd_ = -1;
        posted_end_ = true;
        PostMessageW(window_, WM_DOWNLOAD_DONE, 0, reinterpret_cast<LPARAM>(this));
      } else if (rc == CURLE_OK) {
        Fail("the server sent " + std::to_string(Received_.load()) + " of " + std::to_string(Size_.load()) + " bytes",
             DownloadFailure::PeerGone);
      } else if (rc == CURLE_OPERATION_TIMEDOUT) {
        Fail("the server stopped sending", DownloadFailure::PeerGone);
      } else if (write_failed_) {
        Fail(std::string("cannot write the local file: ") + std::strerror(error), LocalFailure(error));
      } else {
        FailCurl(rc);
      }
      return;
    }
  }
}

size_t CMyFtpDownloadEx::OnData(char* data, size_t size, size_t count, void* p) {
  auto* self = static_cast<CMyFtpDownloadEx*>(p);
  size_t n = size * count;
  // Pause or quit asked while a step ran: this data waits inside libcurl until Resume.
  if (self->interrupt_) {
    self->curl_paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  if (self->Received_ + static_cast<int64_t>(n) > self->Size_) {
    self->oversize_ = true;
    return 0;
  }
  // Steps are gathered and reach the file in larger writes: one system call per step would
  // cost more than the transfer itself on a fast network.
  self->pending_.insert(self->pending_.end(), data, data + n);
  if (self->pending_.size() >= playback::tunables::kFtpWriteBytes && !self->Flush()) {
    self->write_failed_ = true;
    return 0;
  }
  self->Received_ += static_cast<int64_t>(n);
  int64_t now = NowMs();
  if (self->Received_ == self->Size_ || now - self->last_post_ms_ >= playback::tunables::kFtpProgressIntervalMs) {
    // What a progress post counts is in the file.
    if (!self->Flush()) {
      self->write_failed_ = true;
      return 0;
    }
    self->last_post_ms_ = now;
    PostMessageW(self->window_, WM_FTP_PROGRESS, 0, static_cast<LPARAM>(self->Received_.load()));
  }
  return n;
}

bool CMyFtpDownloadEx::Flush() {
  size_t done = 0;
  while (done < pending_.size()) {
    ssize_t w = write(local_fd_, pending_.data() + done, pending_.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<size_t>(w);
  }
  pending_.clear();
  return true;
}

void CMyFtpDownloadEx::FailCurl(int code) {
  const auto rc = static_cast<CURLcode>(code);
  DownloadFailure kind = DownloadFailure::PeerGone;
  switch (rc) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_LOGIN_DENIED:
    case CURLE_FTP_WEIRD_PASS_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      kind = DownloadFailure::Refused;
      break;
    // The server's 550 on a folder or a file: nothing there by that name.
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_FTP_COULDNT_RETR_FILE:
      kind = DownloadFailure::NotFound;
      break;
    default:
      break;
  }
  Fail(curl_error_[0] ? curl_error_ : curl_easy_strerror(rc), kind);
}

void CMyFtpDownloadEx::Fail(const std::string& why, DownloadFailure kind) {
  if (error_.empty()) {
    error_ = CommonTools::RedactUrl(url_) + ": " + why;
    failure_ = kind;
  }
  CloseLocal();
  if (posted_end_ || Quit == 1) return;
  posted_end_ = true;
  PostMessageW(window_, WM_FTP_FAILED, 0, reinterpret_cast<LPARAM>(this));
}

void CMyFtpDownloadEx::CloseLocal() {
  if (local_fd_ >= 0) close(local_fd_);
  local_fd_ = -1;
}

DownloadFailure CMyFtpDownloadEx::Failure() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failure_;
}

void CMyFtpDownloadEx::Close() {
  if (multi_) {
    if (easy_) curl_multi_remove_handle(Multi(multi_), Easy(easy_));
    curl_multi_cleanup(Multi(multi_));
    multi_ = nullptr;
  }
  if (easy_) curl_easy_cleanup(Easy(easy_));
  easy_ = nullptr;
  CloseLocal();
  // The account leaves memory with the transfer.
  std::fill(password_.begin(), password_.end(), '\0');
  password_.clear();
}
