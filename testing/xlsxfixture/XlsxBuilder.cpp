#include "testing/xlsxfixture/XlsxBuilder.h"

#include <xlsxwriter.h>

#include <cstdlib>
#include <stdexcept>

namespace testing_xlsx {

Cell Cell::Date(int year, int month, int day, int hour, int minute) {
  Cell c;
  c.kind = Kind::kDate;
  c.date[0] = year;
  c.date[1] = month;
  c.date[2] = day;
  c.date[3] = hour;
  c.date[4] = minute;
  return c;
}

Cell Cell::Blank() {
  Cell c;
  c.kind = Kind::kBlank;
  return c;
}

XlsxBuilder::XlsxBuilder(const std::string& path, bool inlineStrings) {
  lxw_workbook_options options = {};
  options.constant_memory = inlineStrings ? LXW_TRUE : LXW_FALSE;
  const char* tmp = std::getenv("TMPDIR");
  tmpdir_ = tmp && *tmp ? tmp : "/tmp";
  options.tmpdir = tmpdir_.data();
  book_ = workbook_new_opt(path.c_str(), &options);
  if (book_ == nullptr) throw std::runtime_error("cannot create workbook " + path);
  dateFormat_ = workbook_add_format(book_);
  format_set_num_format(dateFormat_, "yyyy-mm-dd hh:mm");
  blankFormat_ = workbook_add_format(book_);
  format_set_bg_color(blankFormat_, LXW_COLOR_YELLOW);
  bold_ = workbook_add_format(book_);
  format_set_bold(bold_);
}

XlsxBuilder::~XlsxBuilder() { Close(); }

XlsxBuilder& XlsxBuilder::Sheet(const std::string& name) {
  sheet_ = workbook_add_worksheet(book_, name.c_str());
  if (sheet_ == nullptr) throw std::runtime_error("cannot add sheet " + name);
  return *this;
}

XlsxBuilder& XlsxBuilder::Row(int row, int column, const std::vector<Cell>& cells) {
  const auto r = static_cast<lxw_row_t>(row - 1);
  for (size_t i = 0; i < cells.size(); ++i) {
    const auto c = static_cast<lxw_col_t>(column - 1 + static_cast<int>(i));
    const Cell& cell = cells[i];
    switch (cell.kind) {
      case Cell::Kind::kNone: break;
      case Cell::Kind::kText: worksheet_write_string(sheet_, r, c, cell.text.c_str(), nullptr); break;
      case Cell::Kind::kNumber: worksheet_write_number(sheet_, r, c, cell.number, nullptr); break;
      case Cell::Kind::kBlank: worksheet_write_blank(sheet_, r, c, blankFormat_); break;
      case Cell::Kind::kDate: {
        lxw_datetime t = {cell.date[0], cell.date[1], cell.date[2], cell.date[3], cell.date[4], 0};
        worksheet_write_datetime(sheet_, r, c, &t, dateFormat_);
        break;
      }
    }
  }
  return *this;
}

XlsxBuilder& XlsxBuilder::Bool(int row, int column, bool value) {
  worksheet_write_boolean(sheet_, static_cast<lxw_row_t>(row - 1), static_cast<lxw_col_t>(column - 1), value,
                          nullptr);
  return *this;
}

XlsxBuilder& XlsxBuilder::RichText(int row, int column, const std::vector<std::string>& runs) {
  std::vector<lxw_rich_string_tuple> tuples(runs.size());
  std::vector<lxw_rich_string_tuple*> list;
  for (size_t i = 0; i < runs.size(); ++i) {
    tuples[i].format = i % 2 ? bold_ : nullptr;
    tuples[i].string = const_cast<char*>(runs[i].c_str());
    list.push_back(&tuples[i]);
  }
  list.push_back(nullptr);
  worksheet_write_rich_string(sheet_, static_cast<lxw_row_t>(row - 1), static_cast<lxw_col_t>(column - 1),
                              list.data(), nullptr);
  return *this;
}

XlsxBuilder& XlsxBuilder::FormulaText(int row, int column, const std::string& formula, const std::string& result) {
  worksheet_write_formula_str(sheet_, static_cast<lxw_row_t>(row - 1), static_cast<lxw_col_t>(column - 1),
                              formula.c_str(), nullptr, result.c_str());
  return *this;
}

bool XlsxBuilder::Close() {
  if (book_ == nullptr) return true;
  const lxw_error rc = workbook_close(book_);
  book_ = nullptr;
  return rc == LXW_NO_ERROR;
}

}  // namespace testing_xlsx
