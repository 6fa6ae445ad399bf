// Live and recorded streams of a camera: opening, what they describe, their frames on the way
// to the play channel and into a window, and their end.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "camera/playback/vidrosa.h"
#include "camera/stream/pellium.h"
#include "platform/display/test_api.h"
#include "testing/mediapeer/MediaPeer.h"
#include "testing/recfixture/RecordingWriter.h"
#include "testing/videowindow/VideoWindow.h"
#include "tests/camera/net/fixture.h"

namespace t = display::test;

namespace quorvane_test {
namespace {

using StreamTest = QuorvaneTest;

TEST_F(StreamTest, InitOnceUntilCleanupThenAgain) {
  // SetUp has already called KqNSDK_Init, so this is the second call. Set-ups are not counted: the
  // single Cleanup below undoes both.
  EXPECT_EQ(KqNSDK_Init(1), 0) << "a second set-up does nothing";
  EXPECT_EQ(KqNSDK_Cleanup(), 0);
  EXPECT_EQ(KqNSDK_Cleanup(), 0) << "not set up";
  // Needed for the open that follows, and it leaves TearDown a set-up library to clean up.
  EXPECT_EQ(KqNSDK_Init(0), 0);
  cam_.SetLive("live", QuadsMedia(dir_, 1));
  long h = 0;
  EXPECT_EQ(OpenLive(&h), 0) << "works after a new set-up";
  EXPECT_EQ(KqNSDK_GetVersion(), 0x1000001);
}

TEST_F(StreamTest, OpeningChecksItsArgumentsAndTheCamerasAnswer) {
  cam_.SetLive("live", QuadsMedia(dir_, 1));
  const uint16_t p = cam_.port();
  long h = 0;
  EXPECT_EQ(KqNSDK_LiveSingle(nullptr, "127.0.0.1", p, 0, kUser, kPassword, nullptr, "live", 500), AVM_ERR_ARG);
  EXPECT_EQ(KqNSDK_LiveSingle(&h, nullptr, p, 0, kUser, kPassword, nullptr, "live", 500), AVM_ERR_ARG);
  EXPECT_EQ(KqNSDK_LiveSingle(&h, "127.0.0.1", p, 0, nullptr, kPassword, nullptr, "live", 500), AVM_ERR_ARG);
  EXPECT_EQ(KqNSDK_LiveSingle(&h, "127.0.0.1", p, 0, kUser, nullptr, nullptr, "live", 500), AVM_ERR_ARG);
  EXPECT_EQ(KqNSDK_LiveSingle(&h, "127.0.0.1", p, 0, kUser, kPassword, nullptr, nullptr, 500), AVM_ERR_ARG);
  EXPECT_EQ(KqNSDK_NetVod(&h, "127.0.0.1", p, 0, nullptr, 0, 0, kUser, kPassword, 0, 500), AVM_ERR_ARG);
  // The arguments are complete, so the refusal is about multicast itself and not about a missing
  // value.
  EXPECT_EQ(KqNSDK_LiveMultiCast(&h, "234.1.1.1", p, 0, kUser, kPassword, nullptr, "live", 500),
            AVM_ERR_NOTSUPPORTED);
  // From here the arguments are well formed and the camera does the refusing, first for an unknown
  // stream name, then for a wrong password. Only failure is required, not a particular code.
  EXPECT_NE(KqNSDK_LiveSingle(&h, "127.0.0.1", p, 0, kUser, kPassword, nullptr, "nothing", 500), 0);
  EXPECT_NE(KqNSDK_LiveSingle(&h, "127.0.0.1", p, 0, kUser, "wrong", nullptr, "live", 500), 0);
  EXPECT_EQ(h, 0) << "a failed open hands out nothing";
}

TEST_F(StreamTest, TheStreamListAsTheCameraDescribesIt) {
  // Sound takes index 0 and moves the video to 1, so code that takes the first stream for the
  // video fails the checks below.
  cam_.SetLive("live", QuadsMedia(dir_, 1, /*audio_first=*/true));
  long h = 0;
  ASSERT_EQ(OpenLive(&h), 0);
  EXPECT_EQ(KqNSDK_Stream_GetNums(h), 2);
  EXPECT_EQ(KqNSDK_Stream_GetVideoNums(h), 1);
  EXPECT_EQ(KqNSDK_Stream_SoundExist(h), 1);
  int w = 0, hh = 0;
  EXPECT_EQ(KqNSDK_Stream_GetImageSize(h, 0, &w, &hh), -1) << "stream 0 is sound";
  EXPECT_EQ(KqNSDK_Stream_GetImageSize(h, 2, &w, &hh), -1);
  ASSERT_EQ(KqNSDK_Stream_GetImageSize(h, 1, &w, &hh), 0);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(hh, 240);
  avmc_strminfo info{};
  ASSERT_EQ(KqNSDK_Stream_GetStream(h, 0, &info), 0);
  EXPECT_EQ(info.codec_id, AVM_CODEC_PCMU);
  EXPECT_EQ(KqNSDK_Stream_GetStream(h, 2, &info), AVM_ERR_ARG);
  EXPECT_EQ(KqNSDK_Stream_SetVideoWnd(h, 0, nullptr), -1) << "not a video stream";
  EXPECT_EQ(KqNSDK_Vod_GetTolTime(h), 0) << "a live stream";
  EXPECT_EQ(KqNSDK_Vod_SeekToTime(h, 1), AVM_ERR_HANDLE);
  char* index = nullptr;
  EXPECT_EQ(KqNSDK_Vod_GetInxData(h, &index), AVM_ERR_HANDLE);
  EXPECT_EQ(KqNSDK_Stream_GetPlayHandle(h), 0) << "no window yet, no channel";
  EXPECT_EQ(KqNSDK_Stream_SetStream(h, 0, nullptr), AVM_ERR_HANDLE);
  EXPECT_EQ(KqNSDK_Stream_Stop(h), 0);
  // A stopped or forged handle is refused without being followed.
  for (long bad : {h, 0L, 12345L, static_cast<long>(reinterpret_cast<intptr_t>(&info))}) {
    // GetNums has no error code and answers 0 for a bad handle, where the other calls give
    // AVM_ERR_HANDLE. One of the bad values is the address of a local variable, which is readable
    // memory but no handle.
    EXPECT_EQ(KqNSDK_Stream_GetNums(bad), 0);
    EXPECT_EQ(KqNSDK_Stream_Start(bad), AVM_ERR_HANDLE);
    EXPECT_EQ(KqNSDK_Stream_Stop(bad), AVM_ERR_HANDLE);
    EXPECT_EQ(KqNSDK_Live_Pause(bad, 1), AVM_ERR_HANDLE);
  }
}

// The camera libraries each keep a table of handles; a value of one is never a live handle
// of the other, however their counts line up, and each refuses the other's handles.
TEST_F(StreamTest, HandlesOfThePlayAndStreamLibrariesNeverCoincide) {
  cam_.SetLive("live", QuadsMedia(dir_, 1));
  std::vector<long> streams;
  std::vector<KQPSDK_HANDLE> channels;
  // One library's handle is a long, the other's a pointer; going through void* turns both into
  // integers that can be compared.
  auto as_value = [](auto v) { return static_cast<uintptr_t>(reinterpret_cast<uintptr_t>(reinterpret_cast<void*>(v))); };
  long h = 0;
  ASSERT_EQ(OpenLive(&h), 0);
  streams.push_back(h);
  // Make handles of both until each library has passed the other's first value.
  for (int i = 0; i < 2000 && (channels.empty() || as_value(channels.back()) < as_value(streams.front())); ++i) {
    KQPSDK_HANDLE c = nullptr;
    ASSERT_EQ(KqPSDK_Chn_LiveOpen(&c, 10, 1), 0);
    channels.push_back(c);
  }
  // Together the loops make the two ranges overlap, provided values grow as handles are made. If
  // streams began at 100 and channels at 10, the first loop would open channels until one reached
  // 100, and this one would not run. Were it the other way round, only this loop would have work.
  // The limits of 2000 and 200 keep either from running on.
  for (int i = 0; i < 200 && as_value(streams.back()) < as_value(channels.front()); ++i) {
    ASSERT_EQ(OpenLive(&h), 0);
    streams.push_back(h);
  }
  for (long s : streams) {
    for (KQPSDK_HANDLE c : channels) ASSERT_NE(as_value(s), as_value(c));
  }
  // Channels are offered to the stream library before they are closed, so a refusal cannot be put
  // down to a dead handle.
  for (KQPSDK_HANDLE c : channels) {
    EXPECT_EQ(KqNSDK_Stream_GetNums(static_cast<long>(as_value(c))), 0);
    EXPECT_EQ(KqNSDK_DownLoad_Stop(c), AVM_ERR_HANDLE);
    EXPECT_EQ(KqPSDK_Chn_Close(c), 0);
  }
  // The streams are still open here, which shows that neither the foreign calls nor the closes
  // above touched them.
  for (long s : streams) {
    EXPECT_EQ(KqNSDK_Stream_GetNums(s), 1) << "a channel's close left the stream alone";
    EXPECT_EQ(KqPSDK_Chn_Start(reinterpret_cast<KQPSDK_HANDLE>(s)), AVM_ERR_HANDLE);
    EXPECT_EQ(KqNSDK_Stream_Stop(s), 0);
  }
}

TEST_F(StreamTest, FramesNamingNoStreamOfTheListAreDropped) {
  fakecamera::Media m = QuadsMedia(dir_, 1);
  // Frames for streams the list does not have, among the camera's own.
  for (size_t i = 0; i < m.frames.size(); i += 5) m.frames.insert(m.frames.begin() + i, {7, 1, 2, m.frames[i].ts, "x"});
  // Each stray copies the timestamp of the frame it is put before, so times stay in order and only
  // the stream number is wrong. The vector grows by one for each step of seven, so the loop still
  // ends.
  for (size_t i = 3; i < m.frames.size(); i += 7) m.frames.insert(m.frames.begin() + i, {255, 2, 3, m.frames[i].ts, "y"});
  cam_.SetLive("live", m);
  long h = 0;
  ASSERT_EQ(OpenLive(&h), 0);
  // With a window set the frames also go to a play channel, so the strays must be harmless on that
  // way too, not only in the data callback.
  HWND win = videowindow::VideoWindow(160, 120);
  ASSERT_EQ(KqNSDK_Stream_SetVideoWnd(h, 0, win), 0);
  log_.Register(h);
  ASSERT_EQ(KqNSDK_Stream_Start(h), 0);
  // The clip holds 25 pictures of the real stream, so 40 delivered frames take it beyond one pass.
  ASSERT_TRUE(log_.WaitFrames([](const std::vector<Seen>& f) { return f.size() >= 40; }));
  for (const Seen& s : log_.Frames()) EXPECT_EQ(s.stream, 0);
}

// The frames of a live camera reach a window as pictures: frames in, pictures out and the
// time from a frame's arrival to its picture are printed for the record.
TEST_F(StreamTest, LiveVideoReachesTheWindow) {
  cam_.SetSpeed(1.0);
  cam_.SetLive("live", QuadsMedia(dir_, 2));
  for (bool window_first : {true, false}) {
    SCOPED_TRACE(window_first ? "window before the start" : "window after the start");
    long h = 0;
    ASSERT_EQ(OpenLive(&h), 0);
    HWND win = videowindow::VideoWindow(320, 240);
    // A log for each round: log_ would carry the first round's frames and pictures into the second
    // round's counts and latencies.
    CallbackLog log;
    // Declared after log and so destroyed before it: the stream stops while its callbacks still
    // have a log to write to, even when an ASSERT leaves the round early.
    struct StopAtEnd {
      long h;
      ~StopAtEnd() { KqNSDK_Stream_Stop(h); }
    } stop{h};
    log.Register(h);
    if (window_first) {
      ASSERT_EQ(KqNSDK_Stream_SetVideoWnd(h, 0, win), 0);
    }
    ASSERT_EQ(KqNSDK_Stream_Start(h), 0);
    if (!window_first) {
      // Five frames must have gone by before the window is set, so that the play channel really is
      // opened in the middle of a running stream.
      ASSERT_TRUE(log.WaitFrames([](const std::vector<Seen>& f) { return f.size() >= 5; }));
      ASSERT_EQ(KqNSDK_Stream_SetVideoWnd(h, 0, win), 0);
    }
    EXPECT_NE(KqNSDK_Stream_GetPlayHandle(h), 0);
    std::string seen;
    EXPECT_TRUE(t::PumpUntil([&] { return videowindow::ShowsQuads(win, mediapeer::kQuadsA, &seen); })) << seen;
    ASSERT_TRUE(t::PumpUntil([&] { return log.Pictures().size() >= 50; }));
    const auto frames = log.Frames();
    const auto pictures = log.Pictures();
    // Latency: a picture against the arrival of the frame of the same timestamp.
    std::vector<double> ms;
    for (const Seen& p : pictures) {
      for (const Seen& f : frames) {
        // The media check keeps a sound frame of the same timestamp from being taken for the
        // picture's source.
        if (f.media == 1 && f.ts == p.ts) {
          ms.push_back(std::chrono::duration<double, std::milli>(p.at - f.at).count());
          break;
        }
      }
    }
    // Guards the indexing below, which needs at least one value. With 50 values the median is
    // entry 25 and the 90% figure entry 45. Both are only printed, so a slow machine does not fail
    // the test on them.
    ASSERT_FALSE(ms.empty());
    std::sort(ms.begin(), ms.end());
    printf("live stream %s: frames in %zu, pictures out %zu, frame to picture median %.1f ms, 90%% %.1f ms\n",
           window_first ? "(window first)" : "(window after start)", frames.size(), pictures.size(),
           ms[ms.size() / 2], ms[ms.size() * 9 / 10]);
  }
}

TEST_F(StreamTest, VideoShownAgainWaitsForAKeyFrameOfTheFirstVideoStream) {
  cam_.SetLive("live", QuadsMedia(dir_, 2, /*audio_first=*/true));
  long h = 0;
  ASSERT_EQ(OpenLive(&h), 0);
  HWND win = videowindow::VideoWindow(160, 120);
  ASSERT_EQ(KqNSDK_Stream_SetVideoWnd(h, 1, win), 0);
  log_.Register(h);
  ASSERT_EQ(KqNSDK_Stream_Start(h), 0);
  ASSERT_TRUE(t::PumpUntil([&] { return log_.Pictures().size() >= 3; }));
  // The second argument switches showing off and on; it is not a stream index. The video here is
  // stream 1, behind the sound.
  ASSERT_EQ(KqNSDK_Stream_ShowVideo(h, 0), 0);
  const size_t shown = log_.Pictures().size();
  // The count covers both streams, so 60 frames are about 30 pictures. Hiding must last long
  // enough for frames to be skipped, or the search for a gap below would find none.
  ASSERT_TRUE(log_.WaitFrames([](const std::vector<Seen>& f) { return f.size() >= 60; }));
  ASSERT_EQ(KqNSDK_Stream_ShowVideo(h, 1), 0);
  ASSERT_TRUE(t::PumpUntil([&] { return log_.Pictures().size() >= shown + 30; }));
  const auto pictures = log_.Pictures();
  // Pictures decoded while hidden come only from frames queued before; the first picture
  // of a frame put after showing again is a key frame (one a second).
  size_t first_new = shown;
  while (first_new < pictures.size() && pictures[first_new].ts == pictures[first_new - 1].ts + 40) ++first_new;
  // The loop above walked over pictures that follow each other by 40 ms and stopped at the first
  // jump. With times 80, 120, 160, 2000 it stops at 2000, and 2000 % 1000 is 0, the place of a key
  // frame. Looking one picture back is allowed because at least 3 had come before hiding.
  ASSERT_LT(first_new, pictures.size());
  EXPECT_EQ(pictures[first_new].ts % 1000, 0u) << "picture after showing again at " << pictures[first_new].ts;
}

TEST_F(StreamTest, CleanupStopsTheStreamsLeftOpen) {
  cam_.SetLive("live", QuadsMedia(dir_, 1));
  long h = 0;
  ASSERT_EQ(OpenLive(&h), 0);
  std::atomic<bool> cleaned{false};
  std::atomic<int> late{0};
  // The callback is a lambda without captures, as a C function pointer requires, so all it needs
  // comes through the user pointer.
  struct Ctx {
    std::atomic<bool>* cleaned;
    std::atomic<int>* late;
    std::atomic<int> frames{0};
  } ctx{&cleaned, &late};
  ASSERT_EQ(KqNSDK_Stream_RegGetData(
                h,
                [](long, const avmc_avframe*, void* u) {
                  auto* c = static_cast<Ctx*>(u);
                  if (c->cleaned->load()) ++*c->late;
                  ++c->frames;
                },
                &ctx),
            0);
  ASSERT_EQ(KqNSDK_Stream_Start(h), 0);
  ASSERT_TRUE(cam_.WaitFor([&] { return ctx.frames.load() >= 5; }, 10000));
  // Frames are arriving and the stream was not stopped, so Cleanup itself has to end the
  // callbacks. ctx lives on this function's stack and would be gone for a callback that came after
  // the test.
  ASSERT_EQ(KqNSDK_Cleanup(), 0);
  // Set only once Cleanup has returned, so a callback that finishes during the clean-up is not
  // counted as late.
  cleaned = true;
  EXPECT_EQ(KqNSDK_Stream_GetNums(h), 0) << "the handle is gone";
  // A second camera session runs for a while: the first stream's callback never runs again.
  ASSERT_EQ(KqNSDK_Init(0), 0);
  long h2 = 0;
  ASSERT_EQ(OpenLive(&h2), 0);
  log_.Register(h2);
  ASSERT_EQ(KqNSDK_Stream_Start(h2), 0);
  ASSERT_TRUE(log_.WaitFrames([](const std::vector<Seen>& f) { return f.size() >= 20; }));
  EXPECT_EQ(late.load(), 0);
}

TEST_F(StreamTest, ARecordedStreamSoughtGoesOnFromTheKeyFrameAtTheTime) {
  cam_.SetSpeed(1.0);
  cam_.SetRecorded("rec/0001.kq", QuadsMedia(dir_, 4), "index");
  long h = 0;
  ASSERT_EQ(KqNSDK_NetVod(&h, "127.0.0.1", cam_.port(), 0, "rec/0001.kq", 0, 0, kUser, kPassword, 0, 3000), 0);
  // The total is in milliseconds, while SeekToTime and GetCurTime work in seconds: 4000 here, 3
  // below.
  EXPECT_EQ(KqNSDK_Vod_GetTolTime(h), 4000);
  // The channel comes with the window set next; until then there is nothing to seek.
  EXPECT_EQ(KqNSDK_Vod_SeekToTime(h, 3), AVM_ERR_HANDLE) << "no channel yet";
  HWND win = videowindow::VideoWindow(160, 120);
  ASSERT_EQ(KqNSDK_Stream_SetVideoWnd(h, 0, win), 0);
  log_.Register(h);
  ASSERT_EQ(KqNSDK_Stream_Start(h), 0);
  // Some frames from the start must come first, so that the seek leaves a place already being
  // played and the log shows both sides of the jump.
  ASSERT_TRUE(log_.WaitFrames([](const std::vector<Seen>& f) { return f.size() >= 3; }));
  ASSERT_EQ(KqNSDK_Vod_SeekToTime(h, 3), 0);
  EXPECT_EQ(KqNSDK_Vod_GetCurTime(h), 3);
  ASSERT_TRUE(log_.WaitFrames([](const std::vector<Seen>& f) { return !f.empty() && f.back().ts >= 3000; }));
  const auto frames = log_.Frames();
  // Will index the first frame at or after 3000 ms. The search needs no bound because the wait
  // above returned only when such a frame was in the log.
  size_t j = 0;
  while (frames[j].ts < 3000) ++j;
  // Needed before frames[j - 1] is read below. A time of 2000 or more there would mean that the
  // stream played on towards the sought place and did not jump.
  ASSERT_GT(j, 0u);
  EXPECT_EQ(frames[j].ts, 3000u);
  EXPECT_EQ(frames[j].kind, AVM_FRAME_KEY);
  EXPECT_LT(frames[j - 1].ts, 2000u) << "nothing between the old place and the sought one";
  for (const Seen& f : frames) EXPECT_GT(f.size, 0) << "the camera's seek mark stays inside the library";
}

// A recording on the library's own stream server: its index reaches the caller as the
// server's recording files keep it, one entry (time, frame number, offset) per key frame.
TEST_F(StreamTest, TheIndexOfARecordingComesFromTheStreamServer) {
  // Three seconds at 25 pictures a second give 75 frames, with key frames at 0, 25 and 50; the
  // index checks below rest on these numbers.
  const fakecamera::Media media = QuadsMedia(dir_, 3);
  std::vector<recfixture::Track> tracks(1);
  tracks[0].codec_id = AVM_CODEC_H264;
  tracks[0].width = 320;
  tracks[0].height = 240;
  tracks[0].frame_rate = 25;
  std::vector<recfixture::Frame> frames;
  for (const auto& f : media.frames) {
    frames.push_back({f.ts, static_cast<uint8_t>(f.stream), static_cast<uint8_t>(f.media),
                      static_cast<uint8_t>(f.kind), f.data});
  }
  ASSERT_TRUE(recfixture::WriteRecording(dir_.file("clip.rec"), tracks, frames));
  // Points the server at the test's folder, so the recording can be opened by its bare file name.
  ASSERT_EQ(libavms_setrecorddir(dir_.path().c_str()), 0);
  int port = 0;
  bool started = false;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {  // another test may take the free port first
    avms_config c{};
    port = mediapeer::FreePort();
    c.msg_port = port;
    // Returning 0 lets the viewer open the recording.
    c.recorded_check = [](const char*, const char*, const char*, const char*, const char*, const char*) { return 0; };
    started = libavms_start(&c) == 0;
  }
  ASSERT_TRUE(started);
  // Created only after the server has started. It stops the server and clears the folder on every
  // way out, including a failed ASSERT.
  struct Stop {
    ~Stop() {
      libavms_stop();
      libavms_setrecorddir(nullptr);
    }
  } stop;

  long h = 0;
  ASSERT_EQ(KqNSDK_NetVod(&h, "127.0.0.1", static_cast<uint16_t>(port), 0, "clip.rec", 0, 0, kUser, kPassword, 0,
                          3000),
            0);
  char* index = nullptr;
  // The return value is the size in bytes: an 8-byte head and 16 bytes for each of three key
  // frames, 56 in all.
  ASSERT_EQ(KqNSDK_Vod_GetInxData(h, &index), 8 + 3 * 16);
  // The buffer belongs to the caller, so it is copied by its length, as it holds zero bytes, and
  // freed before any check can leave the test.
  std::string blob(index, 8 + 3 * 16);
  free(index);
  // Reads four bytes, lowest first. The cast to uint8_t stops bytes above 127 from being
  // sign-extended: E8 03 00 00 gives 232 + 3 * 256 = 1000.
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(blob[at])) | static_cast<uint32_t>(static_cast<uint8_t>(blob[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(blob[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(blob[at + 3])) << 24;
  };
  EXPECT_EQ(blob.substr(0, 4), "SNIX");
  EXPECT_EQ(u32(4), 3u);
  // Entry i starts at 8 + 16 * i with its time, and the frame number follows 4 bytes later. For i
  // = 2 that is 2000 at byte 40 and 50 at byte 44. The offset in the entry's remaining bytes is
  // not compared.
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(u32(8 + 16 * i), i * 1000) << "key frame " << i;
    EXPECT_EQ(u32(12 + 16 * i), i * 25) << "key frame " << i;
  }
  // The recording still plays from its start once the index is read.
  log_.Register(h);
  ASSERT_EQ(KqNSDK_Stream_Start(h), 0);
  // Equality, not "at least": a recording is sent once through, so all 75 frames must come, which
  // shows that reading the index used up none of them.
  ASSERT_TRUE(log_.WaitFrames([&](const std::vector<Seen>& f) { return f.size() == frames.size(); }));
  EXPECT_EQ(log_.Frames().front().kind, AVM_FRAME_KEY);
  // The index can be fetched only between opening and start; once frames are flowing the same call
  // is refused.
  EXPECT_EQ(KqNSDK_Vod_GetInxData(h, &index), AVM_ERR_HANDLE) << "frames own the connection now";
  EXPECT_EQ(KqNSDK_Stream_Stop(h), 0);
}

}  // namespace
}  // namespace quorvane_test
