// The one worker of a patrol strip: page loads run on it one after the other in the order they
// were asked for. A job talks to the user-interface thread only by posting, so the UI never
// waits for a load and a load never waits for the UI; whoever owns the loader may stop it
// from the UI thread, which drops the jobs not begun and waits for the one under way (its
// network requests are bounded).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class CPatrolLoader {
 public:
  CPatrolLoader() = default;
  ~CPatrolLoader();
  CPatrolLoader(const CPatrolLoader&) = delete;
  CPatrolLoader& operator=(const CPatrolLoader&) = delete;

  // Queues a job behind those already queued (the worker starts with the first job).
  void Post(std::function<void()> job);
  // Drops the queued jobs and waits for the running one; later posts start the worker again.
  void Stop();
  // Drops the queued jobs without waiting for the running one.
  void DropQueued();
  // No job queued or running.
  bool Idle() const;
  // A wait inside a job that ends early when the loader stops; false when it stopped.
  bool Pause(int ms);

 private:
  void Run();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  bool running_ = false;
  std::thread thread_;
};
