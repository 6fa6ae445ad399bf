// Shared set-up of the login library tests: the built libraries copied into a folder of their
// own (their login files and logs land beside them), a per-user COM registration in a temporary
// configuration folder, a login service on a local server, and fresh apartments.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testing/fakeplatform/FakePlatform.h"
#include "testing/fakeplatform/LoginService.h"
#include "testing/support/TempDir.h"

namespace logintest {

class Libraries {
 public:
  // Made once per test program; XDG_CONFIG_HOME points into its folder from then on.
  static Libraries& Get();

  const std::string& folder() const { return folder_; }  // where the libraries live
  std::string File(const std::string& name) const { return folder_ + "/" + name; }
  void* keyloft() const { return keyloft_; }
  void* keymere() const { return keymere_; }
  void* gatewell() const { return gatewell_; }

  // DllRegisterServer / DllUnregisterServer of both builds.
  void RegisterBoth();
  void UnregisterBoth();
  // Every log line the libraries wrote so far (waits until `marker` shows, when given).
  std::string Logs(const std::string& marker = std::string()) const;
  // Removes the login files, so a test starts without one.
  void RemoveLoginFiles() const;

 private:
  Libraries();
  testing_support::TempDir dir_;
  std::string folder_;
  void* keyloft_ = nullptr;
  void* keymere_ = nullptr;
  void* gatewell_ = nullptr;
};

// A login service on its own local server.
struct LoginServer {
  explicit LoginServer(fakeplatform::LoginService::Layout layout = fakeplatform::LoginService::Layout::kCampus);
  std::wstring Base() const;  // "http://127.0.0.1:<port>/"
  // Requests of one method (the probe has none) since the last ClearJournal.
  size_t Count(const std::string& method) const;

  fakeplatform::Server server;
  std::shared_ptr<fakeplatform::LoginService> service = std::make_shared<fakeplatform::LoginService>();
};

// Two accounts every service knows: "t1001" (张老师, teacher) and "s2002" (李同学, student).
fakeplatform::LoginAccount Teacher();
fakeplatform::LoginAccount Student();
constexpr const char* kTeacherPassword = "Pa55|word&中";
constexpr const char* kStudentPassword = "s2002pass";

// Runs fn on a new thread in a single-threaded apartment (so with a fresh login state) that
// has the display test session (headless, virtual clock), and waits for it.
void InApartment(const std::function<void()>& fn);

// Records the login-state broadcasts that reach a top-level window of the calling thread.
class BroadcastRecorder {
 public:
  BroadcastRecorder();
  ~BroadcastRecorder();
  // Handles what is pending and returns the names received since the last call.
  std::vector<std::string> Take();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The adapter address the libraries report for this machine ("" when it has none).
std::string MachineAdapter();

std::wstring W(const std::string& utf8);
std::string U8(const std::wstring& wide);

}  // namespace logintest
