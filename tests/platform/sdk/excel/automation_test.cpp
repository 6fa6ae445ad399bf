// The "Excel.Application" stand-in driven the way an automation client drives it: by ProgID,
// CoCreateInstance and IDispatch::Invoke with member ids.
#include <gtest/gtest.h>

#include <vector>

#include "platform/com/com.h"
#include "platform/sdk/excel/application.h"
#include "platform/sdk/excel/dispids.h"
#include "testing/support/TempDir.h"
#include "testing/xlsxfixture/XlsxBuilder.h"

using testing_xlsx::Cell;
using testing_xlsx::XlsxBuilder;
namespace dispid = excel::dispid;

namespace {

VARIANT Int(LONG v) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_I4;
  x.lVal = v;
  return x;
}

// The BSTR belongs to the returned VARIANT. Passing it to Call hands it over, because Call clears
// its arguments.
VARIANT Text(const std::wstring& s) {
  VARIANT x;
  VariantInit(&x);
  x.vt = VT_BSTR;
  x.bstrVal = com::AllocBstr(s);
  return x;
}

// Holds a VARIANT result and gives it back.
struct Result {
  VARIANT v;
  // Starts as a failure so that a Result never filled by Invoke cannot pass for a success.
  HRESULT hr = E_FAIL;
  std::wstring error;
  // VariantClear in the destructor needs a valid type tag even when no call ever stored a value.
  Result() { VariantInit(&v); }
  ~Result() { VariantClear(&v); }
  Result(const Result&) = delete;
  // Takes over the value bit by bit, then marks the source empty. Otherwise both destructors would
  // release the same string or object.
  Result(Result&& o) noexcept : v(o.v), hr(o.hr), error(std::move(o.error)) { VariantInit(&o.v); }
  // The pointer is borrowed, without a reference of its own, and is good only while this Result
  // lives. Anything but an object gives null.
  IDispatch* dispatch() const { return v.vt == VT_DISPATCH ? v.pdispVal : nullptr; }
};

// args in call order; they are cleared afterwards.
Result Call(IDispatch* d, DISPID id, std::vector<VARIANT> args = {}, WORD flags = DISPATCH_PROPERTYGET) {
  // IDispatch expects arguments last to first, so a call with (row, column) is passed as {column,
  // row}. The copies are shallow and share strings with args, which is why only args is cleared
  // below.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS p;
  p.rgvarg = reversed.empty() ? nullptr : reversed.data();
  p.cArgs = static_cast<UINT>(reversed.size());
  EXCEPINFO e;
  Result r;
  r.hr = d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &p, &r.v, &e, nullptr);
  // The exception record is read only for this code, the one with which Invoke reports through it.
  // The text is copied out before the record is cleared.
  if (r.hr == DISP_E_EXCEPTION) {
    r.error = com::BstrToWstring(e.bstrDescription);
    com::ClearExcepInfo(&e);
  }
  for (auto& a : args) VariantClear(&a);
  return r;
}

class Excel : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taken before any object of this test exists. The counter covers the whole process, so
    // TearDown compares against this value and not against zero.
    baseline_ = excel::Counters().liveObjects;
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(L"Excel.Application", &clsid), S_OK);
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&app_)),
              S_OK);
  }
  void TearDown() override {
    // Null if SetUp stopped early. Results local to the test body are already destroyed by now, so
    // this is the last reference the test holds, and it must go before COM is shut down.
    if (app_) app_->Release();
    CoUninitialize();
    EXPECT_EQ(excel::Counters().liveObjects, baseline_) << "automation objects left alive";
  }

  // Opens the workbook and returns its sheet collection.
  Result Sheets(const std::string& path) {
    Result books = Call(app_, dispid::kWorkbooks);
    EXPECT_EQ(books.hr, S_OK);
    std::vector<VARIANT> args = {Text(std::wstring(path.begin(), path.end()))};
    // Excel's Open has one required and fourteen optional parameters. Automation clients send an
    // omitted one as VT_ERROR with DISP_E_PARAMNOTFOUND, so the method has to accept all 15 in
    // that form.
    for (int i = 0; i < 14; ++i) {
      VARIANT missing;
      VariantInit(&missing);
      missing.vt = VT_ERROR;
      missing.scode = DISP_E_PARAMNOTFOUND;
      args.push_back(missing);
    }
    // Call clears its own copy of the vector, and that frees the path string. The entries left in
    // args must not be cleared or used again.
    Result book = Call(books.dispatch(), dispid::kOpen, args, DISPATCH_METHOD);
    EXPECT_EQ(book.hr, S_OK) << std::string(book.error.begin(), book.error.end());
    // Hands back the failed call itself, so the caller sees its hr and error text.
    if (book.hr != S_OK) return book;
    // The books and book Results are released on return, so the sheet collection has to stay
    // usable without the caller holding its parents.
    return Call(book.dispatch(), dispid::kSheets);
  }

  Result Value(IDispatch* sheet, LONG row, LONG column) {
    Result cells = Call(sheet, dispid::kCells);
    VARIANT r, c;
    VariantInit(&r);
    VariantInit(&c);
    // Unsigned indices here, while other tests pass signed ones through Int; the members have to
    // take both.
    r.vt = c.vt = VT_UI4;
    r.ulVal = static_cast<ULONG>(row);
    c.ulVal = static_cast<ULONG>(column);
    Result cell = Call(cells.dispatch(), dispid::kItem, {r, c});
    EXPECT_EQ(cell.hr, S_OK);
    return Call(cell.dispatch(), dispid::kValue2);
  }

  struct Used {
    LONG row, column, rows, columns;
  };
  // Row and Column give the top left corner as 1-based numbers. Rows and Columns return objects,
  // and it is their Count that gives the height and width.
  Used UsedRange(IDispatch* sheet) {
    Result used = Call(sheet, dispid::kUsedRange);
    Result rows = Call(used.dispatch(), dispid::kRows);
    Result columns = Call(used.dispatch(), dispid::kColumns);
    return {Call(used.dispatch(), dispid::kRow).v.lVal, Call(used.dispatch(), dispid::kColumn).v.lVal,
            Call(rows.dispatch(), dispid::kCount).v.lVal, Call(columns.dispatch(), dispid::kCount).v.lVal};
  }

  IDispatch* app_ = nullptr;
  long baseline_ = 0;
  testing_support::TempDir dir_;
};

}  // namespace

TEST_F(Excel, ReadsTheValuesOfAWorkbook) {
  const std::string path = dir_.file("book.xlsx");
  {
    // The block ends the builder's life before the workbook is opened for reading.
    XlsxBuilder b(path);
    b.Sheet("Data").Set(1, 1, "first sheet");
    b.Sheet("摄像头信息")
        .Row(2, 2, {"区域名字", 8080, 1.5, Cell::Date(2021, 9, 1, 12, 0), " x "})
        .Bool(3, 2, true)
        .RichText(3, 3, {"ab", "cd"})
        .FormulaText(3, 4, "=\"A\"&\"B\"", "AB")
        .Set(9, 7, Cell::Blank());
    ASSERT_TRUE(b.Close());
  }
  Result sheets = Sheets(path);
  ASSERT_EQ(sheets.hr, S_OK);
  EXPECT_EQ(Call(sheets.dispatch(), dispid::kCount).v.lVal, 2);
  Result second = Call(sheets.dispatch(), dispid::kItem, {Int(2)});
  ASSERT_EQ(second.hr, S_OK);
  EXPECT_EQ(com::BstrToWstring(Call(second.dispatch(), dispid::kName).v.bstrVal), L"摄像头信息");

  IDispatch* s = second.dispatch();
  // Only the field that fits the type is compared. The date cell comes back as a serial day
  // number: 1 September 2021 is day 44440, and noon adds 0.5.
  struct Expect {
    LONG row, column;
    VARTYPE vt;
    std::wstring text;
    double number;
  } cases[] = {
      {2, 2, VT_BSTR, L"区域名字", 0}, {2, 3, VT_R8, L"", 8080},   {2, 4, VT_R8, L"", 1.5},
      {2, 5, VT_R8, L"", 44440.5},     {2, 6, VT_BSTR, L" x ", 0},  {3, 2, VT_BOOL, L"", -1},
      {3, 3, VT_BSTR, L"abcd", 0},     {3, 4, VT_BSTR, L"AB", 0},   {9, 7, VT_EMPTY, L"", 0},
      {1, 1, VT_EMPTY, L"", 0},        {100, 100, VT_EMPTY, L"", 0},
  };
  for (const auto& c : cases) {
    Result v = Value(s, c.row, c.column);
    // Stops the test on a wrong type, because the checks below read the union member that this
    // type selects.
    ASSERT_EQ(v.v.vt, c.vt) << c.row << "," << c.column;
    if (c.vt == VT_BSTR) {
      EXPECT_EQ(com::BstrToWstring(v.v.bstrVal), c.text);
    } else if (c.vt == VT_R8) {
      EXPECT_DOUBLE_EQ(v.v.dblVal, c.number);
    } else if (c.vt == VT_BOOL) {
      // Automation's true is -1, so a plain 1 would be wrong.
      EXPECT_EQ(v.v.boolVal, VARIANT_TRUE);
    }
  }
  // The formatted empty cell at G9 counts toward the used range, which starts at B2.
  Used u = UsedRange(s);
  EXPECT_EQ(u.row, 2);
  EXPECT_EQ(u.column, 2);
  // Rows 2 to 9 make 9 - 2 + 1 = 8, and columns B to G make 7 - 2 + 1 = 6.
  EXPECT_EQ(u.rows, 8);
  EXPECT_EQ(u.columns, 6);
}

TEST_F(Excel, ReadsInlineStrings) {
  const std::string path = dir_.file("inline.xlsx");
  {
    XlsxBuilder b(path, /*inlineStrings=*/true);
    b.Sheet("S").Row(1, 1, {"考试名称", "期中"}).Row(2, 1, {"x", 3});
    ASSERT_TRUE(b.Close());
  }
  Result sheets = Sheets(path);
  Result sheet = Call(sheets.dispatch(), dispid::kItem, {Int(1)});
  // The temporary Result owns the string and lives to the end of the full expression, long enough
  // for the conversion to copy it.
  EXPECT_EQ(com::BstrToWstring(Value(sheet.dispatch(), 1, 2).v.bstrVal), L"期中");
  EXPECT_EQ(Value(sheet.dispatch(), 2, 2).v.dblVal, 3);
  Used u = UsedRange(sheet.dispatch());
  EXPECT_EQ(u.rows, 2);
  EXPECT_EQ(u.columns, 2);
}

TEST_F(Excel, FailuresAnswerWithTheirReason) {
  Result books = Call(app_, dispid::kWorkbooks);
  const std::string missing = dir_.file("none.xlsx");
  Result r = Call(books.dispatch(), dispid::kOpen, {Text(std::wstring(missing.begin(), missing.end()))},
                  DISPATCH_METHOD);
  EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
  EXPECT_NE(r.error.find(L"none.xlsx"), std::wstring::npos);

  const std::string text = dir_.file("notes.xlsx");
  // The name has the right extension, so the refusal has to come from the contents.
  testing_support::WriteFile(text, "just some text, not a workbook");
  Result r2 = Call(books.dispatch(), dispid::kOpen, {Text(std::wstring(text.begin(), text.end()))}, DISPATCH_METHOD);
  EXPECT_EQ(r2.hr, DISP_E_EXCEPTION);
  EXPECT_NE(r2.error.find(L"not a zip archive"), std::wstring::npos);

  // An argument of the wrong type raises an exception with a reason, while too few arguments give
  // the dispatch error for a bad count.
  EXPECT_EQ(Call(books.dispatch(), dispid::kOpen, {Int(1)}, DISPATCH_METHOD).hr, DISP_E_EXCEPTION);
  EXPECT_EQ(Call(books.dispatch(), dispid::kOpen, {}, DISPATCH_METHOD).hr, DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(Call(app_, 9999).hr, DISP_E_MEMBERNOTFOUND);
  // Quit exists only as a method. Asked for as a property, the same id counts as unknown.
  EXPECT_EQ(Call(app_, dispid::kQuit, {}, DISPATCH_PROPERTYGET).hr, DISP_E_MEMBERNOTFOUND);

  const std::string path = dir_.file("ok.xlsx");
  {
    XlsxBuilder b(path);
    b.Sheet("S").Set(1, 1, "a");
  }
  Result sheets = Sheets(path);
  // Items count from 1, so in a workbook with one sheet both 0 and 2 are out of range.
  EXPECT_EQ(Call(sheets.dispatch(), dispid::kItem, {Int(0)}).hr, DISP_E_EXCEPTION);
  EXPECT_EQ(Call(sheets.dispatch(), dispid::kItem, {Int(2)}).hr, DISP_E_EXCEPTION);
  Result sheet = Call(sheets.dispatch(), dispid::kItem, {Int(1)});
  Result cells = Call(sheet.dispatch(), dispid::kCells);
  EXPECT_EQ(Call(cells.dispatch(), dispid::kItem, {Int(0), Int(1)}).hr, DISP_E_EXCEPTION);
  // One past the last column of the grid, XFD, which is number 16384.
  EXPECT_EQ(Call(cells.dispatch(), dispid::kItem, {Int(1), Int(16385)}).hr, DISP_E_EXCEPTION);
  EXPECT_EQ(Call(cells.dispatch(), dispid::kItem, {Text(L"x"), Int(1)}).hr, DISP_E_EXCEPTION);
  EXPECT_EQ(Call(cells.dispatch(), dispid::kValue2).hr, DISP_E_EXCEPTION);  // not one cell
  // The full grid has 1048576 * 16384 = 17179869184 cells, more than a 32-bit LONG can hold.
  EXPECT_EQ(Call(cells.dispatch(), dispid::kCount).hr, DISP_E_EXCEPTION);   // too many to count

  // The counter is shared by the whole process, so only its change is checked. Quit comes last in
  // this test because the application refuses further use after it.
  const long quits = excel::Counters().quits;
  EXPECT_EQ(Call(app_, dispid::kQuit, {}, DISPATCH_METHOD).hr, S_OK);
  EXPECT_EQ(excel::Counters().quits, quits + 1);
  EXPECT_EQ(Call(app_, dispid::kWorkbooks).hr, DISP_E_EXCEPTION);
}

// The search for any value: it starts after the range's first cell and wraps around, so
// backwards it finds where the values end, past cells that only carry formatting.
TEST_F(Excel, FindLocatesValuesByRowsOrColumnsInEitherDirection) {
  const std::string path = dir_.file("find.xlsx");
  {
    XlsxBuilder b(path);
    b.Sheet("S").Set(1, 1, "a1").Set(2, 5, "e2").Set(4, 2, 4.0).Set(3, 7, "g3").Set(9, 9, Cell::Blank());
    b.Sheet("Empty").Set(5, 5, Cell::Blank());
  }
  Result sheets = Sheets(path);
  Result sheet = Call(sheets.dispatch(), dispid::kItem, {Int(1)});
  Result cells = Call(sheet.dispatch(), dispid::kCells);
  Result used = Call(sheet.dispatch(), dispid::kUsedRange);
  auto missing = [] {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ERROR;
    v.scode = DISP_E_PARAMNOTFOUND;
    return v;
  };
  auto find = [&](IDispatch* range, LONG order, LONG direction) {
    Result found = Call(range, dispid::kFind,
                        {Text(L"*"), missing(), missing(), missing(), Int(order), Int(direction)}, DISPATCH_METHOD);
    EXPECT_EQ(found.hr, S_OK);
    // Rows and columns start at 1, so (0, 0) cannot be mistaken for a found cell.
    if (found.dispatch() == nullptr) return std::make_pair(0L, 0L);
    return std::make_pair(static_cast<long>(Call(found.dispatch(), dispid::kRow).v.lVal),
                          static_cast<long>(Call(found.dispatch(), dispid::kColumn).v.lVal));
  };
  // The values are in A1, E2, G3 and B4, and I9 has only formatting. Backwards from A1 the search
  // wraps to the end: by rows it meets B4 first, by columns G3. Forwards by columns it leaves A1
  // and meets column B, so again B4.
  struct Case {
    LONG order, direction;
    std::pair<long, long> cell;
  } cases[] = {
      {dispid::kByRows, dispid::kPrevious, {4, 2}},     // the last row with a value
      {dispid::kByColumns, dispid::kPrevious, {3, 7}},  // the last column with a value
      {dispid::kByRows, dispid::kNext, {2, 5}},         // the first after A1
      {dispid::kByColumns, dispid::kNext, {4, 2}},
  };
  // The used range also begins at A1, so both ranges must give the same cells.
  for (const Case& c : cases) {
    EXPECT_EQ(find(cells.dispatch(), c.order, c.direction), c.cell) << c.order << " " << c.direction;
    EXPECT_EQ(find(used.dispatch(), c.order, c.direction), c.cell) << c.order << " " << c.direction;
  }
  // This sheet's one cell, E5, carries formatting and no value, so the search must come back
  // empty-handed.
  Result empty = Call(sheets.dispatch(), dispid::kItem, {Int(2)});
  Result emptyCells = Call(empty.dispatch(), dispid::kCells);
  EXPECT_EQ(find(emptyCells.dispatch(), dispid::kByRows, dispid::kPrevious), std::make_pair(0L, 0L)) << "nothing";
  EXPECT_EQ(Call(cells.dispatch(), dispid::kFind, {Text(L"a1")}, DISPATCH_METHOD).hr, DISP_E_EXCEPTION);
}

TEST_F(Excel, NamesResolveToTheMemberIds) {
  LPOLESTR name = const_cast<LPOLESTR>(L"workbooks");
  DISPID id = 0;
  // The name is in lower case on purpose: automation looks names up without regard to case.
  EXPECT_EQ(app_->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
  EXPECT_EQ(id, dispid::kWorkbooks);
  name = const_cast<LPOLESTR>(L"Visible");
  EXPECT_EQ(app_->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), DISP_E_UNKNOWNNAME);
}

// Not a fixture test, since that SetUp needs the class to be registered. The checks between taking
// it away and putting it back are EXPECTs, so a failure there cannot skip the registration that
// later tests depend on.
TEST(ExcelClass, CanBeTakenAwayAndPutBack) {
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  excel::RevokeApplicationClass();
  CLSID clsid;
  EXPECT_EQ(CLSIDFromProgID(excel::kApplicationProgId, &clsid), CO_E_CLASSSTRING);
  void* obj = nullptr;
  EXPECT_EQ(CoCreateInstance(excel::kApplicationClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, &obj),
            REGDB_E_CLASSNOTREG);
  excel::RegisterApplicationClass();
  EXPECT_EQ(CLSIDFromProgID(excel::kApplicationProgId, &clsid), S_OK);
  CoUninitialize();
}
