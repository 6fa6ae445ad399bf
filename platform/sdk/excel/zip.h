// The zip archives that hold .xlsx workbooks, read through libzip. Only what a workbook may
// use is taken: stored and deflated entries, no encryption; multi-disk archives are refused.
// Every entry is read against the limits of limits.h (its declared size, the archive's total)
// and never past its declared size, so a zip bomb ends with an error; CRCs are checked.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct zip;

namespace excel {

class ZipArchive {
 public:
  ZipArchive();
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Takes the whole archive. False with a reason when it is not a readable zip archive.
  bool Open(std::string bytes, std::string* error);

  bool Has(std::string_view name) const;  // names compare case-insensitively (ASCII)
  // Inflates one entry. Counts against the archive's total inflated budget.
  bool Read(std::string_view name, std::string* out, std::string* error);

 private:
  struct Discard {
    void operator()(zip* archive) const;
  };

  std::string bytes_;  // the archive libzip reads from; lives as long as it does
  std::unique_ptr<zip, Discard> archive_;
  size_t inflatedTotal_ = 0;
};

}  // namespace excel
