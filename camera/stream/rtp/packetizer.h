// RTP packetizer: turns the frames of one track into RTP packets (plain RTP with a payload
// format per codec, RTP carrying an MPEG program stream, MPEG-TS in RTP) or raw MPEG-TS
// datagrams. One packetizer serves one track and is used by one thread at a time.
//
// Every packet is built once in the packetizer's buffer and handed to the output in one
// call; the output may write up to kPrefixRoom bytes in front of the packet (the "$",
// channel and length of an interleaved write) and send prefix and packet together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pellium::rtp {

constexpr size_t kRtpHeaderBytes = 12;
constexpr size_t kPrefixRoom = 4;
constexpr size_t kTsPacketBytes = 188;
constexpr int kDefaultPacketSize = 1472;  // an IPv4 UDP datagram inside a 1500-byte MTU
constexpr int kDefaultMaxAacUnits = 5;
constexpr int kDynamicVideoPt = 96;
constexpr int kDynamicAudioPt = 97;
constexpr int kTsPayloadType = 33;

// Results besides 0 (and the output's own negative errors).
constexpr int kErrInvalid = -22;  // a frame the payload format cannot carry
constexpr int kErrNoMem = -12;
constexpr int kErrUnsupported = -1;

enum class Mode { Rtp = 0, PsInRtp = 1, TsInRtp = 2, RawTs = 3 };

// What the packetizer needs of a track description (codec numbering of the library).
struct TrackInfo {
  int index = 0;
  int codec_type = 0;  // 1 video, 2 audio
  int codec_id = 0;
  int sample_rate = 0;
  int sample_bits = 0;
  int channels = 0;
  int width = 0;
  int height = 0;
  // Time base of the timestamps handed to write(); the header step sets it.
  int time_base_num = 1;
  int time_base_den = 90000;
};

// The packet writer: every call is one datagram or one interleaved write. A negative
// result is a failed output and ends the write call with that result.
struct Output {
  int max_packet_size = kDefaultPacketSize;
  int (*write)(void* user, uint8_t* packet, size_t len) = nullptr;
  void* user = nullptr;
};

// Static payload type of a codec, or -1 when it has none (ignoring the clock rules).
int static_payload_type(int codec_type, int codec_id);
// Payload type of a track: the static one when the codec has one (for audio only when the
// sample rate and, where fixed, the channel count are the static format's), else 96 for
// video and 97 for audio.
int track_payload_type(const TrackInfo& t);
// True when the packetizer can carry the codec in that mode.
bool codec_accepted(int codec_type, int codec_id, Mode mode);
// RTP clock rate of the track (the time base the header step chooses).
int track_clock_rate(const TrackInfo& t);
// A random value other than 0, for SSRCs and the first timestamps of a track.
uint32_t random_rtp_value();

class Packetizer {
 public:
  Packetizer() = default;
  Packetizer(const Packetizer&) = delete;
  Packetizer& operator=(const Packetizer&) = delete;

  // Both settings take effect at the next header step. A packet size set here wins over
  // the output's when it is smaller (0: none).
  void set_max_packet_size(int size) { preset_packet_size_ = size; }
  void set_max_aac_units(int n) { max_aac_units_ = n < 1 ? 1 : n; }
  // The RTP timestamp of the time 0 of write_packet's timestamps (0 unless set).
  void set_timestamp_base(uint32_t base) { base_ts_ = base; }
  uint32_t timestamp_base() const { return static_cast<uint32_t>(base_ts_); }

  // The header step: checks the codec, takes payload type, SSRC (random when 0) and the
  // packet size, allocates the buffer and sets the time base. 0 or a negative error.
  int write_header(const TrackInfo& track, Mode mode, const Output& out, uint32_t ssrc = 0);
  // One frame with its timestamp in the track's time base (64-bit; the RTP timestamp is
  // its low 32 bits). 0, kErrInvalid for a frame the format cannot carry, or the
  // output's error.
  int write_packet(const uint8_t* data, size_t len, int64_t timestamp);

  const TrackInfo& track() const { return track_; }
  Mode mode() const { return mode_; }
  int payload_type() const { return payload_type_; }
  uint32_t ssrc() const { return ssrc_; }
  uint16_t next_sequence() const { return seq_; }
  int max_packet_size() const { return packet_size_; }
  size_t max_payload() const { return max_payload_; }
  uint64_t packet_count() const { return packets_; }
  uint64_t octet_count() const { return octets_; }
  bool output_failed() const { return output_failed_; }

 private:
  uint8_t* payload() { return buf_.data() + kPrefixRoom + kRtpHeaderBytes; }
  int send_rtp(uint8_t* payload_start, size_t len, bool marker, uint32_t ts);
  int send_raw(uint8_t* start, size_t len);

  int write_h26x(const uint8_t* data, size_t len, bool hevc);
  int send_nal(const uint8_t* nal, size_t size, bool marker, bool hevc);
  int write_jpeg(const uint8_t* data, size_t len);
  int write_samples(const uint8_t* data, size_t len, size_t group_bits, bool pes);
  int write_mp3(const uint8_t* data, size_t len);
  int write_aac(const uint8_t* data, size_t len);
  int flush_aac();
  size_t aac_header_room() const { return aac_room_; }
  int write_pieces(const uint8_t* data, size_t len);
  int write_ps_video(const uint8_t* data, size_t len);
  int write_ts(const uint8_t* data, size_t len);

  TrackInfo track_;
  Mode mode_ = Mode::Rtp;
  Output out_;
  int payload_type_ = 0;
  uint32_t ssrc_ = 0;
  uint16_t seq_ = 0;
  uint32_t cur_ts_ = 0;   // RTP timestamp of the frame being written
  int64_t base_ts_ = 0;
  uint64_t packets_ = 0;
  uint64_t octets_ = 0;
  int preset_packet_size_ = 0;
  int packet_size_ = 0;
  size_t max_payload_ = 0;
  std::vector<uint8_t> buf_;
  bool output_failed_ = false;

  // AAC: access units waiting for one packet.
  int max_aac_units_ = kDefaultMaxAacUnits;
  size_t aac_room_ = 0;  // room in front of the waiting units for their AU headers
  std::vector<uint16_t> aac_sizes_;
  size_t aac_fill_ = 0;
  uint32_t aac_ts_ = 0;
  // MP3: frames waiting for one packet (after the 4-byte header).
  size_t mp3_fill_ = 0;
  uint32_t mp3_ts_ = 0;
  // Program stream: units sent.
  uint32_t ps_units_ = 0;
  // MPEG-TS: bytes gathered in the payload area.
  size_t ts_fill_ = 0;
};

}  // namespace pellium::rtp
