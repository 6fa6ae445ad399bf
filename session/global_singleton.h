// The main program's session: the session object and the user record (CommonTools/Session.h,
// CommonTools/UserInfo.h), and the process-wide values only the program's windows use: the
// command line, the screen size and the camera logins the live cells share.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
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
  int64_t LoginID = -1;  // the SDK's login handle (Dahua's are 64-bit); -1 while not logged in
  int Channel = 0;   // the channel to view
};

// The logins by camera id text, for the whole process. Cells may be played from more than one
// thread, so every use takes the map's lock; no SDK call is made under it.
class CameraLoginCacheMap {
 public:
  CameraLoginCacheMap() = default;
  CameraLoginCacheMap(const CameraLoginCacheMap&) = delete;
  CameraLoginCacheMap& operator=(const CameraLoginCacheMap&) = delete;

  // A copy of the camera's login when there is one.
  bool Find(const std::string& cameraId, CameraLogin* out) const;
  // Keeps the login under its CameraID unless another login of that camera is kept already;
  // returns the login in force (the caller gives its own back when it is not that one).
  CameraLogin Insert(const CameraLogin& login);
  // Forgets the camera's login when it is still the one with that handle (a login the device no
  // longer accepts); true when it was forgotten.
  bool Drop(const std::string& cameraId, int64_t loginId);
  std::map<std::string, CameraLogin> Snapshot() const;
  std::size_t Size() const;
  // Tests start from an empty map; the program never empties it.
  void ClearForTesting();

 private:
  mutable std::mutex mutex_;
  std::map<std::string, CameraLogin> entries_;
};
CameraLoginCacheMap& GetCameraLoginCache();
