// What the platform-address window does when the user confirms a typed host: the base
// address, the monitoring API's address from the discovery, the check that its host
// resolves, and storing both with the default save folders.
#pragma once

#include <string>

namespace app {

enum class AddressConfirm {
  kIgnored,     // nothing typed (blanks only): nothing happens
  kNoAddress,   // the discovery named no address: the window shows its hint
  kUnresolved,  // the address's host does not resolve (logged)
  kStored,      // stored in the session and "Config.ini": the window closes with 1
};

// `outsideTicked` is the state of the outside-school box, or nullptr when the skin has none
// (then nothing is asked and the address stays empty).
AddressConfirm ConfirmPlatformAddress(const std::wstring& typed, const bool* outsideTicked);

// The typed text without trailing carriage returns, then trailing blanks, then leading blanks.
std::wstring TrimTypedAddress(const std::wstring& typed);

}  // namespace app
