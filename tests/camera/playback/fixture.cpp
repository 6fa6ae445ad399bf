/*
 * Generates short test clips with an ffmpeg helper, splits them into packets with libavformat, and
 * works out the colours their pictures should show. MakeVideos looks each clip up in a map shared
 * by the whole process, makes the absent ones, reads them back through ReadUnits and returns
 * copies. MakeRecording then puts such a video's units into timed frames. ToYuv gives both the
 * values QuarterPlanes paints and those ExpectYuvQuarters expects. Failures are reported to gtest
 * without ending the test, so callers can get empty results back.
 */
#include "tests/camera/playback/fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

extern "C" {
#include <libavformat/avformat.h>
}

#include "camera/base/avm_types.h"
#include "testing/mediapeer/MediaPeer.h"
#include "testing/recfixture/RecordingWriter.h"

namespace vidrosa_test {

namespace {

// Each return uses the comma operator to set the format and then yield the id. The format doubles
// as the file extension, so "h265" gives "hevc". Any other name, not just "mpeg4", is taken as
// MPEG-4.
int CodecId(const std::string& codec, std::string* format) {
  if (codec == "h264") return *format = "h264", AVM_CODEC_H264;
  if (codec == "h265") return *format = "hevc", AVM_CODEC_H265;
  if (codec == "mjpeg") return *format = "mjpeg", AVM_CODEC_MJPEG;
  return *format = "m4v", AVM_CODEC_MPEG4;
}

// Covers every field of VideoClip; a new field has to be added here too, or differing clips would
// share one cached video. The text also names the clip's file: the defaults with codec "h264"
// start with "h264_320x240_12_6_", followed by the four colours.
std::string Key(const VideoClip& s) {
  char b[160];
  std::snprintf(b, sizeof b, "%s_%dx%d_%d_%d_%06X%06X%06X%06X", s.codec.c_str(), s.width, s.height, s.frames, s.gop,
                s.quads.tl, s.quads.tr, s.quads.bl, s.quads.br);
  return b;
}

// Built on first use and kept until the process ends, so videos outlast the temporary directory
// they were made in. There is no lock: clips must be requested from one thread at a time.
std::map<std::string, Video>& Made() {
  static std::map<std::string, Video> made;
  return made;
}

}  // namespace

std::vector<Video> MakeVideos(testing_support::TempDir& dir, const std::vector<VideoClip>& wanted) {
  // The clips not made yet, in runs of one set of quarters each.
  std::map<std::string, std::vector<const VideoClip*>> runs;
  for (const VideoClip& s : wanted) {
    // With the other fields blank or zero, only the colours distinguish these keys, so clips of
    // different codecs and sizes can share a run. The stored pointers refer into `wanted`, which
    // outlives `runs`.
    if (!Made().count(Key(s))) runs[Key(VideoClip{"", 0, 0, 0, 0, s.quads})].push_back(&s);
  }
  for (const auto& run : runs) {
    std::vector<mediapeer::Clip> clips;
    std::vector<std::string> paths;
    for (const VideoClip* s : run.second) {
      mediapeer::Clip c;
      c.codec = s->codec;
      c.width = s->width;
      c.height = s->height;
      c.fps = 25;
      // The length is given in seconds, so 12 frames become 0.48 s at 25 fps.
      c.seconds = s->frames / 25.0;
      c.audio = false;
      c.gop = s->gop;
      c.quads = s->quads;
      CodecId(s->codec, &c.format);
      clips.push_back(c);
      paths.push_back(dir.file(Key(*s) + "." + c.format));
    }
    // A failed run is skipped and the other runs still go ahead; its log is read beside the run's
    // first clip.
    if (!mediapeer::MakeClips(clips, paths)) {
      ADD_FAILURE() << testing_support::ReadFile(paths[0] + ".log");
      continue;
    }
    for (size_t i = 0; i < paths.size(); ++i) {
      const VideoClip& s = *run.second[i];
      Video v;
      std::string format;
      v.codecId = CodecId(s.codec, &format);
      v.width = s.width;
      v.height = s.height;
      v.units = ReadUnits(paths[i]);
      // A wrong count fails the test, yet the video is still kept with the units it has.
      EXPECT_EQ(v.units.size(), static_cast<size_t>(s.frames)) << paths[i];
      Made()[Key(s)] = std::move(v);
    }
  }
  std::vector<Video> out;
  // For a clip whose run failed, operator[] inserts an empty Video. That entry stays, so a later
  // request finds it and does not run the tool again.
  for (const VideoClip& s : wanted) out.push_back(Made()[Key(s)]);
  return out;
}

Video MakeVideo(testing_support::TempDir& dir, const std::string& codec, int width, int height, int frames, int gop,
                const mediapeer::Quads& quads) {
  return MakeVideos(dir, {VideoClip{codec, width, height, frames, gop, quads}})[0];
}

std::vector<Unit> ReadUnits(const std::string& path) {
  std::vector<Unit> units;
  AVFormatContext* fc = nullptr;
  if (avformat_open_input(&fc, path.c_str(), nullptr, nullptr) < 0) {
    ADD_FAILURE() << "cannot read " << path;
    return units;
  }
  AVPacket* pkt = av_packet_alloc();
  // The loop ends on a read error as well as at the end of the file; the units read so far are
  // returned.
  while (av_read_frame(fc, pkt) >= 0) {
    // The bytes are copied because the unref below gives up the packet's buffer.
    units.push_back(Unit{std::string(reinterpret_cast<const char*>(pkt->data), static_cast<size_t>(pkt->size)),
                         (pkt->flags & AV_PKT_FLAG_KEY) != 0});
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&fc);
  return units;
}

std::string MakeSound(testing_support::TempDir& dir, const std::string& name, int rate, int channels,
                      double seconds, const std::vector<std::string>& options) {
  const std::string path = dir.file(name);
  std::vector<std::string> a = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                "sine=frequency=440:sample_rate=" + std::to_string(rate) +
                                    ":duration=" + std::to_string(seconds),
                                "-ac", std::to_string(channels)};
  // Placed after the input and before the path, where ffmpeg applies options to the output file.
  a.insert(a.end(), options.begin(), options.end());
  a.push_back(path);
  if (!mediapeer::Run(a, path + ".log")) {
    ADD_FAILURE() << testing_support::ReadFile(path + ".log");
    return "";
  }
  return testing_support::ReadFile(path);
}

avmc_strminfo VideoStream(const Video& v, int fps) {
  avmc_strminfo s{};
  s.codec_type = AVM_MEDIA_VIDEO;
  s.codec_id = v.codecId;
  s.width = v.width;
  s.height = v.height;
  s.frame_rate = fps;
  return s;
}

avmc_strminfo MuLawStream() {
  avmc_strminfo s{};
  s.codec_type = AVM_MEDIA_AUDIO;
  s.codec_id = AVM_CODEC_PCMU;
  s.sample_rate = 8000;
  s.sample_bits = 16;
  s.channels = 1;
  return s;
}

std::string MakeRecording(testing_support::TempDir& dir, const std::string& name, const Video& video, int fps,
                          bool audio, const std::string& password) {
  // A track's index is the stream number its frames carry: 0 for video, 1 for sound.
  std::vector<recfixture::Track> tracks(1);
  tracks[0].codec_type = AVM_MEDIA_VIDEO;
  tracks[0].codec_id = video.codecId;
  tracks[0].width = video.width;
  tracks[0].height = video.height;
  tracks[0].frame_rate = fps;
  if (audio) {
    const avmc_strminfo s = MuLawStream();
    recfixture::Track a;
    a.codec_type = s.codec_type;
    a.codec_id = s.codec_id;
    a.sample_rate = s.sample_rate;
    a.sample_bits = s.sample_bits;
    a.channels = s.channels;
    tracks.push_back(a);
  }
  std::vector<recfixture::Frame> frames;
  for (size_t i = 0; i < video.units.size(); ++i) {
    recfixture::Frame f;
    // Multiplying before dividing keeps rounding from adding up: at 30 fps the times are 0, 33,
    // 66, 100. `fps` must not be zero.
    f.ts = static_cast<uint32_t>(i * 1000 / static_cast<size_t>(fps));
    f.stream = 0;
    f.media = AVM_MEDIA_VIDEO;
    f.kind = video.units[i].key ? AVM_FRAME_KEY : 0;
    f.data = video.units[i].data;
    frames.push_back(f);
    if (audio) {
      recfixture::Frame s;
      s.ts = f.ts;
      s.stream = 1;
      s.media = AVM_MEDIA_AUDIO;
      s.kind = AVM_FRAME_AUDIO;
      s.data.assign(160, static_cast<char>(0xFF));  // mu-law silence
      frames.push_back(s);
    }
  }
  const std::string path = dir.file(name);
  EXPECT_TRUE(recfixture::WriteRecording(path, tracks, frames, true, password)) << path;
  return path;
}

// Adding 0.5 before the cast rounds to nearest, as the results are positive. White gives 235, 128,
// 128; red 0xFF0000 gives 81, 90, 240.
void ToYuv(uint32_t rgb, int* y, int* u, int* v) {
  const double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  *y = static_cast<int>(16 + (65.738 * r + 129.057 * g + 25.064 * b) / 256 + 0.5);
  *u = static_cast<int>(128 + (-37.945 * r - 74.494 * g + 112.439 * b) / 256 + 0.5);
  *v = static_cast<int>(128 + (112.439 * r - 94.154 * g - 18.285 * b) / 256 + 0.5);
}

Planes QuarterPlanes(int width, int height, const mediapeer::Quads& q) {
  Planes p;
  p.width = width;
  p.height = height;
  // The padding stays zero, so code that takes the width for the stride reads wrong colours. Width
  // 96 gives strides of 120 and 68.
  p.yStride = width + 24;
  p.uvStride = (width + 1) / 2 + 20;
  const int ch = (height + 1) / 2;
  p.y.assign(static_cast<size_t>(p.yStride) * height, 0);
  p.u.assign(static_cast<size_t>(p.uvStride) * ch, 0);
  p.v.assign(static_cast<size_t>(p.uvStride) * ch, 0);
  auto colour = [&](int x, int y) {
    const bool right = x >= width / 2, bottom = y >= height / 2;
    return bottom ? (right ? q.br : q.bl) : (right ? q.tr : q.tl);
  };
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int yy, uu, vv;
      ToYuv(colour(x, y), &yy, &uu, &vv);
      p.y[static_cast<size_t>(y) * p.yStride + x] = static_cast<uint8_t>(yy);
      // Chroma comes from the top-left pixel of each 2x2 block, without averaging.
      if (x % 2 == 0 && y % 2 == 0) {
        p.u[static_cast<size_t>(y / 2) * p.uvStride + x / 2] = static_cast<uint8_t>(uu);
        p.v[static_cast<size_t>(y / 2) * p.uvStride + x / 2] = static_cast<uint8_t>(vv);
      }
    }
  }
  return p;
}

void ExpectYuvQuarters(const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride, int uvStride, int width,
                       int height, const mediapeer::Quads& q) {
  const uint32_t colours[4] = {q.tl, q.tr, q.bl, q.br};
  // Samples lie at the quarters' centres, away from the edges where compression blends colours.
  // For 96x64 they are x 24 and 72, y 16 and 48; chroma is read at half of each.
  const int xs[4] = {width / 4, 3 * width / 4, width / 4, 3 * width / 4};
  const int ys[4] = {height / 4, height / 4, 3 * height / 4, 3 * height / 4};
  for (int i = 0; i < 4; ++i) {
    int ey, eu, ev;
    ToYuv(colours[i], &ey, &eu, &ev);
    EXPECT_NEAR(y[static_cast<size_t>(ys[i]) * yStride + xs[i]], ey, 14) << "quarter " << i;
    EXPECT_NEAR(u[static_cast<size_t>(ys[i] / 2) * uvStride + xs[i] / 2], eu, 14) << "quarter " << i;
    EXPECT_NEAR(v[static_cast<size_t>(ys[i] / 2) * uvStride + xs[i] / 2], ev, 14) << "quarter " << i;
  }
}

}  // namespace vidrosa_test
