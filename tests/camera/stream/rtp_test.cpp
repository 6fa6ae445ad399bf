// RTP packetizer and program-stream packer: packets checked byte by byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "camera/stream/rtp/aac.h"
#include "camera/stream/rtp/nal.h"
#include "camera/stream/rtp/packetizer.h"
#include "camera/stream/rtp/ps_packer.h"

namespace {

using namespace pellium::rtp;
using Bytes = std::vector<uint8_t>;

struct Capture {
  std::vector<Bytes> packets;
  int fail_after = -1;  // fail the write with this many packets taken
  static int Write(void* user, uint8_t* p, size_t n) {
    auto* c = static_cast<Capture*>(user);
    if (c->fail_after >= 0 && static_cast<int>(c->packets.size()) >= c->fail_after) return -32;
    p[-4] = '$';  // the room in front of a packet is writable
    c->packets.emplace_back(p, p + n);
    return 0;
  }
  Output out(int size = kDefaultPacketSize) { return Output{size, &Capture::Write, this}; }
};

TrackInfo Video(int codec) {
  TrackInfo t;
  t.codec_type = 1;
  t.codec_id = codec;
  return t;
}

TrackInfo Audio(int codec, int rate, int channels) {
  TrackInfo t;
  t.codec_type = 2;
  t.codec_id = codec;
  t.sample_rate = rate;
  t.channels = channels;
  return t;
}

Bytes Nal(std::initializer_list<uint8_t> head, size_t size, uint8_t fill = 0xAB) {
  Bytes n(head);
  while (n.size() < size) n.push_back(static_cast<uint8_t>(fill + n.size()));
  return n;
}

Bytes AnnexB(const std::vector<Bytes>& nals, size_t start_code = 4) {
  Bytes out;
  for (const auto& n : nals) {
    if (start_code == 4) out.push_back(0);
    out.insert(out.end(), {0, 0, 1});
    out.insert(out.end(), n.begin(), n.end());
  }
  return out;
}

bool Marker(const Bytes& p) { return (p[1] & 0x80) != 0; }
int Pt(const Bytes& p) { return p[1] & 0x7f; }
uint16_t Seq(const Bytes& p) { return static_cast<uint16_t>(p[2] << 8 | p[3]); }
uint32_t Ts(const Bytes& p) { return uint32_t(p[4]) << 24 | uint32_t(p[5]) << 16 | uint32_t(p[6]) << 8 | p[7]; }
Bytes Payload(const Bytes& p) { return Bytes(p.begin() + 12, p.end()); }

std::string Hex(const Bytes& b, size_t from = 0, size_t n = std::string::npos) {
  std::string s;
  char buf[3];
  for (size_t i = from; i < b.size() && i - from < n; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", b[i]);
    s += buf;
  }
  return s;
}

TEST(RtpHeader, PayloadTypesFollowTheStaticTableAndTheClockRule) {
  struct Case { TrackInfo t; int pt; } cases[] = {
      {Video(1), 26}, {Video(5), 96}, {Video(7), 96}, {Video(4), 96},
      {Audio(2, 8000, 1), 8}, {Audio(3, 8000, 1), 0}, {Audio(2, 16000, 1), 97},
      {Audio(0, 44100, 1), 11}, {Audio(0, 44100, 2), 97}, {Audio(7, 48000, 2), 97},
      {Audio(6, 44100, 2), 97}, {Audio(11, 8000, 1), 18},
  };
  for (const auto& c : cases)
    EXPECT_EQ(track_payload_type(c.t), c.pt) << c.t.codec_type << "/" << c.t.codec_id << "@" << c.t.sample_rate;
}

TEST(RtpHeader, HeaderStepRefusesCodecsAndSizesItCannotCarry) {
  Capture c;
  Packetizer p;
  EXPECT_LT(p.write_header(Video(6), Mode::Rtp, c.out()), 0);          // H.263
  EXPECT_LT(p.write_header(Audio(8, 8000, 1), Mode::Rtp, c.out()), 0);  // AMR
  EXPECT_LT(p.write_header(Audio(2, 0, 1), Mode::Rtp, c.out()), 0);     // no clock
  EXPECT_LT(p.write_header(Video(5), Mode::Rtp, c.out(12)), 0);
  EXPECT_LT(p.write_packet(Bytes(10).data(), 10, 0), 0);  // nothing set up
  p.set_max_packet_size(600);
  ASSERT_EQ(p.write_header(Video(5), Mode::Rtp, c.out(1472)), 0);
  EXPECT_EQ(p.max_packet_size(), 600);  // the smaller of the two
  ASSERT_EQ(p.write_header(Audio(7, 44100, 2), Mode::Rtp, c.out()), 0);
  EXPECT_EQ(p.track().time_base_den, 44100);
  ASSERT_EQ(p.write_header(Audio(6, 44100, 2), Mode::Rtp, c.out()), 0);
  EXPECT_EQ(p.track().time_base_den, 90000);  // MP3 keeps the 90 kHz clock
  p.set_max_packet_size(0);
  ASSERT_EQ(p.write_header(Video(1), Mode::TsInRtp, c.out()), 0);
  EXPECT_EQ(p.payload_type(), 33);
  EXPECT_EQ(p.max_payload(), 1316u);
}

TEST(RtpH264, IdrFrameGoesOutAsParameterSetsThenFragmentedSliceWithOneMarker) {
  Capture c;
  Packetizer p;
  ASSERT_EQ(p.write_header(Video(5), Mode::Rtp, c.out(), 0x11223344), 0);
  Bytes sps = Nal({0x67, 0x42, 0xc0, 0x1e}, 12), pps = Nal({0x68, 0xce}, 5), idr = Nal({0x65}, 3000);
  Bytes frame = AnnexB({sps, pps, idr});
  ASSERT_EQ(p.write_packet(frame.data(), frame.size(), 4500000000LL), 0);  // beyond 32 bits
  ASSERT_EQ(c.packets.size(), 5u);
  EXPECT_EQ(Payload(c.packets[0]), sps);
  EXPECT_EQ(Payload(c.packets[1]), pps);
  Bytes joined = {0x65};
  for (size_t i = 0; i < c.packets.size(); ++i) {
    const Bytes& pk = c.packets[i];
    EXPECT_EQ(pk[0], 0x80);
    EXPECT_EQ(Pt(pk), 96);
    EXPECT_EQ(Seq(pk), i);
    EXPECT_EQ(Ts(pk), static_cast<uint32_t>(4500000000ULL));
    EXPECT_EQ(Hex(pk, 8, 4), "11223344");
    EXPECT_EQ(Marker(pk), i == 4);
    if (i >= 2) {
      EXPECT_EQ(pk[12], (0x65 & 0x60) | 28);
      EXPECT_EQ(pk[13], 5 | (i == 2 ? 0x80 : 0) | (i == 4 ? 0x40 : 0));
      joined.insert(joined.end(), pk.begin() + 14, pk.end());
    }
  }
  EXPECT_EQ(c.packets[2].size(), 1472u);
  EXPECT_EQ(joined, idr);
}

TEST(RtpH264, ThreeThousandByteSliceMakesThreeFuAPacketsWithTheEndOnTheLast) {
  Capture c;
  Packetizer p;
  ASSERT_EQ(p.write_header(Video(5), Mode::Rtp, c.out()), 0);
  Bytes frame = AnnexB({Nal({0x61}, 3000)});
  ASSERT_EQ(p.write_packet(frame.data(), frame.size(), 90), 0);
  ASSERT_EQ(c.packets.size(), 3u);
  std::vector<size_t> sizes = {1472, 1472, 12 + 2 + 2999 - 2 * 1458};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(c.packets[i].size(), sizes[i]);
    EXPECT_EQ(c.packets[i][12], 0x7c);  // NRI 3, type 28
    EXPECT_EQ(c.packets[i][13] & 0xC0, i == 0 ? 0x80 : i == 2 ? 0x40 : 0);
    EXPECT_EQ(Marker(c.packets[i]), i == 2);
  }
}

TEST(RtpH264, EachSliceOfAMultiSliceFrameIsItsOwnNalUnit) {
  // Three-byte start codes and two slices of one picture: no NAL unit may carry a start
  // code inside it, and only the last slice closes the access unit.
  Capture c;
  Packetizer p;
  ASSERT_EQ(p.write_header(Video(5), Mode::Rtp, c.out()), 0);
  Bytes a = Nal({0x41, 0x9a}, 40), b = Nal({0x41, 0x9b}, 30);
  Bytes frame = AnnexB({a, b}, 3);
  frame.push_back(0);  // trailing zero byte
  ASSERT_EQ(p.write_packet(frame.data(), frame.size(), 0), 0);
  ASSERT_EQ(c.packets.size(), 2u);
  EXPECT_EQ(Payload(c.packets[0]), a);
  EXPECT_EQ(Payload(c.packets[1]), b);
  EXPECT_FALSE(Marker(c.packets[0]));
  EXPECT_TRUE(Marker(c.packets[1]));
  Bytes none = {1, 2, 3, 4};
  EXPECT_EQ(p.write_packet(none.data(), none.size(), 0), kErrInvalid);
}

TEST(RtpH265, IdrSliceIsFragmentedWithType49Headers) {
  Capture c;
  Packetizer p;
  ASSERT_EQ(p.write_header(Video(7), Mode::Rtp, c.out(1000)), 0);
  Bytes vps = Nal({0x40, 0x01}, 20), idr = Nal({0x26, 0x01}, 2500);
  Bytes frame = AnnexB({vps, idr});
  ASSERT_EQ(p.write_packet(frame.data(), frame.size(), 0), 0);
  ASSERT_EQ(c.packets.size(), 4u);  // VPS, then 2498 bytes in 985-byte fragments
  EXPECT_EQ(Payload(c.packets[0]), vps);
  Bytes joined = {0x26, 0x01};
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(Hex(c.packets[i], 12, 3), i == 1 ? "620193" : i == 3 ? "620153" : "620113");
    EXPECT_EQ(Marker(c.packets[i]), i == 3);
    joined.insert(joined.end(), c.packets[i].begin() + 15, c.packets[i].end());
  }
  EXPECT_EQ(joined, idr);
}

Bytes Adts(size_t payload, uint8_t fill, bool crc = false) {
  size_t len = payload + (crc ? 9 : 7);
  Bytes f = {0xFF, static_cast<uint8_t>(crc ? 0xF0 : 0xF1), 0x4C, static_cast<uint8_t>(0x80 | ((len >> 11) & 3)),
             static_cast<uint8_t>(len >> 3), static_cast<uint8_t>(((len & 7) << 5) | 0x1F), 0xFC};
  if (crc) f.insert(f.end(), {0xAA, 0xBB});
  f.insert(f.end(), payload, fill);
  return f;
}

TEST(RtpAac, AdtsIsStrippedAndUnitsAreGatheredFiveAPacket) {
  Capture c;
  Packetizer p;
  ASSERT_EQ(p.write_header(Audio(7, 48000, 2), Mode::Rtp, c.out()), 0);
  for (int i = 0; i < 6; ++i) {
    Bytes f = Adts(100 + i, static_cast<uint8_t>(i), i == 1);
    ASSERT_EQ(p.write_packet(f.data(), f.size(), 1024 * i), 0);
  }
  // The sixth unit sends the five waiting ones, with the first unit's timestamp.
  ASSERT_EQ(c.packets.size(), 1u);
  const Bytes& pk = c.packets[0];
  EXPECT_TRUE(Marker(pk));
  EXPECT_EQ(Pt(pk), 97);
  EXPECT_EQ(Ts(pk), 0u);
  EXPECT_EQ(Hex(pk, 12, 12), "0050" "0320" "0328" "0330" "0338" "0340");
  ASSERT_EQ(pk.size(), 12 + 12 + 100 + 101 + 102 + 103 + 104u);
  EXPECT_EQ(pk[24], 0);
  EXPECT_EQ(pk[24 + 100], 1);  // the CRC of the second header went with the header
}

TEST(RtpAac, LargeUnitIsSentAloneInFragmentsAfterTheWaitingOnes) {
  Capture c;
  Packetizer p;
  ASSERT_EQ(p.write_header(Audio(7, 48000, 2), Mode::Rtp, c.out(512)), 0);
  Bytes small = Adts(50, 1), big = Adts(1200, 2);
  ASSERT_EQ(p.write_packet(small.data(), small.size(), 0), 0);
  ASSERT_EQ(p.write_packet(big.data(), big.size(), 1024), 0);
  ASSERT_EQ(c.packets.size(), 4u);  // the waiting unit, then 496 + 496 + 208
  EXPECT_EQ(c.packets[0].size(), 12 + 4 + 50u);
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(Hex(c.packets[i], 12, 4), "0010" "2580");  // full size 1200 in every fragment
    EXPECT_EQ(Ts(c.packets[i]), 1024u);
    EXPECT_EQ(Marker(c.packets[i]), i == 3);
  }
  EXPECT_EQ(c.packets[3].size(), 12 + 4 + 1200 - 2 * 496u);
}

TEST(RtpSamples, G711GoesOutInWholeGroupsWithAdvancingTimestamps) {
  Capture c;
  Packetizer p;
  ASSERT_EQ(p.write_header(Audio(2, 8000, 2), Mode::Rtp, c.out(113)), 0);  // 101 bytes of payload
  Bytes f(250, 0xD5);
  ASSERT_EQ(p.write_packet(f.data(), f.size(), 800), 0);
  ASSERT_EQ(c.packets.size(), 3u);
  std::vector<size_t> sizes = {100, 100, 50};
  std::vector<uint32_t> ts = {800, 850, 900};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Payload(c.packets[i]).size(), sizes[i]);
    EXPECT_EQ(Ts(c.packets[i]), ts[i]);
    EXPECT_FALSE(Marker(c.packets[i]));
    EXPECT_EQ(Pt(c.packets[i]), 8);
  }
  Bytes odd(251, 0xD5);
  EXPECT_EQ(p.write_packet(odd.data(), odd.size(), 0), kErrInvalid);
  EXPECT_EQ(c.packets.size(), 3u);
}

TEST(RtpMp3, FramesAreGatheredUntilTheNextWouldOverflow) {
  Capture c;
  Packetizer p;
  ASSERT_EQ(p.write_header(Audio(6, 44100, 2), Mode::Rtp, c.out(12 + 4 + 1000)), 0);
  Bytes f(400, 0x11);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(p.write_packet(f.data(), f.size(), 2351 * i), 0);
  ASSERT_EQ(c.packets.size(), 1u);  // two frames, sent when the third did not fit
  EXPECT_EQ(Payload(c.packets[0]).size(), 4 + 800u);
  EXPECT_EQ(Hex(c.packets[0], 12, 4), "00000000");
  EXPECT_EQ(Ts(c.packets[0]), 0u);
  Bytes big(2500, 0x22);
  ASSERT_EQ(p.write_packet(big.data(), big.size(), 9000), 0);
  ASSERT_EQ(c.packets.size(), 5u);  // the waiting frame, then 1000 + 1000 + 500
  EXPECT_EQ(Ts(c.packets[1]), 2351u * 2);
  EXPECT_EQ(Hex(c.packets[3], 12, 4), "000003e8");
  EXPECT_EQ(Hex(c.packets[4], 12, 4), "000007d0");
}

Bytes Jpeg(bool standard_dht, int chroma_sampling = 0x11) {
  Bytes j = {0xFF, 0xD8};
  j.insert(j.end(), {0xFF, 0xDB, 0x00, 0x84});  // two tables
  for (int t = 0; t < 2; ++t) {
    j.push_back(static_cast<uint8_t>(t));
    for (int i = 0; i < 64; ++i) j.push_back(static_cast<uint8_t>(t * 64 + i + 1));
  }
  j.insert(j.end(), {0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x20, 0x03, 0x01, 0x22, 0x00, 0x02,
                     static_cast<uint8_t>(chroma_sampling), 0x01, 0x03, 0x11, 0x01});
  // DC luminance table of the standard, or the same with one value changed.
  j.insert(j.end(), {0xFF, 0xC4, 0x00, 0x1F, 0x00, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0});
  for (int v = 0; v < 12; ++v) j.push_back(static_cast<uint8_t>(standard_dht || v != 11 ? v : 12));
  j.insert(j.end(), {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00});
  for (int i = 0; i < 1500; ++i) j.push_back(static_cast<uint8_t>(i % 250));
  j.insert(j.end(), {0xFF, 0xD9});
  return j;
}

TEST(RtpJpeg, ScanIsSentWithTheHeaderAndTheTablesInTheFirstPacket) {
  Capture c;
  Packetizer p;
  TrackInfo t = Video(1);
  t.width = 32;
  t.height = 16;
  ASSERT_EQ(p.write_header(t, Mode::Rtp, c.out(1000)), 0);
  Bytes j = Jpeg(true);
  ASSERT_EQ(p.write_packet(j.data(), j.size(), 0), 0);
  ASSERT_EQ(c.packets.size(), 2u);
  EXPECT_EQ(Pt(c.packets[0]), 26);
  EXPECT_EQ(Hex(c.packets[0], 12, 12), "00000000" "01ff0402" "00000080");
  EXPECT_EQ(c.packets[0][24], 1);        // first value of table 0
  EXPECT_EQ(c.packets[0][24 + 64], 65);  // first value of table 1
  EXPECT_EQ(Hex(c.packets[1], 12, 8), "00000350" "01ff0402");  // offset 988 - 140 = 848
  EXPECT_TRUE(Marker(c.packets[1]));
  EXPECT_EQ(c.packets[1].size(), 12 + 8 + 1500 - 848u);
  EXPECT_EQ(c.packets[1].back(), (1499 % 250));  // the end-of-image marker is not sent
}

TEST(RtpJpeg, FramesOutsideThePayloadFormatAreNotSent) {
  Capture c;
  Packetizer p;
  ASSERT_EQ(p.write_header(Video(1), Mode::Rtp, c.out()), 0);
  for (const Bytes& j : {Jpeg(false), Jpeg(true, 0x21), Bytes{0xFF, 0xD8, 0xFF, 0xD9}}) {
    EXPECT_EQ(p.write_packet(j.data(), j.size(), 0), kErrInvalid);
  }
  EXPECT_TRUE(c.packets.empty());
}

TEST(RtpTs, RawModeSendsWholeTsPacketsWithoutRtpHeader) {
  Capture c;
  Packetizer p;
  ASSERT_EQ(p.write_header(Video(5), Mode::RawTs, c.out()), 0);
  Bytes ts(1316 + 100, 0x47);
  ASSERT_EQ(p.write_packet(ts.data(), ts.size(), 0), 0);
  ASSERT_EQ(c.packets.size(), 1u);
  EXPECT_EQ(c.packets[0].size(), 1316u);
  EXPECT_EQ(c.packets[0][0], 0x47);

  Capture r;
  Packetizer q;
  ASSERT_EQ(q.write_header(Video(5), Mode::TsInRtp, r.out()), 0);
  Bytes four(4 * 188, 0x47);
  ASSERT_EQ(q.write_packet(four.data(), four.size(), 100), 0);
  EXPECT_TRUE(r.packets.empty());  // waits for a full payload
  ASSERT_EQ(q.write_packet(four.data(), four.size(), 200), 0);
  ASSERT_EQ(r.packets.size(), 1u);
  EXPECT_EQ(r.packets[0].size(), 12 + 1316u);
  EXPECT_EQ(Pt(r.packets[0]), 33);
  EXPECT_FALSE(Marker(r.packets[0]));
}

TEST(RtpOutput, AFailedWriteEndsTheFrameAndIsReported) {
  Capture c;
  c.fail_after = 1;
  Packetizer p;
  ASSERT_EQ(p.write_header(Video(5), Mode::Rtp, c.out()), 0);
  Bytes frame = AnnexB({Nal({0x65}, 5000)});
  EXPECT_EQ(p.write_packet(frame.data(), frame.size(), 0), -32);
  EXPECT_EQ(c.packets.size(), 1u);
  EXPECT_TRUE(p.output_failed());
}

TEST(ProgramStream, CrcIsTheMpeg2Crc) {
  const char* check = "123456789";
  EXPECT_EQ(crc32_mpeg2(reinterpret_cast<const uint8_t*>(check), 9), 0x0376E6E7u);
  Bytes psm;
  ps_program_stream_map(psm);
  ASSERT_EQ(psm.size(), kPsmBytes);
  EXPECT_EQ(Hex(psm, 0, 26), "000001bc0018e1ff0000000e1be000060a04656e6700" "90c00000");
  // Running the CRC over the whole map, CRC included, leaves zero.
  EXPECT_EQ(crc32_mpeg2(psm.data(), psm.size()), 0u);
}

TEST(ProgramStream, HeadersAreLaidOutBitForBit) {
  Bytes pack;
  ps_pack_header(pack, 0, 1);
  EXPECT_EQ(Hex(pack), "000001ba" "440004000401" "000003" "fe" "ffff" "00000001");
  Bytes sys;
  ps_system_header(sys);
  EXPECT_EQ(Hex(sys), "000001bb000c" "8fa001" "fc" "e3" "ff" "b9e0c8" "b8c008");
  Bytes pes;
  ps_video_pes_header(pes, 90000, 1000);  // 0x15f90
  EXPECT_EQ(Hex(pes), "000001e003f5" "84c00a" "310005bf21" "110005bf21");
  uint8_t audio[kAudioPesHeaderBytes];
  ps_audio_pes_header(audio, 8000, 160);
  EXPECT_EQ(Hex(Bytes(audio, audio + sizeof audio)), "000001c000a8" "888005" "2100013e81");
}

TEST(ProgramStream, IdrUnitCarriesSystemHeaderAndMapAndIsCutIntoRtp) {
  Capture c;
  Packetizer p;
  ASSERT_EQ(p.write_header(Video(5), Mode::PsInRtp, c.out()), 0);
  Bytes frame = AnnexB({Nal({0x67}, 10), Nal({0x65}, 70000)});
  ASSERT_EQ(p.write_packet(frame.data(), frame.size(), 3600), 0);
  Bytes unit;
  for (const auto& pk : c.packets) unit.insert(unit.end(), pk.begin() + 12, pk.end());
  for (size_t i = 0; i < c.packets.size(); ++i) EXPECT_EQ(Marker(c.packets[i]), i + 1 == c.packets.size());
  size_t es = frame.size();
  ASSERT_EQ(unit.size(), kPackHeaderBytes + kSystemHeaderBytes + kPsmBytes + 2 * kVideoPesHeaderBytes + es);
  EXPECT_EQ(Hex(unit, 16, 4), "00000000");  // first unit
  EXPECT_EQ(Hex(unit, 20, 4), "000001bb");
  EXPECT_EQ(Hex(unit, 38, 4), "000001bc");
  EXPECT_EQ(Hex(unit, 68, 6), "000001e0f00d");  // 13 header bytes after the length, 61440 of data
  size_t second_pes = 68 + kVideoPesHeaderBytes + kVideoPesMaxPayload;
  EXPECT_EQ(Hex(unit, second_pes, 4), "000001e0");
  EXPECT_EQ(Bytes(unit.begin() + 68 + 19, unit.begin() + 68 + 19 + 14), Bytes(frame.begin(), frame.begin() + 14));

  // A non-IDR unit has only the pack header in front, with the counter grown.
  c.packets.clear();
  Bytes p_frame = AnnexB({Nal({0x41}, 100)});
  ASSERT_EQ(p.write_packet(p_frame.data(), p_frame.size(), 7200), 0);
  ASSERT_EQ(c.packets.size(), 1u);
  EXPECT_EQ(Hex(c.packets[0], 12 + 16, 8), "00000001000001e0");
}

TEST(ProgramStream, AudioStartsWithAPesHeaderAndContinuesInWholeGroups) {
  Capture c;
  Packetizer p;
  ASSERT_EQ(p.write_header(Audio(3, 8000, 1), Mode::PsInRtp, c.out(12 + 114)), 0);
  Bytes f(300, 0x7F);
  ASSERT_EQ(p.write_packet(f.data(), f.size(), 8000), 0);
  ASSERT_EQ(c.packets.size(), 3u);
  EXPECT_EQ(Hex(c.packets[0], 12, 6), "000001c00134");  // 300 + 8
  EXPECT_EQ(Payload(c.packets[0]).size(), 114u);
  EXPECT_EQ(Ts(c.packets[1]), 8100u);  // after 100 samples
  EXPECT_EQ(Payload(c.packets[1]).size(), 114u);
  EXPECT_EQ(Ts(c.packets[2]), 8214u);
  EXPECT_EQ(Payload(c.packets[2]).size(), 86u);
}

TEST(AacConfig, MadeFromRateAndChannelsOrFromAnAdtsHeader) {
  EXPECT_EQ(aac_config_from_params(48000, 2), (Bytes{0x11, 0x90}));
  EXPECT_EQ(aac_config_from_params(44100, 1), (Bytes{0x12, 0x08}));
  EXPECT_EQ(aac_config_from_params(50000, 2).size(), 5u);  // explicit rate
  EXPECT_TRUE(aac_config_from_params(0, 2).empty());
  Bytes adts = Adts(10, 0);  // 48 kHz stereo LC
  EXPECT_EQ(aac_track_config(adts.data(), adts.size(), 0, 0), (Bytes{0x11, 0x90}));
  Bytes asc = {0x13, 0x10};
  EXPECT_EQ(aac_track_config(asc.data(), asc.size(), 48000, 2), asc);
}

}  // namespace
