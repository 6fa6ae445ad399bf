// Handles a camera library hands to its callers: opaque values naming a live object of the
// library together with its kind.
//
// Every object handed out answers its kind. A call given a handle asks the library's table
// for the object: a value that was never given out, a forged one, or one whose object was
// closed is refused without ever being followed, and a closed object's value is never given
// out again. The table keeps each object alive while a call that found it still uses it, so
// a close racing with another call frees the object only after that call is done.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace camlib {

class Object {
 public:
  virtual ~Object() = default;
  virtual uint32_t Kind() const = 0;
};

// The tag of each library's table (see HandleTable).
enum HandleTag : uintptr_t { kPlaybackHandles = 1, kNetHandles = 2 };

// Which kinds a call serves.
using KindFilter = bool (*)(uint32_t kind);

class HandleTable {
 public:
  // `tag` (1 to 15) tells the tables of a process apart: each library has its own, and a
  // value of one table is never live in another (nor is it an aligned pointer).
  explicit HandleTable(uintptr_t tag);
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;

  // Registers the object; its handle (never null).
  void* Add(std::shared_ptr<Object> object);
  // The live object of `handle` when `accept` takes its kind (any kind without a filter).
  std::shared_ptr<Object> Find(const void* handle, KindFilter accept = nullptr) const;
  template <class T>
  std::shared_ptr<T> FindAs(const void* handle, KindFilter accept) const {
    return std::static_pointer_cast<T>(Find(handle, accept));
  }
  // Removes the object from the table (later calls refuse its handle) and hands it over.
  std::shared_ptr<Object> Take(const void* handle, KindFilter accept = nullptr);
  // Removes every object (a library's clean-up).
  std::vector<std::shared_ptr<Object>> TakeAll();
  size_t Count() const;

 private:
  mutable std::mutex mu_;
  std::unordered_map<uintptr_t, std::shared_ptr<Object>> live_;
  const uintptr_t tag_;
  uintptr_t next_;
};

}  // namespace camlib
