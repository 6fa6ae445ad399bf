#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <thread>

#include "platform/com/com.h"

namespace {

const CLSID kTestClsid = {0x6A1F3C52, 0x9B0E, 0x4D7A, {0x8E, 0x21, 0x5C, 0x33, 0x90, 0x47, 0xAB, 0x10}};

// A dispatch object that counts live instances, so leaks and double releases show.
int g_live = 0;
class Counter : public com::RefCounted<IDispatch> {
 public:
  Counter() { ++g_live; }
  ~Counter() override { --g_live; }
  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
      AddRef();
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT GetTypeInfoCount(UINT* n) override { *n = 0; return S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
    if (result) {
      VariantInit(result);
      result->vt = VT_I4;
      result->lVal = 42;
    }
    return S_OK;
  }
};

class Factory : public com::RefCounted<IClassFactory> {
 public:
  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      AddRef();
      *out = this;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    Counter* c = new Counter;
    HRESULT hr = c->QueryInterface(riid, out);
    c->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

HRESULT GetFactory(REFCLSID clsid, REFIID riid, void** out) {
  if (clsid != kTestClsid) return CLASS_E_CLASSNOTAVAILABLE;
  Factory* f = new Factory;
  HRESULT hr = f->QueryInterface(riid, out);
  f->Release();
  return hr;
}

VARIANT Bstr(const wchar_t* s) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(s);
  return v;
}

}  // namespace

TEST(Guid, TextFormRoundTripsAndRejectsMalformedText) {
  EXPECT_EQ(com::GuidToString(IID_IDispatch), L"{00020400-0000-0000-C000-000000000046}");
  GUID g;
  ASSERT_TRUE(com::GuidFromString(L"{6a1f3c52-9b0e-4d7a-8e21-5c339047ab10}", &g));
  EXPECT_EQ(g, kTestClsid);
  wchar_t buf[39];
  EXPECT_EQ(StringFromGUID2(kTestClsid, buf, 39), 39);
  EXPECT_EQ(StringFromGUID2(kTestClsid, buf, 38), 0);
  for (const wchar_t* bad : {L"", L"6A1F3C52-9B0E-4D7A-8E21-5C339047AB10", L"{6A1F3C52-9B0E-4D7A-8E21-5C339047AB1}",
                             L"{6A1F3C52-9B0E-4D7A-8E21-5C339047AB1G}", L"{6A1F3C52:9B0E-4D7A-8E21-5C339047AB10}"}) {
    EXPECT_EQ(CLSIDFromString(bad, &g), CO_E_CLASSSTRING) << bad;
  }
}

TEST(Bstr, KeepsLengthAndEmbeddedZeros) {
  BSTR s = SysAllocStringLen(L"a\0b", 3);
  EXPECT_EQ(SysStringLen(s), 3u);
  EXPECT_EQ(SysStringByteLen(s), 3u * sizeof(wchar_t));
  EXPECT_EQ(com::BstrToWstring(s), std::wstring(L"a\0b", 3));
  SysFreeString(s);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
}

TEST(Variant, CopyIsDeepAndClearReleases) {
  VARIANT a = Bstr(L"膳安"), b;
  VariantInit(&b);
  ASSERT_EQ(VariantCopy(&b, &a), S_OK);
  EXPECT_NE(a.bstrVal, b.bstrVal);
  EXPECT_EQ(com::BstrToWstring(b.bstrVal), L"膳安");
  VariantClear(&a);
  VariantClear(&b);
  EXPECT_EQ(b.vt, VT_EMPTY);

  VARIANT d, e;
  VariantInit(&d);
  VariantInit(&e);
  d.vt = VT_DISPATCH;
  d.pdispVal = new Counter;
  ASSERT_EQ(VariantCopy(&e, &d), S_OK);
  VariantClear(&d);
  EXPECT_EQ(g_live, 1);  // e still holds it
  VariantClear(&e);
  EXPECT_EQ(g_live, 0);

  VARIANT arr;
  VariantInit(&arr);
  arr.vt = VT_ARRAY | VT_UI1;
  EXPECT_EQ(VariantCopy(&e, &arr), DISP_E_BADVARTYPE);
}

TEST(Variant, ChangeType) {
  struct Case {
    VARIANT in;
    VARTYPE to;
    USHORT flags;
    HRESULT hr;
    std::wstring text;  // for VT_BSTR results
    double number;      // for the other results
  };
  auto I4 = [](LONG v) { VARIANT x; VariantInit(&x); x.vt = VT_I4; x.lVal = v; return x; };
  auto R8 = [](double v) { VARIANT x; VariantInit(&x); x.vt = VT_R8; x.dblVal = v; return x; };
  auto Bool = [](bool v) { VARIANT x; VariantInit(&x); x.vt = VT_BOOL; x.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE; return x; };
  auto Kind = [](VARTYPE vt) { VARIANT x; VariantInit(&x); x.vt = vt; return x; };
  VARIANT dec = Kind(VT_DECIMAL);
  dec.decVal.scale = 2;
  dec.decVal.sign = DECIMAL_NEG;
  dec.decVal.Lo64 = 12345;
  VARIANT cy = Kind(VT_CY);
  cy.cyVal.int64 = 15000;
  Case cases[] = {
      {I4(-7), VT_BSTR, 0, S_OK, L"-7", 0},
      {R8(2.5), VT_BSTR, 0, S_OK, L"2.5", 0},
      {Bool(true), VT_BSTR, 0, S_OK, L"-1", 0},
      {Bool(false), VT_BSTR, VARIANT_ALPHABOOL, S_OK, L"False", 0},
      {dec, VT_BSTR, 0, S_OK, L"-123.45", 0},
      {cy, VT_BSTR, 0, S_OK, L"1.5", 0},
      {Kind(VT_EMPTY), VT_BSTR, 0, S_OK, L"", 0},
      {Kind(VT_NULL), VT_BSTR, 0, DISP_E_TYPEMISMATCH, L"", 0},
      {Kind(VT_LPSTR), VT_BSTR, 0, DISP_E_BADVARTYPE, L"", 0},
      {Bstr(L" 12.5 "), VT_R8, 0, S_OK, L"", 12.5},
      {Bstr(L"12a"), VT_R8, 0, DISP_E_TYPEMISMATCH, L"", 0},
      {dec, VT_R8, 0, S_OK, L"", -123.45},
      {R8(2.5), VT_I4, 0, S_OK, L"", 2},
      {R8(3.5), VT_I4, 0, S_OK, L"", 4},
      {R8(3e9), VT_I4, 0, DISP_E_OVERFLOW, L"", 0},
      {I4(1), VT_DISPATCH, 0, DISP_E_TYPEMISMATCH, L"", 0},
  };
  for (auto& c : cases) {
    VARIANT out;
    VariantInit(&out);
    HRESULT hr = VariantChangeType(&out, &c.in, c.flags, c.to);
    EXPECT_EQ(hr, c.hr) << c.in.vt << "->" << c.to;
    if (SUCCEEDED(hr) && c.to == VT_BSTR) {
      EXPECT_EQ(com::BstrToWstring(out.bstrVal), c.text);
    } else if (SUCCEEDED(hr)) {
      VARIANT d;
      VariantInit(&d);
      ASSERT_EQ(VariantChangeType(&d, &out, 0, VT_R8), S_OK);
      EXPECT_DOUBLE_EQ(d.dblVal, c.number);
    }
    VariantClear(&out);
    if (c.in.vt == VT_BSTR) VariantClear(&c.in);
  }
  // In place: the BSTR it held is freed and replaced.
  VARIANT v = Bstr(L"40");
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 40);
}

TEST(Variant, DatesAreWallClockAndRoundToTheSecond) {
  struct Case {
    DATE date;
    const char* text;
  } cases[] = {
      {44440.5, "2021-09-01 12:00:00"},
      {0.0, "1899-12-30 00:00:00"},
      {-1.25, "1899-12-29 06:00:00"},
      {25569.0, "1970-01-01 00:00:00"},
      {44440.0 + 86399.6 / 86400.0, "2021-09-02 00:00:00"},
      {2958465.999988426, "9999-12-31 23:59:59"},
  };
  for (const auto& c : cases) {
    SYSTEMTIME t;
    ASSERT_TRUE(VariantTimeToSystemTime(c.date, &t)) << c.date;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    EXPECT_STREQ(buf, c.text) << c.date;
    DATE back;
    ASSERT_TRUE(SystemTimeToVariantTime(&t, &back));
    EXPECT_NEAR(back, c.date, 1.0 / 86400) << c.date;
  }
  SYSTEMTIME t;
  EXPECT_FALSE(VariantTimeToSystemTime(2958466.0, &t));
  EXPECT_FALSE(VariantTimeToSystemTime(std::nan(""), &t));
  t = SYSTEMTIME{};
  t.wYear = 2023;
  t.wMonth = 2;
  t.wDay = 29;
  DATE d;
  EXPECT_FALSE(SystemTimeToVariantTime(&t, &d));
}

TEST(Runtime, ApartmentsCountAndRefuseAModeChange) {
  std::thread([] {
    EXPECT_EQ(com::CurrentApartment(), com::Apartment::kNone);
    void* obj = nullptr;
    EXPECT_EQ(CoCreateInstance(kTestClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, &obj), CO_E_NOTINITIALIZED);
    int reserved = 0;
    EXPECT_EQ(CoInitialize(&reserved), E_INVALIDARG);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    EXPECT_EQ(com::CurrentApartment(), com::Apartment::kSingleThreaded);
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(com::CurrentApartment(), com::Apartment::kNone);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CoUninitialize();
  }).join();
}

TEST(Runtime, ActivationThroughTheTableAndResolvers) {
  std::thread([] {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(L"Test.Counter", &clsid), CO_E_CLASSSTRING);
    ASSERT_EQ(com::RegisterClassObject({L"Test.Counter", kTestClsid, &GetFactory}), S_OK);
    ASSERT_EQ(CLSIDFromProgID(L"test.COUNTER", &clsid), S_OK);
    EXPECT_EQ(clsid, kTestClsid);

    IDispatch* d = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&d)),
              S_OK);
    VARIANT r;
    VariantInit(&r);
    DISPPARAMS none;
    EXPECT_EQ(d->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, &r, nullptr, nullptr), S_OK);
    EXPECT_EQ(r.lVal, 42);
    d->Release();
    EXPECT_EQ(g_live, 0);

    void* obj = nullptr;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, &obj), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IClassFactory, &obj), E_NOINTERFACE);
    EXPECT_EQ(obj, nullptr);

    EXPECT_EQ(com::RevokeClassObject(kTestClsid), S_OK);
    EXPECT_EQ(com::RevokeClassObject(kTestClsid), S_FALSE);
    EXPECT_EQ(CLSIDFromProgID(L"Test.Counter", &clsid), CO_E_CLASSSTRING);
    EXPECT_EQ(CoCreateInstance(kTestClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, &obj), REGDB_E_CLASSNOTREG);

    // A resolver answers for classes the table lacks.
    struct Resolver : com::ClassResolver {
      bool FindProgId(std::wstring_view progId, CLSID* out) override {
        if (progId != L"Test.Loaded") return false;
        *out = kTestClsid;
        return true;
      }
      HRESULT GetClassObject(REFCLSID c, REFIID riid, void** out) override {
        return c == kTestClsid ? GetFactory(c, riid, out) : REGDB_E_CLASSNOTREG;
      }
    };
    auto resolver = std::make_shared<Resolver>();
    com::AddClassResolver(resolver);
    ASSERT_EQ(CLSIDFromProgID(L"Test.Loaded", &clsid), S_OK);
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, &obj), S_OK);
    static_cast<IDispatch*>(obj)->Release();
    com::RemoveClassResolver(resolver);
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, &obj), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(g_live, 0);
    CoUninitialize();
  }).join();
}
