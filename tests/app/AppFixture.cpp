#include "tests/app/AppFixture.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "CommonTools/Config.h"
#include "CommonTools/Text.h"
#include "app/core/LoginBackend.h"
#include "platform/com/runtime.h"
#include "platform/display/test_api.h"
#include "platform/win32/module.h"

namespace apptest {

namespace fs = std::filesystem;

Libraries& Libraries::Get() {
  static Libraries* libraries = new Libraries;  // for the whole program, like the libraries
  return *libraries;
}

Libraries::Libraries() : folder_(dir_.path() + "/lib") {
  fs::create_directories(folder_);
  ::setenv("XDG_CONFIG_HOME", configHome().c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (dir_.path() + "/run").c_str(), 1);
  fs::create_directories(dir_.path() + "/run");
  for (const char* built : {KEYLOFT_LIBRARY, KEYMERE_LIBRARY, GATEWELL_LIBRARY}) {
    const std::string copy = folder_ + "/" + fs::path(built).filename().string();
    fs::copy_file(built, copy, fs::copy_options::overwrite_existing);
  }
  // Registering writes the per-user class records; the libraries are loaded from the copies.
  for (const char* name : {"libkeyloft.so", "libkeymere.so"}) {
    void* lib = ::dlopen(File(name).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      ADD_FAILURE() << ::dlerror();
      continue;
    }
    auto reg = reinterpret_cast<HRESULT (*)()>(::dlsym(lib, "DllRegisterServer"));
    EXPECT_TRUE(reg && reg() == S_OK) << name;
  }
}

World::World() {
  Libraries::Get();
  programDir_ = dir.path() + "/prog";
  fs::create_directories(programDir_);
  win32::SetProgramDirForTesting(CommonTools::StringToWString(programDir_));
  fakeplatform::RegisterSchoolRoutes(server, school);
  EXPECT_TRUE(server.Start());
  ResetSession();
}

World::~World() {
  server.Stop();
  win32::SetProgramDirForTesting(L"");
  ResetSession();
}

std::string World::Host() const { return "127.0.0.1:" + std::to_string(server.port()); }

std::wstring World::CommandLine(const std::string& token, const std::string& module,
                                const std::string& identity) const {
  return CommonTools::StringToWString("\"Sentrella://" + token + "$" + Host() + "$" + identity + "$" + module);
}

void World::StoreAddresses() const {
  CommonTools::WriteConfigValue(L"LoginInfo", L"TZBaseAddr", CommonTools::StringToWString(Base()));
  CommonTools::WriteConfigValue(L"LoginInfo", L"ServerAddr", CommonTools::StringToWString(Base() + "m10/"));
}

std::string World::TokenOf(const std::string& userId) const {
  std::lock_guard<std::mutex> lock(school->mutex);
  for (const auto& u : school->users) {
    if (u.id == userId) return u.token;
  }
  return std::string();
}

global_singleton& Session() { return boost::serialization::singleton<global_singleton>::get_mutable_instance(); }

void ResetSession() {
  global_singleton& s = Session();
  s.MainFrame = nullptr;
  s.ComLoginReady = false;
  for (SessionText* t : {&s.BaseAddr, &s.ServerAddr, &s.LiveServerAddr, &s.IdentityCode, &s.IdentityName, &s.Token}) {
    t->clear();
  }
  s.LoginMode = 0;
  s.StartModule = 4;
  s.PlaySound = 0;
  s.FullScreenPlay = 0;
  s.OutsideSchool = false;
  for (SessionText* t : {&CurrentUserName, &CurrentUserID, &CurrentToken, &CanteenServerAddr}) t->clear();
}

void OnUiThread(const std::function<void()>& fn) {
  std::thread ui([&] {
    OleInitialize(nullptr);
    {
      display::test::Session display;
      fn();
      LoginBackend::Instance().ReleaseCom();
      LoginBackend::Instance().FreeEduPlugin();
      Session().ComLoginReady = false;
    }
    OleUninitialize();
  });
  ui.join();
}

}  // namespace apptest
