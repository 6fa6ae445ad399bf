#include "platform/com/runtime.h"

#include "platform/com/registration.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>


namespace {

struct ThreadApartment {
  com::Apartment kind = com::Apartment::kNone;
  int count = 0;
};
thread_local ThreadApartment t_apartment;

std::wstring AsciiLower(std::wstring_view s) {
  std::wstring out(s);
  for (auto& c : out) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return out;
}

struct ClassTable {
  std::mutex mutex;
  std::map<CLSID, com::ClassRegistration> byClsid;
  std::map<std::wstring, CLSID> byProgId;  // ASCII-lower-cased ProgID
  std::vector<std::shared_ptr<com::ClassResolver>> resolvers;
};

ClassTable& Table() {
  static ClassTable* table = [] {
    auto* t = new ClassTable;  // lives to the very end of the process
    t->resolvers.push_back(com::RegisteredServersResolver());
    return t;
  }();
  return *table;
}

std::vector<std::shared_ptr<com::ClassResolver>> Resolvers() {
  ClassTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.resolvers;
}

}  // namespace

HRESULT CoInitializeEx(void* reserved, DWORD coinit) {
  if (reserved != nullptr) return E_INVALIDARG;
  const com::Apartment want =
      (coinit & COINIT_APARTMENTTHREADED) ? com::Apartment::kSingleThreaded : com::Apartment::kMultiThreaded;
  ThreadApartment& a = t_apartment;
  if (a.count > 0) {
    if (a.kind != want) return RPC_E_CHANGED_MODE;
    ++a.count;
    return S_FALSE;
  }
  a.kind = want;
  a.count = 1;
  return S_OK;
}

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
  ThreadApartment& a = t_apartment;
  if (a.count == 0) return;
  if (--a.count == 0) a.kind = com::Apartment::kNone;
}

HRESULT OleInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void OleUninitialize() { CoUninitialize(); }

HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid) {
  if (progId == nullptr || clsid == nullptr) return E_INVALIDARG;
  const std::wstring key = AsciiLower(progId);
  {
    ClassTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.byProgId.find(key);
    if (it != t.byProgId.end()) {
      *clsid = it->second;
      return S_OK;
    }
  }
  for (const auto& r : Resolvers()) {
    if (r->FindProgId(progId, clsid)) return S_OK;
  }
  return CO_E_CLASSSTRING;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!(context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER))) return REGDB_E_CLASSNOTREG;
  LPFNGETCLASSOBJECT entry = nullptr;
  {
    ClassTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.byClsid.find(clsid);
    if (it != t.byClsid.end()) entry = it->second.getClassObject;
  }
  if (entry != nullptr) return entry(clsid, riid, object);
  for (const auto& r : Resolvers()) {
    HRESULT hr = r->GetClassObject(clsid, riid, object);
    if (hr != REGDB_E_CLASSNOTREG) return hr;
  }
  return REGDB_E_CLASSNOTREG;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (t_apartment.count == 0) return CO_E_NOTINITIALIZED;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  if (factory == nullptr) return E_UNEXPECTED;
  hr = factory->CreateInstance(outer, riid, object);
  factory->Release();
  return hr;
}

namespace com {

Apartment CurrentApartment() { return t_apartment.kind; }

HRESULT RegisterClassObject(const ClassRegistration& entry) {
  if (entry.getClassObject == nullptr) return E_INVALIDARG;
  ClassTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto old = t.byClsid.find(entry.clsid);
  if (old != t.byClsid.end() && !old->second.progId.empty()) {
    t.byProgId.erase(AsciiLower(old->second.progId));
  }
  t.byClsid[entry.clsid] = entry;
  if (!entry.progId.empty()) t.byProgId[AsciiLower(entry.progId)] = entry.clsid;
  return S_OK;
}

HRESULT RevokeClassObject(REFCLSID clsid) {
  ClassTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.byClsid.find(clsid);
  if (it == t.byClsid.end()) return S_FALSE;
  if (!it->second.progId.empty()) {
    auto p = t.byProgId.find(AsciiLower(it->second.progId));
    if (p != t.byProgId.end() && p->second == clsid) t.byProgId.erase(p);
  }
  t.byClsid.erase(it);
  return S_OK;
}

void AddClassResolver(std::shared_ptr<ClassResolver> resolver) {
  if (!resolver) return;
  ClassTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.resolvers.push_back(std::move(resolver));
}

void RemoveClassResolver(const std::shared_ptr<ClassResolver>& resolver) {
  ClassTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.resolvers.erase(std::remove(t.resolvers.begin(), t.resolvers.end(), resolver), t.resolvers.end());
}

}  // namespace com
