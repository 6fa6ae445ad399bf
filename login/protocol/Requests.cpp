#include "login/protocol/Requests.h"

#include "login/protocol/Encoding.h"

namespace login {
namespace {

std::wstring Method(const std::wstring& base, const wchar_t* method) {
  return base + kServicePath + L"?method=" + method + L"&DataType=string&params=";
}

}  // namespace

std::wstring LoginRequest(const std::wstring& base, const LoginFields& f) {
  return Method(base, L"Login") + EncodeUriComponent(f.userId) + L"|" + EncodeUriComponent(f.transformedPassword) +
         L"|" + f.sysId + L"|2|" + EncodeUriComponent(f.localIp) + L"|" + EncodeUriComponent(f.adapterAddress) + L"|" +
         EncodeUriComponent(f.osText);
}

std::wstring TokenCheckRequest(const std::wstring& base, const std::wstring& sysId, const std::wstring& token) {
  return Method(base, L"TokenCheck") + sysId + L"&token=" + EncodeUriComponent(token);
}

std::wstring LogoutRequest(const std::wstring& base, const std::wstring& sysId, const std::wstring& token) {
  return Method(base, L"Logout") + sysId + L"&token=" + EncodeUriComponent(token);
}

std::wstring GetUserInfoRequest(const std::wstring& base, const std::wstring& sysId, const std::wstring& token) {
  return Method(base, L"GetUserInfo") + sysId + L"&Token=" + EncodeUriComponent(token);
}

std::wstring GetTokenByMacRequest(const std::wstring& base, const std::wstring& adapterAddress) {
  return Method(base, L"GetTokenByMac") + EncodeUriComponent(adapterAddress);
}

std::wstring ProbeRequest(const std::wstring& base) { return base + kServicePath; }

std::wstring WithRandom(const std::wstring& address, int number) {
  return address + (address.find(L'?') == std::wstring::npos ? L"?rnd=" : L"&rnd=") + std::to_wstring(number);
}

}  // namespace login
