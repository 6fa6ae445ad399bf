// The account the login window remembers in "Config.ini" (section LoginInfo): the user id as
// Base64 in Secret_ID, and, only when asked to remember it, the password sealed for the
// current user with the data-protection service, as Base64 in Secret_PWD. The password is
// never stored in the clear: when it cannot be sealed it is not remembered at all.
#pragma once

#include <string>

namespace app {

// Saves the account. Faults only reach the queued log; the sign-in goes on regardless.
void SaveRememberedAccount(const std::wstring& userId, const std::wstring& password, bool remember);

// Loads the account; false when nothing loads. A value that does not open (another user's
// sealed password, a damaged text) comes back empty while the other one loads.
bool LoadRememberedAccount(std::wstring* userId, std::wstring* password);

}  // namespace app
