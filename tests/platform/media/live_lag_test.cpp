// The lag rule of live sources, on made-up times: which pictures are drawn, when the deblocking
// filter goes and comes back, when the source jumps to its next key frame.
#include "platform/media/live_lag.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/media/tunables.h"

namespace {

using media::LiveLag;

struct Times {
  int pictures = 0, drawn = 0, fast = 0, jumps = 0;
  int64_t nowUs = 0, ptsUs = 0;
};

// `count` pictures 40 ms apart in stream time, each out of the decoder `everyUs` after the last
// (paired: two at once every 2 * everyUs).
void Feed(LiveLag& lag, Times& r, int count, int64_t everyUs, bool paired = false) {
  for (int i = 0; i < count; ++i) {
    r.nowUs += paired ? (i % 2 ? 1000 : 2 * everyUs - 1000) : everyUs;
    r.ptsUs += 40000;
    const LiveLag::Step s = lag.Picture(r.nowUs, r.ptsUs);
    ++r.pictures;
    r.drawn += s.draw;
    r.fast += s.fast;
    r.jumps += s.jumpToKey;
  }
}

TEST(LiveLag, ACellThatDecodesSlowerThanItsCameraDrawsEveryPictureItDecodes) {
  // Steady, and in pairs that come together (a hiccup of the network or the scheduler).
  // The pace of a camera, then 15 of its 25 pictures a second: behind within a second.
  struct Case {
    int64_t everyUs;
    bool paired;
  } cases[] = {{66000, false}, {45000, false}, {200000, false}, {66000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.everyUs);
    LiveLag lag;
    Times r;
    Feed(lag, r, 25, 40000);
    EXPECT_EQ(r.fast, 0);
    EXPECT_EQ(r.drawn, 25);
    Times behind = r;
    behind.pictures = behind.drawn = behind.fast = 0;
    Feed(lag, behind, 100, c.everyUs, c.paired);
    EXPECT_EQ(behind.drawn, 100) << "an overloaded cell keeps every picture its decoder gives";
    EXPECT_GT(behind.fast, 0) << "behind: decoded without the deblocking filter";
    EXPECT_GT(lag.LagUs(), media::tun::kLiveLateUs);
  }
}

TEST(LiveLag, ABacklogIsWorkedOffWithoutTheFilterAndDrawnNowAndThen) {
  LiveLag lag;
  Times r;
  Feed(lag, r, 25, 40000);
  // Nothing for a second and a half, then the server's owed pictures at once, 5 ms apart.
  r.nowUs += 1500000;
  Times burst = r;
  burst.pictures = burst.drawn = burst.fast = 0;
  Feed(lag, burst, 38, 5000);
  EXPECT_GE(burst.fast, 37);
  EXPECT_LE(burst.drawn, 8) << "old pictures flashing by are not drawn";
  EXPECT_GE(burst.drawn, 1) << "the cell keeps moving";
  // The rest comes as the decoder gets through it, then the source is live again: the filter
  // comes back and every picture is drawn.
  Feed(lag, burst, 10, 20000);
  Times after = burst;
  after.pictures = after.drawn = after.fast = 0;
  Feed(lag, after, 25, 40000);
  EXPECT_EQ(after.drawn, 25);
  EXPECT_LT(lag.LagUs(), media::tun::kLiveOnTimeUs);
  const LiveLag::Step next = lag.Picture(after.nowUs + 40000, after.ptsUs + 40000);
  EXPECT_FALSE(next.fast);
}

TEST(LiveLag, FarBehindItJumpsToTheNextKeyFrameAndAnEarlierPictureResetsTheReference) {
  LiveLag lag;
  Times r;
  Feed(lag, r, 10, 40000);
  Feed(lag, r, 60, 100000);  // 3.6 s behind after six seconds at 10 pictures a second
  EXPECT_GT(r.jumps, 0);
  // A picture that arrives earlier than any reference (the source restarted its clock) is live.
  const LiveLag::Step s = lag.Picture(r.nowUs + 40000, r.ptsUs + 60000000);
  EXPECT_TRUE(s.draw);
  EXPECT_EQ(lag.LagUs(), 0);
}

}  // namespace
