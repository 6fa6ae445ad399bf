// The workbook primitives the sheet readers stand on, and the value-to-text rules.
#include <cstdlib>
#include <ctime>

#include "examparser/CameraChecks.h"
#include "examparser/CellText.h"
#include "examparser/ExcelHelper.h"
#include "testing/support/TempDir.h"
#include "tests/examparser/fixture.h"

using tabulon::CExcelHelper;

namespace {

class Primitives : public TabulonTest {
 protected:
  // A helper with `path` open.
  std::unique_ptr<CExcelHelper> Open(const std::string& path) {
    auto h = std::make_unique<CExcelHelper>();
    EXPECT_TRUE(h->StartApplication());
    EXPECT_TRUE(h->OpenWorkbook(path));
    return h;
  }
};

VARIANT Of(VARTYPE vt) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  return v;
}

}  // namespace

TEST_F(Primitives, SheetsCellsAndMarkers) {
  const std::string path = Path("p.xlsx");
  {
    XlsxBuilder b(path);
    b.Sheet("Data")
        .Row(1, 1, {"区域名字", 1.5, "1.50", 2.6, Cell::Date(2021, 9, 1, 12, 0), "", "12:00"})
        .Bool(1, 8, true)
        .Set(2, 5, "twice")
        .Set(3, 1, "twice");
    b.Sheet("Offset").Set(4, 3, "x").Set(9, 6, Cell::Blank());
  }
  auto h = Open(path);
  EXPECT_FALSE(h->OpenSheet(L"data"));  // names compare exactly, letter case included
  EXPECT_FALSE(h->OpenSheet(L"Dat"));
  ASSERT_TRUE(h->OpenSheet(L"Data"));

  int row = 0, column = 0;
  EXPECT_TRUE(h->FindMarker(L"区域名字", 3, 8, &row, &column));
  EXPECT_EQ(row, 1);
  EXPECT_EQ(column, 1);
  EXPECT_TRUE(h->FindMarker(L"twice", 3, 8, &row, &column));  // first in row order
  EXPECT_EQ(row, 2);
  EXPECT_EQ(column, 5);
  EXPECT_FALSE(h->FindMarker(L"missing", 3, 8, &row, &column));
  EXPECT_TRUE(Logged(3, "[IsMainTestInfoLeagel] not regular Excel.\n"));

  EXPECT_EQ(h->ReadCellText(1, 2), L"2");     // numbers read as whole numbers
  EXPECT_EQ(h->ReadCellText(1, 3), L"1.50");  // text stays text
  EXPECT_EQ(h->ReadCellText(1, 4), L"3");
  EXPECT_EQ(h->ReadCellText(1, 6), L"");
  EXPECT_EQ(h->ReadCellText(1, 8), L"TRUE");
  EXPECT_EQ(h->ReadCellDate(1, 5), L"2021-09-01 12:00");
  EXPECT_EQ(h->ReadCellDate(1, 6), L"");       // empty
  EXPECT_EQ(h->ReadCellDate(1, 7), L"");       // text
  EXPECT_EQ(h->ReadCellDate(1, 2), L"");       // a serial before 1970

  // The used range of a sheet whose cells start at C4 ends at its last cell, F9.
  ASSERT_TRUE(h->OpenSheet(L"Offset"));
  int lastRow = 0, lastColumn = 0;
  h->UsedSize(&lastRow, &lastColumn);
  EXPECT_EQ(lastRow, 9);
  EXPECT_EQ(lastColumn, 6);
  // Its values end at C4: the readers walk to C5, the row below (the formatting beyond reads
  // as empty cells).
  h->LastDataCell(&lastRow, &lastColumn);
  EXPECT_EQ(lastRow, 4);
  EXPECT_EQ(lastColumn, 3);
  h->SizeToRead(&lastRow, &lastColumn);
  EXPECT_EQ(lastRow, 5);
  EXPECT_EQ(lastColumn, 3);
}

TEST_F(Primitives, DatesIgnoreTheMachineTimeZone) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  for (const char* tz : {"UTC", "Asia/Shanghai", "America/New_York"}) {
    setenv("TZ", tz, 1);
    tzset();
    VARIANT v = Of(VT_R8);
    v.dblVal = 44440.5;
    EXPECT_EQ(tabulon::ValueToDate(v), L"2021-09-01 12:00") << tz;
  }
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  // Before 1970 and beyond the calendar: no date.
  VARIANT early = Of(VT_R8);
  early.dblVal = 25568.9;
  EXPECT_EQ(tabulon::ValueToDate(early), L"");
  early.dblVal = 1e12;
  EXPECT_EQ(tabulon::ValueToDate(early), L"");
}

TEST(ValueToText, EveryKind) {
  struct Case {
    VARIANT v;
    std::wstring text;
  };
  std::vector<Case> cases;
  auto add = [&cases](VARTYPE vt, auto set, const wchar_t* text) {
    VARIANT v = Of(vt);
    set(v);
    cases.push_back({v, text});
  };
  add(VT_EMPTY, [](VARIANT&) {}, L"");
  add(VT_NULL, [](VARIANT&) {}, L"VT_NULL");
  add(VT_I2, [](VARIANT& v) { v.iVal = -12; }, L"-12");
  add(VT_I4, [](VARIANT& v) { v.lVal = 8000; }, L"8000");
  add(VT_INT, [](VARIANT& v) { v.intVal = 7; }, L"7");
  add(VT_R4, [](VARIANT& v) { v.fltVal = 2.5f; }, L"2.5");
  add(VT_R4, [](VARIANT& v) { v.fltVal = 3.0f; }, L"3");
  add(VT_R8, [](VARIANT& v) { v.dblVal = 1.5; }, L"2");
  add(VT_R8, [](VARIANT& v) { v.dblVal = 8080; }, L"8080");
  add(VT_DATE, [](VARIANT& v) { v.date = 44440.75; }, L"2021-09-01 18:00:00");
  add(VT_BOOL, [](VARIANT& v) { v.boolVal = VARIANT_TRUE; }, L"TRUE");
  add(VT_BOOL, [](VARIANT& v) { v.boolVal = VARIANT_FALSE; }, L"FALSE");
  add(VT_DECIMAL, [](VARIANT& v) { v.decVal.scale = 2; v.decVal.Lo64 = 125; }, L"1.25");
  add(VT_UI1, [](VARIANT& v) { v.bVal = 200; }, L"200");
  add(VT_I1, [](VARIANT& v) { v.bVal = 0xFF; }, L"255");
  add(VT_UI2, [](VARIANT& v) { v.uiVal = 65535; }, L"65535");
  add(VT_UI4, [](VARIANT& v) { v.ulVal = 4000000000u; }, L"4000000000");
  add(VT_I8, [](VARIANT& v) { v.llVal = 0x100000005LL; }, L"5");
  add(VT_I8, [](VARIANT& v) { v.llVal = -1; }, L"-1");
  add(VT_UI8, [](VARIANT& v) { v.ullVal = 0x1FFFFFFFFULL; }, L"4294967295");
  add(VT_VOID, [](VARIANT& v) { v.ulVal = 255; }, L"      ff");
  add(VT_ARRAY | VT_UI1, [](VARIANT&) {}, L"[BLOB]");
  add(VT_BLOB, [](VARIANT&) {}, L"[BLOB]");
  add(VT_UNKNOWN, [](VARIANT&) {}, L"UN_KNOWN");
  for (const auto& c : cases) EXPECT_EQ(tabulon::ValueToText(c.v), c.text) << c.v.vt;

  // Currency follows the user's locale; in the C locale it is a plain amount.
  testing_support::ScopedEnv locale("LC_ALL", "C");
  VARIANT cy = Of(VT_CY);
  cy.cyVal.int64 = 12345000;
  EXPECT_EQ(tabulon::ValueToText(cy), L"1234.50");

  VARIANT text = Of(VT_BSTR);
  text.bstrVal = SysAllocString(L"膳安");
  EXPECT_EQ(tabulon::ValueToText(text), L"膳安");
  VariantClear(&text);
  // A text kind that cannot become a BSTR is an automation failure, not a check.
  EXPECT_THROW(tabulon::ValueToText(Of(VT_LPSTR)), tabulon::CAutomationException);
}

TEST(TextMeasures, LengthsAndNumbers) {
  EXPECT_EQ(tabulon::Utf16Length(L"ab膳"), 3u);
  EXPECT_EQ(tabulon::Utf16Length(L"😀"), 2u);
  EXPECT_EQ(tabulon::GbkLength(L"a膳"), 3u);
  EXPECT_EQ(tabulon::GbkLength(L"😀"), 1u);  // becomes the one-byte default character
  int v = 0;
  EXPECT_TRUE(tabulon::ToInt(L"2147483647", &v));
  EXPECT_EQ(v, 2147483647);
  EXPECT_FALSE(tabulon::ToInt(L"2147483648", &v));
  EXPECT_FALSE(tabulon::ToInt(L"", &v));
  EXPECT_FALSE(tabulon::ToInt(L"1a", &v));
}

TEST(CameraChecks, IPv4Form) {
  for (const char* ok : {"192.168.1.1", "0.0.0.0", "00.1.2.3", "255.255.255.255", " 10.0.0.1 ", "10.0.0.1\t"}) {
    EXPECT_TRUE(tabulon::IsCameraIPv4(ok)) << ok;
  }
  for (const char* bad : {"192.168.1.256", "192.168.01.1", "192.168.1", "192.168.1.1.1", "192..168.1", "1.2.3.4.",
                          ".1.2.3", "1.2.3.4 5", "1 .2.3.4", "1.2.3.a", "   ", "", "99999999999.1.1.1", "1.2.3.-4"}) {
    EXPECT_FALSE(tabulon::IsCameraIPv4(bad)) << bad;
  }
}

TEST(CameraChecks, SpecialCharactersAndDigits) {
  for (const char* ok : {"", "教学楼A区", "Camera 01", "中文（全角）"}) EXPECT_TRUE(tabulon::HasNoSpecialCharacters(ok)) << ok;
  for (const char* bad : {"user_1", "a@b", "x-y", "p#", "~", "a.b"}) {
    EXPECT_FALSE(tabulon::HasNoSpecialCharacters(bad)) << bad;
  }
  EXPECT_TRUE(tabulon::IsAllDigits("8000"));
  EXPECT_FALSE(tabulon::IsAllDigits("80a"));
  EXPECT_FALSE(tabulon::IsAllDigits("８０"));  // full-width digits are not digits
}

TEST_F(Primitives, UserAndCardList) {
  const std::string path = Path("cards.xlsx");
  {
    XlsxBuilder b(path);
    b.Sheet("ok").Row(1, 1, {"Name", "userID", "CARDID"}).Row(2, 1, {"a", "u1", "c1"}).Row(3, 1, {"b", "", ""})
        .Row(4, 1, {"c", "u2", 77});
    b.Sheet("gap").Row(1, 1, {"UserID", "CardID"}).Row(2, 1, {"u1", "c1"}).Row(3, 1, {"u2", ""});
    b.Sheet("nohead").Row(1, 1, {"UserID", "Card"});
  }
  auto h = Open(path);
  std::string text;
  ASSERT_TRUE(h->OpenSheet(L"ok"));
  EXPECT_EQ(h->ReadUserCardList(4, 3, text), 0);
  EXPECT_EQ(text, "u1,c1|u2,77");
  text.clear();
  ASSERT_TRUE(h->OpenSheet(L"gap"));
  EXPECT_EQ(h->ReadUserCardList(3, 2, text), 2);
  EXPECT_EQ(text, "表格第3行，第2列有空数据");
  ASSERT_TRUE(h->OpenSheet(L"nohead"));
  EXPECT_EQ(h->ReadUserCardList(1, 2, text), 1);
  EXPECT_EQ(text, "表格表头有误，必须有UserID和CardID列");
}
