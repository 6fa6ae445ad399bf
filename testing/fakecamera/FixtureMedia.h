// Test media made on the spot: a few seconds of small H.264 video (MPEG-4 part 2 when no
// H.264 encoder is there) and AAC audio with ADTS headers, as a camera sends them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fakecamera {

struct MediaFrame {
  int stream = 0;
  int media = 1;  // 1 video, 2 audio
  int kind = 0;   // 2 key video frame, 3 audio
  uint32_t ts = 0;  // ms
  std::string data;
};

struct TrackInfo {
  int codec_type = 1;
  int codec_id = 5;
  int width = 0, height = 0, frame_rate = 0;
  int sample_rate = 0, channels = 0, bit_rate = 0;
};

struct Media {
  std::vector<TrackInfo> tracks;
  std::vector<MediaFrame> frames;  // in timestamp order
  uint32_t duration_ms = 0;
};

// Video of `seconds` at `fps` with a key frame every second; with audio a 48 kHz stereo
// AAC track as stream 1.
Media EncodeFixture(int seconds, int fps, int width, int height, bool audio);

}  // namespace fakecamera
