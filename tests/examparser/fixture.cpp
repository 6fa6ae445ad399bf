#include "tests/examparser/fixture.h"

#include <atomic>

#include "examparser/Clock.h"
#include "examparser/TabulonLog.h"
#include "platform/sdk/excel/application.h"

constexpr int TabulonTest::kNow[6];

void TabulonTest::SetUp() {
  liveObjects_ = excel::Counters().liveObjects;
  SetNow(kNow[0], kNow[1], kNow[2], kNow[3], kNow[4], kNow[5]);
  tabulon::SetLogCaptureForTesting([this](int level, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    logs_.push_back({level, text});
  });
}

void TabulonTest::TearDown() {
  tabulon::SetLogCaptureForTesting(nullptr);
  tabulon::SetClockForTesting(nullptr);
  EXPECT_EQ(excel::Counters().liveObjects, liveObjects_) << "automation objects left alive";
}

void TabulonTest::SetNow(int year, int month, int day, int hour, int minute, int second) {
  SYSTEMTIME t;
  t.wYear = static_cast<WORD>(year);
  t.wMonth = static_cast<WORD>(month);
  t.wDay = static_cast<WORD>(day);
  t.wHour = static_cast<WORD>(hour);
  t.wMinute = static_cast<WORD>(minute);
  t.wSecond = static_cast<WORD>(second);
  tabulon::SetClockForTesting([t] { return t; });
}

std::vector<LogEntry> TabulonTest::Logs() {
  std::lock_guard<std::mutex> lock(mutex_);
  return logs_;
}

bool TabulonTest::Logged(int level, const std::string& text) {
  for (const auto& e : Logs()) {
    if (e.level == level && e.text == text) return true;
  }
  return false;
}

bool TabulonTest::LogsContain(const std::string& fragment) {
  for (const auto& e : Logs()) {
    if (e.text.find(fragment) != std::string::npos) return true;
  }
  return false;
}

namespace {

DISPID g_failMember = 0;
int g_failFrom = 1;
std::atomic<int> g_calls{0};

// Forwards to a real object; objects it hands out are wrapped too.
class Proxy : public com::RefCounted<IDispatch> {
 public:
  explicit Proxy(IDispatch* inner) : inner_(inner) {}
  ~Proxy() override { inner_->Release(); }

  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
      AddRef();
      *out = static_cast<IDispatch*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT GetTypeInfoCount(UINT* n) override { return inner_->GetTypeInfoCount(n); }
  HRESULT GetTypeInfo(UINT i, LCID l, ITypeInfo** t) override { return inner_->GetTypeInfo(i, l, t); }
  HRESULT GetIDsOfNames(REFIID r, LPOLESTR* n, UINT c, LCID l, DISPID* d) override {
    return inner_->GetIDsOfNames(r, n, c, l, d);
  }
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* p, VARIANT* result, EXCEPINFO* e,
                 UINT* argErr) override {
    if (id == g_failMember && ++g_calls >= g_failFrom) {
      return com::FillExcepInfo(e, E_FAIL, L"test", L"injected failure");
    }
    HRESULT hr = inner_->Invoke(id, riid, lcid, flags, p, result, e, argErr);
    if (SUCCEEDED(hr) && result && result->vt == VT_DISPATCH && result->pdispVal) {
      result->pdispVal = new Proxy(result->pdispVal);
    }
    return hr;
  }

 private:
  IDispatch* inner_;
};

class ProxyFactory : public com::RefCounted<IClassFactory> {
 public:
  HRESULT QueryInterface(REFIID riid, void** out) override {
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      AddRef();
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT CreateInstance(IUnknown*, REFIID riid, void** out) override {
    IDispatch* real = nullptr;
    HRESULT hr = CoCreateInstance(excel::kApplicationClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                  reinterpret_cast<void**>(&real));
    if (FAILED(hr)) return hr;
    Proxy* p = new Proxy(real);
    hr = p->QueryInterface(riid, out);
    p->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

const CLSID kProxyClsid = {0x5B0C9E44, 0x2A71, 0x4C3D, {0x91, 0x0F, 0x6D, 0x28, 0xE3, 0x74, 0xB5, 0x1A}};

HRESULT GetProxyFactory(REFCLSID, REFIID riid, void** out) {
  ProxyFactory* f = new ProxyFactory;
  HRESULT hr = f->QueryInterface(riid, out);
  f->Release();
  return hr;
}

}  // namespace

FailingApplication::FailingApplication(DISPID member, int nth) {
  g_failMember = member;
  g_failFrom = nth;
  g_calls = 0;
  // The real class stays reachable by its CLSID; its ProgID now names the wrapper.
  com::RegisterClassObject({excel::kApplicationProgId, kProxyClsid, &GetProxyFactory});
}

FailingApplication::~FailingApplication() {
  com::RevokeClassObject(kProxyClsid);
  excel::RegisterApplicationClass();
}
