#include "app/core/Account.h"

#include <cstring>

#include "CommonTools/Config.h"
#include "CommonTools/Hash.h"
#include "CommonTools/LogHelper.h"
#include "CommonTools/Text.h"
#include "platform/win32/dpapi.h"

namespace app {

namespace {

bool Seal(const std::string& plain, std::string* sealed) {
  DATA_BLOB in;
  in.cbData = static_cast<DWORD>(plain.size());
  in.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()));
  DATA_BLOB out;
  if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return false;
  sealed->assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
  LocalFree(out.pbData);
  return true;
}

bool Open(const std::string& sealed, std::string* plain) {
  DATA_BLOB in;
  in.cbData = static_cast<DWORD>(sealed.size());
  in.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(sealed.data()));
  DATA_BLOB out;
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return false;
  plain->assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
  // The opened password does not linger in freed memory.
  std::memset(out.pbData, 0, out.cbData);
  LocalFree(out.pbData);
  return true;
}

}  // namespace

void SaveRememberedAccount(const std::wstring& userId, const std::wstring& password, bool remember) {
  bool failed = false;
  std::string id;
  if (!CommonTools::Base64Encode(id, CommonTools::WStringToString(userId))) failed = !userId.empty();
  std::string pwd;
  if (remember) {
    std::string sealed;
    if (!Seal(CommonTools::WStringToString(password), &sealed) || !CommonTools::Base64Encode(pwd, sealed)) {
      pwd.clear();
      failed = true;
    }
  }
  if (failed) CommonTools::log_helper::write(2, "账号信息加密失败...");
  const bool idOk = CommonTools::WriteConfigValue(L"LoginInfo", L"Secret_ID", CommonTools::StringToWString(id));
  const bool pwdOk = CommonTools::WriteConfigValue(L"LoginInfo", L"Secret_PWD", CommonTools::StringToWString(pwd));
  if (!idOk || !pwdOk) CommonTools::log_helper::write(2, "将加密后的账号信息写入注册表失败...");
}

bool LoadRememberedAccount(std::wstring* userId, std::wstring* password) {
  const std::string id = CommonTools::WStringToString(CommonTools::ReadConfigValue(L"LoginInfo", L"Secret_ID"));
  const std::string pwd = CommonTools::WStringToString(CommonTools::ReadConfigValue(L"LoginInfo", L"Secret_PWD"));
  if (id.empty() && pwd.empty()) {
    CommonTools::log_helper::write(2, "读取加密的用户信息失败...");
    return false;
  }
  std::string plainId, sealed, plainPwd;
  const bool idOpened = CommonTools::Base64Decode(plainId, id) && !plainId.empty();
  const bool pwdOpened = CommonTools::Base64Decode(sealed, pwd) && Open(sealed, &plainPwd) && !plainPwd.empty();
  if (!idOpened && !pwdOpened) {
    CommonTools::log_helper::write(2, "解密读取的用户信息失败...");
    return false;
  }
  *userId = idOpened ? CommonTools::StringToWString(plainId) : std::wstring();
  *password = pwdOpened ? CommonTools::StringToWString(plainPwd) : std::wstring();
  std::fill(plainPwd.begin(), plainPwd.end(), '\0');
  return true;
}

}  // namespace app
