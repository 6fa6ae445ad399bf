/*
 * Keeps a mutex-guarded map from live object addresses to their magic numbers.
 */
#include "camera/stream/runtime/handles.h"

#include <mutex>
#include <unordered_map>

namespace pellium {
namespace {

std::mutex g_mutex;
std::unordered_map<const void*, uint32_t>& Live() {
  static auto* m = new std::unordered_map<const void*, uint32_t>;
  return *m;
}

}  // namespace

void avm_handle_add(const void* p, uint32_t magic) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Live()[p] = magic;
}

// Must run before the object is freed, because avm_handle_valid reads the first word of every
// address it finds with a matching magic.
void avm_handle_remove(const void* p) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Live().erase(p);
}

bool avm_handle_valid(const void* p, uint32_t magic) {
  if (p == nullptr) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = Live().find(p);
  return it != Live().end() && it->second == magic && *static_cast<const uint32_t*>(p) == magic;
}

}  // namespace pellium
