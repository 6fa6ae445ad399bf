// The result texts the login libraries produce themselves: a code, "|" and a message.
#pragma once

namespace login {

constexpr const wchar_t* kResultEmptyAccount = L"-1|登录账号不可为空！";
constexpr const wchar_t* kResultEmptyPassword = L"-2|登录密码不可为空！";
constexpr const wchar_t* kResultNetworkError = L"0|网络异常！";
constexpr const wchar_t* kResultServiceError = L"0|服务器异常！";
constexpr const wchar_t* kResultCodeSuccess = L"1";

}  // namespace login
