// The workbook reader on hand-made parts and archives: cell kinds the writer library does not
// produce, and damaged or hostile zip archives.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "platform/sdk/excel/limits.h"
#include "platform/sdk/excel/workbook.h"
#include "platform/sdk/excel/zip.h"

namespace {

using excel::CellValue;

// The rows go in unescaped and unchecked, which lets tests pass broken XML on purpose.
std::string Sheet(const std::string& rows) {
  return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + rows +
         "</sheetData></worksheet>";
}

// A zip writer with knobs for breaking what it writes.
struct ZipEntry {
  std::string name;
  std::string data;
  bool deflate = true;
  // Wider than the 32-bit field it fills, so -1 cannot collide with a size a test wants to
  // declare.
  int64_t declaredSize = -1;  // -1: the real size
  bool badCrc = false;
  uint16_t flags = 0;
};

// Zip numbers are little-endian. Put32 writes its low half first, so 0x04034b50 becomes the bytes
// 50 4b 03 04, which start with "PK".
void Put16(std::string* s, uint32_t v) {
  s->push_back(static_cast<char>(v & 0xFF));
  s->push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string* s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

std::string Deflate(const std::string& in) {
  // Negative window bits select raw deflate without the zlib header and checksum, the form zip
  // entries use.
  z_stream z{};
  deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // With room for the worst case, the single Z_FINISH call below can complete the stream; the
  // string is then cut to what was written.
  std::string out(deflateBound(&z, in.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Builds local headers with their data and the central directory side by side, then joins them and
// adds the end record. The body comes first in the file, so offsets within it are also file
// offsets. The knobs change the local and the central header alike: the two agree with each other,
// and only the data contradicts them.
std::string Zip(const std::vector<ZipEntry>& entries) {
  std::string body, central;
  for (const auto& e : entries) {
    const std::string packed = e.deflate ? Deflate(e.data) : e.data;
    uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size()));
    // The checksum is that of the uncompressed data; flipping one bit is enough to make it wrong.
    if (e.badCrc) crc ^= 1;
    const uint32_t size = e.declaredSize >= 0 ? static_cast<uint32_t>(e.declaredSize) : static_cast<uint32_t>(e.data.size());
    // Noted before the local header is appended, because the directory must point at the header's
    // first byte.
    const uint32_t offset = static_cast<uint32_t>(body.size());
    Put32(&body, 0x04034b50);
    Put16(&body, 20);
    Put16(&body, e.flags);
    Put16(&body, e.deflate ? 8 : 0);
    Put32(&body, 0);
    Put32(&body, crc);
    Put32(&body, static_cast<uint32_t>(packed.size()));
    Put32(&body, size);
    Put16(&body, static_cast<uint32_t>(e.name.size()));
    Put16(&body, 0);
    body += e.name + packed;
    Put32(&central, 0x02014b50);
    Put16(&central, 20);
    Put16(&central, 20);
    Put16(&central, e.flags);
    Put16(&central, e.deflate ? 8 : 0);
    Put32(&central, 0);
    Put32(&central, crc);
    Put32(&central, static_cast<uint32_t>(packed.size()));
    Put32(&central, size);
    Put16(&central, static_cast<uint32_t>(e.name.size()));
    Put32(&central, 0);  // extra and comment lengths
    Put32(&central, 0);  // disk, internal attributes
    Put32(&central, 0);  // external attributes
    Put32(&central, offset);
    central += e.name;
  }
  std::string out = body + central;
  // The end record takes 22 bytes as there is no comment, and the directory's offset sits 16 bytes
  // into it. The damage test below relies on both numbers.
  Put32(&out, 0x06054b50);
  Put32(&out, 0);
  Put16(&out, static_cast<uint32_t>(entries.size()));
  Put16(&out, static_cast<uint32_t>(entries.size()));
  Put32(&out, static_cast<uint32_t>(central.size()));
  Put32(&out, static_cast<uint32_t>(body.size()));
  Put16(&out, 0);
  return out;
}

// The part names are unusual on purpose, so a reader that guesses paths finds nothing.
// "../sheets/one.xml" is resolved against the workbook's folder, book/, while "/book/strings.xml"
// starts at the archive's root. A test removes entry 2 by its position, so keep the order.
std::vector<ZipEntry> MinimalWorkbook(const std::string& sheetXml) {
  return {
      {"_rels/.rels",
       "<Relationships><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
       "relationships/officeDocument\" Target=\"book/main.xml\"/></Relationships>"},
      {"book/main.xml", "<workbook xmlns:r=\"r\"><sheets><sheet name=\"考试信息\" sheetId=\"1\" r:id=\"rId7\"/>"
                        "</sheets></workbook>"},
      {"book/_rels/main.xml.rels",
       "<Relationships><Relationship Id=\"rId7\" Type=\"x/worksheet\" Target=\"../sheets/one.xml\"/>"
       "<Relationship Id=\"rId8\" Type=\"x/sharedStrings\" Target=\"/book/strings.xml\"/></Relationships>"},
      {"sheets/one.xml", sheetXml},
      {"book/strings.xml", "<sst><si><t>共享</t></si></sst>"},
  };
}

}  // namespace

TEST(Worksheet, ReadsEveryCellKind) {
  const std::vector<std::wstring> shared = {L"zero", L"one"};
  excel::Sheet s;
  std::string error;
  // Cells without a reference follow the one before: after B2 come C2, D2 and E2. The row without
  // a number follows row 2 and becomes row 3. The _x000D_ escape stands for a carriage return, and
  // phonetic text (rPh) is left out of the string.
  ASSERT_TRUE(excel::ParseWorksheet(
      Sheet("<row r=\"2\"><c r=\"B2\" t=\"s\"><v>1</v></c><c t=\"e\"><v>#DIV/0!</v></c><c t=\"b\"><v>1</v></c>"
            "<c t=\"str\"><f>A1</f><v>a_x000D_b</v></c></row>"
            "<row><c r=\"A3\" t=\"inlineStr\"><is><r><t xml:space=\"preserve\"> x</t></r><r><t>y </t></r>"
            "<rPh><t>ignored</t></rPh></is></c><c t=\"d\"><v>2021-09-01T12:00:00</v></c><c s=\"4\"/>"
            "<c><v>1E3</v></c></row>"),
      shared, &s, &error))
      << error;
  // For an error cell, number holds the expected code; 2007 is Excel's for #DIV/0!. For a boolean
  // it is not compared.
  struct Case {
    uint32_t row, column;
    CellValue::Kind kind;
    std::wstring text;
    double number;
  } cases[] = {
      {2, 2, CellValue::Kind::kText, L"one", 0},    {2, 3, CellValue::Kind::kError, L"", 2007},
      {2, 4, CellValue::Kind::kBool, L"", 1},       {2, 5, CellValue::Kind::kText, L"a\rb", 0},
      {3, 1, CellValue::Kind::kText, L" xy ", 0},   {3, 2, CellValue::Kind::kNumber, L"", 44440.5},
      {3, 3, CellValue::Kind::kEmpty, L"", 0},      {3, 4, CellValue::Kind::kNumber, L"", 1000},
  };
  for (const auto& c : cases) {
    const CellValue* v = s.At(c.row, c.column);
    // The styled cell C3 has no value but must still be present, as an empty cell and not as null.
    ASSERT_NE(v, nullptr) << c.row << "," << c.column;
    EXPECT_EQ(v->kind, c.kind) << c.row << "," << c.column;
    EXPECT_EQ(v->text, c.text);
    if (c.kind == CellValue::Kind::kNumber) {
      EXPECT_DOUBLE_EQ(v->number, c.number);
    } else if (c.kind == CellValue::Kind::kError) {
      EXPECT_EQ(v->error, c.number);
    } else if (c.kind == CellValue::Kind::kBool) {
      EXPECT_TRUE(v->boolean);
    }
  }
  // The bounds combine both rows: column 1 comes from A3 and column 5 from E2.
  EXPECT_EQ(s.firstRow, 2u);
  EXPECT_EQ(s.lastRow, 3u);
  EXPECT_EQ(s.firstColumn, 1u);
  EXPECT_EQ(s.lastColumn, 5u);
}

TEST(Worksheet, RefusesBadCells) {
  // The grid cases lie just outside its limits: XFE is column 24 * 676 + 6 * 26 + 5 = 16385, and
  // 1048577 is one more than the last row.
  const char* bad[] = {
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v></c></row>",     // shared string out of range
      "<row r=\"1\"><c r=\"A0\"><v>1</v></c></row>",             // row 0
      "<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>",           // column past the grid
      "<row r=\"1\"><c r=\"A1048577\"><v>1</v></c></row>",       // row past the grid
      "<row r=\"0\"><c><v>1</v></c></row>",                      // row 0
      "<row r=\"1\"><c r=\"a1\"><v>1</v></c></row>",             // not a reference
      "<row r=\"1\"><c r=\"A1\"><v>1x</v></c></row>",            // not a number
      "<row r=\"1\"><c r=\"A1\"><v>nan</v></c></row>",           // not a finite number
      "<row r=\"1\"><c r=\"A1\" t=\"b\"><v>2</v></c></row>",     // not a boolean
      "<row r=\"1\"><c r=\"A1\" t=\"d\"><v>2021-13-01</v></c></row>",
      "<row r=\"1\"><c r=\"A1\" t=\"q\"><v>1</v></c></row>",     // unknown kind
      "<row r=\"1\"><c r=\"A1\"><v>1</v></c>",                   // not well-formed
  };
  for (const char* rows : bad) {
    excel::Sheet s;
    std::string error;
    // The shared list has a single string, so index 5 is out of range. Each refusal must also
    // leave a reason.
    EXPECT_FALSE(excel::ParseWorksheet(Sheet(rows), {L"only"}, &s, &error)) << rows;
    EXPECT_FALSE(error.empty());
  }
  excel::Sheet empty;
  std::string error;
  ASSERT_TRUE(excel::ParseWorksheet(Sheet(""), {}, &empty, &error));
  EXPECT_EQ(empty.lastRow, 1u);  // an empty sheet's used range is A1
  EXPECT_EQ(empty.lastColumn, 1u);
}

TEST(Workbook, FollowsRelationshipsToItsParts) {
  excel::Workbook wb;
  std::string error;
  ASSERT_TRUE(excel::LoadWorkbook(Zip(MinimalWorkbook(Sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"))),
                                  &wb, &error))
      << error;
  ASSERT_EQ(wb.sheets.size(), 1u);
  EXPECT_EQ(wb.sheets[0]->name, L"考试信息");
  // Cell A1 holds index 0 into the shared strings, so this text proves that the sheet and the
  // string table were both reached through their relationships.
  EXPECT_EQ(wb.sheets[0]->At(1, 1)->text, L"共享");

  auto parts = MinimalWorkbook(Sheet(""));
  parts.erase(parts.begin() + 2);  // the workbook's relationships
  EXPECT_FALSE(excel::LoadWorkbook(Zip(parts), &wb, &error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

TEST(Zip, RefusesDamagedAndHostileArchives) {
  const std::string text(4000, 'a');
  // The entry's deflate stream begins right after its 30-byte local header and one-letter
  // name; turning its first block into the reserved block type breaks it.
  std::string badBlock = Zip({{"a", text}});
  // Byte 31 is 30 + 1. In a deflate block's first byte, bits 1 and 2 hold the type, and setting
  // both gives type 3, the reserved one.
  badBlock[31] = static_cast<char>(badBlock[31] | 0x06);
  // The entries below are filled by position: name, data, deflate, declared size, bad CRC, flags.
  // Bit 0 of the flags marks encryption. The stored entry packs 4000 bytes but declares 10, sizes
  // that must be equal without compression.
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"not a zip", std::string(100, 'x'), "not a zip archive"},
      {"too short", "PK", "not a zip archive"},
      {"empty", "", "not a zip archive"},
      {"damaged compressed data", badBlock, "damaged compressed data"},
      {"inflates past its declared size", Zip({{"a", text, true, 100}}), "more than its declared size"},
      {"declares more than an entry may hold", Zip({{"a", "x", false, excel::limits::kMaxEntryBytes + 1}}),
       "too large"},
      {"CRC", Zip({{"a", text, true, -1, true}}), "CRC"},
      {"encrypted", Zip({{"a", text, true, -1, false, 1}}), "encrypted"},
      {"stored with two sizes", Zip({{"a", text, false, 10}}), "two sizes"},
  };
  for (auto& c : cases) {
    excel::ZipArchive zip;
    std::string error, out;
    // Some damage shows on opening and some only on reading, so either step may refuse; the reason
    // text tells whether it was the intended one.
    bool ok = zip.Open(c.bytes, &error) && zip.Read("a", &out, &error);
    EXPECT_FALSE(ok) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }

  // Truncation anywhere leaves an archive that is refused, never read past its end.
  const std::string good = Zip(MinimalWorkbook(Sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>")));
  // The end record is last in the file, so even the shortest cut damages it. Steps of 7 bytes
  // place cuts in headers, names and data.
  for (size_t cut = 0; cut < good.size(); cut += 7) {
    excel::Workbook wb;
    std::string error;
    EXPECT_FALSE(excel::LoadWorkbook(good.substr(0, cut), &wb, &error)) << cut;
  }
  // Damage inside the central directory's offsets is caught too.
  std::string moved = good;
  const size_t end = moved.size() - 22;
  // Changes only the lowest byte of the four-byte offset, which moves it by at most 255 bytes, so
  // the directory is no longer where the record says.
  moved[end + 16] = static_cast<char>(0xFF);  // central directory offset past the file
  excel::ZipArchive zip;
  std::string error;
  EXPECT_FALSE(zip.Open(moved, &error));
}

TEST(Zip, ManyEntriesCannotInflatePastTheWorkbookBudget) {
  // Each entry is within the per-entry limit; together they pass the total.
  const std::string big(excel::limits::kMaxEntryBytes, 'z');
  std::vector<ZipEntry> entries;
  // One entry more than the total allows: if the total were four entries' worth, n would be 5.
  const size_t n = excel::limits::kMaxTotalInflatedBytes / big.size() + 1;
  for (size_t i = 0; i < n; ++i) entries.push_back({"e" + std::to_string(i), big});
  excel::ZipArchive zip;
  std::string error, out;
  // Opening must succeed, because the total is counted as entries are inflated by Read.
  ASSERT_TRUE(zip.Open(Zip(entries), &error)) << error;
  bool all = true;
  // The loop stops at the first refusal, which keeps its reason in error. Reusing out shows that
  // the archive counts all it has inflated, not what the caller still holds.
  for (size_t i = 0; i < n && all; ++i) all = zip.Read("e" + std::to_string(i), &out, &error);
  EXPECT_FALSE(all);
  EXPECT_NE(error.find("more than a workbook may hold"), std::string::npos) << error;
}
