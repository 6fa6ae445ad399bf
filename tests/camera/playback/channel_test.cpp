// The play channel on a clock of the test's: the frame queue's rules; live frames shown as
// they arrive or after the delay has filled; a picture of a new size; what Put frame refuses;
// a recording file played at its pace and at double and half speed, sought, stepped and
// played to its end; the windows of the streams, zoom and refresh.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "camera/base/avm_types.h"
#include "camera/playback/channel/frame_fifo.h"
#include "camera/playback/channel/play_channel.h"
#include "camera/playback/library.h"
#include "platform/display/test_api.h"
#include "platform/display/video.h"
#include "platform/win32/message.h"
#include "tests/camera/playback/fixture.h"
#include "tests/camera/playback/manual_clock.h"

namespace {

namespace t = display::test;
using vidrosa::ChannelCallbacks;
using vidrosa::CKqFrameFifo;
using vidrosa::CKqPlayChannel;
using vidrosa::FifoEntry;
using vidrosa_test::ManualClock;
using vidrosa_test::Video;

const mediapeer::Quads& kQuads = mediapeer::kQuadsA;

// The pictures a channel decoded, as its callbacks report them.
struct Seen {
  struct Picture {
    uint32_t ts;
    int width, height;
  };
  std::mutex mu;
  std::condition_variable cv;
  std::vector<Picture> pictures;
  std::vector<std::array<int, 4>> sizes;

  static void OnPicture(KQPSDK_HANDLE, int, unsigned ts, const unsigned char*, const unsigned char*,
                        const unsigned char*, int w, int h, int, int, void* user) {
    auto* s = static_cast<Seen*>(user);
    std::lock_guard<std::mutex> lock(s->mu);
    s->pictures.push_back({ts, w, h});
    s->cv.notify_all();
  }
  static void OnSize(KQPSDK_HANDLE, int, int ow, int oh, int nw, int nh, void* user) {
    auto* s = static_cast<Seen*>(user);
    std::lock_guard<std::mutex> lock(s->mu);
    s->sizes.push_back({ow, oh, nw, nh});
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mu);
    return pictures.size();
  }
  // Waits (up to 20 s) until at least n pictures were decoded; their number.
  size_t WaitFor(size_t n) {
    std::unique_lock<std::mutex> lock(mu);
    cv.wait_for(lock, std::chrono::seconds(20), [&] { return pictures.size() >= n; });
    return pictures.size();
  }
  uint32_t Ts(size_t i) {
    std::lock_guard<std::mutex> lock(mu);
    return i < pictures.size() ? pictures[i].ts : ~0u;
  }
};

// Pictures a channel decodes go to `seen`.
void Watch(CKqPlayChannel& c, Seen& seen) {
  c.Register(&ChannelCallbacks::decoded, &ChannelCallbacks::decodedUser, &Seen::OnPicture, static_cast<void*>(&seen));
}

avmc_avframe FrameOf(const Video& v, size_t i, uint32_t ts, int stream = 0) {
  avmc_avframe f{};
  f.stream_index = stream;
  f.media_type = AVM_MEDIA_VIDEO;
  f.frame_kind = v.units[i].key ? AVM_FRAME_KEY : 1;
  f.timestamp = ts;
  f.data = reinterpret_cast<uint8_t*>(const_cast<char*>(v.units[i].data.data()));
  f.size = static_cast<int32_t>(v.units[i].data.size());
  return f;
}

class Channels : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { vidrosa::Init(); }
  void SetUp() override {
    clock_ = std::make_shared<ManualClock>();
    vidrosa::SetPaceClock(clock_);
  }
  void TearDown() override { vidrosa::SetPaceClock(nullptr); }

  std::shared_ptr<CKqPlayChannel> Live(const std::vector<avmc_strminfo>& streams, int capacity = 100) {
    auto c = std::make_shared<CKqPlayChannel>(vidrosa::kKindLiveChannel);
    EXPECT_TRUE(c->MakeQueue(capacity));
    EXPECT_EQ(c->SetStreams(static_cast<int>(streams.size()), streams.data()), 0);
    Watch(*c, seen_);
    c->Register(&ChannelCallbacks::sizeChange, &ChannelCallbacks::sizeChangeUser, &Seen::OnSize,
                static_cast<void*>(&seen_));
    return c;
  }
  std::shared_ptr<CKqPlayChannel> File(const std::string& path) {
    std::shared_ptr<CKqPlayChannel> c;
    EXPECT_EQ(CKqPlayChannel::OpenFile(path.c_str(), 0, 0, 0, 0, &c), 0);
    if (c) Watch(*c, seen_);
    return c;
  }
  std::shared_ptr<const display::Picture> Shown(HWND w) { return display::VideoSurfaceFor(w)->Latest(); }
  void ExpectShown(HWND w, const mediapeer::Quads& q) {
    auto pic = Shown(w);
    ASSERT_NE(pic, nullptr);
    vidrosa_test::ExpectQuarters(pic->width, pic->height, q,
                                 [&](int x, int y) { return pic->pixels[static_cast<size_t>(y) * pic->width + x]; });
  }
  // The ends of the next n waits of the pacing, moving the clock to each, with the number of
  // the last frame taken before each wait began; every end lets at least one more picture
  // through.
  struct Wait {
    uint32_t end;
    uint32_t frame;
  };
  std::vector<Wait> PaceThrough(CKqPlayChannel& c, int n) {
    std::vector<Wait> ends;
    for (int i = 0; i < n; ++i) {
      const uint32_t end = clock_->NextWaitEnd();
      const size_t before = seen_.Count();
      ends.push_back({end, c.CurrentFrameNumber()});
      clock_->AdvanceTo(end);
      EXPECT_GT(seen_.WaitFor(before + 1), before) << "no picture after the wait ending at " << end;
    }
    return ends;
  }

  t::Session session_;
  std::shared_ptr<ManualClock> clock_;
  Seen seen_;
  testing_support::TempDir dir_;
};

TEST(FrameFifo, HoldsOneLessThanItsCapacityAndCopiesWithoutTakingTheCallersBlock) {
  for (const auto& [asked, held] : std::vector<std::pair<int, int>>{{0, 9}, {10, 9}, {25, 24}, {20000, 9999}}) {
    CKqFrameFifo fifo(asked);
    char stack[3] = {1, 2, 3};  // copied: the queue never frees this
    FifoEntry e;
    e.data = reinterpret_cast<uint8_t*>(stack);
    e.size = sizeof stack;
    int n = 0;
    while (fifo.Put(true, e) == 0) e.timestamp = 40u * static_cast<uint32_t>(++n);
    EXPECT_EQ(n, held) << "capacity " << asked;
    EXPECT_EQ(fifo.Span(), 40u * static_cast<uint32_t>(held - 1));
    FifoEntry out;
    ASSERT_TRUE(fifo.Take(&out, 0));
    EXPECT_NE(out.data, e.data);
    EXPECT_EQ(std::memcmp(out.data, stack, 3), 0);
    std::free(out.data);
    EXPECT_EQ(fifo.Span(), 40u * static_cast<uint32_t>(held - 1));
  }
  CKqFrameFifo fifo(10);
  FifoEntry owned;
  owned.data = static_cast<uint8_t*>(std::malloc(8));  // taken over: freed by Clear
  owned.size = 8;
  ASSERT_EQ(fifo.Put(false, owned), 0);
  FifoEntry empty;  // a copy of nothing stores no block
  ASSERT_EQ(fifo.Put(true, empty), 0);
  EXPECT_EQ(fifo.Count(), 2);
  fifo.Clear();
  EXPECT_EQ(fifo.Count(), 0);
  FifoEntry out;
  EXPECT_FALSE(fifo.Take(&out, 1));
}

TEST_F(Channels, LiveFramesWithoutDelayShowAsTheyArrive) {
  const Video v = vidrosa_test::MakeVideo(dir_, "h264", 160, 120, 12, 6);
  HWND window = t::CreateWindowForTest(L"live", RECT{0, 0, 160, 120});
  auto c = Live({vidrosa_test::VideoStream(v)});
  ASSERT_EQ(c->SetVideoWindow(0, window), 0);
  ASSERT_EQ(c->Start(), 0);
  EXPECT_EQ(c->Mode(), vidrosa::kModeNormal);
  for (size_t i = 0; i < v.units.size(); ++i) {
    // Copied as Pellium hands them: the caller's buffer stays the caller's.
    std::string buffer = v.units[i].data;
    avmc_avframe f = FrameOf(v, i, static_cast<uint32_t>(40 * i));
    f.data = reinterpret_cast<uint8_t*>(&buffer[0]);
    ASSERT_EQ(c->PutFrame(true, &f, false), 0);
    // The clock never moves: nothing waits for it.
    ASSERT_EQ(seen_.WaitFor(i + 1), i + 1) << "frame " << i;
  }
  ExpectShown(window, kQuads);
  c->Close();
}

TEST_F(Channels, ALiveDelayHoldsPicturesUntilItIsQueuedOrThreeSecondsMore) {
  const Video v = vidrosa_test::MakeVideo(dir_, "h264", 160, 120, 12, 6);
  for (bool filled : {true, false}) {
    SCOPED_TRACE(filled ? "the queue fills to the delay" : "the queue stays short");
    Seen seen;
    auto c = Live({vidrosa_test::VideoStream(v)});
    Watch(*c, seen);
    c->SetDelay(500);
    ASSERT_EQ(c->Start(), 0);
    const uint32_t fillEnd = clock_->NextWaitEnd();
    EXPECT_EQ(fillEnd - clock_->Now(), 3500u);
    const size_t queued = filled ? 10 : 4;  // 50 ms apart: 450 or 150 ms of media
    for (size_t i = 0; i < queued; ++i) {
      avmc_avframe f = FrameOf(v, i, static_cast<uint32_t>(50 * i));
      ASSERT_EQ(c->PutFrame(true, &f, false), 0);
    }
    int queuedNow = 0;
    c->FifoState(&queuedNow, nullptr);
    EXPECT_EQ(queuedNow, static_cast<int>(queued));
    EXPECT_TRUE(clock_->InProgress(fillEnd)) << "still filling";
    EXPECT_EQ(seen.Count(), 0u);
    if (filled) {
      avmc_avframe f = FrameOf(v, queued, static_cast<uint32_t>(50 * queued));  // 500 ms queued
      ASSERT_EQ(c->PutFrame(true, &f, false), 0);
    } else {
      clock_->AdvanceTo(fillEnd);
    }
    // The first picture anchors the pacing; the second waits its 50 ms.
    EXPECT_EQ(seen.WaitFor(2), 2u);
    const uint32_t next = clock_->NextWaitEnd();
    EXPECT_EQ(next - clock_->Now(), 50u);
    clock_->AdvanceTo(next);
    EXPECT_EQ(seen.WaitFor(3), 3u);
    c->Close();
  }
}

TEST_F(Channels, ALiveBacklogBeyondTheDelayIsShownAtOnce) {
  const Video v = vidrosa_test::MakeVideo(dir_, "h264", 160, 120, 30, 6);
  auto c = Live({vidrosa_test::VideoStream(v)});
  c->SetDelay(500);
  ASSERT_EQ(c->Start(), 0);
  clock_->NextWaitEnd();  // filling
  size_t put = 0;
  auto putUpTo = [&](uint32_t ts) {
    for (; put < v.units.size() && 50 * put <= ts; ++put) {
      avmc_avframe f = FrameOf(v, put, static_cast<uint32_t>(50 * put));
      ASSERT_EQ(c->PutFrame(true, &f, false), 0);
    }
  };
  putUpTo(500);
  const uint32_t second = clock_->NextWaitEnd();  // the second picture waits its 50 ms
  EXPECT_EQ(second - clock_->Now(), 50u);
  putUpTo(1450);  // 1.4 s queued behind the picture waiting
  clock_->AdvanceTo(second);
  // Taken without waiting while 0.8 s or more are queued: to 700 ms, where 750 ms remain
  // queued (the frame at 700 ms is paced again).
  const uint32_t next = clock_->NextWaitEnd();
  EXPECT_EQ(next - clock_->Now(), 50u);
  EXPECT_EQ(seen_.WaitFor(15), 15u);
  EXPECT_EQ(seen_.Ts(14), 700u);
  int queued = 0;
  c->FifoState(&queued, nullptr);
  EXPECT_EQ(queued, 15) << "750 to 1450 ms";
  c->Close();
}

TEST_F(Channels, ALiveStreamWhoseQueueIsFullShowsNothingUntilItsNextKeyFrame) {
  const Video v = vidrosa_test::MakeVideo(dir_, "h264", 160, 120, 30, 24);  // key frames 0 and 24
  auto c = Live({vidrosa_test::VideoStream(v)});
  // The first picture holds the decode thread until the test lets it go.
  struct Gate {
    std::mutex mu;
    std::condition_variable cv;
    bool held = false, open = false;
    std::vector<uint32_t> shown;
  } gate;
  KQPSDK_DECFRAME_CB hold = [](KQPSDK_HANDLE, int, unsigned ts, const unsigned char*, const unsigned char*,
                               const unsigned char*, int, int, int, int, void* user) {
    auto* g = static_cast<Gate*>(user);
    std::unique_lock<std::mutex> lock(g->mu);
    g->shown.push_back(ts);
    g->held = true;
    g->cv.notify_all();
    g->cv.wait(lock, [g] { return g->open; });
  };
  c->Register(&ChannelCallbacks::decoded, &ChannelCallbacks::decodedUser, hold, static_cast<void*>(&gate));
  ASSERT_EQ(c->Start(), 0);
  auto put = [&](size_t i) {
    avmc_avframe f = FrameOf(v, i, static_cast<uint32_t>(40 * i));
    f.frame_number = static_cast<uint32_t>(i);
    ASSERT_EQ(c->PutFrame(true, &f, false), 0);
  };
  put(0);
  {
    std::unique_lock<std::mutex> lock(gate.mu);
    ASSERT_TRUE(gate.cv.wait_for(lock, std::chrono::seconds(20), [&] { return gate.held; }));
  }
  // 19 frames fill the stream's queue; the 20th finds it full and is dropped.
  for (size_t i = 1; i <= 20; ++i) put(i);
  ASSERT_TRUE(vidrosa::WaitReal(20000, [&] { return c->CurrentFrameNumber() == 20; }));
  EXPECT_EQ(c->StreamQueued(0), 19);
  {
    std::lock_guard<std::mutex> lock(gate.mu);
    gate.open = true;
    gate.cv.notify_all();
  }
  // The queued frames are let go undecoded; the frames after them find room again.
  ASSERT_TRUE(vidrosa::WaitReal(20000, [&] { return c->StreamQueued(0) == 0; }));
  for (size_t i = 21; i < v.units.size(); ++i) put(i);
  ASSERT_TRUE(vidrosa::WaitReal(20000, [&] {
    std::lock_guard<std::mutex> lock(gate.mu);
    return gate.shown.size() >= 7;
  }));
  c->Close();
  const std::vector<uint32_t> want = {0, 960, 1000, 1040, 1080, 1120, 1160};
  EXPECT_EQ(gate.shown, want) << "frames 1 to 23 are not shown";
}

TEST_F(Channels, APictureOfANewSizeIsNotDrawnAndReportsTheSizes) {
  const Video v = vidrosa_test::MakeVideo(dir_, "h264", 160, 120, 12, 6);
  HWND window = t::CreateWindowForTest(L"live", RECT{0, 0, 160, 120});
  avmc_strminfo s = vidrosa_test::VideoStream(v);
  s.width = 80;
  s.height = 60;
  auto c = Live({s});
  ASSERT_EQ(c->SetVideoWindow(0, window), 0);
  ASSERT_EQ(c->Start(), 0);
  avmc_avframe f = FrameOf(v, 0, 0);
  ASSERT_EQ(c->PutFrame(true, &f, false), 0);
  f = FrameOf(v, 1, 40);
  ASSERT_EQ(c->PutFrame(true, &f, false), 0);
  ASSERT_EQ(seen_.WaitFor(1), 1u);
  {
    std::lock_guard<std::mutex> lock(seen_.mu);
    ASSERT_EQ(seen_.sizes.size(), 1u);
    EXPECT_EQ(seen_.sizes[0], (std::array<int, 4>{80, 60, 160, 120}));
    EXPECT_EQ(seen_.pictures[0].ts, 40u) << "the first picture, of the new size, is not shown";
    EXPECT_EQ(seen_.pictures[0].width, 160);
  }
  avmc_strminfo now{};
  ASSERT_EQ(c->GetStream(0, &now), 0);
  EXPECT_EQ(now.width, 160);
  EXPECT_EQ(now.height, 120);
  ExpectShown(window, kQuads);
  c->Close();
}

TEST_F(Channels, PutFrameRefusals) {
  const Video v = vidrosa_test::MakeVideo(dir_, "h264", 160, 120, 12, 6);
  const avmc_strminfo audio = vidrosa_test::MuLawStream();
  // Stream 1 is the main video stream: the last one.
  auto c = Live({vidrosa_test::VideoStream(v), vidrosa_test::VideoStream(v), audio}, 10);
  avmc_avframe f = FrameOf(v, 0, 0, 1);
  f.stream_index = 3;
  EXPECT_EQ(c->PutFrame(true, &f, false), -1) << "a stream the channel does not have";
  f.stream_index = 300;  // not cut to a byte
  EXPECT_EQ(c->PutFrame(true, &f, false), -1);
  avmc_avframe sound{2, AVM_MEDIA_AUDIO, AVM_FRAME_AUDIO, 0, 0, static_cast<uint8_t*>(std::malloc(160)), 160};
  EXPECT_EQ(c->PutFrame(false, &sound, false), 0) << "sound without sound on: taken and freed";
  int queued = -1;
  c->FifoState(&queued, nullptr);
  EXPECT_EQ(queued, 0);

  c->CleanQueues();  // now a key frame of the main stream must come first
  avmc_avframe other = FrameOf(v, 0, 0, 0);
  EXPECT_EQ(c->PutFrame(true, &other, false), -1) << "a key frame of another stream";
  avmc_avframe delta = FrameOf(v, 1, 40, 1);
  EXPECT_EQ(c->PutFrame(true, &delta, false), -1) << "not a key frame";
  avmc_avframe key = FrameOf(v, 0, 0, 1);
  EXPECT_EQ(c->PutFrame(true, &key, false), 0);
  EXPECT_EQ(c->PutFrame(true, &delta, false), 0);
  for (int i = 2; i < 9; ++i) ASSERT_EQ(c->PutFrame(true, &delta, false), 0);
  EXPECT_EQ(c->PutFrame(true, &delta, false), AVM_ERR_TCPCONNECT) << "a queue of 10 holds 9";
  EXPECT_EQ(c->PutFrame(true, &delta, true), AVM_ERR_TCPCONNECT) << "waiting ends: the channel does not run";
  c->ShowVideo(false);
  EXPECT_EQ(c->PutFrame(true, &key, false), -1) << "video off";
  c->Close();
}

class Files : public Channels {
 protected:
  // 4 s at 25 frames a second, a key frame every 1.4 s (0, 1400, 2800 ms), with sound.
  std::string Recording(const std::string& password = "") {
    const Video v = vidrosa_test::MakeVideo(dir_, "h264", 160, 120, 100, 35);
    return vidrosa_test::MakeRecording(dir_, "clip.rec", v, 25, true, password);
  }
};

TEST_F(Files, PlaysAtItsPaceAndAtDoubleAndHalfSpeed) {
  auto c = File(Recording());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->FileSeconds(), 3);
  ASSERT_EQ(c->Start(), 0);
  struct Step {
    const char* what;
    int mode;
    uint32_t interval;
  };
  for (const Step& s : {Step{"normal", vidrosa::kModeNormal, 40}, Step{"double", vidrosa::kModeFast2, 20},
                        Step{"half", vidrosa::kModeSlow2, 80}, Step{"normal again", vidrosa::kModeNormal, 40}}) {
    SCOPED_TRACE(s.what);
    const int rc = s.mode == vidrosa::kModeFast2   ? c->Fast(s.mode)
                   : s.mode == vidrosa::kModeSlow2 ? c->Slow(s.mode)
                                                   : c->Play();
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(c->Mode(), s.mode);
    const std::vector<Wait> waits = PaceThrough(*c, 6);
    // The first waits after a change settle; then every picture comes one interval after the
    // one before (a picture and its sound frame are taken between two waits).
    for (size_t i = 3; i < waits.size(); ++i) {
      EXPECT_EQ(waits[i].end - waits[i - 1].end, s.interval) << "wait " << i;
      EXPECT_EQ(waits[i].frame - waits[i - 1].frame, 2u) << "wait " << i;
    }
  }
  EXPECT_EQ(c->FrameInterval(), 80);
  // Every picture of the file, in order, none dropped.
  const size_t n = seen_.Count();
  ASSERT_GT(n, 20u);
  for (size_t i = 0; i < n; ++i) EXPECT_EQ(seen_.Ts(i), 40u * i) << "picture " << i;
  c->Close();
}

TEST_F(Files, SeeksStepsAndReportsItsEndOnce) {
  HWND window = t::CreateWindowForTest(L"file", RECT{0, 0, 160, 120});
  int ends = 0;
  HWND notified =
      t::CreateWindowForTest(L"ends", RECT{0, 0, 10, 10}, nullptr, [&](HWND, UINT msg, WPARAM, LPARAM, LRESULT*) {
        if (msg == WM_USER + 7) ++ends;
        return false;
      });
  auto c = File(Recording());
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->SetVideoWindow(0, window), 0);
  c->RegisterEndMessage(notified, WM_USER + 7);
  ASSERT_EQ(c->Start(), 0);
  const uint32_t end = clock_->NextWaitEnd();  // the second picture is paced
  ASSERT_EQ(c->Pause(), 0);
  clock_->AdvanceTo(end);
  const size_t before = seen_.WaitFor(2);

  // To the key frame before 2 s (1.4 s); the current time is the target.
  ASSERT_EQ(c->Seek(2), 0);
  EXPECT_EQ(c->CurrentTime(), 2u);
  ASSERT_EQ(c->Play(), 0);
  const uint32_t next = clock_->NextWaitEnd();  // 1440 ms is paced
  ASSERT_EQ(seen_.WaitFor(before + 2), before + 2);
  EXPECT_EQ(seen_.Ts(before), 1400u);
  EXPECT_EQ(seen_.Ts(before + 1), 1440u);
  EXPECT_EQ(c->CurrentTime(), 1u);

  // Stepping: one picture of the video stream a step, the sound between notwithstanding.
  ASSERT_EQ(c->Pause(), 0);
  clock_->AdvanceTo(next);
  const size_t paused = before + 2;
  for (size_t i = 1; i <= 3; ++i) {
    ASSERT_EQ(c->Step(), 0);
    ASSERT_EQ(seen_.WaitFor(paused + i), paused + i);
    EXPECT_EQ(seen_.Ts(paused + i - 1), seen_.Ts(paused + i - 2) + 40);
  }
  EXPECT_EQ(seen_.Count(), paused + 3);
  EXPECT_EQ(c->Mode(), vidrosa::kModeStep);

  // To the end, once; Play starts the file again from its beginning.
  ASSERT_EQ(c->Play(), 0);
  auto playToEnd = [&](int want) {
    return t::PumpUntil(
        [&] {
          clock_->AdvancePending();
          return ends >= want;
        },
        60000);
  };
  ASSERT_TRUE(playToEnd(1));
  EXPECT_EQ(c->EndState(), 2);
  ASSERT_TRUE(t::PumpUntil([&] { return seen_.Ts(seen_.Count() - 1) == 3960u; })) << "the last picture";
  const size_t first = seen_.Count();
  ASSERT_EQ(c->Play(), 0);
  ASSERT_TRUE(playToEnd(2));
  EXPECT_EQ(seen_.Ts(first), 0u) << "played again from the start";
  t::PumpUntilIdle();
  EXPECT_EQ(ends, 2) << "each end reported once";
  ExpectShown(window, kQuads);
  c->Close();
}

TEST_F(Channels, WindowsOfTheStreamsZoomAndRefresh) {
  const Video v = vidrosa_test::MakeVideo(dir_, "h264", 160, 120, 12, 6);
  HWND w1 = t::CreateWindowForTest(L"w1", RECT{0, 0, 160, 120});
  HWND w3 = t::CreateWindowForTest(L"w3", RECT{0, 0, 160, 120});
  {
    auto c = Live({vidrosa_test::VideoStream(v), vidrosa_test::VideoStream(v), vidrosa_test::VideoStream(v)});
    const HWND windows[] = {w1, nullptr, w3};
    EXPECT_EQ(c->SetAllVideoWindows(3, windows), 1) << "the empty entry stays for every later stream";
    EXPECT_EQ(c->SetVideoWindow(1, nullptr), -1);
    EXPECT_EQ(c->SetVideoWindow(5, w3), -1);
    EXPECT_EQ(c->Refresh(0), 0);
    EXPECT_EQ(c->Refresh(1), -1) << "no window, no view";
    EXPECT_EQ(c->Refresh(7), -1);
    c->Close();
  }
  HWND zoom = t::CreateWindowForTest(L"zoom", RECT{0, 0, 80, 60});
  struct Case {
    int left, top;
    uint32_t colour;  // the one colour the zoom window shows
  };
  for (const Case& z : {Case{0, 0, kQuads.tl}, Case{50, 50, kQuads.br}, Case{60, 0, kQuads.tr}}) {
    SCOPED_TRACE(z.left * 1000 + z.top);
    auto c = Live({vidrosa_test::VideoStream(v)});
    ASSERT_EQ(c->SetVideoWindow(0, w1), 0);
    EXPECT_EQ(c->Zoom(zoom, 3, z.left, z.top, 50, 50), AVM_ERR_ARG);
    ASSERT_EQ(c->Zoom(zoom, 0, z.left, z.top, 40, 40), 0);
    ASSERT_EQ(c->Start(), 0);
    Seen seen;
    Watch(*c, seen);
    avmc_avframe f = FrameOf(v, 0, 0);
    ASSERT_EQ(c->PutFrame(true, &f, false), 0);
    ASSERT_EQ(seen.WaitFor(1), 1u);
    auto pic = Shown(zoom);
    ASSERT_NE(pic, nullptr);
    for (int fy : {1, 5, 9}) {
      for (int fx : {1, 5, 9}) {
        const int x = pic->width * fx / 10, y = pic->height * fy / 10;
        EXPECT_TRUE(mediapeer::NearColour(pic->pixels[static_cast<size_t>(y) * pic->width + x] & 0xFFFFFF, z.colour))
            << x << "," << y;
      }
    }
    ExpectShown(w1, kQuads);
    EXPECT_EQ(c->Zoom(nullptr, 0, 0, 0, 0, 0), 0);
    c->Close();
  }

  // Refresh presents again and calls the draw callback on the window's thread.
  auto c = Live({vidrosa_test::VideoStream(v)});
  ASSERT_EQ(c->SetVideoWindow(0, w1), 0);
  struct Drawn {
    int calls = 0;
    bool dc = true;
    DWORD thread = 0;
  } drawn;
  KQPSDK_DRAWDC_CB draw = [](KQPSDK_HANDLE, int, HDC dc, void* user) {
    auto* d = static_cast<Drawn*>(user);
    ++d->calls;
    d->dc = d->dc && dc != nullptr;
    d->thread = win32::CurrentThreadId();
  };
  c->Register(&ChannelCallbacks::draw, &ChannelCallbacks::drawUser, draw, static_cast<void*>(&drawn));
  ASSERT_EQ(c->Start(), 0);
  avmc_avframe f = FrameOf(v, 0, 0);
  ASSERT_EQ(c->PutFrame(true, &f, false), 0);
  ASSERT_TRUE(t::PumpUntil([&] { return drawn.calls >= 1; }));
  EXPECT_EQ(c->Refresh(-1), 0);
  EXPECT_GE(drawn.calls, 2);
  EXPECT_TRUE(drawn.dc);
  EXPECT_EQ(drawn.thread, win32::CurrentThreadId());
  c->Close();
}

}  // namespace
