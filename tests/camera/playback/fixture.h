// Media for Vidrosa's tests, made by the ffmpeg tool: video clips of four coloured quarters
// split into the units a camera sends (access units, JPEG pictures, MPEG-4 frames), sound
// files, and checks of pictures against the quarters' colours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "camera/base/avm_types.h"
#include "testing/mediapeer/Clips.h"
#include "testing/support/TempDir.h"

namespace vidrosa_test {

struct Unit {
  std::string data;
  bool key = false;
};

struct Video {
  int codecId = 0;  // the camera codec id
  int width = 0, height = 0;
  std::vector<Unit> units;
};

struct VideoClip {
  std::string codec;  // "h264", "h265", "mjpeg", "mpeg4"
  int width = 320, height = 240;
  int frames = 12;
  int gop = 6;  // a key frame every gop frames
  mediapeer::Quads quads = mediapeer::kQuadsA;
};

// The clips, split into units (empty units on failure: the test fails). Clips of the same
// quarters are made in one run of the ffmpeg tool; a clip made before in this process is
// reused.
std::vector<Video> MakeVideos(testing_support::TempDir& dir, const std::vector<VideoClip>& wanted);
Video MakeVideo(testing_support::TempDir& dir, const std::string& codec, int width, int height, int frames = 12,
                int gop = 6, const mediapeer::Quads& quads = mediapeer::kQuadsA);

// The units of an elementary stream file (raw H.264, H.265, MJPEG or MPEG-4), as a
// demuxer splits them.
std::vector<Unit> ReadUnits(const std::string& path);

// The file the ffmpeg tool makes of `seconds` of a 440 Hz tone at the rate and channels with
// the given output options ("-c:a ... -f ..."); empty on failure.
std::string MakeSound(testing_support::TempDir& dir, const std::string& name, int rate, int channels,
                      double seconds, const std::vector<std::string>& options);

// Stream descriptions: of a video at a frame rate; of G.711 mu-law sound (8 kHz, mono).
avmc_strminfo VideoStream(const Video& video, int fps = 25);
avmc_strminfo MuLawStream();

// A recording file of a video's units at `fps` (timestamps from 0), the video as stream 0.
// With `audio`, stream 1 is G.711 mu-law sound (8 kHz mono) with one 20 ms frame of silence
// after every picture. A non-empty password protects the file. The file's path.
std::string MakeRecording(testing_support::TempDir& dir, const std::string& name, const Video& video, int fps,
                          bool audio = false, const std::string& password = "");

// BT.601 studio-range Y, U, V of an 0xRRGGBB colour.
void ToYuv(uint32_t rgb, int* y, int* u, int* v);

// 4:2:0 planes of the four quarters (strides wider than the picture, the U/V stride not half
// the Y stride, as some decoders give them).
struct Planes {
  int width = 0, height = 0, yStride = 0, uvStride = 0;
  std::vector<uint8_t> y, u, v;
};
Planes QuarterPlanes(int width, int height, const mediapeer::Quads& quads);

// The colour (0xRRGGBB) at the centre of each quarter, read by `pixel(x, y)`.
template <class F>
void ExpectQuarters(int width, int height, const mediapeer::Quads& quads, F pixel, int tolerance = 40);

// Planes of a decoded picture against the quarters' colours (Y, U and V within 14).
void ExpectYuvQuarters(const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride, int uvStride, int width,
                       int height, const mediapeer::Quads& quads);

}  // namespace vidrosa_test

#include "tests/camera/playback/fixture_inl.h"
