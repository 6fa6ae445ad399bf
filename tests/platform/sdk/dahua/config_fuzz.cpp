// Device text through the configuration parser: whatever the text, the parser either refuses it
// or fills a record that packs and parses back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sdk/dahua/configsdk/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const dhcfg::Layout* layout = dhcfg::FindLayout((data[0] & 1) ? "MotionDetect" : "Record");
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<unsigned char> record(layout->size, 0);
  if (!dhcfg::Parse(*layout, text, record.data(), nullptr)) return 0;
  std::vector<unsigned char> again(layout->size, 0xee);
  if (!dhcfg::Parse(*layout, dhcfg::Pack(*layout, record.data()), again.data(), nullptr) || again != record) {
    std::abort();
  }
  return 0;
}
