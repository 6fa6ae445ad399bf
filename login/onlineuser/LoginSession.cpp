#include "login/onlineuser/LoginSession.h"

#include "CommonTools/Redact.h"
#include "login/onlineuser/LoginFile.h"
#include "login/protocol/HostInfo.h"
#include "login/protocol/Http.h"
#include "login/protocol/Password.h"
#include "login/protocol/Replies.h"
#include "login/protocol/Requests.h"
#include "login/protocol/ResultTexts.h"
#include "platform/win32/text.h"

namespace login {

const BuildFlavor kKeyloftFlavor = {"KeyloftCom", L"LoginInfo.dat", UserInfoLayout::kCampus, false};
const BuildFlavor kKeymereFlavor = {"KeymereCom", L"LoginInfoVey.dat", UserInfoLayout::kExam, true};

namespace {

constexpr int kLogError = 3;
constexpr int kLogInfo = 6;

std::string Utf8(const std::wstring& text) { return win32::WideToUtf8(text); }

std::wstring Trim(const std::wstring& text) {
  const size_t b = text.find_first_not_of(L" \t\r\n");
  if (b == std::wstring::npos) return {};
  return text.substr(b, text.find_last_not_of(L" \t\r\n") - b + 1);
}

}  // namespace

void LoginSession::Log(int level, const std::string& line) { platform_.Log(level, line); }

void LoginSession::StartTokenTimer() {
  b_.timerEnabled = true;
  platform_.SetTokenTimer(b_, true);
}

void LoginSession::StopTokenTimer() {
  b_.timerEnabled = false;
  platform_.SetTokenTimer(b_, false);
}

void LoginSession::SetServerAddress(const std::wstring& address) {
  b_.WsServerAddr = address;
  if (b_.WsServerAddr.empty() || b_.WsServerAddr.back() != L'/') b_.WsServerAddr += L'/';
}

std::string LoginSession::LoginFilePath() {
  const std::string folder = platform_.LibraryFolder();
  return folder.empty() ? std::string() : folder + "/" + Utf8(flavor_.loginFileName);
}

bool LoginSession::InitDLL(std::wstring& address, const std::wstring& sysId) {
  address = Trim(address);
  if (address.empty() || !ProbeServer(ProbeRequest(address))) {
    Log(kLogError, "[InitDLL]登录服务无法访问：" + CommonTools::RedactUrl(Utf8(address)));
    return false;
  }
  SetServerAddress(address);
  b_.SysID = sysId;
  b_.Token = GetTokenByMac();
  if (FetchUserInfo()) {
    Log(kLogInfo, "[InitDLL]本机已有用户登录：" + Utf8(b_.UserID));
    platform_.Broadcast(kLoginSuccessMessage);
    StartTokenTimer();
  }
  return true;
}

std::wstring LoginSession::GetTokenByMac() {
  if (!b_.Token.empty()) return b_.Token;
  // An adapter-less machine reports no address or zeros: such a value is shared by every such
  // machine and must not pick up anyone's login.
  const std::wstring mac = GetMacAddress();
  if (IsNoAdapterAddress(mac) || b_.WsServerAddr.empty()) return {};
  return ReadTokenByMac(HttpGetText(GetTokenByMacRequest(b_.WsServerAddr, mac)));
}

bool LoginSession::FetchUserInfoFor(const std::wstring& token) {
  if (token.empty() || b_.WsServerAddr.empty()) return false;
  UserInfo u;
  std::wstring why;
  const UserInfoStatus status =
      ReadUserInfo(HttpGetText(GetUserInfoRequest(b_.WsServerAddr, b_.SysID, token)), flavor_.layout, &u, &why);
  if (status != UserInfoStatus::kRead) {
    Log(kLogError, "[FetchUserInfo]" + Utf8(why));
    if (status == UserInfoStatus::kMalformed && flavor_.boxOnMalformedUserInfo) platform_.ShowMessage(why);
    return false;
  }
  b_.UserID = u.userId;
  b_.UserName = u.userName;
  b_.UserType = u.userType;
  b_.PhotoPath = u.photoPath;
  b_.PreLoginTime = u.preLoginTime;
  b_.PreLoginIP = u.preLoginIp;
  if (flavor_.layout == UserInfoLayout::kExam) {
    b_.WorkPlaceID = u.workPlaceId;
    b_.WorkPlaceName = u.workPlaceName;
    b_.Contact = u.contact;
  } else {
    b_.Gender = u.gender;
    b_.GradeID = u.gradeId;
    b_.GradeName = u.gradeName;
    b_.GroupID = u.groupId;
    b_.GroupName = u.groupName;
    b_.UserClass = u.userClass;
    b_.ShortName = u.shortName;
    b_.Sign = u.sign;
    b_.SchoolID = u.schoolId;
    b_.UpdateTime = u.updateTime;
    b_.SubjectIDs = u.subjectIds;
    b_.SubjectNames = u.subjectNames;
    b_.LoginInfo = u.loginInfo;
    b_.SchoolName = u.schoolName;
    b_.GlobalGrade = u.globalGrade;
    if (u.studyLevel) b_.StudyLevel = *u.studyLevel;
  }
  b_.fieldsToken = token;
  return true;
}

bool LoginSession::FetchUserInfo() {
  if (b_.Token.empty()) return false;
  if (FetchUserInfoFor(b_.Token)) return true;
  b_.Token.clear();
  return false;
}

bool LoginSession::CheckToken() {
  if (b_.Token.empty()) b_.Token = GetTokenByMac();
  if (b_.Token.empty()) return false;
  if (!b_.WsServerAddr.empty() &&
      ReadConfirmation(HttpGetText(TokenCheckRequest(b_.WsServerAddr, b_.SysID, b_.Token)))) {
    // The fields count only when they were read for this very token.
    if (!b_.UserID.empty() && b_.fieldsToken == b_.Token) return true;
    return FetchUserInfo();
  }
  Log(kLogInfo, "[CheckToken]令牌校验未通过");
  b_.Token.clear();
  return false;
}

bool LoginSession::CheckTokenByBS(const std::wstring& token) {
  // A token handed to the program names its own user: it is taken unless it is the login
  // already held, and only when its user information can be read for it.
  if (token.empty() || token == b_.Token) {
    if (!CheckToken()) return false;
    platform_.Broadcast(kLoginSuccessMessage);
    return true;
  }
  if (!FetchUserInfoFor(token)) {
    Log(kLogError, "[CheckTokenByBS]令牌无效");
    return false;
  }
  b_.Token = token;
  Log(kLogInfo, "[CheckTokenByBS]用户登录：" + Utf8(b_.UserID));
  platform_.Broadcast(kLoginSuccessMessage);
  StartTokenTimer();
  return true;
}

std::wstring LoginSession::DoNoWinLogin(const std::wstring& userId, std::wstring& password, bool transformed) {
  // The login already held answers only for its own account; any other account must prove
  // its password.
  if (CheckToken() && !userId.empty() && win32::AsciiLower(userId) == win32::AsciiLower(b_.UserID)) {
    platform_.Broadcast(kLoginSuccessMessage);
    return std::wstring(kResultCodeSuccess) + L"|" + b_.Token;
  }
  StopTokenTimer();
  return LoginByPassword(userId, password, transformed);
}

std::wstring LoginSession::SendLogin(const std::wstring& userId, const std::wstring& transformedPassword) {
  LoginFields f;
  f.userId = userId;
  f.transformedPassword = transformedPassword;
  f.sysId = b_.SysID;
  f.localIp = QueryLocalIp();
  f.adapterAddress = GetMacAddress();
  f.osText = OperatingSystemText();
  StopTokenTimer();
  if (b_.WsServerAddr.empty()) return {};
  return HttpGetText(LoginRequest(b_.WsServerAddr, f));
}

std::wstring LoginSession::LoginByPassword(const std::wstring& userId, std::wstring& password, bool transformed) {
  if (userId.empty()) return kResultEmptyAccount;
  if (password.empty()) return kResultEmptyPassword;
  if (!transformed) password = HashPassword(password);
  const LoginOutcome o = ReadLoginReply(SendLogin(userId, password));
  if (o.kind != LoginOutcome::Kind::kAnswered) {
    Log(kLogError, "[DoNoWinLogin]用户" + Utf8(userId) + "登录失败：" + Utf8(o.ResultText()));
    return o.ResultText();
  }
  if (o.code == kResultCodeSuccess) {
    b_.Token = o.text;
    if (FetchUserInfo()) {
      StartTokenTimer();
      SaveLoginInfo();
      Log(kLogInfo, "[DoNoWinLogin]用户" + Utf8(userId) + "登录成功");
    } else {
      Log(kLogError, "[DoNoWinLogin]用户" + Utf8(userId) + "登录成功，但用户信息获取失败");
    }
  } else {
    Log(kLogInfo, "[DoNoWinLogin]用户" + Utf8(userId) + "登录被拒绝：" + Utf8(o.ResultText()));
  }
  return o.ResultText();
}

bool LoginSession::SaveLoginInfo() {
  LoginFileRecord r;
  r.userId = b_.UserID;  // never a password
  const std::string path = LoginFilePath();
  if (path.empty() || !WriteLoginFile(path, r)) {
    Log(kLogError, "[SaveLoginInfo]登录文件写入失败");
    return false;
  }
  return true;
}

bool LoginSession::ReLogin() { return CheckToken() || ReLoginFromFile(); }

bool LoginSession::ReLoginFromFile() {
  if (!b_.Token.empty()) return false;
  LoginFileRecord r;
  const std::string path = LoginFilePath();
  if (path.empty() || !ReadLoginFile(path, &r) || r.userId.empty() || r.secPwd.empty()) return false;
  const LoginOutcome o = ReadLoginReply(SendLogin(r.userId, r.secPwd));
  if (o.kind != LoginOutcome::Kind::kAnswered || o.code != kResultCodeSuccess) {
    Log(kLogError, "[ReLogin]用户" + Utf8(r.userId) + "重新登录失败");
    return false;
  }
  b_.Token = o.text;
  if (!FetchUserInfo()) return false;
  StartTokenTimer();
  return true;
}

bool LoginSession::Logout() {
  StopTokenTimer();
  return LogoutSession();
}

bool LoginSession::LogoutSession() {
  if (b_.Token.empty()) return false;
  const std::wstring reply =
      b_.WsServerAddr.empty() ? std::wstring() : HttpGetText(LogoutRequest(b_.WsServerAddr, b_.SysID, b_.Token));
  b_.Token.clear();
  // The record is written back as it stands, so a missing file is created empty.
  LoginFileRecord r;
  const std::string path = LoginFilePath();
  const bool fileOk = !path.empty() && ReadLoginFile(path, &r) && WriteLoginFile(path, r);
  const bool confirmed = ReadConfirmation(reply);
  Log(confirmed ? kLogInfo : kLogError,
      std::string("[Logout]用户") + Utf8(b_.UserID) + (confirmed ? "已注销" : "注销未得到确认"));
  if (!fileOk) Log(kLogError, "[Logout]登录文件无法打开");
  return confirmed && fileOk;
}

void LoginSession::OnTimerTick() {
  if (CheckToken()) {
    if (platform_.LocalTime().wMinute == 3) FetchUserInfo();  // the hourly refresh of the user fields
    return;
  }
  Log(kLogInfo, "[TokenTimer]令牌已失效");
  platform_.Broadcast(kTokenExpiredMessage);
  StopTokenTimer();
}

}  // namespace login
