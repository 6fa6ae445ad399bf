#include "camera/playback/channel/thread_keep.h"

#include <utility>

namespace vidrosa {

namespace {

thread_local ThreadKeep* t_keep = nullptr;

}  // namespace

ThreadKeep::ThreadKeep() : outer_(t_keep) { t_keep = this; }

ThreadKeep::~ThreadKeep() {
  t_keep = outer_;
  // The objects go after the thread's own work is over; their destructors may close more.
  std::vector<std::shared_ptr<void>> held = std::move(held_);
  held.clear();
}

bool ThreadKeep::Hold(std::shared_ptr<void> object) {
  if (t_keep == nullptr) return false;
  if (object) t_keep->held_.push_back(std::move(object));
  return true;
}

}  // namespace vidrosa
