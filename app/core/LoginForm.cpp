#include "app/core/LoginForm.h"

#include <cstdlib>

#include "CommonTools/Text.h"
#include "app/core/Account.h"
#include "app/core/LoginBackend.h"

namespace app {

void SplitLoginAnswer(const std::string& answer, int* code, std::string* message) {
  const size_t bar = answer.find('|');
  const std::string head = bar == std::string::npos ? answer : answer.substr(0, bar);
  *code = std::atoi(head.c_str());
  *message = bar == std::string::npos ? answer : answer.substr(bar + 1);
}

bool UsesEduBackend() {
  return (boost::serialization::singleton<global_singleton>::get_const_instance().LoginMode & 4) != 0;
}

SignInOutcome SubmitSignIn(const std::wstring& userId, const std::wstring& password, tagUSER_INFO& info,
                           const bool* remember) {
  LoginBackend& backend = LoginBackend::Instance();
  const bool edu = UsesEduBackend();
  const std::string answer = edu ? backend.EduLogin(userId, password) : backend.ComLogin(userId, password);
  int code = 0;
  std::string message;
  SplitLoginAnswer(answer, &code, &message);
  SignInOutcome outcome;
  if (code != 1) {
    outcome.kind = SignInOutcome::kRefused;
    outcome.message = CommonTools::StringToWString(message);
    return outcome;
  }
  const bool confirmed = edu ? backend.EduCheckToken(message, &info) : backend.ComCheckToken(message, &info);
  if (!confirmed) {
    outcome.kind = SignInOutcome::kUnconfirmed;
    return outcome;
  }
  if (remember) SaveRememberedAccount(userId, password, *remember);
  if (info.UserType == 2 || info.UserType == 3) {
    if (edu) {
      backend.EduLogout();
    } else {
      backend.ComLogout();
    }
    outcome.kind = SignInOutcome::kNoRights;
    return outcome;
  }
  outcome.kind = SignInOutcome::kAccepted;
  return outcome;
}

}  // namespace app
