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
#include "camera/stream/server/core.h"
#include "camera/stream/server/ports.h"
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
  H().on_generic = [](avms_session* s, const std::string& json, const std::string&) {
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
  ASSERT_TRUE(H().WaitFor([&] { return __atomic_load_n(&rec.finished, __ATOMIC_ACQUIRE) == 1; }));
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
  H().cv.notify_all();
}

size_t UploadCount() {
  std::lock_guard<std::mutex> lock(g_up.m);
  return g_up.msgs.size();
}

TEST(ServerChannel, UploadSubscriptionsGetBroadcastsAndSubscribeAgainAfterALoss) {
  Server srv;
  ASSERT_TRUE(srv.ok());
  avmc_uploadchn* ch = nullptr;
  H().upload = 35;
  EXPECT_EQ(libavmc_uploadmsgchn_open(&ch, "127.0.0.1", static_cast<uint16_t>(srv.port()), "u", "p", "d", 4, 2000,
                                      UploadEvent, UploadMsg, nullptr),
            kNoUpload);
  H().upload = 0;
  ASSERT_EQ(libavmc_uploadmsgchn_open(&ch, "127.0.0.1", static_cast<uint16_t>(srv.port()), "u", "p", "d", 4, 2000,
                                      UploadEvent, UploadMsg, nullptr),
            0);
  EXPECT_EQ(H().Count("upload"), 2);
  EXPECT_EQ(libavms_uploadsendmsg(8, "{\"not\":\"for you\"}", 1000), 0);
  EXPECT_EQ(libavms_uploadsendmsg(4 | 1, "{\"alarm\":1}", 1000), 0);
  ASSERT_TRUE(H().WaitFor([] { return UploadCount() == 1; }));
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
  ASSERT_TRUE(H().WaitFor([&] { return H().Count("upload") == 3 && subscribed(); }, 8000));
  EXPECT_EQ(g_up.losses.load(), 1);
  EXPECT_EQ(libavms_uploadsendmsg(4, "{\"alarm\":2}", 1000), 0);
  ASSERT_TRUE(H().WaitFor([] { return UploadCount() == 2; }));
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
  H().on_publish = [](avms_publish_info* info) {
    if (std::string(info->stream_name) != "pub/1") return 5;
    EXPECT_EQ(info->channel, 2);
    EXPECT_EQ(info->stream_type, 1);
    EXPECT_STREQ(info->peer_addr, "127.0.0.1");
    EXPECT_STREQ(info->user, "admin");
    g_pub.stream = info->stream;
    info->frame_cb = [](avmc_stream*, void*, const avmc_avframe* f) {
      std::lock_guard<std::mutex> lock(g_pub.m);
      g_pub.frames.emplace_back(reinterpret_cast<char*>(f->data), static_cast<size_t>(f->size));
      H().cv.notify_all();
    };
    info->event_cb = [](avmc_stream*, int e, void*) {
      std::lock_guard<std::mutex> lock(g_pub.m);
      g_pub.events.push_back(e);
      H().cv.notify_all();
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
  ASSERT_TRUE(H().WaitFor([] {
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
  ASSERT_TRUE(H().WaitFor([] {
    std::lock_guard<std::mutex> lock(g_pub.m);
    return !g_pub.events.empty() && g_pub.events.back() == 2;
  }));
  EXPECT_EQ(g_pub.events.front(), 10);
  EXPECT_TRUE(H().WaitFor([&] { return !pellium::avm_handle_valid(gone, pellium::kMagicClientStream); }));
}

// A stand-in for the port code: it takes the connection, sends the acknowledgement and
// then writes one line of its own, so the test sees the order on the wire.
struct FakePorts {
  std::mutex m;
  std::vector<int> fds;
  std::atomic<int> created{0}, discarded{0};
  int fail_start = 0;
};
FakePorts g_ports;

int StartPort(int fd, const std::string& ack) {
  if (g_ports.fail_start != 0) return g_ports.fail_start;
  std::string bytes = ack + "port-data";
  if (send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) return -1;
  std::lock_guard<std::mutex> lock(g_ports.m);
  g_ports.fds.push_back(fd);
  return 0;
}

const pellium::avms_port_ops kFakeOps = {
    [](int) -> void* {
      g_ports.created++;
      return new int(0);
    },
    [](void* p) {
      g_ports.discarded++;
      delete static_cast<int*>(p);
    },
    [](avms_dataport* p, int fd, const avms_dataport_info*, const std::string& ack) {
      int rc = StartPort(fd, ack);
      delete reinterpret_cast<int*>(p);
      return rc;
    },
    [](avms_msgport* p, int fd, const avms_msgport_info*, const std::string& ack) {
      int rc = StartPort(fd, ack);
      delete reinterpret_cast<int*>(p);
      return rc;
    },
    [] {
      std::lock_guard<std::mutex> lock(g_ports.m);
      for (int fd : g_ports.fds) close(fd);
      g_ports.fds.clear();
    },
};

TEST(ServerChannel, PortRequestsHandTheConnectionToThePortCode) {
  Server srv;
  ASSERT_TRUE(srv.ok());
  Msg m;
  {  // Until the port code is there, ports are not offered.
    Peer p(srv.port());
    ASSERT_TRUE(p.Send(10, "{\"chan\":1}"));
    ASSERT_TRUE(p.Recv(&m));
    EXPECT_EQ(RetVal(m.body), kNotSupported);
  }
  pellium::avms_register_port_ops(&kFakeOps);
  H().on_dataport = [](avms_dataport_info* info) {
    EXPECT_STREQ(info->request, "{\"chan\":1}");
    info->reply = strdup("{\"a\":1}");
    return 0;
  };
  H().on_msgport = [](avms_msgport_info* info) { return std::string(info->request) == "{\"no\":1}" ? 5 : 0; };
  {
    Peer p(srv.port());
    ASSERT_TRUE(p.Send(10, "{\"chan\":1}"));
    ASSERT_TRUE(p.Recv(&m));
    EXPECT_EQ(m.body, "{\"nRetVal\":0, \"stValue\":{\"a\":1}}");
    std::string rest(9, '\0');
    ASSERT_EQ(recv(p.fd(), &rest[0], rest.size(), MSG_WAITALL), 9);
    EXPECT_EQ(rest, "port-data");
  }
  {
    Peer p(srv.port());
    ASSERT_TRUE(p.Send(11, "{\"yes\":1}"));
    ASSERT_TRUE(p.Recv(&m));
    EXPECT_EQ(m.body, "{\"nRetVal\":0, \"szMsg\":\"\"}");
  }
  struct Case {
    const char* what;
    uint8_t type;
    std::string body;
    std::function<void()> setup;
    int retval;
  } refused[] = {
      {"application refuses", 11, "{\"no\":1}", [] {}, 5},
      {"no body", 11, "", [] {}, kArg},
      {"reply value not JSON", 10, "{\"chan\":1}",
       [] {
         H().on_dataport = [](avms_dataport_info* info) {
           info->reply = strdup("1, \"nRetVal\":0");
           return 0;
         };
       },
       kArg},
      {"port cannot start", 11, "{\"yes\":1}", [] { g_ports.fail_start = 77; }, 77},
  };
  for (auto& c : refused) {
    c.setup();
    Peer p(srv.port());
    ASSERT_TRUE(p.Send(c.type, c.body)) << c.what;
    ASSERT_TRUE(p.Recv(&m)) << c.what;
    EXPECT_EQ(RetVal(m.body), c.retval) << c.what;
    EXPECT_TRUE(p.Closed()) << c.what;
  }
  EXPECT_EQ(g_ports.created.load(), 5);
  EXPECT_EQ(g_ports.discarded.load(), 2);  // the refused and the unreadable reply
  pellium::avms_register_port_ops(nullptr);
  kFakeOps.close_all();
}

}  // namespace
