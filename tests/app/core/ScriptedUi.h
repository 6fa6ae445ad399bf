// The windows of the sign-in roads, scripted: the login window answers with what `login`
// does, the address window with `address`; message boxes are recorded.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/core/LoginForm.h"
#include "app/core/SignIn.h"

namespace apptest {

struct ScriptedUi : app::SignInUi {
  std::function<int(tagUSER_INFO&)> login = [](tagUSER_INFO&) { return 2; };
  std::function<int()> address = [] { return 2; };
  std::vector<std::wstring> messages;
  int loginWindows = 0;
  int addressWindows = 0;

  int RunLoginWindow(tagUSER_INFO& info) override {
    ++loginWindows;
    return login(info);
  }
  int RunAddressWindow() override {
    ++addressWindows;
    return address();
  }
  void ShowMessage(const std::wstring& text) override { messages.push_back(text); }

  // A login window in which the user signs in with this account.
  void SignInWith(const std::wstring& user, const std::wstring& password) {
    login = [user, password](tagUSER_INFO& info) {
      return app::SubmitSignIn(user, password, info, nullptr).kind == app::SignInOutcome::kAccepted ? 1 : 2;
    };
  }
};

}  // namespace apptest
