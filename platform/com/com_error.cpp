#include "platform/com/com_error.h"

#include <cstdio>

namespace {

const wchar_t* KnownText(HRESULT hr) {
  switch (hr) {
    case S_OK: return L"No error";
    case E_NOTIMPL: return L"Not implemented";
    case E_NOINTERFACE: return L"No such interface supported";
    case E_POINTER: return L"Invalid pointer";
    case E_ABORT: return L"Operation aborted";
    case E_FAIL: return L"Unspecified error";
    case E_UNEXPECTED: return L"Catastrophic failure";
    case E_ACCESSDENIED: return L"Access is denied";
    case E_OUTOFMEMORY: return L"Not enough memory";
    case E_INVALIDARG: return L"The parameter is incorrect";
    case CLASS_E_NOAGGREGATION: return L"Class does not support aggregation";
    case CLASS_E_CLASSNOTAVAILABLE: return L"ClassFactory cannot supply requested class";
    case REGDB_E_CLASSNOTREG: return L"Class not registered";
    case CO_E_NOTINITIALIZED: return L"CoInitialize has not been called";
    case CO_E_CLASSSTRING: return L"Invalid class string";
    case CO_E_ERRORINDLL: return L"Error in the DLL";
    case DISP_E_EXCEPTION: return L"Exception occurred";
    case DISP_E_MEMBERNOTFOUND: return L"Member not found";
    case DISP_E_TYPEMISMATCH: return L"Type mismatch";
    default: return nullptr;
  }
}

}  // namespace

const wchar_t* _com_error::ErrorMessage() const {
  if (message_.empty()) {
    if (const wchar_t* known = KnownText(hr_)) {
      message_ = known;
    } else {
      wchar_t buf[40];
      std::swprintf(buf, sizeof(buf) / sizeof(buf[0]), L"Unknown error 0x%08X", static_cast<unsigned>(hr_));
      message_ = buf;
    }
  }
  return message_.c_str();
}

void _com_issue_error(HRESULT hr) { throw _com_error(hr); }

void _com_issue_errorex(HRESULT hr, IUnknown*, REFIID) { throw _com_error(hr); }
