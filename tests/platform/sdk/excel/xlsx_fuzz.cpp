// Fuzz target for the workbook reader. The first byte picks what the rest is: a whole
// archive, or one of the XML parts the archive holds (so the fuzzer need not get the zip
// framing and CRC right to reach the XML readers).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sdk/excel/workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string error;
  switch (data[0] % 5) {
    case 0: {
      excel::Workbook wb;
      if (excel::LoadWorkbook(std::string(rest), &wb, &error)) {
        for (const auto& s : wb.sheets) {
          if (s->lastRow < s->firstRow || s->lastColumn < s->firstColumn) __builtin_trap();
          s->At(s->firstRow, s->firstColumn);
        }
      }
      break;
    }
    case 1: {
      excel::Sheet sheet;
      excel::ParseWorksheet(rest, {L"zero", L"one"}, &sheet, &error);
      break;
    }
    case 2: {
      std::vector<std::wstring> strings;
      excel::ParseSharedStrings(rest, &strings, &error);
      break;
    }
    case 3: {
      std::vector<excel::SheetEntry> sheets;
      excel::ParseWorkbookXml(rest, &sheets, &error);
      break;
    }
    default: {
      std::vector<excel::Relationship> rels;
      excel::ParseRelationships(rest, "xl/workbook.xml", &rels, &error);
      break;
    }
  }
  return 0;
}
