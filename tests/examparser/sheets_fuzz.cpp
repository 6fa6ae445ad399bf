// Fuzz target for Tabulon's sheet readers. The input describes a workbook as lines of text,
// so the fuzzer works on cells rather than on zip framing (the workbook reader has a target
// of its own):
//   "#name"            starts a sheet of that name
//   "row col value"    a cell (row 1..300, column 1..30); the value is a number after "=",
//                      a date after "@" ("@2024-05-11 09:00"), a formatted empty cell for
//                      "!", else text
// The workbook goes through both exports; each either gives a result or a message, never
// both.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <sstream>
#include <string>

#include "examparser/TabulonExports.h"
#include "examparser/TabulonLog.h"
#include "testing/xlsxfixture/XlsxBuilder.h"

namespace {

std::string g_dir;

void RemoveDir() {
  std::error_code ec;
  std::filesystem::remove_all(g_dir, ec);
}

bool Setup() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "sentrella-fuzz-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
  g_dir = tmpl;
  std::atexit(RemoveDir);
  tabulon::SetLogCaptureForTesting([](int, const std::string&) {});
  return true;
}

testing_xlsx::Cell CellOf(const std::string& v) {
  using testing_xlsx::Cell;
  if (v == "!") return Cell::Blank();
  if (!v.empty() && v[0] == '=') return Cell(std::strtod(v.c_str() + 1, nullptr));
  int d[5] = {};
  if (!v.empty() && v[0] == '@' && std::sscanf(v.c_str() + 1, "%d-%d-%d %d:%d", &d[0], &d[1], &d[2], &d[3], &d[4]) == 5 &&
      d[0] >= 1900 && d[0] <= 9999 && d[1] >= 1 && d[1] <= 12 && d[2] >= 1 && d[2] <= 31 && d[3] >= 0 && d[3] < 24 &&
      d[4] >= 0 && d[4] < 60) {
    return Cell::Date(d[0], d[1], d[2], d[3], d[4]);
  }
  return Cell(v);
}

bool Write(const std::string& path, const std::string& text) {
  testing_xlsx::XlsxBuilder b(path);
  std::istringstream in(text);
  std::string line;
  bool sheet = false;
  int sheets = 0;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '#') {
      // The writer refuses names a workbook cannot hold; keep to what it takes.
      if (++sheets > 8 || line.size() < 2 || line.size() > 32 || line.find_first_of("[]:*?/\\") != std::string::npos)
        continue;
      b.Sheet(line.substr(1));
      sheet = true;
      continue;
    }
    int row = 0, col = 0, used = 0;
    if (!sheet || std::sscanf(line.c_str(), "%d %d %n", &row, &col, &used) < 2) continue;
    if (row < 1 || row > 300 || col < 1 || col > 30) continue;
    b.Set(row, col, CellOf(line.substr(static_cast<size_t>(used))));
  }
  if (!sheet) b.Sheet("Sheet1");
  return b.Close();
}

void Check(const std::string& error, const std::shared_ptr<CIntlgnExlInfo>& out) {
  if (error.empty() != (out != nullptr)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Setup();
  (void)ready;
  if (size > 20000) return 0;
  const std::string path = g_dir + "/book.xlsx";
  try {
    if (!Write(path, std::string(reinterpret_cast<const char*>(data), size))) return 0;
  } catch (const std::exception&) {
    return 0;  // a workbook the writer refuses to make (a repeated sheet name, ...)
  }
  std::shared_ptr<CIntlgnExlInfo> cams, test;
  Check(GetCamInfo(path.c_str(), cams), cams);
  Check(GetTestInfo(path.c_str(), test), test);
  return 0;
}
