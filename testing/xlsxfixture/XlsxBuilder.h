// Builds .xlsx workbooks for tests with libxlsxwriter. Rows and columns are 1-based sheet
// coordinates; texts are UTF-8.
#pragma once

#include <string>
#include <vector>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace testing_xlsx {

// One cell of a Row(): text, number, date (written as its serial number with a date format),
// a formatted empty cell, or nothing at all.
struct Cell {
  enum class Kind { kNone, kText, kNumber, kDate, kBlank };
  Kind kind = Kind::kNone;
  std::string text;
  double number = 0;
  int date[5] = {};  // year, month, day, hour, minute

  Cell() = default;
  Cell(const char* t) : kind(t && *t ? Kind::kText : Kind::kNone), text(t ? t : "") {}
  Cell(const std::string& t) : Cell(t.c_str()) {}
  Cell(double n) : kind(Kind::kNumber), number(n) {}
  Cell(int n) : kind(Kind::kNumber), number(n) {}
  static Cell Date(int year, int month, int day, int hour, int minute);
  static Cell Blank();
};

class XlsxBuilder {
 public:
  // inlineStrings: write the texts into the cells themselves rather than the shared-string
  // table (the library's constant-memory mode; rows must then be written in order).
  explicit XlsxBuilder(const std::string& path, bool inlineStrings = false);
  ~XlsxBuilder();
  XlsxBuilder(const XlsxBuilder&) = delete;
  XlsxBuilder& operator=(const XlsxBuilder&) = delete;

  XlsxBuilder& Sheet(const std::string& name);  // adds a sheet; later writes go to it
  XlsxBuilder& Row(int row, int column, const std::vector<Cell>& cells);
  XlsxBuilder& Set(int row, int column, const Cell& cell) { return Row(row, column, {cell}); }
  XlsxBuilder& Bool(int row, int column, bool value);
  XlsxBuilder& RichText(int row, int column, const std::vector<std::string>& runs);  // runs alternate bold
  XlsxBuilder& FormulaText(int row, int column, const std::string& formula, const std::string& result);
  // Writes the file; true on success. Called by the destructor when not called before.
  bool Close();

 private:
  lxw_workbook* book_ = nullptr;
  lxw_worksheet* sheet_ = nullptr;
  lxw_format* dateFormat_ = nullptr;
  lxw_format* blankFormat_ = nullptr;
  lxw_format* bold_ = nullptr;
  std::string tmpdir_;
};

}  // namespace testing_xlsx
