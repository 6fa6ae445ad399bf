#include "platform/media/live_lag.h"

#include <algorithm>

#include "platform/media/tunables.h"

namespace media {

LiveLag::Step LiveLag::Picture(int64_t nowUs, int64_t ptsUs) {
  Step s;
  int64_t lag = (nowUs - refNowUs_) - (ptsUs - refPtsUs_);
  // A picture earlier than any before (or a jump in the timestamps) is the new reference.
  if (!ref_ || lag < 0 || lag > tun::kResyncUs * 8) {
    ref_ = true;
    refNowUs_ = nowUs;
    refPtsUs_ = ptsUs;
    lag = 0;
  }
  lag_ = lag;
  if (lag > tun::kLiveLateUs) {
    behind_ = true;
  } else if (lag < tun::kLiveOnTimeUs) {
    behind_ = false;
  }
  s.fast = behind_;
  s.jumpToKey = lag > tun::kLiveJumpUs;
  // How the lag moves from picture to picture, smoothed over a few: two pictures that come
  // together after a hiccup are no backlog, a steady run faster than their pace is.
  // One long wait (a stall) counts as no more than a picture's worth.
  if (prev_) {
    const int64_t step = std::clamp<int64_t>((nowUs - prevNowUs_) - (ptsUs - prevPtsUs_), -kStepUs, kStepUs);
    trendUs_ += (step - trendUs_) / 8;
  }
  prev_ = true;
  prevNowUs_ = nowUs;
  prevPtsUs_ = ptsUs;
  if (behind_ && trendUs_ < -kBacklogTrendUs) s.draw = nowUs - drawnNowUs_ >= tun::kLiveBehindDrawUs;
  if (s.draw) drawnNowUs_ = nowUs;
  return s;
}

}  // namespace media
