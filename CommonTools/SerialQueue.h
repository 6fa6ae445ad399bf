// Jobs run one after another on a thread of the queue's own, in the order they were posted:
// calls that wait on a peer leave the user-interface thread, and a later call never
// overtakes an earlier one (a camera's stop never reaches it before its start).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace CommonTools {

class SerialQueue {
 public:
  // `runQueuedAtEnd`: the destructor runs the jobs still queued (else it drops them).
  explicit SerialQueue(bool runQueuedAtEnd = true) : m_runQueuedAtEnd(runQueuedAtEnd) {}
  // Ends the job under way, runs or drops the jobs still queued, then joins the thread; each job
  // is bounded by its own calls' time-outs.
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  // Queues the job; false (the job is dropped unrun) when the thread could not be started.
  bool Post(std::function<void()> job);
  // Waits up to boundMs until every job posted so far has run; true when they have.
  bool WaitIdle(int boundMs);

 private:
  void Run();

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_jobs;
  bool m_running = false;  // a job is under way
  const bool m_runQueuedAtEnd;
  bool m_stop = false;
  std::thread m_thread;
};

// A fixed set of serial queues for calls to many devices: the jobs of one key (a device) run
// one after another in the order posted, so a device's stop never overtakes its start, while
// a slow device holds up only the devices that share its queue.
class SerialQueuePool {
 public:
  explicit SerialQueuePool(size_t queues, bool runQueuedAtEnd = true);
  SerialQueuePool(const SerialQueuePool&) = delete;
  SerialQueuePool& operator=(const SerialQueuePool&) = delete;

  // Queues the job behind the earlier jobs of its key; false (the job dropped unrun) when the
  // queue's thread could not be started.
  bool Post(const std::string& key, std::function<void()> job);
  // Waits up to boundMs (per queue) until every job posted so far has run; true when they have.
  bool WaitIdle(int boundMs);

 private:
  std::vector<std::unique_ptr<SerialQueue>> m_queues;
};

}  // namespace CommonTools
