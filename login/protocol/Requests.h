// The addresses of the login service's requests. `base` is the service's base address ending
// with "/"; every value a caller or the machine supplies is URI-component encoded, so a "|"
// or "&" in it never breaks the request apart. The system id and the fixed "2" go as they are.
#pragma once

#include <string>

namespace login {

constexpr const wchar_t* kServicePath = L"UserMgr/Login/Api/Login.ashx";

struct LoginFields {
  std::wstring userId;
  std::wstring transformedPassword;
  std::wstring sysId;
  std::wstring localIp;
  std::wstring adapterAddress;
  std::wstring osText;
};

std::wstring LoginRequest(const std::wstring& base, const LoginFields& fields);
std::wstring TokenCheckRequest(const std::wstring& base, const std::wstring& sysId, const std::wstring& token);
std::wstring LogoutRequest(const std::wstring& base, const std::wstring& sysId, const std::wstring& token);
std::wstring GetUserInfoRequest(const std::wstring& base, const std::wstring& sysId, const std::wstring& token);
std::wstring GetTokenByMacRequest(const std::wstring& base, const std::wstring& adapterAddress);
// The service path alone, for the probe.
std::wstring ProbeRequest(const std::wstring& base);

// "?rnd=" or (when the address already has a query) "&rnd=", then the number.
std::wstring WithRandom(const std::wstring& address, int number);

}  // namespace login
