// A minimal in-process server library for the activation tests: one class whose object
// reports how many of its objects are alive, registered by its own DllRegisterServer.
#include <dlfcn.h>

#include "platform/com/com.h"
#include "platform/win32/text.h"

namespace {

const CLSID kClsid = {0x2D0C81E4, 0x57A3, 0x4F10, {0x9C, 0x4E, 0x11, 0x62, 0xAB, 0x3D, 0x70, 0x05}};
int g_live = 0;

class Object : public com::RefCounted<IUnknown> {
 public:
  Object() { ++g_live; }
  ~Object() override { --g_live; }
  HRESULT QueryInterface(REFIID riid, void** out) override {
    *out = nullptr;
    if (riid != IID_IUnknown) return E_NOINTERFACE;
    AddRef();
    *out = this;
    return S_OK;
  }
};

class Factory : public com::RefCounted<IClassFactory> {
 public:
  HRESULT QueryInterface(REFIID riid, void** out) override {
    *out = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
    AddRef();
    *out = this;
    return S_OK;
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    Object* o = new Object;
    HRESULT hr = o->QueryInterface(riid, out);
    o->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

}  // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** out) {
  if (clsid != kClsid) return CLASS_E_CLASSNOTAVAILABLE;
  Factory* f = new Factory;
  HRESULT hr = f->QueryInterface(riid, out);
  f->Release();
  return hr;
}

EXPORT HRESULT DllRegisterServer() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&DllRegisterServer), &info) == 0 || info.dli_fname == nullptr) {
    return SELFREG_E_CLASS;
  }
  com::ServerRegistration r;
  r.clsid = kClsid;
  r.progId = L"Sentrella.ComTestServer";
  r.library = win32::Utf8ToWide(info.dli_fname);
  return com::RegisterServer(r);
}

EXPORT HRESULT DllUnregisterServer() { return com::UnregisterServer(kClsid); }

EXPORT int LiveObjects() { return g_live; }
