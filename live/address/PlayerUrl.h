// The address record of one camera as a live cell plays it: its four stream addresses with the
// camera's identity, place, account and brand. A plain value: cells, the wall, the full-screen
// players and the switch strip copy it freely.
#pragma once

#include <string>

struct PlayerUrl {
  // 0 RTSP main stream, 1 RTSP sub stream, 2 RTMP 1080P, 3 RTMP 480P, 4 camera name, 5 area
  // name, 6 area id in decimal, 7 area name, 8 camera id, 9 camera address.
  std::string url[10];
  int Floor = 0;
  int Port = 0;  // the camera's port on the platform (the Dahua login takes it)
  std::string Account;
  std::string Pwd;  // never logged
  int Brand = 0;    // 1 Dahua, 2 Hikvision, 3 朔光, 4 暮川, 5 Huawei
  bool IsDevice = false;  // played through the Hikvision or Dahua SDK
  bool SoundOn = true;    // the cell's sound for this camera
};

// Indexes of PlayerUrl::url.
enum PlayerUrlText : int {
  kRtspMain = 0,
  kRtspSub = 1,
  kRtmpHigh = 2,
  kRtmpLow = 3,
  kCameraName = 4,
  kAreaName = 5,
  kAreaId = 6,
  kAreaLabel = 7,
  kCameraId = 8,
  kCameraIp = 9,
};
