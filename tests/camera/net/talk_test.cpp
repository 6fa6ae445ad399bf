// Two-way sound with a camera's talk port (the stream server of the camera family stands in
// for the camera), and sound captured, encoded and handed on block by block.
#include <gtest/gtest.h>
#include <string.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "camera/net/quorvane.h"
#include "platform/dsound/capture_standin.h"
#include "platform/media/clock.h"
#include "testing/mediapeer/MediaPeer.h"

namespace {

constexpr const char* kUser = "admin";
constexpr const char* kPassword = "Pa55-secret";

// What the camera's side of the talk port saw, and what it answers.
struct CameraSide {
  std::mutex mu;
  std::condition_variable cv;
  std::string request;
  const char* value = "{\"nRetVal\":0}";  // the reply's value; null for none
  std::vector<std::string> sound;        // audio frames from the talk
  avms_dataport* port = nullptr;

  // Returns the last result of done: false means ten seconds went by without it. The predicate
  // runs with mu held, so it must read the fields directly and never lock mu itself.
  template <class F>
  bool WaitFor(F done) {
    std::unique_lock<std::mutex> lock(mu);
    return cv.wait_for(lock, std::chrono::seconds(10), done);
  }
};
// Global because OnDataPort and the frame callback are plain functions without captures. It
// outlives each test, so SetUp has to reset it.
CameraSide g_camera;

// Runs when a talk opens its data port. It keeps the request text and the port, through which the
// tests later send sound back, and answers with a heap copy of value. A null value leaves the
// reply null, the case that TheOpeningAnswerDecides expects to end in KQNSDK_ERR_NOBODY.
int OnDataPort(avms_dataport_info* info) {
  std::lock_guard<std::mutex> lock(g_camera.mu);
  g_camera.request = info->request;
  g_camera.port = info->port;
  info->reply = g_camera.value != nullptr ? strdup(g_camera.value) : nullptr;
  info->frame_cb = [](void*, const avmc_avframe* f, void*) {
    std::lock_guard<std::mutex> lock(g_camera.mu);
    // The bytes are copied, so the tests do not depend on how long the frame lives. Frames of
    // another kind or stream are dropped; the notify below still runs for them, which does no harm
    // because WaitFor checks its predicate again.
    if (f->media_type == AVM_MEDIA_AUDIO && f->frame_kind == AVM_FRAME_AUDIO && f->stream_index == 0)
      g_camera.sound.emplace_back(reinterpret_cast<const char*>(f->data), static_cast<size_t>(f->size));
    g_camera.cv.notify_all();
  };
  return 0;
}

class TalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(KqNSDK_Init(0), 0);
    {
      std::lock_guard<std::mutex> lock(g_camera.mu);
      g_camera.request.clear();
      g_camera.sound.clear();
      g_camera.value = "{\"nRetVal\":0}";
      g_camera.port = nullptr;
    }
    // Another process may take the free port before the server binds it: a fresh one then.
    int rc = -1;
    for (int attempt = 0; attempt < 5 && rc != 0; ++attempt) {
      port_ = mediapeer::FreePort();
      avms_config c{};
      c.msg_port = port_;
      c.dataport_open = &OnDataPort;
      rc = KqNSDK_AVS_Start(&c);
    }
    ASSERT_EQ(rc, 0);
  }
  // The results are ignored on purpose: TheOpeningAnswerDecides has already called KqNSDK_Cleanup
  // by the time this runs.
  void TearDown() override {
    KqNSDK_AVS_Stop();
    KqNSDK_Cleanup();
  }
  // Passes format_ by address, so a test changes the format asked for by editing the member before
  // the call.
  int Start(long* talk, int two_way, KqNSDK_TalkDataCallback cb = nullptr, void* user = nullptr) {
    return KqNSDK_TalkStart(talk, "127.0.0.1", static_cast<uint16_t>(port_), kUser, kPassword, "cam-1", 0, &format_,
                            two_way, cb, nullptr, user);
  }

  int port_ = 0;
  // Mu-law makes one byte of each 16-bit sample, so 8000 samples a second give 8000 * 8 = 64000
  // bits a second.
  KqNSDK_AudioFormat format_{AVM_CODEC_PCMU, 16, 8000, 1, 64000};
};

TEST_F(TalkTest, SoundGoesBothWays) {
  struct Heard {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::string> frames;
  } heard;
  long talk = 0;
  ASSERT_EQ(Start(&talk, 1,
                  [](long, const unsigned char* data, int size, unsigned int, void* user) {
                    auto* h = static_cast<Heard*>(user);
                    std::lock_guard<std::mutex> lock(h->mu);
                    h->frames.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
                    h->cv.notify_all();
                  },
                  &heard),
            0);
  // Compared byte for byte, with the spaces and the two tabs before nSampleBits, so a mere change
  // of layout in the request fails here.
  EXPECT_EQ(g_camera.request,
            "{\"AudioTalk\":{\"bTwoWayData\":1, \"emCodecType\":3, \"nSampleRate\":8000, \t\t\"nSampleBits\":16, "
            "\"nChannels\":1, \"nBitRate\":64000}}");
  // 160 bytes of mu-law at 8000 Hz are 20 ms of sound.
  const std::string out(160, '\x7f');
  EXPECT_EQ(KqNSDK_TalkSendData(talk, reinterpret_cast<const unsigned char*>(out.data()), 40,
                                static_cast<int>(out.size())),
            0);
  ASSERT_TRUE(g_camera.WaitFor([] { return !g_camera.sound.empty(); }));
  EXPECT_EQ(g_camera.sound[0], out);

  // A different byte from the one sent out, so an echo of the talk's own sound could not pass for
  // the camera's.
  const std::string back(160, '\x10');
  avmc_avframe f{0, AVM_MEDIA_AUDIO, AVM_FRAME_AUDIO, 80, 0, reinterpret_cast<uint8_t*>(const_cast<char*>(back.data())),
                 static_cast<int32_t>(back.size())};
  ASSERT_EQ(KqNSDK_AVS_TranDataPort_SendFrame(g_camera.port, &f), 0);
  {
    // The block ends before the stop below, so a callback still waiting for heard.mu can finish
    // and is not held up by this thread.
    std::unique_lock<std::mutex> lock(heard.mu);
    ASSERT_TRUE(heard.cv.wait_for(lock, std::chrono::seconds(10), [&] { return !heard.frames.empty(); }));
    EXPECT_EQ(heard.frames[0], back);
  }
  EXPECT_EQ(KqNSDK_TalkStop(talk), 0);
  // The first stop used up the handle; the second must fail and also set the last error.
  EXPECT_EQ(KqNSDK_TalkStop(talk), AVM_ERR_HANDLE);
  EXPECT_EQ(KqNSDK_GetLastError(), AVM_ERR_HANDLE);
}

// A talk may be stopped from its own data callback: the stop answers 0 and nothing of the
// talk is used after it.
TEST_F(TalkTest, StoppedFromItsOwnCallback) {
  struct StopInside {
    std::mutex mu;
    std::condition_variable cv;
    // stop_result starts at 1, so it reads 0 only if the callback really stored a successful stop.
    int calls = 0, stop_result = 1;
  } inside;
  long talk = 0;
  ASSERT_EQ(Start(&talk, 1,
                  [](long h, const unsigned char*, int, unsigned int, void* user) {
                    auto* in = static_cast<StopInside*>(user);
                    // Stops by the handle passed in, as the lambda captures nothing, and before
                    // taking the lock. Only the first call's result is kept, so a later call could
                    // not overwrite it; the test reads it once calls is above 0.
                    const int rc = KqNSDK_TalkStop(h);
                    std::lock_guard<std::mutex> lock(in->mu);
                    if (in->calls++ == 0) in->stop_result = rc;
                    in->cv.notify_all();
                  },
                  &inside),
            0);
  // The camera's side is open once the talk's first sound reached it.
  const std::string out(160, '\x7f');
  ASSERT_EQ(KqNSDK_TalkSendData(talk, reinterpret_cast<const unsigned char*>(out.data()), 40,
                                static_cast<int>(out.size())),
            0);
  ASSERT_TRUE(g_camera.WaitFor([] { return !g_camera.sound.empty(); }));
  const std::string back(160, '\x10');
  avmc_avframe f{0, AVM_MEDIA_AUDIO, AVM_FRAME_AUDIO, 80, 0, reinterpret_cast<uint8_t*>(const_cast<char*>(back.data())),
                 static_cast<int32_t>(back.size())};
  ASSERT_EQ(KqNSDK_AVS_TranDataPort_SendFrame(g_camera.port, &f), 0);
  std::unique_lock<std::mutex> lock(inside.mu);
  ASSERT_TRUE(inside.cv.wait_for(lock, std::chrono::seconds(10), [&] { return inside.calls > 0; }));
  EXPECT_EQ(inside.stop_result, 0);
  EXPECT_EQ(KqNSDK_TalkStop(talk), AVM_ERR_HANDLE) << "the talk is gone";
}

// The talk opens only on an object whose nRetVal is 0. An object without nRetVal and an array both
// count as a bad reply, while a nonzero nRetVal such as 5 comes back unchanged as the result and
// as the last error.
TEST_F(TalkTest, TheOpeningAnswerDecides) {
  struct Case {
    const char* value;
    int expected;
  } cases[] = {
      {nullptr, KQNSDK_ERR_NOBODY},
      {"{\"szMsg\":\"ok\"}", KQNSDK_ERR_REPLY},
      {"[1,2]", KQNSDK_ERR_REPLY},
      {"{\"nRetVal\":5}", 5},
  };
  for (const auto& c : cases) {
    g_camera.value = c.value;
    long talk = 0;
    EXPECT_EQ(Start(&talk, 0), c.expected) << (c.value ? c.value : "no value");
    EXPECT_EQ(KqNSDK_GetLastError(), c.expected);
  }
  // Back to an accepting answer, so the failures that follow come from the arguments and not from
  // the camera.
  g_camera.value = "{\"nRetVal\":0}";
  long talk = 0;
  // Called directly because Start always passes a device name and a format; here both are null.
  EXPECT_EQ(KqNSDK_TalkStart(&talk, "127.0.0.1", static_cast<uint16_t>(port_), kUser, kPassword, nullptr, 0, nullptr,
                             0, nullptr, nullptr, nullptr),
            AVM_ERR_ARG);
  EXPECT_EQ(KqNSDK_GetLastError(), AVM_ERR_ARG);
  format_.codecType = 99;  // no player for it
  EXPECT_EQ(Start(&talk, 1), AVM_ERR_ARG);
  EXPECT_EQ(Start(&talk, 0), 0) << "one way needs no player";
  EXPECT_EQ(KqNSDK_GetLastError(), AVM_ERR_ARG) << "a success keeps the last failure";
  // The data is null and empty too, yet the error expected is the one for the handle.
  EXPECT_EQ(KqNSDK_TalkSendData(12345, nullptr, 0, 0), AVM_ERR_HANDLE);
  EXPECT_EQ(KqNSDK_TalkBroadcastStart(), AVM_ERR_NOTSUPPORTED);
  EXPECT_EQ(KqNSDK_Cleanup(), 0) << "stops the talk left open";
}

// Encoded blocks handed to the capture callback.
struct Captured {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<int> sizes;
  size_t total = 0;

  static void On(long zero, const unsigned char*, int length, unsigned int, void* user) {
    auto* c = static_cast<Captured*>(user);
    std::lock_guard<std::mutex> lock(c->mu);
    // A first argument other than 0 is stored as -1, which fails the whole-blocks check later: -1
    // % 800 is -1, not 0.
    c->sizes.push_back(zero == 0 ? length : -1);
    c->total += static_cast<size_t>(length);
    c->cv.notify_all();
  }
  // Waits for at least n encoded bytes; more may have arrived by the time it returns.
  bool WaitTotal(size_t n) {
    std::unique_lock<std::mutex> lock(mu);
    return cv.wait_for(lock, std::chrono::seconds(10), [&] { return total >= n; });
  }
};

class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override { dsound::standin::UseCaptureClock(clock_, 10); }
  // Stops first, so a capture that a test left running ends before its clock is taken away. The
  // stop's result is ignored, since it is -1 when nothing runs. The device failure switch is
  // cleared for the next test.
  void TearDown() override {
    KqNSDK_AudioCaptureStop();
    dsound::standin::UseCaptureClock(nullptr, 10);
    dsound::standin::FailCaptureDevice(false);
  }
  // Moves the clock, which counts microseconds, in steps of 10 ms. A remainder is dropped: 138 ms
  // gives 13 steps, or 130 ms.
  void Advance(int ms) {
    for (int i = 0; i < ms / 10; ++i) clock_->Advance(10000);
  }
  std::shared_ptr<media::ManualClock> clock_ = std::make_shared<media::ManualClock>();
};

TEST_F(CaptureTest, SoundComesInWholeBlocks) {
  // At 8000 Hz mono, 1600 bytes of 16-bit sound are 800 samples or 100 ms, and 1024 bytes of 8-bit
  // sound are 1024 samples or 128 ms.
  struct Case {
    int bits;
    int block;  // bytes of sound in a block
  } cases[] = {{16, 1600}, {8, 1024}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    Captured got;
    KqNSDK_AudioFormat f{AVM_CODEC_PCMU, c.bits, 8000, 1, 64000};
    ASSERT_EQ(KqNSDK_AudioCaptureRecord(&f, &Captured::On, &got), 0);
    EXPECT_EQ(KqNSDK_AudioCaptureRecord(&f, &Captured::On, &got), -1) << "one capture at a time";
    const int per_ms = 8 * c.bits / 8;
    // The extra 10 ms makes up for the rounding in Advance: 1024 / 8 + 10 = 138 becomes 130 ms,
    // still past the 128 ms block. Without it only 120 ms would pass and the wait would time out.
    Advance(c.block / per_ms + 10);
    const size_t samples = static_cast<size_t>(c.block / (c.bits / 8));
    ASSERT_TRUE(got.WaitTotal(samples));  // one mu-law byte a sample
    Advance(c.block / per_ms + 10);
    ASSERT_TRUE(got.WaitTotal(2 * samples));
    EXPECT_EQ(KqNSDK_AudioCaptureStop(), 0);
    std::lock_guard<std::mutex> lock(got.mu);
    // One call may carry several blocks, so each size is checked as a multiple and not for
    // equality.
    for (int s : got.sizes) EXPECT_EQ(s % static_cast<int>(samples), 0) << "whole blocks";
  }
  EXPECT_EQ(KqNSDK_AudioCaptureStop(), -1);
}

TEST_F(CaptureTest, ManyBlocksWaitingAreTakenInPieces) {
  // 48 kHz 16-bit stereo: blocks of 19200 bytes; six of them are more than one piece holds.
  Captured got;
  KqNSDK_AudioFormat f{AVM_CODEC_PCMA, 16, 48000, 2, 0};
  ASSERT_EQ(KqNSDK_AudioCaptureRecord(&f, &Captured::On, &got), 0);
  // A single jump of 600 ms, not small steps, so that six 100 ms blocks wait at once: 115200
  // bytes, above the 102400 that one piece may hold.
  clock_->Advance(600000);
  ASSERT_TRUE(got.WaitTotal(6 * 19200 / 2));
  EXPECT_EQ(KqNSDK_AudioCaptureStop(), 0);
  std::lock_guard<std::mutex> lock(got.mu);
  // WaitTotal proves only a minimum. After the stop the sum must be exactly 57600, as A-law halves
  // 16-bit sound, so nothing was lost or delivered twice.
  EXPECT_EQ(got.total, 6u * 19200 / 2);
  for (int s : got.sizes) EXPECT_LE(s, 102400 / 2);
}

// The callback may end its own capture: the stop answers 0 there and the process goes on.
TEST_F(CaptureTest, StoppedFromItsOwnCallback) {
  struct StopInside {
    std::mutex mu;
    std::condition_variable cv;
    int calls = 0, stop_result = 1;
  } inside;
  KqNSDK_AudioFormat f{AVM_CODEC_PCMU, 16, 8000, 1, 64000};
  ASSERT_EQ(KqNSDK_AudioCaptureRecord(&f,
                                      [](long, const unsigned char*, int, unsigned int, void* user) {
                                        auto* in = static_cast<StopInside*>(user);
                                        // Called before taking the lock, as in the talk test, with
                                        // the first result kept.
                                        const int rc = KqNSDK_AudioCaptureStop();
                                        std::lock_guard<std::mutex> lock(in->mu);
                                        if (in->calls++ == 0) in->stop_result = rc;
                                        in->cv.notify_all();
                                      },
                                      &inside),
            0);
  Advance(300);
  {
    std::unique_lock<std::mutex> lock(inside.mu);
    ASSERT_TRUE(inside.cv.wait_for(lock, std::chrono::seconds(10), [&] { return inside.calls > 0; }));
    EXPECT_EQ(inside.stop_result, 0);
  }
  EXPECT_EQ(KqNSDK_AudioCaptureStop(), -1) << "the capture is gone";
  // Time passes with no capture running; a block still delivered to the old callback would raise
  // inside.calls.
  Advance(300);
  Captured got;
  ASSERT_EQ(KqNSDK_AudioCaptureRecord(&f, &Captured::On, &got), 0) << "a new capture may start";
  Advance(300);
  // 800 encoded bytes are one 1600-byte block. The old callback's count is read only after this,
  // when it has had time to show a late call.
  ASSERT_TRUE(got.WaitTotal(800));
  EXPECT_EQ(KqNSDK_AudioCaptureStop(), 0);
  std::lock_guard<std::mutex> lock(inside.mu);
  EXPECT_EQ(inside.calls, 1) << "no block after the stop";
}

TEST_F(CaptureTest, FormatsDevicesAndEncoders) {
  Captured got;
  // The cases fail at different stages: three channels and 12 bits are bad arguments, AAC finds no
  // encoder, and a rate of 1000 Hz is refused by the capture device.
  struct Case {
    KqNSDK_AudioFormat f;
    int expected;
  } cases[] = {
      {{AVM_CODEC_PCMU, 16, 8000, 3, 0}, AVM_ERR_ARG},
      {{AVM_CODEC_PCMU, 12, 8000, 1, 0}, AVM_ERR_ARG},
      {{AVM_CODEC_AAC, 16, 8000, 1, 0}, KQNSDK_ERR_ENCODER},
      {{AVM_CODEC_PCMU, 16, 1000, 1, 0}, KQNSDK_ERR_CAPTURE},
  };
  for (const auto& c : cases) EXPECT_EQ(KqNSDK_AudioCaptureRecord(&c.f, &Captured::On, &got), c.expected);
  KqNSDK_AudioFormat ok{AVM_CODEC_PCMU, 16, 8000, 1, 0};
  EXPECT_EQ(KqNSDK_AudioCaptureRecord(&ok, nullptr, &got), AVM_ERR_ARG);
  EXPECT_EQ(KqNSDK_AudioCaptureRecord(nullptr, &Captured::On, &got), AVM_ERR_ARG);
  dsound::standin::FailCaptureDevice(true);
  EXPECT_EQ(KqNSDK_AudioCaptureRecord(&ok, &Captured::On, &got), KQNSDK_ERR_CAPTURE);
  dsound::standin::FailCaptureDevice(false);
  // The same format that failed with the device switched off now starts, which also shows that the
  // failed starts left no capture behind. TearDown stops this one.
  ASSERT_EQ(KqNSDK_AudioCaptureRecord(&ok, &Captured::On, &got), 0);
}

}  // namespace
