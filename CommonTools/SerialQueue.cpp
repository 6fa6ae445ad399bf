#include "CommonTools/SerialQueue.h"

#include <chrono>

#include "CommonTools/LogCommon.h"

namespace CommonTools {

SerialQueue::~SerialQueue() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

bool SerialQueue::Post(std::function<void()> job) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_stop) return false;
  if (!m_thread.joinable() && !TryStartThread(m_thread, [this] { Run(); })) return false;
  m_jobs.push_back(std::move(job));
  m_wake.notify_one();
  return true;
}

bool SerialQueue::WaitIdle(int boundMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_wake.wait_for(lock, std::chrono::milliseconds(boundMs), [this] { return m_jobs.empty() && !m_running; });
}

void SerialQueue::Run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
    if (m_stop && (m_jobs.empty() || !m_runQueuedAtEnd)) return;
    std::function<void()> job = std::move(m_jobs.front());
    m_jobs.pop_front();
    m_running = true;
    lock.unlock();
    job();
    job = nullptr;  // what the job holds is let go on this thread, not the poster's
    lock.lock();
    m_running = false;
    m_wake.notify_all();
  }
}

SerialQueuePool::SerialQueuePool(size_t queues, bool runQueuedAtEnd) {
  for (size_t i = 0; i < (queues == 0 ? 1 : queues); ++i) {
    m_queues.push_back(std::make_unique<SerialQueue>(runQueuedAtEnd));
  }
}

bool SerialQueuePool::Post(const std::string& key, std::function<void()> job) {
  return m_queues[std::hash<std::string>()(key) % m_queues.size()]->Post(std::move(job));
}

bool SerialQueuePool::WaitIdle(int boundMs) {
  bool idle = true;
  for (auto& queue : m_queues) idle &= queue->WaitIdle(boundMs);
  return idle;
}

}  // namespace CommonTools
