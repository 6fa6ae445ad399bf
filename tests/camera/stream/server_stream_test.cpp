// Own-protocol streams end to end: the library's client and raw peers against the
// server. Live over TCP and UDP, refusals, recorded streams with index, pause and seek,
// and a viewer that stops reading while another one watches.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "camera/stream/server/core.h"
#include "camera/stream/server/livestream.h"
#include "camera/stream/wire/reassembly.h"
#include "tests/camera/stream/server_fixture.h"
#include "testing/fakecamera/FixtureMedia.h"
#include "testing/support/TempDir.h"

using namespace servertest;

namespace {

constexpr int kArg = static_cast<int>(0x90000004u);
constexpr int kNoMem = static_cast<int>(0x90000002u);
constexpr int kNoFile = static_cast<int>(0x90000005u);
constexpr int kNotSupported = static_cast<int>(0x90000006u);

const fakecamera::Media& Fixture() {
  static const fakecamera::Media media = fakecamera::EncodeFixture(3, 25, 160, 120, true);
  return media;
}

void UseFixtureInfos() {
  std::lock_guard<std::mutex> lock(ServerHooks().m);
  ServerHooks().infos.clear();
  for (const auto& t : Fixture().tracks) {
    avmc_strminfo si{};
    si.codec_type = t.codec_type;
    si.codec_id = t.codec_id;
    si.width = t.width;
    si.height = t.height;
    si.frame_rate = t.frame_rate;
    si.sample_rate = t.sample_rate;
    si.channels = t.channels;
    si.bit_rate = t.bit_rate;
    ServerHooks().infos.push_back(si);
  }
}

// Sent as fast as the rings take them: waits for room instead of dropping.
int SendFrame(avms_stream* s, const fakecamera::MediaFrame& f, uint32_t shift = 0) {
  return libavms_stream_sendframe_timeout(s, static_cast<uint8_t>(f.stream), static_cast<uint8_t>(f.media),
                                          static_cast<uint8_t>(f.kind), f.ts + shift,
                                          reinterpret_cast<const uint8_t*>(f.data.data()),
                                          static_cast<int>(f.data.size()), 2000);
}

// A recording of the fixture as the recording-file library reads it: header, stream
// descriptions, frames; no stored index (the reader builds it). Without `keys` every video
// frame is written as a plain one, so the recording has nothing to index.
std::string FixtureRecording(bool keys = true) {
  auto le = [](std::string* s, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s->push_back(static_cast<char>(v >> (8 * i)));
  };
  const auto& m = Fixture();
  std::string out = "SNRF";
  le(&out, 1, 2);
  le(&out, 96 + 56 * m.tracks.size(), 2);
  le(&out, m.tracks.size(), 4);
  le(&out, 0, 4);
  le(&out, m.duration_ms, 8);
  le(&out, 0, 8);
  le(&out, 0, 4);
  le(&out, m.frames.size(), 4);
  out.append(56, '\0');
  for (const auto& t : m.tracks) {
    for (int v : {t.codec_type, t.codec_id, t.width, t.height, t.frame_rate, t.bit_rate, t.sample_rate, 16,
                  t.channels, 0}) {
      le(&out, static_cast<uint32_t>(v), 4);
    }
    le(&out, m.duration_ms, 8);
    le(&out, 0, 8);
  }
  for (const auto& f : m.frames) {
    le(&out, 0x314d5246, 4);
    le(&out, f.ts, 4);
    le(&out, f.data.size(), 4);
    out.push_back(static_cast<char>(f.stream));
    out.push_back(static_cast<char>(f.media));
    out.push_back(static_cast<char>(keys || f.kind != 2 ? f.kind : 0));
    out.push_back('\0');
    out += f.data;
  }
  return out;
}

struct Got {
  int stream, media, kind;
  uint32_t ts;
  std::string data;
};

struct Sink {
  std::mutex m;
  std::vector<Got> frames;
  std::vector<int> events;
  int reconnect = 0;  // the answer to a loss
  size_t Count() {
    std::lock_guard<std::mutex> lock(m);
    return frames.size();
  }
};

void OnFrame(avmc_stream*, void* user, const avmc_avframe* f) {
  auto* sink = static_cast<Sink*>(user);
  std::lock_guard<std::mutex> lock(sink->m);
  sink->frames.push_back({f->stream_index, f->media_type, f->frame_kind, f->timestamp,
                          f->data != nullptr ? std::string(reinterpret_cast<char*>(f->data), f->size) : ""});
  ServerHooks().cv.notify_all();
}

int OnEvent(avmc_stream*, int event, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::lock_guard<std::mutex> lock(sink->m);
  sink->events.push_back(event);
  ServerHooks().cv.notify_all();
  return event == AVMC_EVENT_LOST ? sink->reconnect : 0;
}

struct Probe {
  pellium::avms_viewer v;
  std::atomic<uint32_t> last_ts{0};
  Probe() {
    v.owner = this;
    v.frame_cb = [](pellium::avms_viewer* x, const pellium::avms_frame& f) {
      static_cast<Probe*>(x->owner)->last_ts = f.timestamp;
    };
  }
};

avmc_stream_param Param(int port, const char* name, Sink* sink) {
  avmc_stream_param p{};
  p.host = "127.0.0.1";
  p.port = static_cast<uint16_t>(port);
  p.stream_name = name;
  p.user = "viewer";
  p.password = "pw";
  p.devid = "dev-7";
  p.timeout_ms = 3000;
  p.frame_cb = OnFrame;
  p.event_cb = OnEvent;
  p.user_value = sink;
  return p;
}

TEST(ServerStreams, LiveOverTcpToTheLibrarysClientWithPauseAndLogin) {
  Server srv;
  ASSERT_TRUE(srv.ok());
  UseFixtureInfos();
  avms_stream* s = libavms_addlivestream("cam/1", 31, 2, 200, 0);
  Sink sink;
  avmc_stream* c = nullptr;
  auto p = Param(srv.port(), "cam/1", &sink);
  ASSERT_EQ(libavmc_stream_live_single(&c, AVMC_HANDLER_TAMH, &p), 0);
  ASSERT_EQ(libavmc_stream_stream_nb(c), 2);
  avmc_strminfo info{};
  ASSERT_EQ(libavmc_stream_getstrminfo(c, 0, &info), 0);
  EXPECT_EQ(info.width, 160);
  EXPECT_EQ(info.frame_rate, 25);
  ASSERT_EQ(libavmc_stream_getstrminfo(c, 1, &info), 0);
  EXPECT_EQ(info.codec_id, 7);
  EXPECT_EQ(info.sample_rate, 48000);
  EXPECT_EQ(ServerHooks().Count("login 1"), 1);
  EXPECT_EQ(ServerHooks().Count("live cam/1 31"), 1);
  EXPECT_EQ(ServerHooks().last_user, "viewer");
  EXPECT_EQ(ServerHooks().last_devid, "dev-7");
  EXPECT_NE(ServerHooks().last_port, 0);  // the peer's port, as the socket address holds it

  ASSERT_EQ(libavmc_stream_start(c), 0);
  ASSERT_TRUE(ServerHooks().WaitFor([&] { return libavms_stream_users(s, 0) == 1; }));
  const auto& fx = Fixture().frames;
  for (const auto& f : fx) ASSERT_EQ(SendFrame(s, f), 0);
  ASSERT_TRUE(ServerHooks().WaitFor([&] { return sink.Count() == fx.size(); })) << sink.Count() << " of " << fx.size();
  {
    std::lock_guard<std::mutex> lock(sink.m);
    for (size_t i = 0; i < fx.size(); ++i) {
      ASSERT_EQ(sink.frames[i].data, fx[i].data) << i;
      EXPECT_EQ(sink.frames[i].ts, fx[i].ts);
      EXPECT_EQ(sink.frames[i].kind, fx[i].kind);
      EXPECT_EQ(sink.frames[i].stream, fx[i].stream);
    }
  }
  // Paused: nothing arrives. Resumed: video starts again at a key frame.
  ASSERT_EQ(libavmc_stream_pause(c, 1), 0);
  ASSERT_TRUE(ServerHooks().WaitFor([&] { return libavms_stream_users(s, 0) == 0; }));
  EXPECT_EQ(ServerHooks().Count("pause cam/1 1"), 1);
  {
    // A sent frame waits in the ring until the distributor hands it out, and a viewer
    // resumed by then gets it. A viewer of our own behind the client's tells when the
    // distributor has passed the whole paused run.
    Probe probe;
    ASSERT_EQ(pellium::avms_attach_shared(s, &probe.v), 0);
    for (const auto& f : fx) SendFrame(s, f, 10000);
    EXPECT_TRUE(ServerHooks().WaitFor([&] { return probe.last_ts.load() == fx.back().ts + 10000; }));
    pellium::avms_detach(&probe.v);
  }
  ASSERT_EQ(libavmc_stream_pause(c, 0), 0);
  ASSERT_TRUE(ServerHooks().WaitFor([&] { return libavms_stream_users(s, 0) == 1; }));
  size_t before = sink.Count();
  for (size_t i = 1; i < fx.size(); ++i) SendFrame(s, fx[i], 20000);
  ASSERT_TRUE(ServerHooks().WaitFor([&] {
    std::lock_guard<std::mutex> lock(sink.m);
    for (size_t i = before; i < sink.frames.size(); ++i) {
      if (sink.frames[i].ts == fx.back().ts + 20000) return true;
    }
    return false;
  }));
  {
    std::lock_guard<std::mutex> lock(sink.m);
    EXPECT_GE(sink.frames[before].ts, 20000u);  // nothing of the paused run
    for (size_t i = before; i < sink.frames.size(); ++i) {
      if (sink.frames[i].media != 1) continue;
      EXPECT_EQ(sink.frames[i].kind, 2) << "the first video after a resume is a key frame";
      break;
    }
  }
  EXPECT_EQ(libavmc_stream_stop(c), 0);
  ASSERT_TRUE(ServerHooks().WaitFor([&] { return ServerHooks().Count("login 0 1 (null) dev-7") == 1; }));
  EXPECT_EQ(libavms_stream_users(s, 1), 0);
}

TEST(ServerStreams, AClientWhoseSessionEndsAsksAgainAndStreamsOn) {
  Server srv;
  ASSERT_TRUE(srv.ok());
  avms_stream* s = libavms_addlivestream("again", 1, 1, 200, 0);
  Sink sink;
  sink.reconnect = 1;
  avmc_stream* c = nullptr;
  auto p = Param(srv.port(), "again", &sink);
  ASSERT_EQ(libavmc_stream_live_single(&c, AVMC_HANDLER_TAMH, &p), 0);
  ASSERT_EQ(libavmc_stream_start(c), 0);
  ASSERT_TRUE(ServerHooks().WaitFor([&] { return libavms_stream_users(s, 0) == 1; }));
  pellium::avms_session_each([](const pellium::avms_session_ref& x) { x->flags.fetch_or(pellium::kSessionClose); });
  pellium::avms_server_wake();
  ASSERT_TRUE(ServerHooks().WaitFor([&] {
    std::lock_guard<std::mutex> lock(sink.m);
    return sink.events == std::vector<int>{AVMC_EVENT_LOST, AVMC_EVENT_RESUMED};
  }));
  ASSERT_TRUE(ServerHooks().WaitFor([&] { return libavms_stream_users(s, 0) == 1; }));
  EXPECT_EQ(SendFrame(s, Fixture().frames[0]), 0);
  EXPECT_TRUE(ServerHooks().WaitFor([&] { return sink.Count() == 1; }));
  EXPECT_EQ(ServerHooks().Count("live again"), 2);
  libavmc_stream_stop(c);
}

TEST(ServerStreams, LiveOverUdpSplitsFramesIntoDatagramsToThePeer) {
  Server srv;
  ASSERT_TRUE(srv.ok());
  avms_stream* s = libavms_addlivestream("udp/1", 1, 1, 200, 0);
  int rx = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(rx, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  socklen_t len = sizeof sa;
  getsockname(rx, reinterpret_cast<sockaddr*>(&sa), &len);
  Peer p(srv.port());
  ASSERT_TRUE(p.Send(2, "{\"streamname\":\"udp/1\",\"protocol\":1,\"nDestPort\":" + std::to_string(ntohs(sa.sin_port)) +
                            ",\"destination\":\"10.9.9.9\"}"));
  Msg m;
  ASSERT_TRUE(p.Recv(&m));
  EXPECT_EQ(RetVal(m.body), 0);
  ASSERT_TRUE(p.Send(5));
  ASSERT_TRUE(p.Recv(&m));
  ASSERT_TRUE(ServerHooks().WaitFor([&] { return libavms_stream_users(s, 0) == 1; }));
  std::string big(5000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  ASSERT_EQ(libavms_stream_sendframe(s, 0, 1, 2, 1234, reinterpret_cast<const uint8_t*>(big.data()), 5000), 0);
  ASSERT_EQ(libavms_stream_sendframe(s, 0, 1, 0, 1274, reinterpret_cast<const uint8_t*>("tiny"), 4), 0);
  pellium::avm_frame_assembler fa(1 << 20);
  std::vector<size_t> sizes;
  std::vector<std::string> frames;
  uint8_t buf[65536];
  while (frames.size() < 2) {
    pollfd pf{rx, POLLIN, 0};
    ASSERT_GT(poll(&pf, 1, 3000), 0);
    ssize_t n = recv(rx, buf, sizeof buf, 0);
    sizes.push_back(static_cast<size_t>(n));
    if (fa.feed(buf, static_cast<size_t>(n))) {
      frames.emplace_back(reinterpret_cast<const char*>(fa.payload()), fa.header().length);
      if (frames.size() == 1) {
        EXPECT_EQ(fa.header().timestamp, 1234u);
        EXPECT_EQ(fa.header().frame_kind, 2);
      }
    }
  }
  EXPECT_EQ(frames[0], big);
  EXPECT_EQ(frames[1], "tiny");
  EXPECT_EQ(sizes, (std::vector<size_t>{1460, 1460, 1460, 636, 20}));
  close(rx);
}

TEST(ServerStreams, RefusedRequestsAnswerWithTheirCodeAndClose) {
  Server srv;
  ASSERT_TRUE(srv.ok());
  testing_support::TempDir dir;
  libavms_addlivestream("cam/ok", 5, 1, 50, 1);
  struct Case {
    const char* what;
    std::function<void()> setup;
    std::vector<std::pair<uint8_t, std::string>> requests;  // the last one is refused
    int retval;
  } cases[] = {
      {"unknown stream", [] {}, {{2, "{\"streamname\":\"cam/none\"}"}}, kArg},
      {"stream name not a string", [] {}, {{2, "{\"streamname\":5}"}}, kArg},
      {"UDP without a port", [] {}, {{2, "{\"streamname\":\"cam/ok\",\"protocol\":1}"}}, kArg},
      {"UDP to port 0", [] {}, {{2, "{\"streamname\":\"cam/ok\",\"protocol\":1,\"nDestPort\":0}"}}, kArg},
      {"application refuses", [] { ServerHooks().live = 7; }, {{2, "{\"streamname\":\"cam/ok\"}"}}, 7},
      {"login refused", [] { ServerHooks().login = 9; }, {{2, "{\"streamname\":\"cam/ok\"}"}}, 9},
      {"no recording there", [] {}, {{3, "{\"streamname\":\"" + dir.file("none.rec") + "\"}"}}, kNoFile},
      {"recording refused", [] { ServerHooks().recorded = 11; }, {{3, "{\"streamname\":\"x.rec\"}"}}, 11},
      {"second viewer over the limit",
       [] {},
       {{2, "{\"streamname\":\"cam/ok\"}"}, {5, ""}},
       kNoMem},
  };
  Peer first(srv.port());  // holds the only place of cam/ok for the last case
  ASSERT_TRUE(first.Send(2, "{\"streamname\":\"cam/ok\"}"));
  Msg m;
  ASSERT_TRUE(first.Recv(&m));
  ASSERT_TRUE(first.Send(5));
  ASSERT_TRUE(first.Recv(&m));
  for (auto& c : cases) {
    ResetHooks();
    c.setup();
    Peer p(srv.port());
    for (size_t i = 0; i < c.requests.size(); ++i) {
      ASSERT_TRUE(p.Send(c.requests[i].first, c.requests[i].second)) << c.what;
      ASSERT_TRUE(p.Recv(&m)) << c.what;
    }
    EXPECT_EQ(RetVal(m.body), c.retval) << c.what << ": " << m.body;
    EXPECT_EQ(m.head.code, c.retval) << c.what;
    EXPECT_TRUE(p.Closed()) << c.what;
  }
  // Without the checks of the application nothing is served.
  ResetHooks();
  libavms_stop();
  avms_config bare{};
  ASSERT_TRUE(StartOnFreePorts(
      [] {
        avms_config c = Config(FreePort());
        c.live_accept = nullptr;
        c.recorded_check = nullptr;
        return c;
      },
      &bare));
  libavms_addlivestream("cam/ok", 5, 1, 50, 0);
  for (auto& req : std::vector<std::pair<uint8_t, std::string>>{{2, "{\"streamname\":\"cam/ok\"}"},
                                                               {3, "{\"streamname\":\"/etc/passwd\"}"}}) {
    Peer p(bare.msg_port);
    ASSERT_TRUE(p.Send(req.first, req.second));
    ASSERT_TRUE(p.Recv(&m));
    EXPECT_EQ(RetVal(m.body), kNotSupported) << req.second;
    EXPECT_TRUE(p.Closed());
  }
}

TEST(ServerStreams, StreamsOpenedOnDemandAndASecondRequestReplacesTheFirst) {
  Server srv;
  ASSERT_TRUE(srv.ok());
  ServerHooks().open_on_demand_registers = true;
  Peer p(srv.port());
  ASSERT_TRUE(p.Send(2, "{\"streamname\":\"late/1\"}"));
  Msg m;
  ASSERT_TRUE(p.Recv(&m));
  EXPECT_EQ(RetVal(m.body), 0);
  EXPECT_EQ(ServerHooks().Count("ondemand late/1"), 1);
  avms_stream* first = libavms_getstream_byname("late/1");
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(p.Send(5));
  ASSERT_TRUE(p.Recv(&m));
  ASSERT_TRUE(ServerHooks().WaitFor([&] { return libavms_stream_users(first, 1) == 1; }));
  // Asking for another stream on the same session lets go of the first one and its login.
  ASSERT_TRUE(p.Send(2, "{\"streamname\":\"late/2\"}"));
  ASSERT_TRUE(p.Recv(&m));
  EXPECT_EQ(libavms_stream_users(first, 1), 0);
  EXPECT_EQ(ServerHooks().Count("login 0 1"), 1);
  EXPECT_EQ(ServerHooks().Count("login 1"), 2);
  // A start is acknowledged once; a second start only resumes.
  ASSERT_TRUE(p.Send(5));
  ASSERT_TRUE(p.Recv(&m));
  ASSERT_TRUE(p.Send(6, "", 1));
  ASSERT_TRUE(p.Send(5));
  avms_stream* second = libavms_getstream_byname("late/2");
  ASSERT_TRUE(ServerHooks().WaitFor([&] { return libavms_stream_users(second, 0) == 1; }));
  EXPECT_FALSE(p.Recv(&m, 200));
}

TEST(ServerStreams, RecordedStreamWithIndexPauseAndSeekToTheLibrarysClient) {
  Server srv;
  ASSERT_TRUE(srv.ok());
  testing_support::TempDir dir;
  std::string path = dir.file("fixture.rec");
  testing_support::WriteFile(path, FixtureRecording());
  ASSERT_EQ(libavms_setrecorddir(dir.path().c_str()), 0);
  Sink sink;
  avmc_stream* c = nullptr;
  auto p = Param(srv.port(), "fixture.rec", &sink);
  ASSERT_EQ(libavmc_stream_vod(&c, AVMC_HANDLER_TAMH, &p), 0);
  EXPECT_EQ(ServerHooks().Count("recorded fixture.rec"), 1);
  ASSERT_EQ(libavmc_stream_stream_nb(c), 2);
  avmc_strminfo info{};
  ASSERT_EQ(libavmc_stream_getstrminfo(c, 0, &info), 0);
  EXPECT_EQ(info.width, 160);
  EXPECT_EQ(info.duration, Fixture().duration_ms / 1000);
  char* index = nullptr;
  int n = libavmc_stream_vod_getindex(c, &index);
  ASSERT_GT(n, 8);
  EXPECT_EQ(std::string(index, 4), "SNIX");
  size_t keys = 0;
  for (const auto& f : Fixture().frames) keys += f.media == 1 && f.kind == 2;
  EXPECT_EQ(static_cast<size_t>(n), 8 + 16 * keys);  // one entry per key frame
  free(index);

  ASSERT_EQ(libavmc_stream_start(c), 0);
  const auto& fx = Fixture().frames;
  ASSERT_TRUE(ServerHooks().WaitFor([&] { return sink.Count() == fx.size(); })) << sink.Count() << " of " << fx.size();
  {
    std::lock_guard<std::mutex> lock(sink.m);
    for (size_t i = 0; i < fx.size(); ++i) ASSERT_EQ(sink.frames[i].data, fx[i].data) << i;
  }
  // After the end: a seek to 2 s starts again from the key frame at 2 s, behind an empty
  // frame that marks the new position.
  ASSERT_EQ(libavmc_stream_vod_seektime(c, 2), 0);
  ASSERT_TRUE(ServerHooks().WaitFor([&] { return sink.Count() > fx.size() + 5; }));
  {
    std::lock_guard<std::mutex> lock(sink.m);
    const Got& mark = sink.frames[fx.size()];
    EXPECT_TRUE(mark.data.empty());
    const Got& next = sink.frames[fx.size() + 1];
    EXPECT_EQ(next.kind, 2);
    EXPECT_EQ(next.ts, 2000u + fx.front().ts);
  }
  // Pause holds the frames back, resume lets them run on to the end.
  ASSERT_EQ(libavmc_stream_pause(c, 1), 0);
  ASSERT_EQ(libavmc_stream_vod_seektime(c, 0), 0);
  size_t held = sink.Count();
  ASSERT_EQ(libavmc_stream_pause(c, 0), 0);
  ASSERT_TRUE(ServerHooks().WaitFor([&] { return sink.Count() >= held + fx.size(); }));
  EXPECT_EQ(libavmc_stream_stop(c), 0);

  // With a recordings folder set, names resolve inside it and nowhere else; without one, a
  // name that starts at the root or climbs is refused whatever the application says (it
  // accepts every name here), and a plain relative name is read where the program runs.
  std::string here = "rec-" + std::to_string(getpid()) + ".rec";
  std::ofstream(here, std::ios::binary) << FixtureRecording();
  struct Case {
    bool folder;
    std::string name;
    int rc;
  };
  std::string dir_name = dir.path().substr(dir.path().rfind('/') + 1);
  for (const Case& k : std::vector<Case>{{true, "fixture.rec", 0},
                                         {true, path, kNoFile},
                                         {true, "../" + dir_name + "/fixture.rec", kNoFile},
                                         {false, path, kNoFile},
                                         {false, "../" + here, kNoFile},
                                         {false, "sub/../" + here, kNoFile},
                                         {false, here, 0}}) {
    libavms_setrecorddir(k.folder ? dir.path().c_str() : nullptr);
    Peer raw(srv.port());
    ASSERT_TRUE(raw.Send(3, "{\"streamname\":\"" + k.name + "\"}"));
    Msg m;
    ASSERT_TRUE(raw.Recv(&m)) << k.name;
    EXPECT_EQ(RetVal(m.body), k.rc) << k.name << (k.folder ? " with" : " without") << " a folder";
  }
  unlink(here.c_str());
  libavms_setrecorddir(nullptr);
}

// The server's refusal reaches the caller as its code; the exchange was whole, so the
// stream still starts and plays.
TEST(ServerStreams, ARecordingWithoutKeyFramesHasNoIndexButPlays) {
  Server srv;
  ASSERT_TRUE(srv.ok());
  testing_support::TempDir dir;
  testing_support::WriteFile(dir.file("plain.rec"), FixtureRecording(false));
  ASSERT_EQ(libavms_setrecorddir(dir.path().c_str()), 0);
  Sink sink;
  avmc_stream* c = nullptr;
  auto p = Param(srv.port(), "plain.rec", &sink);
  ASSERT_EQ(libavmc_stream_vod(&c, AVMC_HANDLER_TAMH, &p), 0);
  char* index = nullptr;
  EXPECT_EQ(libavmc_stream_vod_getindex(c, &index), kNoFile);
  EXPECT_EQ(index, nullptr);
  ASSERT_EQ(libavmc_stream_start(c), 0);
  const size_t all = Fixture().frames.size();
  ASSERT_TRUE(ServerHooks().WaitFor([&] { return sink.Count() == all; })) << sink.Count() << " of " << all;
  EXPECT_EQ(libavmc_stream_stop(c), 0);
  libavms_setrecorddir(nullptr);
}

TEST(ServerStreams, AViewerThatStopsReadingDoesNotHoldTheOthers) {
  Server srv;
  ASSERT_TRUE(srv.ok());
  avms_stream* s = libavms_addlivestream("busy", 1, 1, 500, 0);
  Peer stuck(srv.port());
  int small = 4096;
  setsockopt(stuck.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  ASSERT_TRUE(stuck.Send(2, "{\"streamname\":\"busy\"}"));
  Msg m;
  ASSERT_TRUE(stuck.Recv(&m));
  ASSERT_TRUE(stuck.Send(5));
  ASSERT_TRUE(stuck.Recv(&m));
  Sink sink;
  avmc_stream* c = nullptr;
  auto p = Param(srv.port(), "busy", &sink);
  ASSERT_EQ(libavmc_stream_live_single(&c, AVMC_HANDLER_TAMH, &p), 0);
  ASSERT_EQ(libavmc_stream_start(c), 0);
  ASSERT_TRUE(ServerHooks().WaitFor([&] { return libavms_stream_users(s, 0) == 2; }));
  // 300 frames of 64 KiB, each as soon as the watching client has the one before: far
  // more than the stuck viewer's socket and queue hold, and it never holds the sender.
  std::string payload(65536, 'v');
  for (int i = 0; i < 300; ++i) {
    payload[0] = static_cast<char>(i);
    int kind = i % 25 == 0 ? 2 : 0;
    ASSERT_EQ(libavms_stream_sendframe(s, 0, 1, static_cast<uint8_t>(kind), static_cast<uint32_t>(i * 40),
                                       reinterpret_cast<const uint8_t*>(payload.data()), 65536),
              0);
    ASSERT_TRUE(ServerHooks().WaitFor([&] { return sink.Count() == static_cast<size_t>(i) + 1; })) << i;
  }
  EXPECT_EQ(pellium::avms_stream_drops(s), 0u);
  uint64_t stuck_drops = 0;
  pellium::avms_session_each([&](const pellium::avms_session_ref& x) {
    if (x->conn != nullptr) stuck_drops += x->conn->frames_dropped();
  });
  EXPECT_GT(stuck_drops, 0u);  // after a drop it waits for key frames, so few are even tried  // it keeps its session; it only misses frames
  libavmc_stream_stop(c);
}

}  // namespace
