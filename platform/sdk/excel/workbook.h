// The content of an .xlsx workbook as a spreadsheet application's value member sees it:
// sheets in workbook order, each with its cells' stored values. Dates stay serial numbers
// (the 1900 date system), formulas give their cached value, styles are not read. Every <c>
// element, with or without a value, counts toward the sheet's used range.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace excel {

struct CellValue {
  enum class Kind { kEmpty, kNumber, kText, kBool, kError };
  Kind kind = Kind::kEmpty;
  double number = 0;
  bool boolean = false;
  int32_t error = 0;  // the error's code as an automation error value: 2007 for #DIV/0! etc.
  std::wstring text;
};

struct Sheet {
  std::wstring name;
  std::unordered_map<uint64_t, CellValue> cells;  // key: row << 16 | column, both 1-based
  // The used range: the smallest rectangle holding every cell element; A1 alone when the
  // sheet has none.
  uint32_t firstRow = 1, firstColumn = 1, lastRow = 1, lastColumn = 1;

  const CellValue* At(uint32_t row, uint32_t column) const;
};

struct Workbook {
  std::vector<std::shared_ptr<const Sheet>> sheets;
};

// Reads a workbook file / the bytes of one. False with a reason ("not a zip archive", a part
// missing, an XML error with its part, a limit reached).
bool LoadWorkbookFile(const std::string& path, Workbook* out, std::string* error);
bool LoadWorkbook(std::string bytes, Workbook* out, std::string* error);

// The parts of the reader, one XML text each; exposed for the tests and the fuzz target.
struct Relationship {
  std::string id, type, target;  // target resolved to a part name
};
bool ParseRelationships(std::string_view xml, const std::string& sourcePart, std::vector<Relationship>* out,
                        std::string* error);
struct SheetEntry {
  std::wstring name;
  std::string relId;
};
bool ParseWorkbookXml(std::string_view xml, std::vector<SheetEntry>* out, std::string* error);
bool ParseSharedStrings(std::string_view xml, std::vector<std::wstring>* out, std::string* error);
bool ParseWorksheet(std::string_view xml, const std::vector<std::wstring>& sharedStrings, Sheet* out,
                    std::string* error);

// "A1" -> (1, 1); false for anything that is not a cell reference inside the grid.
bool ParseCellReference(std::string_view ref, uint32_t* row, uint32_t* column);

}  // namespace excel
