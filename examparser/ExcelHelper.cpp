#include "examparser/ExcelHelper.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "examparser/CellText.h"
#include "examparser/TabulonLog.h"
#include "examparser/Tunables.h"
#include "platform/sdk/excel/dispids.h"

namespace tabulon {

namespace dispid = excel::dispid;

namespace {

// Arguments of one Invoke, cleared when the call is done.
class ArgList {
 public:
  ~ArgList() {
    for (auto& v : args_) VariantClear(&v);
  }
  void Add(const VARIANT& v) { args_.push_back(v); }
  const std::vector<VARIANT>& get() const { return args_; }

 private:
  std::vector<VARIANT> args_;
};

}  // namespace

CExcelHelper::CExcelHelper()
    : cameraResult_(std::make_shared<CIntlgnExlInfo>()), examResult_(std::make_shared<CIntlgnExlInfo>()) {
  StartLogOnce();
}

CExcelHelper::~CExcelHelper() {
  sheet_.ReleaseDispatch();
  sheets_.ReleaseDispatch();
  range_.ReleaseDispatch();
  workbook_.ReleaseDispatch();
  workbooks_.ReleaseDispatch();
  if (application_.dispatch() != nullptr) {
    // The workbook is neither saved nor closed: quitting drops it.
    try {
      application_.Invoke(dispid::kQuit, DISPATCH_METHOD, {}, nullptr);
    } catch (const CAutomationException& e) {
      LogWrite(kLogError, "[CExcelHelper] 退出表格程序失败:%s\n", Narrow(e.description()).c_str());
    }
  }
  application_.ReleaseDispatch();
}

bool CExcelHelper::StartApplication() {
  if (CoInitialize(nullptr) == E_INVALIDARG) return false;
  return SUCCEEDED(application_.CreateDispatch(L"Excel.Application"));
}

bool CExcelHelper::OpenWorkbook(const std::string& path) {
  workbooks_.AttachDispatch(application_.GetDispatch(dispid::kWorkbooks));
  ArgList args;
  VARIANT name;
  VariantInit(&name);
  name.vt = VT_BSTR;
  name.bstrVal = com::AllocBstr(Widen(path));
  args.Add(name);
  for (int i = 0; i < 14; ++i) args.Add(MakeMissing());
  try {
    workbook_.AttachDispatch(workbooks_.GetDispatch(dispid::kOpen, DISPATCH_METHOD, args.get()));
  } catch (const CAutomationException& e) {
    LogWrite(kLogError, "[GetCamInfo] 打开工作簿失败:%s\n", Narrow(e.description()).c_str());
    return false;
  }
  sheets_.AttachDispatch(workbook_.GetDispatch(dispid::kSheets));
  return true;
}

bool CExcelHelper::OpenSheet(const std::wstring& name) {
  const LONG count = sheets_.GetInt(dispid::kCount);
  for (LONG i = 1; i <= count; ++i) {
    CVariant item;
    sheets_.Invoke(dispid::kItem, DISPATCH_PROPERTYGET, {MakeVariant(VT_INT, i)}, item.get());
    if (item->vt != VT_DISPATCH || item->pdispVal == nullptr) return false;
    CDispatchDriver sheet;
    item->pdispVal->AddRef();
    sheet.AttachDispatch(item->pdispVal);
    if (sheet.GetText(dispid::kName) == name) {
      sheet_.AttachDispatch(sheet.DetachDispatch());
      return true;
    }
  }
  return false;
}

void CExcelHelper::UsedSize(int* lastRow, int* lastColumn) {
  range_.AttachDispatch(sheet_.GetDispatch(dispid::kUsedRange));
  CDispatchDriver rows, columns;
  rows.AttachDispatch(range_.GetDispatch(dispid::kRows));
  columns.AttachDispatch(range_.GetDispatch(dispid::kColumns));
  // The used range need not start at A1: its counts are offset by its first row and column.
  *lastRow = range_.GetInt(dispid::kRow) + rows.GetInt(dispid::kCount) - 1;
  *lastColumn = range_.GetInt(dispid::kColumn) + columns.GetInt(dispid::kCount) - 1;
}

void CExcelHelper::SizeToRead(int* lastRow, int* lastColumn) {
  UsedSize(lastRow, lastColumn);
  // A single formatted cell far out makes the used range billions of cells wide.
  int dataRow = 0, dataColumn = 0;
  LastDataCell(&dataRow, &dataColumn);
  *lastRow = std::min(*lastRow, dataRow + 1);
  *lastColumn = std::min(*lastColumn, dataColumn);
}

void CExcelHelper::LastDataCell(int* row, int* column) {
  range_.AttachDispatch(sheet_.GetDispatch(dispid::kCells));
  // The search for any value, backwards from the first cell: it wraps to the sheet's end.
  auto last = [&](LONG order, DISPID coordinate) {
    ArgList args;
    VARIANT what;
    VariantInit(&what);
    what.vt = VT_BSTR;
    what.bstrVal = com::AllocBstr(L"*");
    args.Add(what);
    for (int i = 0; i < 3; ++i) args.Add(MakeMissing());  // After, LookIn, LookAt
    args.Add(MakeVariant(VT_I4, order));
    args.Add(MakeVariant(VT_I4, dispid::kPrevious));
    CVariant found;
    range_.Invoke(dispid::kFind, DISPATCH_METHOD, args.get(), found.get());
    if (found->vt != VT_DISPATCH || found->pdispVal == nullptr) return 0;
    CDispatchDriver cell;
    found->pdispVal->AddRef();
    cell.AttachDispatch(found->pdispVal);
    return static_cast<int>(cell.GetInt(coordinate));
  };
  *row = last(dispid::kByRows, dispid::kRow);
  *column = last(dispid::kByColumns, dispid::kColumn);
}

void CExcelHelper::ReadCell(int row, int column, VARIANT* value) {
  if (++cellsRead_ > tunables::kMaxCellsRead) {
    LogWrite(kLogError, "[CExcelHelper] 表格过大，读取的单元格超过%ld个\n", tunables::kMaxCellsRead);
    throw CAutomationException(E_OUTOFMEMORY, L"the workbook holds more cells than are read");
  }
  range_.AttachDispatch(sheet_.GetDispatch(dispid::kCells));
  CVariant cell;
  range_.Invoke(dispid::kItem, DISPATCH_PROPERTYGET, {MakeVariant(VT_UI4, row), MakeVariant(VT_UI4, column)},
                cell.get());
  if (cell->vt != VT_DISPATCH || cell->pdispVal == nullptr) {
    throw CAutomationException(DISP_E_TYPEMISMATCH, L"no cell object");
  }
  CDispatchDriver driver;
  cell->pdispVal->AddRef();
  driver.AttachDispatch(cell->pdispVal);
  driver.Invoke(dispid::kValue2, DISPATCH_PROPERTYGET, {}, value);
}

std::wstring CExcelHelper::ReadCellText(int row, int column) {
  CVariant v;
  ReadCell(row, column, v.get());
  return ValueToText(*v);
}

std::wstring CExcelHelper::ReadCellDate(int row, int column) {
  CVariant v;
  ReadCell(row, column, v.get());
  return ValueToDate(*v);
}

bool CExcelHelper::FindMarker(const std::wstring& marker, int lastRow, int lastColumn, int* row, int* column) {
  for (int r = 1; r <= lastRow; ++r) {
    for (int c = 1; c <= lastColumn; ++c) {
      if (ReadCellText(r, c) == marker) {
        *row = r;
        *column = c;
        return true;
      }
    }
  }
  LogWrite(kLogError, "[IsMainTestInfoLeagel] not regular Excel.\n");
  return false;
}

int CExcelHelper::ReadUserCardList(int lastRow, int lastColumn, std::string& text) {
  try {
    int userColumn = 0, cardColumn = 0;
    for (int c = 1; c <= lastColumn; ++c) {
      CVariant value;
      ReadCell(1, c, value.get());
      if (value->vt == VT_NULL) continue;
      CVariant header;
      const HRESULT hr = VariantChangeType(header.get(), value.get(), 0, VT_BSTR);
      if (FAILED(hr)) throw CAutomationException(hr, L"header cell without text");
      std::wstring name = com::BstrToWstring(header->bstrVal);
      for (auto& ch : name) {
        if (ch >= L'A' && ch <= L'Z') ch = static_cast<wchar_t>(ch - L'A' + L'a');
      }
      if (name == L"userid") userColumn = c;
      if (name == L"cardid") cardColumn = c;
    }
    if (userColumn == 0 || cardColumn == 0) {
      text = "表格表头有误，必须有UserID和CardID列";
      return 1;
    }
    for (int r = 2; r <= lastRow; ++r) {
      const std::wstring user = ReadCellText(r, userColumn);
      const std::wstring card = ReadCellText(r, cardColumn);
      if (user.empty() != card.empty()) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "表格第%d行，第%d列有空数据", r, user.empty() ? userColumn : cardColumn);
        text = buf;
        return 2;
      }
      if (!user.empty()) text += Narrow(user) + "," + Narrow(card) + "|";
    }
    while (!text.empty() && text.back() == '|') text.pop_back();
    return 0;
  } catch (...) {
    return -1;
  }
}

void CExcelHelper::StartWorker(const char* path) {
  const std::string file = path ? path : "";
  LogWrite(kLogInfo, "[GetCamInfo] excle path:%s\n", file.c_str());
  if (!StartApplication()) {
    LogWrite(kLogError, "[GetCamInfo] 电脑未安装Office或者WPS\n");
    throw std::runtime_error("电脑未安装Office或者WPS");
  }
  if (!OpenWorkbook(file)) {
    LogWrite(kLogError, "[GetCamInfo] 错误:文件不存在\n");
    throw std::runtime_error("文件不存在");
  }
}

void CExcelHelper::RunCameraWorker(const char* path) {
  StartWorker(path);
  ReadStudentInfo();
}

void CExcelHelper::RunExamWorker(const char* path) {
  StartWorker(path);
  ReadTestInfo();
}

}  // namespace tabulon
