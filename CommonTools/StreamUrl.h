// Texts of the stream addresses the live wall plays.
#pragma once

#include <string>

namespace CommonTools {

struct RtspUrlParams {
  std::string ip;       // camera's IPv4 address
  int stream = 1;       // 1 main stream, 2 sub stream
  unsigned char brand = 0;
  std::string account;
  std::string password;
};

// "rtsp://" account ":" password "@" ip ":554" and the brand's path. Characters of the
// account or password that would end the user part of the address ("@", ":", "/", "?",
// "#", "%", blanks, controls and other reserved bytes) are percent-encoded, so the host a
// player connects to is always the camera's; plain credentials are written as they are.
std::string BuildRtspUrl(const RtspUrlParams& camera);

struct RtmpSource {
  std::string host;
  int first = 0;
  int second = 0;
  int selector = 1;  // 1 for "_1080P", anything else for "_480P"
};
// "rtmp://" host ":" port "/live/" first "-" second and "_1080P" or "_480P".
std::string BuildRtmpUrl(const RtmpSource& source, int port);

struct LiveRtmpSource {
  std::string host;  // may carry ":port"
  std::string suffix;
};
// "rtmp://" host "/live/" id suffix
std::string BuildLiveRtmpUrl(const LiveRtmpSource& source, const std::string& id);

}  // namespace CommonTools
