// What the login window does with a typed account once both fields hold text: ask the chosen
// back-end, check the token it answers, fill the caller's record, remember the account when
// asked, and refuse students and parents.
#pragma once

#include <string>

#include "session/global_singleton.h"

namespace app {

// Splits a login answer "code|message": the code is the decimal number at the start of the
// part before the first "|" (0 when there is none), the message the part after it (the whole
// answer when there is no "|").
void SplitLoginAnswer(const std::string& answer, int* code, std::string* message);

// The plug-in back-end is chosen when the login mode has the bit of 4.
bool UsesEduBackend();

struct SignInOutcome {
  enum Kind {
    kAccepted,     // the window closes with 1
    kRefused,      // the back-end's message goes under the form
    kUnconfirmed,  // the token was not confirmed: "验证失败"
    kNoRights,     // student or parent, signed out again: "没有权限"
  };
  Kind kind = kRefused;
  std::wstring message;  // kRefused: the back-end's message
};

// `remember` is the state of the remember box, or nullptr when the skin has none (nothing is
// saved then).
SignInOutcome SubmitSignIn(const std::wstring& userId, const std::wstring& password, tagUSER_INFO& info,
                           const bool* remember);

}  // namespace app
