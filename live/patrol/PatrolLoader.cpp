/*
 * Runs queued jobs on a single thread that the first Post starts. One mutex guards the queue and
 * both flags, and one condition variable signals new work to the worker and a stop to both the
 * worker and Pause. The mutex is free while a job runs, so a job may call Pause or Post.
 */
#include "live/patrol/PatrolLoader.h"

#include <chrono>

CPatrolLoader::~CPatrolLoader() { Stop(); }

void CPatrolLoader::Post(std::function<void()> job) {
  std::lock_guard<std::mutex> lock(mutex_);
  jobs_.push_back(std::move(job));
  if (!thread_.joinable()) {
    stopping_ = false;
    thread_ = std::thread([this] { Run(); });
  }
  wake_.notify_all();
}

void CPatrolLoader::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    jobs_.clear();
    wake_.notify_all();
  }
  // Joined with the mutex free, because the worker must take it again after its job before it can
  // see the stop.
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  thread_ = std::thread();
  stopping_ = false;
}

void CPatrolLoader::DropQueued() {
  std::lock_guard<std::mutex> lock(mutex_);
  jobs_.clear();
}

bool CPatrolLoader::Idle() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return jobs_.empty() && !running_;
}

bool CPatrolLoader::Pause(int ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return !wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

void CPatrolLoader::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (stopping_) return;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    running_ = true;
    lock.unlock();
    job();
    lock.lock();
    running_ = false;
  }
}
