// Server live streams in process: the registry, viewers with their limit, pause and key
// frame waits, distributors that drop for themselves only, detaching while a frame
// callback runs, and deleting a stream under its sessions.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "camera/stream/runtime/tunables.h"
#include "camera/stream/server/livestream.h"
#include "tests/camera/stream/server_fixture.h"

using namespace servertest;
using pellium::avms_frame;
using pellium::avms_viewer;

namespace {

struct Got {
  int stream, media, kind;
  uint32_t ts;
  std::string data;
};

// A viewer that records its frames; a gate can hold its frame callback.
struct TestViewer {
  avms_viewer v;
  std::mutex m;
  std::condition_variable cv;
  std::vector<Got> frames;
  bool hold = false;
  bool in_callback = false;
  std::atomic<int> detached{0};
  std::atomic<bool> callback_done{false};

  TestViewer() {
    v.owner = this;
    v.frame_cb = [](avms_viewer* x, const avms_frame& f) {
      auto* t = static_cast<TestViewer*>(x->owner);
      std::unique_lock<std::mutex> lock(t->m);
      t->in_callback = true;
      t->cv.notify_all();
      t->cv.wait(lock, [t] { return !t->hold; });
      t->frames.push_back({f.stream_index, f.media_type, f.frame_kind, f.timestamp,
                           std::string(reinterpret_cast<const char*>(f.data), f.size)});
      t->in_callback = false;
      t->callback_done = true;
      t->cv.notify_all();
    };
    v.detach_cb = [](avms_viewer* x) { static_cast<TestViewer*>(x->owner)->detached++; };
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(m);
    return frames.size();
  }
  bool WaitCount(size_t n, int ms = 3000) {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return frames.size() >= n; });
  }
  void Hold(bool on) {
    std::lock_guard<std::mutex> lock(m);
    hold = on;
    cv.notify_all();
  }
  bool WaitInCallback() {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, std::chrono::seconds(3), [&] { return in_callback; });
  }
};

int Send(avms_stream* s, int index, int media, int kind, uint32_t ts, const std::string& data) {
  return libavms_stream_sendframe(s, static_cast<uint8_t>(index), static_cast<uint8_t>(media),
                                  static_cast<uint8_t>(kind), ts, reinterpret_cast<const uint8_t*>(data.data()),
                                  static_cast<int>(data.size()));
}

TEST(LiveStreams, RegistryNamesAreExactAndBadHandlesAreRefused) {
  Server srv;
  ASSERT_TRUE(srv.ok());
  avms_stream* a = libavms_addlivestream("cam/1", 1, 2, 50, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(libavms_addlivestream("cam/1", 2, 1, 50, 0), nullptr);
  avms_stream* b = libavms_addlivestream("CAM/1", 3, 1, 50, 0);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(libavms_getstream_byname("cam/1"), a);
  EXPECT_EQ(libavms_getstream_byname("Cam/1"), nullptr);
  EXPECT_EQ(libavms_addlivestream("", 1, 1, 50, 0), nullptr);
  EXPECT_EQ(libavms_addlivestream(nullptr, 1, 1, 50, 0), nullptr);
  EXPECT_EQ(libavms_addlivestream("many", 1, 17, 50, 0), nullptr);  // more tracks than a stream holds
  EXPECT_EQ(libavms_stream_pause(a, 1), 0);
  EXPECT_EQ(libavms_stream_del(a), 0);
  EXPECT_EQ(libavms_stream_del(a), -1);
  EXPECT_EQ(Send(a, 0, 1, 2, 0, "x"), -1);
  EXPECT_EQ(libavms_stream_users(a, 1), 0);
  EXPECT_EQ(libavms_stream_pause(a, 1), -1);
  EXPECT_EQ(libavms_stream_reset(a), 0);
  EXPECT_EQ(libavms_getstream_byname("cam/1"), nullptr);
  EXPECT_EQ(Send(b, 0, 1, 2, 0, "x"), 0);  // no viewer: nothing to do
}

TEST(LiveStreams, ViewerLimitCountsPausedViewersAndUsersCanLeaveThemOut) {
  Server srv;
  ASSERT_TRUE(srv.ok());
  avms_stream* s = libavms_addlivestream("lim", 9, 1, 50, 2);
  TestViewer v1, v2, v3;
  ASSERT_EQ(pellium::avms_attach_shared(s, &v1.v), 0);
  ASSERT_EQ(pellium::avms_attach_private(s, &v2.v), 0);
  pellium::avms_viewer_pause(s, &v2.v, 1);
  EXPECT_EQ(pellium::avms_attach_shared(s, &v3.v), static_cast<int>(0x90000025u));
  EXPECT_EQ(libavms_stream_users(s, 1), 2);
  EXPECT_EQ(libavms_stream_users(s, 0), 1);
  pellium::avms_viewer_pause(s, &v1.v, 1);  // the last active one pauses
  pellium::avms_viewer_pause(s, &v1.v, 1);  // no change, no notice
  pellium::avms_viewer_pause(s, &v2.v, 0);
  EXPECT_EQ(pellium::avms_detach(&v1.v), 0);
  EXPECT_EQ(pellium::avms_detach(&v1.v), -1);
  EXPECT_EQ(pellium::avms_attach_shared(s, &v3.v), 0);
  EXPECT_EQ(pellium::avms_detach(&v2.v), 0);
  EXPECT_EQ(pellium::avms_detach(&v3.v), 0);
  EXPECT_EQ(v1.detached.load() + v2.detached.load() + v3.detached.load(), 3);
  std::vector<std::string> want = {"presence lim 1", "presence lim 1", "pause lim 1", "pause lim 0",
                                   "count lim 1",    "presence lim 1", "count lim 1", "presence lim 0",
                                   "count lim 0"};
  EXPECT_EQ(ServerHooks().log, want);
}

TEST(LiveStreams, KeyFrameWaitHoldsVideoOfItsIndexOnlyUntilAKeyFrame) {
  Server srv;
  ASSERT_TRUE(srv.ok());
  avms_stream* s = libavms_addlivestream("kf", 1, 2, 50, 0);
  TestViewer fresh, waiting;
  waiting.v.key_wait = 1u << 0;  // index 0 waits
  ASSERT_EQ(pellium::avms_attach_shared(s, &fresh.v), 0);
  ASSERT_EQ(pellium::avms_attach_shared(s, &waiting.v), 0);
  Send(s, 0, 1, 0, 0, "p0");  // video, not a key frame
  Send(s, 1, 2, 3, 5, "a0");  // audio
  Send(s, 0, 1, 2, 40, "k1");  // key frame
  Send(s, 0, 1, 0, 80, "p1");
  ASSERT_TRUE(fresh.WaitCount(4));
  ASSERT_TRUE(waiting.WaitCount(3));
  auto data = [](TestViewer& t) {
    std::vector<std::string> d;
    std::lock_guard<std::mutex> lock(t.m);
    for (auto& g : t.frames) d.push_back(g.data);
    return d;
  };
  EXPECT_EQ(data(fresh), (std::vector<std::string>{"p0", "a0", "k1", "p1"}));
  EXPECT_EQ(data(waiting), (std::vector<std::string>{"a0", "k1", "p1"}));
  EXPECT_EQ(fresh.frames[2].kind, 2);
  EXPECT_EQ(fresh.frames[2].ts, 40u);

  // A resume waits for key frames on every index.
  pellium::avms_viewer_pause(s, &fresh.v, 1);
  Send(s, 0, 1, 0, 120, "p2");
  pellium::avms_viewer_pause(s, &fresh.v, 0);
  Send(s, 0, 1, 0, 160, "p3");
  Send(s, 0, 1, 2, 200, "k2");
  ASSERT_TRUE(waiting.WaitCount(6));
  ASSERT_TRUE(fresh.WaitCount(5));
  EXPECT_EQ(data(fresh).back(), "k2");
  EXPECT_EQ(fresh.Count(), 5u);
  pellium::avms_detach(&fresh.v);
  pellium::avms_detach(&waiting.v);
}

TEST(LiveStreams, AFullRingDropsForItsDistributorAloneAndTheTimeoutVariantWaits) {
  Server srv;
  ASSERT_TRUE(srv.ok());
  avms_stream* s = libavms_addlivestream("ring", 1, 1, 20, 0);  // 20 slots: 19 frames queue
  TestViewer fast, slow;
  ASSERT_EQ(pellium::avms_attach_shared(s, &fast.v), 0);
  ASSERT_EQ(pellium::avms_attach_private(s, &slow.v), 0);
  slow.Hold(true);
  Send(s, 0, 1, 2, 0, "first");
  ASSERT_TRUE(slow.WaitInCallback());  // the slow distributor holds "first" in its callback
  for (int i = 1; i <= 30; ++i) {
    Send(s, 0, 1, 2, static_cast<uint32_t>(i), "f" + std::to_string(i));
    ASSERT_TRUE(fast.WaitCount(static_cast<size_t>(i) + 1));  // the shared ring never fills
  }
  EXPECT_EQ(pellium::avms_stream_drops(s), 11u);  // 30 sent, 19 queued behind the held one
  // The time-out variant waits for room instead of dropping: the slow viewer is let go
  // once the sender waits.
  std::thread release([&] {
    ServerHooks().WaitFor([&] { return pellium::avms_stream_sender_waiting(s); });
    slow.Hold(false);
  });
  EXPECT_EQ(libavms_stream_sendframe_timeout(s, 0, 1, 2, 99, reinterpret_cast<const uint8_t*>("late"), 4, 5000), 0);
  release.join();
  ASSERT_TRUE(slow.WaitCount(21));
  EXPECT_EQ(pellium::avms_stream_drops(s), 11u);
  EXPECT_EQ(slow.frames.back().data, "late");
  pellium::avms_detach(&fast.v);
  pellium::avms_detach(&slow.v);
}

TEST(LiveStreams, VideoAfterAFrameTheRingRefusedWaitsForTheNextKeyFrame) {
  Server srv;
  ASSERT_TRUE(srv.ok());
  avms_stream* s = libavms_addlivestream("gap", 1, 2, 20, 0);  // 20 slots: 19 frames queue
  TestViewer fast, slow;
  ASSERT_EQ(pellium::avms_attach_shared(s, &fast.v), 0);
  ASSERT_EQ(pellium::avms_attach_private(s, &slow.v), 0);
  slow.Hold(true);
  Send(s, 0, 1, 2, 0, "k0");
  ASSERT_TRUE(slow.WaitInCallback());
  for (int i = 1; i <= 20; ++i) Send(s, 0, 1, 0, static_cast<uint32_t>(i), "p" + std::to_string(i));  // p20 refused
  slow.Hold(false);
  ASSERT_TRUE(slow.WaitCount(20));  // k0 and p1..p19: the ring has room again
  Send(s, 0, 1, 0, 21, "p21");       // refers to the lost p20
  Send(s, 1, 2, 3, 21, "a21");       // sound goes on
  Send(s, 0, 1, 2, 22, "k22");
  Send(s, 0, 1, 0, 23, "p23");
  ASSERT_TRUE(slow.WaitCount(23));
  ASSERT_TRUE(fast.WaitCount(25));
  std::vector<std::string> after;
  {
    std::lock_guard<std::mutex> lock(slow.m);
    for (size_t i = 20; i < slow.frames.size(); ++i) after.push_back(slow.frames[i].data);
  }
  EXPECT_EQ(after, (std::vector<std::string>{"a21", "k22", "p23"}));
  EXPECT_EQ(fast.Count(), 25u);  // the shared ring lost nothing
  pellium::avms_detach(&fast.v);
  pellium::avms_detach(&slow.v);
}

TEST(LiveStreams, DetachWaitsForARunningFrameCallback) {
  Server srv;
  ASSERT_TRUE(srv.ok());
  avms_stream* s = libavms_addlivestream("det", 1, 1, 50, 0);
  for (bool shared : {true, false}) {
    auto* v = new TestViewer;
    ASSERT_EQ(shared ? pellium::avms_attach_shared(s, &v->v) : pellium::avms_attach_private(s, &v->v), 0);
    v->Hold(true);
    Send(s, 0, 1, 2, 0, "held");
    ASSERT_TRUE(v->WaitInCallback());
    auto detach = std::async(std::launch::async, [v] { return pellium::avms_detach(&v->v); });
    EXPECT_EQ(detach.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    v->Hold(false);
    EXPECT_EQ(detach.get(), 0);
    EXPECT_TRUE(v->callback_done.load());
    EXPECT_EQ(v->detached.load(), 1);
    delete v;  // nothing touches it any more
    Send(s, 0, 1, 2, 40, "after");
  }
}

// A viewer that attaches to a shared distributor in the middle of a frame's walk (the
// server thread attaching a player while the others are being served) neither waits for
// the walk nor gets that frame; it starts with the next one. The viewer limit counts it
// at once, and one that leaves before its first frame never gets one.
TEST(LiveStreams, AttachingDuringAWalkDoesNotWaitForIt) {
  Server srv;
  ASSERT_TRUE(srv.ok());
  avms_stream* s = libavms_addlivestream("join", 1, 1, 50, 3);
  TestViewer held, late, gone, over;
  ASSERT_EQ(pellium::avms_attach_shared(s, &held.v), 0);
  held.Hold(true);
  Send(s, 0, 1, 2, 0, "walking");
  ASSERT_TRUE(held.WaitInCallback());

  auto attach = std::async(std::launch::async, [&] {
    int a = pellium::avms_attach_shared(s, &late.v);
    int b = pellium::avms_attach_shared(s, &gone.v);
    int c = pellium::avms_attach_shared(s, &over.v);  // beyond the limit of 3
    return std::vector<int>{a, b, c};
  });
  bool in_walk = attach.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  held.Hold(false);  // whatever happened, the walk ends
  ASSERT_TRUE(in_walk) << "attaching waited for the walk";
  EXPECT_EQ(attach.get(), (std::vector<int>{0, 0, static_cast<int>(0x90000025u)}));
  EXPECT_EQ(pellium::avms_detach(&gone.v), 0);
  EXPECT_EQ(gone.detached.load(), 1);

  Send(s, 0, 1, 0, 40, "next");
  ASSERT_TRUE(late.WaitCount(1));
  ASSERT_TRUE(held.WaitCount(2));
  EXPECT_EQ(late.frames.front().data, "next");
  EXPECT_EQ(gone.Count(), 0u);
  EXPECT_EQ(libavms_stream_users(s, 1), 2);
  EXPECT_EQ(pellium::avms_detach(&late.v), 0);
  EXPECT_EQ(pellium::avms_detach(&held.v), 0);
}

// Frames that waited in the ring while a part of the viewers was slow go out in one round
// when every viewer walks alone: the other parts run through them without waiting at each
// frame for the slow part. One viewer that must keep in step keeps every frame in step.
TEST(LiveStreams, FramesThatWaitedGoOutInOneRoundWhenEveryViewerWalksAlone) {
  Server srv;
  ASSERT_TRUE(srv.ok());
  struct Recorder {
    avms_viewer v;
    std::mutex* m;
    std::condition_variable* cv;
    std::set<uint32_t>* gates;  // timestamps this viewer stops at until they are opened
    std::vector<uint32_t> ts;
  };
  for (bool alone : {true, false}) {
    SCOPED_TRACE(alone ? "every viewer walks alone" : "one keeps in step");
    avms_stream* s = libavms_addlivestream(alone ? "round/a" : "round/b", 1, 1, 50, 0);
    std::mutex m;
    std::condition_variable cv;
    std::set<uint32_t> gates, none;
    const size_t n = pellium::tun::kFanoutPartViewers + 2;  // two parts
    std::vector<std::unique_ptr<Recorder>> rs;
    for (size_t i = 0; i < n; ++i) {
      auto r = std::make_unique<Recorder>();
      r->m = &m;
      r->cv = &cv;
      // The first attached is walked last, by the helper: it is the slow one.
      r->gates = i == 0 ? &gates : &none;
      r->v.owner = r.get();
      r->v.walks_alone = alone || i != 1;
      r->v.frame_cb = [](avms_viewer* x, const avms_frame& f) {
        auto* r = static_cast<Recorder*>(x->owner);
        std::unique_lock<std::mutex> lock(*r->m);
        r->ts.push_back(f.timestamp);
        r->cv->notify_all();
        r->cv->wait(lock, [&] { return r->gates->count(f.timestamp) == 0; });
      };
      ASSERT_EQ(pellium::avms_attach_shared(s, &r->v), 0);
      rs.push_back(std::move(r));
    }
    Recorder& slow = *rs.front();
    Recorder& quick = *rs.back();  // walked first, by the distributor's own thread
    auto has = [&](Recorder& r, uint32_t ts) { return std::find(r.ts.begin(), r.ts.end(), ts) != r.ts.end(); };
    std::unique_lock<std::mutex> lock(m);
    gates = {40, 80};
    lock.unlock();
    Send(s, 0, 1, 2, 40, "1");  // the slow viewer stops at it
    lock.lock();
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return has(slow, 40); }));
    lock.unlock();
    for (uint32_t ts : {80u, 120u, 160u, 200u}) Send(s, 0, 1, 0, ts, "n");  // they wait in the ring
    lock.lock();
    gates.erase(40);
    cv.notify_all();
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return has(slow, 80); }));
    // The slow viewer is held at the second frame.
    bool ran_ahead = cv.wait_for(lock, std::chrono::milliseconds(alone ? 5000 : 200), [&] { return has(quick, 200); });
    EXPECT_EQ(ran_ahead, alone);
    EXPECT_EQ(has(quick, 120), alone);
    gates.clear();
    cv.notify_all();
    std::vector<uint32_t> all = {40, 80, 120, 160, 200};
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] {
      return std::all_of(rs.begin(), rs.end(), [&](const auto& r) { return r->ts.size() == all.size(); });
    }));
    for (auto& r : rs) EXPECT_EQ(r->ts, all);
    lock.unlock();
    for (auto& r : rs) EXPECT_EQ(pellium::avms_detach(&r->v), 0);
  }
}

// Many viewers of one distributor are served in parts on several threads; each still gets
// every frame in order, cannot detach itself from its callback, and a detach from outside
// waits for its running callback, whichever thread runs it.
TEST(LiveStreams, ManyViewersAreServedInPartsAndEachKeepsItsOrder) {
  Server srv;
  ASSERT_TRUE(srv.ok());
  avms_stream* s = libavms_addlivestream("many", 1, 1, 50, 0);
  struct Light {
    avms_viewer v;
    std::vector<uint32_t> ts;
    std::thread::id thread;
    int self_detach = 0;
  };
  struct Shared {
    std::mutex m;
    std::condition_variable cv;
    size_t frames = 0;
    std::set<std::thread::id> threads;
  } shared;
  static Shared* g = nullptr;
  g = &shared;
  const size_t n = pellium::tun::kFanoutPartViewers * pellium::tun::kFanoutMaxParts + 10;
  std::vector<std::unique_ptr<Light>> viewers;
  for (size_t i = 0; i < n; ++i) {
    auto l = std::make_unique<Light>();
    l->v.owner = l.get();
    l->v.frame_cb = [](avms_viewer* x, const avms_frame& f) {
      auto* me = static_cast<Light*>(x->owner);
      me->ts.push_back(f.timestamp);
      me->thread = std::this_thread::get_id();
      if (me->ts.size() == 1) me->self_detach = pellium::avms_detach(x);
      std::lock_guard<std::mutex> lock(g->m);
      g->threads.insert(me->thread);
      ++g->frames;
      g->cv.notify_all();
    };
    ASSERT_EQ(pellium::avms_attach_shared(s, &l->v), 0);
    viewers.push_back(std::move(l));
  }
  const uint32_t kFrames = 12;
  for (uint32_t i = 0; i < kFrames; ++i) Send(s, 0, 1, i == 0 ? 2 : 0, i * 40, "f");
  {
    std::unique_lock<std::mutex> lock(shared.m);
    ASSERT_TRUE(shared.cv.wait_for(lock, std::chrono::seconds(10), [&] { return shared.frames == n * kFrames; }));
    EXPECT_EQ(shared.threads.size(), pellium::tun::kFanoutMaxParts);
  }
  std::vector<uint32_t> want;
  for (uint32_t i = 0; i < kFrames; ++i) want.push_back(i * 40);
  for (auto& l : viewers) {
    ASSERT_EQ(l->ts, want);
    EXPECT_EQ(l->self_detach, -1);
  }

  // The first viewer attached is walked last, by a helper: a detach waits for it too.
  TestViewer held;
  held.v.frame_cb = [](avms_viewer* x, const avms_frame& f) {
    auto* t = static_cast<TestViewer*>(x->owner);
    std::unique_lock<std::mutex> lock(t->m);
    t->in_callback = true;
    t->cv.notify_all();
    t->cv.wait(lock, [t] { return !t->hold; });
    t->frames.push_back({f.stream_index, f.media_type, f.frame_kind, f.timestamp, ""});
    t->in_callback = false;
    t->cv.notify_all();
  };
  held.Hold(true);
  ASSERT_EQ(pellium::avms_attach_shared(s, &held.v), 0);
  // Viewers attach at the front of the list: the others go before it again.
  for (size_t i = 0; i < viewers.size(); ++i) {
    ASSERT_EQ(pellium::avms_detach(&viewers[i]->v), 0);
    ASSERT_EQ(pellium::avms_attach_shared(s, &viewers[i]->v), 0);
  }
  Send(s, 0, 1, 2, kFrames * 40, "g");
  ASSERT_TRUE(held.WaitInCallback());
  auto detach = std::async(std::launch::async, [&held] { return pellium::avms_detach(&held.v); });
  EXPECT_EQ(detach.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  held.Hold(false);
  EXPECT_EQ(detach.get(), 0);
  EXPECT_EQ(held.Count(), 1u);
  for (auto& l : viewers) pellium::avms_detach(&l->v);
}

TEST(LiveStreams, DeletingAStreamDetachesItsViewersAndClosesItsSessions) {
  Server srv;
  ASSERT_TRUE(srv.ok());
  avms_stream* s = libavms_addlivestream("del", 1, 1, 50, 0);
  TestViewer a, b;
  ASSERT_EQ(pellium::avms_attach_shared(s, &a.v), 0);
  ASSERT_EQ(pellium::avms_attach_private(s, &b.v), 0);
  Peer p(srv.port());
  ASSERT_TRUE(p.Send(2, "{\"streamname\":\"del\",\"protocol\":0,\"nDestPort\":0}"));
  Msg m;
  ASSERT_TRUE(p.Recv(&m));
  ASSERT_TRUE(p.Send(5));
  ASSERT_TRUE(p.Recv(&m));
  EXPECT_EQ(RetVal(m.body), 0);
  EXPECT_EQ(libavms_stream_users(s, 1), 3);
  EXPECT_EQ(libavms_stream_del(s), 0);
  EXPECT_EQ(a.detached.load(), 1);
  EXPECT_EQ(b.detached.load(), 1);
  EXPECT_TRUE(p.Closed());
}

}  // namespace
