// Library runtime: rings, timers, pool, sockets, wire headers, redaction.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "camera/stream/runtime/clock.h"
#include "camera/stream/runtime/codec_map.h"
#include "camera/stream/runtime/frame_ring.h"
#include "camera/stream/runtime/library.h"
#include "camera/stream/runtime/log.h"
#include "camera/stream/runtime/sockets.h"
#include "camera/stream/runtime/threads.h"
#include "camera/stream/runtime/timer.h"
#include "camera/stream/pellium.h"
#include "camera/stream/wire/datahead.h"
#include "camera/stream/wire/msghead.h"

using namespace pellium;

TEST(FrameRing, SlotsAreClampedAndOneSlotStaysFree) {
  struct Case { int asked, slots; } cases[] = {{5, 20}, {20, 20}, {500, 500}, {20000, 10000}};
  for (auto c : cases) {
    frame_ring* ring = nullptr;
    ASSERT_EQ(frame_ring_create(&ring, c.asked), 0);
    EXPECT_EQ(ring->slots, c.slots);
    frame_ring_free(ring);
  }
  frame_ring* ring = nullptr;
  ASSERT_EQ(frame_ring_create(&ring, 20), 0);
  uint8_t b = 7;
  for (int i = 0; i < 19; ++i) ASSERT_EQ(frame_ring_push(ring, 0, 1, 2, i, &b, 1), 0);
  EXPECT_EQ(frame_ring_push(ring, 0, 1, 2, 19, &b, 1), AVM_ERR_RINGFULL);
  EXPECT_EQ(frame_ring_count(ring), 19);
  free(frame_ring_pop(ring));
  EXPECT_EQ(frame_ring_push(ring, 0, 1, 2, 19, &b, 1), 0);
  frame_ring_free(ring);  // frees the queued blocks too (checked under the sanitizers)
}

TEST(FrameRing, BlocksAreWholeKibWithHeadroomAndBigEndianHead) {
  EXPECT_EQ(frame_ring_block_size(1), 1024u);
  EXPECT_EQ(frame_ring_block_size(768), 1024u);
  EXPECT_EQ(frame_ring_block_size(769), 2048u);
  EXPECT_EQ(frame_ring_block_size(0), 1024u);

  frame_ring* ring = nullptr;
  ASSERT_EQ(frame_ring_create(&ring, 20), 0);
  std::vector<uint8_t> payload(1000, 0xAB);
  ASSERT_EQ(frame_ring_push(ring, 3, 2, 3, 0x01020304, payload.data(), 1000), 0);
  uint8_t* block = frame_ring_pop(ring);
  ASSERT_NE(block, nullptr);
  const uint8_t head[] = {0, 0, 0x03, 0xE8, 1, 2, 3, 4, 3, 2, 3};
  EXPECT_EQ(memcmp(block, head, sizeof head), 0);
  EXPECT_EQ(frame_block_length(block), 1000u);
  EXPECT_EQ(frame_block_timestamp(block), 0x01020304u);
  EXPECT_EQ(memcmp(frame_block_payload(block), payload.data(), 1000), 0);
  free(block);
  EXPECT_EQ(frame_ring_pop(ring), nullptr);
  frame_ring_free(ring);
}

TEST(FrameRing, OneProducerOneConsumerKeepOrderAndContent) {
  frame_ring* ring = nullptr;
  ASSERT_EQ(frame_ring_create(&ring, 50), 0);
  constexpr uint32_t kFrames = 20000;
  std::thread producer([ring] {
    for (uint32_t i = 0; i < kFrames;) {
      uint8_t data[64];
      memset(data, static_cast<int>(i & 0xFF), sizeof data);
      if (frame_ring_push(ring, 0, 1, 0, i, data, 1 + static_cast<int>(i % 64)) == 0) ++i;
      else std::this_thread::yield();
    }
  });
  uint32_t next = 0;
  while (next < kFrames) {
    uint8_t* b = frame_ring_pop(ring);
    if (b == nullptr) {
      std::this_thread::yield();
      continue;
    }
    ASSERT_EQ(frame_block_timestamp(b), next);
    ASSERT_EQ(frame_block_length(b), 1 + next % 64);
    ASSERT_EQ(frame_block_payload(b)[0], next & 0xFF);
    free(b);
    ++next;
  }
  producer.join();
  frame_ring_free(ring);
}

namespace {
// Spins until the condition holds (a flag another thread sets before it sleeps).
bool Until(const std::function<bool()>& cond) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}
}  // namespace

TEST(FrameRing, WaitsEndWithAFrameRoomAWakeOrTheClose) {
  frame_ring* ring = nullptr;
  ASSERT_EQ(frame_ring_create(&ring, 20), 0);
  uint8_t b = 1;
  // A consumer's wait ends with the next frame.
  uint8_t* got = nullptr;
  std::thread consumer([&] { got = frame_ring_pop_wait(ring, -1); });
  ASSERT_TRUE(Until([&] { return ring->consumer_waiting.load(); }));
  ASSERT_EQ(frame_ring_push(ring, 0, 1, 2, 77, &b, 1), 0);
  consumer.join();
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(frame_block_timestamp(got), 77u);
  free(got);
  // A wake ends it without one, also a wake that came before the wait.
  std::thread woken([&] { got = frame_ring_pop_wait(ring, -1); });
  ASSERT_TRUE(Until([&] { return ring->consumer_waiting.load(); }));
  frame_ring_wake(ring);
  woken.join();
  EXPECT_EQ(got, nullptr);
  frame_ring_wake(ring);
  EXPECT_EQ(frame_ring_pop_wait(ring, -1), nullptr);
  EXPECT_EQ(frame_ring_pop_wait(ring, 1), nullptr);  // an empty ring after the time-out
  // A producer waits for room: a pop makes some; the close ends the wait with a failure.
  for (int i = 0; i < 19; ++i) ASSERT_EQ(frame_ring_push(ring, 0, 1, 2, i, &b, 1), 0);
  EXPECT_EQ(frame_ring_push_wait(ring, 0, 1, 2, 19, &b, 1, 1), AVM_ERR_RINGFULL);
  int rc = 1;
  std::thread producer([&] { rc = frame_ring_push_wait(ring, 0, 1, 2, 20, &b, 1, 60000); });
  ASSERT_TRUE(Until([&] { return ring->producer_waiting.load(); }));
  free(frame_ring_pop(ring));
  producer.join();
  EXPECT_EQ(rc, 0);
  std::thread refused([&] { rc = frame_ring_push_wait(ring, 0, 1, 2, 21, &b, 1, 60000); });
  ASSERT_TRUE(Until([&] { return ring->producer_waiting.load(); }));
  frame_ring_close(ring);
  refused.join();
  EXPECT_EQ(rc, AVM_FAIL);
  frame_ring_free(ring);
}

namespace {
std::atomic<int> g_fired{0};
void CountFire(int, void*) { g_fired.fetch_add(1); }
std::atomic<int> g_repeats{0};
void CountRepeat(int, void*) { g_repeats.fetch_add(1); }
int g_added_from_callback = 0;
void AddFromCallback(int index, void*) {
  // Callbacks may add and delete timers: the table is not locked while they run.
  avm_timer_delete(index + 1);
  g_added_from_callback = avm_timer_add(1, 0, CountFire, nullptr);
}
}  // namespace

TEST(Timer, TableOf1024AndFirstFreeEntryIsReused) {
  avm_timer_clear();
  for (int i = 1; i <= 1024; ++i) ASSERT_EQ(avm_timer_add(0, 1000, CountFire, nullptr), i);
  EXPECT_EQ(avm_timer_add(0, 1000, CountFire, nullptr), -1);
  EXPECT_EQ(avm_timer_delete(17), 0);
  EXPECT_EQ(avm_timer_add(0, 1000, CountFire, nullptr), 17);
  EXPECT_EQ(avm_timer_delete(0), -1);
  EXPECT_EQ(avm_timer_delete(1025), -1);
  EXPECT_EQ(avm_timer_reset(1025, 5), -1);
  avm_timer_clear();
  ASSERT_EQ(avm_timer_add(0, 1000, CountFire, nullptr), 1);
  ASSERT_EQ(avm_timer_add(0, 1000, CountFire, nullptr), 2);
  ASSERT_EQ(avm_timer_add(0, 1000, CountFire, nullptr), 3);
  avm_timer_delete(3);
  EXPECT_EQ(avm_timer_used(), 2);
  avm_timer_delete(2);
  avm_timer_delete(1);
  EXPECT_EQ(avm_timer_used(), 0);
}

TEST(Timer, FiresByTheLibraryClockOnlyWhileTheThreadRunsAndCallbacksMayChangeTheTable) {
  avm_clock_use_manual(1000);
  avm_timer_clear();
  g_fired = 0;
  g_repeats = 0;
  ASSERT_GT(avm_timer_add(1, 500, CountFire, nullptr), 0);
  ASSERT_GT(avm_timer_add(0, 300, CountRepeat, nullptr), 0);
  avm_clock_advance(2000);
  avm_timer_sync();  // no thread yet: the timers wait for it
  EXPECT_EQ(g_fired.load(), 0);
  EXPECT_EQ(g_repeats.load(), 0);
  avm_timer_start();
  avm_timer_sync();
  EXPECT_EQ(g_fired.load(), 1);  // overdue: each fires once
  EXPECT_EQ(g_repeats.load(), 1);
  avm_clock_advance(299);
  avm_timer_sync();
  EXPECT_EQ(g_repeats.load(), 1);
  avm_clock_advance(1);
  avm_timer_sync();
  EXPECT_EQ(g_repeats.load(), 2);
  ASSERT_GT(avm_timer_add(1, 0, AddFromCallback, nullptr), 0);
  avm_timer_sync();
  avm_timer_sync();  // the timer added by the callback fires at the next pass
  EXPECT_GT(g_added_from_callback, 0);
  EXPECT_EQ(g_fired.load(), 2);
  EXPECT_EQ(g_repeats.load(), 2);  // the clock did not move
  avm_timer_stop();
  EXPECT_EQ(avm_timer_used(), 0);  // stop clears the table
  avm_clock_use_real();
}

// A message or request still coming is over its deadline only once that much time went by,
// whatever tick it began at: an even tick, or 0, were once read as a start a tick ahead, so
// a check in the same millisecond saw a wait of 2^32 - 1 ms and closed a fresh connection.
TEST(Clock, SomethingUnderWayCountsFromTheTickItBeganAtAnyTick) {
  for (uint32_t start : {0u, 1000u, 1001u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(start);
    avm_clock_use_manual(start);
    avm_under_way w;
    EXPECT_FALSE(w.longer_than(0));
    w.begin();
    EXPECT_TRUE(w.running());
    EXPECT_FALSE(w.longer_than(0));
    avm_clock_advance(10);
    w.begin();  // already running: the start stays
    EXPECT_TRUE(w.longer_than(9));
    EXPECT_FALSE(w.longer_than(10));
    w.end();
    EXPECT_FALSE(w.longer_than(0));
  }
  avm_clock_use_real();
}

TEST(ThreadPool, StepIsClampedAndPoolGrowsWhenAllWorkersAreBusy) {
  libavms_threadpoll_free();
  libavms_threadpoll_init(0, 0);
  EXPECT_EQ(avms_threadpool_step(), 20);
  libavms_threadpoll_init(4, 200);
  EXPECT_EQ(avms_threadpool_size(), 4);
  EXPECT_EQ(avms_threadpool_step(), 100);
  libavms_threadpoll_init(0, 2);
  EXPECT_EQ(avms_threadpool_step(), 5);
  libavms_threadpoll_init(0, 20);

  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  auto hold = +[](void* p) {
    auto* args = static_cast<std::tuple<std::mutex*, std::condition_variable*, bool*>*>(p);
    std::unique_lock<std::mutex> lock(*std::get<0>(*args));
    std::get<1>(*args)->wait(lock, [&] { return *std::get<2>(*args); });
  };
  std::tuple<std::mutex*, std::condition_variable*, bool*> args{&m, &cv, &release};
  for (int i = 0; i < 4; ++i) ASSERT_NE(avms_threadpool_submit(hold, &args), nullptr);
  EXPECT_EQ(avms_threadpool_size(), 4);
  ASSERT_NE(avms_threadpool_submit(hold, &args), nullptr);
  EXPECT_EQ(avms_threadpool_size(), 24);
  {
    std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  cv.notify_all();
  libavms_threadpoll_free();
  EXPECT_EQ(avms_threadpool_size(), 0);
}

TEST(Library, InitIsCountedAndWorkersFollowThePoolFlag) {
  ASSERT_EQ(libavms_init(0), 0);
  ASSERT_EQ(libavms_init(1), 0);  // later calls only count: the pool flag stays 0
  EXPECT_EQ(avm_init_count(), 2);
  EXPECT_FALSE(avm_pool_flag());
  libavms_cleanup();
  EXPECT_EQ(avm_init_count(), 1);
  libavms_cleanup();
  EXPECT_EQ(avm_init_count(), 0);
  libavms_cleanup();
  EXPECT_EQ(avm_init_count(), 0);

  std::atomic<int> ran{0};
  WorkerHandle h;
  ASSERT_TRUE(avm_worker_start(&h, +[](void* p) { static_cast<std::atomic<int>*>(p)->store(1); }, &ran));
  avm_worker_join(&h);
  EXPECT_EQ(ran.load(), 1);

  // Registering again lists nothing twice.
  avm_register_protocols();
  auto protocols = avm_registered_protocols().size();
  auto handlers = avm_registered_payload_handlers().size();
  avm_register_protocols();
  EXPECT_EQ(protocols, 4u);
  EXPECT_EQ(avm_registered_payload_handlers().size(), handlers);
  ASSERT_NE(avm_find_payload_handler("h264", AVM_MEDIA_VIDEO), nullptr);
  EXPECT_EQ(avm_find_payload_handler("H264", AVM_MEDIA_AUDIO), nullptr);
  EXPECT_EQ(avm_find_payload_handler("mpeg4-generic", AVM_MEDIA_AUDIO)->codec_id, AVM_CODEC_AAC);
}

TEST(Sockets, ReceiveReturnsWhatCameWhenThePeerFallsSilent) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  ASSERT_EQ(write(sv[1], "abcd", 4), 4);
  char buf[8];
  EXPECT_EQ(avm_recv_exact(sv[0], buf, 8, 300), 4);
  EXPECT_EQ(memcmp(buf, "abcd", 4), 0);
  close(sv[1]);
  EXPECT_EQ(avm_recv_exact(sv[0], buf, 8, 300), -1);  // closed peer
  close(sv[0]);
}

TEST(Sockets, SendStopsAfterTheBudgetWhenThePeerDoesNotRead) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  int small = 4096;
  setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  std::vector<char> big(8 << 20, 'x');
  int sent = avm_send_all(sv[0], big.data(), big.size(), 400);
  EXPECT_GT(sent, 0);
  EXPECT_LT(sent, static_cast<int>(big.size()));
  close(sv[0]);
  close(sv[1]);
}

TEST(Sockets, ConnectFailuresAreReportedPromptly) {
  // An unresolvable name; its empty label keeps the lookup on this host (no name server asked).
  EXPECT_EQ(avm_tcp_connect("no.such.host..invalid", 80, 1000), AVM_ERR_ARG);
  EXPECT_EQ(avm_tcp_connect("127.0.0.1", 9, 0), -1);  // a time-out of 0 fails at once
  std::atomic<int> run{0};
  EXPECT_EQ(avm_tcp_connect("127.0.0.1", 9, 3000, &run), -1);
  // A refused port fails without waiting for the time-out.
  uint32_t start = avm_tick();
  EXPECT_EQ(avm_tcp_connect("127.0.0.1", 1, 3000), -1);
  EXPECT_LT(avm_since(start), 2000u);
  EXPECT_EQ(avm_resolve_host("10.1.2.3"), htonl(0x0A010203));
  EXPECT_EQ(avm_close_socket(-1), 0);
}

TEST(Wire, MessageHeaderLayout) {
  avmc_msghead h;
  h.type = AVM_MSG_SUBSCRIBE;
  h.code = -5;
  h.length = 0;
  avm_msg_fill_names(&h, std::string(40, 'u').c_str(), nullptr, "dev");
  uint8_t raw[kMsgHeadSize];
  avm_msghead_encode(h, raw);
  const uint8_t start[] = {0x02, 0xbb, 0x01, 0xbb, 0, 0, 0, 9, 0xFB, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  EXPECT_EQ(memcmp(raw, start, sizeof start), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(raw + 16)), std::string(31, 'u'));
  EXPECT_EQ(raw[47], 0);
  EXPECT_EQ(raw[48], 0);
  EXPECT_STREQ(reinterpret_cast<char*>(raw + 80), "dev");

  h.length = 0x123456;
  h.type = 3;
  avm_msghead_encode(h, raw);
  avmc_msghead back;
  ASSERT_TRUE(avm_msghead_decode(raw, &back));
  EXPECT_EQ(back.length, 0x123456u);
  EXPECT_EQ(back.type, 3);
  EXPECT_EQ(back.code, -5);
  raw[0] = 0;
  EXPECT_FALSE(avm_msghead_decode(raw, &back));
}

TEST(Wire, DataHeaderLayout) {
  avm_datahead h;
  h.timestamp = 40;
  h.length = 1000;
  h.stream_index = 0;
  h.media_type = 1;
  h.frame_kind = 2;
  uint8_t raw[kDataHeadSize];
  avm_datahead_encode(h, raw);
  const uint8_t want[] = {0x00, 0x00, 0x01, 0xB2, 0x28, 0, 0, 0, 0xE8, 0x03, 0, 0, 0x00, 0x21, 0, 0};
  EXPECT_EQ(memcmp(raw, want, 16), 0);
  avm_datahead back;
  ASSERT_TRUE(avm_datahead_decode(raw, &back));
  EXPECT_EQ(back.frame_kind, 2);
  EXPECT_EQ(back.media_type, 1);
  EXPECT_TRUE(avm_datahead_starts(raw, 4));
  EXPECT_FALSE(avm_datahead_starts(raw, 3));
}

TEST(Log, CredentialsAreRedacted) {
  struct Case { const char* in; const char* out; } cases[] = {
      {"open rtsp://admin:secret@10.0.0.1:554/live", "open rtsp://***@10.0.0.1:554/live"},
      {"rtmp://h:1935/live/a?un=x&pw=hunter2&vp=1", "rtmp://h:1935/live/a?un=x&pw=***&vp=1"},
      {"no address here", "no address here"},
      {"a rtsp://h/x b rtsp://u:p@h/y", "a rtsp://h/x b rtsp://***@h/y"},
      {"token=abc password=def", "token=*** password=***"},
  };
  for (auto c : cases) EXPECT_EQ(avm_redact(c.in), c.out) << c.in;
}

#include "camera/stream/wire/reassembly.h"
#include "camera/stream/wire/stream_reply.h"

namespace {

std::string FrameBytes(uint32_t ts, const std::string& payload) {
  avm_datahead h;
  h.timestamp = ts;
  h.length = static_cast<uint32_t>(payload.size());
  h.media_type = 1;
  h.frame_kind = 2;
  uint8_t raw[kDataHeadSize];
  avm_datahead_encode(h, raw);
  return std::string(reinterpret_cast<char*>(raw), kDataHeadSize) + payload;
}

bool Feed(avm_frame_assembler& fa, const std::string& d) {
  return fa.feed(reinterpret_cast<const uint8_t*>(d.data()), d.size());
}

}  // namespace

TEST(Wire, DatagramsAreReassembledIntoWholeFrames) {
  avm_frame_assembler fa(1 << 20);
  std::string payload(3000, '\0');
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7);
  std::string frame = FrameBytes(40, payload);
  // 3016 bytes as 1460, 1460 and 96: one frame, complete, when the last arrives.
  EXPECT_FALSE(Feed(fa, "stray bytes before any frame"));
  EXPECT_FALSE(Feed(fa, frame.substr(0, 1460)));
  EXPECT_FALSE(Feed(fa, frame.substr(1460, 1460)));
  ASSERT_TRUE(Feed(fa, frame.substr(2920)));
  EXPECT_EQ(fa.header().length, 3000u);
  EXPECT_EQ(fa.header().timestamp, 40u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(fa.payload()), 3000), payload);

  // A new start drops an incomplete frame; continuation bytes then belong to the new one.
  std::string small = FrameBytes(80, "abc");
  EXPECT_FALSE(Feed(fa, frame.substr(0, 1460)));
  ASSERT_TRUE(Feed(fa, small));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(fa.payload()), 3), "abc");
  EXPECT_FALSE(Feed(fa, frame.substr(1460, 1460)));  // nothing open: dropped

  // More bytes than announced, a length beyond the limit, a header cut short: no frame.
  EXPECT_FALSE(Feed(fa, small + "extra"));
  avm_frame_assembler tight(1000);
  EXPECT_FALSE(Feed(tight, frame.substr(0, 1460)));
  EXPECT_FALSE(Feed(tight, frame.substr(1460)));
  EXPECT_FALSE(Feed(fa, frame.substr(0, 10)));
  std::string empty = FrameBytes(120, "");
  ASSERT_TRUE(Feed(fa, empty));
  EXPECT_EQ(fa.header().length, 0u);
}

TEST(Wire, StreamRepliesAreParsedWithinBounds) {
  std::vector<avmc_strminfo> streams;
  size_t buffer = 0;
  EXPECT_EQ(avm_parse_stream_reply("{\"nRetVal\":5}", &streams, &buffer), -5);
  EXPECT_EQ(avm_parse_stream_reply("{\"nRetVal\":-3}", &streams, &buffer), -3);
  for (const char* bad : {"", "[1]", "{\"nRetVal\":0}", "{\"nRetVal\":0,\"szMsg\":\"\"}", "{\"nRetVal\":0,\"szMsg\":"}) {
    EXPECT_EQ(avm_parse_stream_reply(bad, &streams, &buffer), AVM_ERR_REQUEST) << bad;
  }
  ASSERT_EQ(avm_parse_stream_reply(
                "{\"nRetVal\":0,\"szMsg\":[{\"codec_type\":1,\"codec_id\":5,\"nWidth\":1920,\"nHeight\":1080},"
                "{\"codec_type\":2,\"codec_id\":7,\"nSampleRate\":16000,\"nChannel\":1,\"duration\":99}]}",
                &streams, &buffer),
            0);
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(buffer, 1048576u);  // 1920 x 1080, capped at 1 MiB
  EXPECT_EQ(streams[1].sample_rate, 16000);
  EXPECT_EQ(streams[1].duration, 99);
  ASSERT_EQ(avm_parse_stream_reply("{\"nRetVal\":0,\"szMsg\":[{\"codec_type\":1,\"nWidth\":320,\"nHeight\":240}]}",
                                   &streams, &buffer), 0);
  EXPECT_EQ(buffer, 76800u);
  // Huge sizes do not overflow, and a peer cannot make more than 16 streams.
  std::string many = "{\"nRetVal\":0,\"szMsg\":[";
  for (int i = 0; i < 40; ++i) many += std::string(i ? "," : "") + "{\"codec_type\":1,\"nWidth\":2147483647,\"nHeight\":2147483647}";
  many += "]}";
  ASSERT_EQ(avm_parse_stream_reply(many.c_str(), &streams, &buffer), 0);
  EXPECT_EQ(streams.size(), 16u);
  EXPECT_EQ(buffer, 1048576u);
}

extern "C" {
#include <libavutil/log.h>
}

TEST(Log, FfmpegLinesPassThroughTheRedaction) {
  libavms_init(0);
  fflush(stderr);
  int saved = dup(2);
  char path[] = "pellium-log-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  dup2(fd, 2);
  av_log(nullptr, AV_LOG_ERROR, "cannot open rtsp://admin:Sup3rSecret@10.0.0.9:554/live\n");
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  lseek(fd, 0, SEEK_SET);
  char buf[512] = {};
  ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  unlink(path);
  libavms_cleanup();
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buf).find("Sup3rSecret"), std::string::npos) << buf;
  EXPECT_NE(std::string(buf).find("rtsp://***@10.0.0.9:554/live"), std::string::npos) << buf;
}
