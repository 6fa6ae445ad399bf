#include "testing/mediapeer/Clips.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "testing/mediapeer/MediaPeer.h"

namespace mediapeer {

const Quads kQuadsA{0x2040E0, 0x20C040, 0xE0D020, 0xD02020};  // blue, green, yellow, red
const Quads kQuadsB{0xE0E0E0, 0xC020C0, 0x20C0C0, 0x303030};  // white, magenta, cyan, dark grey

namespace {

std::string Hex(uint32_t c) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%06X", c & 0xFFFFFF);
  return b;
}

// The lavfi source of the four quarters at the clip's size, rate and length.
std::string QuadsSource(const Clip& c) {
  const std::string w = std::to_string(c.width), h = std::to_string(c.height);
  const std::string hw = std::to_string(c.width / 2), hh = std::to_string(c.height / 2);
  return "color=c=" + Hex(c.quads.br) + ":s=" + w + "x" + h + ":r=" + std::to_string(c.fps) +
         ":d=" + std::to_string(c.seconds) + ",drawbox=x=0:y=0:w=" + hw + ":h=" + hh + ":color=" +
         Hex(c.quads.tl) + ":t=fill,drawbox=x=" + hw + ":y=0:w=" + hw + ":h=" + hh + ":color=" +
         Hex(c.quads.tr) + ":t=fill,drawbox=x=0:y=" + hh + ":w=" + hw + ":h=" + hh + ":color=" +
         Hex(c.quads.bl) + ":t=fill";
}

// The video encoder's options of the clip.
std::vector<std::string> VideoOptions(const Clip& c) {
  const std::string gop = std::to_string(c.gop > 0 ? c.gop : c.fps);
  std::vector<std::string> a;
  if (c.codec == "h264") {
    a = {"-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-g", gop, "-pix_fmt", "yuv420p"};
  } else if (c.codec == "h265") {
    a = {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "keyint=" + gop + ":bframes=0:log-level=error",
         "-pix_fmt", "yuv420p"};
  } else {
    a = {"-c:v", c.codec, "-g", gop};
    if (c.codec == "mjpeg") a.insert(a.end(), {"-pix_fmt", "yuvj422p"});
  }
  if (c.bitrateK > 0) a.insert(a.end(), {"-b:v", std::to_string(c.bitrateK) + "k"});
  return a;
}

}  // namespace

bool MakeClip(const Clip& c, const std::string& path) {
  std::vector<std::string> a = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", QuadsSource(c)};
  if (c.audio) {
    a.insert(a.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + std::to_string(c.seconds)});
  }
  const std::vector<std::string> video = VideoOptions(c);
  a.insert(a.end(), video.begin(), video.end());
  if (c.audio) {
    if (c.format == "vob" || c.format == "mpeg") {
      a.insert(a.end(), {"-c:a", "mp2", "-ac", "2"});
    } else {
      a.insert(a.end(), {"-c:a", "aac", "-ac", "2"});
    }
  }
  a.insert(a.end(), {"-f", c.format, path});
  return Run(a, path + ".log");
}

bool MakeMovingBFramesClip(const std::string& path) {
  return Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=160x96:rate=15:duration=4",
              "-c:v", "libx264", "-preset", "veryfast", "-bf", "2", "-x264-params", "b-adapt=0", "-g", "15", "-pix_fmt",
              "yuv420p", "-f", "mpegts", path},
             path + ".log");
}

bool MakeClips(const std::vector<Clip>& clips, const std::vector<std::string>& paths) {
  if (clips.empty() || clips.size() != paths.size()) return false;
  // One source at the largest size and length; each output scaled to its own size.
  Clip source = clips[0];
  for (const Clip& c : clips) {
    source.width = std::max(source.width, c.width);
    source.height = std::max(source.height, c.height);
    source.seconds = std::max(source.seconds, c.seconds);
  }
  std::vector<std::string> a = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", QuadsSource(source)};
  for (size_t i = 0; i < clips.size(); ++i) {
    const Clip& c = clips[i];
    const std::vector<std::string> video = VideoOptions(c);
    a.insert(a.end(), {"-s", std::to_string(c.width) + "x" + std::to_string(c.height), "-frames:v",
                       std::to_string(static_cast<int>(c.seconds * c.fps + 0.5))});
    a.insert(a.end(), video.begin(), video.end());
    a.insert(a.end(), {"-an", "-f", c.format, paths[i]});
  }
  return Run(a, paths[0] + ".log");
}

bool NearColour(uint32_t a, uint32_t b, int tolerance) {
  for (int s = 0; s < 24; s += 8) {
    int d = static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

}  // namespace mediapeer
