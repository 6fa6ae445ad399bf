#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/sdk/startcontrol/StartControl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  startcontrol::LaunchRequest r;
  std::string_view payload(reinterpret_cast<const char*>(data), size);
  if (startcontrol::ParseLaunchRequest(payload, &r)) {
    // Every accepted field is a piece of the payload, never more than it.
    size_t total = r.baseUrl.size() + r.appName.size() + r.programName.size() + r.programPath.size() +
                   r.token.size() + r.host.size() + r.identity.size();
    if (total > payload.size()) __builtin_trap();
  }
  return 0;
}
