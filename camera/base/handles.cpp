#include "camera/base/handles.h"

namespace camlib {

namespace {

// Handle values count up in steps of 16 from a base well away from small integers; the low
// four bits carry the table's tag, so two tables never give out the same value.
constexpr uintptr_t kFirstHandle = 0x5e100000;
constexpr uintptr_t kStep = 16;

}  // namespace

HandleTable::HandleTable(uintptr_t tag) : tag_(tag & (kStep - 1)), next_(kFirstHandle) {}

void* HandleTable::Add(std::shared_ptr<Object> object) {
  std::lock_guard<std::mutex> lock(mu_);
  next_ += kStep;
  const uintptr_t value = next_ | tag_;
  live_[value] = std::move(object);
  return reinterpret_cast<void*>(value);
}

std::shared_ptr<Object> HandleTable::Find(const void* handle, KindFilter accept) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = live_.find(reinterpret_cast<uintptr_t>(handle));
  if (it == live_.end()) return nullptr;
  if (accept && !accept(it->second->Kind())) return nullptr;
  return it->second;
}

std::shared_ptr<Object> HandleTable::Take(const void* handle, KindFilter accept) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = live_.find(reinterpret_cast<uintptr_t>(handle));
  if (it == live_.end()) return nullptr;
  if (accept && !accept(it->second->Kind())) return nullptr;
  std::shared_ptr<Object> object = std::move(it->second);
  live_.erase(it);
  return object;
}

std::vector<std::shared_ptr<Object>> HandleTable::TakeAll() {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<std::shared_ptr<Object>> all;
  all.reserve(live_.size());
  for (auto& entry : live_) all.push_back(std::move(entry.second));
  live_.clear();
  return all;
}

size_t HandleTable::Count() const {
  std::lock_guard<std::mutex> lock(mu_);
  return live_.size();
}

}  // namespace camlib
