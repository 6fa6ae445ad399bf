// The login service's replies as any peer could send them: every reader takes any text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "login/protocol/Encoding.h"
#include "login/protocol/Replies.h"
#include "platform/win32/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring reply = win32::Utf8ToWide(std::string(reinterpret_cast<const char*>(data), size));
  const login::LoginOutcome o = login::ReadLoginReply(reply);
  if (o.kind == login::LoginOutcome::Kind::kAnswered && o.code.size() != 1) __builtin_trap();
  login::ReadConfirmation(reply);
  if (login::ReadTokenByMac(reply).size() > reply.size()) __builtin_trap();
  for (login::UserInfoLayout layout : {login::UserInfoLayout::kCampus, login::UserInfoLayout::kExam}) {
    login::UserInfo u;
    std::wstring why;
    if (login::ReadUserInfo(reply, layout, &u, &why) != login::UserInfoStatus::kRead && why.empty()) __builtin_trap();
  }
  std::wstring decoded;
  if (login::DecodeUriComponent(reply, &decoded) && decoded.size() > reply.size()) __builtin_trap();
  return 0;
}
