/*
 * Turns video and audio frames into FLV tags or MPEG-TS packets. Tracks are added first, because
 * the header describes the ones present when it is written. A frame is then matched to its track
 * by stream number, searched for codec configuration, and placed on one millisecond clock shared
 * by the tracks. The container bytes grow in a std::string, which Emit finally copies into a block
 * the caller frees. Nothing here locks, so calls on one muxer must not overlap.
 */
#include "platform/sdk/recfile/recmux.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/sdk/recfile/codec_config.h"

namespace recfile {
namespace {

// Codec ids of the library.
constexpr int kCodecH264 = 5;
constexpr int kCodecH265 = 7;
constexpr int kCodecMpeg4 = 4;
constexpr int kCodecPcma = 2;
constexpr int kCodecPcmu = 3;
constexpr int kCodecMp3 = 6;
// Same number as H.265 above: an id is only meaningful together with codec_type, so a test for 7
// must also know whether the track is video or audio.
constexpr int kCodecAac = 7;

constexpr size_t kTsPacket = 188;
constexpr uint16_t kPmtPid = 0x1000;
constexpr uint16_t kFirstPid = 0x100;
constexpr int64_t kTsDelay90k = 63000;  // PTS runs 0.7 s ahead of the PCR
constexpr int64_t kTablesEveryMs = 1000;

// The stream description, pid, stream_type and pes_id are settled in MuxerAddStream; the parameter
// sets, time, config_written and cc change as frames pass through.
struct Track {
  int stream_number = 0;
  int codec_type = 0;
  int codec_id = 0;
  int sample_rate = 0;
  int sample_bits = 0;
  int channels = 0;
  std::vector<uint8_t> sps;
  std::vector<uint8_t> pps;
  std::vector<uint8_t> aac_config;
  bool aac_config_from_frames = false;  // taken from an ADTS header rather than given
  uint8_t flv_audio_head = 0;
  uint32_t time = 0;
  bool config_written = false;  // FLV file: the configuration tag went out
  // MPEG-TS
  uint16_t pid = 0;
  uint8_t stream_type = 0;
  uint8_t pes_id = 0;
  // Continuity counter of this track's PID, 0 to 15. Pes steps it once per packet, and MuxerReset
  // leaves it running.
  uint8_t cc = 0;
};

void Put16(std::string& o, uint32_t v) {
  o.push_back(static_cast<char>(v >> 8));
  o.push_back(static_cast<char>(v));
}
void Put24(std::string& o, uint32_t v) {
  o.push_back(static_cast<char>(v >> 16));
  Put16(o, v & 0xFFFF);
}
void Put32(std::string& o, uint32_t v) {
  Put16(o, v >> 16);
  Put16(o, v & 0xFFFF);
}

// The copy comes from malloc because the caller releases it with free(). The incoming data pointer
// is overwritten unread. Empty bytes succeed with null data and size 0; a failed allocation gives
// kErrArg.
int Emit(MuxOutput* out, const std::string& bytes) {
  out->data = nullptr;
  out->size = 0;
  out->owned = 1;
  if (bytes.empty()) return 0;
  auto* p = static_cast<uint8_t*>(malloc(bytes.size()));
  if (p == nullptr) return kErrArg;
  memcpy(p, bytes.data(), bytes.size());
  out->data = p;
  out->size = static_cast<int32_t>(bytes.size());
  return 0;
}

// CRC of MPEG-TS sections: polynomial 0x04C11DB7, high bit first, starting from all ones, with no
// final inversion. The reflected CRC-32 of zip files gives other values, and receivers would
// reject the tables.
uint32_t Crc32Mpeg(const uint8_t* d, size_t n) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= static_cast<uint32_t>(d[i]) << 24;
    for (int b = 0; b < 8; ++b) crc = crc & 0x80000000 ? crc << 1 ^ 0x04C11DB7 : crc << 1;
  }
  return crc;
}

// FLV sound header byte: format, rate, size, channels.
uint8_t FlvAudioHead(const Track& t) {
  // Example: MP3 at 22050 Hz in stereo gives 2 << 4 | 2 << 2 | 2 | 1 = 0x2B.
  int rate_bits;
  switch (t.sample_rate) {
    case 5512:
      rate_bits = 0;
      break;
    case 11025:
      rate_bits = 1;
      break;
    case 22050:
      rate_bits = 2;
      break;
    default:
      rate_bits = 3;
  }
  int stereo = t.channels >= 2 ? 1 : 0;
  switch (t.codec_id) {
    case kCodecAac:
      return 0xAF;  // AAC is always declared 44 kHz, 16 bit, stereo
    case kCodecMp3:
      return static_cast<uint8_t>(2 << 4 | rate_bits << 2 | 2 | stereo);
    case kCodecPcma:
      return static_cast<uint8_t>(7 << 4 | 2 | stereo);  // G.711 keeps the "special" rate 0
    case kCodecPcmu:
      return static_cast<uint8_t>(8 << 4 | 2 | stereo);
    default:
      // 0 cannot clash with a real head, since the supported codecs all set the 16-bit flag;
      // MuxerAddStream turns it into kErrUnsupported.
      return 0;
  }
}

}  // namespace

struct Muxer {
  int kind = 0;
  // Read only by MuxerWriteHeader, which then produces no bytes.
  bool tag_bodies = false;
  std::vector<Track> tracks;
  bool have_base = false;
  uint32_t last_raw = 0;
  // Running sum, which may be negative when frames precede the first one; Clock clamps only what
  // it returns.
  int64_t clock = 0;
  // MPEG-TS
  uint8_t pat_cc = 0;
  uint8_t pmt_cc = 0;
  // Index into tracks, -1 until a track exists. Pes uses it unchecked, which holds because a frame
  // without a track is refused earlier.
  int pcr_track = -1;
  bool tables_due = true;
  int64_t tables_at = 0;

  // When two tracks share a stream number, the one added first gets the frames.
  Track* TrackOf(int stream_index) {
    for (auto& t : tracks) {
      if (t.stream_number == stream_index) return &t;
    }
    return nullptr;
  }
  // Milliseconds since the first frame, following the frames' 32-bit clock.
  int64_t Clock(uint32_t raw) {
    // The first frame of any track defines time 0 for the whole muxer.
    if (!have_base) {
      have_base = true;
      last_raw = raw;
      clock = 0;
      return 0;
    }
    // The unsigned difference read as signed makes a wrap a small step: from 0xFFFFFFF0 to 0x10
    // adds 32, while a frame 40 ms earlier than the last adds -40.
    clock += static_cast<int32_t>(raw - last_raw);
    last_raw = raw;
    // Raw times 100, 80, 140 return 0, 0, 40: the sum keeps its -20, so the third frame still
    // lands 40 ms after the first.
    return clock < 0 ? 0 : clock;
  }
  const Track* First(int codec_type) const {
    for (const auto& t : tracks) {
      if (t.codec_type == codec_type) return &t;
    }
    return nullptr;
  }

  // Runs before the frame is written, so a configuration carried inside that frame can already be
  // used for it.
  void Learn(Track& t, const uint8_t* data, size_t len) {
    if (t.codec_id == kCodecH264 && t.codec_type == 1) {
      for (const auto& n : codec::SplitAnnexB(data, len)) {
        int type = codec::H264NalType(n);
        if (type == 7) t.sps.assign(n.data, n.data + n.size);
        if (type == 8) t.pps.assign(n.data, n.data + n.size);
        if (type == 1 || type == 5) break;  // parameter sets come before the slices
      }
    } else if (t.codec_id == kCodecAac && t.codec_type == 2 && (t.aac_config.empty() || t.aac_config_from_frames)) {
      // Reached only if MuxerAddStream found no configuration or an earlier frame supplied it. One
      // settled when the track was added stays, as its from_frames flag remains false.
      std::vector<uint8_t> c = codec::AacConfigFromAdts(data, len);
      if (!c.empty()) {
        t.aac_config = c;
        t.aac_config_from_frames = true;
      }
    }
  }

  // FLV tag bodies ---------------------------------------------------------------------
  bool TagBody(Track& t, const Frame& f, std::string* out) {
    const uint8_t* d = f.data;
    size_t n = f.size > 0 ? static_cast<size_t>(f.size) : 0;
    if (t.codec_type == 1) {
      // High nibble 1 for a key frame or 2 for another, low nibble 7 for AVC, so the byte is 0x17
      // or 0x27.
      out->push_back(static_cast<char>((f.frame_kind == 2 ? 0x10 : 0x20) | 7));
      out->push_back(1);  // NAL units
      Put24(*out, 0);     // composition time
      codec::AnnexBToLengthPrefixed(d, n, out);
      return true;
    }
    out->push_back(static_cast<char>(t.flv_audio_head));
    if (t.codec_id == kCodecAac) {
      out->push_back(1);  // raw frame
      size_t h = 0;
      // FLV carries AAC without ADTS headers, as the decoder gets its settings from the
      // configuration tag; h receives the number of bytes to skip.
      if (codec::IsAdts(d, n, &h)) {
        d += h;
        n -= h;
      }
    }
    out->append(reinterpret_cast<const char*>(d), n);
    return true;
  }

  // Configuration tag body of a track; empty when unknown.
  std::string ConfigBody(const Track& t) const {
    std::string body;
    if (t.codec_type == 1) {
      std::vector<uint8_t> avcc = codec::BuildAvcC(t.sps, t.pps);
      // An empty body tells MuxerWriteFrame to try again with a later frame.
      if (avcc.empty()) return body;
      body.push_back(0x17);
      body.push_back(0);
      Put24(body, 0);
      body.append(reinterpret_cast<const char*>(avcc.data()), avcc.size());
    } else if (t.codec_id == kCodecAac && !t.aac_config.empty()) {
      body.push_back(static_cast<char>(0xAF));
      // Packet type 0 marks a configuration, where TagBody writes 1 for a frame.
      body.push_back(0);
      body.append(reinterpret_cast<const char*>(t.aac_config.data()), t.aac_config.size());
    }
    return body;
  }

  // The timestamp is stored as its low 24 bits followed by its high 8: 0x01020304 goes out as 02
  // 03 04 01.
  static void FlvTag(std::string* out, uint8_t type, uint32_t ts, const std::string& body) {
    out->push_back(static_cast<char>(type));
    Put24(*out, static_cast<uint32_t>(body.size()));
    Put24(*out, ts & 0xFFFFFF);
    out->push_back(static_cast<char>(ts >> 24));
    Put24(*out, 0);
    out->append(body);
    // The size after a tag includes its 11 header bytes, so a 5-byte body is followed by 16.
    // Players use it to step backwards.
    Put32(*out, static_cast<uint32_t>(body.size() + 11));
  }

  // MPEG-TS ------------------------------------------------------------------------------
  void Section(std::string* out, uint16_t pid, uint8_t* cc, const std::string& section) {
    // The section comes without its CRC and must fit one packet: after 4 header bytes, the pointer
    // field and 4 CRC bytes, 179 remain. The largest PMT here takes 12 + 16 * 5 = 92.
    std::string pkt;
    pkt.push_back(0x47);
    pkt.push_back(static_cast<char>(0x40 | pid >> 8));
    pkt.push_back(static_cast<char>(pid & 0xFF));
    pkt.push_back(static_cast<char>(0x10 | (*cc & 0x0F)));
    *cc = (*cc + 1) & 0x0F;
    pkt.push_back(0);  // pointer field
    pkt += section;
    // The CRC starts at the table id; the packet header and pointer field stay outside it.
    uint32_t crc = Crc32Mpeg(reinterpret_cast<const uint8_t*>(section.data()), section.size());
    Put32(pkt, crc);
    pkt.resize(kTsPacket, static_cast<char>(0xFF));
    *out += pkt;
  }

  // The PAT names the PID of the PMT, and the PMT lists the tracks in the order they were added.
  // Each table has its own continuity counter because each travels on its own PID.
  void Tables(std::string* out) {
    std::string pat;
    pat.push_back(0x00);
    Put16(pat, 0xB000 | 13);  // section length: 5 + 4 (program) + 4 (CRC)
    Put16(pat, 1);            // transport stream id
    pat.push_back(static_cast<char>(0xC1));
    pat.push_back(0);
    pat.push_back(0);
    Put16(pat, 1);  // program number
    Put16(pat, 0xE000 | kPmtPid);
    Section(out, 0, &pat_cc, pat);

    std::string es;
    for (const auto& t : tracks) {
      es.push_back(static_cast<char>(t.stream_type));
      Put16(es, 0xE000 | t.pid);
      Put16(es, 0xF000);
    }
    std::string pmt;
    pmt.push_back(0x02);
    // Counts what follows the length field: 9 fixed bytes, 5 per track and the CRC. Two tracks
    // give 9 + 10 + 4 = 23.
    Put16(pmt, static_cast<uint32_t>(0xB000 | (9 + es.size() + 4)));
    Put16(pmt, 1);  // program number
    pmt.push_back(static_cast<char>(0xC1));
    pmt.push_back(0);
    pmt.push_back(0);
    // PID 0x1FFF says that no PCR is present.
    uint16_t pcr_pid = pcr_track >= 0 ? tracks[static_cast<size_t>(pcr_track)].pid : 0x1FFF;
    Put16(pmt, 0xE000 | pcr_pid);
    Put16(pmt, 0xF000);  // no program descriptors
    pmt += es;
    Section(out, kPmtPid, &pmt_cc, pmt);
  }

  // Splits a 33-bit time into groups of 3, 15 and 15 bits, each closed by a 1 bit, behind the
  // marker nibble. With marker 2, 63000 becomes 21 00 03 EC 31.
  static void PutTimestamp(std::string* o, int marker, int64_t t) {
    t &= (1LL << 33) - 1;
    o->push_back(static_cast<char>(marker << 4 | ((t >> 29) & 0x0E) | 1));
    Put16(*o, static_cast<uint32_t>(((t >> 14) & 0xFFFE) | 1));
    Put16(*o, static_cast<uint32_t>(((t << 1) & 0xFFFE) | 1));
  }

  void Pes(std::string* out, Track& t, int64_t ms, bool key, const std::string& payload) {
    int64_t pts = ms * 90 + kTsDelay90k;
    std::string pes = {0, 0, 1, static_cast<char>(t.pes_id)};
    // The 8 covers two flag bytes, the header length byte and five PTS bytes. Video writes 0
    // instead, which leaves the length open, since a picture can outgrow 16 bits.
    size_t pes_len = payload.size() + 8;
    Put16(pes, pes_len > 0xFFFF || t.codec_type == 1 ? 0 : static_cast<uint32_t>(pes_len));
    pes.push_back(static_cast<char>(0x80));
    pes.push_back(static_cast<char>(0x80));  // PTS only: frames have one timestamp
    pes.push_back(5);
    PutTimestamp(&pes, 2, pts);
    pes += payload;

    // Compares addresses, so t must be the element inside tracks and not a copy.
    bool pcr = &t == &tracks[static_cast<size_t>(pcr_track)];
    size_t at = 0;
    bool first = true;
    while (at < pes.size()) {
      std::string pkt;
      pkt.push_back(0x47);
      pkt.push_back(static_cast<char>((first ? 0x40 : 0) | t.pid >> 8));
      pkt.push_back(static_cast<char>(t.pid & 0xFF));
      std::string adapt;  // adaptation field after its length byte
      if (first && (pcr || key)) {
        uint8_t flags = 0;
        if (key) flags |= 0x40;  // random access
        if (pcr) flags |= 0x10;
        adapt.push_back(static_cast<char>(flags));
        if (pcr) {
          // Gives ms * 90 again, cut to 33 bits. The upper 32 bits go first, then the lowest bit
          // beside six reserved ones, with the 9-bit extension left at 0.
          int64_t base = (pts - kTsDelay90k) & ((1LL << 33) - 1);
          Put32(adapt, static_cast<uint32_t>(base >> 1));
          adapt.push_back(static_cast<char>((base & 1) << 7 | 0x7E));
          adapt.push_back(0);
        }
      }
      // Of the 184 bytes after the header, an adaptation field with a PCR takes 8 (length, flags,
      // 6 for the PCR) and leaves 176; one with flags alone leaves 182.
      size_t room = kTsPacket - 4 - (adapt.empty() ? 0 : 1 + adapt.size());
      size_t left = pes.size() - at;
      if (left < room) {
        // Stuffing in the adaptation field fills the last packet.
        size_t stuff = room - left;
        // A new field spends stuffing on its length and flags bytes first. With 180 bytes left for
        // 184, the field has length 3: the flags byte and two of 0xFF.
        if (adapt.empty()) {
          --stuff;  // the length byte itself
          if (stuff > 0) {
            adapt.push_back(0);
            --stuff;
          }
        }
        adapt.append(stuff, static_cast<char>(0xFF));
        room = left;
      }
      // With 183 bytes left, one spare byte must be filled: adapt stays empty, yet 184 - 183 == 1
      // calls for a field made of a single length byte of 0.
      bool has_adapt = !adapt.empty() || kTsPacket - 4 - room == 1;
      pkt.push_back(static_cast<char>((has_adapt ? 0x30 : 0x10) | (t.cc & 0x0F)));
      t.cc = (t.cc + 1) & 0x0F;
      if (has_adapt) {
        pkt.push_back(static_cast<char>(adapt.size()));
        pkt += adapt;
      }
      pkt.append(pes, at, room);
      at += room;
      *out += pkt;
      first = false;
    }
  }

  bool TsFrame(Track& t, const Frame& f, std::string* out) {
    int64_t ms = Clock(f.timestamp);
    t.time = static_cast<uint32_t>(ms);
    bool key = t.codec_type == 1 && f.frame_kind == 2;
    bool video_present = First(1) != nullptr;
    // A key frame needs the tables in front so that a receiver can start there. Without a video
    // track, elapsed time decides instead.
    if (tables_due || (key && video_present) || (!video_present && ms - tables_at >= kTablesEveryMs)) {
      Tables(out);
      tables_due = false;
      tables_at = ms;
    }
    const uint8_t* d = f.data;
    size_t n = f.size > 0 ? static_cast<size_t>(f.size) : 0;
    std::string payload;
    if (t.codec_type == 1 && (t.codec_id == kCodecH264 || t.codec_id == kCodecH265)) {
      auto nals = codec::SplitAnnexB(d, n);
      bool has_aud = !nals.empty() && (t.codec_id == kCodecH264 ? codec::H264NalType(nals[0]) == 9
                                                                : codec::H265NalType(nals[0]) == 35);
      if (!has_aud) {
        // The lengths are passed explicitly because the literals begin with zero bytes, which
        // would otherwise end the string at once.
        payload = t.codec_id == kCodecH264 ? std::string("\0\0\0\1\x09\xF0", 6) : std::string("\0\0\0\1\x46\x01\x50", 7);
      }
    } else if (t.codec_id == kCodecAac && t.codec_type == 2 && !codec::IsAdts(d, n)) {
      // The header states the length of its own frame, so it is built anew for each one.
      uint8_t adts[7];
      if (codec::BuildAdts(t.aac_config, n, adts)) payload.append(reinterpret_cast<char*>(adts), 7);
    }
    payload.append(reinterpret_cast<const char*>(d), n);
    Pes(out, t, ms, key, payload);
    return true;
  }
};

int MuxerCreate(Muxer** out, int kind, int flags) {
  if (out == nullptr || (kind != kMuxFlv && kind != kMuxTs)) return kErrArg;
  auto* m = new (std::nothrow) Muxer();
  if (m == nullptr) return kErrArg;
  m->kind = kind;
  m->tag_bodies = kind == kMuxFlv && flags == 1;
  *out = m;
  return 0;
}

void MuxerFree(Muxer* m) { delete m; }

// Learned configurations and continuity counters survive. last_raw needs no clearing, as the next
// frame sets it once have_base is false.
void MuxerReset(Muxer* m) {
  if (m == nullptr) return;
  m->have_base = false;
  m->clock = 0;
  m->tables_due = true;
  for (auto& t : m->tracks) {
    t.time = 0;
    t.config_written = false;
  }
}

// The refusals all come before the track is stored, so a failed call leaves the muxer unchanged.
int MuxerAddStream(Muxer* m, const StreamInfo* info) {
  if (m == nullptr || info == nullptr || m->tracks.size() >= kMaxMuxTracks) return kErrArg;
  if (info->codec_type != 1 && info->codec_type != 2) return kErrArg;
  if (info->extradata_size < 0 || (info->extradata_size > 0 && info->extradata == nullptr)) return kErrArg;
  Track t;
  t.stream_number = info->stream_number;
  t.codec_type = info->codec_type;
  t.codec_id = info->codec_id;
  t.sample_rate = info->sample_rate;
  t.sample_bits = info->sample_bits;
  t.channels = info->channels;
  const uint8_t* extra = info->extradata;
  size_t extra_len = static_cast<size_t>(info->extradata_size);
  bool video = t.codec_type == 1;
  if (m->kind == kMuxFlv) {
    if (video && t.codec_id != kCodecH264) return kErrUnsupported;
    if (!video) {
      t.flv_audio_head = FlvAudioHead(t);
      if (t.flv_audio_head == 0) return kErrUnsupported;
    }
  }
  if (video && t.codec_id == kCodecH264) codec::ParameterSetsFromExtradata(extra, extra_len, &t.sps, &t.pps);
  if (!video && t.codec_id == kCodecAac) {
    // Extra data may be a bare AudioSpecificConfig, at least 2 bytes long, or start with an ADTS
    // header; if neither yields a configuration, it is derived from sample rate and channels.
    if (extra_len >= 2 && !codec::IsAdts(extra, extra_len)) {
      t.aac_config.assign(extra, extra + extra_len);
    } else if (codec::IsAdts(extra, extra_len)) {
      t.aac_config = codec::AacConfigFromAdts(extra, extra_len);
    }
    if (t.aac_config.empty()) t.aac_config = codec::AacConfigFromParams(t.sample_rate, t.channels);
  }
  int index = static_cast<int>(m->tracks.size());
  t.pid = static_cast<uint16_t>(kFirstPid + index);
  if (video) {
    // 0x06 announces private data, and such tracks use PES id 0xBD in place of the video or audio
    // id.
    t.stream_type = t.codec_id == kCodecH264 ? 0x1B : t.codec_id == kCodecH265 ? 0x24 : t.codec_id == kCodecMpeg4 ? 0x10 : 0x06;
    t.pes_id = t.stream_type == 0x06 ? 0xBD : 0xE0;
  } else {
    t.stream_type = t.codec_id == kCodecAac ? 0x0F : t.codec_id == kCodecMp3 ? 0x03 : 0x06;
    t.pes_id = t.stream_type == 0x06 ? 0xBD : 0xC0;
  }
  // This can move the tracks in memory, so pointers from TrackOf or First must not be kept across
  // an added stream.
  m->tracks.push_back(std::move(t));
  // The PCR rides on the first video track, else on the first track.
  if (m->pcr_track < 0 || (video && m->tracks[static_cast<size_t>(m->pcr_track)].codec_type != 1)) {
    m->pcr_track = index;
  }
  // The next TS frame then brings a PMT that lists the new track.
  m->tables_due = true;
  return index;
}

int MuxerWriteHeader(Muxer* m, MuxOutput* out) {
  if (m == nullptr || out == nullptr) return kErrArg;
  std::string bytes;
  if (m->kind == kMuxTs) {
    if (!m->tracks.empty()) {
      m->Tables(&bytes);
      m->tables_due = false;
    }
  } else if (!m->tag_bodies) {
    bool video = m->First(1) != nullptr;
    bool audio = m->First(2) != nullptr;
    bytes = std::string("FLV\x01", 4);
    // Bit 2 announces audio and bit 0 video, so a file with both has 5.
    bytes.push_back(static_cast<char>((audio ? 4 : 0) | (video ? 1 : 0)));
    Put32(bytes, 9);
    Put32(bytes, 0);  // size of the tag before the first
  }
  return Emit(out, bytes);
}

int MuxerWriteFrame(Muxer* m, const Frame* f, MuxOutput* out) {
  if (m == nullptr || f == nullptr || out == nullptr || f->size < 0 || (f->size > 0 && f->data == nullptr)) {
    return kErrArg;
  }
  Track* t = m->TrackOf(f->stream_index);
  if (t == nullptr) return kErrNoTrack;
  m->Learn(*t, f->data, static_cast<size_t>(f->size));
  std::string bytes;
  if (m->kind == kMuxTs) {
    m->TsFrame(*t, *f, &bytes);
  } else {
    uint32_t ts = static_cast<uint32_t>(m->Clock(f->timestamp));
    t->time = ts;
    uint8_t type = t->codec_type == 1 ? 9 : 8;
    // Tried on each frame until a configuration is known, then written once with the timestamp of
    // the frame it precedes. For MP3 and G.711 the body stays empty and no such tag appears.
    if (!t->config_written) {
      std::string config = m->ConfigBody(*t);
      if (!config.empty()) {
        Muxer::FlvTag(&bytes, type, ts, config);
        t->config_written = true;
      }
    }
    std::string body;
    m->TagBody(*t, *f, &body);
    Muxer::FlvTag(&bytes, type, ts, body);
  }
  return Emit(out, bytes);
}

int MuxerWriteTrailer(Muxer* m, MuxOutput* out) {
  if (m == nullptr || out == nullptr) return kErrArg;
  return Emit(out, std::string());
}

// Shares Learn, Clock and TagBody with MuxerWriteFrame but adds no tag header and no
// configuration; the caller fetches that through MuxerCodecConfig.
int MuxerTagBody(Muxer* m, const Frame* f, MuxOutput* out) {
  if (m == nullptr || f == nullptr || out == nullptr || m->kind != kMuxFlv || f->size < 0 ||
      (f->size > 0 && f->data == nullptr)) {
    return kErrArg;
  }
  Track* t = m->TrackOf(f->stream_index);
  if (t == nullptr) return kErrNoTrack;
  m->Learn(*t, f->data, static_cast<size_t>(f->size));
  t->time = static_cast<uint32_t>(m->Clock(f->timestamp));
  std::string body;
  m->TagBody(*t, *f, &body);
  return Emit(out, body);
}

uint32_t MuxerTagTime(Muxer* m, const Frame* f) {
  if (m == nullptr || f == nullptr || m->kind != kMuxFlv || f->size < 0 || (f->size > 0 && f->data == nullptr)) {
    return 0;
  }
  Track* t = m->TrackOf(f->stream_index);
  if (t == nullptr) return 0;
  // Only frames of kind 2 are searched, which lets MuxerCodecConfig answer on this muxer although
  // it builds no bodies.
  if (f->frame_kind == 2) m->Learn(*t, f->data, static_cast<size_t>(f->size));
  t->time = static_cast<uint32_t>(m->Clock(f->timestamp));
  return t->time;
}

// A missing track or unknown configuration is a success with size 0, so callers must check the
// size as well as the result.
int MuxerCodecConfig(Muxer* m, int media_type, MuxOutput* out) {
  if (m == nullptr || out == nullptr || m->kind != kMuxFlv || (media_type != 1 && media_type != 2)) return kErrArg;
  const Track* t = m->First(media_type);
  return Emit(out, t == nullptr ? std::string() : m->ConfigBody(*t));
}

uint32_t MuxerTrackTime(const Muxer* m, int track) {
  if (m == nullptr || track < 0 || static_cast<size_t>(track) >= m->tracks.size()) return 0;
  return m->tracks[static_cast<size_t>(track)].time;
}

}  // namespace recfile
