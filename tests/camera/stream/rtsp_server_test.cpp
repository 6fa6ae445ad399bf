// The RTSP server against a raw client: the dialogue byte by byte, Digest, transports,
// play/pause/teardown, and recordings that must stay inside their folder.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "camera/stream/pellium.h"
#include "camera/stream/runtime/tunables.h"
#include "camera/stream/server/core.h"
#include "camera/stream/server/rtsp_auth.h"
#include "camera/stream/server/rtsp_session.h"
#include "testing/recfixture/RecordingWriter.h"
#include "testing/support/TempDir.h"
#include "tests/camera/stream/server_fixture.h"

namespace {

using servertest::ServerHooks;

struct Item {
  bool packet = false;
  int status = 0;                              // reply
  std::map<std::string, std::string> headers;  // reply, names in lower case
  std::string body;                            // reply body, or the packet
  int channel = -1;                            // packet
};

// A raw RTSP client: requests are written as given, and replies and interleaved packets
// are read back in the order they arrive.
class RtspPeer {
 public:
  explicit RtspPeer(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
      close(fd_);
      fd_ = -1;
    }
    url_ = "rtsp://127.0.0.1:" + std::to_string(port) + "/";
  }
  ~RtspPeer() {
    if (fd_ >= 0) close(fd_);
  }
  const std::string& url() const { return url_; }

  bool Raw(const std::string& bytes) { return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size()); }

  // Sends one request and reads items up to its reply (packets before it are kept).
  Item Ask(const std::string& method, const std::string& path, const std::string& extra = "") {
    std::string req = method + " " + url_ + path + " RTSP/1.0\r\nCSeq: " + std::to_string(++cseq_) + "\r\n";
    if (!session_.empty()) req += "Session: " + session_ + "\r\n";
    if (!auth_user_.empty()) req += Authorization(method, url_ + path);
    Raw(req + extra + "\r\n");
    Item it;
    while (Next(&it) && it.packet) packets_.push_back(it);
    if (it.headers.count("session")) session_ = it.headers["session"];
    if (it.headers.count("www-authenticate")) {
      std::string w = it.headers["www-authenticate"];
      size_t n = w.find("nonce=\"");
      if (n != std::string::npos) nonce_ = w.substr(n + 7, w.find('"', n + 7) - n - 7);
    }
    return it;
  }

  void Login(const std::string& user, const std::string& password) {
    auth_user_ = user;
    auth_password_ = password;
  }
  std::string Authorization(const std::string& method, const std::string& uri, const std::string& nonce = "") {
    std::string n = nonce.empty() ? nonce_ : nonce;
    std::string ha1 = pellium::rtsp::md5_hex(auth_user_ + ":IP Camera:" + auth_password_);
    std::string ha2 = pellium::rtsp::md5_hex(method + ":" + uri);
    return "Authorization: Digest username=\"" + auth_user_ + "\", realm=\"IP Camera\", nonce=\"" + n + "\", uri=\"" +
           uri + "\", response=\"" + pellium::rtsp::md5_hex(ha1 + ":" + n + ":" + ha2) + "\"\r\n";
  }

  // The next packet (kept ones first); false when none arrives within ms.
  bool Packet(Item* it, int ms = 3000) {
    if (!packets_.empty()) {
      *it = packets_.front();
      packets_.erase(packets_.begin());
      return true;
    }
    return Next(it, ms) && it->packet;
  }

  bool Next(Item* it, int ms = 3000) {
    *it = Item();
    for (;;) {
      if (!buf_.empty() && buf_[0] == '$') {
        if (buf_.size() >= 4) {
          size_t len = static_cast<uint8_t>(buf_[2]) << 8 | static_cast<uint8_t>(buf_[3]);
          if (buf_.size() >= 4 + len) {
            it->packet = true;
            it->channel = static_cast<uint8_t>(buf_[1]);
            it->body = buf_.substr(4, len);
            buf_.erase(0, 4 + len);
            return true;
          }
        }
      } else {
        size_t end = buf_.find("\r\n\r\n");
        if (end != std::string::npos) {
          std::string head = buf_.substr(0, end + 2);
          size_t body_len = 0;
          size_t pos = head.find("\r\n") + 2;
          std::sscanf(head.c_str(), "RTSP/1.0 %d", &it->status);
          while (pos < head.size()) {
            size_t e = head.find("\r\n", pos);
            std::string line = head.substr(pos, e - pos);
            pos = e + 2;
            size_t colon = line.find(':');
            std::string name = line.substr(0, colon);
            for (auto& c : name) c = static_cast<char>(tolower(c));
            std::string value = line.substr(colon + 2);
            it->headers[name] = value;
            if (name == "content-length") body_len = std::stoul(value);
          }
          if (buf_.size() >= end + 4 + body_len) {
            it->body = buf_.substr(end + 4, body_len);
            buf_.erase(0, end + 4 + body_len);
            return true;
          }
        }
      }
      if (!Fill(ms)) return false;
    }
  }

  // True when nothing arrives within ms.
  bool Quiet(int ms) {
    pollfd pf{fd_, POLLIN, 0};
    return buf_.empty() && packets_.empty() && poll(&pf, 1, ms) == 0;
  }
  bool Closed(int ms = 3000) {
    Item it;
    while (Next(&it, ms)) {
    }
    return eof_;
  }
  std::string session_;

 private:
  bool Fill(int ms) {
    pollfd pf{fd_, POLLIN, 0};
    if (poll(&pf, 1, ms) <= 0) return false;
    char b[65536];
    ssize_t n = recv(fd_, b, sizeof b, 0);
    if (n <= 0) {
      eof_ = true;
      return false;
    }
    buf_.append(b, static_cast<size_t>(n));
    return true;
  }
  int fd_ = -1;
  int cseq_ = 0;
  bool eof_ = false;
  std::string url_, buf_, nonce_, auth_user_, auth_password_;
  std::vector<Item> packets_;
};

std::string Nal(std::initializer_list<uint8_t> head, size_t size) {
  std::string n(head.begin(), head.end());
  while (n.size() < size) n.push_back(static_cast<char>(0x10 + n.size() % 200));
  return n;
}
const std::string kStart("\0\0\0\1", 4);
const std::string kKey = kStart + Nal({0x67, 0x42, 0xc0, 0x1e}, 10) + kStart + Nal({0x68, 0xce}, 4) + kStart +
                         Nal({0x65, 0x88}, 60);
const std::string kDelta = kStart + Nal({0x41, 0x9a}, 40);
const std::string kAac = std::string("\xFF\xF1\x4C\x80\x03\x5F\xFC", 7) + std::string(20, '\x21');

void Send(avms_stream* s, int index, const std::string& frame, uint32_t ms) {
  int media = index == 0 ? 1 : 2;
  int kind = media == 2 ? 3 : (frame == kKey ? 2 : 0);
  libavms_stream_sendframe(s, static_cast<uint8_t>(index), static_cast<uint8_t>(media), static_cast<uint8_t>(kind), ms,
                           reinterpret_cast<const uint8_t*>(frame.data()), static_cast<int>(frame.size()));
}

uint32_t RtpTs(const Item& p) {
  const auto* b = reinterpret_cast<const uint8_t*>(p.body.data());
  return uint32_t(b[4]) << 24 | uint32_t(b[5]) << 16 | uint32_t(b[6]) << 8 | b[7];
}
unsigned RtpSeq(const Item& p) {
  const auto* b = reinterpret_cast<const uint8_t*>(p.body.data());
  return unsigned(b[2]) << 8 | b[3];
}
int RtpPt(const Item& p) { return static_cast<uint8_t>(p.body[1]) & 0x7f; }

avmc_strminfo VideoInfo() {
  avmc_strminfo i{};
  i.codec_type = 1;
  i.codec_id = AVM_CODEC_H264;
  i.width = 320;
  i.height = 240;
  return i;
}
avmc_strminfo AudioInfo() {
  avmc_strminfo i{};
  i.codec_type = 2;
  i.codec_id = AVM_CODEC_AAC;
  i.sample_rate = 48000;
  i.channels = 2;
  i.sample_bits = 16;
  return i;
}

// A server with an RTSP port and a live stream "cam" of H.264 video and AAC audio.
struct RtspServer {
  explicit RtspServer(bool digest = false)
      : srv([this, digest](avms_config& c) {
          c.rtsp_port = port = servertest::FreePort();
          c.rtsp_digest = digest ? 1 : 0;
          std::snprintf(c.rtsp_user, sizeof c.rtsp_user, "admin");
          std::snprintf(c.rtsp_password, sizeof c.rtsp_password, "se:cret");
        }) {
    {
      std::lock_guard<std::mutex> lock(ServerHooks().m);
      ServerHooks().infos = {VideoInfo(), AudioInfo()};
    }
    cam = libavms_addlivestream("cam", 5, 2, 100, 0);
  }
  ~RtspServer() { libavms_setrecorddir(nullptr); }
  int port = 0;
  servertest::Server srv;
  avms_stream* cam = nullptr;
};

struct Register {
  Register() { pellium::avms_rtsp_register(); }
} const kRegister;

TEST(RtspServer, DigestGuardsEveryMethodButOptions) {
  RtspServer s(true);
  ASSERT_TRUE(s.srv.ok());
  RtspPeer a(s.port);
  Item it = a.Ask("OPTIONS", "cam");
  EXPECT_EQ(it.status, 200);
  EXPECT_EQ(it.headers["public"], "OPTIONS, DESCRIBE, SETUP, TEARDOWN, PLAY, PAUSE, GET_PARAMETER");
  EXPECT_EQ(it.headers.count("date"), 0u);

  it = a.Ask("DESCRIBE", "cam");
  EXPECT_EQ(it.status, 401);
  const std::string& w = it.headers["www-authenticate"];
  ASSERT_EQ(w.rfind("Digest realm=\"IP Camera\", nonce=\"", 0), 0u) << w;
  std::string nonce = w.substr(w.find("nonce=\"") + 7, 16);
  EXPECT_EQ(nonce.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(w.size(), std::string("Digest realm=\"IP Camera\", nonce=\"\"").size() + 16);

  // A response made with another nonce, or with another password, does not pass.
  a.Login("admin", "se:cret");
  a.Raw("DESCRIBE " + a.url() + "cam RTSP/1.0\r\nCSeq: 50\r\n" +
        a.Authorization("DESCRIBE", a.url() + "cam", nonce == "0123456789abcdef" ? "fedcba9876543210" : "0123456789abcdef") +
        "\r\n");
  Item reply;
  ASSERT_TRUE(a.Next(&reply));
  EXPECT_EQ(reply.status, 401);
  EXPECT_EQ(reply.headers["www-authenticate"], w);  // the same challenge again
  RtspPeer wrong(s.port);
  wrong.Ask("DESCRIBE", "cam");
  wrong.Login("admin", "secret");
  EXPECT_EQ(wrong.Ask("DESCRIBE", "cam").status, 401);

  it = a.Ask("DESCRIBE", "cam");
  EXPECT_EQ(it.status, 200);
  EXPECT_NE(it.body.find("m=video 0 RTP/AVP 96"), std::string::npos);
  EXPECT_EQ(a.Ask("SETUP", "cam/streamid=0", "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n").status, 200);

  // The session belongs to this connection: another one cannot use it, even signed in.
  RtspPeer other(s.port);
  other.Ask("DESCRIBE", "cam");
  other.Login("admin", "se:cret");
  EXPECT_EQ(other.Ask("DESCRIBE", "cam").status, 200);
  other.session_ = a.session_;
  EXPECT_EQ(other.Ask("PLAY", "cam/").status, 454);
  EXPECT_EQ(a.Ask("PLAY", "cam/").status, 200);
}

TEST(RtspServer, WrongPasswordsAreAnsweredEverSlowerThenTheConnectionEnds) {
  using pellium::tun::kRtspAuthDelayMaxMs;
  using pellium::tun::kRtspAuthDelayMs;
  using pellium::tun::kRtspFreeAuthFailures;
  using pellium::tun::kRtspMaxAuthFailures;
  servertest::ManualClock clock;
  RtspServer s(true);
  ASSERT_TRUE(s.srv.ok());
  RtspPeer a(s.port);
  EXPECT_EQ(a.Ask("DESCRIBE", "cam").status, 401);  // no credentials yet: the challenge
  a.Login("admin", "guess");
  for (int failure = 2; failure <= kRtspFreeAuthFailures; ++failure) EXPECT_EQ(a.Ask("DESCRIBE", "cam").status, 401);
  // From then on each answer comes only after a wait that doubles, and the last one closes.
  int wait = kRtspAuthDelayMs;
  for (int failure = kRtspFreeAuthFailures + 1; failure <= kRtspMaxAuthFailures; ++failure) {
    ASSERT_TRUE(a.Raw("DESCRIBE " + a.url() + "cam RTSP/1.0\r\nCSeq: " + std::to_string(100 + failure) + "\r\n" +
                      a.Authorization("DESCRIBE", a.url() + "cam") + "\r\n"));
    clock.Advance(wait - 1);
    EXPECT_TRUE(a.Quiet(0)) << failure;
    clock.Advance(1);
    if (a.Quiet(0)) clock.Advance(1000);  // the server's periodic pass comes once a second
    Item it;
    ASSERT_TRUE(a.Next(&it)) << failure;
    EXPECT_EQ(it.status, 401) << failure;
    wait = std::min(wait * 2, kRtspAuthDelayMaxMs);
  }
  EXPECT_TRUE(a.Closed());
  // Another connection with the right password is served at once.
  RtspPeer b(s.port);
  b.Ask("DESCRIBE", "cam");
  b.Login("admin", "se:cret");
  EXPECT_EQ(b.Ask("DESCRIBE", "cam").status, 200);
}

TEST(RtspServer, RequestFramingVersionsAndMethods) {
  RtspServer s;
  ASSERT_TRUE(s.srv.ok());
  RtspPeer a(s.port);
  ASSERT_TRUE(a.Raw("OPTIONS " + a.url() + "cam RTSP/1.0\r\nCS"));
  servertest::Settle();
  EXPECT_TRUE(a.Quiet(0));
  ASSERT_TRUE(a.Raw("eq: 41\r\n\r\n"));
  Item it;
  ASSERT_TRUE(a.Next(&it));
  EXPECT_EQ(it.status, 200);
  EXPECT_EQ(it.headers["cseq"], "41");

  a.Raw("DESCRIBE " + a.url() + "cam RTSP/2.0\r\nCSeq: 42\r\n\r\n");
  ASSERT_TRUE(a.Next(&it));
  EXPECT_EQ(it.status, 505);
  EXPECT_EQ(it.headers["cseq"], "42");
  EXPECT_EQ(it.headers.count("date"), 1u);
  EXPECT_EQ(a.Ask("RECORD", "cam").status, 405);
  EXPECT_EQ(a.Ask("SETUP", "cam", "Transport: RTP/AVP/TCP;interleaved=0-1\r\n").status, 503);  // no DESCRIBE yet
  EXPECT_EQ(a.Ask("PLAY", "cam").status, 455);
  EXPECT_EQ(a.Ask("DESCRIBE", "nothing").status, 503);
  EXPECT_EQ(ServerHooks().Count("ondemand nothing"), 1);

  // A stream the application registers when it is asked for.
  {
    std::lock_guard<std::mutex> lock(ServerHooks().m);
    ServerHooks().open_on_demand_registers = true;
  }
  it = a.Ask("DESCRIBE", "made/on/demand");
  EXPECT_EQ(it.status, 200);
  EXPECT_EQ(it.headers["content-base"], a.url() + "made/on/demand/");
  EXPECT_EQ(it.headers["content-type"], "application/sdp");
  EXPECT_NE(it.body.find("a=control:streamid=0"), std::string::npos);
  // A request head that never ends closes the connection.
  RtspPeer flood(s.port);
  flood.Raw("OPTIONS " + std::string(5000, 'x'));
  EXPECT_TRUE(flood.Closed());
}

TEST(RtspServer, TwoTracksSetUpPlayPauseAndTeardown) {
  RtspServer s;
  ASSERT_TRUE(s.srv.ok());
  RtspPeer a(s.port), witness(s.port);
  const std::string tcp0 = "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n";
  const std::string tcp1 = "Transport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n";
  Item it = a.Ask("DESCRIBE", "cam");
  ASSERT_EQ(it.status, 200);
  EXPECT_NE(it.body.find("m=audio 0 RTP/AVP 97\r\na=rtpmap:97 MPEG4-GENERIC/48000/2"), std::string::npos);
  EXPECT_NE(it.body.find("config=1190"), std::string::npos);
  EXPECT_EQ(a.Ask("SETUP", "cam/streamid=2", tcp1).status, 503);
  EXPECT_EQ(a.Ask("SETUP", "cam", tcp1).status, 503);  // two tracks: the URL must name one
  it = a.Ask("SETUP", "cam/streamid=1", tcp1);
  ASSERT_EQ(it.status, 200);
  EXPECT_EQ(it.headers["transport"], "RTP/AVP/TCP;interleaved=2-3");
  ASSERT_EQ(a.session_.size(), 16u);
  EXPECT_EQ(a.Ask("SETUP", "cam/streamid=1", tcp1).status, 455);
  EXPECT_EQ(a.Ask("SETUP", "cam/streamid=0", "Transport: RTP/AVP/TCP;unicast;interleaved=4-5\r\n").status, 200);
  EXPECT_EQ(a.Ask("PLAY", "cam/").status, 200);
  ASSERT_EQ(witness.Ask("DESCRIBE", "cam").status, 200);
  ASSERT_EQ(witness.Ask("SETUP", "cam/streamid=0", tcp0).status, 200);
  ASSERT_EQ(witness.Ask("PLAY", "cam/").status, 200);

  // Nothing leaves before the first key frame, audio included.
  Send(s.cam, 1, kAac, 0);
  Send(s.cam, 0, kDelta, 0);
  Send(s.cam, 0, kKey, 40);
  for (uint32_t i = 0; i < 11; ++i) Send(s.cam, 1, kAac, 60 + i * 21);  // five units make a packet
  std::vector<std::pair<int, int>> seen;  // channel, first payload byte
  std::vector<std::string> video;
  uint32_t video_ts = 0, audio_ts = 0;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(a.Packet(&it));
    seen.push_back({it.channel, static_cast<uint8_t>(it.body[12])});
    if (i < 3) {
      if (i == 0) video_ts = RtpTs(it);
      EXPECT_EQ(RtpTs(it), video_ts);  // one access unit, one time
      video.push_back(it.body);
    } else {
      if (i == 4) {
        EXPECT_EQ(RtpTs(it) - audio_ts, 105u * 48);  // five units later on the audio clock
      }
      audio_ts = RtpTs(it);
      EXPECT_EQ(RtpPt(it), 97);
      EXPECT_EQ(static_cast<uint8_t>(it.body[13]), 0x50);  // five AU headers
    }
  }
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, 0x67}, {0, 0x68}, {0, 0x65}, {2, 0x00}, {2, 0x00}}));
  // The viewers of a stream get the same packets, made once.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(witness.Packet(&it));
    EXPECT_EQ(it.body, video[static_cast<size_t>(i)]);
  }

  // Paused, a frame that reaches the witness does not reach this session.
  EXPECT_EQ(a.Ask("PAUSE", "cam/").status, 200);
  Send(s.cam, 0, kDelta, 80);
  ASSERT_TRUE(witness.Packet(&it));
  EXPECT_EQ(RtpTs(it) - video_ts, 40u * 90);
  EXPECT_EQ(a.Ask("GET_PARAMETER", "cam/").status, 200);
  EXPECT_TRUE(a.Quiet(0));

  // Playing again, video comes back from the next key frame on.
  EXPECT_EQ(a.Ask("PLAY", "cam/").status, 200);
  Send(s.cam, 0, kDelta, 120);
  Send(s.cam, 0, kKey, 160);
  ASSERT_TRUE(a.Packet(&it));
  EXPECT_EQ(RtpTs(it) - video_ts, 120u * 90);
  EXPECT_EQ(static_cast<uint8_t>(it.body[12]), 0x67);

  it = a.Ask("TEARDOWN", "cam/");
  EXPECT_EQ(it.status, 200);
  EXPECT_EQ(it.headers["session"], a.session_);
  EXPECT_TRUE(a.Closed());
  EXPECT_EQ(libavms_stream_users(s.cam, 1), 1);
}

// Many viewers behind one address connect at once and each takes a few round trips to
// play: one that has asked for a stream the server serves keeps its seat while more
// connections of its address come than its share of unchecked ones.
TEST(RtspServer, AViewerThatDescribedAStreamKeepsItsSeatAmongNewcomersOfItsAddress) {
  RtspServer s;
  ASSERT_TRUE(s.srv.ok());
  RtspPeer a(s.port);
  ASSERT_EQ(a.Ask("DESCRIBE", "cam").status, 200);
  std::vector<std::unique_ptr<RtspPeer>> newcomers;
  for (int i = 0; i < pellium::tun::kMaxUncheckedPerAddress + 1; ++i) {
    newcomers.push_back(std::make_unique<RtspPeer>(s.port));
  }
  pellium::avms_server_sync();  // the accepts take more than one turn
  pellium::avms_server_sync();
  EXPECT_EQ(a.Ask("SETUP", "cam/streamid=0", "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n").status, 200);
  EXPECT_EQ(a.Ask("PLAY", "cam/").status, 200);
}

// A viewer with video over TCP gets the sound with the next video frame, in the same
// write and ahead of it; without video it gets the sound as it comes, and a viewer whose
// video stops gets it after a tenth of a second of sound at most.
TEST(RtspServer, SoundLeavesWithTheNextVideoFrame) {
  RtspServer s;
  ASSERT_TRUE(s.srv.ok());
  RtspPeer sound(s.port), both(s.port);
  const std::string tcp0 = "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n";
  const std::string tcp1 = "Transport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n";
  ASSERT_EQ(sound.Ask("DESCRIBE", "cam").status, 200);
  ASSERT_EQ(sound.Ask("SETUP", "cam/streamid=1", tcp1).status, 200);
  ASSERT_EQ(sound.Ask("PLAY", "cam/").status, 200);
  // Attached later, it comes first in the distributor's walk: once the sound-only viewer
  // has a frame, this one has been handed it too.
  ASSERT_EQ(both.Ask("DESCRIBE", "cam").status, 200);
  ASSERT_EQ(both.Ask("SETUP", "cam/streamid=0", tcp0).status, 200);
  ASSERT_EQ(both.Ask("SETUP", "cam/streamid=1", tcp1).status, 200);
  ASSERT_EQ(both.Ask("PLAY", "cam/").status, 200);

  Item it;
  Send(s.cam, 0, kKey, 0);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(both.Packet(&it));
  for (uint32_t i = 0; i < 6; ++i) Send(s.cam, 1, kAac, 10 + i * 21);  // the sixth unit sends five
  ASSERT_TRUE(sound.Packet(&it));
  ASSERT_EQ(it.channel, 2);
  const std::string run = it.body;
  EXPECT_TRUE(both.Quiet(0)) << "the sound waits for the video";
  Send(s.cam, 0, kDelta, 40);
  ASSERT_TRUE(both.Packet(&it));
  EXPECT_EQ(it.channel, 2);
  EXPECT_EQ(it.body, run);
  ASSERT_TRUE(both.Packet(&it));
  EXPECT_EQ(it.channel, 0);
  EXPECT_EQ(static_cast<uint8_t>(it.body[12]), 0x41);

  // The video stops: two packets of sound, 105 ms apart, leave together without it.
  for (uint32_t i = 0; i < 10; ++i) Send(s.cam, 1, kAac, 136 + i * 21);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(sound.Packet(&it));
    ASSERT_TRUE(both.Packet(&it)) << i;
    EXPECT_EQ(it.channel, 2);
  }
}

TEST(RtspServer, UdpPacketsGoToTheClientPorts) {
  RtspServer s;
  ASSERT_TRUE(s.srv.ok());
  int rtp = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(rtp, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  socklen_t len = sizeof sa;
  getsockname(rtp, reinterpret_cast<sockaddr*>(&sa), &len);
  int port = ntohs(sa.sin_port);

  RtspPeer a(s.port);
  ASSERT_EQ(a.Ask("DESCRIBE", "cam").status, 200);
  Item it = a.Ask("SETUP", "cam/streamid=0",
                  "Transport: RTP/AVP;multicast;client_port=6000-6001, RTP/AVP;unicast;destination=192.0.2.1;client_port=" +
                      std::to_string(port) + "-" + std::to_string(port + 1) + "\r\n");
  ASSERT_EQ(it.status, 200);
  int server_rtp = 0, server_rtcp = 0, c0 = 0, c1 = 0;
  ASSERT_EQ(std::sscanf(it.headers["transport"].c_str(), "RTP/AVP/UDP;unicast;client_port=%d-%d;server_port=%d-%d",
                        &c0, &c1, &server_rtp, &server_rtcp),
            4)
      << it.headers["transport"];
  EXPECT_EQ(c0, port);
  EXPECT_EQ(server_rtp % 2, 0);
  EXPECT_EQ(server_rtcp, server_rtp + 1);
  ASSERT_EQ(a.Ask("PLAY", "cam/").status, 200);
  Send(s.cam, 0, kKey, 1000);
  pollfd pf{rtp, POLLIN, 0};
  ASSERT_EQ(poll(&pf, 1, 3000), 1);
  uint8_t buf[2048];
  sockaddr_in from{};
  len = sizeof from;
  ssize_t n = recvfrom(rtp, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
  ASSERT_GT(n, 12);
  EXPECT_EQ(ntohs(from.sin_port), server_rtp);
  EXPECT_EQ(buf[1] & 0x7f, 96);
  EXPECT_EQ(buf[12], 0x67);
  close(rtp);
}

TEST(RtspServer, RecordingsAreServedFromInsideTheirFolderOnly) {
  RtspServer s;
  ASSERT_TRUE(s.srv.ok());
  testing_support::TempDir dir;
  std::string root = dir.file("recordings");
  std::filesystem::create_directories(root + "/day1");
  std::vector<recfixture::Track> tracks(2);
  tracks[0].width = 320, tracks[0].height = 240;
  tracks[1].codec_type = 2, tracks[1].codec_id = AVM_CODEC_AAC, tracks[1].sample_rate = 44100,
  tracks[1].channels = 1;
  std::vector<recfixture::Frame> frames;
  for (uint32_t i = 0; i < 6; ++i) {
    frames.push_back({5000 + i * 40, 0, 1, static_cast<uint8_t>(i % 3 == 0 ? 2 : 0), i % 3 == 0 ? kKey : kDelta});
    frames.push_back({5010 + i * 40, 1, 2, 3, kAac});
  }
  ASSERT_TRUE(recfixture::WriteRecording(root + "/day1/a.rec", tracks, frames));
  ASSERT_TRUE(recfixture::WriteRecording(dir.file("outside.rec"), tracks, frames));
  std::filesystem::create_symlink(dir.file("outside.rec"), root + "/link.rec");

  RtspPeer a(s.port);
  EXPECT_EQ(a.Ask("DESCRIBE", "day1/a.rec").status, 503);  // no folder set: no recordings
  EXPECT_EQ(libavms_setrecorddir((root + "/missing").c_str()), -1);
  ASSERT_EQ(libavms_setrecorddir(root.c_str()), 0);
  const std::vector<std::string> refused = {"../outside.rec", "day1/../../outside.rec", "/" + dir.file("outside.rec"),
                                            "link.rec", "day1", "day1\\a.rec"};
  for (const std::string& name : refused) {
    EXPECT_EQ(a.Ask("DESCRIBE", name).status, 503) << name;
  }
  {
    std::lock_guard<std::mutex> lock(ServerHooks().m);
    ServerHooks().recorded = 1;  // the application refuses it
  }
  EXPECT_EQ(a.Ask("DESCRIBE", "day1/a.rec").status, 503);
  {
    std::lock_guard<std::mutex> lock(ServerHooks().m);
    ServerHooks().recorded = 0;
  }
  Item it = a.Ask("DESCRIBE", "day1/a.rec");
  ASSERT_EQ(it.status, 200);
  EXPECT_NE(it.body.find("a=rtpmap:97 MPEG4-GENERIC/44100/1"), std::string::npos);
  EXPECT_NE(it.body.find("config=1208"), std::string::npos);
  ASSERT_EQ(a.Ask("SETUP", "day1/a.rec/streamid=0", "Transport: RTP/AVP/TCP;interleaved=0-1\r\n").status, 200);
  ASSERT_EQ(a.Ask("SETUP", "day1/a.rec/streamid=1", "Transport: RTP/AVP/TCP;interleaved=2-3\r\n").status, 200);
  it = a.Ask("PLAY", "day1/a.rec/");
  ASSERT_EQ(it.status, 200);
  // Each track starts where RTP-Info says: its first sequence number, and at time 0 a
  // random timestamp (0 reads as "unset" to players).
  unsigned seq[2] = {}, rtptime[2] = {};
  const std::string track = a.url() + "day1/a.rec/streamid=";
  const std::string format = "url=" + track + "0;seq=%u;rtptime=%u,url=" + track + "1;seq=%u;rtptime=%u";
  ASSERT_EQ(std::sscanf(it.headers["rtp-info"].c_str(), format.c_str(), &seq[0], &rtptime[0], &seq[1], &rtptime[1]), 4)
      << it.headers["rtp-info"];
  EXPECT_NE(rtptime[0], 0u);
  EXPECT_NE(rtptime[1], 0u);
  EXPECT_NE(rtptime[0], rtptime[1]);
  ASSERT_TRUE(a.Packet(&it));
  EXPECT_EQ(it.channel, 0);
  EXPECT_EQ(RtpTs(it), rtptime[0]);
  EXPECT_EQ(RtpSeq(it), seq[0]);
  while (a.Packet(&it) && it.channel != 2) {
  }
  EXPECT_EQ(it.channel, 2);
  EXPECT_EQ(RtpTs(it), rtptime[1]);
  EXPECT_EQ(RtpSeq(it), seq[1]);
  EXPECT_EQ(a.Ask("TEARDOWN", "day1/a.rec/").status, 200);
}

}  // namespace
