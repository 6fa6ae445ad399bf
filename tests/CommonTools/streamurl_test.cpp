#include <gtest/gtest.h>

#include "CommonTools/StreamUrl.h"

using CommonTools::BuildRtspUrl;
using CommonTools::RtspUrlParams;

TEST(StreamUrl, RtspPathsByBrandAndStream) {
  const std::string base = "rtsp://admin:pw@10.0.0.9:554";
  struct Case {
    int brand;
    int stream;
    std::string expected;
  } cases[] = {
      {1, 1, base + "/cam/realmonitor?channel=1&subtype=0"},
      {1, 2, base + "/cam/realmonitor?channel=1&subtype=1"},
      {2, 1, base + "/h264/ch1/main/av_stream"},
      {2, 2, base + "/h264/ch1/sub/av_stream"},
      {3, 1, base + "/live/av0"},
      {3, 2, base + "/live/av1"},
      {4, 1, base + "/ch2"},
      {4, 2, base},
      {5, 1, base + "/video1"},
      {5, 2, base + "/video2"},
      {7, 1, base},
      {7, 2, ""},
      {2, 3, ""},
      {0, 0, ""},
  };
  for (const auto& c : cases) {
    RtspUrlParams p{"10.0.0.9", c.stream, static_cast<unsigned char>(c.brand), "admin", "pw"};
    EXPECT_EQ(BuildRtspUrl(p), c.expected) << c.brand << "/" << c.stream;
  }
}

TEST(StreamUrl, CredentialsNeverChangeTheHost) {
  RtspUrlParams p{"10.0.0.9", 1, 2, "admin", ""};
  EXPECT_EQ(BuildRtspUrl(p), "rtsp://admin:@10.0.0.9:554/h264/ch1/main/av_stream");
  p.account = "ad:min";
  p.password = "p@ss/w:rd#1%";
  EXPECT_EQ(BuildRtspUrl(p), "rtsp://ad%3Amin:p%40ss%2Fw%3Ard%231%25@10.0.0.9:554/h264/ch1/main/av_stream");
  p.password = "Pa$$w0rd!";
  EXPECT_EQ(BuildRtspUrl(p), "rtsp://ad%3Amin:Pa$$w0rd!@10.0.0.9:554/h264/ch1/main/av_stream");
}

TEST(StreamUrl, RtmpAddresses) {
  EXPECT_EQ(CommonTools::BuildRtmpUrl({"10.0.0.2", 12, 3, 1}, 1935), "rtmp://10.0.0.2:1935/live/12-3_1080P");
  EXPECT_EQ(CommonTools::BuildRtmpUrl({"10.0.0.2", 12, 3, 0}, 1935), "rtmp://10.0.0.2:1935/live/12-3_480P");
  EXPECT_EQ(CommonTools::BuildRtmpUrl({"10.0.0.2", 12, 3, 2}, 1935), "rtmp://10.0.0.2:1935/live/12-3_480P");
  EXPECT_EQ(CommonTools::BuildLiveRtmpUrl({"live.school:1936", "_480P"}, "77"), "rtmp://live.school:1936/live/77_480P");
}
