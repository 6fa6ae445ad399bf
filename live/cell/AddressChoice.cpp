/*
 * Turns a way of starting or switching a stream into one address plus the watchdog that times it.
 * Each way has its own order of preference between RTMP and RTSP, high and low, and Either
 * supplies the second choice when the first is empty. The result is a plain value: nothing is
 * played or timed here.
 */
#include "live/cell/AddressChoice.h"

#include "live/player/LiveMessages.h"
#include "live/player/Tunables.h"

namespace {

const std::string& Either(const PlayerUrl& url, int first, int second) {
  return url.url[first].empty() ? url.url[second] : url.url[first];
}

}  // namespace

AddressChoice ChooseAddress(CellPlay way, const PlayerUrl& url, const std::wstring& streamType, bool fullScreen) {
  namespace tun = monitor::tun;
  const bool mainStream = streamType == L"1";
  AddressChoice c;
  c.timer = kTimerFirstPicture;
  c.periodMs = tun::kFirstPictureOtherMs;
  switch (way) {
    case CellPlay::kPlay:
      c.address = mainStream || fullScreen ? Either(url, kRtmpHigh, kRtspMain) : Either(url, kRtmpLow, kRtspSub);
      // kFirstPictureMainMs applies just when the high stream is wanted and RTSP has to stand in
      // for a missing RTMP 1080P address.
      c.periodMs = (mainStream || fullScreen) && url.url[kRtmpHigh].empty() ? tun::kFirstPictureMainMs
                                                                            : tun::kFirstPictureMs;
      break;
    case CellPlay::kPlayByStreamType:
      c.address = mainStream ? Either(url, kRtmpHigh, kRtspMain) : Either(url, kRtmpLow, kRtspSub);
      break;
    case CellPlay::kRtspPlay:
      c.address = url.url[mainStream ? kRtspMain : kRtspSub];
      break;
    case CellPlay::kDistantPlay:
      if (!url.url[kRtmpLow].empty()) {
        c.address = url.url[kRtmpLow];
      } else {
        // An empty stream type counts as main here: without RTMP 480P, L"" and L"1" give url[0],
        // L"2" gives url[1].
        c.address = url.url[streamType.empty() || mainStream ? kRtspMain : kRtspSub];
      }
      break;
    case CellPlay::kSwitchUrl:
      c.address = url.url[fullScreen ? kRtspMain : kRtspSub];
      c.timer = kTimerSwitchCheck;
      c.periodMs = tun::kSwitchUrlCheckMs;
      break;
    case CellPlay::kSwitchCamera:
      c.address = fullScreen ? Either(url, kRtmpHigh, kRtspMain) : Either(url, kRtmpLow, kRtspSub);
      c.timer = kTimerSwitchCheck;
      c.periodMs = tun::kSwitchCameraCheckMs;
      break;
  }
  return c;
}
