// Fuzz target: a camera's reply text read into the record of each section and state, with
// a record size from the input. Nothing may be written beyond the record.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "camera/param/reply.h"
#include "camera/param/sections.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // First byte: the entry; second: the record's size in elements (at least the smallest).
  std::vector<const dovetta::Entry*> entries;
  for (auto list : {dovetta::Sections(), dovetta::States()}) {
    for (size_t i = 0; i < list.n; ++i) entries.push_back(list.entries[i]);
  }
  const dovetta::Entry& e = *entries[data[0] % entries.size()];
  const size_t record_size = e.size * (1 + data[1] % 3) + data[1] / 3 % 7;
  const std::string reply(reinterpret_cast<const char*>(data + 2), size - 2);

  constexpr size_t kGuard = 64;
  std::vector<uint8_t> record(record_size + kGuard, 0xA5);
  dovetta::DecodeReply(e, reply.c_str(), record.data(), record_size);
  for (size_t i = record_size; i < record.size(); ++i) {
    if (record[i] != 0xA5) abort();
  }
  return 0;
}
