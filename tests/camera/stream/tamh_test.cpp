// Own-protocol client streams against the fake camera: live and recorded streams, pause,
// seek, index, refusals, silence, loss and reconnect, malformed frames.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "camera/stream/client/stream.h"
#include "camera/stream/runtime/library.h"
#include "camera/stream/wire/msghead.h"
#include <functional>
#include <thread>
#include "camera/stream/pellium.h"
#include "testing/fakecamera/FakeCamera.h"

using namespace pellium;
using fakecamera::FakeCamera;
using fakecamera::Fault;

namespace {

// Runs real client streams against an in-process fake camera and compares what the callbacks
// recorded with the fixture the camera was given. A test opens a handle, starts it, polls with
// WaitFor until enough frames or an event arrived, then stops it and reads the camera's request
// log. OnFrame and OnEvent write into a Sink that the parameter block passes as user value, so the
// sink has to outlive the stream. The sink's mutex guards what the callbacks and the test body
// share. The media is encoded once, on first use, and every camera serves the same reference.
const fakecamera::Media& Fixture() {
  static const fakecamera::Media media = fakecamera::EncodeFixture(3, 25, 160, 120, true);
  return media;
}

// One delivered frame, with its bytes copied out so that later comparisons do not depend on the
// client's buffer.
struct Got {
  int stream, media, kind;
  uint32_t ts;
  std::string data;
};

// Collects what the callbacks report. Take the mutex for direct access to the fields once a stream
// runs; Count and HasEvent lock it themselves, so calling them with it held would deadlock.
struct Sink {
  std::mutex m;
  std::vector<Got> frames;
  std::vector<int> events;
  // Returned to the client on a loss: with 1 the stream reconnects, with 0 it ends.
  int answer_lost = 1;
  bool held = false;         // frames sent after held_after must not come now
  uint32_t held_after = 0;
  int came_while_held = 0;

  size_t Count() {
    std::lock_guard<std::mutex> lock(m);
    return frames.size();
  }
  bool HasEvent(int e) {
    std::lock_guard<std::mutex> lock(m);
    for (int x : events) {
      if (x == e) return true;
    }
    return false;
  }
};

// The held check and the append share one lock, so a test that sets held sees each later frame
// either counted or not, never half recorded. A null data pointer becomes an empty string, which
// is how the marker frame after a seek shows up.
void OnFrame(avmc_stream*, void* user, const avmc_avframe* f) {
  auto* sink = static_cast<Sink*>(user);
  std::lock_guard<std::mutex> lock(sink->m);
  if (sink->held && f->timestamp > sink->held_after) ++sink->came_while_held;
  sink->frames.push_back({f->stream_index, f->media_type, f->frame_kind, f->timestamp,
                          f->data != nullptr ? std::string(reinterpret_cast<char*>(f->data), f->size) : std::string()});
}

// The return value matters for the loss event, where it picks between reconnecting and ending;
// other events get 0.
int OnEvent(avmc_stream*, int event, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::lock_guard<std::mutex> lock(sink->m);
  sink->events.push_back(event);
  return event == AVMC_EVENT_LOST ? sink->answer_lost : 0;
}

// Gives each test its own camera and sink, so request counts and recorded events start from
// nothing. The camera knows its account and both streams before a test connects.
class Tamh : public ::testing::Test {
 protected:
  void SetUp() override {
    libavms_init(0);
    cam_.SetAccount("admin", "secret");
    cam_.SetLive("live/ch1", Fixture());
    cam_.SetRecorded("rec/0001", Fixture(), "index-of-0001");
    cam_.SetSpeed(8.0);
  }
  void TearDown() override { libavms_cleanup(); }

  // Fills a complete, valid request; a test then changes the one field it is about. Tests that
  // build their own camera must replace both port and user_value, or they would talk to cam_ and
  // record into sink_. The timeout is in milliseconds, and 0 asks for the client's default.
  avmc_stream_param Param(const char* name, int timeout_ms = 2000) {
    avmc_stream_param p{};
    p.host = "127.0.0.1";
    p.port = cam_.port();
    p.stream_name = name;
    p.user = "admin";
    p.password = "secret";
    p.devid = "cam-1";
    p.timeout_ms = timeout_ms;
    p.event_cb = OnEvent;
    p.frame_cb = OnFrame;
    p.user_value = &sink_;
    return p;
  }

  FakeCamera cam_;
  Sink sink_;
};

}  // namespace

TEST_F(Tamh, LiveStreamDeliversTheCameraFramesWithTheirDescriptions) {
  avmc_stream* s = nullptr;
  auto p = Param("live/ch1");
  ASSERT_EQ(libavmc_stream_live_single(&s, AVMC_HANDLER_TAMH, &p), 0);
  // The descriptions are available once the open returns, before any start. Index 0 is video and 1
  // is audio, so index 2 is the first one out of range.
  ASSERT_EQ(libavmc_stream_stream_nb(s), 2);
  avmc_strminfo info{};
  ASSERT_EQ(libavmc_stream_getstrminfo(s, 0, &info), 0);
  EXPECT_EQ(info.codec_type, AVM_MEDIA_VIDEO);
  EXPECT_EQ(info.width, 160);
  EXPECT_EQ(info.frame_rate, 25);
  EXPECT_EQ(info.extradata, nullptr);
  ASSERT_EQ(libavmc_stream_getstrminfo(s, 1, &info), 0);
  EXPECT_EQ(info.codec_id, AVM_CODEC_AAC);
  EXPECT_EQ(info.sample_rate, 48000);
  EXPECT_EQ(libavmc_stream_getstrminfo(s, 2, &info), -1);

  ASSERT_EQ(libavmc_stream_start(s), 0);
  EXPECT_EQ(libavmc_stream_start(s), 0);  // already running
  const size_t want = Fixture().frames.size() + 10;  // past the end: the live stream loops
  ASSERT_TRUE(cam_.WaitFor([&] { return sink_.Count() >= want; }, 10000));
  EXPECT_EQ(libavmc_stream_stop(s), 0);
  std::lock_guard<std::mutex> lock(sink_.m);
  const auto& fx = Fixture().frames;
  // Covers the first pass through the fixture frame by frame: nothing may be lost, reordered or
  // altered. ASSERT on the data stops at the first difference instead of reporting every frame
  // after it.
  for (size_t i = 0; i < fx.size(); ++i) {
    ASSERT_EQ(sink_.frames[i].data, fx[i].data) << i;
    EXPECT_EQ(sink_.frames[i].ts, fx[i].ts);
    EXPECT_EQ(sink_.frames[i].stream, fx[i].stream);
    EXPECT_EQ(sink_.frames[i].media, fx[i].media);
    EXPECT_EQ(sink_.frames[i].kind, fx[i].kind);
  }
  EXPECT_EQ(sink_.frames[0].kind, AVM_FRAME_KEY);
  EXPECT_EQ(sink_.frames[fx.size()].ts, fx.front().ts + Fixture().duration_ms);  // the loop goes on in time
  EXPECT_TRUE(sink_.events.empty());  // a stop sends no event

  auto reqs = cam_.Requests();
  // Guards the indexing below. The open sends the live request and the start sends its own
  // message, in that order.
  ASSERT_GE(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].type, AVM_MSG_LIVE);
  EXPECT_EQ(reqs[0].body, "{\"streamname\":\"live/ch1\",\"protocol\":0,\"nDestPort\":0}");
  EXPECT_EQ(reqs[0].devid, "cam-1");
  EXPECT_EQ(reqs[1].type, AVM_MSG_START);
}

TEST_F(Tamh, PauseStopsDeliveriesAndResumeRestartsThem) {
  // The camera goes on sending while paused: the client alone holds the frames back, from
  // the moment the pause returns until the resume is asked for.
  cam_.IgnorePause(true);
  avmc_stream* s = nullptr;
  auto p = Param("live/ch1");
  ASSERT_EQ(libavmc_stream_live_single(&s, AVMC_HANDLER_TAMH, &p), 0);
  ASSERT_EQ(libavmc_stream_start(s), 0);
  ASSERT_TRUE(cam_.WaitFor([&] { return sink_.Count() >= 10; }, 5000));
  ASSERT_EQ(libavmc_stream_pause(s, 1), 0);
  // Read after the pause has returned, so a frame with a later timestamp was sent during the
  // pause. Reading it earlier would count frames that were still allowed through.
  uint32_t paused_from = cam_.NextTs();
  {
    std::lock_guard<std::mutex> lock(sink_.m);
    sink_.held = true;
    sink_.held_after = paused_from;
  }
  ASSERT_TRUE(cam_.WaitFor([&] { return cam_.Count(AVM_MSG_PAUSE) == 1; }, 2000));
  // Shows that the camera really kept sending, by moving its clock more than 1000 ms past the
  // pause. Without this, a camera that had gone quiet would also give zero held frames.
  ASSERT_TRUE(cam_.WaitFor([&] { return cam_.NextTs() > paused_from + 1000; }, 5000));  // a second of frames
  size_t held = sink_.Count();
  {
    std::lock_guard<std::mutex> lock(sink_.m);
    // Cleared before the resume is asked for; otherwise the frames the resume lets through would
    // count as leaks.
    sink_.held = false;
    EXPECT_EQ(sink_.came_while_held, 0);
  }
  ASSERT_EQ(libavmc_stream_pause(s, 0), 0);
  ASSERT_TRUE(cam_.WaitFor([&] { return sink_.Count() > held + 5; }, 5000));
  auto reqs = cam_.Requests();
  std::vector<int> codes;
  for (auto& r : reqs) {
    if (r.type == AVM_MSG_PAUSE) codes.push_back(r.code);
  }
  EXPECT_EQ(codes, (std::vector<int>{1, 0}));
  EXPECT_EQ(libavmc_stream_stop(s), 0);
}

TEST_F(Tamh, OpenFailuresAreReportedAndLeaveNoHandle) {
  // A non-null start value, set again for each case, so the null check proves that a failed open
  // writes the handle.
  avmc_stream* s = reinterpret_cast<avmc_stream*>(0x1);
  auto p = Param("live/ch1");
  struct Case {
    const char* what;
    int handler;
    std::function<void(avmc_stream_param&)> change;
    int rc;
  } cases[] = {
      {"unknown handler", 3, [](avmc_stream_param&) {}, -1},
      {"no stream name", 0, [](avmc_stream_param& q) { q.stream_name = nullptr; }, -1},
      {"empty stream name", 0, [](avmc_stream_param& q) { q.stream_name = ""; }, -1},
      {"no password", 0, [](avmc_stream_param& q) { q.password = nullptr; }, -1},
      {"no frame callback", 0, [](avmc_stream_param& q) { q.frame_cb = nullptr; }, -1},
      {"wrong password", 0, [](avmc_stream_param& q) { q.password = "guess"; }, -7},
      {"unknown stream", 0, [](avmc_stream_param& q) { q.stream_name = "live/none"; }, -5},
      {"nothing listening", 0, [](avmc_stream_param& q) { q.port = 1; }, -1},
  };
  for (auto& c : cases) {
    // Each case changes a fresh copy, so one broken field does not carry over into the next case.
    avmc_stream_param q = p;
    c.change(q);
    s = reinterpret_cast<avmc_stream*>(0x1);
    EXPECT_EQ(libavmc_stream_live_single(&s, c.handler, &q), c.rc) << c.what;
    EXPECT_EQ(s, nullptr) << c.what;
  }
  EXPECT_EQ(libavmc_stream_live_single(&s, 0, nullptr), -1);
  // A unicast host is refused for multicast with the argument error, while the RTSP handler gets
  // plain -1 for both multicast and recorded streams.
  p.host = "192.168.1.10";
  EXPECT_EQ(libavmc_stream_live_multicast(&s, AVMC_HANDLER_TAMH, &p), AVM_ERR_ARG);
  EXPECT_EQ(libavmc_stream_live_multicast(&s, AVMC_HANDLER_RTSP, &p), -1);
  EXPECT_EQ(libavmc_stream_vod(&s, AVMC_HANDLER_RTSP, &p), -1);

  // Calls on handles that are not live streams.
  int not_a_stream = 0;
  auto* bogus = reinterpret_cast<avmc_stream*>(&not_a_stream);
  EXPECT_EQ(libavmc_stream_start(bogus), AVM_ERR_HANDLE);
  EXPECT_EQ(libavmc_stream_stop(bogus), AVM_ERR_HANDLE);
  EXPECT_EQ(libavmc_stream_pause(bogus, 1), AVM_ERR_HANDLE);
  EXPECT_EQ(libavmc_stream_stream_nb(bogus), 0);
  EXPECT_EQ(libavmc_stream_settimeout(bogus, 5), 0);

  // The camera's refusal code comes back negative whichever sign it was sent with: 5 gives -5, and
  // -9 stays -9.
  cam_.RefuseStreams(5);
  p = Param("live/ch1");
  EXPECT_EQ(libavmc_stream_live_single(&s, AVMC_HANDLER_TAMH, &p), -5);
  cam_.RefuseStreams(-9);
  EXPECT_EQ(libavmc_stream_live_single(&s, AVMC_HANDLER_TAMH, &p), -9);
}

TEST_F(Tamh, TimeOutDefaultsAndSettings) {
  avmc_stream* s = nullptr;
  // A timeout of 0 selects 3000 ms. The setter takes seconds while the field holds milliseconds,
  // so 5 is stored as 5000.
  auto p = Param("live/ch1", 0);
  ASSERT_EQ(libavmc_stream_live_single(&s, AVMC_HANDLER_TAMH, &p), 0);
  EXPECT_EQ(s->timeout_ms.load(), 3000);
  libavmc_stream_settimeout(s, 5);
  EXPECT_EQ(s->timeout_ms.load(), 5000);
  EXPECT_EQ(libavmc_stream_vod_seektime(s, 1), AVM_ERR_HANDLE);  // live stream
  char* index = nullptr;
  EXPECT_EQ(libavmc_stream_vod_getindex(s, &index), AVM_ERR_HANDLE);
  EXPECT_EQ(libavmc_stream_stop(s), 0);
}

TEST_F(Tamh, SilenceIsALossAndTheStreamReconnects) {
  // The camera falls silent after 10 frames. With a 1000 ms timeout the client notices well inside
  // the 8 second wait below.
  cam_.SetStreamFault(Fault::kSilence, 10, 1);
  avmc_stream* s = nullptr;
  auto p = Param("live/ch1", 1000);
  ASSERT_EQ(libavmc_stream_live_single(&s, AVMC_HANDLER_TAMH, &p), 0);
  ASSERT_EQ(libavmc_stream_start(s), 0);
  ASSERT_TRUE(cam_.WaitFor([&] { return sink_.HasEvent(AVMC_EVENT_RESUMED); }, 8000));
  EXPECT_EQ(s->state.load(), kStateStreaming);
  ASSERT_TRUE(cam_.WaitFor([&] { return sink_.Count() > 30; }, 5000));
  // The reconnect opens a second connection and must send the start message again on it, hence two
  // of each.
  EXPECT_EQ(cam_.StreamConnections(), 2);
  EXPECT_EQ(cam_.Count(AVM_MSG_START), 2);
  {
    std::lock_guard<std::mutex> lock(sink_.m);
    EXPECT_EQ(sink_.events, (std::vector<int>{AVMC_EVENT_LOST, AVMC_EVENT_RESUMED}));
  }
  EXPECT_EQ(libavmc_stream_stop(s), 0);
}

TEST_F(Tamh, MalformedFramesEndTheStreamWithoutHarm) {
  for (Fault fault : {Fault::kBadMagic, Fault::kHugeLength, Fault::kDrop}) {
    // A new camera and sink for each fault, so the frame count and the event list belong to that
    // fault alone.
    FakeCamera cam;
    cam.SetAccount("admin", "secret");
    cam.SetLive("live/ch1", Fixture());
    cam.SetStreamFault(fault, 5, 1);
    Sink sink;
    // Declines the reconnect, so the loss is followed by the ended event rather than a resume.
    sink.answer_lost = 0;
    avmc_stream_param p = Param("live/ch1");
    p.port = cam.port();
    p.user_value = &sink;
    avmc_stream* s = nullptr;
    ASSERT_EQ(libavmc_stream_live_single(&s, AVMC_HANDLER_TAMH, &p), 0);
    ASSERT_EQ(libavmc_stream_start(s), 0);
    ASSERT_TRUE(cam.WaitFor([&] { return sink.HasEvent(AVMC_EVENT_ENDED); }, 5000)) << static_cast<int>(fault);
    // The five frames before the fault are delivered, and nothing of the broken one reaches the
    // callback.
    EXPECT_EQ(sink.Count(), 5u);
    std::lock_guard<std::mutex> lock(sink.m);
    EXPECT_EQ(sink.events, (std::vector<int>{AVMC_EVENT_LOST, AVMC_EVENT_ENDED}));
    EXPECT_EQ(s->state.load(), kStateEnded);
    EXPECT_EQ(libavmc_stream_stop(s), 0);
  }
}

TEST_F(Tamh, RecordedStreamWithIndexAndSeek) {
  avmc_stream* s = nullptr;
  auto p = Param("rec/0001");
  ASSERT_EQ(libavmc_stream_vod(&s, AVMC_HANDLER_TAMH, &p), 0);
  char* index = nullptr;
  // The return value is the index length, 13 characters here, and the caller releases the buffer
  // with free. The index has to be fetched before the start.
  ASSERT_EQ(libavmc_stream_vod_getindex(s, &index), 13);
  EXPECT_STREQ(index, "index-of-0001");
  free(index);
  ASSERT_EQ(libavmc_stream_start(s), 0);
  EXPECT_EQ(libavmc_stream_vod_getindex(s, &index), AVM_ERR_HANDLE);  // frames own the socket now
  const size_t all = Fixture().frames.size();
  // Exact equality works because a recording ends after its last frame, unlike the looping live
  // stream.
  ASSERT_TRUE(cam_.WaitFor([&] { return sink_.Count() == all; }, 8000));

  // The seek takes seconds: 1 lands on the key frame stamped 1000 ms after the first. It also
  // works after the recording has played out.
  ASSERT_EQ(libavmc_stream_vod_seektime(s, 1), 0);
  ASSERT_TRUE(cam_.WaitFor([&] { return sink_.Count() > all + 5; }, 5000));
  {
    std::lock_guard<std::mutex> lock(sink_.m);
    const Got& marker = sink_.frames[all];
    EXPECT_TRUE(marker.data.empty());  // an empty frame opens the new position
    const Got& first = sink_.frames[all + 1];
    EXPECT_EQ(first.kind, AVM_FRAME_KEY);
    EXPECT_EQ(first.ts, Fixture().frames.front().ts + 1000);
    EXPECT_EQ(marker.ts, first.ts);
  }
  auto reqs = cam_.Requests();
  EXPECT_EQ(reqs[0].type, AVM_MSG_RECORDED);
  EXPECT_EQ(reqs[0].body, "{\"streamname\":\"rec/0001\"}");
  EXPECT_EQ(reqs.back().type, AVM_MSG_SEEK);
  EXPECT_EQ(reqs.back().code, 1);
  EXPECT_EQ(libavmc_stream_stop(s), 0);
}

// An index the camera cannot give leaves a stream that still plays; an exchange that did
// not finish (the camera went, or answered only after the client gave up) leaves nothing
// to start, so a late answer is never taken for the start's acknowledgement.
TEST_F(Tamh, IndexFailures) {
  char* index = reinterpret_cast<char*>(1);
  struct Case {
    const char* what;
    std::function<void(FakeCamera&)> before;
    int rc;
    bool plays;
  };
  for (const Case& k : std::vector<Case>{
           {"no index", [](FakeCamera& c) { c.SetRecorded("rec/0001", Fixture(), ""); }, AVM_ERR_REQUEST, true},
           {"camera gone", [](FakeCamera& c) { c.DropConnections(); }, AVM_ERR_NOREPLY, false},
           {"answer too late", [](FakeCamera& c) { c.HoldIndex(true); }, AVM_ERR_NOREPLY, false}}) {
    FakeCamera cam;
    cam.SetAccount("admin", "secret");
    cam.SetRecorded("rec/0001", Fixture(), "index-of-0001");
    cam.SetSpeed(8.0);
    Sink sink;
    avmc_stream_param p = Param("rec/0001");
    p.port = cam.port();
    p.user_value = &sink;
    avmc_stream* s = nullptr;
    ASSERT_EQ(libavmc_stream_vod(&s, AVMC_HANDLER_TAMH, &p), 0) << k.what;
    // A null result pointer is refused without spoiling the stream, since the first case still
    // plays afterwards.
    EXPECT_EQ(libavmc_stream_vod_getindex(s, nullptr), -1);
    // Applied after the open, so that only the index exchange meets the failure.
    k.before(cam);
    EXPECT_EQ(libavmc_stream_vod_getindex(s, &index), k.rc) << k.what;
    EXPECT_EQ(index, nullptr) << k.what;
    // Released before the start, the moment at which a stale answer could be mistaken for an
    // acknowledgement.
    cam.HoldIndex(false);  // the late answer leaves now
    if (k.plays) {
      ASSERT_EQ(libavmc_stream_start(s), 0) << k.what;
      ASSERT_TRUE(cam.WaitFor([&] { return sink.Count() == Fixture().frames.size(); }, 8000)) << k.what;
    } else {
      EXPECT_NE(libavmc_stream_start(s), 0) << k.what;
      EXPECT_EQ(sink.Count(), 0u) << k.what;
    }
    EXPECT_EQ(libavmc_stream_stop(s), 0);
  }
}

TEST_F(Tamh, StopWhileTheCameraIsSilentReturnsPromptly) {
  cam_.SetStreamFault(Fault::kSilence, 0, 1);
  avmc_stream* s = nullptr;
  // A one minute timeout, so the silence cannot end the stream by itself during the test.
  auto p = Param("live/ch1", 60000);
  ASSERT_EQ(libavmc_stream_live_single(&s, AVMC_HANDLER_TAMH, &p), 0);
  ASSERT_EQ(libavmc_stream_start(s), 0);
  ASSERT_TRUE(cam_.WaitFor([&] { return cam_.Count(AVM_MSG_START) == 1; }, 2000));
  EXPECT_EQ(libavmc_stream_stop(s), 0);  // a stop that waited for the silence would not end
}
