// Bounds of the workbook reader. Every size and count read from a file is checked against
// these before it sizes anything, so a hostile or broken file costs at most these amounts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace excel::limits {

constexpr size_t kMaxFileBytes = 32u << 20;          // the workbook file itself
constexpr size_t kMaxEntryBytes = 16u << 20;         // one part, once inflated
constexpr size_t kMaxTotalInflatedBytes = 64u << 20;  // all parts of one workbook, once inflated
constexpr size_t kMaxEntries = 4096;                  // parts in the archive
constexpr size_t kMaxSheets = 1024;
constexpr uint32_t kMaxRows = 1048576;  // the sheet grid
constexpr uint32_t kMaxColumns = 16384;

}  // namespace excel::limits
