#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "downloads/DownloadScheduler.h"

namespace {

using S = DownloadScheduler::Start;
constexpr TransferFamily F = TransferFamily::Ftp;
constexpr TransferFamily K = TransferFamily::Sdk;
constexpr int kSettle = playback::tunables::kSdkSettleMs;

TEST(DownloadScheduler, TwoOfAFamilyRunTheThirdWaitsUntilOneEnds) {
  DownloadScheduler s;
  EXPECT_TRUE(s.Ready(1, K));
  EXPECT_TRUE(s.Ready(2, K));
  EXPECT_FALSE(s.Ready(3, K));
  // An FTP task starts beside the waiting SDK task.
  EXPECT_TRUE(s.Ready(10, F));
  EXPECT_TRUE(s.Ready(11, F));
  EXPECT_FALSE(s.Ready(12, F));
  EXPECT_EQ(s.Waiting(), std::deque<int>({3, 12}));
  // An SDK end starts the waiting SDK task after the settling delay; the FTP row stays.
  EXPECT_EQ(s.Ended(1), std::vector<S>({{3, kSettle}}));
  EXPECT_TRUE(s.IsRunning(3));
  // An FTP end starts the waiting FTP task at once.
  EXPECT_EQ(s.Ended(10), std::vector<S>({{12, 0}}));
  EXPECT_TRUE(s.Waiting().empty());
  EXPECT_EQ(s.RunningCount(F), 2);
  EXPECT_EQ(s.RunningCount(K), 2);
}

TEST(DownloadScheduler, AnSdkTaskWaitsWhileAnythingWaitsButNeverStarves) {
  DownloadScheduler s;
  EXPECT_TRUE(s.Ready(10, F));
  EXPECT_TRUE(s.Ready(11, F));
  EXPECT_FALSE(s.Ready(12, F));
  EXPECT_FALSE(s.Ready(1, K));  // no SDK task runs, yet the queue is not empty
  // One end frees an FTP slot: the FTP row starts, and the SDK row, whose family had room all
  // along, starts with it rather than waiting for an end of its own family.
  EXPECT_EQ(s.Ended(11), std::vector<S>({{12, 0}, {1, 0}}));
  // A waiting row never takes a slot its family does not have.
  EXPECT_FALSE(s.Ready(13, F));
  EXPECT_EQ(s.Ended(1), std::vector<S>());
  EXPECT_TRUE(s.IsWaiting(13));
}

TEST(DownloadScheduler, PauseResumeAndCancel) {
  DownloadScheduler s;
  s.Ready(10, F);
  s.Ready(11, F);
  s.Ready(1, K);
  EXPECT_FALSE(s.Pause(1));   // only FTP rows pause
  EXPECT_FALSE(s.Pause(99));  // unknown
  EXPECT_TRUE(s.Pause(10));
  EXPECT_TRUE(s.IsWaiting(10));
  EXPECT_TRUE(s.Ready(12, F));  // takes the slot the pause freed
  EXPECT_EQ(s.Resume(10), DownloadScheduler::ResumeResult::Full);
  EXPECT_EQ(s.Resume(11), DownloadScheduler::ResumeResult::NotWaiting);
  // A cancelled waiting row leaves the queue; a cancelled running row frees its slot and the
  // paused row starts again.
  EXPECT_EQ(s.Ended(12), std::vector<S>({{10, 0}}));
  EXPECT_TRUE(s.Pause(10));
  EXPECT_EQ(s.Resume(10), DownloadScheduler::ResumeResult::Resumed);
  EXPECT_TRUE(s.IsRunning(10));
  EXPECT_EQ(s.Ended(42), std::vector<S>());
  s.Clear();
  EXPECT_EQ(s.RunningCount(F) + s.RunningCount(K), 0);
  EXPECT_TRUE(s.Ready(20, K));
}

TEST(DownloadScheduler, APausedFtpTaskHoldsBackNoVendorTask) {
  DownloadScheduler s;
  EXPECT_TRUE(s.Ready(10, F));
  EXPECT_TRUE(s.Pause(10));
  EXPECT_TRUE(s.Ready(1, K));
  EXPECT_TRUE(s.Ready(2, K));
  // A row that waits for a slot still does.
  EXPECT_TRUE(s.Ready(11, F));
  EXPECT_TRUE(s.Ready(12, F));
  EXPECT_FALSE(s.Ready(13, F));
  EXPECT_EQ(s.Ended(1), std::vector<S>());
  EXPECT_FALSE(s.Ready(3, K));
}

}  // namespace
