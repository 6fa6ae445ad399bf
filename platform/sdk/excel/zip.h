// A reader for the zip archives that hold .xlsx workbooks: central directory, stored and
// deflated entries, CRC check. Multi-disk, zip64 and encrypted archives are refused. Every
// offset and length is checked against the archive before use, and inflating stops at the
// entry's declared size and at the limits of limits.h (zip bombs end there with an error).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace excel {

class ZipArchive {
 public:
  // Takes the whole archive. False with a reason when it is not a readable zip archive.
  bool Open(std::string bytes, std::string* error);

  bool Has(std::string_view name) const;  // names compare case-insensitively (ASCII)
  // Inflates one entry. Counts against the archive's total inflated budget.
  bool Read(std::string_view name, std::string* out, std::string* error);

 private:
  struct Entry {
    std::string name;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t size = 0;
    uint32_t localOffset = 0;
  };

  const Entry* Find(std::string_view name) const;

  std::string bytes_;
  std::vector<Entry> entries_;
  std::map<std::string, size_t> index_;  // lower-cased name -> entry
  size_t inflatedTotal_ = 0;
};

}  // namespace excel
