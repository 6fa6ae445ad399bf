// Which download runs when: at most two transfers of each family (FTP, vendor SDK) at once,
// the rest waiting in arrival order. The download list asks it on every change and starts
// the rows it names; it holds row ids only, no windows.
#pragma once

#include <deque>
#include <map>
#include <set>
#include <vector>

#include "downloads/Tunables.h"

enum class TransferFamily { Ftp, Sdk };

class DownloadScheduler {
 public:
  // A row to start now, or after delayMs (its slot is held meanwhile).
  struct Start {
    int row;
    int delayMs;
    bool operator==(const Start& o) const { return row == o.row && delayMs == o.delayMs; }
  };

  // A prepared row asks to start. An FTP row starts when fewer than two FTP rows run; an SDK
  // row only when fewer than two SDK rows run and nothing waits but paused rows (a pause
  // holds back nothing). Else it waits. True when it starts now.
  bool Ready(int row, TransferFamily family);
  // A running or waiting row finished, was cancelled or removed: it leaves, and every waiting
  // row whose family now has a free slot starts, in arrival order (after an SDK row ended,
  // each after the settling delay).
  std::vector<Start> Ended(int row);
  // A running FTP row pauses: it leaves its slot and waits at the end of the queue, where the
  // next end may start it again. False when the row is not a running FTP row.
  bool Pause(int row);
  enum class ResumeResult { Resumed, Full, NotWaiting };
  // A waiting FTP row asks to go on: it runs when an FTP slot is free.
  ResumeResult Resume(int row);
  void Clear();

  bool IsRunning(int row) const { return running_.count(row) != 0; }
  bool IsWaiting(int row) const;
  int RunningCount(TransferFamily family) const;
  const std::deque<int>& Waiting() const { return waiting_; }

 private:
  std::vector<Start> StartWaiting(int delayMs);

  std::map<int, TransferFamily> running_;
  std::map<int, TransferFamily> family_;  // of every row it knows
  std::deque<int> waiting_;
  std::set<int> paused_;  // waiting because the user paused them
};
