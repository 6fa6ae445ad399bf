// The records a live cell plays, built from the platform's camera list: stream addresses by the
// camera's brand and stream servers, the whole record by camera id or by area, the vendor
// record, and what an unknown camera gives.
#include <gtest/gtest.h>

#include <list>
#include <string>

#include "live/address/PlayerAddresses.h"

namespace {

CameraServer Server(int type, int port) { return CameraServer{7, type, "10.0.0.9", port}; }

AreaCamera Camera(const std::string& id, int brand, std::list<CameraServer> servers = {}) {
  AreaCamera c;
  c.ID = id;
  c.Name = "机房" + id;
  c.IP = "10.20.4.13";
  c.Port = 37777;
  c.Brand = brand;
  c.floor = 4;
  c.Account = "admin";
  c.Pwd = "pw";
  c.Servers = std::move(servers);
  return c;
}

std::list<AreaCameras> School() {
  AreaCameras canteen;
  canteen.AreaID = 1011;
  canteen.AreaName = "一号楼";
  canteen.Cameras = {Camera("12", 2, {Server(13, 1935)}), Camera("40", 1)};
  AreaCameras hall;
  hall.AreaID = 7;
  hall.AreaName = "行政楼";
  hall.Cameras = {Camera("40", 3), Camera("41", 5)};
  return {canteen, hall};
}

TEST(PlayerAddresses, ServersGiveTheRtmpAddressesTheirTypeOffers) {
  struct Case {
    std::list<CameraServer> servers;
    std::string high, low;
  } cases[] = {
      {{Server(13, 1935)}, "rtmp://10.0.0.9:1935/live/3-12_1080P", "rtmp://10.0.0.9:1935/live/3-12_480P"},
      {{Server(5, 1936)}, "", "rtmp://10.0.0.9:1936/live/3-12_480P"},
      {{Server(9, 1937)}, "rtmp://10.0.0.9:1937/live/3-12_1080P", ""},
      {{Server(4, 1935), Server(8, 1935)}, "", ""},  // not live servers
      {{Server(5, 1), Server(5, 2)}, "", "rtmp://10.0.0.9:2/live/3-12_480P"},  // the later one wins
  };
  for (const Case& c : cases) {
    const PlayerUrl url = PlayerUrlFromCamera(Camera("12", 2, c.servers), 3);
    EXPECT_EQ(url.url[kRtmpHigh], c.high);
    EXPECT_EQ(url.url[kRtmpLow], c.low);
  }
}

TEST(PlayerAddresses, RtspAddressesFollowTheBrandAndKeepTheHostWhateverThePassword) {
  AreaCamera camera = Camera("12", 2);
  camera.Pwd = "a@b:c/d";
  const PlayerUrl url = PlayerUrlFromCamera(camera, 1);
  EXPECT_EQ(url.url[kRtspMain], "rtsp://admin:a%40b%3Ac%2Fd@10.20.4.13:554/h264/ch1/main/av_stream");
  EXPECT_EQ(url.url[kRtspSub], "rtsp://admin:a%40b%3Ac%2Fd@10.20.4.13:554/h264/ch1/sub/av_stream");
  EXPECT_EQ(url.url[kCameraName], "机房12");
  EXPECT_TRUE(url.url[kCameraId].empty());  // the builders of a whole record add the rest
}

TEST(PlayerAddresses, ACameraIdIsReadAsItsLeadingNumberWithoutOverflow) {
  for (const auto& [id, number] : std::list<std::pair<std::string, std::string>>{
           {"0012ab", "12"}, {"cam", "0"}, {"99999999999999999999", "2147483647"}, {" 7", "7"}}) {
    EXPECT_EQ(PlayerUrlFromCamera(Camera(id, 3, {Server(5, 1)}), 4).url[kRtmpLow],
              "rtmp://10.0.0.9:1/live/4-" + number + "_480P");
  }
}

TEST(PlayerAddresses, TheWholeRecordByIdAndByAreaCarriesEveryField) {
  const std::list<AreaCameras> school = School();
  const PlayerUrl byId = PlayerUrlFromCameraId(school, "12");
  const PlayerUrl byArea = PlayerUrlFromAreaCamera(school, 12, 1011);
  for (const PlayerUrl& url : {byId, byArea}) {
    EXPECT_EQ(url.url[kAreaName], "一号楼");
    EXPECT_EQ(url.url[kAreaLabel], "一号楼");
    EXPECT_EQ(url.url[kAreaId], "1011");
    EXPECT_EQ(url.url[kCameraId], "12");
    EXPECT_EQ(url.url[kCameraIp], "10.20.4.13");
    EXPECT_EQ(url.url[kRtmpLow], "rtmp://10.0.0.9:1935/live/1011-12_480P");
    EXPECT_EQ(url.Floor, 4);
    EXPECT_EQ(url.Port, 37777);  // a Dahua switch logs in on it
    EXPECT_EQ(url.Account, "admin");
    EXPECT_EQ(url.Pwd, "pw");
    EXPECT_EQ(url.Brand, 2);
    EXPECT_FALSE(url.IsDevice);
    EXPECT_TRUE(url.SoundOn);
  }
  // By area, only that area's cameras count; by id, the first in list order.
  EXPECT_EQ(PlayerUrlFromAreaCamera(school, 40, 7).Brand, 3);
  EXPECT_EQ(PlayerUrlFromCameraId(school, "40").Brand, 1);
  EXPECT_TRUE(PlayerUrlFromAreaCamera(school, 41, 1011).url[kCameraId].empty());
}

TEST(PlayerAddresses, AnUnknownCameraGivesTheDefaultRecord) {
  for (const PlayerUrl& url : {PlayerUrlFromCameraId(School(), "1"), PlayerUrlFromCameraId({}, "12"),
                               PlayerUrlFromCameraId(School(), "12 ")}) {
    for (const std::string& text : url.url) EXPECT_TRUE(text.empty());
    EXPECT_EQ(url.Floor, 0);
    EXPECT_EQ(url.Port, 0);
    EXPECT_EQ(url.Brand, 0);
    EXPECT_FALSE(url.IsDevice);
    EXPECT_TRUE(url.SoundOn);
  }
}

TEST(PlayerAddresses, TheVendorRecordHasNoStreamAddress) {
  PlayerUrl url;
  ASSERT_TRUE(VendorPlayerUrl(School(), "12", &url));
  for (int i = kRtspMain; i <= kRtmpLow; ++i) EXPECT_TRUE(url.url[i].empty());
  EXPECT_TRUE(url.IsDevice);
  EXPECT_EQ(url.url[kCameraName], "机房12");
  EXPECT_EQ(url.url[kAreaId], "1011");
  EXPECT_EQ(url.Port, 37777);
  url.url[kCameraName] = "kept";
  EXPECT_FALSE(VendorPlayerUrl(School(), "13", &url));
  EXPECT_EQ(url.url[kCameraName], "kept");
}

}  // namespace
