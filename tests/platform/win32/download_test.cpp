#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/win32/download.h"
#include "platform/win32/text.h"
#include "testing/support/TempDir.h"

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

// A tiny HTTP/1.0 server on loopback: one thread, one connection at a time, a fixed answer
// per path. Records the paths asked for.
class TinyServer {
 public:
  explicit TinyServer(std::map<std::string, std::string> answers) : answers_(std::move(answers)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      ADD_FAILURE() << "cannot listen";
      return;
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~TinyServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::vector<std::string> paths() {
    std::lock_guard<std::mutex> lock(mutex_);
    return paths_;
  }

 private:
  void Serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::string request;
      char buf[1024];
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(c, buf, sizeof(buf), 0);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      const auto sp1 = request.find(' ');
      const auto sp2 = request.find(' ', sp1 + 1);
      const std::string path = sp1 == std::string::npos ? "" : request.substr(sp1 + 1, sp2 - sp1 - 1);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        paths_.push_back(path);
      }
      auto it = answers_.find(path);
      const std::string reply = it != answers_.end() ? it->second : "HTTP/1.0 404 Not Found\r\n\r\n";
      for (size_t off = 0; off < reply.size();) {
        ssize_t n = ::send(c, reply.data() + off, reply.size() - off, MSG_NOSIGNAL);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
      }
      ::close(c);
    }
  }

  std::map<std::string, std::string> answers_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> paths_;
};

std::string Ok(const std::string& body, bool withLength = true) {
  std::string head = "HTTP/1.0 200 OK\r\nContent-Type: image/png\r\n";
  if (withLength) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return head + "\r\n" + body;
}

std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  return out;
}

}  // namespace

TEST(Download, WritesTheBodyOnlyForA2xxAnswerWithinTheCap) {
  static const char kPng[] = "\x89PNG\r\n\x1a\n\0\0binary";
  const std::string png(kPng, sizeof(kPng) - 1);
  TinyServer server({
      {"/photo.png", Ok(png)},
      {"/moved", "HTTP/1.0 302 Found\r\nLocation: /photo.png\r\n\r\n"},
      {"/to-file", "HTTP/1.0 302 Found\r\nLocation: file:///etc/passwd\r\n\r\n"},
      {"/error", "HTTP/1.0 500 Internal Server Error\r\nContent-Length: 4\r\n\r\noops"},
      {"/big", Ok(std::string(5000, 'x'))},
      {"/big-unannounced", Ok(std::string(5000, 'x'), false)},
      {"/empty", Ok("")},
  });
  const struct {
    const char* path;
    bool ok;
    std::string content;  // of the target afterwards ("old" when untouched)
  } cases[] = {
      {"/photo.png", true, png},       {"/moved", true, png},          {"/to-file", false, "old"},
      {"/missing", false, "old"},      {"/error", false, "old"},       {"/big", false, "old"},
      {"/big-unannounced", false, "old"}, {"/empty", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TempDir dir;
    WriteFile(dir.file("target.png"), "old");
    const auto r = win32::DownloadToFile(server.url(c.path), dir.file("target.png"), 4096);
    EXPECT_EQ(r.ok, c.ok) << r.error;
    if (!c.ok) {
      EXPECT_FALSE(r.error.empty());
      EXPECT_EQ(r.error.find("127.0.0.1:"), std::string::npos) << "the address stays out of the message";
    }
    EXPECT_EQ(ReadFile(dir.file("target.png")), c.content);
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"target.png"});  // no partial file left
  }
}

TEST(Download, TheWin32CallFetchesOnlyWebAddresses) {
  TinyServer server({{"/icon.png", Ok("icon")}});
  TempDir dir;
  const std::wstring target = dir.wpath() + L"\\res\\IC1001.png";
  std::filesystem::create_directory(dir.path() + "/res");
  EXPECT_EQ(URLDownloadToFileW(nullptr, win32::Utf8ToWide(server.url("/icon.png")).c_str(), target.c_str(), 0,
                               nullptr),
            S_OK);
  EXPECT_EQ(ReadFile(dir.file("res/IC1001.png")), "icon");
  EXPECT_EQ(URLDownloadToFileW(nullptr, win32::Utf8ToWide(server.url("/gone.png")).c_str(), target.c_str(), 0,
                               nullptr),
            INET_E_DOWNLOAD_FAILURE);

  for (const wchar_t* refused : {L"file:///etc/passwd", L"ftp://127.0.0.1/x", L"javascript:alert(1)",
                                 L"/etc/passwd", L"httpx://127.0.0.1/"}) {
    EXPECT_EQ(URLDownloadToFileW(nullptr, refused, target.c_str(), 0, nullptr), E_INVALIDARG) << refused;
  }
  EXPECT_EQ(server.paths(), (std::vector<std::string>{"/icon.png", "/gone.png"}));
  EXPECT_EQ(ReadFile(dir.file("res/IC1001.png")), "icon");
}
