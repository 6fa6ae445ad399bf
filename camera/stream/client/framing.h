// Helpers the RTSP and RTMP clients share: key-frame detection in Annex B data, the ADTS
// header in front of AAC frames, and a guard that keeps librtmp's sends from raising
// SIGPIPE in the calling thread.
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>

namespace pellium {

// Frame kind of an Annex B access unit: the first start code 00 00 00 01 followed by one
// of 0x02, 0x40, 0x61, 0x65, 0x67, 0x68 decides; 2 (key) for 0x40, 0x65, 0x67, 0x68,
// else 0. MJPEG frames are always key frames; other codecs 0.
int avm_video_frame_kind(int codec_id, const uint8_t* data, size_t size);

// Picture size from the parameter sets in an Annex B access unit (FFmpeg's parser);
// false when the data tells none.
bool avm_probe_picture_size(int ffmpeg_codec_id, const uint8_t* data, size_t size, int* width, int* height);

// Writes the 7-byte ADTS header (AAC LC) of a frame of n payload bytes.
void avm_adts_header(uint8_t out[7], size_t n, int sample_rate, int channels);

// Blocks SIGPIPE in this thread for the guard's life and swallows one raised meanwhile.
class ScopedNoSigpipe {
 public:
  ScopedNoSigpipe();
  ~ScopedNoSigpipe();
  ScopedNoSigpipe(const ScopedNoSigpipe&) = delete;
  ScopedNoSigpipe& operator=(const ScopedNoSigpipe&) = delete;

 private:
  sigset_t old_{};
  bool was_pending_ = false;
};

}  // namespace pellium
