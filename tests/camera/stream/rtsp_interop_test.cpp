// The RTSP server and the program-stream packer against Debian's ffmpeg and ffprobe, and
// the library's own RTSP client (FFmpeg's depacketizers) against the server: live streams
// and recordings over UDP and interleaved TCP, with and without Digest.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera/stream/pellium.h"
#include "camera/stream/rtp/packetizer.h"
#include "camera/stream/server/rtsp_session.h"
#include "testing/fakecamera/FixtureMedia.h"
#include "testing/recfixture/RecordingWriter.h"
#include "testing/support/TempDir.h"
#include "tests/camera/stream/server_fixture.h"

namespace {

using servertest::ServerHooks;

const fakecamera::Media& Fixture() {
  static const fakecamera::Media m = fakecamera::EncodeFixture(3, 25, 320, 240, true);
  return m;
}

// Output of a shell command (stdout and stderr), bounded in time.
std::string Shell(const std::string& cmd) {
  std::string out;
  FILE* p = popen(("timeout 30 " + cmd + " 2>&1").c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

std::string Probe(const std::string& transport, const std::string& url) {
  return Shell("ffprobe -v error -rtsp_transport " + transport +
             " -show_entries stream=codec_name,width,height,sample_rate,channels -of csv=p=0 '" + url + "'");
}

// Video frames that ffmpeg copied from the stream in two seconds.
int CopiedFrames(const std::string& transport, const std::string& url) {
  std::string out = Shell("ffmpeg -v error -nostdin -rtsp_transport " + transport + " -i '" + url +
                        "' -t 2 -map 0 -c copy -f null - -progress pipe:1");
  int frames = -1;
  for (size_t p = out.find("frame="); p != std::string::npos; p = out.find("frame=", p + 1))
    frames = std::atoi(out.c_str() + p + 6);
  return frames;
}

// Plays the fixture into a live stream in real time, over and over.
class Feeder {
 public:
  explicit Feeder(avms_stream* s) : thread_([this, s] { Loop(s); }) {}
  ~Feeder() {
    run_ = false;
    thread_.join();
  }

 private:
  void Loop(avms_stream* s) {
    const auto& m = Fixture();
    auto start = std::chrono::steady_clock::now();
    for (uint32_t round = 0; run_; ++round) {
      for (const auto& f : m.frames) {
        uint32_t ts = f.ts + round * (m.duration_ms + 40);
        std::this_thread::sleep_until(start + std::chrono::milliseconds(ts));
        if (!run_) return;
        libavms_stream_sendframe(s, static_cast<uint8_t>(f.stream), static_cast<uint8_t>(f.media),
                                 static_cast<uint8_t>(f.kind), ts, reinterpret_cast<const uint8_t*>(f.data.data()),
                                 static_cast<int>(f.data.size()));
      }
    }
  }
  std::atomic<bool> run_{true};
  std::thread thread_;
};

struct Served {
  explicit Served(bool digest)
      : srv([this, digest](avms_config& c) {
          c.rtsp_port = port = servertest::FreePort();
          c.rtsp_digest = digest ? 1 : 0;
          std::snprintf(c.rtsp_user, sizeof c.rtsp_user, "admin");
          std::snprintf(c.rtsp_password, sizeof c.rtsp_password, "secret9");
        }) {
    pellium::avms_rtsp_register();
    const auto& m = Fixture();
    std::vector<avmc_strminfo> infos(m.tracks.size());
    std::vector<recfixture::Track> tracks(m.tracks.size());
    for (size_t i = 0; i < m.tracks.size(); ++i) {
      const auto& t = m.tracks[i];
      infos[i].codec_type = tracks[i].codec_type = t.codec_type;
      infos[i].codec_id = tracks[i].codec_id = t.codec_id;
      infos[i].width = tracks[i].width = t.width;
      infos[i].height = tracks[i].height = t.height;
      infos[i].sample_rate = tracks[i].sample_rate = t.sample_rate;
      infos[i].channels = tracks[i].channels = t.channels;
    }
    {
      std::lock_guard<std::mutex> lock(ServerHooks().m);
      ServerHooks().infos = infos;
    }
    live = libavms_addlivestream("live/cam1", 1, static_cast<int>(infos.size()), 200, 0);
    std::vector<recfixture::Frame> frames;
    for (const auto& f : m.frames)
      frames.push_back({f.ts, static_cast<uint8_t>(f.stream), static_cast<uint8_t>(f.media),
                        static_cast<uint8_t>(f.kind), f.data});
    std::filesystem::create_directories(dir.file("rec/2024"));
    recfixture::WriteRecording(dir.file("rec/2024/a.rec"), tracks, frames);
    libavms_setrecorddir(dir.file("rec").c_str());
    feeder = std::make_unique<Feeder>(live);
  }
  ~Served() {
    feeder.reset();
    libavms_setrecorddir(nullptr);
  }
  std::string Url(const std::string& path, const std::string& auth = "") const {
    return "rtsp://" + auth + "127.0.0.1:" + std::to_string(port) + "/" + path;
  }

  int port = 0;
  servertest::Server srv;
  testing_support::TempDir dir;
  avms_stream* live = nullptr;
  std::unique_ptr<Feeder> feeder;
};

const char* kStreams = "h264,320,240\naac,48000,2\n";

TEST(RtspInterop, FfmpegPlaysLiveAndRecordedStreamsWithDigest) {
  ASSERT_FALSE(Fixture().frames.empty());
  ASSERT_EQ(Fixture().tracks[0].codec_id, AVM_CODEC_H264);  // the fixture needs libx264
  Served s(true);
  ASSERT_TRUE(s.srv.ok());
  const std::string auth = "admin:secret9@";
  auto live_tcp = std::async(std::launch::async, [&] { return Probe("tcp", s.Url("live/cam1", auth)); });
  auto live_udp = std::async(std::launch::async, [&] { return CopiedFrames("udp", s.Url("live/cam1", auth)); });
  auto rec_udp = std::async(std::launch::async, [&] { return Probe("udp", s.Url("2024/a.rec", auth)); });
  auto rec_tcp = std::async(std::launch::async, [&] { return CopiedFrames("tcp", s.Url("2024/a.rec", auth)); });
  auto refused = std::async(std::launch::async, [&] { return Probe("tcp", s.Url("live/cam1", "admin:wrong@")); });
  EXPECT_EQ(live_tcp.get(), kStreams);
  EXPECT_GE(live_udp.get(), 30);  // two seconds at 25 frames a second, from a key frame on
  EXPECT_EQ(rec_udp.get(), kStreams);
  EXPECT_GE(rec_tcp.get(), 40);
  std::string r = refused.get();
  EXPECT_NE(r.find("401"), std::string::npos) << r;
}

TEST(RtspInterop, FfmpegPlaysWithoutDigest) {
  Served s(false);
  ASSERT_TRUE(s.srv.ok());
  auto live_udp = std::async(std::launch::async, [&] { return Probe("udp", s.Url("live/cam1")); });
  auto rec_tcp = std::async(std::launch::async, [&] { return Probe("tcp", s.Url("2024/a.rec")); });
  auto live_tcp = std::async(std::launch::async, [&] { return CopiedFrames("tcp", s.Url("live/cam1")); });
  EXPECT_EQ(live_udp.get(), kStreams);
  EXPECT_EQ(rec_tcp.get(), kStreams);
  EXPECT_GE(live_tcp.get(), 30);
}

// Times of a recording's audio as ffprobe reads them: never back, from the start on.
TEST(RtspInterop, FfprobeSeesRecordedAudioTimeOnlyGoForward) {
  Served s(false);
  ASSERT_TRUE(s.srv.ok());
  for (const char* transport : {"tcp", "udp"}) {
    std::string out = Shell(std::string("ffprobe -v error -rtsp_transport ") + transport +
                            " -select_streams a -show_entries packet=pts -of csv=p=0 -read_intervals %+2 '" +
                            s.Url("2024/a.rec") + "'");
    std::vector<long> pts;
    for (const char* p = out.c_str(); *p != 0;) {
      char* end = nullptr;
      long v = std::strtol(p, &end, 10);
      if (end == p) break;
      pts.push_back(v);
      p = *end == 0 ? end : end + 1;
    }
    ASSERT_GE(pts.size(), 20u) << transport << ": " << out;
    EXPECT_EQ(pts[0], 0) << transport << ": " << out;
    for (size_t i = 1; i < pts.size(); ++i) EXPECT_GT(pts[i], pts[i - 1]) << transport << " packet " << i << ": " << out;
  }
}

// The server puts several AAC units into one RTP packet; the client gives each its own time.
TEST(RtspInterop, ClientTimesEveryAudioUnitOfAPacket) {
  Served s(false);
  ASSERT_TRUE(s.srv.ok());
  struct Times {
    std::mutex m;
    std::condition_variable cv;
    std::vector<uint32_t> audio;
  };
  for (const char* name : {"live/cam1", "2024/a.rec"}) {
    Times got;
    avmc_stream_param p{};
    p.host = "127.0.0.1";
    p.port = static_cast<uint16_t>(s.port);
    p.stream_name = name;
    p.timeout_ms = 3000;
    p.user_value = &got;
    p.event_cb = [](avmc_stream*, int, void*) { return 0; };
    p.frame_cb = [](avmc_stream*, void* user, const avmc_avframe* f) {
      auto* t = static_cast<Times*>(user);
      if (f->media_type != AVM_MEDIA_AUDIO) return;
      std::lock_guard<std::mutex> lock(t->m);
      t->audio.push_back(f->timestamp);
      t->cv.notify_all();
    };
    avmc_stream* c = nullptr;
    ASSERT_EQ(libavmc_stream_live_single(&c, AVMC_HANDLER_RTSP, &p), 0) << name;
    ASSERT_EQ(libavmc_stream_start(c), 0);
    {
      std::unique_lock<std::mutex> lock(got.m);
      got.cv.wait_for(lock, std::chrono::seconds(10), [&] { return got.audio.size() >= 40; });
    }
    libavmc_stream_stop(c);
    std::lock_guard<std::mutex> lock(got.m);
    ASSERT_GE(got.audio.size(), 40u) << name;
    // 1024 samples at 48 kHz: 21 or 22 ms from one unit to the next (more where the
    // feeder starts the clip again), never back and never standing still.
    size_t regular = 0;
    for (size_t i = 1; i < got.audio.size(); ++i) {
      int32_t step = static_cast<int32_t>(got.audio[i] - got.audio[i - 1]);
      EXPECT_GT(step, 0) << name << " unit " << i;
      EXPECT_LE(step, 100) << name << " unit " << i;
      regular += step == 21 || step == 22;
    }
    EXPECT_GE(regular, got.audio.size() - 2) << name;
  }
}

TEST(ProgramStreamInterop, FfprobeReadsTheUnitsOfTheRtpPayloads) {
  testing_support::TempDir dir;
  std::string path = dir.file("out.mpg");
  std::ofstream out(path, std::ios::binary);
  pellium::rtp::Output o;
  o.user = &out;
  o.write = [](void* user, uint8_t* p, size_t n) {
    static_cast<std::ofstream*>(user)->write(reinterpret_cast<const char*>(p + 12), static_cast<std::streamsize>(n - 12));
    return 0;
  };
  pellium::rtp::TrackInfo video;
  video.codec_type = 1;
  video.codec_id = AVM_CODEC_H264;
  pellium::rtp::Packetizer pk;
  ASSERT_EQ(pk.write_header(video, pellium::rtp::Mode::PsInRtp, o), 0);
  for (const auto& f : Fixture().frames) {
    if (f.media != 1) continue;
    ASSERT_EQ(pk.write_packet(reinterpret_cast<const uint8_t*>(f.data.data()), f.data.size(), int64_t(f.ts) * 90), 0);
  }
  out.close();
  EXPECT_EQ(Shell("ffprobe -v error -f mpeg -show_entries stream=codec_name,width,height -of csv=p=0 " + path),
            "h264,320,240\n");
  std::string frames = Shell("ffprobe -v error -f mpeg -count_packets -show_entries stream=nb_read_packets -of csv=p=0 " + path);
  // FFmpeg's demuxer looks for the next start code without skipping the pack stuffing, so
  // the unit whose counter reads 00 00 00 01 there hides its PES header: one unit of the 75.
  EXPECT_EQ(std::atoi(frames.c_str()), 74) << frames;
}

}  // namespace
