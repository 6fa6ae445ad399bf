// Transparent data and message ports: the client ports against server ports made the way
// the stream server's request handler makes them, from a connection accepted by the test.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera/stream/runtime/timer.h"
#include "camera/stream/runtime/tunables.h"
#include "camera/stream/pellium.h"
#include "camera/stream/ports/ports.h"
#include "testing/support/TempDir.h"

using namespace pellium;

namespace {

// ---- raw message frames, written and read by the test itself ----

struct Opening {
  uint8_t type = 0;
  std::string user, password, devid, body;
};

std::string RawMessage(int32_t code, const std::string& body, uint32_t magic = 0xbb01bb02) {
  std::string d(112, '\0');
  auto put = [&d](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + i] = static_cast<char>(v >> (8 * i));
  };
  put(0, magic);
  put(4, static_cast<uint32_t>(body.size()));
  put(8, static_cast<uint32_t>(code));
  return d + body;
}

bool ReadExact(int fd, std::string* out, size_t n) {
  out->assign(n, '\0');
  size_t got = 0;
  while (got < n) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 3000) <= 0) return false;
    ssize_t r = recv(fd, &(*out)[got], n - got, 0);
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

bool ReadOpening(int fd, Opening* o) {
  std::string h;
  if (!ReadExact(fd, &h, 112)) return false;
  auto get = [&h](size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(h[at + i]);
    return v;
  };
  auto text = [&h](size_t at) { return std::string(h.c_str() + at, strnlen(h.c_str() + at, 32)); };
  o->type = static_cast<uint8_t>(get(4) >> 24);
  o->user = text(16);
  o->password = text(48);
  o->devid = text(80);
  return ReadExact(fd, &o->body, get(4) & 0xFFFFFF);
}

void WriteRaw(int fd, const std::string& bytes) {
  ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// ---- the accepting side ----

class Acceptor {
 public:
  using Handler = std::function<void(int fd, const Opening&)>;
  Acceptor() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    listen(fd_, 8);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
    thread_ = std::thread([this] { Loop(); });
  }
  ~Acceptor() {
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
  }
  uint16_t port() const { return port_; }
  // How the next openings are answered; the handler owns the socket.
  void OnOpening(Handler h) {
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(h);
  }
  std::vector<Opening> Openings() {
    std::lock_guard<std::mutex> lock(mutex_);
    return openings_;
  }

 private:
  void Loop() {
    for (;;) {
      int fd = accept(fd_, nullptr, nullptr);
      if (fd < 0) return;
      Opening o;
      if (!ReadOpening(fd, &o)) {
        close(fd);
        continue;
      }
      Handler h;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        openings_.push_back(o);
        h = handler_;
      }
      if (h) h(fd, o);
      else close(fd);
    }
  }
  int fd_;
  uint16_t port_;
  std::thread thread_;
  std::mutex mutex_;
  Handler handler_;
  std::vector<Opening> openings_;
};

// ---- what the callbacks saw ----

struct Log {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::string> frames;  // "index/type/kind/ts:payload"
  std::vector<std::string> messages;  // "json|file contents"
  std::vector<void*> events;
  std::vector<std::thread::id> event_threads;
  std::function<void(void* port, const std::string& json)> on_message;

  bool Wait(const std::function<bool()>& cond, int ms = 3000) {
    std::unique_lock<std::mutex> lock(mutex);
    return cv.wait_for(lock, std::chrono::milliseconds(ms), cond);
  }
};

void OnFrame(void*, const avmc_avframe* f, void* user) {
  auto* log = static_cast<Log*>(user);
  std::string s = std::to_string(f->stream_index) + "/" + std::to_string(f->media_type) + "/" +
                  std::to_string(f->frame_kind) + "/" + std::to_string(f->timestamp) + ":" +
                  std::string(reinterpret_cast<const char*>(f->data), static_cast<size_t>(f->size));
  std::lock_guard<std::mutex> lock(log->mutex);
  log->frames.push_back(s);
  log->cv.notify_all();
}

void OnMessage(void* port, const char* json, const char* file, void* user) {
  auto* log = static_cast<Log*>(user);
  std::string entry = std::string(json) + "|" + (*file != '\0' ? testing_support::ReadFile(file) : "");
  if (log->on_message) log->on_message(port, json);
  std::lock_guard<std::mutex> lock(log->mutex);
  log->messages.push_back(entry);
  log->cv.notify_all();
}

void OnEvent(void* port, void* user) {
  auto* log = static_cast<Log*>(user);
  std::lock_guard<std::mutex> lock(log->mutex);
  log->events.push_back(port);
  log->event_threads.push_back(std::this_thread::get_id());
  log->cv.notify_all();
}

avmc_avframe Frame(const std::string& payload, int index, int type, int kind, uint32_t ts) {
  return avmc_avframe{index, type, kind, ts, 0, reinterpret_cast<uint8_t*>(const_cast<char*>(payload.data())),
                      static_cast<int32_t>(payload.size())};
}

std::string Big(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 31 + 7);
  return s;
}

class Ports : public ::testing::Test {
 protected:
  void SetUp() override {
    libavmc_setdowndir(dir_.path().c_str());
    avm_timer_start();  // loss notices run on the timer thread, as while the server runs
  }
  void TearDown() override {
    avms_dataports_close_all();
    avms_msgports_close_all();
    avm_timer_stop();
  }

  // The next opening becomes a server port, acknowledged with the reply value.
  void ServeDataPort(const std::string& value = "") {
    acceptor_.OnOpening([this, value](int fd, const Opening&) {
      avms_dataport* p = avms_dataport_new();
      p->fd = fd;
      p->frame_cb = OnFrame;
      p->event_cb = OnEvent;
      p->user_value = &server_log_;
      ASSERT_EQ(avms_dataport_start(p, 10), 0);
      server_data_ = p;
      WriteRaw(fd, RawMessage(0, "{\"nRetVal\":0, \"stValue\":" + (value.empty() ? "\"\"" : value) + "}"));
    });
  }
  void ServeMsgPort() {
    acceptor_.OnOpening([this](int fd, const Opening&) {
      avms_msgport* p = avms_msgport_new();
      p->fd = fd;
      p->msg_cb = OnMessage;
      p->event_cb = OnEvent;
      p->user_value = &server_log_;
      ASSERT_EQ(avms_msgport_start(p), 0);
      server_msg_ = p;
      WriteRaw(fd, RawMessage(0, "{\"nRetVal\":0, \"szMsg\":\"\"}"));
    });
  }
  avmc_dataport_param DataParam(const char* request = "{\"AudioTalk\":{\"bTwoWayData\":1}}") {
    avmc_dataport_param p{};
    p.host = "127.0.0.1";
    p.port = acceptor_.port();
    p.user = "admin";
    p.password = "pw";
    p.devid = "CAM-9";
    p.timeout_ms = 2000;
    p.frame_cb = OnFrame;
    p.ring_slots = 3;
    p.event_cb = OnEvent;
    p.user_value = &client_log_;
    p.request_json = request;
    return p;
  }
  avmc_msgport_param MsgParam() {
    avmc_msgport_param p{};
    p.host = "127.0.0.1";
    p.port = acceptor_.port();
    p.user = "admin";
    p.password = "pw";
    p.timeout_ms = 2000;
    p.msg_cb = OnMessage;
    p.event_cb = OnEvent;
    p.user_value = &client_log_;
    p.request_json = "{\"Chat\":{}}";
    return p;
  }

  testing_support::TempDir dir_;
  Acceptor acceptor_;
  Log client_log_, server_log_;
  std::atomic<avms_dataport*> server_data_{nullptr};
  std::atomic<avms_msgport*> server_msg_{nullptr};
};

}  // namespace

TEST_F(Ports, DataPortCarriesFramesBothWays) {
  ServeDataPort("{\"a\":1}");
  avmc_dataport* port = nullptr;
  avmc_dataport_param param = DataParam();
  ASSERT_EQ(libavmc_trandataport_open(&port, &param), 0);
  ASSERT_NE(param.reply_value, nullptr);
  EXPECT_STREQ(param.reply_value, "{\"a\":1}");
  free(param.reply_value);
  auto openings = acceptor_.Openings();
  ASSERT_EQ(openings.size(), 1u);
  EXPECT_EQ(openings[0].type, 10);
  EXPECT_EQ(openings[0].body, "{\"AudioTalk\":{\"bTwoWayData\":1}}");
  EXPECT_EQ(openings[0].user + "/" + openings[0].password + "/" + openings[0].devid, "admin/pw/CAM-9");
  ASSERT_TRUE(server_log_.Wait([&] { return server_data_.load() != nullptr; }));

  const std::string big = Big(70000);
  const std::string sizes[] = {"a", big, "xyz"};
  for (int i = 0; i < 3; ++i) {
    avmc_avframe f = Frame(sizes[i], i, AVM_MEDIA_AUDIO, AVM_FRAME_AUDIO, 1000u + i);
    // The ring holds few frames: a full one refuses, and the sender soon makes room.
    int rc;
    while ((rc = libavmc_trandataport_sendframe(port, &f)) == AVM_ERR_RINGFULL) std::this_thread::yield();
    ASSERT_EQ(rc, 0);
    avmc_avframe g = Frame(sizes[2 - i], 1, AVM_MEDIA_VIDEO, AVM_FRAME_KEY, 0xFFFFFFF0u + i);
    while ((rc = libavms_trandataport_senddata(server_data_, &g)) == AVM_ERR_RINGFULL) std::this_thread::yield();
    ASSERT_EQ(rc, 0);
  }
  ASSERT_TRUE(server_log_.Wait([&] { return server_log_.frames.size() == 3; }));
  ASSERT_TRUE(client_log_.Wait([&] { return client_log_.frames.size() == 3; }));
  EXPECT_EQ(server_log_.frames[0], "0/2/3/1000:a");
  EXPECT_EQ(server_log_.frames[1], "1/2/3/1001:" + big);
  EXPECT_EQ(client_log_.frames[0], "1/1/2/4294967280:xyz");
  EXPECT_EQ(client_log_.frames[1], "1/1/2/4294967281:" + big);

  // Frames without data are refused on both sides.
  avmc_avframe empty = Frame("", 0, 1, 0, 0);
  EXPECT_EQ(libavmc_trandataport_sendframe(port, &empty), AVM_ERR_ARG);
  EXPECT_EQ(libavmc_trandataport_sendframe(port, nullptr), AVM_ERR_ARG);
  avmc_avframe huge = Frame("x", 0, 1, 0, 0);
  huge.size = static_cast<int32_t>(tun::kMaxFrameBytes) + 1;  // more than the peer takes
  EXPECT_EQ(libavmc_trandataport_sendframe(port, &huge), AVM_ERR_ARG);
  EXPECT_EQ(libavms_trandataport_senddata(server_data_, nullptr), AVM_ERR_HANDLE);
  EXPECT_EQ(libavmc_trandataport_close(port), 0);
  EXPECT_EQ(libavmc_trandataport_close(port), AVM_ERR_HANDLE);
}

TEST_F(Ports, OpeningFailuresReturnTheirCodeAndLeaveNothing) {
  struct Case {
    const char* name;
    std::string reply;  // raw bytes; empty: the connection is closed without a reply
    int expect;
    bool value;
  } cases[] = {
      {"no stValue", RawMessage(0, "{\"nRetVal\":0}"), 0, false},
      {"string stValue", RawMessage(0, "{\"nRetVal\":0,\"stValue\":\"on\"}"), 0, true},
      {"refused", RawMessage(0, "{\"nRetVal\":-5}"), -5, false},
      {"header code", RawMessage(7, "{\"nRetVal\":0}"), 7, false},
      {"not JSON", RawMessage(0, "nope"), -1, false},
      {"no nRetVal", RawMessage(0, "{\"x\":1}"), -1, false},
      {"no body", RawMessage(0, ""), AVM_ERR_NOREPLY, false},
      {"wrong magic", RawMessage(0, "{\"nRetVal\":0}", 0xbb01bb03), AVM_ERR_NOREPLY, false},
      {"no reply", "", AVM_ERR_NOREPLY, false},
  };
  for (const auto& c : cases) {
    acceptor_.OnOpening([reply = c.reply](int fd, const Opening&) {
      if (!reply.empty()) WriteRaw(fd, reply);
      // Keep the connection until the client is done with it, then close.
      char byte;
      pollfd p{fd, POLLIN, 0};
      poll(&p, 1, 3000);
      (void)recv(fd, &byte, 1, 0);
      close(fd);
    });
    avmc_dataport_param param = DataParam();
    param.timeout_ms = 300;
    avmc_dataport* port = reinterpret_cast<avmc_dataport*>(&param);  // cleared first
    EXPECT_EQ(libavmc_trandataport_open(&port, &param), c.expect) << c.name;
    EXPECT_EQ(param.reply_value != nullptr, c.value) << c.name;
    if (c.value) {
      EXPECT_STREQ(param.reply_value, "\"on\"") << c.name;
    }
    free(param.reply_value);
    if (c.expect == 0) {
      EXPECT_EQ(libavmc_trandataport_close(port), 0) << c.name;
    } else {
      EXPECT_EQ(port, nullptr) << c.name;
    }
  }

  avmc_msgport* mp = nullptr;
  avmc_msgport_param mparam = MsgParam();
  mparam.user = nullptr;
  EXPECT_EQ(libavmc_tranmsgport_open(&mp, &mparam), AVM_ERR_ARG);
  mparam = MsgParam();
  mparam.request_json = nullptr;
  EXPECT_EQ(libavmc_tranmsgport_open(&mp, &mparam), AVM_ERR_ARG);
  EXPECT_EQ(libavmc_tranmsgport_open(&mp, nullptr), AVM_ERR_ARG);
  EXPECT_EQ(libavmc_tranmsgport_open(nullptr, &mparam), AVM_ERR_ARG);
  // Nobody listens on the port of a closed listener.
  mparam = MsgParam();
  {
    Acceptor gone;
    mparam.port = gone.port();
  }
  EXPECT_EQ(libavmc_tranmsgport_open(&mp, &mparam), AVM_ERR_TCPCONNECT);
  EXPECT_EQ(mp, nullptr);
}

TEST_F(Ports, LossIsReportedOnceOnEachSide) {
  // The server closes its port: the client hears of it once, and its frames queue until
  // the ring is full.
  ServeDataPort();
  avmc_dataport* port = nullptr;
  avmc_dataport_param param = DataParam();
  ASSERT_EQ(libavmc_trandataport_open(&port, &param), 0);
  free(param.reply_value);
  ASSERT_TRUE(server_log_.Wait([&] { return server_data_.load() != nullptr; }));
  EXPECT_EQ(libavms_trandataport_close(server_data_), 0);
  EXPECT_EQ(libavms_trandataport_close(server_data_), AVM_ERR_HANDLE);
  ASSERT_TRUE(client_log_.Wait([&] { return client_log_.events.size() == 1; }));
  EXPECT_EQ(client_log_.events[0], static_cast<void*>(port));
  EXPECT_NE(client_log_.event_threads[0], std::this_thread::get_id());
  const std::string payload = "talk";
  avmc_avframe f = Frame(payload, 0, AVM_MEDIA_AUDIO, AVM_FRAME_AUDIO, 1);
  int queued = 0;
  while (libavmc_trandataport_sendframe(port, &f) == 0) ++queued;
  EXPECT_EQ(libavmc_trandataport_sendframe(port, &f), AVM_ERR_RINGFULL);
  EXPECT_EQ(queued, 19);  // the smallest ring: 20 slots, one kept free
  EXPECT_TRUE(server_log_.events.empty());  // a closed server port reports nothing
  EXPECT_EQ(libavmc_trandataport_close(port), 0);

  // The client goes away: the server port is taken down and its closed callback runs once.
  server_data_ = nullptr;
  ServeMsgPort();
  avmc_msgport* mp = nullptr;
  avmc_msgport_param mparam = MsgParam();
  ASSERT_EQ(libavmc_tranmsgport_open(&mp, &mparam), 0);
  EXPECT_EQ(mparam.reply_value, nullptr);
  ASSERT_TRUE(server_log_.Wait([&] { return server_msg_.load() != nullptr; }));
  avms_msgport* sp = server_msg_;
  EXPECT_EQ(libavmc_tranmsgport_close(mp), 0);
  ASSERT_TRUE(server_log_.Wait([&] { return server_log_.events.size() == 1; }));
  EXPECT_EQ(server_log_.events[0], static_cast<void*>(sp));
  EXPECT_EQ(libavms_tranmsgport_sendmsg(sp, "{}", nullptr, 100), AVM_ERR_HANDLE);
  EXPECT_EQ(libavms_tranmsgport_close(sp), AVM_ERR_HANDLE);
  EXPECT_EQ(client_log_.events.size(), 1u);  // the client's own close reports nothing
}

TEST_F(Ports, AServerPortWhosePeerIsGoneIsTakenDownOnceAsItStarts) {
  // The receiver may find the peer gone, and the timer thread take the port down, before
  // the start has returned: the start must not touch the port after its receiver runs.
  constexpr int kPorts = 40;
  for (int i = 0; i < kPorts; ++i) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    close(sv[1]);
    avm_port* p = i % 2 == 0 ? static_cast<avm_port*>(avms_dataport_new()) : avms_msgport_new();
    p->fd = sv[0];
    p->frame_cb = OnFrame;
    p->msg_cb = OnMessage;
    p->event_cb = OnEvent;
    p->user_value = &server_log_;
    ASSERT_EQ(i % 2 == 0 ? avms_dataport_start(static_cast<avms_dataport*>(p), 3)
                         : avms_msgport_start(static_cast<avms_msgport*>(p)),
              0);
  }
  ASSERT_TRUE(server_log_.Wait([&] { return server_log_.events.size() == kPorts; }, 10000));
}

TEST_F(Ports, MessagePortCarriesMessagesAndRepliesBothWays) {
  ServeMsgPort();
  avmc_msgport* port = nullptr;
  avmc_msgport_param param = MsgParam();
  ASSERT_EQ(libavmc_tranmsgport_open(&port, &param), 0);
  ASSERT_TRUE(server_log_.Wait([&] { return server_msg_.load() != nullptr; }));
  avms_msgport* sp = server_msg_;
  EXPECT_EQ(acceptor_.Openings()[0].type, 11);

  // Each side answers a message that asks for it from its own message callback.
  server_log_.on_message = [](void* p, const std::string& json) {
    if (json.find("ask") != std::string::npos) {
      EXPECT_EQ(libavms_tranmsgport_sendmsg(static_cast<avms_msgport*>(p), ("re:" + json).c_str(), nullptr, 2000), 0);
    }
  };
  client_log_.on_message = [](void* p, const std::string& json) {
    if (json == "ask") {
      EXPECT_EQ(libavmc_tranmsgport_sendmsg(static_cast<avmc_msgport*>(p), "answer", nullptr, 2000), 0);
    }
  };

  testing_support::WriteFile(dir_.file("snap.jpg"), Big(9000));
  EXPECT_EQ(libavmc_tranmsgport_sendmsg(port, "{\"n\":1}", dir_.file("snap.jpg").c_str(), 2000), 0);
  EXPECT_EQ(libavmc_tranmsgport_sendmsg(port, nullptr, nullptr, 2000), 0);  // an empty body is a message
  ASSERT_TRUE(server_log_.Wait([&] { return server_log_.messages.size() == 2; }));
  EXPECT_EQ(server_log_.messages[0], "{\"n\":1}|" + Big(9000));
  EXPECT_EQ(server_log_.messages[1], "|");

  char* reply = nullptr;
  char* path = nullptr;
  EXPECT_EQ(libavmc_tranmsgport_sendrecvmsg(port, "ask", nullptr, &reply, &path, 2000), 0);
  ASSERT_NE(reply, nullptr);
  EXPECT_STREQ(reply, "re:ask");
  EXPECT_EQ(path, nullptr);
  free(reply);
  // The server asks too, with a null body: the client's callback sees "" and no reply comes.
  EXPECT_EQ(libavms_tranmsgport_sendrecvmsg(sp, "ask", nullptr, &reply, nullptr, 2000), 0);
  EXPECT_STREQ(reply, "answer");
  free(reply);
  EXPECT_EQ(libavms_tranmsgport_sendrecvmsg(sp, nullptr, nullptr, &reply, nullptr, 300), AVM_ERR_NOREPLY);
  EXPECT_EQ(reply, nullptr);
  ASSERT_TRUE(client_log_.Wait([&] { return client_log_.messages.size() == 2; }));
  EXPECT_EQ(client_log_.messages[1], "|");
  // The port still works after a send-and-receive that timed out.
  EXPECT_EQ(libavms_tranmsgport_sendmsg(sp, "later", nullptr, 2000), 0);
  ASSERT_TRUE(client_log_.Wait([&] { return client_log_.messages.size() == 3; }));

  // A reply with an attached file hands the caller a path of its own.
  server_log_.on_message = [this](void* p, const std::string&) {
    EXPECT_EQ(libavms_tranmsgport_sendmsg(static_cast<avms_msgport*>(p), "file", dir_.file("snap.jpg").c_str(), 2000),
              0);
  };
  EXPECT_EQ(libavmc_tranmsgport_sendrecvmsg(port, "send it", nullptr, &reply, &path, 2000), 0);
  EXPECT_STREQ(reply, "file");
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(testing_support::ReadFile(path), Big(9000));
  unlink(path);
  free(path);
  free(reply);

  EXPECT_EQ(libavmc_tranmsgport_sendmsg(reinterpret_cast<avmc_msgport*>(sp), "x", nullptr, 100), AVM_ERR_HANDLE);
  EXPECT_EQ(libavmc_tranmsgport_close(port), 0);
  EXPECT_EQ(libavmc_tranmsgport_sendrecvmsg(port, "x", nullptr, &reply, &path, 100), AVM_ERR_HANDLE);
  EXPECT_EQ(libavms_trandataport_bind(nullptr, nullptr, 0), 0);
  EXPECT_EQ(libavms_tranmsgport_bind(nullptr, nullptr, 0), 0);
}

TEST_F(Ports, StoppingTheServerClosesItsPortsWithoutCallbacks) {
  ServeDataPort();
  avmc_dataport* port = nullptr;
  avmc_dataport_param param = DataParam();
  ASSERT_EQ(libavmc_trandataport_open(&port, &param), 0);
  free(param.reply_value);
  ASSERT_TRUE(server_log_.Wait([&] { return server_data_.load() != nullptr; }));
  avms_dataport* sp = server_data_;
  avms_dataports_close_all();
  EXPECT_EQ(libavms_trandataport_close(sp), AVM_ERR_HANDLE);
  ASSERT_TRUE(client_log_.Wait([&] { return client_log_.events.size() == 1; }));
  EXPECT_TRUE(server_log_.events.empty());
  EXPECT_EQ(libavmc_trandataport_close(port), 0);
}
