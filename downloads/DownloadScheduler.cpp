/*
 * Keeps every known row in family_ and in either running_ or waiting_, with paused_ marking some
 * of the waiting ones. Ready admits or queues a row, Pause and Resume move it between the two, and
 * Ended drops it and passes free slots on through StartWaiting. A slot counts as taken once its
 * row enters running_, even if the start is delayed.
 */
#include "downloads/DownloadScheduler.h"

#include <algorithm>

bool DownloadScheduler::Ready(int row, TransferFamily family) {
  family_[row] = family;
  // Paused rows sit in waiting_ too, so only a larger waiting_ means an unpaused row waits: with 4
  // and 7 waiting and 4 paused, 2 > 1 holds a new SDK row back.
  const bool othersWait = waiting_.size() > paused_.size();
  bool fits = RunningCount(family) < playback::tunables::kRunningPerFamily &&
              (family == TransferFamily::Ftp || !othersWait);
  if (fits) {
    running_[row] = family;
  } else {
    waiting_.push_back(row);
  }
  return fits;
}

std::vector<DownloadScheduler::Start> DownloadScheduler::Ended(int row) {
  auto known = family_.find(row);
  if (known == family_.end()) return {};
  // Read before the erase below, which invalidates known.
  bool sdk = known->second == TransferFamily::Sdk;
  running_.erase(row);
  waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), row), waiting_.end());
  paused_.erase(row);
  family_.erase(known);
  return StartWaiting(sdk ? playback::tunables::kSdkSettleMs : 0);
}

bool DownloadScheduler::Pause(int row) {
  auto it = running_.find(row);
  if (it == running_.end() || it->second != TransferFamily::Ftp) return false;
  running_.erase(it);
  waiting_.push_back(row);
  paused_.insert(row);
  return true;
}

DownloadScheduler::ResumeResult DownloadScheduler::Resume(int row) {
  if (!IsWaiting(row)) return ResumeResult::NotWaiting;
  TransferFamily family = family_[row];
  // Tested before the row leaves waiting_, so Full costs it no place in the queue.
  if (RunningCount(family) >= playback::tunables::kRunningPerFamily) return ResumeResult::Full;
  waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), row), waiting_.end());
  paused_.erase(row);
  running_[row] = family;
  return ResumeResult::Resumed;
}

void DownloadScheduler::Clear() {
  running_.clear();
  family_.clear();
  waiting_.clear();
  paused_.clear();
}

bool DownloadScheduler::IsWaiting(int row) const {
  return std::find(waiting_.begin(), waiting_.end(), row) != waiting_.end();
}

int DownloadScheduler::RunningCount(TransferFamily family) const {
  int n = 0;
  for (const auto& r : running_) n += r.second == family;
  return n;
}

std::vector<DownloadScheduler::Start> DownloadScheduler::StartWaiting(int delayMs) {
  std::vector<Start> started;
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    TransferFamily family = family_[*it];
    // Counted afresh for each row, since running_ grows in this loop; a full family is passed over
    // without blocking rows behind it.
    if (RunningCount(family) < playback::tunables::kRunningPerFamily) {
      running_[*it] = family;
      paused_.erase(*it);
      started.push_back({*it, delayMs});
      it = waiting_.erase(it);
    } else {
      ++it;
    }
  }
  return started;
}
