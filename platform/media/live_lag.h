// How far a live source's pictures lag behind the clock, and what the player does about it
// (internal). The lag is measured against the earliest arrival seen: a picture's stream time
// against the clock's, both counted from the picture that came soonest.
//
// Behind by kLiveLateUs (a machine that decodes slower than the camera sends, a backlog after a
// stall), pictures are decoded without the deblocking filter until the source is back within
// kLiveOnTimeUs; kLiveJumpUs behind, everything up to the next key frame is dropped. While
// behind, a picture that comes out at its own pace or slower is drawn: it is the newest there is,
// and a cell of an overloaded wall keeps as many pictures as its decoder gives. Only a run of
// pictures that come out clearly faster than their pace (a backlog being worked off) is left
// undrawn, one still being drawn every kLiveBehindDrawUs so the cell keeps moving.
#pragma once

#include <cstdint>

namespace media {

class LiveLag {
 public:
  struct Step {
    bool draw = true;        // put the picture into the window
    bool fast = false;       // decode the pictures that follow without the deblocking filter
    bool jumpToKey = false;  // drop what comes up to the next key frame
  };

  // A picture of stream time ptsUs that came out of the decoder at nowUs (both in µs).
  Step Picture(int64_t nowUs, int64_t ptsUs);
  int64_t LagUs() const { return lag_; }

 private:
  bool ref_ = false;
  int64_t refNowUs_ = 0, refPtsUs_ = 0;
  bool behind_ = false;
  int64_t lag_ = 0;
  // Pictures coming out this much faster than their pace, per picture, are a backlog: twice
  // their pace at 25 a second. A loaded machine hands a cell short runs a little faster.
  static constexpr int64_t kBacklogTrendUs = 20000;
  static constexpr int64_t kStepUs = 50000;
  bool prev_ = false;
  int64_t prevNowUs_ = 0, prevPtsUs_ = 0;  // the picture before
  int64_t trendUs_ = 0;                    // the lag's change per picture, smoothed
  int64_t drawnNowUs_ = 0;                 // when the last picture was drawn
};

}  // namespace media
