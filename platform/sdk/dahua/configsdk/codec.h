// The text form of the named configurations: a table of fields per record, read and written by
// one walker, so every record follows the same rules (see dhconfigsdk.h).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace dhcfg {

enum class Kind {
  kInt32,       // a number
  kByte,        // a number 0..255
  kInt32Table,  // count numbers, sparse
  kByteTable,   // count bytes, sparse
  kSections,    // rows x count time sections (rows 0: one flat list)
  kGrid,        // rows x count bytes, one hexadecimal text per row
};

struct Field {
  const char* key;
  size_t offset;
  Kind kind;
  size_t count = 1;
  size_t rows = 0;
};

struct Layout {
  const char* name;
  size_t size;
  std::vector<Field> fields;
};

// The layout of a named configuration, or null.
const Layout* FindLayout(const char* name);

// Longest text Parse reads.
constexpr size_t kMaxText = 1u << 20;

std::string Pack(const Layout& layout, const void* record);
// Fills record (layout.size bytes) only when the whole text is good; else *why says what is not.
bool Parse(const Layout& layout, const std::string& text, void* record, std::string* why);

}  // namespace dhcfg
