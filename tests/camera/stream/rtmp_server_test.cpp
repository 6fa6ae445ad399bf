// RTMP server end to end: a raw player checks the dialogue byte for byte; ffprobe,
// rtmpdump and the library's own RTMP client play a live stream fed with encoded media.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera/stream/runtime/log.h"
#include "camera/stream/runtime/tunables.h"
#include "camera/stream/rtmp/amf0.h"
#include "camera/stream/rtmp/bytes.h"
#include "camera/stream/rtmp/chunk.h"
#include "camera/stream/rtmp/handshake.h"
#include "camera/stream/rtmp/protocol.h"
#include "camera/stream/server/rtmp_server.h"
#include "testing/fakecamera/FixtureMedia.h"
#include "testing/support/TempDir.h"
#include "tests/camera/stream/rtmp_test_support.h"
#include "tests/camera/stream/server_fixture.h"

using namespace pellium::rtmp;
using rtmptest::Feeder;
using rtmptest::RtmpPeer;
using servertest::ServerHooks;

namespace {

class RtmpServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { media_ = new fakecamera::Media(fakecamera::EncodeFixture(3, 10, 160, 120, true)); }
  static void TearDownTestSuite() { delete media_; }

  void SetUp() override {
    pellium::avms_rtmp_register();
    // A fresh port at every attempt: another process may take a free port before the server.
    server_ = std::make_unique<servertest::Server>(
        [this](avms_config& c) { c.rtmp_port = rtmp_port_ = servertest::FreePort(); });
    ASSERT_TRUE(server_->ok());
    rtmptest::SetTrackInfos(*media_);
  }
  void TearDown() override {
    feeder_.reset();
    server_.reset();
  }

  avms_stream* Live(const char* name) {
    avms_stream* s = libavms_addlivestream(name, 5, static_cast<int>(media_->tracks.size()), 200, 0);
    feeder_ = std::make_unique<Feeder>(s, *media_, 4.0);
    return s;
  }
  std::string Url(const std::string& path) { return "rtmp://127.0.0.1:" + std::to_string(rtmp_port_) + "/" + path; }

  static fakecamera::Media* media_;
  int rtmp_port_ = 0;
  std::unique_ptr<servertest::Server> server_;
  std::unique_ptr<Feeder> feeder_;
};

fakecamera::Media* RtmpServer::media_ = nullptr;

std::string TypeName(const Message& m) {
  if (m.type == kMsgCommandAmf0 || m.type == kMsgDataAmf0) {
    Command c;
    if (parse_command(m.type, m.body, &c)) {
      std::string n = c.name;
      if (c.name == "onStatus" || c.name == "_result") {
        const AmfValue* info = c.arg(3);
        if (info != nullptr && info->is_object() && info->get("code") != nullptr) n += ":" + info->get("code")->text;
      }
      if (c.name == "@setDataFrame") n += ":" + c.text(1);
      return n;
    }
  }
  if (m.type == kMsgUserControl && m.body.size() >= 2) return "uc" + std::to_string(m.body[1]);
  if ((m.type == kMsgAudio || m.type == kMsgVideo) && m.body.size() >= 2) {
    char b[32];
    snprintf(b, sizeof b, "%s%02x%02x", m.type == kMsgAudio ? "a" : "v", static_cast<uint8_t>(m.body[0]),
             static_cast<uint8_t>(m.body[1]));
    return b;
  }
  return "t" + std::to_string(m.type);
}

std::string Names(const std::vector<Message>& ms) {
  std::string out;
  for (const auto& m : ms) out += (out.empty() ? "" : " ") + TypeName(m);
  return out;
}

}  // namespace

TEST_F(RtmpServer, PlayerGetsTheDialogueThenConfigurationsThenKeyFrame) {
  // Registered as live/cam1: playing "cam1" finds it.
  Live("live/cam1");
  RtmpPeer p(rtmp_port_);
  ASSERT_TRUE(p.Handshake());
  ASSERT_TRUE(p.Connect("live", 1));
  std::vector<Message> got;
  ASSERT_TRUE(p.ReadUntil(&got, [](const Message& m) { return TypeName(m) == "onBWDone"; }));
  EXPECT_EQ(Names(got), "t5 t6 _result:NetConnection.Connect.Success t1 uc0 onBWDone");
  Command res;
  ASSERT_TRUE(parse_command(got[2].type, got[2].body, &res));
  EXPECT_EQ(res.transaction(), 1);
  EXPECT_EQ(res.arg(3)->get("objectEncoding")->number, 0);

  ASSERT_TRUE(p.Command("createStream", 2));
  got.clear();
  ASSERT_TRUE(p.ReadUntil(&got, [](const Message& m) { return m.type == kMsgCommandAmf0; }));
  Command cs;
  ASSERT_TRUE(parse_command(got.back().type, got.back().body, &cs));
  EXPECT_EQ(cs.name, "_result");
  EXPECT_EQ(cs.number(3), 1);

  ASSERT_TRUE(p.Play(1, "cam1?un=viewer&pw=pw1", 8));
  got.clear();
  ASSERT_TRUE(p.ReadUntil(&got, [](const Message& m) { return TypeName(m) == "v1701"; }, 8000));
  EXPECT_EQ(Names(got),
            "t1 uc0 onStatus:NetStream.Play.Reset onStatus:NetStream.Play.Start onStatus:NetStream.Play.PublishNotify "
            "|RtmpSampleAccess @setDataFrame:onMetaData aaf00 v1700 v1701");
  // Status and media go on the play command's chunk stream and the created stream.
  EXPECT_EQ(got[3].csid, 8u);
  EXPECT_EQ(got[3].stream_id, 1u);
  EXPECT_EQ(got[2].csid, 4u);
  EXPECT_EQ(got.back().csid, 8u);
  EXPECT_EQ(got.back().stream_id, 1u);
  Command md;
  ASSERT_TRUE(parse_command(got[6].type, got[6].body, &md));
  EXPECT_EQ(md.arg(2)->get("width")->number, 160);
  EXPECT_EQ(md.arg(2)->get("videocodecid")->number, 7);
  EXPECT_EQ(md.arg(2)->get("audiocodecid")->number, 10);
  // The play name's credentials went to the live-accept check; the query never comes back.
  EXPECT_EQ(ServerHooks().Count("live live/cam1 5"), 1);
  EXPECT_EQ(ServerHooks().last_user, "viewer");
  EXPECT_EQ(ServerHooks().last_password, "pw1");
  Command start;
  ASSERT_TRUE(parse_command(got[3].type, got[3].body, &start));
  EXPECT_EQ(start.arg(3)->get("details")->text, "cam1");
  EXPECT_EQ(start.arg(3)->get("clientid")->text, "LAVICLIENT");

  // Frames keep coming, audio and video, with rising timestamps from 0.
  got.clear();
  ASSERT_TRUE(p.ReadUntil(&got, [n = 0](const Message& m) mutable { return m.type == kMsgVideo && ++n == 10; }));
  uint32_t last_video = 0;
  size_t audio = 0;
  for (const auto& m : got) {
    if (m.type == kMsgAudio) ++audio;
    if (m.type != kMsgVideo) continue;
    EXPECT_GE(m.timestamp, last_video);
    last_video = m.timestamp;
  }
  EXPECT_GT(audio, 0u);
}

// Players of one stream share the bytes of each frame; each keeps its own timestamps.
TEST_F(RtmpServer, PlayersJoiningLaterGetWholeFramesOnTheirOwnClock) {
  Live("cam4");
  auto start = [&](RtmpPeer& p, uint32_t csid) {
    ASSERT_TRUE(p.Handshake());
    ASSERT_TRUE(p.Connect("live", 1));
    ASSERT_TRUE(p.Command("createStream", 2));
    ASSERT_TRUE(p.Play(1, "cam4", csid));
  };
  auto video = [](RtmpPeer& p, int n, std::vector<Message>* out) {
    return p.ReadUntil(out, [n, k = 0](const Message& m) mutable { return m.type == kMsgVideo && ++k == n; }, 8000);
  };
  RtmpPeer first(rtmp_port_);
  start(first, 8);
  std::vector<Message> a;
  ASSERT_TRUE(video(first, 12, &a));
  RtmpPeer second(rtmp_port_), third(rtmp_port_);
  start(second, 8);
  start(third, 6);  // another chunk stream: chunks of its own
  std::vector<Message> b, c;
  ASSERT_TRUE(video(second, 12, &b));
  ASSERT_TRUE(video(third, 12, &c));
  for (auto* got : {&a, &b, &c}) {
    bool first_video = true;
    for (const auto& m : *got) {
      if (m.type != kMsgVideo || m.body.size() < 5 || m.body[1] != 1) continue;
      if (first_video) {
        EXPECT_EQ(m.timestamp, 0u) << "a player's clock starts at its first frame";
      }
      first_video = false;
      // Length-prefixed NAL units that fill the body exactly.
      size_t at = 5;
      while (at + 4 <= m.body.size()) at += 4 + be32(m.body, at);
      EXPECT_EQ(at, m.body.size());
    }
  }
  EXPECT_EQ(c.back().csid, 6u);
}

// A player's audio leaves in front of the video message that follows it, and keeps
// flowing when no video comes.
TEST_F(RtmpServer, AudioGoesOutWithTheNextVideoAndWithoutVideoAfterAFewFrames) {
  avms_stream* s = libavms_addlivestream("cam5", 5, static_cast<int>(media_->tracks.size()), 200, 0);
  RtmpPeer p(rtmp_port_);
  ASSERT_TRUE(p.Handshake());
  ASSERT_TRUE(p.Connect("live", 1));
  ASSERT_TRUE(p.Command("createStream", 2));
  ASSERT_TRUE(p.Play(1, "cam5", 8));
  ASSERT_TRUE(ServerHooks().WaitFor([&] { return libavms_stream_users(s, 1) == 1; }));
  auto send = [&](const fakecamera::MediaFrame& f) {
    libavms_stream_sendframe(s, static_cast<uint8_t>(f.stream), static_cast<uint8_t>(f.media),
                             static_cast<uint8_t>(f.kind), f.ts, reinterpret_cast<const uint8_t*>(f.data.data()),
                             static_cast<int>(f.data.size()));
  };
  const fakecamera::MediaFrame* key = nullptr;
  const fakecamera::MediaFrame* next_video = nullptr;
  std::vector<const fakecamera::MediaFrame*> audio;
  for (const auto& f : media_->frames) {
    if (key == nullptr) {
      if (f.media == AVM_MEDIA_VIDEO && f.kind == AVM_FRAME_KEY) key = &f;
    } else if (f.media == AVM_MEDIA_AUDIO && audio.size() < pellium::tun::kRtmpHeldAudio + 2) {
      audio.push_back(&f);
    } else if (f.media == AVM_MEDIA_VIDEO && f.kind != AVM_FRAME_KEY && next_video == nullptr) {
      next_video = &f;
    }
  }
  ASSERT_TRUE(key != nullptr && next_video != nullptr);
  ASSERT_EQ(audio.size(), pellium::tun::kRtmpHeldAudio + 2);
  send(*key);
  std::vector<Message> got;
  ASSERT_TRUE(p.ReadUntil(&got, [](const Message& m) { return TypeName(m) == "v1701"; }, 8000));
  // No video follows: the held audio still leaves once a few frames wait.
  for (const auto* a : audio) send(*a);
  got.clear();
  ASSERT_TRUE(p.ReadUntil(&got, [n = size_t{0}](const Message& m) mutable {
    return m.type == kMsgAudio && ++n == pellium::tun::kRtmpHeldAudio;
  }, 8000));
  // The rest leave in front of the next video message, in order.
  send(*next_video);
  got.clear();
  ASSERT_TRUE(p.ReadUntil(&got, [](const Message& m) { return m.type == kMsgVideo; }, 8000));
  EXPECT_EQ(Names(got), "aaf01 aaf01 v2701");
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].timestamp, audio[pellium::tun::kRtmpHeldAudio]->ts - key->ts);
  EXPECT_EQ(got[1].timestamp, audio[pellium::tun::kRtmpHeldAudio + 1]->ts - key->ts);
}

TEST_F(RtmpServer, RefusalsAndClosings) {
  Live("cam2");
  {  // A C1 that begins with "LAVI" is refused before the handshake goes on.
    RtmpPeer p(rtmp_port_);
    ASSERT_TRUE(p.SendRaw(std::string("\x03LAVI", 5) + std::string(1532, 'x')));
    EXPECT_TRUE(p.Closed());
  }
  {  // Another application: UnSuccess, and the connection stays.
    RtmpPeer p(rtmp_port_);
    ASSERT_TRUE(p.Handshake());
    ASSERT_TRUE(p.Connect("app", 1));
    std::vector<Message> got;
    ASSERT_TRUE(p.ReadUntil(&got, [](const Message& m) { return m.type == kMsgCommandAmf0; }));
    EXPECT_EQ(Names(got), "_result:NetConnection.Connect.UnSuccess");
    Command c;
    ASSERT_TRUE(parse_command(got[0].type, got[0].body, &c));
    EXPECT_EQ(c.arg(3)->get("description")->text, "Connection UnSuccessed.");
    servertest::Settle();
    EXPECT_TRUE(servertest::Held(p.fd()));
  }
  {  // Publishing closes the connection.
    RtmpPeer p(rtmp_port_);
    ASSERT_TRUE(p.Handshake());
    ASSERT_TRUE(p.Connect("live", 1));
    ASSERT_TRUE(p.Command("publish", 2, "cam2"));
    EXPECT_TRUE(p.Closed());
  }
  {  // An unknown name: StreamNotFound with level "_error", then the close.
    RtmpPeer p(rtmp_port_);
    ASSERT_TRUE(p.Handshake());
    ASSERT_TRUE(p.Connect("live", 1));
    ASSERT_TRUE(p.Command("createStream", 2));
    ASSERT_TRUE(p.Play(1, "nosuch", 8));
    std::vector<Message> got;
    ASSERT_TRUE(p.ReadUntil(&got, [](const Message& m) { return TypeName(m).find("StreamNotFound") != std::string::npos; }));
    Command c;
    ASSERT_TRUE(parse_command(got.back().type, got.back().body, &c));
    EXPECT_EQ(c.arg(3)->get("level")->text, "_error");
    EXPECT_EQ(got.back().csid, 5u);
    EXPECT_TRUE(p.Closed());
  }
  {  // The application refuses the player's credentials.
    ServerHooks().live = 7;
    RtmpPeer p(rtmp_port_);
    ASSERT_TRUE(p.Handshake());
    ASSERT_TRUE(p.Connect("live", 1));
    ASSERT_TRUE(p.Command("createStream", 2));
    ASSERT_TRUE(p.Play(1, "cam2?un=x&pw=bad", 8));
    std::vector<Message> got;
    ASSERT_TRUE(p.ReadUntil(&got, [](const Message& m) { return TypeName(m).find("Play.Failed") != std::string::npos; }));
    EXPECT_TRUE(p.Closed());
    ServerHooks().live = 0;
  }
  {  // A play before any createStream, and a message type no peer sends, close.
    RtmpPeer p(rtmp_port_);
    ASSERT_TRUE(p.Handshake());
    ASSERT_TRUE(p.Connect("live", 1));
    ASSERT_TRUE(p.Play(1, "cam2", 8));
    EXPECT_TRUE(p.Closed());
    RtmpPeer q(rtmp_port_);
    ASSERT_TRUE(q.Handshake());
    std::string bytes;
    chunk_write(bytes, 3, 7, 0, 0, "x", 1, 128);
    ASSERT_TRUE(q.SendRaw(bytes));
    EXPECT_TRUE(q.Closed());
  }
}

TEST_F(RtmpServer, AMessageThatTricklesInIsClosedAtItsDeadline) {
  servertest::ManualClock clock;
  RtmpPeer p(rtmp_port_);
  ASSERT_TRUE(p.Handshake());
  // The first chunk header of a connect command, then one byte every two seconds.
  std::string chunk;
  chunk_write(chunk, 3, kMsgCommandAmf0, 0, 0, std::string(100, 'x').data(), 100, 128);
  int waited_ms = 0;
  for (size_t i = 0; i < chunk.size() && servertest::Held(p.fd()); ++i) {
    ASSERT_TRUE(p.SendRaw(chunk.substr(i, 1)));
    clock.Advance(2000);
    waited_ms += 2000;
  }
  EXPECT_TRUE(p.Closed());
  EXPECT_GT(waited_ms, pellium::tun::kRtmpMessageDeadlineMs);
  EXPECT_LE(waited_ms, pellium::tun::kRtmpMessageDeadlineMs + 4000);
}

TEST_F(RtmpServer, IndependentPlayersReadTheStream) {
  Live("cam3");
  testing_support::TempDir dir;
  // ffprobe: both tracks with their parameters.
  std::string probe = rtmptest::Run("ffprobe -v error -rw_timeout 5000000 -show_entries "
                                    "stream=codec_name,width,height,sample_rate,channels -of default=nw=1 " +
                                    Url("live/cam3"));
  EXPECT_NE(probe.find("codec_name=h264"), std::string::npos) << probe;
  EXPECT_NE(probe.find("width=160"), std::string::npos) << probe;
  EXPECT_NE(probe.find("codec_name=aac"), std::string::npos) << probe;
  EXPECT_NE(probe.find("sample_rate=48000"), std::string::npos) << probe;
  EXPECT_NE(probe.find("channels=2"), std::string::npos) << probe;

  // rtmpdump (its own client library and handshake) records a few seconds of it.
  std::string flv = dir.file("dump.flv");
  rtmptest::Run("timeout -s INT 2 rtmpdump -q -v -r " + Url("live/cam3") + " -o " + flv);
  std::string packets =
      rtmptest::Run("ffprobe -v error -show_entries packet=stream_index,flags -of csv=p=0 " + flv);
  EXPECT_NE(packets.find("K"), std::string::npos) << "no key frame in the recording";
  EXPECT_GT(std::count(packets.begin(), packets.end(), '\n'), 20) << packets;

  // The library's own RTMP client: frames come back as Annex B, from a key frame on.
  struct Sink {
    std::mutex m;
    std::vector<avmc_avframe> frames;
    std::vector<std::string> data;
  } sink;
  avmc_stream_param prm{};
  prm.host = "127.0.0.1";
  prm.port = static_cast<uint16_t>(rtmp_port_);
  prm.stream_name = "live/cam3";
  prm.user_value = &sink;
  prm.frame_cb = [](avmc_stream*, void* user, const avmc_avframe* f) {
    auto* k = static_cast<Sink*>(user);
    std::lock_guard<std::mutex> lock(k->m);
    k->frames.push_back(*f);
    k->data.emplace_back(reinterpret_cast<const char*>(f->data), static_cast<size_t>(f->size));
  };
  avmc_stream* client = nullptr;
  ASSERT_EQ(libavmc_stream_live_single(&client, AVMC_HANDLER_RTMP, &prm), 0);
  ASSERT_EQ(libavmc_stream_start(client), 0);
  ASSERT_TRUE(ServerHooks().WaitFor([&] {
    std::lock_guard<std::mutex> lock(sink.m);
    return sink.frames.size() >= 30;
  }, 8000));
  libavmc_stream_stop(client);
  std::lock_guard<std::mutex> lock(sink.m);
  size_t first_video = 0;
  while (sink.frames[first_video].media_type != AVM_MEDIA_VIDEO) ++first_video;
  EXPECT_EQ(sink.frames[first_video].frame_kind, AVM_FRAME_KEY);
  EXPECT_EQ(sink.data[first_video].compare(0, 4, std::string("\0\0\0\1", 4)), 0);
}

TEST_F(RtmpServer, StoppingTheLibrarysRtmpClientWritesNothingToStandardError) {
  Live("cam4");
  // librtmp's words go through the library's logger; the failed last reads and writes of a
  // connection this side shuts down are the expected end of it, no error.
  struct Lines {
    std::mutex m;
    std::vector<std::pair<int, std::string>> seen;
  } lines;
  pellium::avm_log_set_level(pellium::AVM_LOG_DEBUG);
  pellium::avm_log_set_sink(
      [](int level, const char* line, void* user) {
        auto* l = static_cast<Lines*>(user);
        std::lock_guard<std::mutex> lock(l->m);
        l->seen.emplace_back(level, line);
      },
      &lines);
  testing_support::TempDir dir;
  fflush(stderr);
  int saved = dup(2);
  int captured = open(dir.file("stderr").c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
  dup2(captured, 2);

  std::atomic<int> frames{0};
  avmc_stream_param prm{};
  prm.host = "127.0.0.1";
  prm.port = static_cast<uint16_t>(rtmp_port_);
  prm.stream_name = "live/cam4";
  prm.user_value = &frames;
  prm.frame_cb = [](avmc_stream*, void* user, const avmc_avframe*) { ++*static_cast<std::atomic<int>*>(user); };
  avmc_stream* client = nullptr;
  bool opened = libavmc_stream_live_single(&client, AVMC_HANDLER_RTMP, &prm) == 0;
  bool played = opened && libavmc_stream_start(client) == 0 && ServerHooks().WaitFor([&] { return frames >= 10; });
  if (opened) libavmc_stream_stop(client);

  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  close(captured);
  pellium::avm_log_set_sink(nullptr, nullptr);
  pellium::avm_log_set_level(pellium::AVM_LOG_INFO);
  ASSERT_TRUE(played);
  EXPECT_EQ(testing_support::ReadFile(dir.file("stderr")), "");
  std::lock_guard<std::mutex> lock(lines.m);
  bool from_librtmp = false;
  for (const auto& l : lines.seen) {
    from_librtmp = from_librtmp || l.second.compare(0, 8, "librtmp:") == 0;
    EXPECT_EQ(l.first, pellium::AVM_LOG_DEBUG) << l.second;
  }
  EXPECT_TRUE(from_librtmp) << "librtmp's lines reach the library's logger";
}
