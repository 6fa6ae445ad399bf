// Snapshots: the caller asks, the decode thread hands over its next picture, the file opens
// in libjpeg and gdk-pixbuf at the picture's size with its colours; a snapshot nobody serves
// times out (on the window system's virtual clock), files that cannot be written fail.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

#include "camera/playback/decoders/video_decoder.h"
#include "camera/playback/library.h"
#include "platform/win32/timer.h"
#include "testing/mediapeer/MediaPeer.h"
#include "tests/camera/playback/fixture.h"

namespace {

using vidrosa::KqPicture;
using vidrosa_test::Video;

// Decodes the clip round and round on a thread of its own, as a stream's decode thread does.
class DecodeThread {
 public:
  DecodeThread(vidrosa::CKqVideoDecoder* d, const Video& v) {
    thread_ = std::thread([this, d, &v] {
      for (size_t i = 0; !stop_; i = (i + 1) % v.units.size()) {
        KqPicture p;
        p.data = reinterpret_cast<const uint8_t*>(v.units[i].data.data());
        p.size = static_cast<int>(v.units[i].data.size());
        p.key = v.units[i].key;
        if (d->Decode(&p) == vidrosa::kDecodeOk) ++pictures_;
      }
    });
    // A snapshot is taken of a stream that shows pictures.
    EXPECT_TRUE(mediapeer::WaitFor([this] { return pictures_ > 0; }, 10000));
  }
  ~DecodeThread() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> pictures_{0};
  std::thread thread_;
};

struct Pixbuf {
  explicit Pixbuf(const std::string& path) : p(gdk_pixbuf_new_from_file(path.c_str(), nullptr)) {}
  ~Pixbuf() {
    if (p) g_object_unref(p);
  }
  uint32_t At(int x, int y) const {
    const guchar* px = gdk_pixbuf_get_pixels(p) + y * gdk_pixbuf_get_rowstride(p) + x * gdk_pixbuf_get_n_channels(p);
    return (px[0] << 16) | (px[1] << 8) | px[2];
  }
  GdkPixbuf* p;
};

class Snapshots : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { vidrosa::Init(); }
  testing_support::TempDir dir_;
};

TEST_F(Snapshots, JpegOfTheNextPictureOpensInLibjpegAndGdkPixbuf) {
  Video v = vidrosa_test::MakeVideo(dir_, "h264", 1920, 1080, 4, 2);
  auto d = vidrosa::MakeVideoDecoder(v.codecId, 1920, 1080);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->SnapshotJpeg(80, dir_.file("early.jpg").c_str()), 0) << "nothing decoded yet";
  DecodeThread thread(d.get(), v);
  const std::string path = dir_.file("shot.jpg");
  ASSERT_EQ(d->SnapshotJpeg(80, path.c_str()), 1);

  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, f);
  ASSERT_EQ(jpeg_read_header(&cinfo, TRUE), JPEG_HEADER_OK);
  EXPECT_EQ(cinfo.image_width, 1920u);
  EXPECT_EQ(cinfo.image_height, 1080u);
  EXPECT_EQ(cinfo.num_components, 3);
  EXPECT_FALSE(cinfo.progressive_mode);
  jpeg_destroy_decompress(&cinfo);
  std::fclose(f);

  Pixbuf pix(path);
  ASSERT_NE(pix.p, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(pix.p), 1920);
  EXPECT_EQ(gdk_pixbuf_get_height(pix.p), 1080);
  vidrosa_test::ExpectQuarters(1920, 1080, mediapeer::kQuadsA, [&](int x, int y) { return pix.At(x, y); });
}

TEST_F(Snapshots, BmpOfA1918WidePictureReadsBackRowForRow) {
  for (const char* codec : {"h265", "mjpeg"}) {
    SCOPED_TRACE(codec);
    Video v = vidrosa_test::MakeVideo(dir_, codec, 1918, 1078, 4, 2, mediapeer::kQuadsB);
    auto d = vidrosa::MakeVideoDecoder(v.codecId, 1918, 1078);
    ASSERT_NE(d, nullptr);
    DecodeThread thread(d.get(), v);
    const std::string path = dir_.file(std::string(codec) + ".bmp");
    ASSERT_EQ(d->SnapshotBmp(path.c_str()), 1);
    const std::string bytes = testing_support::ReadFile(path);
    const size_t row = (1918 * 3 + 3) & ~3u;  // rows padded to four bytes
    EXPECT_EQ(bytes.size(), 54 + row * 1078);
    Pixbuf pix(path);
    ASSERT_NE(pix.p, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(pix.p), 1918);
    EXPECT_EQ(gdk_pixbuf_get_height(pix.p), 1078);
    vidrosa_test::ExpectQuarters(1918, 1078, mediapeer::kQuadsB, [&](int x, int y) { return pix.At(x, y); });
  }
}

TEST_F(Snapshots, AnUnservedRequestTimesOutAndIsWithdrawn) {
  Video a = vidrosa_test::MakeVideo(dir_, "h264", 320, 240, 3, 3);
  Video b = vidrosa_test::MakeVideo(dir_, "h264", 320, 240, 3, 3, mediapeer::kQuadsB);
  auto d = vidrosa::MakeVideoDecoder(a.codecId, 320, 240);
  KqPicture p;
  p.data = reinterpret_cast<const uint8_t*>(a.units[0].data.data());
  p.size = static_cast<int>(a.units[0].data.size());
  p.key = 1;
  ASSERT_EQ(d->Decode(&p), vidrosa::kDecodeOk);
  {
    // Nobody decodes: the second passes at once on the virtual clock.
    win32::UseVirtualClock(true, 0);
    EXPECT_EQ(d->SnapshotBmp(dir_.file("none.bmp").c_str()), 0);
    EXPECT_GE(win32::NowMs(), 1000);
    win32::UseVirtualClock(false);
  }
  EXPECT_FALSE(std::ifstream(dir_.file("none.bmp")).good());
  // A picture decoded now serves no stale request; the next snapshot shows the later clip.
  ASSERT_EQ(d->Decode(&p), vidrosa::kDecodeOk);
  DecodeThread thread(d.get(), b);
  ASSERT_EQ(d->SnapshotBmp(dir_.file("later.bmp").c_str()), 1);
  Pixbuf pix(dir_.file("later.bmp"));
  ASSERT_NE(pix.p, nullptr);
  vidrosa_test::ExpectQuarters(320, 240, mediapeer::kQuadsB, [&](int x, int y) { return pix.At(x, y); });
}

TEST_F(Snapshots, FilesThatCannotBeWrittenFailAndFreeTheirFormat) {
  Video v = vidrosa_test::MakeVideo(dir_, "mjpeg", 320, 240, 3, 1);
  auto d = vidrosa::MakeVideoDecoder(v.codecId, 320, 240);
  DecodeThread thread(d.get(), v);
  {
    // Files may not grow beyond 2000 bytes: libjpeg's writer fails half-way, the process goes
    // on and no partial file is left.
    signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 2000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int jpeg = d->SnapshotJpeg(100, dir_.file("big.jpg").c_str());
    const int bmp = d->SnapshotBmp(dir_.file("big.bmp").c_str());
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(jpeg, 0);
    EXPECT_EQ(bmp, 0);
    EXPECT_FALSE(std::ifstream(dir_.file("big.jpg")).good());
  }
  EXPECT_EQ(d->SnapshotJpeg(90, dir_.file("no/such/folder/a.jpg").c_str()), 0);
  EXPECT_EQ(d->SnapshotJpeg(90, ""), 0);
  EXPECT_EQ(d->SnapshotJpeg(90, dir_.file("fine.jpg").c_str()), 1);
}

}  // namespace
