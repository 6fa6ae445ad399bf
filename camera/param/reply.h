// The camera's reply to a GetEnv or QueryState request, turned into the caller's record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "camera/param/codec.h"

namespace dovetta {

// Zeroes the whole record of `size` bytes, then reads the "stValue" of the reply text into
// it. Returns the conversion's result (see ReadValue), or 0x90000007 when the text is not
// JSON or has no "stValue". Bytes beyond `size` are never touched.
int DecodeReply(const Entry& e, const char* reply, uint8_t* record, size_t size);

}  // namespace dovetta
