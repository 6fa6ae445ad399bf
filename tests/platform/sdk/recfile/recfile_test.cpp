// Recording-file reader against files written byte by byte from the documented layout.
#include "platform/sdk/recfile/recfile.h"

#include <gtest/gtest.h>
#include <mbedtls/sha256.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "testing/support/TempDir.h"

namespace {

// Builds a file image in little-endian order whatever the host: u16(0x0102) appends 02 01. put32
// and put64 overwrite bytes that must already be there, for fields known only after later parts
// are written.
struct Bytes {
  std::string s;
  void u8(uint8_t v) { s.push_back(static_cast<char>(v)); }
  void u16(uint16_t v) { u8(v & 0xFF); u8(v >> 8); }
  void u32(uint32_t v) { for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(v >> (8 * i))); }
  void u64(uint64_t v) { u32(static_cast<uint32_t>(v)); u32(static_cast<uint32_t>(v >> 32)); }
  void raw(const std::string& b) { s += b; }
  void put32(size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i)); }
  void put64(size_t at, uint64_t v) { put32(at, static_cast<uint32_t>(v)); put32(at + 4, static_cast<uint32_t>(v >> 32)); }
};

struct TestFrame { uint32_t ts; uint8_t stream, type, kind; std::string data; };

// Writes a recording: a video stream with extra data and an audio stream, frames at 40 ms.
// With finish false the writer "stopped" before the index and the duration were written.
std::string MakeRecording(const std::vector<TestFrame>& frames, bool finish, const char* password = nullptr) {
  Bytes b;
  b.raw("SNRF");
  b.u16(1);
  // The lengths are given because the data starts with zero bytes, where a plain C string would
  // end.
  const std::string extra("\x00\x00\x00\x01\x67\x42", 6), noextra;
  // Header length: 96 fixed bytes, then a 56-byte descriptor for each stream, the first followed
  // by its 6 bytes of extra data, 214 in all. Adding a field above or in desc means changing these
  // numbers and the offsets patched below.
  b.u16(static_cast<uint16_t>(96 + 56 + extra.size() + 56));
  b.u32(2);
  b.u32(password != nullptr ? 1 : 0);
  b.u64(0);  // duration, patched
  b.u64(0);  // index offset, patched
  b.u32(0);  // entries, patched
  b.u32(static_cast<uint32_t>(frames.size()));
  std::string salt(16, 's');
  b.raw(salt);
  uint8_t digest[32] = {};
  if (password != nullptr) {
    // The digest is SHA-256 over the 16 salt bytes followed by the password without its
    // terminator; the last argument, 0, selects SHA-256 rather than SHA-224.
    std::string in = salt + password;
    mbedtls_sha256_ret(reinterpret_cast<const uint8_t*>(in.data()), in.size(), digest, 0);
  }
  b.raw(std::string(reinterpret_cast<char*>(digest), 32));
  b.u64(0);
  auto desc = [&](int type, int codec, int w, int h, int rate, const std::string& ex) {
    b.u32(type); b.u32(codec); b.u32(w); b.u32(h); b.u32(25); b.u32(500000);
    b.u32(rate); b.u32(16); b.u32(2); b.u32(0); b.u64(4000); b.u32(static_cast<uint32_t>(ex.size())); b.u32(0);
    b.raw(ex);
  };
  desc(1, 5, 320, 240, 0, extra);
  desc(2, 7, 0, 0, 48000, noextra);
  struct Idx { uint32_t ts, n; uint64_t off; };
  std::vector<Idx> index;
  uint32_t n = 0;
  for (const auto& f : frames) {
    // Only video key frames are indexed. The offset is taken before the frame header is appended,
    // so it points at the header's first byte, and n counts the frames of both streams.
    if (f.type == 1 && f.kind == 2) index.push_back({f.ts, n, b.s.size()});
    b.u32(0x314d5246); b.u32(f.ts); b.u32(static_cast<uint32_t>(f.data.size()));
    b.u8(f.stream); b.u8(f.type); b.u8(f.kind); b.u8(0);
    b.raw(f.data);
    ++n;
  }
  if (finish) {
    // Must run before "SNIX" is appended, since the present end of the data is where the index
    // block starts.
    b.put64(24, b.s.size());
    b.put32(32, static_cast<uint32_t>(index.size()));
    // The duration is the last timestamp less the first, so a finished recording needs at least
    // one frame.
    b.put64(16, frames.back().ts - frames.front().ts);
    b.raw("SNIX");
    b.u32(static_cast<uint32_t>(index.size()));
    for (auto& e : index) { b.u32(e.ts); b.u32(e.n); b.u64(e.off); }
  }
  return b.s;
}

// 10 s of video at 40 ms with a key frame every second, audio between.
std::vector<TestFrame> TenSeconds() {
  // Gives 250 video frames, 10 of them key frames, and 50 audio frames, 300 in all. Timestamps
  // start at 1000, not 0, so a reader that mixes up file time and time since the start is caught.
  std::vector<TestFrame> f;
  for (uint32_t t = 0; t < 10000; t += 40) {
    f.push_back({1000 + t, 0, 1, static_cast<uint8_t>(t % 1000 == 0 ? 2 : 0), "v" + std::to_string(t)});
    if (t % 200 == 0) f.push_back({1000 + t, 1, 2, 3, "a" + std::to_string(t)});
  }
  return f;
}

// Closes the reader also when a failed ASSERT_ leaves the test early.
struct Opened {
  recfile::RecFile* f = nullptr;
  ~Opened() { recfile::Close(f); }
};

}  // namespace

TEST(RecFile, ReadsStreamsAndFramesInOrder) {
  testing_support::TempDir dir;
  auto frames = TenSeconds();
  testing_support::WriteFile(dir.file("r.rec"), MakeRecording(frames, true));
  Opened o;
  ASSERT_EQ(recfile::Open(&o.f, dir.file("r.rec").c_str(), 1), 0);
  ASSERT_EQ(recfile::StreamCount(o.f), 2);
  recfile::StreamInfo si{};
  ASSERT_EQ(recfile::GetStreamInfo(o.f, 0, &si), 0);
  EXPECT_EQ(si.codec_type, 1);
  EXPECT_EQ(si.codec_id, 5);
  EXPECT_EQ(si.width, 320);
  ASSERT_EQ(si.extradata_size, 6);
  EXPECT_EQ(si.extradata[4], 0x67);
  ASSERT_EQ(recfile::GetStreamInfo(o.f, 1, &si), 0);
  EXPECT_EQ(si.sample_rate, 48000);
  EXPECT_EQ(recfile::GetStreamInfo(o.f, 2, &si), recfile::kErrArg);
  // The last frame is at 10960 and the first at 1000, which leaves 9960.
  EXPECT_EQ(recfile::Duration(o.f), 9960);
  EXPECT_EQ(recfile::HasPassword(o.f), 0);
  // A recording without a password accepts whatever is offered.
  EXPECT_EQ(recfile::CheckPassword(o.f, "x"), 0);

  for (size_t i = 0; i < frames.size(); ++i) {
    recfile::Frame fr{};
    ASSERT_EQ(recfile::ReadFrame(o.f, &fr), 1);
    // Frame numbers run across both streams, so they match the position in the list.
    EXPECT_EQ(fr.frame_number, i);
    EXPECT_EQ(fr.timestamp, frames[i].ts);
    EXPECT_EQ(fr.stream_index, frames[i].stream);
    EXPECT_EQ(fr.frame_kind, frames[i].kind);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(fr.data), fr.size), frames[i].data);
    // ReadFrame hands the buffer over; the caller frees it for each frame.
    free(fr.data);
  }
  recfile::Frame end{};
  EXPECT_EQ(recfile::ReadFrame(o.f, &end), 0);  // the index block is not a frame
  EXPECT_EQ(end.frame_kind, recfile::kFrameKindEnd);
  EXPECT_EQ(end.data, nullptr);
}

TEST(RecFile, SeekLandsOnTheKeyFrameAtOrBeforeTheTime) {
  testing_support::TempDir dir;
  // The unfinished file has no index block and a zero duration in its header, so the reader has to
  // work both out from the frames; the expectations are the same for both files.
  for (bool finished : {true, false}) {
    testing_support::WriteFile(dir.file("r.rec"), MakeRecording(TenSeconds(), finished));
    Opened o;
    ASSERT_EQ(recfile::Open(&o.f, dir.file("r.rec").c_str(), 1), 0);
    EXPECT_EQ(recfile::Duration(o.f), 9960) << finished;
    uint8_t* blob = nullptr;
    int size = recfile::ReadIndex(o.f, &blob);
    // An 8-byte head, then 16 bytes for each of the 10 key frames.
    ASSERT_EQ(size, 8 + 10 * 16);
    EXPECT_EQ(memcmp(blob, "SNIX", 4), 0);
    EXPECT_EQ(blob[4], 10);
    free(blob);
    // Seconds count from the first frame: 3 means 1000 + 3000 = 4000. A negative time lands on the
    // first key frame, and one past the end on the last, 1000 + 9000 = 10000.
    struct Case { int seconds; uint32_t ts; } cases[] = {{0, 1000}, {3, 4000}, {-5, 1000}, {99, 10000}};
    for (auto c : cases) {
      ASSERT_EQ(recfile::Seek(o.f, -1, c.seconds), 0);
      recfile::Frame fr{};
      ASSERT_EQ(recfile::ReadFrame(o.f, &fr), 1);
      EXPECT_EQ(fr.timestamp, c.ts) << c.seconds;
      EXPECT_EQ(fr.frame_kind, 2);
      free(fr.data);
    }
    EXPECT_EQ(recfile::Seek(o.f, 0, 1), recfile::kErrArg);
  }
}

TEST(RecFile, DamageEndsTheRecordingAndBadHeadersAreRefused) {
  testing_support::TempDir dir;
  // Left unfinished so that the file ends with the last frame, not an index; cutting 2 bytes then
  // shortens "v9960" and costs one frame of the 300.
  std::string good = MakeRecording(TenSeconds(), false);
  // A frame cut short by the end of the file ends the recording before it.
  std::string cut = good.substr(0, good.size() - 2);
  // A frame announcing 4 GiB is not allocated.
  std::string huge = good;
  size_t first_frame = 96 + 56 + 6 + 56;
  // The length field is 8 bytes into the frame header, after the marker and the timestamp.
  huge[first_frame + 8] = huge[first_frame + 9] = huge[first_frame + 10] = huge[first_frame + 11] = '\xff';
  struct Case { std::string bytes; int frames; } cases[] = {{cut, static_cast<int>(TenSeconds().size()) - 1}, {huge, 0}};
  for (auto& c : cases) {
    testing_support::WriteFile(dir.file("d.rec"), c.bytes);
    Opened o;
    // Damage among the frames does not make Open fail; it shows only as an early end when reading.
    ASSERT_EQ(recfile::Open(&o.f, dir.file("d.rec").c_str(), 1), 0);
    int n = 0;
    recfile::Frame fr{};
    while (recfile::ReadFrame(o.f, &fr) == 1) {
      free(fr.data);
      ++n;
    }
    EXPECT_EQ(n, c.frames);
  }
  std::string wrong_magic = good;
  wrong_magic[0] = 'X';
  std::string no_streams = good;
  // Offset 8 is the low byte of the stream count, so this turns 2 into 0 and the next case turns
  // it into 17.
  no_streams[8] = 0;
  std::string many_streams = good;
  many_streams[8] = 17;
  std::string big_extra = good;
  // The extra data size is 48 bytes into the first descriptor; setting its third byte adds
  // 0x100000 to the 6 already there.
  big_extra[96 + 48 + 2] = 0x10;  // 1 MiB of extra data
  // The last case, 50 bytes, ends inside the 96-byte fixed header.
  for (const auto& bad : {wrong_magic, no_streams, many_streams, big_extra, good.substr(0, 50)}) {
    testing_support::WriteFile(dir.file("b.rec"), bad);
    recfile::RecFile* f = nullptr;
    EXPECT_EQ(recfile::Open(&f, dir.file("b.rec").c_str(), 1), recfile::kErrOpen);
    EXPECT_EQ(f, nullptr);
  }
  recfile::RecFile* f = nullptr;
  EXPECT_EQ(recfile::Open(&f, dir.file("missing.rec").c_str(), 1), recfile::kErrOpen);
  // d.rec is left over from the loop above and opens in mode 1, so the refusal comes from the
  // mode.
  EXPECT_EQ(recfile::Open(&f, dir.file("d.rec").c_str(), 2), recfile::kErrArg);
}

TEST(RecFile, PasswordIsCheckedAgainstTheSaltedDigest) {
  testing_support::TempDir dir;
  testing_support::WriteFile(dir.file("p.rec"), MakeRecording(TenSeconds(), true, "门禁2024"));
  Opened o;
  ASSERT_EQ(recfile::Open(&o.f, dir.file("p.rec").c_str(), 1), 0);
  EXPECT_NE(recfile::HasPassword(o.f), 0);
  EXPECT_EQ(recfile::CheckPassword(o.f, "门禁2024"), 0);
  EXPECT_EQ(recfile::CheckPassword(o.f, "门禁2025"), -1);
  // A null password on a protected file counts as a wrong one.
  EXPECT_EQ(recfile::CheckPassword(o.f, nullptr), -1);
}
