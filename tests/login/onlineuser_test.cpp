// The login class as its callers see it: created by ProgID through the mini-COM from the
// registered library, driven through its table of functions against a login service.
#include <gtest/gtest.h>

#include "login/protocol/HostInfo.h"
#include "login/protocol/Password.h"
#include "login/typelib/KeyloftCom.h"
#include "login/typelib/KeymereCom.h"
#include "platform/display/test_api.h"
#include "platform/win32/message.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/timer.h"
#include "tests/login/LoginFixture.h"

namespace logintest {
namespace {

using fakeplatform::LoginService;

std::wstring Text(const _bstr_t& b) { return b.length() ? std::wstring(static_cast<const wchar_t*>(b)) : L""; }

// InitDLL with the address in an in-out text; the address as the class left it.
template <class Ptr>
bool Init(Ptr& user, std::wstring* address) {
  BSTR a = com::AllocBstr(*address), s = SysAllocString(L"M10");
  const bool ok = user->InitDLL(&a, &s) != VARIANT_FALSE;
  *address = com::BstrToWstring(a);
  SysFreeString(a);
  SysFreeString(s);
  return ok;
}

template <class Ptr>
bool Init(Ptr& user, const LoginServer& srv) {
  std::wstring address = srv.Base();
  return Init(user, &address);
}

// DoNoWinLogin (or ...BySecPwd); the password text as the class left it in *password.
template <class Ptr>
std::wstring Login(Ptr& user, const std::wstring& id, std::wstring* password, bool secPwd = false) {
  BSTR u = com::AllocBstr(id), p = com::AllocBstr(*password);
  const _bstr_t r = secPwd ? user->DoNoWinLoginBySecPwd(&u, &p) : user->DoNoWinLogin(&u, &p);
  *password = com::BstrToWstring(p);
  SysFreeString(u);
  SysFreeString(p);
  return Text(r);
}

template <class Ptr>
std::wstring Login(Ptr& user, const std::wstring& id, const std::string& password) {
  std::wstring p = W(password);
  return Login(user, id, &p);
}

template <class Ptr>
bool CheckToken(Ptr& user, const std::string& token) {
  BSTR t = com::AllocBstr(W(token));
  const bool ok = user->CheckTokenByBS(&t) != VARIANT_FALSE;
  SysFreeString(t);
  return ok;
}

KeyloftCom::_OnlineUserPtr NewKeyloft() {
  KeyloftCom::_OnlineUserPtr p;
  EXPECT_EQ(p.CreateInstance(KeyloftCom::kProgId, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  return p;
}

KeymereCom::_OnlineUserPtr NewKeymere() {
  KeymereCom::_OnlineUserPtr p;
  EXPECT_EQ(p.CreateInstance(KeymereCom::kProgId, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  return p;
}

std::string LoginFile(const char* name) { return testing_support::ReadFile(Libraries::Get().File(name)); }

std::string Record(const std::string& userId) {
  std::string r;
  r += static_cast<char>(userId.size() & 0xFF);
  r += static_cast<char>(userId.size() >> 8);
  return r + userId + std::string(4, '\0');
}

class OnlineUserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Libraries::Get().RegisterBoth();
    Libraries::Get().RemoveLoginFiles();
  }
};

TEST_F(OnlineUserTest, PasswordSignInPropertiesLoginFileAndLogout) {
  LoginServer srv;
  std::string token;
  const std::wstring hash = login::HashPassword(W(kTeacherPassword));
  InApartment([&] {
    BroadcastRecorder broadcasts;
    auto user = NewKeyloft();
    ASSERT_TRUE(user);

    std::wstring address = L"  " + srv.Base() + L" ";
    ASSERT_TRUE(Init(user, &address));
    EXPECT_EQ(address, srv.Base());  // trimmed, and written back
    EXPECT_FALSE(user->OnlineUserCheck());  // nobody is signed in on this machine
    EXPECT_EQ(Text(user->GetToken()), L"");

    struct Refusal {
      std::wstring id;
      std::string password;
      std::wstring result;
    } refusals[] = {
        {L"t1001", "wrong", L"3|密码错误"},
        {L"nobody", "x", L"2|用户不存在"},
        {L"", "x", L"-1|登录账号不可为空！"},
        {L"t1001", "", L"-2|登录密码不可为空！"},
        {L"t1001", "   ", L"3|密码错误"},  // transforms to nothing and goes out empty
    };
    for (const Refusal& r : refusals) EXPECT_EQ(Login(user, r.id, r.password), r.result) << U8(r.id);
    EXPECT_EQ(srv.service->LastLoginFields()[1], "");

    std::wstring password = W(kTeacherPassword);
    const std::wstring result = Login(user, L"t1001", &password);
    ASSERT_EQ(result.substr(0, 11), L"1|tk-t1001-");
    token = U8(result.substr(2));
    EXPECT_EQ(password, hash);  // the caller's text now holds the transform, never kept anywhere
    const std::vector<std::string> sent = srv.service->LastLoginFields();
    ASSERT_EQ(sent.size(), 7u);
    EXPECT_EQ(sent[0], "t1001");
    EXPECT_EQ(W(sent[1]), hash);
    EXPECT_EQ(sent[2], "M10");
    EXPECT_EQ(sent[3], "2");
    EXPECT_EQ(sent[5], U8(login::GetMacAddress()));

    EXPECT_EQ(Text(user->GetToken()), W(token));
    EXPECT_EQ(Text(user->GetUserID()), L"t1001");
    EXPECT_EQ(Text(user->GetUserName()), L"张老师");
    EXPECT_EQ(Text(user->GetGender()), L"女");
    EXPECT_EQ(Text(user->GetGradeName()), L"初中>初一");
    EXPECT_EQ(Text(user->GetGroupID()), L"tg1/tg2");  // plain ASCII letters arrive lower-cased
    EXPECT_EQ(Text(user->GetSign()), L"keep going");
    EXPECT_EQ(user->GetUserType(), 1);
    EXPECT_EQ(user->GetUserClass(), 110210);
    EXPECT_EQ(Text(user->GetPhotoPath()), L"http://photos.example/t1001.png");
    EXPECT_EQ(Text(user->GetSchoolName()), L"示范实验学校");
    EXPECT_EQ(Text(user->GetStudyLevel()), L"JUNIOR");
    EXPECT_TRUE(broadcasts.Take().empty());  // a password sign-in announces nothing
    EXPECT_TRUE(user->OnlineUserCheck());
    EXPECT_EQ(LoginFile("LoginInfo.dat"), Record("t1001"));

    EXPECT_TRUE(user->Logout());
    EXPECT_EQ(Text(user->GetToken()), L"");
    EXPECT_EQ(Text(user->GetUserID()), L"t1001");  // the fields stay with the last user
    EXPECT_FALSE(srv.service->TokenValid(token));
    EXPECT_FALSE(user->Logout());
    EXPECT_EQ(LoginFile("LoginInfo.dat"), Record("t1001"));
  });

  // Neither the password, its transform nor the token reaches a log line.
  const std::string logs = Libraries::Get().Logs("[Logout]");
  EXPECT_NE(logs.find("[DoNoWinLogin]用户t1001登录成功"), std::string::npos) << logs;
  for (const std::string& secret : {token, std::string(kTeacherPassword), U8(hash)}) {
    EXPECT_EQ(logs.find(secret), std::string::npos) << secret;
  }
}

TEST_F(OnlineUserTest, TakesOverTheMachineLoginSharedByEveryObjectOfTheThread) {
  const std::string mac = MachineAdapter();
  if (mac.empty()) GTEST_SKIP() << "this machine has no network adapter";
  LoginServer srv;
  const std::string token = srv.service->IssueToken("t1001");
  srv.service->BindAdapter(mac, token);
  InApartment([&] {
    BroadcastRecorder broadcasts;
    auto first = NewKeyloft();
    ASSERT_TRUE(Init(first, srv));
    EXPECT_EQ(broadcasts.Take(), std::vector<std::string>{"LoginSuccess"});
    EXPECT_EQ(Text(first->GetToken()), W(token));
    EXPECT_EQ(Text(first->GetUserName()), L"张老师");

    auto second = NewKeyloft();
    EXPECT_TRUE(second->OnlineUserCheck());
    EXPECT_EQ(Text(second->GetUserID()), L"t1001");

    // The held login answers for its own account without a new sign-in...
    const size_t logins = srv.Count("Login");
    EXPECT_EQ(Login(second, L"T1001", "anything"), L"1|" + W(token));
    EXPECT_EQ(srv.Count("Login"), logins);
    EXPECT_EQ(broadcasts.Take(), std::vector<std::string>{"LoginSuccess"});
    // ...but another account has to prove its password.
    EXPECT_EQ(Login(second, L"s2002", "wrong"), L"3|密码错误");
    EXPECT_EQ(Login(second, L"s2002", kStudentPassword).substr(0, 11), L"1|tk-s2002-");
    EXPECT_EQ(Text(first->GetUserID()), L"s2002");
  });
}

TEST_F(OnlineUserTest, GivenTokenIsValidatedAndReportsItsOwnUser) {
  LoginServer srv;
  const std::string teacher = srv.service->IssueToken("t1001");
  const std::string student = srv.service->IssueToken("s2002");
  InApartment([&] {
    BroadcastRecorder broadcasts;
    auto user = NewKeyloft();
    EXPECT_FALSE(CheckToken(user, teacher));  // no service address before InitDLL
    ASSERT_TRUE(Init(user, srv));
    EXPECT_FALSE(CheckToken(user, ""));

    ASSERT_TRUE(CheckToken(user, teacher));
    EXPECT_EQ(Text(user->GetUserID()), L"t1001");
    EXPECT_EQ(broadcasts.Take(), std::vector<std::string>{"LoginSuccess"});

    // Another user's token while the teacher is signed in: that user, not the teacher.
    ASSERT_TRUE(CheckToken(user, student));
    EXPECT_EQ(Text(user->GetUserID()), L"s2002");
    EXPECT_EQ(Text(user->GetToken()), W(student));

    // A token the platform does not know changes nothing.
    EXPECT_FALSE(CheckToken(user, "tk-forged-000000"));
    EXPECT_EQ(Text(user->GetToken()), W(student));
    EXPECT_EQ(Text(user->GetUserID()), L"s2002");

    EXPECT_TRUE(CheckToken(user, ""));  // the held login
    srv.service->Expire(student);
    EXPECT_FALSE(CheckToken(user, ""));
    EXPECT_EQ(Text(user->GetToken()), L"");
  });
}

TEST_F(OnlineUserTest, TokenTimerChecksEveryMinuteAndAnnouncesExpiryOnce) {
  LoginServer srv;
  InApartment([&] {
    BroadcastRecorder broadcasts;
    auto user = NewKeyloft();
    ASSERT_TRUE(Init(user, srv));
    const std::wstring token = Login(user, L"t1001", kTeacherPassword).substr(2);
    ASSERT_FALSE(token.empty());
    const size_t checks = srv.Count("TokenCheck");

    display::test::AdvanceClock(59999);
    EXPECT_EQ(srv.Count("TokenCheck"), checks);
    display::test::AdvanceClock(1);
    EXPECT_EQ(srv.Count("TokenCheck"), checks + 1);
    EXPECT_TRUE(broadcasts.Take().empty());

    srv.service->Expire(U8(token));
    display::test::AdvanceClock(60000);
    EXPECT_EQ(broadcasts.Take(), std::vector<std::string>{"TokenExpired"});
    EXPECT_EQ(Text(user->GetToken()), L"");

    // The timer stopped with the announcement.
    const size_t after = srv.server.Journal().size();
    display::test::AdvanceClock(180000);
    EXPECT_EQ(srv.server.Journal().size(), after);
    EXPECT_TRUE(broadcasts.Take().empty());

    // A new sign-in starts it again; logging out stops it.
    ASSERT_EQ(Login(user, L"t1001", kTeacherPassword).substr(0, 2), L"1|");
    EXPECT_TRUE(user->Logout());
    const size_t out = srv.server.Journal().size();
    display::test::AdvanceClock(120000);
    EXPECT_EQ(srv.server.Journal().size(), out);
  });
}

// A request of the library lets its thread's windows live on while it waits; a token tick
// that falls meanwhile is left out rather than checking the login the request is changing.
TEST_F(OnlineUserTest, TokenTickDuringARequestIsLeftOut) {
  LoginServer srv;
  InApartment([&] {
    BroadcastRecorder broadcasts;
    auto user = NewKeyloft();
    ASSERT_TRUE(Init(user, srv));
    ASSERT_EQ(Login(user, L"t1001", kTeacherPassword).substr(0, 2), L"1|");
    const size_t checks = srv.Count("TokenCheck");
    HWND apartmentWindow = display::test::CreateWindowForTest(L"apartment", RECT{0, 0, 10, 10});
    srv.server.Fail("GET", "/UserMgr/Login/Api/Login.ashx", fakeplatform::Failure::kHeld, 1);
    std::thread tester([&] {
      EXPECT_TRUE(srv.server.AwaitHeld(1));
      win32::AdvanceVirtualClock(60000);
      // Each task is handled on a later turn of the waiting loop than the due tick.
      for (int turn = 0; turn < 3; ++turn) win32::SendTask(apartmentWindow, [] {});
      srv.server.ReleaseHeld();
    });
    EXPECT_TRUE(user->OnlineUserCheck());  // its token check is the request held
    tester.join();
    EXPECT_EQ(srv.Count("TokenCheck"), checks + 1) << "the tick during the request sent no check of its own";
    display::test::AdvanceClock(60000);
    EXPECT_EQ(srv.Count("TokenCheck"), checks + 2) << "the next tick checks again";
  });
}

TEST_F(OnlineUserTest, UnreachableOrFailingServiceNeverCountsAsSignedIn) {
  LoginServer srv;
  const std::wstring refused = L"http://127.0.0.1:" + std::to_wstring(fakeplatform::UnusedLoopbackPort()) + L"/";
  InApartment([&] {
    auto user = NewKeyloft();
    // Before any InitDLL there is no service address.
    EXPECT_FALSE(user->OnlineUserCheck());
    EXPECT_EQ(Login(user, L"t1001", kTeacherPassword), L"0|网络异常！");
    EXPECT_FALSE(user->ReLogin());
    EXPECT_FALSE(user->Logout());

    std::wstring address = refused;
    EXPECT_FALSE(Init(user, &address));
    address = srv.Base().substr(0, srv.Base().size() - 1);  // no trailing "/": the probe misses
    EXPECT_FALSE(Init(user, &address));
    address = L"   ";
    EXPECT_FALSE(Init(user, &address));
    EXPECT_EQ(address, L"");

    ASSERT_TRUE(Init(user, srv));
    srv.server.Fail("GET", "/UserMgr/Login/Api/Login.ashx", fakeplatform::Failure::kClose);
    EXPECT_EQ(Login(user, L"t1001", kTeacherPassword), L"0|网络异常！");
    srv.server.Fail("GET", "/UserMgr/Login/Api/Login.ashx", fakeplatform::Failure::kNonJson);
    EXPECT_EQ(Login(user, L"t1001", kTeacherPassword), L"0|服务器异常！");
    EXPECT_EQ(Text(user->GetToken()), L"");
    srv.server.ClearFailures();

    // Signed in, then the service goes away: the check fails and the token is dropped.
    ASSERT_EQ(Login(user, L"t1001", kTeacherPassword).substr(0, 2), L"1|");
    srv.server.Stop();
    EXPECT_FALSE(user->OnlineUserCheck());
    EXPECT_EQ(Text(user->GetToken()), L"");
  });
}

TEST_F(OnlineUserTest, UserFieldsChangeOnlyWithACompleteReplyForTheirOwnToken) {
  LoginServer srv;
  const std::string mac = MachineAdapter();
  InApartment([&] {
    auto user = NewKeyloft();
    ASSERT_TRUE(Init(user, srv));
    // A sign-in whose user information does not read: the token is not kept, no field changes.
    srv.service->SetUserInfoEdit([](std::vector<std::string> f) {
      f[7] = "x";  // the user type
      return f;
    });
    EXPECT_EQ(Login(user, L"t1001", kTeacherPassword).substr(0, 11), L"1|tk-t1001-");
    EXPECT_EQ(Text(user->GetToken()), L"");
    EXPECT_EQ(Text(user->GetUserID()), L"");
    EXPECT_EQ(Text(user->GetUserName()), L"");
    EXPECT_EQ(LoginFile("LoginInfo.dat"), "");  // not written for a login that did not complete

    srv.service->SetUserInfoEdit(nullptr);
    ASSERT_EQ(Login(user, L"t1001", kTeacherPassword).substr(0, 2), L"1|");
    srv.service->SetUserInfoEdit([](std::vector<std::string> f) {
      f.resize(18);
      return f;
    });
    EXPECT_FALSE(CheckToken(user, srv.service->IssueToken("s2002")));
    EXPECT_EQ(Text(user->GetUserID()), L"t1001");
    EXPECT_EQ(Text(user->GetUserName()), L"张老师");
    srv.service->SetUserInfoEdit(nullptr);
    ASSERT_TRUE(user->Logout());

    // After the logout the platform hands this machine another user's token: the check
    // reports that user, not the fields left from the last one.
    if (mac.empty()) return;
    srv.service->BindAdapter(mac, srv.service->IssueToken("s2002"));
    EXPECT_TRUE(user->OnlineUserCheck());
    EXPECT_EQ(Text(user->GetUserID()), L"s2002");
    EXPECT_EQ(Text(user->GetUserName()), L"李同学");
  });
}

TEST_F(OnlineUserTest, ReLoginUsesOnlyATransformedPasswordSomeoneElseStored) {
  LoginServer srv;
  Libraries& libs = Libraries::Get();
  const std::string hash = U8(login::HashPassword(W(kStudentPassword)));
  InApartment([&] {
    BroadcastRecorder broadcasts;
    auto user = NewKeyloft();
    ASSERT_TRUE(Init(user, srv));
    EXPECT_FALSE(user->ReLogin());  // no file
    EXPECT_EQ(LoginFile("LoginInfo.dat"), "");  // opening it made it

    // The file as this library writes it has no password: nothing to sign in with.
    testing_support::WriteFile(libs.File("LoginInfo.dat"), Record("s2002") + "TAIL");
    EXPECT_FALSE(user->ReLogin());

    // A record with a transformed password, as another program may leave it.
    std::string record = Record("s2002").substr(0, 7);
    record += static_cast<char>(hash.size());
    record += '\0';
    record += hash + std::string(2, '\0') + "TAIL";
    testing_support::WriteFile(libs.File("LoginInfo.dat"), record);
    ASSERT_TRUE(user->ReLogin());
    EXPECT_EQ(srv.service->LastLoginFields()[1], hash);
    EXPECT_EQ(Text(user->GetUserID()), L"s2002");
    EXPECT_TRUE(broadcasts.Take().empty());
    EXPECT_EQ(LoginFile("LoginInfo.dat"), record);  // not rewritten
    EXPECT_TRUE(user->ReLogin());                    // the held login

    // An already transformed password goes out as given and the argument stays as it was.
    std::wstring secPwd = W(hash);
    EXPECT_EQ(Login(user, L"t1001", &secPwd, true), L"3|密码错误");
    EXPECT_EQ(secPwd, W(hash));
    EXPECT_EQ(srv.service->LastLoginFields()[1], hash);

    // A password sign-in writes the record over the start and leaves the rest alone.
    ASSERT_EQ(Login(user, L"t1001", kTeacherPassword).substr(0, 2), L"1|");
    EXPECT_EQ(LoginFile("LoginInfo.dat"), Record("t1001") + record.substr(Record("t1001").size()));

    libs.RemoveLoginFiles();
    EXPECT_TRUE(user->Logout());
    EXPECT_EQ(LoginFile("LoginInfo.dat"), std::string(6, '\0'));  // created holding an empty record
  });
}

TEST_F(OnlineUserTest, ExamBuildReadsItsOwnFieldsAndFile) {
  LoginServer srv(LoginService::Layout::kExam);
  InApartment([&] {
    auto user = NewKeymere();
    ASSERT_TRUE(user);
    ASSERT_TRUE(Init(user, srv));
    ASSERT_EQ(Login(user, L"t1001", kTeacherPassword).substr(0, 2), L"1|");
    EXPECT_EQ(Text(user->GetUserName()), L"张老师");
    EXPECT_EQ(user->GetUserType(), 1);
    EXPECT_EQ(Text(user->GetPreLoginIP()), L"10.20.0.21");
    EXPECT_EQ(Text(user->GetWorkPlaceID()), L"w07");
    EXPECT_EQ(Text(user->GetWorkPlaceName()), L"考务办公室");
    EXPECT_EQ(Text(user->GetContact()), L"13900000021");
    EXPECT_EQ(Text(user->GetGradeName()), L"");  // campus fields are not part of this build
    EXPECT_EQ(Text(user->GetSchoolID()), L"");
    EXPECT_EQ(Text(user->GetStudyLevel()), L"");
    EXPECT_EQ(user->GetUserClass(), 0);
    EXPECT_EQ(LoginFile("LoginInfoVey.dat"), Record("t1001"));
    EXPECT_EQ(LoginFile("LoginInfo.dat"), "");

    // Nine fields are enough; eight put up a message box and fail.
    win32::TakeRecordedMessageBoxes();
    srv.service->SetUserInfoEdit([](std::vector<std::string> f) {
      f.resize(8);
      return f;
    });
    EXPECT_FALSE(CheckToken(user, srv.service->IssueToken("s2002")));
    const std::vector<win32::MessageBoxCall> boxes = win32::TakeRecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].type, MB_OK);
    EXPECT_NE(boxes[0].text.find(L"8"), std::wstring::npos) << U8(boxes[0].text);
    EXPECT_EQ(Text(user->GetUserID()), L"t1001");
  });
}

TEST_F(OnlineUserTest, BothBuildsSideBySideKeepSeparateLogins) {
  LoginServer campus;
  LoginServer exam(LoginService::Layout::kExam);
  InApartment([&] {
    auto keyloft = NewKeyloft();
    auto keymere = NewKeymere();
    ASSERT_TRUE(Init(keyloft, campus));
    ASSERT_TRUE(Init(keymere, exam));
    ASSERT_EQ(Login(keyloft, L"t1001", kTeacherPassword).substr(0, 2), L"1|");
    ASSERT_EQ(Login(keymere, L"s2002", kStudentPassword).substr(0, 2), L"1|");
    EXPECT_EQ(Text(keyloft->GetUserID()), L"t1001");
    EXPECT_EQ(Text(keymere->GetUserID()), L"s2002");
    EXPECT_EQ(Text(keymere->GetWorkPlaceName()), L"第八考场");
    EXPECT_EQ(LoginFile("LoginInfo.dat"), Record("t1001"));
    EXPECT_EQ(LoginFile("LoginInfoVey.dat"), Record("s2002"));
    EXPECT_TRUE(keyloft->Logout());
    EXPECT_TRUE(keymere->OnlineUserCheck());
    EXPECT_FALSE(keyloft->OnlineUserCheck());

    // Each class answers only for its own interface.
    void* other = nullptr;
    EXPECT_EQ(keyloft->QueryInterface(KeymereCom::IID__OnlineUser, &other), E_NOINTERFACE);
    EXPECT_EQ(keymere->QueryInterface(KeyloftCom::IID__OnlineUser, &other), E_NOINTERFACE);
  });
}

// Callers built against the interface reach members by their place in the table of
// functions; these raw calls pin that order.
TEST_F(OnlineUserTest, TableOfFunctionsKeepsItsOrder) {
  LoginServer srv(LoginService::Layout::kExam);
  InApartment([&] {
    auto user = NewKeymere();
    ASSERT_TRUE(Init(user, srv));
    ASSERT_EQ(Login(user, L"t1001", kTeacherPassword).substr(0, 2), L"1|");
    void** table = *reinterpret_cast<void***>(user.GetInterfacePtr());
    auto text = [&](int slot) {
      BSTR b = nullptr;
      EXPECT_EQ(reinterpret_cast<HRESULT (*)(void*, BSTR*)>(table[slot])(user.GetInterfacePtr(), &b), S_OK);
      return Text(_bstr_t(b, false));
    };
    auto number = [&](int slot) {
      int32_t n = -1;
      EXPECT_EQ(reinterpret_cast<HRESULT (*)(void*, int32_t*)>(table[slot])(user.GetInterfacePtr(), &n), S_OK);
      return n;
    };
    VARIANT_BOOL online = VARIANT_FALSE;
    EXPECT_EQ(reinterpret_cast<HRESULT (*)(void*, VARIANT_BOOL*)>(table[8])(user.GetInterfacePtr(), &online), S_OK);
    EXPECT_EQ(online, VARIANT_TRUE);  // OnlineUserCheck
    EXPECT_EQ(text(14), L"t1001");    // UserID
    EXPECT_EQ(text(15), L"张老师");   // UserName
    EXPECT_EQ(number(23), 1);         // UserType
    EXPECT_EQ(number(24), 0);         // UserClass
    EXPECT_EQ(text(27), L"10.20.0.21");  // PreLoginIP
    EXPECT_EQ(text(33), Text(user->GetToken()));
    EXPECT_EQ(text(36), L"");          // LoginInfo, the last shared member
    EXPECT_EQ(text(37), L"w07");       // WorkPlaceID
    EXPECT_EQ(text(39), L"13900000021");  // Contact
  });
}

}  // namespace
}  // namespace logintest
