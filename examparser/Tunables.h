// Bounds of the exam template parser.
#pragma once

namespace tabulon::tunables {

// Cells one export call reads at most. A template holds a few thousand cells; a workbook that
// needs more is refused as one the parser cannot read (a few seconds of reading at most).
constexpr long kMaxCellsRead = 1L << 17;

}  // namespace tabulon::tunables
