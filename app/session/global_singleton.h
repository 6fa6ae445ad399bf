// The main program's session: the session object and the user record (CommonTools/Session.h,
// CommonTools/UserInfo.h), and the process-wide values only the program's windows use: the
// command line, the screen size and the camera logins the live cells share.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "CommonTools/Session.h"
#include "CommonTools/UserInfo.h"

// The command line as the program received it (the user-interface thread's).
extern std::wstring CommandLineText;
// The primary screen's size, taken once at start-up for the full-screen windows.
extern std::atomic<int32_t> ScreenWidth;
extern std::atomic<int32_t> ScreenHeight;

// The vendor-SDK login of one live Hikvision or Dahua camera, shared by the live cells and the
// full-screen player so that a camera is logged in only once.
struct CameraLogin {
  int Port = 0;     // Dahua: the port logged in to; Hikvision 0
  int Kind = 0;     // Hikvision 2; Dahua 0
  int AreaID = 0;   // the channel hint: the area id of the camera's address record
  int Valid = 1;
  std::string CameraID;
  std::string CameraName;
  std::string IP;
  std::string Account;
  std::string Pwd;  // never logged
  int LoginID = -1;  // the SDK's login handle; -1 while not logged in
  int Channel = 0;   // the channel to view
};
// Keyed by the camera id text. Used on the user-interface thread only; entries stay until the
// process ends.
using CameraLoginCacheMap = std::map<std::string, CameraLogin>;
CameraLoginCacheMap& GetCameraLoginCache();
