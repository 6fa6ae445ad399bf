// Test clips made with the ffmpeg tool: a picture of four coloured quarters, so a test can
// check that pixels (and which way round) reached a window, with a 440 Hz tone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mediapeer {

// Colours (0xRRGGBB) of the quarters: top-left, top-right, bottom-left, bottom-right.
struct Quads {
  uint32_t tl, tr, bl, br;
};
extern const Quads kQuadsA;
extern const Quads kQuadsB;  // no colour shared with kQuadsA in the same quarter

struct Clip {
  std::string codec = "h264";   // h264, h265, mjpeg, mpeg2video
  std::string format = "mpegts";  // ffmpeg's muxer: mpegts, mp4, vob (program stream), flv, ...
  int width = 320, height = 240, fps = 25;
  double seconds = 4;
  Quads quads = kQuadsA;
  bool audio = true;  // a tone (AAC, or MP2 in a program stream)
  int gop = 0;        // frames between key frames; 0: one a second
  int bitrateK = 0;   // 0: the encoder's choice
};

// Makes the clip at path; false when ffmpeg fails (its messages in path + ".log").
bool MakeClip(const Clip& clip, const std::string& path);
// Makes silent clips of the same quarters and rate in one run of ffmpeg (each at its own
// size, codec, length and format); messages in paths[0] + ".log".
bool MakeClips(const std::vector<Clip>& clips, const std::vector<std::string>& paths);

// Makes a moving 160x96 H.264 transport stream of four seconds at 15 pictures a second, every
// picture unlike the others, a key frame a second and two B-frames between references in a fixed
// pattern: a picture decoded against the wrong references shows; messages in path + ".log".
bool MakeMovingBFramesClip(const std::string& path);

// True when two 0xRRGGBB colours differ by at most `tolerance` in each component.
bool NearColour(uint32_t a, uint32_t b, int tolerance = 40);

}  // namespace mediapeer
