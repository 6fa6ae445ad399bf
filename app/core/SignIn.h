// The two sign-in roads of the start-up: the command line the platform starts the program
// with (token, host, identity code, start module), and the interactive road (stored platform
// addresses or the platform-address window, then the login class's user already online or the
// login window). The windows are reached through SignInUi, so the roads run with stand-ins.
//
// Whatever road signs the user in, the user's token ends up in the session (Token), so the
// periodic token check and the identity calls check the login in use; a command-line token
// the login class refused is dropped and never sent again.
#pragma once

#include <string>

#include "session/global_singleton.h"

namespace app {

class SignInUi {
 public:
  virtual ~SignInUi() = default;
  // Runs the login window on the record; its modal result (1: signed in).
  virtual int RunLoginWindow(tagUSER_INFO& info) = 0;
  // Runs the platform-address window; its modal result (1: addresses stored).
  virtual int RunAddressWindow() = 0;
  // The message box without owner and with the caption "提示".
  virtual void ShowMessage(const std::wstring& text) = 0;
};

// The command-line road. False when the program must end.
bool Login(tagUSER_INFO& model, const std::wstring& commandLine, SignInUi& ui);
// Splits the scheme-less command line, stores its fields and signs in with the token.
bool ParseCommandLine(const std::wstring& line, tagUSER_INFO& model, SignInUi& ui);
// The base address from the host, the API and live servers from the discovery; stores them.
bool ResolvePlatformAddresses(std::wstring& host);
bool LoginByToken(tagUSER_INFO& model, const std::wstring& token, SignInUi& ui);

// The interactive road: the addresses, then the sign-in.
bool LoadBaseAddresses(SignInUi& ui);
bool LoginFromLocalMachine_Sch(tagUSER_INFO& model, SignInUi& ui);

}  // namespace app
