#include "testing/fakecamera/FakeCamera.h"

#include <arpa/inet.h>
#include <json/json.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace fakecamera {
namespace {

constexpr uint32_t kMsgMagic = 0xbb01bb02;
constexpr uint32_t kFrameMagic = 0xb2010000;

void W32(std::string* s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
uint32_t R32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

bool ReadAll(int fd, void* buf, size_t n, int ms) {
  auto* p = static_cast<uint8_t*>(buf);
  size_t got = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (got < n) {
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    if (left <= 0) return false;
    pollfd pf{fd, POLLIN, 0};
    if (poll(&pf, 1, left) <= 0) return false;
    ssize_t r = recv(fd, p + got, n - got, 0);
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

std::string Text(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), 32)); }

Json::Value Parse(const std::string& s) {
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string errs;
  std::istringstream in(s);
  if (!Json::parseFromStream(b, in, &v, &errs)) return Json::Value();
  return v;
}

std::string Compact(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

}  // namespace

struct FakeCamera::Conn {
  int fd = -1;
  enum Kind { kNone, kLive, kRecorded } kind = kNone;
  const Media* media = nullptr;
  bool started = false, paused = false, silent = false, ended = false;
  size_t pos = 0;
  uint32_t loop_offset = 0;
  int sent = 0;
  bool head_next = false;
  bool faulty = false;
  std::chrono::steady_clock::time_point t0;
  uint32_t ts0 = 0;
};

FakeCamera::FakeCamera(uint16_t port) {
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(port);
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(listen_fd_, 16) != 0) {
    throw std::runtime_error("fake camera cannot listen");
  }
  socklen_t len = sizeof sa;
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&sa), &len);
  port_ = ntohs(sa.sin_port);
  accept_thread_ = std::thread([this] { AcceptLoop(); });
}

FakeCamera::~FakeCamera() {
  HoldIndex(false);
  stop_ = true;
  accept_thread_.join();
  DropConnections();
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    threads.swap(threads_);
  }
  for (auto& t : threads) t.join();
  close(listen_fd_);
}

void FakeCamera::SetAccount(const std::string& user, const std::string& password) {
  std::lock_guard<std::mutex> lock(mutex_);
  user_ = user;
  password_ = password;
  check_account_ = true;
}
void FakeCamera::OnJson(std::function<Reply(const Request&)> handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  json_handler_ = std::move(handler);
}
void FakeCamera::SetLive(const std::string& name, Media media) {
  std::lock_guard<std::mutex> lock(mutex_);
  live_[name] = std::move(media);
}
void FakeCamera::SetRecorded(const std::string& name, Media media, std::string index) {
  std::lock_guard<std::mutex> lock(mutex_);
  recorded_[name] = {std::move(media), std::move(index)};
}
void FakeCamera::RefuseStreams(int value) {
  std::lock_guard<std::mutex> lock(mutex_);
  refuse_ = value;
}
void FakeCamera::SetStreamFault(Fault fault, int after_frames, int connections) {
  std::lock_guard<std::mutex> lock(mutex_);
  fault_ = fault;
  fault_after_ = after_frames;
  fault_connections_ = connections;
}
void FakeCamera::SetSpeed(double factor) {
  std::lock_guard<std::mutex> lock(mutex_);
  speed_ = factor;
}

void FakeCamera::IgnorePause(bool on) { ignore_pause_.store(on); }
void FakeCamera::HoldIndex(bool on) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    hold_index_ = on;
  }
  index_cv_.notify_all();
}
void FakeCamera::SetDownload(uint64_t announced, std::vector<std::string> blocks, int final_retval) {
  std::lock_guard<std::mutex> lock(mutex_);
  download_size_ = announced;
  download_blocks_ = std::move(blocks);
  download_final_ = final_retval;
}
void FakeCamera::RefuseUploads(int code) {
  std::lock_guard<std::mutex> lock(mutex_);
  upload_refuse_ = code;
}

void FakeCamera::PushUpload(const std::string& json, const std::string& attachment) {
  std::vector<int> fds;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    fds = upload_fds_;
  }
  for (int fd : fds) SendMsg(fd, 0, 0, json, attachment);
}

void FakeCamera::DropConnections() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (int fd : open_fds_) shutdown(fd, SHUT_RDWR);
  upload_fds_.clear();
}

std::vector<Request> FakeCamera::Requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

int FakeCamera::Count(uint8_t type) {
  std::lock_guard<std::mutex> lock(mutex_);
  int n = 0;
  for (const auto& r : requests_) n += r.type == type;
  return n;
}

int FakeCamera::UploadSubscribers() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(upload_fds_.size());
}

bool FakeCamera::WaitFor(const std::function<bool()>& cond, int ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void FakeCamera::AcceptLoop() {
  while (!stop_) {
    pollfd pf{listen_fd_, POLLIN, 0};
    if (poll(&pf, 1, 50) <= 0) continue;
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    timeval tv{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    ++connections_;
    std::lock_guard<std::mutex> lock(mutex_);
    open_fds_.push_back(fd);
    threads_.emplace_back([this, fd] { Serve(fd); });
  }
}

bool FakeCamera::Send(int fd, const std::string& bytes) {
  size_t off = 0;
  while (off < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

bool FakeCamera::SendMsg(int fd, uint8_t type, int32_t code, const std::string& body, const std::string& attachment) {
  std::string m;
  W32(&m, kMsgMagic);
  W32(&m, static_cast<uint32_t>(body.size()) | static_cast<uint32_t>(type) << 24);
  W32(&m, static_cast<uint32_t>(code));
  W32(&m, static_cast<uint32_t>(attachment.size()));
  m.append(96, '\0');
  return Send(fd, m + body + attachment);
}

void FakeCamera::SendFrame(Conn& c, const MediaFrame& f, bool head) {
  std::string h;
  W32(&h, kFrameMagic);
  W32(&h, f.ts + c.loop_offset);
  W32(&h, static_cast<uint32_t>(f.data.size()));
  h.push_back(static_cast<char>(f.stream));
  h.push_back(static_cast<char>((f.media & 0x0F) | (f.kind << 4)));
  h.push_back(head ? 1 : 0);
  h.push_back(0);
  if (!Send(c.fd, h + f.data)) c.ended = true;
}

bool FakeCamera::HandleMessage(Conn& c, const Request& r) {
  std::unique_lock<std::mutex> lock(mutex_);
  requests_.push_back(r);
  bool account_ok = !check_account_ || (r.user == user_ && r.password == password_);
  switch (r.type) {
    case 1:  // keep-alive
      return true;
    case 2:
    case 3: {
      Json::Value req = Parse(r.body);
      std::string name = req["streamname"].asString();
      const Media* media = nullptr;
      std::string index;
      if (r.type == 2 && live_.count(name)) media = &live_[name];
      if (r.type == 3 && recorded_.count(name)) {
        media = &recorded_[name].first;
        index = recorded_[name].second;
      }
      Json::Value reply;
      int refuse = refuse_;
      if (!account_ok) refuse = 7;
      if (media == nullptr && refuse == 0) refuse = 5;
      if (refuse != 0) {
        reply["nRetVal"] = refuse;
        lock.unlock();
        SendMsg(c.fd, 0, 0, Compact(reply), "");
        return true;
      }
      reply["nRetVal"] = 0;
      Json::Value arr(Json::arrayValue);
      for (const auto& t : media->tracks) {
        Json::Value e;
        e["codec_type"] = t.codec_type;
        e["codec_id"] = t.codec_id;
        e["nWidth"] = t.width;
        e["nHeight"] = t.height;
        e["nFrameRate"] = t.frame_rate;
        e["nSampleRate"] = t.sample_rate;
        e["nChannel"] = t.channels;
        e["nBitRate"] = t.bit_rate;
        e["duration"] = media->duration_ms;
        arr.append(e);
      }
      reply["szMsg"] = arr;
      c.kind = r.type == 2 ? Conn::kLive : Conn::kRecorded;
      c.media = media;
      int n = ++stream_connections_;
      c.faulty = fault_ != Fault::kNone && n <= fault_connections_;
      lock.unlock();
      SendMsg(c.fd, 0, 0, Compact(reply), "");
      return true;
    }
    case 4: {
      index_cv_.wait(lock, [this] { return !hold_index_; });
      std::string index;
      for (const auto& kv : recorded_) {
        if (&kv.second.first == c.media) index = kv.second.second;
      }
      lock.unlock();
      SendMsg(c.fd, 0, 0, index, "");
      return true;
    }
    case 5:
      lock.unlock();
      if (c.kind == Conn::kNone) return SendMsg(c.fd, 0, 4, "", "");
      SendMsg(c.fd, 0, 0, "", "");
      c.started = true;
      c.t0 = std::chrono::steady_clock::now();
      c.ts0 = c.media->frames.empty() ? 0 : c.media->frames.front().ts;
      return true;
    case 6:
      if (ignore_pause_) return true;
      c.paused = r.code != 0;
      if (!c.paused && c.kind == Conn::kLive) {
        // A resumed live stream restarts at the next key frame.
        while (c.pos < c.media->frames.size() && c.media->frames[c.pos].kind != 2) ++c.pos;
      }
      return true;
    case 7: {
      if (c.kind != Conn::kRecorded) return true;
      // Seek to the key frame at or before the time (seconds from the start).
      uint32_t target = c.ts0 + static_cast<uint32_t>(r.code) * 1000;
      size_t pick = 0;
      for (size_t i = 0; i < c.media->frames.size(); ++i) {
        const auto& f = c.media->frames[i];
        if (f.media == 1 && f.kind == 2 && f.ts <= target) pick = i;
      }
      c.pos = pick;
      c.head_next = true;
      c.ended = false;
      return true;
    }
    case 9: {
      int refuse = upload_refuse_;
      if (refuse == 0) upload_fds_.push_back(c.fd);
      lock.unlock();
      if (refuse != 0) {
        SendMsg(c.fd, 0, refuse, "", "");
        return false;
      }
      SendMsg(c.fd, 0, 0, "{\"nRetVal\":0,\"szMsg\":\"\"}", "");
      return true;
    }
    case 0: {
      if (!account_ok) {
        lock.unlock();
        SendMsg(c.fd, 0, 0, "{\"nRetVal\":7}", "");
        return true;
      }
      Json::Value req = Parse(r.body);
      if (req.isObject() && req.isMember("BackUpRecord")) {
        uint64_t size = download_size_;
        auto blocks = download_blocks_;
        int final_retval = download_final_;
        lock.unlock();
        Json::Value rep;
        rep["nRetVal"] = 0;
        if (req["BackUpRecord"].isMember("cuteditfile")) {
          rep["nTolSecs"] = 60;
        } else {
          rep["nBackupSize_H"] = static_cast<Json::UInt>(size >> 32);
          rep["nBackupSize_L"] = static_cast<Json::UInt>(size & 0xFFFFFFFFu);
        }
        if (!SendMsg(c.fd, 0, 0, Compact(rep), "")) return false;
        int progress = 0;
        for (const auto& b : blocks) {
          bool head = !b.empty() && b[0] == '!';
          progress = std::min(progress + 10, 100);
          SendMsg(c.fd, static_cast<uint8_t>(progress), 0, head ? "{\"seektohead\":1}" : "{\"seektohead\":0}",
                  head ? b.substr(1) : b);
        }
        SendMsg(c.fd, 100, 0, "{\"nRetVal\":" + std::to_string(final_retval) + "}", "");
        return true;
      }
      auto handler = json_handler_;
      lock.unlock();
      std::optional<Reply> answer;
      if (handler) {
        answer = handler(r);
      } else {
        answer = config_.Answer(r.body);
      }
      Reply reply = answer.value_or(Reply{0, "{\"nRetVal\":0}", "", true});
      if (reply.send) SendMsg(c.fd, 0, reply.code, reply.body, reply.attachment);
      return true;
    }
    default:
      return true;
  }
}

void FakeCamera::Serve(int fd) {
  Conn c;
  c.fd = fd;
  while (!stop_ && !c.ended) {
    int wait = 200;
    bool may_send = c.started && !c.paused && !c.silent && c.media != nullptr && !c.media->frames.empty();
    double speed;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      speed = speed_;
    }
    if (may_send && c.pos >= c.media->frames.size()) {
      if (c.kind == Conn::kLive) {
        c.pos = 0;
        c.loop_offset += c.media->duration_ms;
      } else {
        may_send = false;  // a recording stops at its end
      }
    }
    if (may_send) {
      const MediaFrame& f = c.media->frames[c.pos];
      double due_ms = (static_cast<double>(f.ts + c.loop_offset) - c.ts0) / speed;
      double now_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - c.t0).count();
      wait = due_ms > now_ms ? static_cast<int>(due_ms - now_ms) : 0;
    }
    pollfd pf{fd, POLLIN, 0};
    int rc = poll(&pf, 1, wait);
    if (rc > 0) {
      uint8_t h[112];
      if (!ReadAll(fd, h, sizeof h, 3000) || R32(h) != kMsgMagic) break;
      Request r;
      uint32_t lt = R32(h + 4);
      r.type = static_cast<uint8_t>(lt >> 24);
      r.code = static_cast<int32_t>(R32(h + 8));
      uint32_t attached = R32(h + 12);
      r.user = Text(h + 16);
      r.password = Text(h + 48);
      r.devid = Text(h + 80);
      r.body.resize(lt & 0xFFFFFF);
      if (!r.body.empty() && !ReadAll(fd, r.body.data(), r.body.size(), 3000)) break;
      if (attached > (64u << 20)) break;
      r.attachment.resize(attached);
      if (attached > 0 && !ReadAll(fd, r.attachment.data(), attached, 3000)) break;
      if (!HandleMessage(c, r)) break;
      continue;
    }
    if (!may_send || wait > 0) continue;
    if (c.faulty && c.sent >= fault_after_) {
      if (fault_ == Fault::kDrop) break;
      if (fault_ == Fault::kSilence) {
        c.silent = true;
        continue;
      }
      std::string bad;
      W32(&bad, fault_ == Fault::kBadMagic ? 0xdeadbeef : kFrameMagic);
      W32(&bad, 0);
      W32(&bad, fault_ == Fault::kHugeLength ? 0xFFFFFFF0u : 4);
      W32(&bad, 0x11);
      Send(fd, bad + "abcd");
      c.silent = true;
      continue;
    }
    next_ts_.store(c.media->frames[c.pos].ts + c.loop_offset);
    SendFrame(c, c.media->frames[c.pos], c.head_next);
    c.head_next = false;
    ++c.pos;
    ++c.sent;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = upload_fds_.begin(); it != upload_fds_.end(); ++it) {
    if (*it == fd) {
      upload_fds_.erase(it);
      break;
    }
  }
  for (auto it = open_fds_.begin(); it != open_fds_.end(); ++it) {
    if (*it == fd) {
      open_fds_.erase(it);
      break;
    }
  }
  close(fd);
}

}  // namespace fakecamera
