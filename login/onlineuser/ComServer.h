// The in-process COM server of one build of the login class: the `OnlineUser` object over the
// apartment's LoginSession, its class factory and the four server exports. A build's library
// instantiates ServerExports with its traits (ids, ProgID, flavor, object type).
//
// Members return S_OK and report failures through their results; only a missing result
// pointer (E_POINTER) or exhausted memory (E_OUTOFMEMORY) fail the call itself. The dispatch
// side is for early binding through the table of functions: GetIDsOfNames and Invoke know no
// names.
#pragma once

#include <atomic>
#include <new>
#include <string>

#include "login/onlineuser/LoginPlatform.h"
#include "login/onlineuser/LoginSession.h"
#include "platform/com/bstr.h"
#include "platform/com/interfaces.h"
#include "platform/com/registration.h"
#include "platform/win32/library.h"
#include "platform/win32/module.h"

namespace login {

// Objects and locks alive in this library, for DllCanUnloadNow.
inline std::atomic<long>& ServerUseCount() {
  static std::atomic<long> count{0};
  return count;
}

template <class F>
HRESULT Guarded(F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

inline std::wstring FromBstr(const BSTR* s) { return s ? com::BstrToWstring(*s) : std::wstring(); }

// Replaces an in-out text argument with a new value.
inline void WriteBack(BSTR* s, const std::wstring& value) {
  if (s == nullptr) return;
  BSTR copy = com::AllocBstr(value);
  if (copy == nullptr) throw std::bad_alloc();
  SysFreeString(*s);
  *s = copy;
}

inline HRESULT ReturnText(BSTR* out, const std::wstring& value) {
  if (out == nullptr) return E_POINTER;
  *out = com::AllocBstr(value);
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

inline VARIANT_BOOL Bool(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

template <class Itf>
class OnlineUserObject : public com::RefCounted<Itf> {
 public:
  OnlineUserObject(const BuildFlavor& flavor, const IID& iid) : flavor_(flavor), iid_(iid) { ++ServerUseCount(); }
  ~OnlineUserObject() override { --ServerUseCount(); }

  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == iid_) {
      this->AddRef();
      *out = static_cast<Itf*>(this);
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
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }

  HRESULT raw_InitDLL(BSTR* WsServerAddr, BSTR* SysID, VARIANT_BOOL* result) override {
    return Bool(result, [&] {
      std::wstring address = FromBstr(WsServerAddr);
      const bool ok = Session().InitDLL(address, FromBstr(SysID));
      WriteBack(WsServerAddr, address);
      return ok;
    });
  }
  HRESULT raw_OnlineUserCheck(VARIANT_BOOL* result) override {
    return Bool(result, [&] { return Session().OnlineUserCheck(); });
  }
  HRESULT raw_CheckTokenByBS(BSTR* Token, VARIANT_BOOL* result) override {
    return Bool(result, [&] { return Session().CheckTokenByBS(FromBstr(Token)); });
  }
  HRESULT raw_DoNoWinLogin(BSTR* UserID, BSTR* Pwd, BSTR* result) override { return Login(UserID, Pwd, false, result); }
  HRESULT raw_DoNoWinLoginBySecPwd(BSTR* UserID, BSTR* SecPwd, BSTR* result) override {
    return Login(UserID, SecPwd, true, result);
  }
  HRESULT raw_ReLogin(VARIANT_BOOL* result) override {
    return Bool(result, [&] { return Session().ReLogin(); });
  }
  HRESULT raw_Logout(VARIANT_BOOL* result) override {
    return Bool(result, [&] { return Session().Logout(); });
  }

#define LOGIN_TEXT_GETTER(Name) \
  HRESULT get_##Name(BSTR* value) override { return Guarded([&] { return ReturnText(value, Base().Name); }); }
  LOGIN_TEXT_GETTER(UserID)
  LOGIN_TEXT_GETTER(UserName)
  LOGIN_TEXT_GETTER(Gender)
  LOGIN_TEXT_GETTER(GradeID)
  LOGIN_TEXT_GETTER(GradeName)
  LOGIN_TEXT_GETTER(GlobalGrade)
  LOGIN_TEXT_GETTER(StudyLevel)
  LOGIN_TEXT_GETTER(GroupID)
  LOGIN_TEXT_GETTER(GroupName)
  LOGIN_TEXT_GETTER(PhotoPath)
  LOGIN_TEXT_GETTER(PreLoginTime)
  LOGIN_TEXT_GETTER(PreLoginIP)
  LOGIN_TEXT_GETTER(ShortName)
  LOGIN_TEXT_GETTER(Sign)
  LOGIN_TEXT_GETTER(SchoolID)
  LOGIN_TEXT_GETTER(SchoolName)
  LOGIN_TEXT_GETTER(UpdateTime)
  LOGIN_TEXT_GETTER(Token)
  LOGIN_TEXT_GETTER(SubjectIDs)
  LOGIN_TEXT_GETTER(SubjectNames)
  LOGIN_TEXT_GETTER(LoginInfo)
  HRESULT get_UserType(int32_t* value) override { return Number(value, Base().UserType); }
  HRESULT get_UserClass(int32_t* value) override { return Number(value, Base().UserClass); }

 protected:
  LoginBase& Base() { return CurrentLoginBase(); }
  LoginSession Session() { return LoginSession(CurrentLoginBase(), flavor_, SystemPlatform(flavor_)); }

 private:
  template <class F>
  HRESULT Bool(VARIANT_BOOL* result, F&& body) {
    if (result == nullptr) return E_POINTER;
    return Guarded([&] {
      *result = login::Bool(body());
      return S_OK;
    });
  }
  HRESULT Number(int32_t* value, int32_t n) {
    if (value == nullptr) return E_POINTER;
    *value = n;
    return S_OK;
  }
  HRESULT Login(BSTR* userId, BSTR* password, bool transformed, BSTR* result) {
    if (result == nullptr) return E_POINTER;
    return Guarded([&] {
      std::wstring pwd = FromBstr(password);
      const std::wstring text = Session().DoNoWinLogin(FromBstr(userId), pwd, transformed);
      if (!transformed) WriteBack(password, pwd);
      return ReturnText(result, text);
    });
  }

  const BuildFlavor& flavor_;
  const IID& iid_;
};

template <class Create>
class OnlineUserFactory : public com::RefCounted<IClassFactory> {
 public:
  OnlineUserFactory() { ++ServerUseCount(); }
  ~OnlineUserFactory() override { --ServerUseCount(); }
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
    return Guarded([&] {
      auto* object = Create()();
      const HRESULT hr = object->QueryInterface(riid, out);
      object->Release();
      return hr;
    });
  }
  HRESULT LockServer(BOOL lock) override {
    lock ? ++ServerUseCount() : --ServerUseCount();
    return S_OK;
  }
};

// Traits: CLSID, LIBID, ProgID and `Create` (a functor making a new object with one reference).
template <class Traits>
struct ServerExports {
  static HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (clsid != Traits::kClsid) return CLASS_E_CLASSNOTAVAILABLE;
    return Guarded([&] {
      auto* factory = new OnlineUserFactory<typename Traits::Create>;
      const HRESULT hr = factory->QueryInterface(riid, out);
      factory->Release();
      return hr;
    });
  }

  static HRESULT CanUnloadNow() { return ServerUseCount() == 0 ? S_OK : S_FALSE; }

  // Records the class with this library's own file, so CoCreateInstance finds it by ProgID.
  static HRESULT Register() {
    return Guarded([] {
      HMODULE self = nullptr;
      wchar_t path[4096];
      if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCWSTR>(&ServerExports::Register), &self) ||
          GetModuleFileNameW(self, path, sizeof(path) / sizeof(path[0])) == 0) {
        return SELFREG_E_CLASS;
      }
      com::ServerRegistration r;
      r.clsid = Traits::kClsid;
      r.progId = Traits::kProgId;
      r.library = path;
      r.threadingModel = L"Apartment";
      r.typeLib = Traits::kLibid;
      r.typeLibVersion = L"1.0";
      return com::RegisterServer(r);
    });
  }

  static HRESULT Unregister() {
    const HRESULT hr = com::UnregisterServer(Traits::kClsid);
    return hr == S_FALSE ? S_OK : hr;
  }
};

}  // namespace login

// The exports every build's library offers; `Traits` names its ServerExports traits.
#define LOGIN_COM_SERVER_EXPORTS(Traits)                                                   \
  extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(             \
      REFCLSID clsid, REFIID riid, void** out) {                                           \
    return login::ServerExports<Traits>::GetClassObject(clsid, riid, out);                 \
  }                                                                                        \
  extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {            \
    return login::ServerExports<Traits>::CanUnloadNow();                                   \
  }                                                                                        \
  extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {          \
    return login::ServerExports<Traits>::Register();                                       \
  }                                                                                        \
  extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {        \
    return login::ServerExports<Traits>::Unregister();                                     \
  }
