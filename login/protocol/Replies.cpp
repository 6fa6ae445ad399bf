#include "login/protocol/Replies.h"

#include <cerrno>
#include <cstdlib>
#include <cwchar>

#include "login/protocol/Encoding.h"
#include "login/protocol/ResultTexts.h"

namespace login {
namespace {

struct Parts {
  wchar_t status = 0;           // 0 when the first record is empty
  std::optional<std::wstring> data;  // absent without a second record
};

Parts Split(const std::wstring& reply) {
  Parts p;
  const std::vector<std::wstring> records = SplitRecords(LowerReply(reply));
  if (!records.empty() && !records[0].empty()) p.status = records[0].back();
  if (records.size() > 1) {
    const std::wstring& second = records[1];
    p.data = second.empty() ? std::wstring() : second.substr(0, second.size() - 1);
  }
  return p;
}

std::vector<std::wstring> SplitFields(const std::wstring& data) {
  std::vector<std::wstring> fields;
  size_t start = 0;
  for (;;) {
    const size_t comma = data.find(L',', start);
    fields.push_back(data.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start));
    if (comma == std::wstring::npos) return fields;
    start = comma + 1;
  }
}

// An optional sign and decimal digits, within [lo, hi].
bool ToInt(const std::wstring& text, long lo, long hi, int32_t* out) {
  if (text.empty() || text.size() > 12) return false;
  size_t i = (text[0] == L'-' || text[0] == L'+') ? 1 : 0;
  if (i == text.size()) return false;
  for (size_t k = i; k < text.size(); ++k) {
    if (text[k] < L'0' || text[k] > L'9') return false;
  }
  errno = 0;
  const long v = std::wcstol(text.c_str(), nullptr, 10);
  if (errno != 0 || v < lo || v > hi) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

std::wstring AsciiUpper(std::wstring s) {
  for (wchar_t& c : s) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return s;
}

}  // namespace

std::wstring LowerReply(std::wstring_view reply) {
  std::wstring out(reply);
  for (wchar_t& c : out) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return out;
}

std::vector<std::wstring> SplitRecords(std::wstring_view reply) {
  static constexpr std::wstring_view kSeparator = L"},{";
  std::vector<std::wstring> records;
  size_t start = 0;
  for (;;) {
    const size_t at = reply.find(kSeparator, start);
    records.emplace_back(reply.substr(start, at == std::wstring_view::npos ? std::wstring_view::npos : at - start));
    if (at == std::wstring_view::npos) return records;
    start = at + kSeparator.size();
  }
}

std::wstring LoginOutcome::ResultText() const {
  switch (kind) {
    case Kind::kNoAnswer:
      return kResultNetworkError;
    case Kind::kServiceError:
      return kResultServiceError;
    case Kind::kUnreadable:
      return L"0|" + failure;
    case Kind::kAnswered:
      break;
  }
  return code + L"|" + text;
}

LoginOutcome ReadLoginReply(const std::wstring& reply) {
  LoginOutcome o;
  if (reply.empty()) return o;
  const Parts p = Split(reply);
  if (p.status != L'0') {
    o.kind = LoginOutcome::Kind::kServiceError;
    return o;
  }
  o.kind = LoginOutcome::Kind::kUnreadable;
  if (!p.data || p.data->empty()) {
    o.failure = L"登录返回数据不完整";
    return o;
  }
  std::wstring text;
  if (!DecodeUriComponent(p.data->size() > 2 ? std::wstring_view(*p.data).substr(2) : std::wstring_view(), &text)) {
    o.failure = L"登录返回信息无法解码";
    return o;
  }
  o.kind = LoginOutcome::Kind::kAnswered;
  o.code = p.data->substr(0, 1);
  o.text = std::move(text);
  return o;
}

bool ReadConfirmation(const std::wstring& reply) {
  return !reply.empty() && LowerReply(reply).find(L"true") != std::wstring::npos;
}

std::wstring ReadTokenByMac(const std::wstring& reply) {
  if (reply.empty()) return {};
  const Parts p = Split(reply);
  return p.status == L'0' && p.data ? *p.data : std::wstring();
}

UserInfoStatus ReadUserInfo(const std::wstring& reply, UserInfoLayout layout, UserInfo* out, std::wstring* failure) {
  auto fail = [&](UserInfoStatus status, std::wstring why) {
    if (failure) *failure = std::move(why);
    return status;
  };
  auto malformed = [&](std::wstring why) { return fail(UserInfoStatus::kMalformed, std::move(why)); };
  if (reply.empty()) return fail(UserInfoStatus::kRefused, L"用户信息获取失败：无返回");
  const Parts p = Split(reply);
  if (p.status != L'0') return fail(UserInfoStatus::kRefused, L"用户信息获取失败：服务器异常");
  const std::vector<std::wstring> raw = p.data ? SplitFields(*p.data) : std::vector<std::wstring>();
  const size_t needed = layout == UserInfoLayout::kCampus ? 19 : 9;
  const size_t used = layout == UserInfoLayout::kCampus ? 22 : 9;
  if (raw.size() < needed) {
    return malformed(L"用户信息不完整：" + std::to_wstring(raw.size()) + L"项，至少需要" + std::to_wstring(needed) + L"项");
  }
  std::vector<std::wstring> f(raw.size() < used ? raw.size() : used);
  for (size_t i = 0; i < f.size(); ++i) {
    if (!DecodeUriComponent(raw[i], &f[i])) return malformed(L"用户信息第" + std::to_wstring(i + 1) + L"项无法解码");
  }
  std::wstring badNumber;
  auto number = [&](size_t i, long lo, long hi, int32_t* v) {
    if (ToInt(f[i], lo, hi, v)) return true;
    badNumber = L"用户信息第" + std::to_wstring(i + 1) + L"项不是有效的数字";
    return false;
  };

  UserInfo u;
  if (layout == UserInfoLayout::kExam) {
    u.userId = f[0], u.userName = f[1];
    if (!number(2, -32768, 32767, &u.userType)) return malformed(badNumber);
    u.photoPath = f[3], u.preLoginTime = f[4], u.preLoginIp = f[5];
    u.workPlaceId = f[6], u.workPlaceName = f[7], u.contact = f[8];
  } else {
    u.userId = f[0], u.userName = f[1], u.gender = f[2], u.gradeId = f[3], u.gradeName = f[4];
    u.groupId = f[5], u.groupName = f[6];
    if (!number(7, -32768, 32767, &u.userType) || !number(8, INT32_MIN, INT32_MAX, &u.userClass)) {
      return malformed(badNumber);
    }
    u.photoPath = f[9], u.preLoginTime = f[10], u.preLoginIp = f[11], u.shortName = f[12], u.sign = f[13];
    u.schoolId = f[14], u.updateTime = f[15], u.subjectIds = f[16], u.subjectNames = f[17], u.loginInfo = f[18];
    if (f.size() > 19) u.schoolName = f[19];
    if (f.size() > 20) u.globalGrade = f[20];
    if (f.size() > 21 && !f[21].empty()) u.studyLevel = AsciiUpper(f[21]);
  }
  *out = std::move(u);
  return UserInfoStatus::kRead;
}

}  // namespace login
