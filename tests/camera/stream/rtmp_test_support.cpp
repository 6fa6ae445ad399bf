#include "tests/camera/stream/rtmp_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "camera/stream/rtmp/amf0.h"
#include "camera/stream/rtmp/handshake.h"
#include "tests/camera/stream/server_fixture.h"

namespace rtmptest {

using namespace pellium::rtmp;

RtmpPeer::RtmpPeer(int port) : reader_(16u << 20, 64) {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

RtmpPeer::~RtmpPeer() {
  if (fd_ >= 0) close(fd_);
}

bool RtmpPeer::SendRaw(const std::string& bytes) { return servertest::SendDelivered(fd_, bytes); }

bool RtmpPeer::Handshake() {
  if (!SendRaw(handshake_client_hello(1))) return false;
  std::string s(1 + 2 * kHandshakeBytes, '\0');
  size_t got = 0;
  while (got < s.size()) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 3000) <= 0) return false;
    ssize_t n = recv(fd_, &s[got], s.size() - got, 0);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  std::string c2;
  return handshake_client_reply(reinterpret_cast<const uint8_t*>(s.data()), &c2) && SendRaw(c2);
}

bool RtmpPeer::Connect(const char* app, double txn) {
  std::string body;
  amf_put_string(body, "connect");
  amf_put_number(body, txn);
  amf_encode(body, AmfValue::Object()
                       .set("app", AmfValue::String(app))
                       .set("flashVer", AmfValue::String("LNX 9,0,124,2"))
                       .set("tcUrl", AmfValue::String(std::string("rtmp://127.0.0.1/") + app))
                       .set("objectEncoding", AmfValue::Number(0)));
  std::string bytes;
  chunk_write(bytes, 3, kMsgCommandAmf0, 0, 0, body.data(), body.size(), 128);
  return SendRaw(bytes);
}

bool RtmpPeer::Command(const char* name, double txn, const char* arg) {
  std::string body;
  amf_put_string(body, name);
  amf_put_number(body, txn);
  amf_put_null(body);
  if (arg != nullptr) amf_put_string(body, arg);
  std::string bytes;
  chunk_write(bytes, 3, kMsgCommandAmf0, 0, 0, body.data(), body.size(), 128);
  return SendRaw(bytes);
}

bool RtmpPeer::Play(uint32_t stream_id, const std::string& name, uint32_t csid) {
  std::string body;
  amf_put_string(body, "play");
  amf_put_number(body, 4);
  amf_put_null(body);
  amf_put_string(body, name);
  amf_put_number(body, -2000);
  std::string bytes;
  chunk_write(bytes, csid, kMsgCommandAmf0, stream_id, 0, body.data(), body.size(), 128);
  return SendRaw(bytes);
}

bool RtmpPeer::ReadUntil(std::vector<Message>* out, const std::function<bool(const Message&)>& until, int ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    while (!pending_.empty()) {
      Message m = std::move(pending_.front());
      pending_.erase(pending_.begin());
      bool done = until(m);
      out->push_back(std::move(m));
      if (done) return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    uint8_t buf[65536];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return false;
    if (!reader_.feed(buf, static_cast<size_t>(n), &pending_)) return false;
  }
}

bool RtmpPeer::Closed(int ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    uint8_t buf[65536];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return true;
  }
}

Feeder::Feeder(avms_stream* s, const fakecamera::Media& media, double speed) {
  thread_ = std::thread([this, s, &media, speed] {
    auto start = std::chrono::steady_clock::now();
    uint32_t base = 0;
    while (run_.load()) {
      for (const auto& f : media.frames) {
        if (!run_.load()) return;
        auto due = start + std::chrono::microseconds(static_cast<int64_t>((base + f.ts) * 1000.0 / speed));
        std::this_thread::sleep_until(due);
        libavms_stream_sendframe(s, static_cast<uint8_t>(f.stream), static_cast<uint8_t>(f.media),
                                 static_cast<uint8_t>(f.kind), base + f.ts + 1000,
                                 reinterpret_cast<const uint8_t*>(f.data.data()), static_cast<int>(f.data.size()));
      }
      base += media.duration_ms;
    }
  });
}

Feeder::~Feeder() {
  run_.store(false);
  thread_.join();
}

void SetTrackInfos(const fakecamera::Media& media) {
  servertest::Hooks& h = servertest::ServerHooks();
  std::lock_guard<std::mutex> lock(h.m);
  h.infos.clear();
  for (size_t i = 0; i < media.tracks.size(); ++i) {
    const auto& t = media.tracks[i];
    avmc_strminfo si{};
    si.stream_number = static_cast<int32_t>(i);
    si.codec_type = t.codec_type;
    si.codec_id = t.codec_id;
    si.width = t.width;
    si.height = t.height;
    si.frame_rate = t.frame_rate;
    si.bit_rate = t.bit_rate;
    si.sample_rate = t.sample_rate;
    si.channels = t.channels;
    si.sample_bits = t.codec_type == 2 ? 16 : 0;
    h.infos.push_back(si);
  }
}

std::vector<std::string> Datagrams(int fd, size_t n, int ms) {
  std::vector<std::string> out;
  while (out.size() < n) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) break;
    char buf[65536];
    ssize_t r = recv(fd, buf, sizeof buf, 0);
    if (r > 0) out.emplace_back(buf, static_cast<size_t>(r));
  }
  return out;
}

std::string Run(const std::string& cmd) {
  std::string out;
  FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

}  // namespace rtmptest
