#include "testing/mediapeer/Clips.h"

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

}  // namespace

bool MakeClip(const Clip& c, const std::string& path) {
  const std::string w = std::to_string(c.width), h = std::to_string(c.height);
  const std::string hw = std::to_string(c.width / 2), hh = std::to_string(c.height / 2);
  std::string picture = "color=c=" + Hex(c.quads.br) + ":s=" + w + "x" + h + ":r=" + std::to_string(c.fps) +
                        ":d=" + std::to_string(c.seconds) + ",drawbox=x=0:y=0:w=" + hw + ":h=" + hh + ":color=" +
                        Hex(c.quads.tl) + ":t=fill,drawbox=x=" + hw + ":y=0:w=" + hw + ":h=" + hh + ":color=" +
                        Hex(c.quads.tr) + ":t=fill,drawbox=x=0:y=" + hh + ":w=" + hw + ":h=" + hh + ":color=" +
                        Hex(c.quads.bl) + ":t=fill";
  std::vector<std::string> a = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", picture};
  if (c.audio) {
    a.insert(a.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + std::to_string(c.seconds)});
  }
  const std::string gop = std::to_string(c.gop > 0 ? c.gop : c.fps);
  if (c.codec == "h264") {
    a.insert(a.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-g", gop, "-pix_fmt", "yuv420p"});
  } else if (c.codec == "h265") {
    a.insert(a.end(), {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                       "keyint=" + gop + ":bframes=0:log-level=error", "-pix_fmt", "yuv420p"});
  } else {
    a.insert(a.end(), {"-c:v", c.codec, "-g", gop});
    if (c.codec == "mjpeg") a.insert(a.end(), {"-pix_fmt", "yuvj422p"});
  }
  if (c.bitrateK > 0) a.insert(a.end(), {"-b:v", std::to_string(c.bitrateK) + "k"});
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

bool NearColour(uint32_t a, uint32_t b, int tolerance) {
  for (int s = 0; s < 24; s += 8) {
    int d = static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

}  // namespace mediapeer
