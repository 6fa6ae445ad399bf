// The login class's operations on one apartment's state. Every operation reports failure
// through its result only; none throws. Requests are synchronous and block the calling thread.
#pragma once

#include <string>

#include "login/onlineuser/LoginPlatform.h"
#include "login/onlineuser/LoginState.h"

namespace login {

constexpr const char* kLoginSuccessMessage = "LoginSuccess";
constexpr const char* kTokenExpiredMessage = "TokenExpired";

class LoginSession {
 public:
  LoginSession(LoginBase& base, const BuildFlavor& flavor, LoginPlatform& platform)
      : b_(base), flavor_(flavor), platform_(platform) {}

  // Trims the address (written back), probes the service, stores address and system id and
  // takes over the login the platform knows for this machine, if any.
  bool InitDLL(std::wstring& address, const std::wstring& sysId);
  bool OnlineUserCheck() { return CheckToken(); }
  // Signs in with a token handed to the program: true when it is valid, the properties then
  // holding its user.
  bool CheckTokenByBS(const std::wstring& token);
  // "code|text": "1|<token>" on success. With transformed == false the password is replaced by
  // its transform (written back into `password`).
  std::wstring DoNoWinLogin(const std::wstring& userId, std::wstring& password, bool transformed);
  bool ReLogin();
  bool Logout();
  // One tick of the token timer.
  void OnTimerTick();

  bool CheckToken();
  bool FetchUserInfo();

 private:
  std::wstring GetTokenByMac();
  std::wstring LoginByPassword(const std::wstring& userId, std::wstring& password, bool transformed);
  bool SaveLoginInfo();
  bool ReLoginFromFile();
  bool LogoutSession();
  void SetServerAddress(const std::wstring& address);
  // Reads user information for `token` and commits it; false leaves every field as it was.
  bool FetchUserInfoFor(const std::wstring& token);
  std::wstring SendLogin(const std::wstring& userId, const std::wstring& transformedPassword);
  std::string LoginFilePath();
  void StartTokenTimer();
  void StopTokenTimer();
  void Log(int level, const std::string& line);

  LoginBase& b_;
  const BuildFlavor& flavor_;
  LoginPlatform& platform_;
};

}  // namespace login
