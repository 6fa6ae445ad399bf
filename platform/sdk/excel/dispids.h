// Member ids of the spreadsheet automation objects ("Excel.Application"), as its clients
// invoke them.
#pragma once

#include "platform/com/variant.h"

namespace excel::dispid {

// Application
constexpr DISPID kWorkbooks = 572;  // property: the workbook collection
constexpr DISPID kQuit = 302;       // method
// Workbook collection
constexpr DISPID kOpen = 1923;  // method: path, then up to 14 optional arguments
// Workbook
constexpr DISPID kSheets = 485;  // property: the sheet collection
// Collections (sheets, and the rows and columns of a range)
constexpr DISPID kCount = 118;  // property: 32-bit integer
constexpr DISPID kItem = 170;   // property: sheets by 1-based index; cells by (row, column)
// Sheet
constexpr DISPID kName = 110;       // property: text
constexpr DISPID kUsedRange = 412;  // property: range
constexpr DISPID kCells = 238;      // property: the range of every cell of the sheet
// Range
constexpr DISPID kRows = 247;     // property: the range's rows (their Count is the row count)
constexpr DISPID kColumns = 241;  // property: the range's columns
constexpr DISPID kRow = 257;      // property: the sheet row of the range's first row
constexpr DISPID kColumn = 240;   // property: the sheet column of the range's first column
constexpr DISPID kValue2 = 1388;  // property: the cell's value; dates as serial numbers
// method: What, After, LookIn, LookAt, SearchOrder, SearchDirection, MatchCase, MatchByte,
// SearchFormat; the cell found, or nothing (a null dispatch)
constexpr DISPID kFind = 398;

// Find's search orders and directions.
constexpr LONG kByRows = 1;
constexpr LONG kByColumns = 2;
constexpr LONG kNext = 1;
constexpr LONG kPrevious = 2;

}  // namespace excel::dispid
