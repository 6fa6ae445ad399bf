// What a channel's thread holds on to: an object closed from a callback on the thread that
// runs it (a channel, a sub-stream) is handed to that thread and let go only once the
// thread's function has returned, so the thread never reads what it runs on after a free.
#pragma once

#include <memory>
#include <vector>

namespace vidrosa {

class ThreadKeep {
 public:
  // Made at the top of a channel thread's function; what it holds goes when it does.
  ThreadKeep();
  ~ThreadKeep();
  ThreadKeep(const ThreadKeep&) = delete;
  ThreadKeep& operator=(const ThreadKeep&) = delete;

  // Holds the object until the calling channel thread's function returns; false on any
  // other thread (the caller then joins instead).
  static bool Hold(std::shared_ptr<void> object);

 private:
  ThreadKeep* outer_;
  std::vector<std::shared_ptr<void>> held_;
};

}  // namespace vidrosa
