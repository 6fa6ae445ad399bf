// Multicast outputs without a multicast network: the settings and refusals, and the
// MPEG-TS output to a unicast address on loopback, read by a raw socket and by ffprobe.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "camera/stream/server/livestream.h"
#include "testing/fakecamera/FixtureMedia.h"
#include "tests/camera/stream/rtmp_test_support.h"
#include "tests/camera/stream/server_fixture.h"

using rtmptest::Datagrams;

namespace {

int UdpListener(int* port) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  *port = ntohs(sa.sin_port);
  return fd;
}

}  // namespace

TEST(MulticastOutputs, SettingsAndRefusals) {
  servertest::Server server;
  ASSERT_TRUE(server.ok());
  avms_stream* s = libavms_addlivestream("cam", 1, 1, 50, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(libavms_stream_multicast(s, 1), -1) << "no group yet";

  struct Case {
    const char* group;
    int result;
  } cases[] = {{"192.168.1.1", -1}, {"239.1.1.1", 0}, {"224.0.0.0", 0}, {"240.0.0.1", -1}, {"bogus", -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(libavms_stream_multicat_info(s, c.group, 5000, 3), c.result) << c.group;
  }
  // A refused address is kept all the same; the port and TTL only come with an accepted one.
  EXPECT_EQ(libavms_stream_multicat_info(s, "239.1.1.1", 6000, 7), 0);
  EXPECT_EQ(libavms_stream_multicat_info(s, "192.168.1.1", 6001, 8), -1);
  in_addr a{};
  a.s_addr = s->mcast_group.load();
  EXPECT_STREQ(inet_ntoa(a), "192.168.1.1");
  EXPECT_EQ(s->mcast_port.load(), 6000);
  EXPECT_EQ(s->mcast_ttl.load(), 7);
  EXPECT_EQ(libavms_stream_multicast(s, 1), -1) << "the kept group is not multicast";
  EXPECT_EQ(libavms_stream_multicat_info(reinterpret_cast<avms_stream*>(&a), "239.1.1.1", 1, 1), -1);

  EXPECT_EQ(libavms_stream_rtp_multicast(s, 1, "127.0.0.1", 5004, AVMS_TS_MULTICAST), -1) << "not a group";
  EXPECT_EQ(libavms_stream_rtp_multicast(s, 1, "127.0.0.1", 0, AVMS_TS_UNICAST), -1);
  EXPECT_EQ(libavms_stream_rtp_multicast(s, 1, nullptr, 5004, AVMS_TS_UNICAST), -1);
  EXPECT_EQ(libavms_stream_rtp_multicast(s, 1, "127.0.0.1", 5004, 7), -1);
  EXPECT_EQ(libavms_stream_rtp_multicast(s, 0, "127.0.0.1", 5004, AVMS_TS_UNICAST), 0) << "off when off";
  EXPECT_EQ(libavms_stream_users(s, 1), 0);
}

TEST(MulticastOutputs, TsToUnicastIsRawTsThatFfprobeReads) {
  servertest::Server server;
  ASSERT_TRUE(server.ok());
  fakecamera::Media media = fakecamera::EncodeFixture(2, 10, 160, 120, true);
  rtmptest::SetTrackInfos(media);
  avms_stream* s = libavms_addlivestream("cam", 1, static_cast<int>(media.tracks.size()), 200, 0);
  rtmptest::Feeder feeder(s, media, 2.0);

  int port = 0;
  int fd = UdpListener(&port);
  ASSERT_EQ(libavms_stream_rtp_multicast(s, 1, "127.0.0.1", port, AVMS_TS_UNICAST), 0);
  ASSERT_EQ(libavms_stream_rtp_multicast(s, 1, "127.0.0.1", port, AVMS_TS_UNICAST), 0);
  EXPECT_EQ(libavms_stream_users(s, 1), 1) << "turned on twice, attached once";
  auto got = Datagrams(fd, 20, 3000);
  ASSERT_EQ(got.size(), 20u);
  for (const auto& d : got) {
    EXPECT_EQ(d.size(), 1316u);
    EXPECT_EQ(static_cast<uint8_t>(d[0]), 0x47) << "raw TS, no RTP header";
  }
  ASSERT_EQ(libavms_stream_rtp_multicast(s, 0, "127.0.0.1", port, AVMS_TS_UNICAST), 0);
  EXPECT_EQ(libavms_stream_users(s, 1), 0);
  Datagrams(fd, 1000, 200);  // what was on its way
  EXPECT_TRUE(Datagrams(fd, 1, 500).empty()) << "nothing after off";
  close(fd);

  // An independent demuxer finds both tracks in what arrives. It listens on a UDP port that
  // was free a moment ago; when another process took it meanwhile it fails at once, and the
  // output goes to a fresh one.
  int probe_port = 0;
  std::string probe;
  for (int attempt = 0; attempt < 3 && probe.find("codec_name=") == std::string::npos; ++attempt) {
    if (probe_port != 0) {
      ASSERT_EQ(libavms_stream_rtp_multicast(s, 0, "127.0.0.1", probe_port, AVMS_TS_UNICAST), 0);
    }
    close(UdpListener(&probe_port));
    ASSERT_EQ(libavms_stream_rtp_multicast(s, 1, "127.0.0.1", probe_port, AVMS_TS_UNICAST), 0);
    probe = rtmptest::Run("timeout 20 ffprobe -v error -show_entries stream=codec_name,width,sample_rate "
                          "-of default=nw=1 udp://127.0.0.1:" + std::to_string(probe_port));
  }
  EXPECT_NE(probe.find("codec_name=h264"), std::string::npos) << probe;
  EXPECT_NE(probe.find("width=160"), std::string::npos) << probe;
  EXPECT_NE(probe.find("codec_name=aac"), std::string::npos) << probe;
  EXPECT_NE(probe.find("sample_rate=48000"), std::string::npos) << probe;

  // Deleting the stream ends its output.
  int last_port = 0;
  int last = UdpListener(&last_port);
  ASSERT_EQ(libavms_stream_rtp_multicast(s, 0, "127.0.0.1", probe_port, AVMS_TS_UNICAST), 0);
  ASSERT_EQ(libavms_stream_rtp_multicast(s, 1, "127.0.0.1", last_port, AVMS_TS_UNICAST), 0);
  ASSERT_FALSE(Datagrams(last, 1, 3000).empty());
  ASSERT_EQ(libavms_stream_del(s), 0);  // the feeder goes on sending to the pointer, refused
  Datagrams(last, 1000, 200);
  EXPECT_TRUE(Datagrams(last, 1, 500).empty()) << "nothing after the stream's end";
  close(last);
}
