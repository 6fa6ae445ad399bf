#include "login/protocol/Password.h"

#include "CommonTools/Hash.h"
#include "platform/win32/text.h"

namespace login {

std::wstring HashPassword(const std::wstring& password) {
  if (password.find_first_not_of(L" \t\r\n") == std::wstring::npos) return {};
  const std::string utf8 = win32::WideToUtf8(password);
  bool ok = false;
  const std::string gbk = win32::ConvertCharset(utf8, "UTF-8", "GBK", &ok);
  // Characters GBK lacks are dropped by the conversion: a round trip tells.
  if (!ok || win32::ConvertCharset(gbk, "GBK", "UTF-8") != utf8) return {};
  return win32::Utf8ToWide(CommonTools::ReversedMd5Hex(gbk));
}

}  // namespace login
