#include "testing/fakedevice/FakeDevice.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>

namespace fakedevice {
namespace {

constexpr size_t kHead = 112;
constexpr uint32_t kMagic = 0xbb01bb02;

void Put32(std::string* s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*s)[at + i] = static_cast<char>(v >> (8 * i));
}

uint32_t Get32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
  return v;
}

std::string Text(const std::string& s, size_t at) {
  std::string t = s.substr(at, 32);
  return t.substr(0, t.find('\0'));
}

std::string Compact(const Json::Value& v) {
  Json::StreamWriterBuilder b;
  b["indentation"] = "";
  return Json::writeString(b, v);
}

sockaddr_in ClientGroup() {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(kClientPort);
  inet_pton(AF_INET, kGroup, &to.sin_addr);
  return to;
}

struct Progress {
  FakeDevice* device;
  std::function<void(int, uint64_t)> report;
  int last = -1;
};

int OnProgress(void* p, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* pr = static_cast<Progress*>(p);
  if (total <= 0) return 0;
  int pct = static_cast<int>(now * 100 / total) / 25 * 25;  // steps of a quarter
  if (pct != pr->last && pct < 100) {
    pr->last = pct;
    pr->report(pct, static_cast<uint64_t>(now));
  }
  return 0;
}

size_t CountBytes(char*, size_t size, size_t n, void* bytes) {
  *static_cast<uint64_t*>(bytes) += size * n;
  return size * n;
}

}  // namespace

std::string Frame(const std::string& devid, const std::string& body, int64_t announced) {
  std::string d(kHead, '\0');
  Put32(&d, 0, kMagic);
  uint32_t len = announced >= 0 ? static_cast<uint32_t>(announced) : static_cast<uint32_t>(body.size());
  Put32(&d, 4, len & 0xFFFFFFu);
  memcpy(&d[80], devid.data(), std::min<size_t>(devid.size(), 31));
  return d + body;
}

FakeDevice::FakeDevice(std::string devid) : devid_(std::move(devid)) {
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(kDevicePort);
  sa.sin_addr.s_addr = htonl(INADDR_ANY);
  ip_mreq m{};
  inet_pton(AF_INET, kGroup, &m.imr_multiaddr);
  m.imr_interface.s_addr = htonl(INADDR_ANY);
  if (bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) != 0) {
    close(fd_);
    fd_ = -1;
    return;
  }
  thread_ = std::thread([this] { Loop(); });
}

FakeDevice::~FakeDevice() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  for (auto& t : updates_) t.join();
  if (fd_ >= 0) close(fd_);
}

void FakeDevice::SetSearchAnswers(std::vector<Answer> answers) {
  std::lock_guard<std::mutex> lock(mutex_);
  scripted_ = true;
  answers_ = std::move(answers);
}

std::string FakeDevice::GoodReply(const std::string& search_id) const {
  Json::Value v;
  v["szDeviceID"] = devid_;
  v["szIP"] = "127.0.0.1";
  v["id"] = search_id;
  return Frame(devid_, Compact(v));
}

std::vector<Command> FakeDevice::Commands() {
  std::lock_guard<std::mutex> lock(mutex_);
  return commands_;
}

int FakeDevice::Count(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  int n = 0;
  for (const auto& c : commands_) n += c.name == name;
  return n;
}

bool FakeDevice::WaitFor(const std::function<bool()>& cond, int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    lock.unlock();
    bool ok = cond();
    lock.lock();
    if (ok) return true;
    if (cv_.wait_until(lock, until) == std::cv_status::timeout) {
      lock.unlock();
      return cond();
    }
  }
}

void FakeDevice::Loop() {
  std::string buf(65536, '\0');
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    ssize_t n = recv(fd_, &buf[0], buf.size(), 0);
    if (n > 0) Handle(buf.substr(0, static_cast<size_t>(n)));
  }
}

void FakeDevice::Send(const std::string& datagram) {
  sockaddr_in to = ClientGroup();
  sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

void FakeDevice::Handle(const std::string& d) {
  if (d.size() < kHead || Get32(d, 0) != kMagic) return;
  Command c;
  uint32_t len = Get32(d, 4) & 0xFFFFFFu;
  c.body = d.substr(kHead, len);
  c.user = Text(d, 16);
  c.password = Text(d, 48);
  c.devid = Text(d, 80);
  Json::Value root;
  Json::CharReaderBuilder rb;
  std::string errs;
  std::unique_ptr<Json::CharReader> reader(rb.newCharReader());
  if (reader->parse(c.body.data(), c.body.data() + c.body.size(), &root, &errs) && root.isObject() &&
      root["NetSearch"].isObject() && root["NetSearch"].size() == 1) {
    c.name = root["NetSearch"].getMemberNames()[0];
    c.args = root["NetSearch"][c.name];
  }
  std::vector<Answer> answers;
  bool scripted;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    commands_.push_back(c);
    answers = answers_;
    scripted = scripted_;
  }
  cv_.notify_all();
  if (c.name == "SapSearch") {
    if (!scripted) answers = {Answer{GoodReply(c.args["id"].asString()), 0}};
    for (const auto& a : answers) {
      if (a.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(a.delay_ms));
      Send(a.datagram);
    }
  } else if (c.name == "FtpUpdate") {
    updates_.emplace_back([this, args = c.args] { Update(args); });
  }
}

// Fetches the firmware file the way the device would, reporting progress to the group.
void FakeDevice::Update(Json::Value args) {
  auto report = [this](int progress, uint64_t bytes, int result) {
    Json::Value v;
    v["szDeviceID"] = devid_;
    v["nProgress"] = progress;
    v["nBytes"] = static_cast<Json::UInt64>(bytes);
    if (result != 1) v["nResult"] = result;
    Send(Frame(devid_, Compact(v)));
  };
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    report(0, 0, -1);
    return;
  }
  std::string dir = args["szFtpDir"].asString();
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  if (!dir.empty() && dir.front() != '/') dir = "/" + dir;
  char* file = curl_easy_escape(curl, args["szFileName"].asCString(), 0);
  std::string url = "ftp://" + args["szFtpIP"].asString() + ":" + std::to_string(args["wFtpPort"].asInt()) + dir +
                    "/" + file;
  curl_free(file);
  uint64_t bytes = 0;
  Progress pr{this, [&](int pct, uint64_t now) { report(pct, now, 1); }};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_USERNAME, args["szFtpName"].asCString());
  curl_easy_setopt(curl, CURLOPT_PASSWORD, args["szFtpPsw"].asCString());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CountBytes);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &bytes);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &pr);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
  CURLcode rc = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  report(rc == CURLE_OK ? 100 : pr.last < 0 ? 0 : pr.last, bytes, rc == CURLE_OK ? 0 : -1);
}

}  // namespace fakedevice
