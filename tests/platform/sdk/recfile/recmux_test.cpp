// Muxer half of the recording-file library: codec configurations, FLV tag bodies, MPEG-TS
// packets, and whole files read back by ffprobe.
#include "platform/sdk/recfile/recmux.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/sdk/recfile/codec_config.h"
#include "testing/fakecamera/FixtureMedia.h"
#include "testing/support/TempDir.h"

using namespace recfile;
namespace cc = recfile::codec;

namespace {

std::vector<uint8_t> B(std::initializer_list<int> v) {
  std::vector<uint8_t> out;
  for (int x : v) out.push_back(static_cast<uint8_t>(x));
  return out;
}

// Copies the output and frees the buffer the muxer allocated. The pointer is cleared but the size
// is not, so call it once for each filled output.
std::string Take(MuxOutput& o) {
  std::string s(reinterpret_cast<char*>(o.data), static_cast<size_t>(o.size));
  free(o.data);
  o.data = nullptr;
  return s;
}

// The extra data is borrowed, not copied: the vector must outlive the use of the result.
StreamInfo Info(int number, int type, int codec, int rate = 0, int channels = 0,
                const std::vector<uint8_t>* extra = nullptr) {
  StreamInfo si{};
  si.stream_number = number;
  si.codec_type = type;
  si.codec_id = codec;
  si.sample_rate = rate;
  si.channels = channels;
  si.width = 320;
  si.height = 240;
  if (extra != nullptr) {
    si.extradata = extra->data();
    si.extradata_size = static_cast<int32_t>(extra->size());
  }
  return si;
}

// The frame points into data, so the string must stay alive and unchanged until the muxer call is
// done.
Frame MakeFrame(int stream, int media, int kind, uint32_t ts, std::string& data) {
  Frame f{};
  f.stream_index = stream;
  f.media_type = media;
  f.frame_kind = kind;
  f.timestamp = ts;
  f.data = reinterpret_cast<uint8_t*>(data.data());
  f.size = static_cast<int32_t>(data.size());
  return f;
}

// The low five bits of the first byte give the H.264 unit type: 7 for the SPS, 8 for the PPS, 5
// for the key picture. The lengths are spelled out because kIdr holds a zero byte.
const std::string kSps("\x67\x42\xC0\x1E\xDA\x02\x80\xBF", 8);
const std::string kPps("\x68\xCE\x3C\x80", 4);
const std::string kIdr("\x65\x88\x84\x00\x33", 5);
std::string AnnexB(std::initializer_list<std::string> nals, bool short_codes = false) {
  std::string out;
  for (const auto& n : nals) out += (short_codes ? std::string("\0\0\1", 3) : std::string("\0\0\0\1", 4)) + n;
  return out;
}

}  // namespace

TEST(CodecConfig, AacConfigurationsAndAdts) {
  // asc packs 5 bits of object type, 4 of rate index and 4 of channels. For 48000 Hz stereo that
  // is 00010 0011 0010 and three zero bits, or 11 90. 50000 Hz has no index, so index 15 is
  // followed by the rate itself in 24 bits, which makes five bytes. A rate of 0 gives no
  // configuration.
  struct Case {
    int rate, channels;
    std::vector<uint8_t> asc;
  } cases[] = {
      {48000, 2, B({0x11, 0x90})}, {44100, 2, B({0x12, 0x10})}, {8000, 1, B({0x15, 0x88})},
      {16000, 1, B({0x14, 0x08})}, {50000, 2, B({0x17, 0x80, 0x61, 0xA8, 0x10})}, {0, 2, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cc::AacConfigFromParams(c.rate, c.channels), c.asc) << c.rate;
    uint8_t adts[7];
    // ADTS has room for the rate index only, so two-byte configurations survive the round trip
    // while the five-byte and the empty one are refused.
    if (c.asc.size() == 2) {
      ASSERT_TRUE(cc::BuildAdts(c.asc, 100, adts));
      EXPECT_EQ(cc::AacConfigFromAdts(adts, 7), c.asc) << c.rate;
    } else {
      EXPECT_FALSE(cc::BuildAdts(c.asc, 100, adts)) << c.rate;
    }
  }
  // 100 bytes of AAC at 48 kHz stereo: the well-known header bytes.
  uint8_t adts[7];
  ASSERT_TRUE(cc::BuildAdts(B({0x11, 0x90}), 100, adts));
  // The frame length counts the header: 107 is split over three bytes, with 107 >> 3 = 0x0D in the
  // fifth and the low three bits, 011, on top of 0x7F.
  EXPECT_EQ(std::vector<uint8_t>(adts, adts + 7), B({0xFF, 0xF1, 0x4C, 0x80, 0x0D, 0x7F, 0xFC}));
  size_t h = 0;
  // 0xF0 in place of 0xF1 clears the "no CRC" bit, so two CRC bytes follow and the header is 9
  // bytes long; 8 bytes are then too few to accept.
  const uint8_t with_crc[9] = {0xFF, 0xF0, 0x4C, 0x80, 0x0D, 0x7F, 0xFC, 0, 0};
  EXPECT_TRUE(cc::IsAdts(with_crc, 9, &h));
  EXPECT_EQ(h, 9u);
  EXPECT_FALSE(cc::IsAdts(with_crc, 8, &h));
}

TEST(CodecConfig, AnnexBUnitsAndAvcRecords) {
  // Mixes three- and four-byte start codes, with bytes before the first code and zeros after the
  // last unit; neither may end up in a unit.
  std::string au = "junk" + AnnexB({kSps}, true) + AnnexB({kPps, kIdr}) + std::string("\0\0", 2);
  auto nals = cc::SplitAnnexB(reinterpret_cast<const uint8_t*>(au.data()), au.size());
  ASSERT_EQ(nals.size(), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(nals[2].data), nals[2].size), kIdr);

  std::string avcc;
  cc::AnnexBToLengthPrefixed(reinterpret_cast<const uint8_t*>(au.data()), au.size(), &avcc);
  EXPECT_EQ(avcc, std::string("\0\0\0\x08", 4) + kSps + std::string("\0\0\0\x04", 4) + kPps +
                      std::string("\0\0\0\x05", 4) + kIdr);

  std::vector<uint8_t> sps(kSps.begin(), kSps.end()), pps(kPps.begin(), kPps.end());
  std::vector<uint8_t> record = cc::BuildAvcC(sps, pps);
  // The record copies profile, compatibility and level from SPS bytes 1 to 3. 0xFF announces
  // four-byte unit lengths, 0xE1 one SPS, and each set follows its 16-bit length.
  std::vector<uint8_t> expect = B({1, 0x42, 0xC0, 0x1E, 0xFF, 0xE1, 0, 8});
  expect.insert(expect.end(), sps.begin(), sps.end());
  expect.insert(expect.end(), {1, 0, 4});
  expect.insert(expect.end(), pps.begin(), pps.end());
  EXPECT_EQ(record, expect);

  // High profile: chroma format 1 and 8-bit depths come from the SPS (id 0: bits 1 010 1 1).
  std::vector<uint8_t> high = B({0x67, 0x64, 0x00, 0x1F, 0xAC, 0xD9});
  std::vector<uint8_t> high_rec = cc::BuildAvcC(high, pps);
  ASSERT_GE(high_rec.size(), 4u);
  // Profile 0x64 adds four bytes: chroma format 1 and two depths stored as bits less 8, each under
  // reserved one bits, then a count of 0 extension sets.
  EXPECT_EQ(std::vector<uint8_t>(high_rec.end() - 4, high_rec.end()), B({0xFD, 0xF8, 0xF8, 0x00}));

  // Parameter sets are found in an avcC record and in Annex B extra data alike.
  std::vector<uint8_t> got_sps, got_pps;
  ASSERT_TRUE(cc::ParameterSetsFromExtradata(record.data(), record.size(), &got_sps, &got_pps));
  EXPECT_EQ(got_sps, sps);
  EXPECT_EQ(got_pps, pps);
  std::string annexb = AnnexB({kSps, kPps});
  ASSERT_TRUE(cc::ParameterSetsFromExtradata(reinterpret_cast<const uint8_t*>(annexb.data()), annexb.size(), &got_sps,
                                             &got_pps));
  EXPECT_EQ(got_pps, pps);
  // Keeps the 8 leading bytes and only 2 of the 8 SPS bytes they announce.
  std::vector<uint8_t> cut(record.begin(), record.begin() + 10);  // SPS length beyond the data
  EXPECT_FALSE(cc::ParameterSetsFromExtradata(cut.data(), cut.size(), &got_sps, &got_pps));
}

TEST(FlvTagBodies, FramesConfigurationsAndTimes) {
  Muxer* m = nullptr;
  ASSERT_EQ(MuxerCreate(&m, kMuxFlv, 1), 0);
  StreamInfo v = Info(0, 1, 5), a = Info(1, 2, 7, 48000, 2), h265 = Info(2, 1, 7), amr = Info(3, 2, 8, 8000, 1);
  // The codec id is read together with the type: 7 is refused as video and accepted as audio. A
  // refused stream uses up no track number, so the next two adds return 0 and 1.
  EXPECT_EQ(MuxerAddStream(m, &h265), kErrUnsupported);
  EXPECT_EQ(MuxerAddStream(m, &amr), kErrUnsupported);
  ASSERT_EQ(MuxerAddStream(m, &v), 0);
  ASSERT_EQ(MuxerAddStream(m, &a), 1);
  MuxOutput out{};

  // Before any SPS is seen the video configuration is unknown; AAC's comes from the rate.
  ASSERT_EQ(MuxerCodecConfig(m, 1, &out), 0);
  EXPECT_EQ(out.size, 0);
  ASSERT_EQ(MuxerCodecConfig(m, 2, &out), 0);
  EXPECT_EQ(Take(out), std::string("\xAF\x00\x11\x90", 4));

  std::string key = AnnexB({kSps, kPps, kIdr});
  // The first timestamp sits 16 ms before the 32-bit wrap and becomes time 0 for both tracks.
  Frame f = MakeFrame(0, 1, 2, 0xFFFFFFF0u, key);
  ASSERT_EQ(MuxerTagBody(m, &f, &out), 0);
  std::string body = Take(out);
  EXPECT_EQ(body.substr(0, 5), std::string("\x17\x01\x00\x00\x00", 5));
  // The size is the five-byte tag head plus the unchanged length of the input, because each
  // four-byte start code gives way to a four-byte length.
  EXPECT_EQ(body.size(), 5 + key.size());
  // The key frame carried the parameter sets, so the configuration is now known; the byte after
  // the head is the record's version, 1.
  ASSERT_EQ(MuxerCodecConfig(m, 1, &out), 0);
  std::string config = Take(out);
  EXPECT_EQ(config.substr(0, 5), std::string("\x17\x00\x00\x00\x00", 5));
  EXPECT_EQ(config[5], 1);
  EXPECT_EQ(MuxerTrackTime(m, 0), 0u);

  // ADTS is stripped; the clock follows the frames across the 32-bit wrap.
  std::string aac = std::string("\xFF\xF1\x4C\x80\x01\x5F\xFC", 7) + "abc";
  Frame fa = MakeFrame(1, 2, 3, 0x10, aac);
  ASSERT_EQ(MuxerTagBody(m, &fa, &out), 0);
  EXPECT_EQ(Take(out), std::string("\xAF\x01", 2) + "abc");
  // From 0xFFFFFFF0 to 0x10 is 32 ms once the counter has wrapped.
  EXPECT_EQ(MuxerTrackTime(m, 1), 32u);
  std::string p = AnnexB({std::string("\x41\x9A", 2)});
  Frame fp = MakeFrame(0, 1, 1, 0xFFFFFFE0u, p);  // a little before the first frame
  ASSERT_EQ(MuxerTagBody(m, &fp, &out), 0);
  EXPECT_EQ(static_cast<uint8_t>(Take(out)[0]), 0x27);
  // This frame is 16 ms older than the start; its time is held at 0 instead of wrapping to a huge
  // value.
  EXPECT_EQ(MuxerTrackTime(m, 0), 0u);

  Frame other = MakeFrame(9, 1, 2, 0, key);
  EXPECT_EQ(MuxerTagBody(m, &other, &out), kErrNoTrack);
  MuxerFree(m);
}

TEST(TsMuxer, PacketsTablesAndPesPayload) {
  Muxer* m = nullptr;
  ASSERT_EQ(MuxerCreate(&m, kMuxTs, 0), 0);
  StreamInfo v = Info(0, 1, 5), a = Info(1, 2, 7, 48000, 2);
  // Audio is added first on purpose of order: it gets PID 0x100 and video 0x101, although their
  // stream numbers run the other way. Frames find their track by stream number.
  ASSERT_EQ(MuxerAddStream(m, &a), 0);
  ASSERT_EQ(MuxerAddStream(m, &v), 1);
  MuxOutput out{};
  ASSERT_EQ(MuxerWriteHeader(m, &out), 0);
  std::string ts = Take(out);
  EXPECT_EQ(ts.size(), 2 * 188u);

  std::string key = AnnexB({kSps, kPps, kIdr + std::string(600, 'x')});
  std::string aac_raw(50, 'a');  // no ADTS: the muxer adds one
  std::vector<std::pair<Frame, std::string>> frames;
  Frame fk = MakeFrame(0, 1, 2, 1000, key);
  Frame fa = MakeFrame(1, 2, 3, 1010, aac_raw);
  for (Frame* f : {&fk, &fa}) {
    ASSERT_EQ(MuxerWriteFrame(m, f, &out), 0);
    ts += Take(out);
  }
  MuxerFree(m);

  ASSERT_EQ(ts.size() % 188, 0u);
  // Last continuity counter for each PID; inside this test the name hides the codec namespace
  // alias.
  std::map<int, int> cc;
  std::map<int, std::string> pes;
  int pat = 0, pmt = 0;
  for (size_t at = 0; at < ts.size(); at += 188) {
    const auto* p = reinterpret_cast<const uint8_t*>(ts.data() + at);
    ASSERT_EQ(p[0], 0x47);
    int pid = (p[1] & 0x1F) << 8 | p[2];
    bool pusi = p[1] & 0x40;
    int afc = p[3] >> 4 & 3;
    if (cc.count(pid)) {
      EXPECT_EQ(p[3] & 0x0F, (cc[pid] + 1) & 0x0F) << "pid " << pid;
    }
    cc[pid] = p[3] & 0x0F;
    size_t off = 4;
    // The adaptation field's length byte does not count itself, hence the extra 1.
    if (afc & 2) off += 1 + p[4];
    ASSERT_LE(off, 188u);
    if (pid == 0 || pid == 0x1000) {
      ASSERT_TRUE(pusi);
      // Skips the 4-byte packet header and the pointer byte, taken to be 0. The section length
      // counts what follows its first three bytes, the CRC included.
      const uint8_t* sec = p + 5;
      size_t len = 3 + ((sec[1] & 0x0F) << 8 | sec[2]);
      uint32_t crc = 0xFFFFFFFF;
      for (size_t i = 0; i < len; ++i) {  // the CRC over a section with its CRC is 0
        crc ^= static_cast<uint32_t>(sec[i]) << 24;
        for (int b = 0; b < 8; ++b) crc = crc & 0x80000000 ? crc << 1 ^ 0x04C11DB7 : crc << 1;
      }
      EXPECT_EQ(crc, 0u);
      (pid == 0 ? pat : pmt)++;
      continue;
    }
    if (pusi && p[off] == 0 && (afc & 2) && (p[5] & 0x10)) {  // PCR on the video PID
      EXPECT_EQ(pid, 0x101);
    }
    // Joins the payloads of a PID, so the PES packet can be checked whole however it was cut into
    // packets.
    pes[pid].append(reinterpret_cast<const char*>(p + off), 188 - off);
  }
  EXPECT_EQ(pat, 2);  // up front, and again at the key frame
  EXPECT_EQ(pmt, 2);
  const std::string& video = pes[0x101];
  ASSERT_GE(video.size(), 14u);
  EXPECT_EQ(video.substr(0, 4), std::string("\0\0\1\xE0", 4));
  // PTS: 0 ms plus the 0.7 s delay at 90 kHz.
  const auto* pts = reinterpret_cast<const uint8_t*>(video.data() + 9);
  // The 33-bit PTS is spread over five bytes in groups of 3, 15 and 15 bits, each closed by a
  // marker bit that the masks and shifts drop. The first frame's 1000 counts as 0 ms, and 0.7 s at
  // 90 kHz is 63000.
  int64_t v_pts = (static_cast<int64_t>(pts[0] & 0x0E) << 29) | (pts[1] << 22) | ((pts[2] >> 1) << 15) |
                  (pts[3] << 7) | (pts[4] >> 1);
  EXPECT_EQ(v_pts, 63000);
  // The PES head is 9 bytes plus 5 of PTS. The muxer then puts an access unit delimiter, type 9,
  // before the frame, which keeps its start codes.
  EXPECT_EQ(video.substr(14), std::string("\0\0\0\1\x09\xF0", 6) + key);
  const std::string& audio = pes[0x100];
  ASSERT_GE(audio.size(), 14u + 7);
  EXPECT_EQ(audio.substr(0, 4), std::string("\0\0\1\xC0", 4));
  // The PES length leaves out its first 6 bytes: 8 more of header, 7 of ADTS and 50 of audio, 65
  // in all.
  EXPECT_EQ((static_cast<uint8_t>(audio[4]) << 8 | static_cast<uint8_t>(audio[5])), 8 + 7 + 50);
  EXPECT_EQ(static_cast<uint8_t>(audio[14]), 0xFF);
  EXPECT_EQ(audio.substr(21, 50), aac_raw);
}

// Whole files written from encoded media, read back by an independent demuxer.
TEST(MuxedFiles, FfprobeReadsFlvAndTs) {
  fakecamera::Media media = fakecamera::EncodeFixture(2, 10, 160, 120, true);
  ASSERT_EQ(media.tracks.size(), 2u);
  if (media.tracks[0].codec_id != 5) GTEST_SKIP() << "no H.264 encoder";
  testing_support::TempDir dir;
  for (int kind : {kMuxFlv, kMuxTs}) {
    Muxer* m = nullptr;
    ASSERT_EQ(MuxerCreate(&m, kind, 0), 0);
    for (size_t i = 0; i < media.tracks.size(); ++i) {
      const auto& t = media.tracks[i];
      // No extra data is given, so the muxer has to take the H.264 configuration from the frames.
      StreamInfo si = Info(static_cast<int>(i), t.codec_type, t.codec_id, t.sample_rate, t.channels);
      ASSERT_EQ(MuxerAddStream(m, &si), static_cast<int>(i));
    }
    MuxOutput out{};
    ASSERT_EQ(MuxerWriteHeader(m, &out), 0);
    std::string file = Take(out);
    size_t video = 0, audio = 0;
    for (auto& mf : media.frames) {
      // The shift starts the clock away from zero, as in a stream joined midway.
      Frame f = MakeFrame(mf.stream, mf.media, mf.kind, mf.ts + 5000, mf.data);
      ASSERT_EQ(MuxerWriteFrame(m, &f, &out), 0);
      file += Take(out);
      if (mf.media == 1) {
        ++video;
      } else {
        ++audio;
      }
    }
    MuxerFree(m);
    std::string path = dir.file(kind == kMuxFlv ? "out.flv" : "out.ts");
    testing_support::WriteFile(path, file);
    std::string cmd = "ffprobe -v error -show_entries stream=codec_name:packet=stream_index -of default=nw=1 " + path;
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::map<std::string, size_t> lines;
    char line[256];
    while (fgets(line, sizeof line, p) != nullptr) lines[std::string(line)]++;
    // pclose returns the command's status, so this also fails when ffprobe cannot be run.
    EXPECT_EQ(pclose(p), 0) << path;
    EXPECT_GE(lines["codec_name=h264\n"], 1u) << path;
    EXPECT_GE(lines["codec_name=aac\n"], 1u) << path;
    // Every frame is one packet (the codec configurations are not).
    EXPECT_EQ(lines["stream_index=0\n"] + lines["stream_index=1\n"], video + audio) << path;
    // The demuxer may number the streams in another order than they were added, so the smaller
    // counts are compared; with the sum above that settles both.
    EXPECT_EQ(std::min(lines["stream_index=0\n"], lines["stream_index=1\n"]), std::min(video, audio)) << path;
  }
}
