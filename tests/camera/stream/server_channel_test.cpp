// The message channel's other requests end to end: a recording download answered by the
// application, upload-channel subscriptions with broadcasts and a lost connection, a
// stream published to the server, and transparent ports handed to the port code.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "camera/stream/client/stream.h"
#include "camera/stream/runtime/handles.h"
#include "camera/stream/server/core.h"
#include "camera/stream/wire/datahead.h"
#include "tests/camera/stream/server_fixture.h"

using namespace servertest;

namespace {

constexpr int kArg = static_cast<int>(0x90000004u);
constexpr int kNotSupported = static_cast<int>(0x90000006u);
constexpr int kNoUpload = static_cast<int>(0x90000023u);

struct Blocks {
  std::mutex m;
  std::vector<std::pair<int, std::string>> got;  // seek-to-head flag, data
};

TEST(ServerChannel, DownloadAnsweredByTheApplicationReachesTheLibrarysClient) {
  Server srv;
  ASSERT_TRUE(srv.ok());
  ServerHooks().on_generic = [](avms_session* s, const std::string& json, const std::string&) {
    if (json.find("\"backupbyfile\"") == std::string::npos || json.find("\"rec/7.rec\"") == std::string::npos) {
      return 1;
    }
    // 4294967301 bytes announced; two blocks, the second starting the file again.
    libavms_sendmsg(s, "{\"nRetVal\":0,\"nBackupSize_H\":1,\"nBackupSize_L\":5}", nullptr, 2000);
    libavms_msg_senddata(s, "{\"seektohead\":0}", reinterpret_cast<const uint8_t*>("abc"), 3, 30, 2000);
    libavms_msg_senddata(s, "{\"seektohead\":1}", reinterpret_cast<const uint8_t*>("XY"), 2, 60, 2000);
    libavms_msg_senddata(s, "{\"nRetVal\":0}", nullptr, 0, 100, 2000);
    return 0;
  };
  static Blocks blocks;
  avmc_download rec{};
  strcpy(rec.host, "127.0.0.1");
  rec.port = static_cast<uint16_t>(srv.port());
  rec.data_cb = [](avmc_download*, int head, const uint8_t* data, int len) {
    std::lock_guard<std::mutex> lock(blocks.m);
    blocks.got.emplace_back(head, std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(len)));
  };
  ASSERT_EQ(libavmc_download_open(&rec, "admin", "secret", "dev", "rec/7.rec", 10, 20, 3000), 0);
  EXPECT_EQ(rec.total_size, 4294967301ull);
  ASSERT_TRUE(ServerHooks().WaitFor([&] { return __atomic_load_n(&rec.finished, __ATOMIC_ACQUIRE) == 1; }));
  EXPECT_EQ(rec.result, 0);
  EXPECT_EQ(rec.progress, 100);
  EXPECT_EQ(libavmc_download_close(&rec), 0);
  std::lock_guard<std::mutex> lock(blocks.m);
  ASSERT_EQ(blocks.got.size(), 2u);
  EXPECT_EQ(blocks.got[0], std::make_pair(0, std::string("abc")));
  EXPECT_EQ(blocks.got[1], std::make_pair(1, std::string("XY")));
}

struct Uploads {
  std::mutex m;
  std::vector<std::string> msgs;
  std::atomic<int> losses{0};
};
Uploads g_up;

int UploadEvent(avmc_uploadchn*, int event, void*) {
  if (event == 0) g_up.losses++;
  return 1;  // subscribe again
}

void UploadMsg(avmc_uploadchn*, const char* json, const char*, void*) {
  std::lock_guard<std::mutex> lock(g_up.m);
  g_up.msgs.push_back(json);
  ServerHooks().cv.notify_all();
}

size_t UploadCount() {
  std::lock_guard<std::mutex> lock(g_up.m);
  return g_up.msgs.size();
}

TEST(ServerChannel, UploadSubscriptionsGetBroadcastsAndSubscribeAgainAfterALoss) {
  Server srv;
  ASSERT_TRUE(srv.ok());
  avmc_uploadchn* ch = nullptr;
  ServerHooks().upload = 35;
  EXPECT_EQ(libavmc_uploadmsgchn_open(&ch, "127.0.0.1", static_cast<uint16_t>(srv.port()), "u", "p", "d", 4, 2000,
                                      UploadEvent, UploadMsg, nullptr),
            kNoUpload);
  ServerHooks().upload = 0;
  ASSERT_EQ(libavmc_uploadmsgchn_open(&ch, "127.0.0.1", static_cast<uint16_t>(srv.port()), "u", "p", "d", 4, 2000,
                                      UploadEvent, UploadMsg, nullptr),
            0);
  EXPECT_EQ(ServerHooks().Count("upload"), 2);
  EXPECT_EQ(libavms_uploadsendmsg(8, "{\"not\":\"for you\"}", 1000), 0);
  EXPECT_EQ(libavms_uploadsendmsg(4 | 1, "{\"alarm\":1}", 1000), 0);
  ASSERT_TRUE(ServerHooks().WaitFor([] { return UploadCount() == 1; }));
  EXPECT_EQ(g_up.msgs[0], "{\"alarm\":1}");

  // The server drops the subscriber: the client hears of it once and subscribes again.
  pellium::avms_session_each([](const pellium::avms_session_ref& s) {
    if (s->sub_mask.load() != 0) s->flags.fetch_or(pellium::kSessionClose);
  });
  pellium::avms_server_wake();
  auto subscribed = [] {
    int n = 0;
    pellium::avms_session_each([&](const pellium::avms_session_ref& s) {
      n += s->sub_mask.load() == 4 && !(s->flags.load() & pellium::kSessionClose);
    });
    return n == 1;
  };
  ASSERT_TRUE(ServerHooks().WaitFor([&] { return ServerHooks().Count("upload") == 3 && subscribed(); }, 8000));
  EXPECT_EQ(g_up.losses.load(), 1);
  EXPECT_EQ(libavms_uploadsendmsg(4, "{\"alarm\":2}", 1000), 0);
  ASSERT_TRUE(ServerHooks().WaitFor([] { return UploadCount() == 2; }));
  EXPECT_EQ(libavmc_uploadmsgchn_close(ch), 0);
}

struct Published {
  std::mutex m;
  std::vector<std::string> frames;
  std::vector<int> events;
  avmc_stream* stream = nullptr;
};
Published g_pub;

TEST(ServerChannel, PublishedStreamDeliversThePeersFramesAndEndsWithThePeer) {
  Server srv;
  ASSERT_TRUE(srv.ok());
  ServerHooks().on_publish = [](avms_publish_info* info) {
    if (std::string(info->stream_name) != "pub/1") return 5;
    EXPECT_EQ(info->channel, 2);
    EXPECT_EQ(info->stream_type, 1);
    EXPECT_STREQ(info->peer_addr, "127.0.0.1");
    EXPECT_STREQ(info->user, "admin");
    g_pub.stream = info->stream;
    info->frame_cb = [](avmc_stream*, void*, const avmc_avframe* f) {
      std::lock_guard<std::mutex> lock(g_pub.m);
      g_pub.frames.emplace_back(reinterpret_cast<char*>(f->data), static_cast<size_t>(f->size));
      ServerHooks().cv.notify_all();
    };
    info->event_cb = [](avmc_stream*, int e, void*) {
      std::lock_guard<std::mutex> lock(g_pub.m);
      g_pub.events.push_back(e);
      ServerHooks().cv.notify_all();
      return 0;
    };
    return 0;
  };
  const std::string info =
      "\"stream_info\":[{\"codec_type\":1,\"codec_id\":5,\"nWidth\":640,\"nHeight\":360,\"extradata\":[0,0,0,1]}]";
  struct Case {
    std::string body;
    int retval;
  } refused[] = {
      {"{\"streamname\":\"other\",\"nChannel\":2,\"nStreamType\":1," + info + "}", 5},
      {"{\"streamname\":\"pub/1\",\"nChannel\":2,\"nStreamType\":1,\"stream_info\":[]}", kArg},
      {"{\"streamname\":\"pub/1\",\"nStreamType\":1," + info + "}", kArg},
  };
  for (auto& c : refused) {
    Peer p(srv.port());
    ASSERT_TRUE(p.Send(8, c.body));
    Msg m;
    ASSERT_TRUE(p.Recv(&m)) << c.body;
    EXPECT_EQ(RetVal(m.body), c.retval) << c.body;
    EXPECT_TRUE(p.Closed()) << c.body;
  }

  Peer pub(srv.port());
  ASSERT_TRUE(pub.Send(8, "{\"streamname\":\"pub/1\",\"nChannel\":2,\"nStreamType\":1," + info + "}"));
  Msg m;
  ASSERT_TRUE(pub.Recv(&m));
  EXPECT_EQ(RetVal(m.body), 0);
  ASSERT_NE(g_pub.stream, nullptr);
  EXPECT_EQ(libavmc_stream_stream_nb(g_pub.stream), 1);
  for (int i = 0; i < 3; ++i) {
    std::string payload = "frame-" + std::to_string(i);
    pellium::avm_datahead h;
    h.timestamp = static_cast<uint32_t>(i * 40);
    h.length = static_cast<uint32_t>(payload.size());
    h.media_type = 1;
    h.frame_kind = i == 0 ? 2 : 0;
    uint8_t raw[pellium::kDataHeadSize];
    pellium::avm_datahead_encode(h, raw);
    ASSERT_TRUE(pub.SendRaw(std::string(reinterpret_cast<char*>(raw), sizeof raw) + payload));
  }
  ASSERT_TRUE(ServerHooks().WaitFor([] {
    std::lock_guard<std::mutex> lock(g_pub.m);
    return g_pub.frames.size() == 3;
  }));
  EXPECT_EQ(g_pub.frames[2], "frame-2");
  // The receiving side pauses the publisher through the stream it got.
  ASSERT_EQ(libavmc_stream_pause(g_pub.stream, 1), 0);
  ASSERT_TRUE(pub.Recv(&m));
  EXPECT_EQ(m.head.type, 6);
  EXPECT_EQ(m.head.code, 1);
  // The publisher goes: event 2, and the stream is freed by the library.
  avmc_stream* gone = g_pub.stream;
  pub.Close();
  ASSERT_TRUE(ServerHooks().WaitFor([] {
    std::lock_guard<std::mutex> lock(g_pub.m);
    return !g_pub.events.empty() && g_pub.events.back() == 2;
  }));
  EXPECT_EQ(g_pub.events.front(), 10);
  EXPECT_TRUE(ServerHooks().WaitFor([&] { return !pellium::avm_handle_valid(gone, pellium::kMagicClientStream); }));
}

// Transparent ports: the library's client ports open against the server's requests 10
// and 11, and carry frames and messages both ways once the server has handed the
// connection over.
struct PortLog {
  std::mutex m;
  std::vector<std::string> frames, messages;
  std::atomic<int> closed{0};
  std::atomic<void*> port{nullptr};
};
PortLog g_server, g_client;

void PortFrame(void* port, const avmc_avframe* f, void* user) {
  auto* log = static_cast<PortLog*>(user);
  log->port = port;
  std::lock_guard<std::mutex> lock(log->m);
  log->frames.emplace_back(reinterpret_cast<const char*>(f->data), static_cast<size_t>(f->size));
  ServerHooks().cv.notify_all();
}

void PortMsg(void* port, const char* json, const char*, void* user) {
  auto* log = static_cast<PortLog*>(user);
  log->port = port;
  if (log == &g_server) libavms_tranmsgport_sendmsg(static_cast<avms_msgport*>(port), "{\"echo\":1}", nullptr, 2000);
  std::lock_guard<std::mutex> lock(log->m);
  log->messages.emplace_back(json);
  ServerHooks().cv.notify_all();
}

void PortClosed(void*, void* user) {
  static_cast<PortLog*>(user)->closed++;
  ServerHooks().cv.notify_all();
}

size_t Size(PortLog& log, bool frames) {
  std::lock_guard<std::mutex> lock(log.m);
  return frames ? log.frames.size() : log.messages.size();
}

TEST(ServerChannel, PortRequestsBecomeTransparentPortsOfTheLibrarysClient) {
  Server srv;
  ASSERT_TRUE(srv.ok());
  ServerHooks().on_dataport = [](avms_dataport_info* info) {
    EXPECT_STREQ(info->request, "{\"talk\":1}");
    EXPECT_STREQ(info->devid, "CAM-9");
    info->reply = strdup("{\"a\":1}");
    info->ring_slots = 10;
    info->frame_cb = PortFrame;
    info->closed_cb = PortClosed;
    info->user_value = &g_server;
    return 0;
  };
  ServerHooks().on_msgport = [](avms_msgport_info* info) {
    if (std::string(info->request) == "{\"no\":1}") return 5;
    if (std::string(info->request) == "{\"bad\":1}") info->reply = strdup("1, \"nRetVal\":0");
    info->msg_cb = PortMsg;
    info->closed_cb = PortClosed;
    info->user_value = &g_server;
    return 0;
  };
  avmc_dataport_param dp{};
  dp.host = "127.0.0.1";
  dp.port = static_cast<uint16_t>(srv.port());
  dp.user = "admin";
  dp.password = "pw";
  dp.devid = "CAM-9";
  dp.timeout_ms = 2000;
  dp.frame_cb = PortFrame;
  dp.ring_slots = 10;
  dp.user_value = &g_client;
  dp.request_json = "{\"talk\":1}";
  avmc_dataport* data = nullptr;
  ASSERT_EQ(libavmc_trandataport_open(&data, &dp), 0);
  ASSERT_NE(dp.reply_value, nullptr);
  EXPECT_STREQ(dp.reply_value, "{\"a\":1}");
  free(dp.reply_value);
  std::string up = "from the client";
  avmc_avframe f{0, 2, 3, 40, 0, reinterpret_cast<uint8_t*>(&up[0]), static_cast<int32_t>(up.size())};
  ASSERT_EQ(libavmc_trandataport_sendframe(data, &f), 0);
  ASSERT_TRUE(ServerHooks().WaitFor([] { return Size(g_server, true) == 1; }));
  std::string down = "from the server";
  avmc_avframe g{0, 2, 3, 80, 0, reinterpret_cast<uint8_t*>(&down[0]), static_cast<int32_t>(down.size())};
  // The server port takes frames once it is open (a moment after its first one arrived).
  ASSERT_TRUE(ServerHooks().WaitFor(
      [&] { return libavms_trandataport_senddata(static_cast<avms_dataport*>(g_server.port.load()), &g) == 0; }));
  ASSERT_TRUE(ServerHooks().WaitFor([] { return Size(g_client, true) == 1; }));
  EXPECT_EQ(g_server.frames[0], up);
  EXPECT_EQ(g_client.frames[0], down);

  avmc_msgport_param mp{};
  mp.host = "127.0.0.1";
  mp.port = static_cast<uint16_t>(srv.port());
  mp.user = "admin";
  mp.password = "pw";
  mp.timeout_ms = 2000;
  mp.msg_cb = PortMsg;
  mp.user_value = &g_client;
  mp.request_json = "{\"chat\":1}";
  avmc_msgport* msg = nullptr;
  ASSERT_EQ(libavmc_tranmsgport_open(&msg, &mp), 0);
  EXPECT_EQ(mp.reply_value, nullptr);  // accepted without a value
  char* reply = nullptr;
  char* path = nullptr;
  ASSERT_EQ(libavmc_tranmsgport_sendrecvmsg(msg, nullptr, nullptr, &reply, &path, 2000), 0);
  EXPECT_STREQ(reply, "{\"echo\":1}");
  free(reply);
  free(path);
  ASSERT_TRUE(ServerHooks().WaitFor([] { return Size(g_server, false) == 1; }));
  EXPECT_EQ(g_server.messages[0], "");  // an empty body is a message, not a loss

  // The client going away closes the server port and tells the application once.
  EXPECT_EQ(libavmc_trandataport_close(data), 0);
  ASSERT_TRUE(ServerHooks().WaitFor([] { return g_server.closed.load() == 1; }));
  EXPECT_EQ(libavmc_tranmsgport_close(msg), 0);
  ASSERT_TRUE(ServerHooks().WaitFor([] { return g_server.closed.load() == 2; }));

  // Refusals come back as the open's result.
  struct Case {
    const char* what;
    const char* request;
    int rc;
  } refused[] = {
      {"application refuses", "{\"no\":1}", 5},
      {"value that is not one JSON value", "{\"bad\":1}", kArg},
  };
  for (auto& c : refused) {
    mp.request_json = c.request;
    msg = reinterpret_cast<avmc_msgport*>(1);
    EXPECT_EQ(libavmc_tranmsgport_open(&msg, &mp), c.rc) << c.what;
    EXPECT_EQ(msg, nullptr) << c.what;
  }
}

TEST(ServerChannel, PortRequestsWithoutTheApplicationsCallbackAreNotOffered) {
  Server srv([](avms_config& c) { c.dataport_open = nullptr; });
  ASSERT_TRUE(srv.ok());
  Peer p(srv.port());
  ASSERT_TRUE(p.Send(10, "{\"chan\":1}"));
  Msg m;
  ASSERT_TRUE(p.Recv(&m));
  EXPECT_EQ(RetVal(m.body), kNotSupported);
  EXPECT_EQ(m.head.code, kNotSupported);
  EXPECT_TRUE(p.Closed());
}

}  // namespace
