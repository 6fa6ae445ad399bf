// The two login back-ends of the main program, held by one process-wide object: the login
// class OnlineUser of Keyloft, created by its ProgID and driven through `_OnlineUser`, and the
// education-bureau plug-in Gatewell, whose exports are bound by name. The session's LoginMode
// chooses between them (see SignIn.h and LoginForm.h).
//
// All calls come from the user-interface thread.
#pragma once

#include <string>

#include "session/global_singleton.h"
#include "login/typelib/KeyloftCom.h"
#include "platform/win32/library.h"

class LoginBackend {
 public:
  static LoginBackend& Instance();

  // Results of InitComLogin.
  enum { kComReady = 0, kComNotRegistered = 1, kComNotCreated = 2, kComNotInitialised = 3 };

  // Creates the login class and initialises it with the session's base address for "M10".
  // A class held from an earlier call is released first.
  int InitComLogin();
  bool HasCom() const { return online_ != nullptr; }
  // Whether the login class knows a user already signed in on this machine (false without
  // the class or when the call fails).
  bool ComOnlineUserCheck();
  // The class's answer "code|text" to a sign-in; empty without the class or on failure.
  std::string ComLogin(const std::wstring& userId, const std::wstring& password);
  // Checks the token with the class; on success fills the user's copies beside the session
  // and the record. An empty token asks nothing.
  bool ComCheckToken(const std::string& token, tagUSER_INFO* info);
  // Fills the user's copies and the record from the user the class holds.
  bool ComFillUserInfo(tagUSER_INFO* info);
  void ComLogout();
  // Lets go of the login class (after a logout).
  void ReleaseCom();

  // The plug-in. Loads the library (a name without "/" is looked for beside the program first)
  // and initialises it with the platform's base address; true when it is ready.
  bool LoadEduPlugin(const std::wstring& file, const std::string& baseAddr);
  bool HasEduPlugin() const { return plugin_ != nullptr; }
  std::string EduLogin(const std::wstring& userId, const std::wstring& password);
  bool EduCheckToken(const std::string& token, tagUSER_INFO* info);
  void EduLogout();
  // Ends the plug-in's login object and unloads it (nothing without one).
  void FreeEduPlugin();

  // Replaces the plug-in module (tests hand in a library of their own); the module is taken
  // over and freed by FreeEduPlugin.
  void SetEduPluginModule(HMODULE module) { plugin_ = module; }

 private:
  LoginBackend() = default;
  FARPROC Export(const char* name) const;

  KeyloftCom::_OnlineUser* online_ = nullptr;
  HMODULE plugin_ = nullptr;
};

// Reads the plug-in's user JSON ("UserID", "UserName", "UserType", "PhotoUrl", "Token") into the
// record. False when it does not parse or a member has the wrong kind (members read before
// that one keep their new values).
bool EDU_ParseJsonData_UserInfo(const char* json, tagUSER_INFO* info);

// The plug-in's user JSON with the value of its "Token" member left out, for the log.
std::string UserJsonForLog(const std::string& json);
