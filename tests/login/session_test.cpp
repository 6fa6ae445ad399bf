// The login class's operations without COM, with the platform services replaced: the clock of
// the token timer's hourly refresh, and the login file's reader on damaged files.
#include <gtest/gtest.h>

#include "login/onlineuser/LoginFile.h"
#include "login/onlineuser/LoginSession.h"
#include "login/protocol/HostInfo.h"
#include "tests/login/LoginFixture.h"

namespace logintest {
namespace {

class RecordingPlatform : public login::LoginPlatform {
 public:
  void Broadcast(const char* message) override { broadcasts.push_back(message); }
  void SetTokenTimer(login::LoginBase&, bool enabled) override { timer = enabled; }
  SYSTEMTIME LocalTime() override { return now; }
  void ShowMessage(const std::wstring& text) override { boxes.push_back(text); }
  std::string LibraryFolder() override { return dir.path(); }
  void Log(int, const std::string& line) override { log.push_back(line); }

  testing_support::TempDir dir;
  SYSTEMTIME now;
  bool timer = false;
  std::vector<std::string> broadcasts, log;
  std::vector<std::wstring> boxes;
};

TEST(LoginSession, TimerTickRefreshesTheUserOnlyAtMinuteThree) {
  LoginServer srv;
  RecordingPlatform platform;
  login::LoginBase base;
  login::LoginSession session(base, login::kKeyloftFlavor, platform);
  std::wstring address = srv.Base();
  ASSERT_TRUE(session.InitDLL(address, L"M10"));
  std::wstring password = W(kTeacherPassword);
  ASSERT_EQ(session.DoNoWinLogin(L"t1001", password, false).substr(0, 2), L"1|");
  EXPECT_TRUE(platform.timer);

  for (WORD minute : {2, 3, 4}) {
    platform.now.wHour = 10;
    platform.now.wMinute = minute;
    const size_t fetches = srv.Count("GetUserInfo");
    session.OnTimerTick();
    EXPECT_EQ(srv.Count("GetUserInfo") - fetches, minute == 3 ? 1u : 0u) << "10:0" << minute;
  }
  EXPECT_TRUE(platform.timer);
  EXPECT_TRUE(platform.broadcasts.empty());
}

// A machine without a real adapter reports no address or zeros, which every such machine
// shares: the login road must not take over a login the platform holds for that value, while
// the same login is taken over for a real address.
TEST(LoginSession, MachinesWithoutARealAdapterTakeOverNoLogin) {
  using login::AdapterAddress;
  const AdapterAddress zero(6, 0), real = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  struct Case {
    const char* what;
    std::vector<AdapterAddress> adapters;
    bool takesOver;
  } cases[] = {
      {"no adapter", {}, false},
      {"an empty address", {AdapterAddress{}}, false},
      {"zeros", {zero}, false},
      {"zeros twice", {zero, AdapterAddress(8, 0)}, false},
      {"zeros, then a real one", {zero, real}, true},
  };
  for (const Case& c : cases) {
    LoginServer srv;
    const std::string token = srv.service->IssueToken("t1001");
    for (const char* shared : {"", "00-00-00-00-00-00", "00-00-00-00-00-00-00-00", "00-1A-2B-3C-4D-5E"}) {
      srv.service->BindAdapter(shared, token);
    }
    login::SetHostForTesting([&] { return login::HostSnapshot{c.adapters, L"10.0.0.8"}; });
    RecordingPlatform platform;
    login::LoginBase base;
    login::LoginSession session(base, login::kKeyloftFlavor, platform);
    std::wstring address = srv.Base();
    ASSERT_TRUE(session.InitDLL(address, L"M10")) << c.what;
    EXPECT_EQ(session.OnlineUserCheck(), c.takesOver) << c.what;
    EXPECT_EQ(base.UserID, c.takesOver ? L"t1001" : L"") << c.what;
    EXPECT_EQ(srv.Count("GetTokenByMac") > 0, c.takesOver) << c.what << ": the shared value is never sent";
    login::SetHostForTesting(nullptr);
  }
}

TEST(LoginFile, DamagedFilesReadAsFarAsTheyGo) {
  testing_support::TempDir dir;
  const std::string path = dir.file("LoginInfo.dat");
  auto bytes = [](std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s += static_cast<char>(c);
    return s;
  };
  struct Case {
    const char* what;
    std::string file;
    std::wstring userId, secPwd;
    uint16_t reserved;
  } cases[] = {
      {"empty", "", L"", L"", 0},
      {"length only", bytes({5}), L"", L"", 0},
      {"text cut short", bytes({5, 0}) + "t10", L"", L"", 0},
      {"length beyond the file", bytes({0xFF, 0xFF}) + "t1001", L"", L"", 0},
      {"no password part", bytes({5, 0}) + "t1001", L"t1001", L"", 0},
      {"half a reserved value", bytes({5, 0}) + "t1001" + bytes({2, 0}) + "ab" + bytes({7}), L"t1001", L"ab", 0},
      {"whole record and more", bytes({3, 0}) + "学" + bytes({0, 0, 9, 1}) + "rest", L"学", L"", 0x109},
  };
  for (const Case& c : cases) {
    testing_support::WriteFile(path, c.file);
    login::LoginFileRecord r;
    r.userId = L"stale";
    ASSERT_TRUE(login::ReadLoginFile(path, &r)) << c.what;
    EXPECT_EQ(r.userId, c.userId) << c.what;
    EXPECT_EQ(r.secPwd, c.secPwd) << c.what;
    EXPECT_EQ(r.reserved, c.reserved) << c.what;
  }
  login::LoginFileRecord r;
  EXPECT_FALSE(login::ReadLoginFile(dir.file("no/such/folder/LoginInfo.dat"), &r));
  EXPECT_FALSE(login::WriteLoginFile(dir.file("no/such/folder/LoginInfo.dat"), r));
}

}  // namespace
}  // namespace logintest
