// Handle checks: every object an export hands out is registered with its magic number, so
// an export can refuse a pointer that is not a live object of the right kind without
// reading freed memory.
#pragma once

#include <cstdint>

namespace pellium {

constexpr uint32_t kMagicMsgChn = 0x12345639;
constexpr uint32_t kMagicUploadChn = 0x1234adcf;
constexpr uint32_t kMagicClientStream = 0x12345699;
constexpr uint32_t kMagicServerStream = 0x12345690;
constexpr uint32_t kMagicServerSession = 0x12345691;

void avm_handle_add(const void* p, uint32_t magic);
void avm_handle_remove(const void* p);
// True when p is a live handle whose first word is the magic.
bool avm_handle_valid(const void* p, uint32_t magic);

}  // namespace pellium
