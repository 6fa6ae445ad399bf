// Multicast outputs on a multicast group. Runs only inside the network namespace of
// scripts/netns-test (loopback only), so nothing sent here can leave the machine.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "camera/stream/server/livestream.h"
#include "camera/stream/wire/datahead.h"
#include "testing/fakecamera/FixtureMedia.h"
#include "testing/fakedevice/Namespace.h"
#include "testing/mediapeer/MediaPeer.h"
#include "tests/camera/stream/rtmp_test_support.h"
#include "tests/camera/stream/server_fixture.h"

using rtmptest::Datagrams;

namespace {

// A socket of the test that has joined the group.
int GroupSocket(const char* group, uint16_t port) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_ANY);
  bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  ip_mreq m{};
  inet_pton(AF_INET, group, &m.imr_multiaddr);
  m.imr_interface.s_addr = htonl(INADDR_ANY);
  setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m);
  return fd;
}

struct Counter {
  pellium::avms_viewer v;
  std::atomic<int> frames{0};
  Counter() {
    v.owner = this;
    v.frame_cb = [](pellium::avms_viewer* x, const pellium::avms_frame&) { static_cast<Counter*>(x->owner)->frames++; };
  }
};

}  // namespace

TEST(MulticastOutputsOnAGroup, DataOutputSplitsFramesIntoDatagrams) {
  servertest::Server server;
  ASSERT_TRUE(server.ok());
  avms_stream* s = libavms_addlivestream("cam", 1, 1, 50, 0);
  const char* group = "239.255.43.1";
  const uint16_t port = 45690;
  ASSERT_EQ(libavms_stream_multicat_info(s, group, port, 4), 0);
  int fd = GroupSocket(group, port);
  ASSERT_EQ(libavms_stream_multicast(s, 1), 0);
  ASSERT_EQ(libavms_stream_multicast(s, 1), 0);
  EXPECT_EQ(libavms_stream_users(s, 1), 1) << "turned on twice, attached once";
  Counter other;
  ASSERT_EQ(pellium::avms_attach_shared(s, &other.v), 0);

  // The library's own multicast reception takes the frame whole.
  std::atomic<int> good{0};
  std::string payload(3000, '\0');
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7);
  struct Ctx {
    std::atomic<int>* good;
    const std::string* payload;
  } ctx{&good, &payload};
  avmc_stream_param p{};
  p.host = group;
  p.port = port;
  p.stream_name = "";
  p.timeout_ms = 5000;
  p.user_value = &ctx;
  p.frame_cb = [](avmc_stream*, void* user, const avmc_avframe* f) {
    auto* c = static_cast<Ctx*>(user);
    if (f->size == 3000 && memcmp(f->data, c->payload->data(), 3000) == 0 && f->timestamp == 80 &&
        f->frame_kind == AVM_FRAME_KEY && f->stream_index == 0) {
      (*c->good)++;
    }
  };
  avmc_stream* client = nullptr;
  ASSERT_EQ(libavmc_stream_live_multicast(&client, AVMC_HANDLER_TAMH, &p), 0);
  ASSERT_EQ(libavmc_stream_start(client), 0);

  ASSERT_EQ(libavms_stream_sendframe(s, 0, AVM_MEDIA_VIDEO, AVM_FRAME_KEY, 80,
                                     reinterpret_cast<const uint8_t*>(payload.data()), 3000),
            0);
  auto got = Datagrams(fd, 3, 3000);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].size(), 1460u);
  EXPECT_EQ(got[1].size(), 1460u);
  EXPECT_EQ(got[2].size(), 96u);
  pellium::avm_datahead h;
  ASSERT_TRUE(pellium::avm_datahead_decode(reinterpret_cast<const uint8_t*>(got[0].data()), &h));
  EXPECT_EQ(h.length, 3000u);
  EXPECT_EQ(h.timestamp, 80u);
  EXPECT_EQ(got[0].substr(16) + got[1] + got[2], payload);
  ASSERT_TRUE(mediapeer::WaitFor([&] { return good.load() == 1; }, 3000));
  libavmc_stream_stop(client);

  // Off: the output's viewer goes, the other viewer plays on.
  ASSERT_EQ(libavms_stream_multicast(s, 0), 0);
  EXPECT_EQ(libavms_stream_users(s, 1), 1);
  int before = other.frames.load();
  libavms_stream_sendframe(s, 0, AVM_MEDIA_VIDEO, AVM_FRAME_KEY, 120, reinterpret_cast<const uint8_t*>("x"), 1);
  EXPECT_TRUE(mediapeer::WaitFor([&] { return other.frames.load() == before + 1; }, 3000));
  EXPECT_TRUE(Datagrams(fd, 1, 300).empty());
  pellium::avms_detach(&other.v);
  close(fd);
}

TEST(MulticastOutputsOnAGroup, TsOutputsReachFfprobe) {
  servertest::Server server;
  ASSERT_TRUE(server.ok());
  fakecamera::Media media = fakecamera::EncodeFixture(2, 10, 160, 120, true);
  rtmptest::SetTrackInfos(media);
  avms_stream* s = libavms_addlivestream("cam", 1, static_cast<int>(media.tracks.size()), 200, 0);
  rtmptest::Feeder feeder(s, media, 2.0);
  struct Case {
    int mode;
    const char* group;
    uint16_t port;
    const char* scheme;
    uint8_t first_byte;
  } cases[] = {{AVMS_TS_RTP_MULTICAST, "239.255.43.2", 45692, "rtp", 0x80},
               {AVMS_TS_MULTICAST, "239.255.43.3", 45694, "udp", 0x47}};
  for (const auto& c : cases) {
    int fd = GroupSocket(c.group, c.port);
    ASSERT_EQ(libavms_stream_rtp_multicast(s, 1, c.group, c.port, c.mode), 0);
    auto got = Datagrams(fd, 5, 3000);
    ASSERT_EQ(got.size(), 5u) << c.scheme;
    for (const auto& d : got) {
      EXPECT_EQ(static_cast<uint8_t>(d[0]), c.first_byte) << c.scheme;
      if (c.mode == AVMS_TS_RTP_MULTICAST) {
        EXPECT_EQ(d.size(), 12u + 1316u);
        EXPECT_EQ(static_cast<uint8_t>(d[1]) & 0x7F, 33) << "MPEG-TS payload type";
        EXPECT_EQ(static_cast<uint8_t>(d[12]), 0x47);
      }
    }
    close(fd);
    std::string probe = rtmptest::Run("timeout 20 ffprobe -v error -show_entries stream=codec_name -of default=nw=1 " +
                                      std::string(c.scheme) + "://" + c.group + ":" + std::to_string(c.port));
    EXPECT_NE(probe.find("codec_name=h264"), std::string::npos) << c.scheme << ": " << probe;
    EXPECT_NE(probe.find("codec_name=aac"), std::string::npos) << c.scheme << ": " << probe;
    ASSERT_EQ(libavms_stream_rtp_multicast(s, 0, c.group, c.port, c.mode), 0);
  }
}

int main(int argc, char** argv) { return fakedevice::MulticastTestMain(argc, argv); }
