// Device search, firmware update and multicast data against fake devices and raw sockets.
// Runs only inside the network namespace of scripts/netns-test (see Namespace.h).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera/stream/runtime/tunables.h"
#include "camera/stream/multicast/datacast.h"
#include "camera/stream/pellium.h"
#include "testing/fakedevice/FakeDevice.h"
#include "testing/fakedevice/FtpPeer.h"
#include "testing/fakedevice/Namespace.h"

using namespace pellium;
using fakedevice::Answer;
using fakedevice::FakeDevice;
using fakedevice::Frame;

namespace {

Json::Value Parse(const std::string& text) {
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string errs;
  std::unique_ptr<Json::CharReader> r(b.newCharReader());
  r->parse(text.data(), text.data() + text.size(), &v, &errs);
  return v;
}

// A plain socket of the test on a group and port, to see or inject datagrams.
class GroupSocket {
 public:
  GroupSocket(const char* group, uint16_t port) : group_(group), port_(port) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ip_mreq m{};
    inet_pton(AF_INET, group, &m.imr_multiaddr);
    setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m);
  }
  ~GroupSocket() { close(fd_); }
  // The next datagram, "" after a second without one.
  std::string Next() {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) return "";
    std::string buf(65536, '\0');
    ssize_t n = recv(fd_, &buf[0], buf.size(), 0);
    return n > 0 ? buf.substr(0, static_cast<size_t>(n)) : "";
  }
  void Send(const std::string& d) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port_);
    inet_pton(AF_INET, group_, &to.sin_addr);
    sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }

 private:
  const char* group_;
  uint16_t port_;
  int fd_;
};

struct Found {
  std::string devid, json;
  std::thread::id thread;
};

void Collect(const char* devid, const char* json, void* user) {
  static_cast<std::vector<Found>*>(user)->push_back({devid, json, std::this_thread::get_id()});
}

}  // namespace

TEST(Search, FindsTheDevicesInReplyOrderAndIgnoresMalformedReplies) {
  FakeDevice first("CAM-FIRST");
  FakeDevice second("CAM-SECOND");
  // The second device answers later, after three broken replies.
  std::string good = second.GoodReply("any");
  std::string wrong_magic = good;
  wrong_magic[1] = 0;
  second.SetSearchAnswers({Answer{good.substr(0, 111), 50}, Answer{Frame("CAM-SECOND", std::string(300, 'x'), 500), 0},
                           Answer{wrong_magic, 0}, Answer{good, 100}});

  for (const char* iface : {static_cast<const char*>(nullptr), "127.0.0.1"}) {
    std::vector<Found> found;
    EXPECT_EQ(libavmc_netsearch_start(iface, 300, Collect, &found), 2) << (iface ? iface : "any");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].devid, "CAM-FIRST");
    EXPECT_EQ(found[1].devid, "CAM-SECOND");
    EXPECT_EQ(found[0].thread, std::this_thread::get_id());
    Json::Value reply = Parse(found[0].json);
    EXPECT_EQ(reply["szDeviceID"].asString(), "CAM-FIRST");
    // The devices saw the search id the reply echoes: 16 upper-case hex digits.
    std::string id = reply["id"].asString();
    ASSERT_EQ(id.size(), 16u);
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    auto cmds = first.Commands();
    ASSERT_FALSE(cmds.empty());
    EXPECT_EQ(cmds.back().name, "SapSearch");
    EXPECT_EQ(cmds.back().args["id"].asString(), id);
    EXPECT_EQ(cmds.back().devid, "");
  }
}

TEST(Search, WithoutDevicesEndsAfterTheTimeOutWithoutCallbacks) {
  std::vector<Found> found;
  EXPECT_EQ(libavmc_netsearch_start(nullptr, 200, Collect, &found), 0);
  EXPECT_TRUE(found.empty());
}

TEST(Search, CommandsReachTheDevicesAndRefusedOnesSendNothing) {
  FakeDevice dev("CAM-1");
  const char* odd_id = "CAM\"1";
  EXPECT_EQ(libavmc_netsearch_control("CAM-1", "SapReboot"), 0);
  EXPECT_EQ(libavmc_netsearch_control("CAM-1", "sapdefault"), AVM_ERR_ARG);
  EXPECT_EQ(libavmc_netsearch_setparam(odd_id, "{\"stVideo\":{\"nFps\":25}}"), 0);
  const char* raw = "{\"NetSearch\":{\"Raw\":{}}}";
  EXPECT_EQ(libavmc_netsearch_sendcmd(raw, static_cast<int>(strlen(raw))), 0);
  ASSERT_TRUE(dev.WaitFor([&] { return dev.Count("Raw") == 1; }, 3000));
  auto cmds = dev.Commands();
  ASSERT_EQ(cmds.size(), 3u);  // nothing went out for the lower-case command
  EXPECT_EQ(cmds[0].name, "SapReboot");
  EXPECT_EQ(cmds[0].args["szDeviceID"].asString(), "CAM-1");
  EXPECT_EQ(cmds[1].name, "SetParam");
  EXPECT_EQ(cmds[1].args["szDeviceID"].asString(), odd_id);
  EXPECT_EQ(cmds[1].args["szCmd"]["stVideo"]["nFps"].asInt(), 25);
  EXPECT_EQ(cmds[2].body, "{\"NetSearch\":{\"Raw\":{}}}");
}

TEST(FirmwareUpdate, DeviceFetchesOverFtpAndReportsProgressToTheEnd) {
  fakedevice::FtpPeer ftp("fwuser", "p\"w");
  std::string firmware(200000, '\0');
  for (size_t i = 0; i < firmware.size(); ++i) firmware[i] = static_cast<char>(i * 7);
  ftp.AddFile("/fw/cam 2.bin", firmware);
  FakeDevice dev("CAM-UP");

  int h = libavmc_netsearch_fptupdate("127.0.0.1", ftp.port(), "fw", "fwuser", "p\"w", "cam 2.bin");
  ASSERT_GE(h, 0);
  std::vector<Json::Value> reports;
  char out[AVMC_UPDATE_REPORT_BYTES];
  while (reports.size() < 10) {
    ASSERT_EQ(libavmc_netsearch_fptupdatedevice(h, out), 0);
    reports.push_back(Parse(out));
    if (reports.back().isMember("nResult")) break;
  }
  ASSERT_TRUE(reports.back().isMember("nResult"));
  EXPECT_EQ(reports.back()["nResult"].asInt(), 0);
  EXPECT_EQ(reports.back()["nProgress"].asInt(), 100);
  EXPECT_EQ(reports.back()["nBytes"].asUInt64(), firmware.size());
  for (size_t i = 1; i < reports.size(); ++i) {
    EXPECT_GE(reports[i]["nProgress"].asInt(), reports[i - 1]["nProgress"].asInt());
    EXPECT_EQ(reports[i]["szDeviceID"].asString(), "CAM-UP");
  }
  EXPECT_EQ(ftp.Logins(), std::vector<std::string>{"fwuser:p\"w"});
  EXPECT_EQ(ftp.Fetched(), std::vector<std::string>{"/fw/cam 2.bin"});

  // A report that is no message frame fails the read; a stop ends a wait under way.
  GroupSocket reporter(fakedevice::kGroup, fakedevice::kClientPort);
  reporter.Send("not a frame");
  EXPECT_EQ(libavmc_netsearch_fptupdatedevice(h, out), -1);
  std::atomic<int> waited{1};
  std::promise<void> waiting;
  std::thread waiter([&] {
    waiting.set_value();
    waited = libavmc_netsearch_fptupdatedevice(h, out);
  });
  waiting.get_future().wait();  // the stop ends the wait, or the wait finds it stopped
  EXPECT_EQ(libavmc_netsearch_fptupdatedevicestop(h), 0);
  waiter.join();
  EXPECT_EQ(waited.load(), -1);
  EXPECT_EQ(libavmc_netsearch_fptupdatedevice(h, out), -1);
  EXPECT_EQ(libavmc_netsearch_fptupdatedevicestop(h), AVM_ERR_HANDLE);
}

namespace {

constexpr const char* kDataGroup = "239.255.42.1";
constexpr uint16_t kDataPort = 50400;

uint32_t Le32(const std::string& d, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(d[at + i]);
  return v;
}

std::vector<uint8_t> Payload(size_t n, int seed) {
  std::vector<uint8_t> p(n);
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(i * 13 + seed);
  return p;
}

struct Received {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<std::vector<uint8_t>> frames;
  std::vector<avmc_avframe> heads;
};

void OnFrame(avmc_stream*, void* user, const avmc_avframe* f) {
  auto* r = static_cast<Received*>(user);
  std::lock_guard<std::mutex> lock(r->mutex);
  r->frames.emplace_back(f->data, f->data + f->size);
  r->heads.push_back(*f);
  r->arrived.notify_all();
}

}  // namespace

TEST(MulticastData, SenderSplitsFramesIntoDatagramsBehindTheDataHeader) {
  GroupSocket watch(kDataGroup, kDataPort);
  avmc_mcastsend* tx = nullptr;
  ASSERT_EQ(libavmc_multicastdatasend_start(&tx, kDataGroup, kDataPort, 3), 0);
  auto data = Payload(5000, 1);
  avmc_avframe f{1, AVM_MEDIA_VIDEO, AVM_FRAME_KEY, 123456, 0, data.data(), 5000};
  ASSERT_EQ(libavmc_multicastdatasend_sendframe(tx, &f), 0);
  std::string a = watch.Next(), b = watch.Next(), c = watch.Next();
  EXPECT_EQ(a.size(), 2048u);
  EXPECT_EQ(b.size(), 2048u);
  EXPECT_EQ(c.size(), 920u);
  ASSERT_GE(a.size(), 16u);
  EXPECT_EQ(Le32(a, 0), 0xb2010000u);
  EXPECT_EQ(Le32(a, 4), 123456u);
  EXPECT_EQ(Le32(a, 8), 5000u);
  EXPECT_EQ(static_cast<uint8_t>(a[12]), 1);
  EXPECT_EQ(static_cast<uint8_t>(a[13]), AVM_MEDIA_VIDEO | AVM_FRAME_KEY << 4);
  EXPECT_EQ(a[14], 0);
  std::string joined = a.substr(16) + b + c;
  EXPECT_EQ(joined, std::string(data.begin(), data.end()));

  avmc_avframe empty{0, 1, 0, 0, 0, data.data(), 0};
  EXPECT_EQ(libavmc_multicastdatasend_sendframe(tx, &empty), AVM_ERR_ARG);
  EXPECT_EQ(libavmc_multicastdatasend_sendframe(tx, nullptr), AVM_ERR_ARG);
  EXPECT_EQ(libavmc_multicastdatasend_stop(tx), 0);
  EXPECT_EQ(libavmc_multicastdatasend_sendframe(tx, &f), AVM_ERR_HANDLE);
  EXPECT_EQ(libavmc_multicastdatasend_stop(tx), AVM_ERR_HANDLE);
}

TEST(MulticastData, RoundTripReachesTheReceiverAndTheStreamReaderAndCountsLosses) {
  avmc_mcastrecv* rx = nullptr;
  int reserved = 0;
  EXPECT_EQ(libavmc_multicastdatarecv_start(&rx, kDataGroup, kDataPort, &reserved, nullptr), AVM_ERR_ARG);
  EXPECT_EQ(libavmc_multicastdatarecv_start(&rx, nullptr, kDataPort, nullptr, nullptr), AVM_ERR_ARG);
  ASSERT_EQ(libavmc_multicastdatarecv_start(&rx, kDataGroup, kDataPort, nullptr, &reserved), 0);

  Received got;
  avmc_stream_param sp{};
  sp.host = kDataGroup;
  sp.port = kDataPort;
  sp.stream_name = "";
  sp.frame_cb = OnFrame;
  sp.user_value = &got;
  avmc_stream* reader = nullptr;
  ASSERT_EQ(libavmc_stream_live_multicast(&reader, AVMC_HANDLER_TAMH, &sp), 0);

  avmc_mcastsend* tx = nullptr;
  ASSERT_EQ(libavmc_multicastdatasend_start(&tx, kDataGroup, kDataPort, 50), 0);
  // The largest is 15 datagrams: a burst the 64 KiB receive buffers take whole.
  const size_t sizes[] = {1, 2032, 2033, 4096, 5000, 30000};
  std::vector<std::vector<uint8_t>> sent;
  avm_mcast_counts counts;
  for (size_t i = 0; i < 12; ++i) {
    sent.push_back(Payload(sizes[i % 6], static_cast<int>(i)));
    avmc_avframe f{static_cast<int>(i % 2), i % 2 ? AVM_MEDIA_AUDIO : AVM_MEDIA_VIDEO, i % 2 ? 0 : AVM_FRAME_KEY,
                   static_cast<uint32_t>(i * 40), 0, sent.back().data(), static_cast<int32_t>(sent.back().size())};
    ASSERT_EQ(libavmc_multicastdatasend_sendframe(tx, &f), 0);
    // One frame at a time, so loopback never drops for a full socket buffer.
    ASSERT_TRUE(avm_multicastdatarecv_await(
        rx, [&](const avm_mcast_counts& c) { return (counts = c).frames == i + 1; }, 3000))
        << i << ": " << counts.datagrams << " datagrams, " << counts.frames << " frames, " << counts.lost << " lost";
  }
  EXPECT_EQ(counts.lost, 0u);
  {
    std::unique_lock<std::mutex> lock(got.mutex);
    ASSERT_TRUE(got.arrived.wait_for(lock, std::chrono::seconds(3), [&] { return got.frames.size() == sent.size(); }));
  }
  {
    std::lock_guard<std::mutex> lock(got.mutex);
    for (size_t i = 0; i < sent.size(); ++i) {
      EXPECT_EQ(got.frames[i], sent[i]) << i;
      EXPECT_EQ(got.heads[i].timestamp, i * 40) << i;
      EXPECT_EQ(got.heads[i].stream_index, static_cast<int>(i % 2)) << i;
      EXPECT_EQ(got.heads[i].media_type, i % 2 ? AVM_MEDIA_AUDIO : AVM_MEDIA_VIDEO) << i;
    }
  }

  // A frame whose tail never came, and a piece whose beginning never came, are lost frames.
  GroupSocket inject(kDataGroup, kDataPort);
  std::string head(16, '\0');
  head[2] = 0x01;
  head[3] = static_cast<char>(0xb2);
  head[9] = 0x13;  // 5000 bytes announced
  head[8] = static_cast<char>(0x88);
  inject.Send(head + std::string(100, 'a'));
  std::string whole = head;
  whole[8] = 4;
  whole[9] = 0;
  inject.Send(whole + "abcd");
  inject.Send(std::string(50, 'z'));
  ASSERT_TRUE(avm_multicastdatarecv_await(rx, [&](const avm_mcast_counts& c) { return (counts = c).lost == 2; }, 3000));
  EXPECT_EQ(counts.frames, sent.size() + 1);

  EXPECT_EQ(libavmc_stream_stop(reader), 0);
  EXPECT_EQ(libavmc_multicastdatasend_stop(tx), 0);
  EXPECT_EQ(libavmc_multicastdatarecv_stop(rx), 0);
  EXPECT_EQ(libavmc_multicastdatarecv_stop(rx), AVM_ERR_HANDLE);
}

int main(int argc, char** argv) { return fakedevice::MulticastTestMain(argc, argv); }
