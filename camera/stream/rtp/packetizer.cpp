#include "camera/stream/rtp/packetizer.h"

#include <sys/random.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <numeric>

#include "camera/stream/rtp/jpeg.h"
#include "camera/stream/rtp/nal.h"
#include "camera/stream/rtp/ps_packer.h"

namespace pellium::rtp {
namespace {

constexpr int kVideo = 1;
constexpr int kAudio = 2;

enum Codec {
  kMjpeg = 1, kMpeg4 = 4, kH264 = 5, kH265 = 7,                          // video
  kL16 = 0, kPcma = 2, kPcmu = 3, kG722 = 4, kG726 = 5, kMp3 = 6, kAac = 7,  // audio
  kG723 = 10, kG729 = 11,
};

struct StaticAudio {
  int codec;
  int pt;
  int clock;
  int channels;  // 0: not fixed by the static format
};
constexpr StaticAudio kStaticAudio[] = {
    {kL16, 11, 44100, 1}, {kPcma, 8, 8000, 0}, {kPcmu, 0, 8000, 0}, {kG722, 9, 8000, 0},
    {kMp3, 14, 90000, 0}, {kG723, 4, 8000, 0}, {kG729, 18, 8000, 0},
};

const StaticAudio* FindStaticAudio(int codec) {
  for (const auto& s : kStaticAudio)
    if (s.codec == codec) return &s;
  return nullptr;
}

void PutBe16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// Size of one sample group in bits for the sample formats; 0 for other codecs.
size_t SampleGroupBits(const TrackInfo& t, Mode mode) {
  size_t ch = t.channels > 0 ? static_cast<size_t>(t.channels) : 1;
  switch (t.codec_id) {
    case kPcma:
    case kPcmu:
      return ch * 8;
    case kL16:
      return ch * 16;
    case kG722:
      return mode == Mode::PsInRtp ? ch * 8 : 0;
    case kG726:
      return mode == Mode::PsInRtp && t.sample_bits > 0 ? ch * static_cast<size_t>(t.sample_bits) : 0;
    default:
      return 0;
  }
}

}  // namespace

int static_payload_type(int codec_type, int codec_id) {
  if (codec_type == kVideo) return codec_id == kMjpeg ? 26 : -1;
  if (codec_type == kAudio) {
    const StaticAudio* s = FindStaticAudio(codec_id);
    return s != nullptr ? s->pt : -1;
  }
  return -1;
}

int track_payload_type(const TrackInfo& t) {
  if (t.codec_type == kVideo) return t.codec_id == kMjpeg ? 26 : kDynamicVideoPt;
  const StaticAudio* s = FindStaticAudio(t.codec_id);
  if (s != nullptr && t.sample_rate == s->clock && (s->channels == 0 || t.channels == s->channels)) return s->pt;
  return kDynamicAudioPt;
}

bool codec_accepted(int codec_type, int codec_id, Mode mode) {
  if (mode == Mode::TsInRtp || mode == Mode::RawTs) return true;  // the data is already MPEG-TS
  if (codec_type == kVideo)
    return codec_id == kMjpeg || codec_id == kMpeg4 || codec_id == kH264 || codec_id == kH265;
  if (codec_type == kAudio) {
    if (codec_id == kL16 || codec_id == kPcma || codec_id == kPcmu || codec_id == kMp3 || codec_id == kAac)
      return true;
    // The program stream also carries G.722 and G.726 samples.
    return mode == Mode::PsInRtp && (codec_id == kG722 || codec_id == kG726);
  }
  return false;
}

uint32_t random_rtp_value() {
  uint32_t v = 0;
  if (getrandom(&v, sizeof v, 0) != static_cast<ssize_t>(sizeof v))
    v = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  return v != 0 ? v : 0x5EED5EEDu;
}

int track_clock_rate(const TrackInfo& t) {
  if (t.codec_type == kAudio && t.codec_id != kMp3) return t.sample_rate;
  return 90000;
}

int Packetizer::write_header(const TrackInfo& track, Mode mode, const Output& out, uint32_t ssrc) {
  if (out.write == nullptr || !codec_accepted(track.codec_type, track.codec_id, mode)) return kErrUnsupported;
  bool rtp_payload = mode == Mode::Rtp || mode == Mode::PsInRtp;
  if (rtp_payload && track.codec_type == kAudio && track.codec_id != kMp3 && track.sample_rate <= 0)
    return kErrUnsupported;  // no clock for the timestamps
  int size = out.max_packet_size;
  if (preset_packet_size_ > 0 && (size <= 0 || preset_packet_size_ < size)) size = preset_packet_size_;
  if (size <= static_cast<int>(kRtpHeaderBytes)) return kErrUnsupported;

  track_ = track;
  track_.time_base_num = 1;
  track_.time_base_den = track_clock_rate(track);
  mode_ = mode;
  out_ = out;
  payload_type_ = mode == Mode::TsInRtp ? kTsPayloadType : track_payload_type(track);
  ssrc_ = ssrc != 0 ? ssrc : random_rtp_value();
  seq_ = 0;
  packets_ = octets_ = 0;
  packet_size_ = size;
  max_payload_ = static_cast<size_t>(size) - kRtpHeaderBytes;
  if (mode == Mode::TsInRtp || mode == Mode::RawTs)
    max_payload_ = std::max(kTsPacketBytes, max_payload_ / kTsPacketBytes * kTsPacketBytes);
  aac_room_ = 2 + 2 * static_cast<size_t>(max_aac_units_);
  aac_sizes_.clear();
  aac_fill_ = mp3_fill_ = ts_fill_ = 0;
  ps_units_ = 0;
  output_failed_ = false;
  try {
    // Room for the prefix and the RTP header in front, and for the AU headers of AAC.
    buf_.assign(kPrefixRoom + kRtpHeaderBytes + aac_header_room() + max_payload_, 0);
  } catch (const std::bad_alloc&) {
    buf_.clear();
    return kErrNoMem;
  }
  return 0;
}

int Packetizer::send_rtp(uint8_t* payload_start, size_t len, bool marker, uint32_t ts) {
  uint8_t* h = payload_start - kRtpHeaderBytes;
  h[0] = 0x80;
  h[1] = static_cast<uint8_t>((marker ? 0x80 : 0) | (payload_type_ & 0x7f));
  PutBe16(h + 2, seq_);
  PutBe32(h + 4, ts);
  PutBe32(h + 8, ssrc_);
  ++seq_;
  ++packets_;
  octets_ += len;
  int rc = out_.write(out_.user, h, kRtpHeaderBytes + len);
  if (rc < 0) {
    output_failed_ = true;
    return rc;
  }
  return 0;
}

int Packetizer::send_raw(uint8_t* start, size_t len) {
  ++packets_;
  octets_ += len;
  int rc = out_.write(out_.user, start, len);
  if (rc < 0) {
    output_failed_ = true;
    return rc;
  }
  return 0;
}

int Packetizer::write_packet(const uint8_t* data, size_t len, int64_t timestamp) {
  if (buf_.empty()) return kErrUnsupported;  // no header step
  if (data == nullptr && len > 0) return kErrInvalid;
  cur_ts_ = static_cast<uint32_t>(static_cast<uint64_t>(base_ts_) + static_cast<uint64_t>(timestamp));
  switch (mode_) {
    case Mode::TsInRtp:
    case Mode::RawTs:
      return write_ts(data, len);
    case Mode::PsInRtp:
      if (track_.codec_type == kVideo) return track_.codec_id == kH264 ? write_ps_video(data, len) : 0;
      if (SampleGroupBits(track_, mode_) > 0) return write_samples(data, len, SampleGroupBits(track_, mode_), true);
      return 0;
    case Mode::Rtp:
      break;
  }
  if (track_.codec_type == kVideo) {
    switch (track_.codec_id) {
      case kH264:
        return write_h26x(data, len, false);
      case kH265:
        return write_h26x(data, len, true);
      case kMjpeg:
        return write_jpeg(data, len);
      case kMpeg4:
        return 0;  // not carried
      default:
        return write_pieces(data, len);
    }
  }
  if (SampleGroupBits(track_, mode_) > 0) return write_samples(data, len, SampleGroupBits(track_, mode_), false);
  if (track_.codec_id == kMp3) return write_mp3(data, len);
  if (track_.codec_id == kAac) return write_aac(data, len);
  return write_pieces(data, len);
}

// ---- H.264 / H.265 ----

int Packetizer::write_h26x(const uint8_t* data, size_t len, bool hevc) {
  // Every NAL unit of the access unit goes out on its own (fragmented when large); the
  // marker closes the access unit on its last NAL unit.
  std::vector<NalUnit> units = split_nal_units(data, len);
  if (units.empty()) return kErrInvalid;
  for (size_t i = 0; i < units.size(); ++i) {
    int rc = send_nal(units[i].data, units[i].size, i + 1 == units.size(), hevc);
    if (rc < 0) return rc;
  }
  return 0;
}

int Packetizer::send_nal(const uint8_t* nal, size_t size, bool marker, bool hevc) {
  uint8_t* p = payload();
  if (size <= max_payload_) {
    std::memcpy(p, nal, size);
    return send_rtp(p, size, marker, cur_ts_);
  }
  size_t head = hevc ? 3 : 2;  // fragmentation unit headers
  size_t nal_head = hevc ? 2 : 1;
  if (max_payload_ <= head || size <= nal_head) return kErrInvalid;
  if (hevc) {
    p[0] = 0x62;  // type 49, layer 0
    p[1] = 0x01;  // temporal id 1
    p[2] = static_cast<uint8_t>((nal[0] >> 1) & 0x3f);
  } else {
    p[0] = static_cast<uint8_t>((nal[0] & 0x60) | 28);
    p[1] = static_cast<uint8_t>(nal[0] & 0x1f);
  }
  uint8_t fu_type = p[head - 1];
  const uint8_t* rest = nal + nal_head;
  size_t left = size - nal_head;
  size_t chunk = max_payload_ - head;
  bool first = true;
  while (left > 0) {
    size_t n = std::min(chunk, left);
    bool last = n == left;
    p[head - 1] = static_cast<uint8_t>(fu_type | (first ? 0x80 : 0) | (last ? 0x40 : 0));
    std::memcpy(p + head, rest, n);
    int rc = send_rtp(p, head + n, last && marker, cur_ts_);
    if (rc < 0) return rc;
    rest += n;
    left -= n;
    first = false;
  }
  return 0;
}

// ---- JPEG ----

int Packetizer::write_jpeg(const uint8_t* data, size_t len) {
  JpegFrame f;
  if (!parse_jpeg(data, len, &f)) return kErrInvalid;
  int w = track_.width > 0 ? track_.width : f.width;
  int h = track_.height > 0 ? track_.height : f.height;
  int w8 = (w + 7) / 8, h8 = (h + 7) / 8;
  if (w8 <= 0 || h8 <= 0 || w8 > 255 || h8 > 255 || f.scan_size >= (1u << 24)) return kErrInvalid;
  // Two tables travel in the first packet: luminance and chrominance, by table id.
  const uint8_t* tables[2] = {nullptr, nullptr};
  int found = 0;
  for (int id = 0; id < 4 && found < 2; ++id)
    if (f.qtables[id] != nullptr) tables[found++] = f.qtables[id];
  if (found == 1) tables[1] = tables[0];
  constexpr size_t kMainHeader = 8, kQuantHeader = 4, kQuantBytes = 128;
  if (max_payload_ <= kMainHeader + kQuantHeader + kQuantBytes) return kErrInvalid;

  uint8_t* p = payload();
  for (size_t off = 0; off < f.scan_size;) {
    p[0] = 0;  // type-specific
    p[1] = static_cast<uint8_t>(off >> 16);
    p[2] = static_cast<uint8_t>(off >> 8);
    p[3] = static_cast<uint8_t>(off);
    p[4] = 1;    // type: 4:2:0
    p[5] = 255;  // Q: tables in band
    p[6] = static_cast<uint8_t>(w8);
    p[7] = static_cast<uint8_t>(h8);
    size_t hdr = kMainHeader;
    if (off == 0) {
      p[8] = 0;  // MBZ
      p[9] = 0;  // 8-bit precision
      PutBe16(p + 10, kQuantBytes);
      std::memcpy(p + 12, tables[0], 64);
      std::memcpy(p + 12 + 64, tables[1], 64);
      hdr += kQuantHeader + kQuantBytes;
    }
    size_t n = std::min(max_payload_ - hdr, f.scan_size - off);
    std::memcpy(p + hdr, f.scan + off, n);
    off += n;
    int rc = send_rtp(p, hdr + n, off == f.scan_size, cur_ts_);
    if (rc < 0) return rc;
  }
  return 0;
}

// ---- sample formats (plain RTP, or the program stream's audio PES) ----

int Packetizer::write_samples(const uint8_t* data, size_t len, size_t group_bits, bool pes) {
  if ((len * 8) % group_bits != 0) return kErrInvalid;
  if (pes && len + 8 > 0xFFFF) return kErrInvalid;  // the PES length field holds 16 bits
  size_t unit_bits = std::lcm<size_t>(8, group_bits);
  size_t unit_bytes = unit_bits / 8;
  size_t first_head = pes ? kAudioPesHeaderBytes : 0;
  if (max_payload_ < first_head + unit_bytes) return kErrInvalid;
  uint8_t* p = payload();
  uint64_t groups = 0;
  size_t off = 0;
  bool first = true;
  while (off < len) {
    size_t head = first ? first_head : 0;
    size_t room = (max_payload_ - head) / unit_bytes * unit_bytes;
    size_t n = std::min(room, len - off);
    if (head > 0) ps_audio_pes_header(p, cur_ts_, len);
    std::memcpy(p + head, data + off, n);
    int rc = send_rtp(p, head + n, false, cur_ts_ + static_cast<uint32_t>(groups));
    if (rc < 0) return rc;
    groups += n * 8 / group_bits;
    off += n;
    first = false;
  }
  return 0;
}

// ---- MP3 ----

int Packetizer::write_mp3(const uint8_t* data, size_t len) {
  constexpr size_t kHead = 4;  // two zero bytes and the fragment offset
  if (len == 0) return 0;
  if (max_payload_ <= kHead) return kErrInvalid;
  size_t room = max_payload_ - kHead;
  uint8_t* p = payload();
  if (mp3_fill_ > 0 && mp3_fill_ + len > room) {
    int rc = send_rtp(p, kHead + mp3_fill_, false, mp3_ts_);
    mp3_fill_ = 0;
    if (rc < 0) return rc;
  }
  if (len > room) {
    if (len > 0xFFFF) return kErrInvalid;  // offsets hold 16 bits
    for (size_t off = 0; off < len;) {
      size_t n = std::min(room, len - off);
      p[0] = p[1] = 0;
      PutBe16(p + 2, static_cast<uint32_t>(off));
      std::memcpy(p + kHead, data + off, n);
      int rc = send_rtp(p, kHead + n, false, cur_ts_);
      if (rc < 0) return rc;
      off += n;
    }
    return 0;
  }
  if (mp3_fill_ == 0) {
    std::memset(p, 0, kHead);
    mp3_ts_ = cur_ts_;
  }
  std::memcpy(p + kHead + mp3_fill_, data, len);
  mp3_fill_ += len;
  return 0;
}

// ---- AAC (RFC 3640 AAC-hbr) ----

int Packetizer::flush_aac() {
  size_t n = aac_sizes_.size();
  if (n == 0) return 0;
  // The units sit after room for the largest AU-header section; the headers of this
  // packet are written right in front of them.
  uint8_t* data = payload() + aac_header_room();
  uint8_t* start = data - (2 + 2 * n);
  PutBe16(start, static_cast<uint32_t>(16 * n));
  for (size_t i = 0; i < n; ++i) PutBe16(start + 2 + 2 * i, static_cast<uint32_t>(aac_sizes_[i]) << 3);
  size_t total = 2 + 2 * n + aac_fill_;
  aac_sizes_.clear();
  aac_fill_ = 0;
  return send_rtp(start, total, true, aac_ts_);
}

int Packetizer::write_aac(const uint8_t* data, size_t len) {
  if (len >= 2 && data[0] == 0xFF && data[1] >= 0xF0) {
    // ADTS header: 7 bytes, or 9 when a CRC follows it (protection_absent = 0).
    size_t head = (data[1] & 0x01) ? 7 : 9;
    if (len < head) return kErrInvalid;
    data += head;
    len -= head;
  }
  if (len == 0) return 0;
  if (len > 0x1FFF) return kErrInvalid;  // the AU size field holds 13 bits
  constexpr size_t kSingleHead = 4;      // AU-headers-length and one AU header
  if (max_payload_ <= kSingleHead) return kErrInvalid;
  size_t n = aac_sizes_.size();
  if (n > 0 && (n >= static_cast<size_t>(max_aac_units_) || 2 + 2 * (n + 1) + aac_fill_ + len > max_payload_)) {
    int rc = flush_aac();
    if (rc < 0) return rc;
  }
  if (kSingleHead + len > max_payload_) {
    // Too large for one packet: fragments, each with the unit's full size.
    uint8_t* p = payload();
    size_t chunk = max_payload_ - kSingleHead;
    for (size_t off = 0; off < len;) {
      size_t k = std::min(chunk, len - off);
      PutBe16(p, 16);
      PutBe16(p + 2, static_cast<uint32_t>(len) << 3);
      std::memcpy(p + kSingleHead, data + off, k);
      off += k;
      int rc = send_rtp(p, kSingleHead + k, off == len, cur_ts_);
      if (rc < 0) return rc;
    }
    return 0;
  }
  if (aac_sizes_.empty()) aac_ts_ = cur_ts_;
  std::memcpy(payload() + aac_header_room() + aac_fill_, data, len);
  aac_fill_ += len;
  aac_sizes_.push_back(static_cast<uint16_t>(len));
  return 0;
}

// ---- other codecs ----

int Packetizer::write_pieces(const uint8_t* data, size_t len) {
  uint8_t* p = payload();
  for (size_t off = 0; off < len;) {
    size_t n = std::min(max_payload_, len - off);
    std::memcpy(p, data + off, n);
    off += n;
    int rc = send_rtp(p, n, off == len, cur_ts_);
    if (rc < 0) return rc;
  }
  return 0;
}

// ---- program stream ----

int Packetizer::write_ps_video(const uint8_t* data, size_t len) {
  std::vector<uint8_t> unit;
  try {
    unit = ps_h264_unit(data, len, cur_ts_, ps_units_);
  } catch (const std::bad_alloc&) {
    return kErrNoMem;
  }
  if (unit.empty()) return kErrInvalid;
  uint8_t* p = payload();
  for (size_t off = 0; off < unit.size();) {
    size_t n = std::min(max_payload_, unit.size() - off);
    std::memcpy(p, unit.data() + off, n);
    off += n;
    int rc = send_rtp(p, n, off == unit.size(), cur_ts_);
    if (rc < 0) return rc;
  }
  ++ps_units_;
  return 0;
}

// ---- MPEG-TS ----

int Packetizer::write_ts(const uint8_t* data, size_t len) {
  uint8_t* p = payload();
  size_t whole = len / kTsPacketBytes * kTsPacketBytes;  // a partial TS packet is dropped
  for (size_t off = 0; off < whole; off += kTsPacketBytes) {
    std::memcpy(p + ts_fill_, data + off, kTsPacketBytes);
    ts_fill_ += kTsPacketBytes;
    if (ts_fill_ < max_payload_) continue;
    size_t n = ts_fill_;
    ts_fill_ = 0;
    int rc = mode_ == Mode::TsInRtp ? send_rtp(p, n, false, cur_ts_) : send_raw(p, n);
    if (rc < 0) return rc;
  }
  return 0;
}

}  // namespace pellium::rtp
