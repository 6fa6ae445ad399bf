// The player against real stream servers on loopback: Pellium's RTSP and RTMP server
// (sentrella-liveserver), nginx with the RTMP module and the ffmpeg tool serving HTTP-FLV.
// Pixels reach the window, the size callback fires once per source, a switch changes the
// picture, UDP falls back to TCP, and every failure is reported with its cause. A live FLV
// source shows its first key frame without waiting for more.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <future>
#include <memory>
#include <thread>

#include "platform/media/player.h"
#include "testing/mediapeer/MediaPeer.h"
#include "testing/support/TempDir.h"
#include "tests/platform/media/player_fixture.h"
#include "tests/platform/media/rtsp_relay.h"

namespace {

using media::OpenOptions;
using media::Player;
using media::PlayerError;
using media::PlayerState;
using media::RtspTransport;
using mediapeer::Child;
using mediatest::Recorder;

// Pellium's server with streams from the suite's clips.
struct Server : mediapeer::LiveServerProcess {
  explicit Server(const std::vector<std::string>& streams, const std::string& digest = "")
      : LiveServerProcess(LIVESERVER, streams, digest) {}
};

// An HTTP server on loopback that answers one request with `body` and then keeps the
// connection open, sending nothing more, until it goes: a live source whose camera went quiet.
class QuietHttp {
 public:
  explicit QuietHttp(std::string body) : body_(std::move(body)) {
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listen_, 1) != 0 ||
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      client_ = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client_ < 0) return;
      std::string request;
      char buf[1024];
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = recv(client_, buf, sizeof buf, 0);
        if (n <= 0) return;
        request.append(buf, static_cast<size_t>(n));
      }
      const std::string out = "HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\n\r\n" + body_;
      for (size_t at = 0; at < out.size();) {
        ssize_t n = send(client_, out.data() + at, out.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return;
        at += static_cast<size_t>(n);
      }
    });
  }
  ~QuietHttp() {
    shutdown(listen_, SHUT_RDWR);  // ends a wait in accept
    if (thread_.joinable()) thread_.join();
    if (client_ >= 0) close(client_);
    close(listen_);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/live.flv"; }

 private:
  std::string body_;
  int listen_ = -1, client_ = -1, port_ = 0;
  std::thread thread_;
};

// The FLV file's header and tags up to and with its first video key frame, and on to at least
// `minBytes` (what the format's detection reads first) or the file's end; the sound tags before that key frame
// are left out when `soundBefore` is false.
std::string FlvHead(const std::string& flv, bool soundBefore, size_t minBytes) {
  const size_t headerEnd = 9 + 4;  // the header and the first previous-tag size
  std::string out = flv.substr(0, headerEnd);
  bool key = false;
  for (size_t at = headerEnd; at + 11 <= flv.size();) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(flv[at + i]); };
    const size_t size = (size_t(byte(1)) << 16) | (size_t(byte(2)) << 8) | byte(3);
    const size_t end = at + 11 + size + 4;
    if (end > flv.size()) break;
    const int type = byte(0);
    if (type != 8 || soundBefore || key) out += flv.substr(at, end - at);
    // A video tag whose frame is a key frame and whose packet is a picture, not the configuration.
    key = key || (type == 9 && size >= 2 && (byte(11) >> 4) == 1 && byte(12) == 1);
    if (key && out.size() >= minBytes) return out;
    at = end;
  }
  return key ? out : "";
}

class PlayerStreams : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing_support::TempDir();
    mediapeer::Clip c;
    ASSERT_TRUE(mediapeer::MakeClip(c, Clip("a.ts")));
    c.quads = mediapeer::kQuadsB;
    c.audio = false;
    ASSERT_TRUE(mediapeer::MakeClip(c, Clip("b.ts")));
    c.quads = mediapeer::kQuadsA;
    c.codec = "h265";
    ASSERT_TRUE(mediapeer::MakeClip(c, Clip("h.ts")));
    server_ = new Server({"live/a=" + Clip("a.ts"), "live/b=" + Clip("b.ts"), "live/h=" + Clip("h.ts")});
    ASSERT_TRUE(server_->ok()) << server_->Log();
  }
  static void TearDownTestSuite() {
    delete server_;
    delete dir_;
  }
  static std::string Clip(const char* name) { return dir_->file(name); }

  static OpenOptions Live(RtspTransport t = RtspTransport::kAuto, int timeoutMs = 5000) {
    OpenOptions o;
    o.live = true;
    o.rtspTransport = t;
    o.timeoutMs = timeoutMs;
    return o;
  }

  // Plays url into a fresh window until several pictures have come; checks them.
  void ExpectPlays(const std::string& url, const OpenOptions& o, const mediapeer::Quads& q) {
    Player p;
    Recorder rec;
    p.SetEvents(rec.Events());
    HWND w = mediatest::VideoWindow(240, 180);
    p.SetWindow(w);
    ASSERT_TRUE(p.Open(url, o));
    ASSERT_TRUE(rec.Wait([&] { return rec.pictures.size() >= 10 || !rec.errors.empty(); }));
    ASSERT_TRUE(rec.Now().errors.empty()) << media::PlayerErrorName(rec.Now().errors[0]);
    EXPECT_EQ(rec.Now().firsts, 1);
    EXPECT_EQ(rec.Now().width, 320);
    EXPECT_EQ(rec.Now().height, 240);
    EXPECT_EQ(p.State(), PlayerState::kPlaying);
    std::string seen;
    EXPECT_TRUE(mediatest::ShowsQuads(w, q, &seen)) << seen;
    EXPECT_GT(p.BytesPerSecond(), 0);
    p.Stop();
    EXPECT_EQ(display::FindVideoSurface(w)->Latest(), nullptr);  // the window shows its own painting again
    EXPECT_EQ(p.State(), PlayerState::kIdle);
  }

  display::test::Session session_;
  static testing_support::TempDir* dir_;
  static Server* server_;
};

testing_support::TempDir* PlayerStreams::dir_ = nullptr;
Server* PlayerStreams::server_ = nullptr;

TEST_F(PlayerStreams, PelliumOverEachTransportAndCodec) {
  struct Case {
    std::string url;
    RtspTransport transport;
  } cases[] = {
      {server_->Rtsp("live/a"), RtspTransport::kUdp},
      {server_->Rtsp("live/a"), RtspTransport::kTcp},
      {server_->Rtsp("live/h"), RtspTransport::kAuto},
      {server_->Rtmp("live/a"), RtspTransport::kAuto},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url + " " + std::to_string(static_cast<int>(c.transport)));
    ExpectPlays(c.url, Live(c.transport), mediapeer::kQuadsA);
  }
}

TEST_F(PlayerStreams, NginxRtmpAndHttpFlvFromFfmpeg) {
  testing_support::TempDir tmp;
  if (mediapeer::NginxRtmp::Available()) {
    mediapeer::NginxRtmp nginx(tmp.path());
    ASSERT_TRUE(nginx.ok());
    Child publisher({"ffmpeg", "-nostdin", "-v", "error", "-re", "-stream_loop", "-1", "-i", Clip("a.ts"), "-c", "copy",
                     "-f", "flv", nginx.Url("live/cam")},
                    tmp.file("publisher.log"));
    SCOPED_TRACE("nginx");
    // nginx holds a player of a stream nobody publishes yet, so the order does not matter.
    ExpectPlays(nginx.Url("live/cam"), Live(), mediapeer::kQuadsA);
  }
  // ffmpeg ends when another process took its free port meanwhile: again on a fresh one.
  std::string url;
  std::unique_ptr<Child> http;
  const uint16_t port = mediapeer::StartOnFreePort([&](uint16_t port) {
    url = "http://127.0.0.1:" + std::to_string(port) + "/a.flv";
    http = std::make_unique<Child>(std::vector<std::string>{"ffmpeg", "-nostdin", "-v", "error", "-re", "-stream_loop",
                                                            "-1", "-i", Clip("a.ts"), "-c", "copy", "-f", "flv",
                                                            "-listen", "1", url},
                                   tmp.file("http.log"));
    return http->WaitUntil([port] { return mediapeer::ListeningQuietly(port); });
  });
  ASSERT_NE(port, 0) << testing_support::ReadFile(tmp.file("http.log"));
  SCOPED_TRACE("http-flv");
  ExpectPlays(url, Live(), mediapeer::kQuadsA);
}

TEST_F(PlayerStreams, ALiveFlvSourceShowsItsFirstKeyFrameWithoutWaitingForMore) {
  // The source sends its first key frame and a few frames more, then nothing: probing for more
  // would hold the picture back until the time-out, far beyond the wait here.
  mediapeer::Clip c;
  c.format = "flv";
  ASSERT_TRUE(mediapeer::MakeClip(c, Clip("a.flv")));
  const std::string flv = testing_support::ReadFile(Clip("a.flv"));
  struct Case {
    const char* name;
    bool soundBefore;  // sound tags before the key frame, else the sound begins later
  } cases[] = {{"sound and picture", true}, {"picture first", false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Without the earlier sound, the whole file follows: the sound's stream then begins after
    // the picture's and is played too.
    const std::string body = FlvHead(flv, k.soundBefore, k.soundBefore ? 4096 : flv.size());
    ASSERT_FALSE(body.empty());
    QuietHttp http(body);
    std::mutex mu;
    std::condition_variable cv;
    bool heard = false;
    auto out = media::AudioOutput::CreateNull(media::SystemClock(), 48000, 2, [&](const float* pcm, size_t frames) {
      for (size_t i = 0; i < frames * 2; ++i) {
        if (std::fabs(pcm[i]) > 0.01f) {
          std::lock_guard<std::mutex> lock(mu);
          heard = true;
          cv.notify_all();
          return;
        }
      }
    });
    Player p(media::SystemClock(), out.get());
    Recorder rec;
    p.SetEvents(rec.Events());
    HWND w = mediatest::VideoWindow(240, 180);
    p.SetWindow(w);
    ASSERT_TRUE(p.Open(http.Url(), Live(RtspTransport::kAuto, 60000)));
    ASSERT_TRUE(rec.Wait([&] { return rec.firsts > 0 || !rec.errors.empty(); }));
    ASSERT_TRUE(rec.Now().errors.empty()) << media::PlayerErrorName(rec.Now().errors[0]);
    EXPECT_EQ(rec.Now().width, 320);
    EXPECT_EQ(rec.Now().height, 240);
    std::string seen;
    EXPECT_TRUE(mediatest::ShowsQuads(w, mediapeer::kQuadsA, &seen)) << seen;
    if (!k.soundBefore) {
      std::unique_lock<std::mutex> lock(mu);
      EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(15), [&] { return heard; }));
    }
    p.Stop();
  }
}

TEST_F(PlayerStreams, SizeComesOncePerSourceAndASwitchChangesThePicture) {
  Player p;
  Recorder rec;
  p.SetEvents(rec.Events());
  HWND w = mediatest::VideoWindow(160, 120);
  p.SetWindow(w);
  ASSERT_TRUE(p.Open(server_->Rtsp("live/a"), Live()));
  ASSERT_TRUE(rec.Wait([&] { return rec.pictures.size() >= 5; }));
  EXPECT_TRUE(mediatest::ShowsQuads(w, mediapeer::kQuadsA));
  ASSERT_TRUE(p.Open(server_->Rtsp("live/b"), Live()));
  // The window keeps the last picture until the new source gives one.
  EXPECT_TRUE(mediatest::ShowsQuads(w, mediapeer::kQuadsA));
  ASSERT_TRUE(rec.Wait([&] { return rec.firsts == 2; }));
  size_t before = rec.Now().pictures.size();
  ASSERT_TRUE(rec.Wait([&] { return rec.pictures.size() >= before + 5; }));
  std::string seen;
  EXPECT_TRUE(mediatest::ShowsQuads(w, mediapeer::kQuadsB, &seen)) << seen;
  EXPECT_EQ(rec.Now().firsts, 2);
  EXPECT_TRUE(rec.Now().errors.empty());
}

TEST_F(PlayerStreams, UdpFallsBackToTcpWhenItBringsNothing) {
  for (auto mode : {mediatest::RtspRelay::Mode::kRefuseUdp, mediatest::RtspRelay::Mode::kLoseUdp}) {
    SCOPED_TRACE(static_cast<int>(mode));
    mediatest::RtspRelay relay(server_->rtspPort(), mode);
    std::string url = "rtsp://127.0.0.1:" + std::to_string(relay.port()) + "/live/a";
    ExpectPlays(url, Live(RtspTransport::kAuto), mediapeer::kQuadsA);
    EXPECT_GT(relay.udpSetups(), 0);
    EXPECT_GT(relay.tcpSetups(), 0);
  }
  // Without the way back, UDP that brings nothing is a time-out.
  mediatest::RtspRelay relay(server_->rtspPort(), mediatest::RtspRelay::Mode::kLoseUdp);
  Player p;
  Recorder rec;
  p.SetEvents(rec.Events());
  ASSERT_TRUE(p.Open("rtsp://127.0.0.1:" + std::to_string(relay.port()) + "/live/a", Live(RtspTransport::kUdp, 2500)));
  ASSERT_TRUE(rec.Wait([&] { return !rec.errors.empty(); }));
  EXPECT_EQ(rec.Now().errors, std::vector<PlayerError>{PlayerError::kTimeout});
  EXPECT_EQ(relay.tcpSetups(), 0);
}

TEST_F(PlayerStreams, FailuresComeWithTheirCause) {
  Server guarded({"live/a=" + Clip("a.ts")}, "adm:p@ss:w/rd%");
  ASSERT_TRUE(guarded.ok());
  // Credentials in the address are percent-encoded; the player hands them on decoded.
  ExpectPlays(guarded.Rtsp("live/a", "adm:p%40ss%3Aw%2Frd%25@"), Live(), mediapeer::kQuadsA);
  struct Case {
    std::string url;
    PlayerError error;
  } cases[] = {
      {"rtsp://127.0.0.1:" + std::to_string(mediapeer::FreePort()) + "/live/a", PlayerError::kRefused},
      {"rtmp://127.0.0.1:" + std::to_string(mediapeer::FreePort()) + "/live/a", PlayerError::kRefused},
      {guarded.Rtsp("live/a", "adm:wrong@"), PlayerError::kUnauthorized},
      {server_->Rtsp("live/nosuch"), PlayerError::kRefused},  // Pellium answers 503 for a stream it lacks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Player p;
    Recorder rec;
    p.SetEvents(rec.Events());
    ASSERT_TRUE(p.Open(c.url, Live()));
    ASSERT_TRUE(rec.Wait([&] { return !rec.errors.empty(); }));
    EXPECT_EQ(rec.Now().errors, std::vector<PlayerError>{c.error});
    EXPECT_EQ(p.Error(), c.error);
    EXPECT_EQ(p.State(), PlayerState::kFailed);
    EXPECT_EQ(rec.Now().firsts, 0);
  }
}

TEST_F(PlayerStreams, ABacklogIsDecodedWithoutDrawingUntilTheCellIsLiveAgain) {
  Server s({"live/a=" + Clip("a.ts")});
  ASSERT_TRUE(s.ok());
  Player p;
  Recorder rec;
  p.SetEvents(rec.Events());
  p.SetWindow(mediatest::VideoWindow(160, 120));
  ASSERT_TRUE(p.Open(s.Rtsp("live/a"), Live(RtspTransport::kTcp, 10000)));
  ASSERT_TRUE(rec.Wait([&] { return rec.pictures.size() >= 10; }));
  EXPECT_EQ(p.Stats().framesSkipped, 0u);
  auto t0 = std::chrono::steady_clock::now();
  int64_t pos0 = p.PositionMs();
  // Frozen for a while, the server then sends what it owes at once: a second and more behind.
  ASSERT_TRUE(s.child().Signal(SIGSTOP));
  ASSERT_FALSE(rec.Wait([&] { return !rec.errors.empty(); }, 1500));
  ASSERT_TRUE(s.child().Signal(SIGCONT));
  size_t shown = rec.Now().pictures.size();
  ASSERT_TRUE(rec.Wait([&] { return rec.pictures.size() >= shown + 10; }));
  media::PlayerStats st = p.Stats();
  EXPECT_GT(st.framesSkipped, 10u);  // the late ones were decoded, not drawn
  EXPECT_TRUE(rec.Now().errors.empty());
  // Drawing again means live again: the stream's time kept up with the clock's.
  double elapsedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_NEAR(static_cast<double>(p.PositionMs() - pos0), elapsedMs, 400.0);
}

// A machine that decodes slower than its cameras send never catches up: its cells keep
// moving with every picture they decode (without the deblocking filter), instead of freezing at
// the first late picture or dropping to a few pictures a second while other cells show all.
TEST_F(PlayerStreams, AMachineThatNeverCatchesUpDrawsEveryPictureItDecodes) {
  // Time runs three times as fast as the stream: every picture is later than the one before.
  struct Hurried : media::Clock {
    int64_t NowUs() const override { return media::SystemClock()->NowUs() * 3; }
  };
  Player p(std::make_shared<Hurried>());
  Recorder rec;
  p.SetEvents(rec.Events());
  p.SetWindow(mediatest::VideoWindow(160, 120));
  ASSERT_TRUE(p.Open(server_->Rtsp("live/a"), Live(RtspTransport::kTcp)));
  ASSERT_TRUE(rec.Wait([&] { return p.Stats().framesFast >= 10; }));
  std::vector<int64_t> shown;
  {
    std::lock_guard<std::mutex> lock(rec.mu);
    shown = rec.pictures;
  }
  ASSERT_TRUE(rec.Wait([&] { return rec.pictures.size() >= shown.size() + 20; }));
  std::lock_guard<std::mutex> lock(rec.mu);
  // In the stream's time the drawn pictures stay close: a jump to the next key frame (one a
  // second in this clip) is the most that lies between two of them.
  for (size_t i = shown.size(); i < rec.pictures.size(); ++i) {
    EXPECT_LT(rec.pictures[i] - rec.pictures[i - 1], 2500) << "picture " << i;
  }
  const media::PlayerStats st = p.Stats();
  EXPECT_EQ(st.framesSkipped, 0u) << "behind, every picture decoded is drawn";
  EXPECT_GT(st.framesFast, 10u);
  EXPECT_TRUE(rec.errors.empty());
}

TEST_F(PlayerStreams, StalledOrVanishedServersFailAndStopNeverHangs) {
  struct Case {
    int signal;
    RtspTransport transport;
    bool rtmp;
    std::vector<PlayerError> errors;  // what the player may report
  } cases[] = {
      {SIGSTOP, RtspTransport::kTcp, false, {PlayerError::kTimeout}},
      {SIGSTOP, RtspTransport::kUdp, false, {PlayerError::kTimeout}},
      {SIGSTOP, RtspTransport::kAuto, true, {PlayerError::kTimeout}},
      {SIGKILL, RtspTransport::kTcp, false, {PlayerError::kLost}},
      {SIGKILL, RtspTransport::kAuto, true, {PlayerError::kLost}},
      {SIGKILL, RtspTransport::kUdp, false, {PlayerError::kLost}},  // the control connection closes
  };
  // Every case at once, each with a server of its own.
  struct Run {
    std::unique_ptr<Server> server;
    Player player;
    Recorder rec;
  };
  std::vector<std::unique_ptr<Run>> runs;
  for (const Case& c : cases) {
    auto r = std::make_unique<Run>();
    r->server = std::make_unique<Server>(std::vector<std::string>{"live/a=" + Clip("a.ts")});
    ASSERT_TRUE(r->server->ok());
    r->player.SetEvents(r->rec.Events());
    // Longer than the clip's key frame interval: a viewer gets nothing before a key frame.
    const Server& s = *r->server;
    ASSERT_TRUE(r->player.Open(c.rtmp ? s.Rtmp("live/a") : s.Rtsp("live/a"), Live(c.transport, 2500)));
    runs.push_back(std::move(r));
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    Recorder& rec = runs[i]->rec;
    ASSERT_TRUE(rec.Wait([&] { return rec.pictures.size() >= 3 || !rec.errors.empty(); }));
    ASSERT_TRUE(rec.Now().errors.empty()) << media::PlayerErrorName(rec.Now().errors[0]);
    ASSERT_TRUE(runs[i]->server->child().Signal(cases[i].signal));
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::to_string(c.signal) + (c.rtmp ? " rtmp" : " rtsp") + std::to_string(static_cast<int>(c.transport)));
    Recorder& rec = runs[i]->rec;
    ASSERT_TRUE(rec.Wait([&] { return !rec.errors.empty(); }));
    EXPECT_EQ(rec.Now().errors, c.errors);
    EXPECT_EQ(runs[i]->player.State(), PlayerState::kFailed);
    if (c.signal == SIGSTOP) runs[i]->server->child().Signal(SIGCONT);
  }
  // A server that accepts the connection and then never answers: stop while opening.
  Server frozen({"live/a=" + Clip("a.ts")});
  ASSERT_TRUE(frozen.ok());
  frozen.child().Signal(SIGSTOP);
  for (const std::string& url : {frozen.Rtsp("live/a"), frozen.Rtmp("live/a")}) {
    Player p;
    ASSERT_TRUE(p.Open(url, Live(RtspTransport::kTcp, 60000)));
    auto stopped = std::async(std::launch::async, [&] { p.Stop(); });
    EXPECT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready) << url;
  }
  frozen.child().Signal(SIGCONT);
}

}  // namespace
