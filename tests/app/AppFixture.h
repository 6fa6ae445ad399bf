// Shared set-up of the main program's tests: a program folder of its own ("Config.ini", "res",
// logs), the login libraries copied into a folder and registered for this user (once per test
// program, in a private configuration folder), and the demo school on a local platform.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "session/global_singleton.h"
#include "testing/fakeplatform/DemoSchool.h"
#include "testing/fakeplatform/FakePlatform.h"
#include "testing/support/TempDir.h"

namespace apptest {

// The demo school's accounts (DemoSchool / LoginService): an administrator and a canteen
// manager (user type 0, modules M10002 and M10004 / M10004), a teacher (type 1, M10002 only)
// and a guest counted as a student (type 2). Every password is "Demo@2024".
constexpr const char* kAdmin = "admin01";
constexpr const char* kAdminToken = "tk-admin01-7f3a9c";
constexpr const char* kTeacher = "teacher01";
constexpr const char* kTeacherToken = "tk-teacher01-c4d0e2";
constexpr const char* kCanteen = "canteen01";
constexpr const char* kGuest = "guest01";
constexpr const char* kPassword = "Demo@2024";

// The login libraries, copied and registered once per test program. XDG_CONFIG_HOME points
// into a private folder from the first use on.
class Libraries {
 public:
  static Libraries& Get();
  const std::string& folder() const { return folder_; }
  std::string File(const std::string& name) const { return folder_ + "/" + name; }
  std::string configHome() const { return dir_.path() + "/config"; }

 private:
  Libraries();
  testing_support::TempDir dir_;
  std::string folder_;
};

// One test's world: a fresh program folder, a fresh session, the demo school on a local
// platform.
class World {
 public:
  World();
  ~World();

  const std::string& programDir() const { return programDir_; }
  std::string ProgramFile(const std::string& name) const { return programDir_ + "/" + name; }
  // "127.0.0.1:<port>" as the platform's command line names the host.
  std::string Host() const;
  // The platform's base address, "http://127.0.0.1:<port>/".
  std::string Base() const { return server.BaseUrl(); }
  // The command line the platform starts the program with.
  std::wstring CommandLine(const std::string& token, const std::string& module = "4",
                           const std::string& identity = "IC1001") const;
  // Stores the platform's addresses in "Config.ini" as the address window does.
  void StoreAddresses() const;
  // The token the demo school holds for a user now ("" when signed out).
  std::string TokenOf(const std::string& userId) const;

  testing_support::TempDir dir;
  std::shared_ptr<fakeplatform::DemoSchool> school = std::make_shared<fakeplatform::DemoSchool>();
  fakeplatform::Server server;

 private:
  std::string programDir_;
};

global_singleton& Session();
// Back to the session of a program that just started.
void ResetSession();

// Runs fn on a new thread in a single-threaded apartment with the display test session
// (headless, virtual clock), as the program's user-interface thread, and waits for it. The
// login back-end lets go of its class afterwards.
void OnUiThread(const std::function<void()>& fn);

}  // namespace apptest
