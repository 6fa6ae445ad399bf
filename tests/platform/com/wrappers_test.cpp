// The wrapper types the type-library headers and their callers use.
#include <gtest/gtest.h>

#include "platform/com/com.h"
#include "platform/com/cstring.h"

namespace {

TEST(BstrT, CopiesShareUntilChangedAndViewsConvert) {
  _bstr_t a(L"登录");
  _bstr_t b = a;
  EXPECT_EQ(static_cast<const wchar_t*>(a), static_cast<const wchar_t*>(b));  // one BSTR
  EXPECT_STREQ(static_cast<const char*>(a), "登录");                          // UTF-8 view
  EXPECT_EQ(a.length(), 2u);

  b += L"|1";
  EXPECT_STREQ(static_cast<const wchar_t*>(a), L"登录");
  EXPECT_STREQ(static_cast<const wchar_t*>(b), L"登录|1");

  // An out-parameter: the callee's BSTR is owned afterwards.
  _bstr_t out(L"old");
  *out.GetAddress() = SysAllocString(L"new");
  EXPECT_EQ(out, _bstr_t(L"new"));

  // Detaching a shared text hands out a copy and leaves the other holder intact.
  _bstr_t c = out;
  BSTR mine = c.Detach();
  EXPECT_STREQ(mine, L"new");
  EXPECT_NE(mine, static_cast<const wchar_t*>(out));
  SysFreeString(mine);
  EXPECT_STREQ(static_cast<const wchar_t*>(out), L"new");

  // Null and empty are the same text.
  _bstr_t null;
  EXPECT_TRUE(!null);
  EXPECT_EQ(null, _bstr_t(L""));
  EXPECT_STREQ(static_cast<const char*>(null), "");
  EXPECT_EQ(null.copy(), nullptr);
}

int g_live = 0;
class Thing : public com::RefCounted<IUnknown> {
 public:
  Thing() { ++g_live; }
  ~Thing() override { --g_live; }
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
};
_COM_SMARTPTR_TYPEDEF(IUnknown, IID_IUnknown);

TEST(ComPtr, HoldsOneReferenceAndThrowsOnEmptyUse) {
  {
    IUnknownPtr p(new Thing, false);  // adopts the creator's reference
    IUnknownPtr q = p;
    IUnknownPtr r = std::move(q);
    EXPECT_FALSE(q);
    p = nullptr;
    EXPECT_EQ(g_live, 1);
  }
  EXPECT_EQ(g_live, 0);

  IUnknownPtr empty;
  try {
    empty->AddRef();
    FAIL() << "no exception";
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), E_POINTER);
    EXPECT_STREQ(e.ErrorMessage(), L"Invalid pointer");
  }
  EXPECT_STREQ(_com_error(static_cast<HRESULT>(0x80001234u)).ErrorMessage(), L"Unknown error 0x80001234");

  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  EXPECT_EQ(empty.CreateInstance(L"No.Such.Class"), CO_E_CLASSSTRING);
  EXPECT_FALSE(empty);
  CoUninitialize();
}

TEST(CStringW, ValueBehaviour) {
  CStringW s(L"  学号 1\t");
  EXPECT_EQ(s.GetLength(), 7);
  EXPECT_STREQ(s.Trim().GetString(), L"学号 1");
  const wchar_t withZero[] = {L'a', 0, L'b'};
  CStringW z(withZero, 3);
  BSTR b = z.AllocSysString();
  EXPECT_EQ(SysStringLen(b), 3u);
  SysFreeString(b);
  EXPECT_TRUE(CStringW(nullptr).IsEmpty());
}

}  // namespace
