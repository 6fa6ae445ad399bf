// The H.265 and MJPEG decoder libraries through their own entries, fed with the units of clips
// made by the ffmpeg tool: picture sizes, 4:2:0 planes with the clip's colours, size changes,
// the caller's allocator, damaged units and refused handles.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "platform/sdk/h265dec/IHW265D.h"
#include "platform/sdk/mjpegdec/HiMJPEGDec.h"
#include "testing/mediapeer/Clips.h"
#include "testing/mediapeer/MediaPeer.h"
#include "testing/support/TempDir.h"

namespace {

// The video units of a file, as a demuxer gives them.
std::vector<std::string> Units(const std::string& path) {
  std::vector<std::string> units;
  AVFormatContext* fc = nullptr;
  // An unreadable file gives an empty list and no failure here, so it shows up in callers that
  // check the number of units.
  if (avformat_open_input(&fc, path.c_str(), nullptr, nullptr) < 0) return units;
  AVPacket* pkt = av_packet_alloc();
  while (av_read_frame(fc, pkt) >= 0) {
    // The container may hold streams other than video, so each packet is matched to its stream's
    // type. Only the bytes are copied, because the packet's buffer goes away with the unref.
    if (fc->streams[pkt->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
      units.emplace_back(reinterpret_cast<const char*>(pkt->data), static_cast<size_t>(pkt->size));
    // Done for skipped packets as well: av_read_frame hands out a new reference each time, and one
    // that is not dropped would leak.
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&fc);
  return units;
}

// The clip is taken by value, so forcing it to one second without sound leaves the caller's
// settings alone. One second is what gives the 25 units the tests count on. When the tool fails,
// the log beside the clip becomes the failure message.
std::string MakeClip(testing_support::TempDir& dir, const std::string& name, mediapeer::Clip c) {
  c.audio = false;
  c.seconds = 1;
  std::string path = dir.file(name);
  EXPECT_TRUE(mediapeer::MakeClip(c, path)) << testing_support::ReadFile(path + ".log");
  return path;
}

// BT.601 studio-range Y, Cb, Cr of an 0xRRGGBB colour.
void Yuv(uint32_t rgb, int* y, int* u, int* v) {
  // The weights expect 8-bit channels, and the added 0.5 turns truncation into rounding. White
  // (0xFFFFFF) gives 16 + 219.859 * 255 / 256, so Y is 235, and its chroma weights cancel out to
  // 128. Pure red gives Y 81, Cb 90 and Cr 240.
  double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  *y = static_cast<int>(16 + (65.738 * r + 129.057 * g + 25.064 * b) / 256 + 0.5);
  *u = static_cast<int>(128 + (-37.945 * r - 74.494 * g + 112.439 * b) / 256 + 0.5);
  *v = static_cast<int>(128 + (112.439 * r - 94.154 * g - 18.285 * b) / 256 + 0.5);
}

// The planes show the four quarters' colours (a little off for the encoders' loss).
void ExpectQuads(const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride, int uvStride, int w, int h,
                 const mediapeer::Quads& q) {
  const uint32_t colours[4] = {q.tl, q.tr, q.bl, q.br};
  // One point in the middle of each quarter, far from the borders where compression mixes
  // neighbouring colours. For 320x240 these are (80,60), (240,60), (80,180) and (240,180).
  const int xs[4] = {w / 4, 3 * w / 4, w / 4, 3 * w / 4}, ys[4] = {h / 4, h / 4, 3 * h / 4, 3 * h / 4};
  for (int i = 0; i < 4; ++i) {
    int ey, eu, ev;
    Yuv(colours[i], &ey, &eu, &ev);
    EXPECT_NEAR(y[ys[i] * yStride + xs[i]], ey, 12) << i;
    // Chroma has half the resolution both ways. The row is halved before it is multiplied by the
    // stride, so luma point (240,180) reads chroma column 120 of row 90.
    EXPECT_NEAR(u[ys[i] / 2 * uvStride + xs[i] / 2], eu, 12) << i;
    EXPECT_NEAR(v[ys[i] / 2 * uvStride + xs[i] / 2], ev, 12) << i;
  }
}

// The caller's heap for the H.265 library, counted.
std::map<void*, uint32_t> g_blocks;
int g_frees = 0;
void* Alloc(uint32_t channel, uint32_t size) {
  // 7 is the first value in H265Param, so this shows that the library passes the caller's own
  // channel number to the callback.
  EXPECT_EQ(channel, 7u);
  void* p = malloc(size);
  g_blocks[p] = size;
  return p;
}
void Free(uint32_t, void* p) {
  ++g_frees;
  // erase returns 1 only for a block that Alloc recorded and that is still out, so a second free
  // or a foreign pointer fails the test.
  EXPECT_EQ(g_blocks.erase(p), 1u);
  free(p);
}

IHW265D_INIT_PARAM H265Param(uint32_t w, uint32_t h) {
  return IHW265D_INIT_PARAM{7, w, h, 4, 0, 0, 0, Alloc, Free, nullptr};
}

TEST(H265Decoder, DecodesEachPictureOfEightAndTenBitStreamsAndFollowsSizeChanges) {
  testing_support::TempDir dir;
  mediapeer::Clip c;
  c.codec = "h265";
  std::string eight = MakeClip(dir, "a.ts", c);
  // The same clip object is changed, so the second stream keeps the codec and differs in size and
  // colours. Both must differ, or a stale picture from the first stream could pass for one of the
  // second.
  c.width = 176, c.height = 144, c.quads = mediapeer::kQuadsB;
  std::string small = MakeClip(dir, "b.ts", c);
  std::vector<std::string> units = Units(eight), second = Units(small);
  ASSERT_EQ(units.size(), 25u);
  ASSERT_EQ(second.size(), 25u);
  // Joined into one list so that a single handle meets the new size at unit 25, without being
  // created again.
  units.insert(units.end(), second.begin(), second.end());

  IH265DEC_HANDLE h = nullptr;
  IHW265D_INIT_PARAM param = H265Param(320, 240);
  ASSERT_EQ(IHW265D_Create(&h, &param), IHW265D_OK);
  int pictures = 0;
  for (size_t i = 0; i < units.size(); ++i) {
    // The unit's index travels as its timestamp, which lets the check below tell which unit a
    // picture came from.
    IHW265D_INARGS in{reinterpret_cast<const uint8_t*>(units[i].data()), static_cast<uint32_t>(units[i].size()), i,
                      0, 0};
    IHW265D_OUTARGS out{};
    // A value no picture has: if the decoder left the field alone, a zero would look like the
    // correct number of the first picture.
    out.pictureNumber = -1;
    int32_t rc = IHW265D_DecodeAU(h, &in, &out);
    // A request for more bits is tolerated here, but the final count of 50 still requires a
    // picture from each of the 50 units.
    ASSERT_TRUE(rc == IHW265D_OK || rc == IHW265D_NEED_MORE_BITS) << rc;
    if (rc != IHW265D_OK) continue;
    bool first = i < 25;
    // Numbering has to run on from 24 to 25 across the size change instead of starting again at 0.
    EXPECT_EQ(out.pictureNumber, pictures++);
    EXPECT_EQ(out.width, first ? 320u : 176u);
    EXPECT_EQ(out.height, first ? 240u : 144u);
    EXPECT_EQ(out.timestamp, i);  // one unit in, its picture out
    EXPECT_EQ(out.bytesUsed, units[i].size());
    ExpectQuads(out.y, out.u, out.v, out.yStride, out.uvStride, out.width, out.height,
                first ? mediapeer::kQuadsA : mediapeer::kQuadsB);
  }
  EXPECT_EQ(pictures, 50);
  EXPECT_FALSE(g_blocks.empty());  // planes come from the caller's heap...
  ASSERT_EQ(IHW265D_Delete(h), IHW265D_OK);
  EXPECT_TRUE(g_blocks.empty());  // ...and go back to it
  // Delete gets the handle by value, so h still holds the old pointer, and the library has to
  // recognise it as no longer live.
  EXPECT_EQ(IHW265D_Delete(h), IHW265D_INVALID_ARGUMENT);

  // 10-bit pictures come out as 8-bit.
  std::string tenPath = dir.file("c.hevc");
  // Re-encodes the 8-bit clip as a raw Annex B stream. Without B-frames pictures come out in the
  // order they were coded.
  ASSERT_TRUE(mediapeer::Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", eight, "-c:v", "libx265", "-pix_fmt",
                              "yuv420p10le", "-x265-params", "log-level=error:bframes=0", "-bsf:v",
                              "hevc_mp4toannexb", "-f", "hevc", tenPath},
                             tenPath + ".log"));
  std::vector<std::string> ten = Units(tenPath);
  ASSERT_FALSE(ten.empty());
  ASSERT_EQ(IHW265D_Create(&h, &param), IHW265D_OK);
  bool seen = false;
  for (const std::string& u : ten) {
    IHW265D_INARGS in{reinterpret_cast<const uint8_t*>(u.data()), static_cast<uint32_t>(u.size()), 0, 0, 0};
    IHW265D_OUTARGS out{};
    // Units that yield no picture are passed over and the first picture is enough; `seen` catches
    // a stream that never gives one.
    if (IHW265D_DecodeAU(h, &in, &out) != IHW265D_OK) continue;
    seen = true;
    ExpectQuads(out.y, out.u, out.v, out.yStride, out.uvStride, out.width, out.height, mediapeer::kQuadsA);
    break;
  }
  EXPECT_TRUE(seen);
  IHW265D_Delete(h);
}

TEST(H265Decoder, RefusesBadArgumentsAndRecoversAfterDamage) {
  testing_support::TempDir dir;
  mediapeer::Clip c;
  c.codec = "h265";
  std::vector<std::string> units = Units(MakeClip(dir, "a.ts", c));
  IH265DEC_HANDLE h = nullptr;
  IHW265D_INIT_PARAM param = H265Param(320, 240);
  IHW265D_INIT_PARAM noHeap = param;
  noHeap.mallocFxn = nullptr;
  EXPECT_EQ(IHW265D_Create(&h, &noHeap), IHW265D_INVALID_ARGUMENT);
  EXPECT_EQ(IHW265D_Create(nullptr, &param), IHW265D_INVALID_ARGUMENT);
  ASSERT_EQ(IHW265D_Create(&h, &param), IHW265D_OK);
  IHW265D_OUTARGS out{};
  // A run of one nonzero byte cannot contain the 00 00 01 start code, so there is no unit to find
  // in it.
  std::string junk(4000, '\x5a');
  IHW265D_INARGS bad{reinterpret_cast<const uint8_t*>(junk.data()), static_cast<uint32_t>(junk.size()), 0, 0, 0};
  EXPECT_NE(IHW265D_DecodeAU(h, &bad, &out), IHW265D_OK);
  IHW265D_INARGS empty{nullptr, 0, 0, 0, 0};
  EXPECT_EQ(IHW265D_DecodeAU(h, &empty, &out), IHW265D_INVALID_ARGUMENT);
  // A readable, non-null address that Create never returned, so a null check alone would not
  // refuse it.
  int stranger = 0;
  IHW265D_INARGS first{reinterpret_cast<const uint8_t*>(units[0].data()), static_cast<uint32_t>(units[0].size()), 0, 0, 0};
  EXPECT_EQ(IHW265D_DecodeAU(&stranger, &first, &out), IHW265D_INVALID_ARGUMENT);
  EXPECT_EQ(IHW265D_DecodeAU(h, &first, &out), IHW265D_OK);  // the key unit decodes after the junk
  EXPECT_EQ(out.width, 320u);
  IHW265D_Delete(h);
}

// FFmpeg's warnings and errors while it lives (FFmpeg would print them on standard error).
class FfmpegComplaints {
 public:
  // FFmpeg has one log callback for the whole process, hence the static function and buffer. The
  // destructor puts the default back so later tests log as usual.
  FfmpegComplaints() { av_log_set_callback(&FfmpegComplaints::Hear); }
  ~FfmpegComplaints() { av_log_set_callback(av_log_default_callback); }
  static std::string Take() { return std::move(heard_); }

 private:
  static void Hear(void*, int level, const char* fmt, va_list args) {
    // FFmpeg's levels grow with verbosity: errors are 16, warnings 24, information 32. Anything
    // above 24 is dropped.
    if (level > AV_LOG_WARNING) return;
    char line[512];
    std::vsnprintf(line, sizeof line, fmt, args);
    heard_ += line;
  }
  static std::string heard_;
};
std::string FfmpegComplaints::heard_;

TEST(MjpegDecoder, GivesFourTwoZeroPlanesAndRefusesWhatItCannotTake) {
  testing_support::TempDir dir;
  mediapeer::Clip c;
  c.codec = "mjpeg";  // 4:2:2 pictures, as cameras send them
  c.format = "avi";
  c.width = 318;      // odd chroma width
  std::vector<std::string> units = Units(MakeClip(dir, "a.avi", c));
  ASSERT_EQ(units.size(), 25u);
  HI_MJPEG_CREATE_PARAM param{0, 0, 4096, 4096, {0, 0, 0}};
  HI_MJPEG_HANDLE h = HiMJPEGDecCreate(&param);
  ASSERT_NE(h, nullptr);
  // Created after the clip was made and demuxed, so that only what the decoder says is collected.
  // The text is taken before the junk is fed in, since complaints about that would be legitimate.
  FfmpegComplaints complaints;
  for (const std::string& u : units) {
    HI_MJPEG_PICTURE pic{};
    ASSERT_EQ(HiMJPEGDecFrame(h, reinterpret_cast<const uint8_t*>(u.data()), u.size(), 0, 0, &pic, 0), HI_MJPEG_OK);
    EXPECT_EQ(pic.width, 318u);
    EXPECT_EQ(pic.height, 240u);
    EXPECT_LE(pic.format, 4u);
    EXPECT_EQ(pic.format, HI_MJPEG_YUV420);
    // Half of 318 is 159, the least a chroma row can occupy; the decoder may pad it further.
    EXPECT_GE(pic.uvStride, 159u);
    ExpectQuads(pic.y, pic.u, pic.v, pic.yStride, pic.uvStride, 318, 240, mediapeer::kQuadsA);
  }
  EXPECT_EQ(FfmpegComplaints::Take(), "") << "a valid stream decodes quietly";
  HI_MJPEG_PICTURE pic{};
  std::string junk(2000, '\x11');
  EXPECT_EQ(HiMJPEGDecFrame(h, reinterpret_cast<const uint8_t*>(junk.data()), junk.size(), 0, 0, &pic, 0),
            HI_MJPEG_ERR_DECODE);
  EXPECT_EQ(HiMJPEGDecFrame(h, nullptr, 10, 0, 0, &pic, 0), HI_MJPEG_ERR_ARGUMENT);
  // The same handle must still decode a good unit after a damaged one and a null pointer.
  EXPECT_EQ(HiMJPEGDecFrame(h, reinterpret_cast<const uint8_t*>(units[0].data()), units[0].size(), 0, 0, &pic, 0),
            HI_MJPEG_OK);
  ASSERT_EQ(HiMJPEGDecDestroy(h), HI_MJPEG_OK);
  EXPECT_EQ(HiMJPEGDecDestroy(h), HI_MJPEG_ERR_ARGUMENT);
  EXPECT_EQ(HiMJPEGDecFrame(h, reinterpret_cast<const uint8_t*>(units[0].data()), units[0].size(), 0, 0, &pic, 0),
            HI_MJPEG_ERR_ARGUMENT);

  // The limits lie below the clip's 318x240, so the handle is created normally and the refusal
  // comes only with the picture.
  HI_MJPEG_CREATE_PARAM smaller{0, 0, 160, 120, {0, 0, 0}};
  h = HiMJPEGDecCreate(&smaller);
  EXPECT_EQ(HiMJPEGDecFrame(h, reinterpret_cast<const uint8_t*>(units[0].data()), units[0].size(), 0, 0, &pic, 0),
            HI_MJPEG_ERR_TOO_LARGE);
  HiMJPEGDecDestroy(h);
  HI_MJPEG_CREATE_PARAM none{0, 0, 0, 0, {0, 0, 0}};
  EXPECT_EQ(HiMJPEGDecCreate(&none), nullptr);
  EXPECT_EQ(HiMJPEGDecCreate(nullptr), nullptr);
}

}  // namespace
