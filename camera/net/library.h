// The library's own state: whether it is set up, its handles and the last error of the talk
// calls.
#pragma once

#include <cstdint>
#include <memory>

#include "camera/base/handles.h"

namespace quorvane {

// Kinds of the objects behind Quorvane's handles.
constexpr uint32_t kKindLive = 0xf000001;
constexpr uint32_t kKindVod = 0xf000002;
constexpr uint32_t kKindTalk = 0xf000003;
constexpr uint32_t kKindDownload = 0xf000004;

camlib::HandleTable& Handles();

// Handles go out as long values.
inline long ToHandle(void* h) { return static_cast<long>(reinterpret_cast<intptr_t>(h)); }
inline void* FromHandle(long h) { return reinterpret_cast<void*>(static_cast<intptr_t>(h)); }

void SetLastError(int code);

// Runs an export's body: an exception becomes the export's failure result.
template <class F>
auto Guarded(decltype(std::declval<F>()()) failure, F&& body) -> decltype(body()) {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

}  // namespace quorvane
