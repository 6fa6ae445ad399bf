// The Gatewell plug-in from a host's side: bound with dlopen/dlsym by name, every text it
// hands out given back through ReleaseArrayPtr.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "login/gatewell/Gatewell.h"
#include "login/protocol/Password.h"
#include "login/typelib/KeymereCom.h"
#include "platform/com/registration.h"
#include "tests/login/LoginFixture.h"

namespace logintest {
namespace {

struct Plugin {
  Plugin() {
    void* lib = Libraries::Get().gatewell();
    init = Bind<gatewell::InitializeDllFn>(lib, "InitializeDll");
    uninit = Bind<gatewell::UnInitializeDllFn>(lib, "UnInitializeDll");
    online = Bind<gatewell::OnlineUserCheckFn>(lib, "OnlineUserCheck");
    login = Bind<gatewell::DoNoWinLoginFn>(lib, "DoNoWinLogin");
    logout = Bind<gatewell::LogOutFn>(lib, "LogOut");
    checkToken = Bind<gatewell::CheckTokenByBSFn>(lib, "CheckTokenByBS");
    userInfo = Bind<gatewell::GetUserInfoWhenOnlineFn>(lib, "GetUserInfoWhenOnline");
    release = Bind<gatewell::ReleaseArrayPtrFn>(lib, "ReleaseArrayPtr");
  }
  template <class F>
  static F Bind(void* lib, const char* name) {
    F f = reinterpret_cast<F>(::dlsym(lib, name));
    EXPECT_NE(f, nullptr) << name;
    return f;
  }
  // Copies a returned text and hands the buffer back; "<null>" for none.
  std::string Take(char* buffer) {
    std::string copy = buffer ? std::string(buffer) : std::string("<null>");
    release(buffer);
    return copy;
  }
  std::string Login(const std::string& id, const std::string& password) {
    return Take(login(CStringW(W(id).c_str()), CStringW(W(password).c_str())));
  }

  gatewell::InitializeDllFn init;
  gatewell::UnInitializeDllFn uninit;
  gatewell::OnlineUserCheckFn online;
  gatewell::DoNoWinLoginFn login;
  gatewell::LogOutFn logout;
  gatewell::CheckTokenByBSFn checkToken;
  gatewell::GetUserInfoWhenOnlineFn userInfo;
  gatewell::ReleaseArrayPtrFn release;
};

std::string UserJson(const std::string& photo, const std::string& token, const std::string& id,
                     const std::string& name, int type) {
  return "{\n\t\"PhotoUrl\" : \"" + photo + "\",\n\t\"Token\" : \"" + token + "\",\n\t\"UserID\" : \"" + id +
         "\",\n\t\"UserName\" : \"" + name + "\",\n\t\"UserType\" : " + std::to_string(type) + "\n}\n";
}

// Every export gives its answer for "no login object".
void ExpectNoObject(Plugin& p) {
  EXPECT_FALSE(p.online());
  EXPECT_EQ(p.Login("s2002", kStudentPassword), "");  // an empty text, not null
  EXPECT_EQ(p.Take(p.checkToken("tk-any")), "<null>");
  EXPECT_EQ(p.Take(p.userInfo()), "<null>");
  p.logout();
}

TEST(Gatewell, InitializeTellsItsFailuresApartAndKeepsNoObjectAfterThem) {
  Libraries& libs = Libraries::Get();
  LoginServer srv(fakeplatform::LoginService::Layout::kExam);
  const std::string base = srv.server.BaseUrl();
  const std::string refused = "http://127.0.0.1:" + std::to_string(fakeplatform::UnusedLoopbackPort()) + "/";
  InApartment([&] {
    Plugin p;
    p.release(nullptr);
    libs.UnregisterBoth();
    EXPECT_EQ(p.init(base.c_str()), 1);
    ExpectNoObject(p);

    com::ServerRegistration broken;
    broken.clsid = KeymereCom::CLSID_OnlineUser;
    broken.progId = KeymereCom::kProgId;
    broken.library = L"/nonexistent/libkeymere.so";
    ASSERT_EQ(com::RegisterServer(broken), S_OK);
    EXPECT_EQ(p.init(base.c_str()), 2);
    ExpectNoObject(p);

    libs.RegisterBoth();
    EXPECT_EQ(p.init(refused.c_str()), 3);
    ExpectNoObject(p);
    EXPECT_EQ(p.init(nullptr), 3);

    EXPECT_EQ(p.init(base.c_str()), 0);
    EXPECT_FALSE(p.online());
    p.uninit();
    ExpectNoObject(p);
  });
}

TEST(Gatewell, SignsInReportsUsersAsJsonAndLogsOut) {
  Libraries::Get().RegisterBoth();
  LoginServer srv(fakeplatform::LoginService::Layout::kExam);
  const std::string teacherToken = srv.service->IssueToken("t1001");
  InApartment([&] {
    Plugin p;
    ASSERT_EQ(p.init(srv.server.BaseUrl().c_str()), 0);
    EXPECT_EQ(p.Login("s2002", "wrong"), "3|密码错误");
    const std::string result = p.Login("s2002", kStudentPassword);
    ASSERT_EQ(result.substr(0, 11), "1|tk-s2002-");
    const std::string token = result.substr(2);
    EXPECT_TRUE(p.online());
    EXPECT_EQ(p.Take(p.userInfo()), UserJson("", token, "s2002", "李同学", 2));

    EXPECT_EQ(p.Take(p.checkToken("")), "<null>");
    EXPECT_EQ(p.Take(p.checkToken("tk-forged-000000")), "<null>");
    // The given token's own user, even while another one is signed in.
    EXPECT_EQ(p.Take(p.checkToken(teacherToken.c_str())),
              UserJson("http://photos.example/t1001.png", teacherToken, "t1001", "张老师", 1));

    p.logout();
    EXPECT_FALSE(srv.service->TokenValid(teacherToken));
    // The last user stays readable, without a token.
    EXPECT_EQ(p.Take(p.userInfo()), UserJson("http://photos.example/t1001.png", "", "t1001", "张老师", 1));
    p.uninit();
    ExpectNoObject(p);

    // The plug-in's and the login class's logs hold no token, password or transform.
    const std::string logs = Libraries::Get().Logs("[Logout]用户t1001");
    for (const std::string& secret : {token, teacherToken, std::string(kStudentPassword),
                                      U8(login::HashPassword(W(kStudentPassword)))}) {
      EXPECT_EQ(logs.find(secret), std::string::npos) << secret;
    }
  });
}

// A login class whose members all fail at the COM level (InitDLL aside): what a broken or
// mismatched installation gives. Registered in-process under Keymere's ids, it comes first.
class FailingUser : public com::RefCounted<KeymereCom::_OnlineUser> {
 public:
  HRESULT QueryInterface(REFIID riid, void** out) override {
    *out = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != KeymereCom::IID__OnlineUser) return E_NOINTERFACE;
    AddRef();
    *out = this;
    return S_OK;
  }
  HRESULT GetTypeInfoCount(UINT*) override { return E_FAIL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_FAIL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_FAIL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_FAIL; }
  HRESULT raw_InitDLL(BSTR*, BSTR*, VARIANT_BOOL* r) override {
    *r = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT raw_OnlineUserCheck(VARIANT_BOOL*) override { return E_FAIL; }
  HRESULT raw_CheckTokenByBS(BSTR*, VARIANT_BOOL*) override { return E_FAIL; }
  HRESULT raw_DoNoWinLogin(BSTR*, BSTR*, BSTR*) override { return E_FAIL; }
  HRESULT raw_DoNoWinLoginBySecPwd(BSTR*, BSTR*, BSTR*) override { return E_FAIL; }
  HRESULT raw_ReLogin(VARIANT_BOOL*) override { return E_FAIL; }
  HRESULT raw_Logout(VARIANT_BOOL*) override { return E_FAIL; }
#define FAILING_TEXT(Name) \
  HRESULT get_##Name(BSTR*) override { return E_FAIL; }
  FAILING_TEXT(UserID)
  FAILING_TEXT(UserName)
  FAILING_TEXT(Gender)
  FAILING_TEXT(GradeID)
  FAILING_TEXT(GradeName)
  FAILING_TEXT(GlobalGrade)
  FAILING_TEXT(StudyLevel)
  FAILING_TEXT(GroupID)
  FAILING_TEXT(GroupName)
  FAILING_TEXT(PhotoPath)
  FAILING_TEXT(PreLoginTime)
  FAILING_TEXT(PreLoginIP)
  FAILING_TEXT(ShortName)
  FAILING_TEXT(Sign)
  FAILING_TEXT(SchoolID)
  FAILING_TEXT(SchoolName)
  FAILING_TEXT(UpdateTime)
  FAILING_TEXT(Token)
  FAILING_TEXT(SubjectIDs)
  FAILING_TEXT(SubjectNames)
  FAILING_TEXT(LoginInfo)
  FAILING_TEXT(WorkPlaceID)
  FAILING_TEXT(WorkPlaceName)
  FAILING_TEXT(Contact)
  HRESULT get_UserType(int32_t*) override { return E_FAIL; }
  HRESULT get_UserClass(int32_t*) override { return E_FAIL; }
};

class FailingFactory : public com::RefCounted<IClassFactory> {
 public:
  HRESULT QueryInterface(REFIID riid, void** out) override {
    *out = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
    AddRef();
    *out = this;
    return S_OK;
  }
  HRESULT CreateInstance(IUnknown*, REFIID riid, void** out) override {
    auto* user = new FailingUser;
    const HRESULT hr = user->QueryInterface(riid, out);
    user->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

HRESULT FailingClassObject(REFCLSID, REFIID riid, void** out) {
  auto* f = new FailingFactory;
  const HRESULT hr = f->QueryInterface(riid, out);
  f->Release();
  return hr;
}

TEST(Gatewell, FailedCallsOfTheLoginClassNeverLeaveTheExports) {
  ASSERT_EQ(com::RegisterClassObject({KeymereCom::kProgId, KeymereCom::CLSID_OnlineUser, &FailingClassObject}), S_OK);
  InApartment([&] {
    Plugin p;
    ASSERT_EQ(p.init("http://127.0.0.1:1/"), 0);
    ExpectNoObject(p);
    p.uninit();
  });
  com::RevokeClassObject(KeymereCom::CLSID_OnlineUser);
  EXPECT_NE(Libraries::Get().Logs("[LogOut]").find("[LogOut]登录组件调用失败：0x80004005"), std::string::npos);
}

}  // namespace
}  // namespace logintest
