#include "examparser/DispatchDriver.h"

namespace tabulon {

void CDispatchDriver::AttachDispatch(IDispatch* dispatch) {
  ReleaseDispatch();
  dispatch_ = dispatch;
}

void CDispatchDriver::ReleaseDispatch() {
  if (dispatch_ != nullptr) {
    dispatch_->Release();
    dispatch_ = nullptr;
  }
}

HRESULT CDispatchDriver::CreateDispatch(const wchar_t* progId) {
  ReleaseDispatch();
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(progId, &clsid);
  if (FAILED(hr)) return hr;
  IDispatch* d = nullptr;
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&d));
  if (SUCCEEDED(hr)) dispatch_ = d;
  return hr;
}

void CDispatchDriver::Invoke(DISPID id, WORD flags, const std::vector<VARIANT>& args, VARIANT* result) {
  if (dispatch_ == nullptr) throw CAutomationException(E_POINTER, L"no object attached");
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS params;
  params.rgvarg = reversed.empty() ? nullptr : reversed.data();
  params.cArgs = static_cast<UINT>(reversed.size());
  EXCEPINFO excep;
  CVariant out;
  const HRESULT hr = dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, out.get(), &excep, nullptr);
  if (FAILED(hr)) {
    std::wstring text = com::BstrToWstring(excep.bstrDescription);
    com::ClearExcepInfo(&excep);
    throw CAutomationException(hr, text);
  }
  if (result != nullptr) {
    VariantClear(result);
    *result = *out;
    VariantInit(out.get());
  }
}

IDispatch* CDispatchDriver::GetDispatch(DISPID id, WORD flags, const std::vector<VARIANT>& args) {
  CVariant v;
  Invoke(id, flags, args, v.get());
  if (v->vt != VT_DISPATCH || v->pdispVal == nullptr) {
    throw CAutomationException(DISP_E_TYPEMISMATCH, L"member " + std::to_wstring(id) + L" gave no object");
  }
  IDispatch* d = v->pdispVal;
  d->AddRef();
  return d;
}

LONG CDispatchDriver::GetInt(DISPID id) {
  CVariant v, i;
  Invoke(id, DISPATCH_PROPERTYGET, {}, v.get());
  if (FAILED(VariantChangeType(i.get(), v.get(), 0, VT_I4))) {
    throw CAutomationException(DISP_E_TYPEMISMATCH, L"member " + std::to_wstring(id) + L" gave no number");
  }
  return i->lVal;
}

std::wstring CDispatchDriver::GetText(DISPID id) {
  CVariant v;
  Invoke(id, DISPATCH_PROPERTYGET, {}, v.get());
  if (v->vt != VT_BSTR) {
    throw CAutomationException(DISP_E_TYPEMISMATCH, L"member " + std::to_wstring(id) + L" gave no text");
  }
  return com::BstrToWstring(v->bstrVal);
}

VARIANT MakeVariant(VARTYPE vt, LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  if (vt == VT_UI4) {
    v.ulVal = static_cast<ULONG>(value);
  } else if (vt == VT_INT) {
    v.intVal = value;
  } else {
    v.lVal = value;
  }
  return v;
}

VARIANT MakeMissing() {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ERROR;
  v.scode = DISP_E_PARAMNOTFOUND;
  return v;
}

}  // namespace tabulon
