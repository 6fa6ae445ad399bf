// Capability documents as a recorder might send them: the input is read both as the event
// document and as an STD document; every flag stays 0 or 1.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "hosts/EventAbility.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  EventAbilityFlags flags;
  ReadEventAbilityDocument(text, size, flags);
  ReadStdAbilityDocument(text, size, flags);
  if (flags.size() != kAbilityCount) std::abort();
  for (int f : flags) {
    if (f != 0 && f != 1) std::abort();
  }
  return 0;
}
