/*
 * Keeps one stop flag and mirrors it for threads on a condition variable and for poll sets holding
 * an eventfd. Flag and descriptor change under the waiter's mutex, so a request cannot slip
 * between a waiter's check and its sleep.
 */
#include "camera/stream/runtime/stop_signal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>

namespace pellium {

avm_stop_signal::~avm_stop_signal() {
  int fd = fd_.load();
  if (fd >= 0) close(fd);
}

void avm_stop_signal::request() {
  std::lock_guard<std::mutex> lock(waiter_.mutex);
  stop_.store(true, std::memory_order_release);
  int fd = fd_.load();
  if (fd >= 0) {
    uint64_t one = 1;
    ssize_t w = write(fd, &one, sizeof one);
    (void)w;
  }
  waiter_.cv.notify_all();
}

void avm_stop_signal::reset() {
  std::lock_guard<std::mutex> lock(waiter_.mutex);
  stop_.store(false, std::memory_order_release);
  int fd = fd_.load();
  if (fd >= 0) {
    uint64_t n;
    // The first read zeroes the counter however many requests were added; the next one fails and
    // ends the loop.
    while (read(fd, &n, sizeof n) > 0) {
    }
  }
}

bool avm_stop_signal::wait_until(uint32_t tick) {
  std::unique_lock<std::mutex> lock(waiter_.mutex);
  return waiter_.wait_until(lock, tick, [this] { return requested(); });
}

bool avm_stop_signal::wait_real_ms(int ms) {
  std::unique_lock<std::mutex> lock(waiter_.mutex);
  return waiter_.cv.wait_for(lock, std::chrono::milliseconds(ms > 0 ? ms : 0), [this] { return requested(); });
}

int avm_stop_signal::fd() {
  std::lock_guard<std::mutex> lock(waiter_.mutex);
  int fd = fd_.load();
  if (fd >= 0) return fd;
  // After an earlier stop the counter starts at 1, so the new descriptor is readable at once.
  fd = eventfd(requested() ? 1 : 0, EFD_NONBLOCK | EFD_CLOEXEC);
  fd_.store(fd);
  return fd;
}

}  // namespace pellium
