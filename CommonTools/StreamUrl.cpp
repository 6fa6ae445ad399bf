#include "CommonTools/StreamUrl.h"

namespace CommonTools {

namespace {

// Unreserved characters and the sub-delimiters of RFC 3986 stay; everything else that may
// appear in the user part is percent-encoded.
std::string EncodeUserInfo(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~' || c == '!' || c == '$' || c == '&' || c == '\'' ||
                      c == '(' || c == ')' || c == '*' || c == '+' || c == ',' || c == ';' || c == '=';
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

const char* RtspPath(int brand, int stream) {
  const bool main = stream == 1;
  switch (brand) {
    case 1: return main ? "/cam/realmonitor?channel=1&subtype=0" : "/cam/realmonitor?channel=1&subtype=1";
    case 2: return main ? "/h264/ch1/main/av_stream" : "/h264/ch1/sub/av_stream";
    case 3: return main ? "/live/av0" : "/live/av1";
    case 4: return main ? "/ch2" : "";
    case 5: return main ? "/video1" : "/video2";
    default: return main ? "" : nullptr;
  }
}

}  // namespace

std::string BuildRtspUrl(const RtspUrlParams& camera) {
  if (camera.stream != 1 && camera.stream != 2) return {};
  const char* path = RtspPath(camera.brand, camera.stream);
  if (path == nullptr) return {};
  return "rtsp://" + EncodeUserInfo(camera.account) + ":" + EncodeUserInfo(camera.password) + "@" + camera.ip +
         ":554" + path;
}

std::string BuildRtmpUrl(const RtmpSource& source, int port) {
  return "rtmp://" + source.host + ":" + std::to_string(port) + "/live/" + std::to_string(source.first) + "-" +
         std::to_string(source.second) + (source.selector == 1 ? "_1080P" : "_480P");
}

std::string BuildLiveRtmpUrl(const LiveRtmpSource& source, const std::string& id) {
  return "rtmp://" + source.host + "/live/" + id + source.suffix;
}

}  // namespace CommonTools
