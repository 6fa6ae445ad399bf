// RTSP and RTMP client streams against independent peers on loopback: an RTSP source
// served by libvlc, and nginx with the RTMP module fed by ffmpeg.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera/stream/client/stream.h"
#include "camera/stream/runtime/library.h"
#include "camera/stream/pellium.h"
#include "testing/mediapeer/MediaPeer.h"
#include "testing/support/TempDir.h"

namespace {

using mediapeer::Child;
using mediapeer::FreePort;
using mediapeer::Listening;
using mediapeer::WaitFor;

struct Got {
  int stream, media, kind;
  uint32_t ts;
  std::string data;
};

struct Sink {
  std::mutex m;
  std::vector<Got> frames;
  std::vector<int> events;
  size_t Count(int media) {
    std::lock_guard<std::mutex> lock(m);
    size_t n = 0;
    for (auto& f : frames) n += f.media == media;
    return n;
  }
};

void OnFrame(avmc_stream*, void* user, const avmc_avframe* f) {
  auto* s = static_cast<Sink*>(user);
  std::lock_guard<std::mutex> lock(s->m);
  s->frames.push_back({f->stream_index, f->media_type, f->frame_kind, f->timestamp,
                       std::string(reinterpret_cast<char*>(f->data), static_cast<size_t>(f->size))});
}

int OnEvent(avmc_stream*, int event, void* user) {
  auto* s = static_cast<Sink*>(user);
  std::lock_guard<std::mutex> lock(s->m);
  s->events.push_back(event);
  return 0;  // no reconnect
}

bool StartsWithStartCode(const std::string& d) { return d.size() > 4 && d.compare(0, 4, std::string("\0\0\0\1", 4)) == 0; }
bool HasNal(const std::string& d, uint8_t nal_type) {
  for (size_t i = 0; i + 4 < d.size(); ++i) {
    if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1 && (static_cast<uint8_t>(d[i + 3]) & 0x1F) == nal_type) return true;
  }
  return false;
}

class Interop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing_support::TempDir;
    // Four seconds of H.264 with one key frame a second and AAC audio.
    std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=25 "
                      "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 4 -c:v libx264 -preset ultrafast "
                      "-tune zerolatency -g 25 -pix_fmt yuv420p -c:a aac -ac 2 " + dir_->file("fx.ts") + " >" +
                      dir_->file("ffmpeg.log") + " 2>&1";
    fixture_ok_ = std::system(cmd.c_str()) == 0;
    libavms_init(0);
  }
  static void TearDownTestSuite() {
    libavms_cleanup();
    delete dir_;
  }
  avmc_stream_param Param(uint16_t port, const char* name) {
    avmc_stream_param p{};
    p.host = "127.0.0.1";
    p.port = port;
    p.stream_name = name;
    p.timeout_ms = 3000;
    p.frame_cb = OnFrame;
    p.event_cb = OnEvent;
    p.user_value = &sink_;
    return p;
  }
  static testing_support::TempDir* dir_;
  static bool fixture_ok_;
  Sink sink_;
};

testing_support::TempDir* Interop::dir_ = nullptr;
bool Interop::fixture_ok_ = false;

}  // namespace

TEST_F(Interop, RtspClientAssemblesFramesFromAnIndependentServer) {
  ASSERT_TRUE(fixture_ok_) << testing_support::ReadFile(dir_->file("ffmpeg.log"));
  // The source keeps running when another process took its free port meanwhile: one that
  // does not listen in time is replaced by one on a fresh port.
  uint16_t port = 0;
  std::unique_ptr<Child> vlc;
  bool listening = false;
  for (int attempt = 0; attempt < 3 && !listening; ++attempt) {
    port = FreePort();
    vlc = std::make_unique<Child>(std::vector<std::string>{RTSP_SOURCE, dir_->file("fx.ts"), std::to_string(port)},
                                  dir_->file("vlc.log"), true);
    ASSERT_TRUE(vlc->ok());
    listening = WaitFor([&] { return Listening(port); }, 10000);
  }
  ASSERT_TRUE(listening) << testing_support::ReadFile(dir_->file("vlc.log"));

  avmc_stream* s = nullptr;
  auto p = Param(port, "live");
  // The source answers DESCRIBE once its input runs, and describes each track only once its
  // input has shown it: a description short of a track is asked for again.
  ASSERT_TRUE(WaitFor([&] {
    if (libavmc_stream_live_single(&s, AVMC_HANDLER_RTSP, &p) != 0) return false;
    if (libavmc_stream_stream_nb(s) == 2) return true;
    libavmc_stream_stop(s);
    s = nullptr;
    return false;
  }, 10000));
  int video = -1, audio = -1;
  for (int i = 0; i < 2; ++i) {
    avmc_strminfo info{};
    ASSERT_EQ(libavmc_stream_getstrminfo(s, i, &info), 0);
    if (info.codec_type == AVM_MEDIA_VIDEO) {
      video = i;
      EXPECT_EQ(info.codec_id, AVM_CODEC_H264);
      ASSERT_GT(info.extradata_size, 4);  // SPS and PPS from the description, Annex B
      EXPECT_TRUE(StartsWithStartCode(std::string(reinterpret_cast<char*>(info.extradata), info.extradata_size)));
    } else {
      audio = i;
      EXPECT_EQ(info.codec_id, AVM_CODEC_AAC);
      EXPECT_EQ(info.sample_rate, 48000);
    }
  }
  ASSERT_GE(video, 0);
  ASSERT_GE(audio, 0);
  EXPECT_EQ(libavmc_stream_pause(s, 1), 0);  // a live RTSP stream ignores pause
  EXPECT_EQ(libavmc_stream_vod_seektime(s, 1), AVM_ERR_HANDLE);
  ASSERT_EQ(libavmc_stream_start(s), 0);
  ASSERT_TRUE(WaitFor([&] { return sink_.Count(AVM_MEDIA_VIDEO) >= 60 && sink_.Count(AVM_MEDIA_AUDIO) >= 20; }, 15000));
  avmc_strminfo info{};
  ASSERT_EQ(libavmc_stream_getstrminfo(s, video, &info), 0);
  EXPECT_EQ(info.width, 160);  // read from the parameter sets of the first key frame
  EXPECT_EQ(info.height, 120);
  EXPECT_EQ(info.frame_rate, 25);  // measured over the timestamps
  EXPECT_EQ(libavmc_stream_stop(s), 0);

  std::lock_guard<std::mutex> lock(sink_.m);
  int keys = 0;
  uint32_t last_video_ts = 0;
  bool first_video = true;
  for (const auto& f : sink_.frames) {
    if (f.media == AVM_MEDIA_AUDIO) {
      EXPECT_EQ(f.stream, audio);
      EXPECT_EQ(f.kind, AVM_FRAME_AUDIO);
      ASSERT_GT(f.data.size(), 7u);
      EXPECT_EQ(static_cast<uint8_t>(f.data[0]), 0xFF);  // ADTS in front of every AAC frame
      EXPECT_EQ(static_cast<uint8_t>(f.data[1]), 0xF1);
      size_t adts_len = (static_cast<uint8_t>(f.data[3]) & 3) << 11 | static_cast<uint8_t>(f.data[4]) << 3 |
                        static_cast<uint8_t>(f.data[5]) >> 5;
      EXPECT_EQ(adts_len, f.data.size());
      continue;
    }
    EXPECT_EQ(f.stream, video);
    EXPECT_TRUE(StartsWithStartCode(f.data));
    if (f.kind == AVM_FRAME_KEY) {
      ++keys;
      EXPECT_TRUE(HasNal(f.data, 5));  // a whole IDR access unit
    }
    if (!first_video) {
      // 25 frames a second: consecutive frames are 40 ms apart (a loop may jump).
      uint32_t step = f.ts - last_video_ts;
      EXPECT_TRUE(step == 40 || step == 39 || step == 41 || step > 1000) << step;
    }
    first_video = false;
    last_video_ts = f.ts;
  }
  EXPECT_GE(keys, 2);
  EXPECT_TRUE(sink_.events.empty());
}

TEST_F(Interop, RtmpClientConvertsToAnnexBFromNginx) {
  ASSERT_TRUE(fixture_ok_);
  if (!mediapeer::NginxRtmp::Available()) GTEST_SKIP() << "nginx with the RTMP module is missing";
  mediapeer::NginxRtmp nginx(dir_->path());
  ASSERT_TRUE(nginx.ok()) << nginx.ErrorLog();
  uint16_t port = nginx.port();
  std::string url = "rtmp://127.0.0.1:" + std::to_string(port) + "/live/cam1";
  auto publisher = std::make_unique<Child>(
      std::vector<std::string>{"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-re", "-stream_loop", "-1",
                               "-i", dir_->file("fx.ts"), "-c", "copy", "-f", "flv", url},
      dir_->file("publish.log"));
  ASSERT_TRUE(publisher->ok());

  avmc_stream* s = nullptr;
  auto p = Param(port, "live/cam1");
  ASSERT_TRUE(WaitFor([&] { return libavmc_stream_live_single(&s, AVMC_HANDLER_RTMP, &p) == 0; }, 10000))
      << testing_support::ReadFile(dir_->file("publish.log"));
  EXPECT_EQ(libavmc_stream_pause(s, 1), AVM_ERR_HANDLE);
  EXPECT_EQ(libavmc_stream_live_multicast(nullptr, AVMC_HANDLER_RTMP, &p), -1);
  ASSERT_EQ(libavmc_stream_start(s), 0);
  ASSERT_TRUE(WaitFor([&] { return sink_.Count(AVM_MEDIA_VIDEO) >= 40 && sink_.Count(AVM_MEDIA_AUDIO) >= 20; }, 15000));

  ASSERT_GE(libavmc_stream_stream_nb(s), 2);
  bool saw_video_info = false;
  for (int i = 0; i < libavmc_stream_stream_nb(s); ++i) {
    avmc_strminfo info{};
    ASSERT_EQ(libavmc_stream_getstrminfo(s, i, &info), 0);
    if (info.codec_type != AVM_MEDIA_VIDEO) continue;
    saw_video_info = true;
    EXPECT_EQ(info.codec_id, AVM_CODEC_H264);
    EXPECT_EQ(info.width, 160);
    ASSERT_GT(info.extradata_size, 4);
    EXPECT_TRUE(StartsWithStartCode(std::string(reinterpret_cast<char*>(info.extradata), info.extradata_size)));
  }
  EXPECT_TRUE(saw_video_info);

  // The publisher goes away: the stream reports the loss and, answered with 0, ends.
  publisher->Stop();
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> lock(sink_.m);
    return sink_.events.size() >= 2;
  }, 15000));
  {
    std::lock_guard<std::mutex> lock(sink_.m);
    EXPECT_EQ(sink_.events, (std::vector<int>{AVMC_EVENT_LOST, AVMC_EVENT_ENDED}));
    ASSERT_FALSE(sink_.frames.empty());
    const Got& first = sink_.frames.front();
    EXPECT_EQ(first.media, AVM_MEDIA_VIDEO);  // frames start at a key frame
    EXPECT_EQ(first.kind, AVM_FRAME_KEY);
    EXPECT_TRUE(HasNal(first.data, 7));  // with its SPS, in Annex B
    EXPECT_TRUE(HasNal(first.data, 5));
    for (const auto& f : sink_.frames) {
      if (f.media == AVM_MEDIA_VIDEO) {
        EXPECT_TRUE(StartsWithStartCode(f.data));
      } else {
        EXPECT_EQ(f.kind, AVM_FRAME_AUDIO);
        EXPECT_EQ(static_cast<uint8_t>(f.data[0]), 0xFF);
      }
    }
  }
  EXPECT_EQ(libavmc_stream_stop(s), 0);
}
