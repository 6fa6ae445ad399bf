// Message channel, upload channel and recording download against the fake camera.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "camera/stream/runtime/library.h"
#include "camera/stream/runtime/timer.h"
#include "camera/stream/msg/message.h"
#include "camera/stream/pellium.h"
#include "testing/fakecamera/FakeCamera.h"
#include "testing/support/TempDir.h"

using namespace pellium;
using fakecamera::FakeCamera;
using fakecamera::Reply;
using fakecamera::Request;

namespace {

class MsgChn : public ::testing::Test {
 protected:
  void SetUp() override {
    libavms_init(0);
    libavmc_setdowndir(dir_.path().c_str());
  }
  void TearDown() override { libavms_cleanup(); }
  testing_support::TempDir dir_;
  FakeCamera cam_;
};

}  // namespace

TEST_F(MsgChn, RequestCarriesNamesAndReplyBringsBodyAndAttachment) {
  cam_.OnJson([](const Request& r) {
    if (r.body == "{\"cmd\":\"snap\"}") return Reply{0, "hello", std::string(10000, 'j'), true};
    if (r.body == "{\"cmd\":\"fail\"}") return Reply{-7, "{\"nRetVal\":-7}", "", true};
    if (r.body == "{\"cmd\":\"upload\"}") return Reply{0, "got " + std::to_string(r.attachment.size()), "", true};
    return Reply{0, "", "", true};  // no body: counts as no reply
  });
  avmc_msgchn* ch = nullptr;
  ASSERT_EQ(libavmc_msgchn_open(&ch, "127.0.0.1", cam_.port(), std::string(40, 'u').c_str(), "pw", nullptr, 2000), 0);
  char* reply = nullptr;
  char* path = nullptr;
  EXPECT_EQ(libavmc_msgchn_sendmsg(ch, "{\"cmd\":\"snap\"}", nullptr, &reply, &path, 2000), 0);
  ASSERT_NE(reply, nullptr);
  EXPECT_STREQ(reply, "hello");
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(std::string(path).rfind(dir_.path() + "/", 0), 0u);
  EXPECT_EQ(testing_support::ReadFile(path), std::string(10000, 'j'));
  std::string kept = path;

  // Without a path pointer the received file is deleted.
  EXPECT_EQ(libavmc_msgchn_sendmsg(ch, "{\"cmd\":\"snap\"}", nullptr, &reply, nullptr, 2000), 0);
  EXPECT_FALSE(std::filesystem::exists(kept));

  EXPECT_EQ(libavmc_msgchn_sendmsg(ch, "{\"cmd\":\"fail\"}", nullptr, &reply, nullptr, 2000), -7);
  EXPECT_STREQ(reply, "{\"nRetVal\":-7}");

  testing_support::WriteFile(dir_.file("up.bin"), std::string(9000, 'x'));
  EXPECT_EQ(libavmc_msgchn_sendmsg(ch, "{\"cmd\":\"upload\"}", dir_.file("up.bin").c_str(), &reply, nullptr, 2000), 0);
  EXPECT_STREQ(reply, "got 9000");

  EXPECT_EQ(libavmc_msgchn_sendmsg(ch, "{\"cmd\":\"empty\"}", nullptr, &reply, nullptr, 2000), AVM_ERR_NOREPLY);
  EXPECT_EQ(reply, nullptr);

  auto reqs = cam_.Requests();
  ASSERT_FALSE(reqs.empty());
  EXPECT_EQ(reqs[0].user, std::string(31, 'u'));
  EXPECT_EQ(reqs[0].password, "pw");
  EXPECT_EQ(reqs[0].devid, "");

  EXPECT_EQ(libavmc_msgchn_sendmsg(nullptr, "{}", nullptr, &reply, nullptr, 100), -1);
  EXPECT_EQ(libavmc_msgchn_sendmsg(ch, nullptr, nullptr, &reply, nullptr, 100), -1);
  EXPECT_EQ(libavmc_msgchn_close(ch), 0);
  EXPECT_EQ(libavmc_msgchn_close(ch), -1);  // no longer a live handle
}

TEST_F(MsgChn, SilentPeerAndRefusedConnect) {
  cam_.OnJson([](const Request&) { return Reply{0, "", "", false}; });
  avmc_msgchn* ch = nullptr;
  ASSERT_EQ(libavmc_msgchn_open(&ch, "127.0.0.1", cam_.port(), "u", "p", "d", 1000), 0);
  char* reply = nullptr;
  uint32_t start = avm_tick();
  EXPECT_EQ(libavmc_msgchn_sendmsg(ch, "{}", nullptr, &reply, nullptr, 300), AVM_ERR_NOREPLY);
  EXPECT_LT(avm_since(start), 3000u);
  libavmc_msgchn_close(ch);
  EXPECT_EQ(libavmc_msgchn_open(&ch, "127.0.0.1", 1, "u", "p", "d", 500), AVM_ERR_TCPCONNECT);
  EXPECT_EQ(libavmc_msgchn_open(nullptr, "127.0.0.1", 1, "u", "p", "d", 500), -1);
}

TEST(MsgFrame, HeaderOnlyMessageIsExactly112BytesAndBadReadsFail) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  ASSERT_EQ(avm_msg_send_head(sv[0], AVM_MSG_PAUSE, 1, "u", "p", "d", 1000), 0);
  char buf[200];
  ASSERT_EQ(recv(sv[1], buf, sizeof buf, MSG_DONTWAIT), 112);
  EXPECT_EQ(buf[4], 0);
  EXPECT_EQ(static_cast<uint8_t>(buf[7]), AVM_MSG_PAUSE);
  EXPECT_EQ(buf[8], 1);

  // A body that is not there is refused before anything is sent.
  avmc_msghead h;
  h.length = 10;
  EXPECT_EQ(avm_msg_send(sv[0], h, nullptr, nullptr, 100), -1);

  // Wrong magic, and a message cut short, are failed reads that leave nothing behind.
  testing_support::TempDir dir;
  libavmc_setdowndir(dir.path().c_str());
  std::string bad(112, '\0');
  ASSERT_EQ(write(sv[1], bad.data(), bad.size()), 112);
  avm_msg_envelope env;
  EXPECT_EQ(avm_msg_recv(sv[0], &env, 200), -1);
  uint8_t raw[112];
  avmc_msghead cut;
  cut.length = 5;
  cut.attached = 10000;
  avm_msghead_encode(cut, raw);
  ASSERT_EQ(write(sv[1], raw, 112), 112);
  ASSERT_EQ(write(sv[1], "hello", 5), 5);
  ASSERT_EQ(write(sv[1], std::string(3000, 'z').data(), 3000), 3000);
  close(sv[1]);
  EXPECT_EQ(avm_msg_recv(sv[0], &env, 300), -1);
  EXPECT_EQ(env.body, nullptr);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));  // the partial file was deleted
  close(sv[0]);

  EXPECT_EQ(avm_reply_retval("{\"nRetVal\":12}"), 12);
  for (const char* bad_json : {"", "nope", "{\"x\":1}", "{\"nRetVal\":\"3\"}"}) EXPECT_EQ(avm_reply_retval(bad_json), -1);
  EXPECT_EQ(avm_reply_retval(nullptr), -1);
}

namespace {

struct UploadLog {
  std::mutex m;
  std::vector<std::string> messages;
  std::vector<std::string> files;
  std::atomic<int> losses{0};
  int answer = 1;
};

int OnUploadEvent(avmc_uploadchn*, int event, void* user) {
  auto* log = static_cast<UploadLog*>(user);
  if (event == 0) log->losses++;
  return log->answer;
}

void OnUploadMsg(avmc_uploadchn*, const char* json, const char* file, void* user) {
  auto* log = static_cast<UploadLog*>(user);
  std::lock_guard<std::mutex> lock(log->m);
  log->messages.push_back(json);
  log->files.push_back(*file != '\0' ? testing_support::ReadFile(file) : "");
}

}  // namespace

TEST_F(MsgChn, UploadChannelDeliversPushesAndSubscribesAgainAfterALoss) {
  avm_timer_start();  // loss notices go through the timer thread
  UploadLog log;
  avmc_uploadchn* ch = nullptr;
  EXPECT_EQ(libavmc_uploadmsgchn_open(&ch, "127.0.0.1", cam_.port(), "u", "p", "d", 0, 1000, OnUploadEvent, OnUploadMsg,
                                      &log), AVM_ERR_ARG);
  ASSERT_EQ(libavmc_uploadmsgchn_open(&ch, "127.0.0.1", cam_.port(), "u", "p", "d", 0x5, 1000, OnUploadEvent,
                                      OnUploadMsg, &log), 0);
  auto sub = cam_.Requests();
  ASSERT_EQ(sub.size(), 1u);
  EXPECT_EQ(sub[0].type, AVM_MSG_SUBSCRIBE);
  EXPECT_EQ(sub[0].code, 0x5);

  cam_.PushUpload("{\"alarm\":1}", "pic");
  ASSERT_TRUE(cam_.WaitFor([&] { std::lock_guard<std::mutex> l(log.m); return log.messages.size() == 1; }, 3000));
  EXPECT_EQ(log.messages[0], "{\"alarm\":1}");
  EXPECT_EQ(log.files[0], "pic");

  cam_.DropConnections();
  ASSERT_TRUE(cam_.WaitFor([&] { return log.losses.load() == 1 && cam_.UploadSubscribers() == 1; }, 5000));
  cam_.PushUpload("{\"alarm\":2}");
  ASSERT_TRUE(cam_.WaitFor([&] { std::lock_guard<std::mutex> l(log.m); return log.messages.size() == 2; }, 3000));
  EXPECT_EQ(log.losses.load(), 1);
  EXPECT_EQ(libavmc_uploadmsgchn_close(ch), 0);
  EXPECT_EQ(libavmc_uploadmsgchn_close(ch), AVM_ERR_HANDLE);

  // A refused subscription returns the peer's code; a lost one answered 0 ends quietly.
  cam_.RefuseUploads(0x23);
  EXPECT_EQ(libavmc_uploadmsgchn_open(&ch, "127.0.0.1", cam_.port(), "u", "p", "d", 1, 1000, OnUploadEvent, OnUploadMsg,
                                      &log), 0x23);
  cam_.RefuseUploads(0);
  log.answer = 0;
  ASSERT_EQ(libavmc_uploadmsgchn_open(&ch, "127.0.0.1", cam_.port(), "u", "p", "d", 1, 1000, OnUploadEvent,
                                      OnUploadMsg, &log), 0);
  cam_.DropConnections();
  ASSERT_TRUE(cam_.WaitFor([&] { return log.losses.load() == 2; }, 5000));
  EXPECT_EQ(libavmc_uploadmsgchn_close(ch), 0);
  EXPECT_EQ(libavmc_uploadmsgchn_open(&ch, "127.0.0.1", 1, "u", "p", "d", 1, 500, OnUploadEvent, OnUploadMsg, &log),
            AVM_ERR_CONNECT);
  avm_timer_stop();
}

TEST_F(MsgChn, UploadChannelClosesWhileItsLossNoticeWaits) {
  // Without the timer thread the notice cannot run: closing must still return.
  UploadLog log;
  avmc_uploadchn* ch = nullptr;
  ASSERT_EQ(libavmc_uploadmsgchn_open(&ch, "127.0.0.1", cam_.port(), "u", "p", "d", 1, 1000, OnUploadEvent,
                                      OnUploadMsg, &log), 0);
  cam_.DropConnections();
  ASSERT_TRUE(cam_.WaitFor([] { return avm_timer_used() > 0; }, 5000));  // the notice waits for its turn
  EXPECT_EQ(libavmc_uploadmsgchn_close(ch), 0);
  EXPECT_EQ(log.losses.load(), 0);
  EXPECT_EQ(avm_timer_used(), 0);  // the pending notice was withdrawn
}

namespace {

struct DownloadRecord {
  avmc_download rec{};
  std::mutex m;
  std::string file;
  int heads = 0;
};

void OnData(avmc_download* rec, int seek_to_head, const uint8_t* data, int len) {
  auto* d = reinterpret_cast<DownloadRecord*>(rec);  // the record is the first member
  std::lock_guard<std::mutex> lock(d->m);
  if (seek_to_head) {
    d->file.clear();
    d->heads++;
  }
  d->file.append(reinterpret_cast<const char*>(data), static_cast<size_t>(len));
}

}  // namespace

TEST_F(MsgChn, DownloadReceivesBlocksUntilTheFinalResult) {
  cam_.SetDownload(4294967301ull, {"abc", "def", "!XYZ", "123"}, 0);
  DownloadRecord d;
  snprintf(d.rec.host, sizeof d.rec.host, "127.0.0.1");
  d.rec.port = cam_.port();
  d.rec.data_cb = OnData;
  ASSERT_EQ(libavmc_download_open(&d.rec, "u", "p", "dev", "rec\"0001.sfr", 100, 200, 2000), 0);
  EXPECT_EQ(d.rec.total_size, 4294967301ull);
  ASSERT_TRUE(cam_.WaitFor([&] { return __atomic_load_n(&d.rec.finished, __ATOMIC_ACQUIRE) == 1; }, 5000));
  EXPECT_EQ(d.rec.result, 0);
  EXPECT_EQ(d.rec.progress, 100);
  EXPECT_EQ(d.file, "XYZ123");
  EXPECT_EQ(d.heads, 1);
  EXPECT_EQ(libavmc_download_close(&d.rec), 0);
  EXPECT_EQ(d.rec.state, nullptr);

  // The file name went out as a JSON string (the quote escaped), with the header texts.
  auto reqs = cam_.Requests();
  ASSERT_FALSE(reqs.empty());
  EXPECT_NE(reqs.back().body.find("\"szFileName\":\"rec\\\"0001.sfr\""), std::string::npos) << reqs.back().body;
  EXPECT_EQ(reqs.back().devid, "dev");

  // The cut download: the cut list must be JSON; the device's final result is passed on.
  cam_.SetDownload(0, {"a"}, -3);
  DownloadRecord c;
  snprintf(c.rec.host, sizeof c.rec.host, "127.0.0.1");
  c.rec.port = cam_.port();
  c.rec.data_cb = OnData;
  EXPECT_EQ(libavmc_downloadcut_open(&c.rec, "u", "p", "dev", "f", "[{\"a\":1}", 2000), AVM_ERR_ARG);
  ASSERT_EQ(libavmc_downloadcut_open(&c.rec, "u", "p", "dev", "f", "[{\"st\":1,\"ed\":2}]", 2000), 0);
  ASSERT_TRUE(cam_.WaitFor([&] { return __atomic_load_n(&c.rec.finished, __ATOMIC_ACQUIRE) == 1; }, 5000));
  EXPECT_EQ(c.rec.result, -3);
  EXPECT_EQ(libavmc_download_close(&c.rec), 0);
  reqs = cam_.Requests();
  EXPECT_NE(reqs.back().body.find("\"stCutList\":[{\"st\":1,\"ed\":2}]"), std::string::npos) << reqs.back().body;
  EXPECT_EQ(reqs.back().user, "u");

  avmc_download none{};
  EXPECT_EQ(libavmc_download_open(&none, "u", "p", "d", "f", 0, 0, 100), AVM_ERR_ARG);  // no data callback
  EXPECT_EQ(libavmc_download_close(nullptr), -1);
}

TEST_F(MsgChn, DownloadRefusedOrLost) {
  cam_.SetAccount("admin", "right");
  DownloadRecord d;
  snprintf(d.rec.host, sizeof d.rec.host, "127.0.0.1");
  d.rec.port = cam_.port();
  d.rec.data_cb = OnData;
  EXPECT_EQ(libavmc_download_open(&d.rec, "admin", "wrong", "", "f", 0, 1, 2000), 7);
  d.rec.port = 1;
  EXPECT_EQ(libavmc_download_open(&d.rec, "admin", "right", "", "f", 0, 1, 500), AVM_ERR_TCPCONNECT);
}
