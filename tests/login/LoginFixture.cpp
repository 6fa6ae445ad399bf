#include "tests/login/LoginFixture.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "login/protocol/HostInfo.h"
#include "platform/com/runtime.h"
#include "platform/display/test_api.h"
#include "platform/win32/message.h"
#include "platform/win32/text.h"
#include "testing/support/Wait.h"

namespace logintest {

namespace fs = std::filesystem;

std::wstring W(const std::string& utf8) { return win32::Utf8ToWide(utf8); }
std::string U8(const std::wstring& wide) { return win32::WideToUtf8(wide); }

Libraries& Libraries::Get() {
  static Libraries* libraries = new Libraries;  // stays for the whole program, like the libraries
  return *libraries;
}

Libraries::Libraries() : folder_(dir_.path() + "/lib") {
  fs::create_directories(folder_);
  ::setenv("XDG_CONFIG_HOME", (dir_.path() + "/config").c_str(), 1);
  auto load = [&](const char* built) {
    const std::string copy = folder_ + "/" + fs::path(built).filename().string();
    fs::copy_file(built, copy, fs::copy_options::overwrite_existing);
    void* handle = ::dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) ADD_FAILURE() << ::dlerror();
    return handle;
  };
  keyloft_ = load(KEYLOFT_LIBRARY);
  keymere_ = load(KEYMERE_LIBRARY);
  gatewell_ = load(GATEWELL_LIBRARY);
}

void Libraries::RegisterBoth() {
  for (void* lib : {keyloft_, keymere_}) {
    auto reg = reinterpret_cast<HRESULT (*)()>(::dlsym(lib, "DllRegisterServer"));
    ASSERT_NE(reg, nullptr);
    ASSERT_EQ(reg(), S_OK);
  }
}

void Libraries::UnregisterBoth() {
  for (void* lib : {keyloft_, keymere_}) {
    auto unreg = reinterpret_cast<HRESULT (*)()>(::dlsym(lib, "DllUnregisterServer"));
    ASSERT_NE(unreg, nullptr);
    ASSERT_EQ(unreg(), S_OK);
  }
}

std::string Libraries::Logs(const std::string& marker) const {
  // The libraries' loggers write from their own threads: wait (bounded) for the marker.
  std::string all;
  testing_support::WaitInFolder(
      folder_ + "/log",
      [&] {
        all.clear();
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder_ + "/log", ec)) all += testing_support::ReadFile(e.path().string());
        return marker.empty() || all.find(marker) != std::string::npos;
      },
      std::chrono::seconds(10));
  return all;
}

void Libraries::RemoveLoginFiles() const {
  std::error_code ec;
  fs::remove(folder_ + "/LoginInfo.dat", ec);
  fs::remove(folder_ + "/LoginInfoVey.dat", ec);
}

fakeplatform::LoginAccount Teacher() {
  fakeplatform::LoginAccount a;
  a.userId = "t1001";
  a.password = kTeacherPassword;
  a.userName = "张老师";
  a.userType = 1;
  a.userClass = 110210;
  a.gender = "女";
  a.gradeId = "G7";
  a.gradeName = "初中>初一";
  a.groupId = "TG1/TG2";
  a.groupName = "数学组/初一年级组";
  a.photoPath = "http://photos.example/t1001.png";
  a.preLoginTime = "2024-09-01 07:58:00";
  a.preLoginIp = "10.20.0.21";
  a.shortName = "zhang";
  a.sign = "Keep Going";
  a.schoolId = "S0001";
  a.schoolName = "示范实验学校";
  a.updateTime = "2024-08-30 12:00:00";
  a.subjectIds = "MA";
  a.subjectNames = "数学";
  a.loginInfo = "pc";
  a.globalGrade = "7";
  a.studyLevel = "junior";
  a.workPlaceId = "W07";
  a.workPlaceName = "考务办公室";
  a.contact = "13900000021";
  return a;
}

fakeplatform::LoginAccount Student() {
  fakeplatform::LoginAccount a;
  a.userId = "s2002";
  a.password = kStudentPassword;
  a.userName = "李同学";
  a.userType = 2;
  a.userClass = 0;
  a.gradeName = "初中>初二";
  a.schoolId = "S0001";
  a.workPlaceId = "W08";
  a.workPlaceName = "第八考场";
  a.contact = "13900000022";
  return a;
}

LoginServer::LoginServer(fakeplatform::LoginService::Layout layout) {
  service->AddAccount(Teacher());
  service->AddAccount(Student());
  service->SetLayout(layout);
  fakeplatform::RegisterLoginRoutes(server, service);
  EXPECT_TRUE(server.Start());
}

std::wstring LoginServer::Base() const { return W(server.BaseUrl()); }

size_t LoginServer::Count(const std::string& method) const {
  size_t n = 0;
  for (const auto& r : server.Journal()) n += r.Param("method") == method ? 1 : 0;
  return n;
}

void InApartment(const std::function<void()>& fn) {
  std::thread t([&] {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    {
      display::test::Session session;
      fn();
    }
    CoUninitialize();
  });
  t.join();
}

struct BroadcastRecorder::State {
  HWND window = nullptr;
  UINT loginSuccess = RegisterWindowMessageA("LoginSuccess");
  UINT tokenExpired = RegisterWindowMessageA("TokenExpired");
  std::vector<std::string> received;
};

BroadcastRecorder::BroadcastRecorder() : state_(std::make_shared<State>()) {
  std::weak_ptr<State> weak = state_;
  state_->window = display::test::CreateWindowForTest(
      L"broadcast recorder", RECT{0, 0, 10, 10}, nullptr,
      [weak](HWND, UINT msg, WPARAM, LPARAM, LRESULT* result) {
        auto s = weak.lock();
        if (!s || (msg != s->loginSuccess && msg != s->tokenExpired)) return false;
        s->received.push_back(msg == s->loginSuccess ? "LoginSuccess" : "TokenExpired");
        *result = 0;
        return true;
      },
      0);
}

BroadcastRecorder::~BroadcastRecorder() {
  if (IsWindow(state_->window)) DestroyWindow(state_->window);
}

std::vector<std::string> BroadcastRecorder::Take() {
  display::test::PumpUntilIdle();
  std::vector<std::string> out;
  out.swap(state_->received);
  return out;
}

std::string MachineAdapter() {
  const std::wstring mac = login::GetMacAddress();
  return login::IsNoAdapterAddress(mac) ? std::string() : U8(mac);
}

}  // namespace logintest
