// Writes recording files in the recording-file library's format, for tests that need a
// recording on disk with known tracks and frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace recfixture {

struct Track {
  int codec_type = 1;  // 1 video, 2 audio
  int codec_id = 5;
  int width = 0, height = 0, frame_rate = 0, bit_rate = 0;
  int sample_rate = 0, sample_bits = 0, channels = 0;
  std::string extradata;
};

struct Frame {
  uint32_t ts = 0;  // ms
  uint8_t stream = 0;
  uint8_t media = 1;  // 1 video, 2 audio
  uint8_t kind = 0;   // 2 key video frame, 3 audio
  std::string data;
};

// Frames in file order. With `finished` the file ends with its key-frame index and carries
// its duration; without, it is a recording whose writer stopped early. A non-empty password
// protects the file (a random salt and the hash of salt and password are stored). False
// when the file cannot be written.
bool WriteRecording(const std::string& path, const std::vector<Track>& tracks, const std::vector<Frame>& frames,
                    bool finished = true, const std::string& password = "");

}  // namespace recfixture
