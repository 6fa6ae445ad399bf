#include "platform/sdk/excel/application.h"

#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/sdk/excel/dispids.h"
#include "platform/sdk/excel/limits.h"
#include "platform/sdk/excel/workbook.h"
#include "platform/win32/text.h"

namespace excel {

const CLSID kApplicationClsid = {0x3D8B2E61, 0x47C0, 0x4F15, {0x9A, 0x6E, 0x12, 0xB4, 0xC7, 0x58, 0x0E, 0x93}};

namespace {

std::atomic<long> g_live{0};
std::atomic<long> g_created{0};
std::atomic<long> g_quits{0};

const wchar_t kSource[] = L"Excel.Application";
constexpr SCODE kErrorValueBase = static_cast<SCODE>(0x800A0000u);

// A member's failure inside the server; Invoke turns it into DISP_E_EXCEPTION.
struct CallError {
  SCODE code;
  std::wstring text;
};

// Invoke's arguments in call order (DISPPARAMS keeps them last first).
class Args {
 public:
  explicit Args(const DISPPARAMS* p) : p_(p) {}
  UINT size() const { return p_ ? p_->cArgs : 0; }
  const VARIANT& operator[](UINT i) const { return p_->rgvarg[p_->cArgs - 1 - i]; }

  bool Missing(UINT i) const {
    const VARIANT& v = (*this)[i];
    return v.vt == VT_EMPTY || (v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND);
  }
  LONG Int(UINT i) const {
    VARIANT out;
    VariantInit(&out);
    if (FAILED(VariantChangeType(&out, &(*this)[i], 0, VT_I4))) {
      throw CallError{DISP_E_TYPEMISMATCH, L"argument " + std::to_wstring(i + 1) + L" is not a number"};
    }
    return out.lVal;
  }
  std::wstring Text(UINT i) const {
    if ((*this)[i].vt != VT_BSTR) {
      throw CallError{DISP_E_TYPEMISMATCH, L"argument " + std::to_wstring(i + 1) + L" is not a text"};
    }
    return com::BstrToWstring((*this)[i].bstrVal);
  }

 private:
  const DISPPARAMS* p_;
};

struct Member {
  DISPID id;
  const wchar_t* name;
  WORD kind;  // DISPATCH_METHOD or DISPATCH_PROPERTYGET
  UINT minArgs;
  UINT maxArgs;
};

void SetDispatch(VARIANT* out, IDispatch* d) {
  out->vt = VT_DISPATCH;
  out->pdispVal = d;  // hands over the creation reference
}

void SetInt(VARIANT* out, LONG v) {
  out->vt = VT_I4;
  out->lVal = v;
}

bool SameName(const wchar_t* a, const wchar_t* b) {
  for (; *a && *b; ++a, ++b) {
    wchar_t x = *a, y = *b;
    if (x >= L'A' && x <= L'Z') x = static_cast<wchar_t>(x - L'A' + L'a');
    if (y >= L'A' && y <= L'Z') y = static_cast<wchar_t>(y - L'A' + L'a');
    if (x != y) return false;
  }
  return *a == *b;
}

class Object : public com::RefCounted<IDispatch> {
 public:
  Object() { ++g_live; }
  ~Object() override { --g_live; }

  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
      AddRef();
      *out = static_cast<IDispatch*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }

  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (names == nullptr || ids == nullptr || count == 0) return E_INVALIDARG;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    const Member* m = nullptr;
    for (const Member& candidate : Members()) {
      if (names[0] && SameName(candidate.name, names[0])) m = &candidate;
    }
    if (m == nullptr) return DISP_E_UNKNOWNNAME;
    ids[0] = m->id;
    if (count > 1) hr = DISP_E_UNKNOWNNAME;  // no named arguments
    return hr;
  }

  HRESULT Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                 UINT*) override {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    const Member* m = nullptr;
    for (const Member& candidate : Members()) {
      if (candidate.id == id) m = &candidate;
    }
    if (m == nullptr || !(flags & m->kind)) return DISP_E_MEMBERNOTFOUND;
    if (params && params->cNamedArgs > 0) return DISP_E_NONAMEDARGS;
    const Args args(params);
    if (args.size() < m->minArgs || args.size() > m->maxArgs) return DISP_E_BADPARAMCOUNT;
    if (args.size() > 0 && params->rgvarg == nullptr) return E_INVALIDARG;
    VARIANT value;
    VariantInit(&value);
    try {
      Call(id, args, &value);
    } catch (const CallError& e) {
      VariantClear(&value);
      return com::FillExcepInfo(excep, e.code, kSource, e.text);
    } catch (const std::bad_alloc&) {
      VariantClear(&value);
      return E_OUTOFMEMORY;
    }
    if (result) {
      VariantInit(result);
      *result = value;
    } else {
      VariantClear(&value);
    }
    return S_OK;
  }

 protected:
  virtual const std::vector<Member>& Members() const = 0;
  virtual void Call(DISPID id, const Args& args, VARIANT* result) = 0;
};

class Range : public Object {
 public:
  enum class Kind { kCells, kRows, kColumns };
  Range(std::shared_ptr<const Sheet> sheet, uint32_t r1, uint32_t c1, uint32_t r2, uint32_t c2, Kind kind)
      : sheet_(std::move(sheet)), r1_(r1), c1_(c1), r2_(r2), c2_(c2), kind_(kind) {}

 protected:
  const std::vector<Member>& Members() const override {
    static const std::vector<Member> members = {
        {dispid::kCount, L"Count", DISPATCH_PROPERTYGET, 0, 0},
        {dispid::kItem, L"Item", DISPATCH_PROPERTYGET, 2, 2},
        {dispid::kRows, L"Rows", DISPATCH_PROPERTYGET, 0, 0},
        {dispid::kColumns, L"Columns", DISPATCH_PROPERTYGET, 0, 0},
        {dispid::kRow, L"Row", DISPATCH_PROPERTYGET, 0, 0},
        {dispid::kColumn, L"Column", DISPATCH_PROPERTYGET, 0, 0},
        {dispid::kValue2, L"Value2", DISPATCH_PROPERTYGET, 0, 0},
        {dispid::kFind, L"Find", DISPATCH_METHOD, 1, 9},
    };
    return members;
  }

  // Find as the readers use it: the search for any value ("*"), starting after the range's
  // first cell and wrapping around, by rows or by columns, forwards or backwards. Backwards
  // it gives the last cell holding a value: where the data of a sheet ends, whatever cells
  // only carry formatting beyond it.
  void Find(const Args& args, VARIANT* result) const {
    if (kind_ != Kind::kCells) throw CallError{DISP_E_BADINDEX, L"Find needs a cell range"};
    if (args.Text(0) != L"*") throw CallError{E_NOTIMPL, L"only the search for any value (\"*\") is offered"};
    if (args.size() > 1 && !args.Missing(1)) throw CallError{E_NOTIMPL, L"a search starts at the range's first cell"};
    const LONG order = args.size() > 4 && !args.Missing(4) ? args.Int(4) : dispid::kByRows;
    const LONG direction = args.size() > 5 && !args.Missing(5) ? args.Int(5) : dispid::kNext;
    if ((order != dispid::kByRows && order != dispid::kByColumns) ||
        (direction != dispid::kNext && direction != dispid::kPrevious)) {
      throw CallError{E_INVALIDARG, L"unknown search order or direction"};
    }
    auto key = [&](uint32_t row, uint32_t column) {
      return order == dispid::kByRows ? (uint64_t{row} << 32 | column) : (uint64_t{column} << 32 | row);
    };
    const uint64_t first = key(r1_, c1_);
    bool found = false;
    uint64_t best = 0;
    for (const auto& [where, value] : sheet_->cells) {
      const uint32_t row = static_cast<uint32_t>(where >> 16), column = static_cast<uint32_t>(where & 0xFFFF);
      if (row < r1_ || row > r2_ || column < c1_ || column > c2_) continue;
      if (value.kind == CellValue::Kind::kEmpty || (value.kind == CellValue::Kind::kText && value.text.empty())) {
        continue;
      }
      // Forwards the first cell comes last (the search wraps around to it).
      const uint64_t k = key(row, column);
      const uint64_t rank = direction == dispid::kPrevious ? k : (k == first ? ~uint64_t{0} : k);
      if (!found || (direction == dispid::kPrevious ? rank > best : rank < best)) best = rank;
      found = true;
    }
    result->vt = VT_DISPATCH;
    result->pdispVal = nullptr;  // nothing found
    if (!found) return;
    if (direction == dispid::kNext && best == ~uint64_t{0}) best = first;
    const uint32_t high = static_cast<uint32_t>(best >> 32), low = static_cast<uint32_t>(best & 0xFFFFFFFFu);
    const uint32_t row = order == dispid::kByRows ? high : low, column = order == dispid::kByRows ? low : high;
    SetDispatch(result, new Range(sheet_, row, column, row, column, Kind::kCells));
  }

  void Call(DISPID id, const Args& args, VARIANT* result) override {
    if (id == dispid::kFind) return Find(args, result);
    const uint64_t rows = r2_ - r1_ + 1, columns = c2_ - c1_ + 1;
    switch (id) {
      case dispid::kCount: {
        const uint64_t n = kind_ == Kind::kRows ? rows : kind_ == Kind::kColumns ? columns : rows * columns;
        if (n > static_cast<uint64_t>(std::numeric_limits<LONG>::max())) {
          throw CallError{DISP_E_OVERFLOW, L"the range holds too many cells to count"};
        }
        SetInt(result, static_cast<LONG>(n));
        return;
      }
      case dispid::kRows:
      case dispid::kColumns:
        SetDispatch(result, new Range(sheet_, r1_, c1_, r2_, c2_, id == dispid::kRows ? Kind::kRows : Kind::kColumns));
        return;
      case dispid::kRow: SetInt(result, static_cast<LONG>(r1_)); return;
      case dispid::kColumn: SetInt(result, static_cast<LONG>(c1_)); return;
      case dispid::kItem: {
        if (kind_ != Kind::kCells) throw CallError{DISP_E_BADINDEX, L"Item(row, column) needs a cell range"};
        const int64_t row = int64_t{r1_} + args.Int(0) - 1;
        const int64_t column = int64_t{c1_} + args.Int(1) - 1;
        if (row < 1 || row > limits::kMaxRows || column < 1 || column > limits::kMaxColumns) {
          throw CallError{DISP_E_BADINDEX, L"the cell lies outside the sheet"};
        }
        const auto r = static_cast<uint32_t>(row), c = static_cast<uint32_t>(column);
        SetDispatch(result, new Range(sheet_, r, c, r, c, Kind::kCells));
        return;
      }
      case dispid::kValue2: {
        if (rows != 1 || columns != 1 || kind_ != Kind::kCells) {
          throw CallError{DISP_E_TYPEMISMATCH, L"Value2 is offered for a single cell only"};
        }
        const CellValue* v = sheet_->At(r1_, c1_);
        if (v == nullptr) return;  // VT_EMPTY
        switch (v->kind) {
          case CellValue::Kind::kEmpty: break;
          case CellValue::Kind::kNumber: result->vt = VT_R8; result->dblVal = v->number; break;
          case CellValue::Kind::kBool:
            result->vt = VT_BOOL;
            result->boolVal = v->boolean ? VARIANT_TRUE : VARIANT_FALSE;
            break;
          case CellValue::Kind::kError: result->vt = VT_ERROR; result->scode = kErrorValueBase | v->error; break;
          case CellValue::Kind::kText:
            result->bstrVal = com::AllocBstr(v->text);
            if (result->bstrVal == nullptr) throw std::bad_alloc();
            result->vt = VT_BSTR;
            break;
        }
        return;
      }
      default: throw CallError{DISP_E_MEMBERNOTFOUND, L"no such member"};
    }
  }

 private:
  std::shared_ptr<const Sheet> sheet_;
  uint32_t r1_, c1_, r2_, c2_;
  Kind kind_;
};

class Worksheet : public Object {
 public:
  explicit Worksheet(std::shared_ptr<const Sheet> sheet) : sheet_(std::move(sheet)) {}

 protected:
  const std::vector<Member>& Members() const override {
    static const std::vector<Member> members = {
        {dispid::kName, L"Name", DISPATCH_PROPERTYGET, 0, 0},
        {dispid::kUsedRange, L"UsedRange", DISPATCH_PROPERTYGET, 0, 0},
        {dispid::kCells, L"Cells", DISPATCH_PROPERTYGET, 0, 0},
    };
    return members;
  }

  void Call(DISPID id, const Args&, VARIANT* result) override {
    const Sheet& s = *sheet_;
    if (id == dispid::kName) {
      result->bstrVal = com::AllocBstr(s.name);
      if (result->bstrVal == nullptr) throw std::bad_alloc();
      result->vt = VT_BSTR;
    } else if (id == dispid::kUsedRange) {
      SetDispatch(result, new Range(sheet_, s.firstRow, s.firstColumn, s.lastRow, s.lastColumn, Range::Kind::kCells));
    } else {
      SetDispatch(result, new Range(sheet_, 1, 1, limits::kMaxRows, limits::kMaxColumns, Range::Kind::kCells));
    }
  }

 private:
  std::shared_ptr<const Sheet> sheet_;
};

class Sheets : public Object {
 public:
  explicit Sheets(std::shared_ptr<const Workbook> book) : book_(std::move(book)) {}

 protected:
  const std::vector<Member>& Members() const override {
    static const std::vector<Member> members = {
        {dispid::kCount, L"Count", DISPATCH_PROPERTYGET, 0, 0},
        {dispid::kItem, L"Item", DISPATCH_PROPERTYGET, 1, 1},
    };
    return members;
  }

  void Call(DISPID id, const Args& args, VARIANT* result) override {
    const auto count = static_cast<LONG>(book_->sheets.size());
    if (id == dispid::kCount) {
      SetInt(result, count);
      return;
    }
    const LONG index = args.Int(0);
    if (index < 1 || index > count) throw CallError{DISP_E_BADINDEX, L"no sheet at that index"};
    SetDispatch(result, new Worksheet(book_->sheets[static_cast<size_t>(index - 1)]));
  }

 private:
  std::shared_ptr<const Workbook> book_;
};

class WorkbookObject : public Object {
 public:
  explicit WorkbookObject(std::shared_ptr<const Workbook> book) : book_(std::move(book)) {}

 protected:
  const std::vector<Member>& Members() const override {
    static const std::vector<Member> members = {{dispid::kSheets, L"Sheets", DISPATCH_PROPERTYGET, 0, 0}};
    return members;
  }

  void Call(DISPID, const Args&, VARIANT* result) override { SetDispatch(result, new Sheets(book_)); }

 private:
  std::shared_ptr<const Workbook> book_;
};

class Workbooks : public Object {
 protected:
  const std::vector<Member>& Members() const override {
    static const std::vector<Member> members = {
        {dispid::kOpen, L"Open", DISPATCH_METHOD, 1, 15},
        {dispid::kCount, L"Count", DISPATCH_PROPERTYGET, 0, 0},
    };
    return members;
  }

  void Call(DISPID id, const Args& args, VARIANT* result) override {
    if (id == dispid::kCount) {
      SetInt(result, static_cast<LONG>(open_.size()));
      return;
    }
    const std::wstring path = args.Text(0);
    if (path.empty()) throw CallError{E_INVALIDARG, L"no file name given"};
    auto book = std::make_shared<Workbook>();
    std::string error;
    if (!LoadWorkbookFile(win32::WideToUtf8(path), book.get(), &error)) {
      throw CallError{E_FAIL, win32::Utf8ToWide(error)};
    }
    open_.push_back(book);
    SetDispatch(result, new WorkbookObject(std::move(book)));
  }

 private:
  std::vector<std::shared_ptr<const Workbook>> open_;
};

class Application : public Object {
 public:
  Application() { ++g_created; }
  ~Application() override {
    if (books_) books_->Release();
  }

 protected:
  const std::vector<Member>& Members() const override {
    static const std::vector<Member> members = {
        {dispid::kWorkbooks, L"Workbooks", DISPATCH_PROPERTYGET, 0, 0},
        {dispid::kQuit, L"Quit", DISPATCH_METHOD, 0, 0},
    };
    return members;
  }

  void Call(DISPID id, const Args&, VARIANT* result) override {
    if (quit_) throw CallError{E_FAIL, L"the application has quit"};
    if (id == dispid::kQuit) {
      quit_ = true;
      ++g_quits;
      if (books_) {
        books_->Release();
        books_ = nullptr;
      }
      return;
    }
    if (books_ == nullptr) books_ = new Workbooks;
    books_->AddRef();
    SetDispatch(result, books_);
  }

 private:
  Workbooks* books_ = nullptr;
  bool quit_ = false;
};

class Factory : public com::RefCounted<IClassFactory> {
 public:
  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      AddRef();
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    Application* app = new (std::nothrow) Application;
    if (app == nullptr) return E_OUTOFMEMORY;
    const HRESULT hr = app->QueryInterface(riid, out);
    app->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (clsid != kApplicationClsid) return CLASS_E_CLASSNOTAVAILABLE;
  Factory* f = new (std::nothrow) Factory;
  if (f == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = f->QueryInterface(riid, out);
  f->Release();
  return hr;
}

// Installed with the library.
struct Registrar {
  Registrar() { RegisterApplicationClass(); }
} g_registrar;

}  // namespace

void RegisterApplicationClass() {
  com::RegisterClassObject({kApplicationProgId, kApplicationClsid, &GetClassObject});
}

void RevokeApplicationClass() { com::RevokeClassObject(kApplicationClsid); }

ServerCounters Counters() { return {g_live.load(), g_created.load(), g_quits.load()}; }

}  // namespace excel
