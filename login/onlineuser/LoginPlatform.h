// What the login class needs of its surroundings beyond the network: the login-state
// broadcasts, the token timer on the owning thread, the clock, the message box, the library's
// own folder and its log. The library uses the system's (SystemPlatform); tests give their own.
#pragma once

#include <string>

#include "login/onlineuser/LoginState.h"

namespace login {

class LoginSession;

class LoginPlatform {
 public:
  virtual ~LoginPlatform() = default;
  // Announces "LoginSuccess" or "TokenExpired" to every application's top-level windows.
  virtual void Broadcast(const char* message) = 0;
  // Enables or disables the apartment's 60 s token timer; each tick of it runs
  // LoginSession::OnTimerTick on the owning thread.
  virtual void SetTokenTimer(LoginBase& base, bool enabled) = 0;
  virtual SYSTEMTIME LocalTime() = 0;
  // A modal box with an OK button and no icon, on the calling thread.
  virtual void ShowMessage(const std::wstring& text) = 0;
  // The folder of the library's own file (the login file and the log live there).
  virtual std::string LibraryFolder() = 0;
  // One log line at a level (3 error, 6 information); never given a token or a password.
  virtual void Log(int level, const std::string& line) = 0;
};

// The system's services for the build: broadcasts and the timer of the Win32 layer, the
// library's log files "log/<logName>_<level>.log" beside it.
LoginPlatform& SystemPlatform(const BuildFlavor& flavor);

// The calling thread's login state (one per apartment, for as long as the library is loaded).
LoginBase& CurrentLoginBase();

}  // namespace login
