// The platform's login web service (see LoginService.h).
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>
#include <string_view>

#include "CommonTools/Hash.h"
#include "CommonTools/Text.h"
#include "testing/fakeplatform/DemoSchool.h"
#include "testing/fakeplatform/LoginService.h"

namespace fakeplatform {
namespace {

const char kServiceError[] = "{\"s\":1},{}";

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// encodeURIComponent over the UTF-8 bytes.
std::string Encode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos) {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string Transform(const std::string& password) {
  return CommonTools::ReversedMd5Hex(CommonTools::FromUtf8(password, "gbk"));
}

// The raw "params" value of the query, before any decoding: its "|" separate the fields.
std::string RawParams(const std::string& rawQuery) {
  size_t start = 0;
  while (start <= rawQuery.size()) {
    size_t amp = rawQuery.find('&', start);
    std::string pair = rawQuery.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    if (pair.compare(0, 7, "params=") == 0) return pair.substr(7);
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return {};
}

std::vector<std::string> SplitBars(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t bar = text.find('|', start);
    out.push_back(PercentDecode(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start)));
    if (bar == std::string::npos) return out;
    start = bar + 1;
  }
}

Reply Text(const std::string& body) { return Reply::Text(body); }

}  // namespace

LoginService::LoginService(std::shared_ptr<DemoSchool> school) : school_(std::move(school)) {
  if (!school_) return;
  std::lock_guard<std::mutex> lock(school_->mutex);
  int n = 0;
  for (const SchoolUser& u : school_->users) {
    LoginAccount a;
    a.userId = u.id;
    a.password = kDemoPassword;
    a.userName = u.name;
    a.userType = u.id.rfind("guest", 0) == 0 ? 2 : (u.id.rfind("teacher", 0) == 0 ? 1 : 0);
    a.userClass = a.userType == 0 ? 1 : (a.userType == 1 ? 100000 : 0);
    a.gender = n % 2 ? "女" : "男";
    a.photoPath = "http://127.0.0.1/photos/" + u.id + ".png";
    a.preLoginTime = "2024-09-02 07:5" + std::to_string(n) + ":00";
    a.preLoginIp = "10.20.0." + std::to_string(10 + n);
    a.shortName = u.id;
    a.schoolId = school_->schoolId;
    a.schoolName = school_->schoolName;
    a.updateTime = "2024-08-30 12:00:00";
    a.studyLevel = "junior";
    a.workPlaceId = "W0" + std::to_string(n + 1);
    a.workPlaceName = "考务办公室";
    a.contact = "1390000000" + std::to_string(n);
    accounts_[Lower(a.userId)] = a;
    passwords_[Lower(a.userId)] = Transform(a.password);
    if (!u.token.empty()) tokens_[u.token] = u.id;
    ++n;
  }
}

void LoginService::AddAccount(const LoginAccount& account) {
  std::lock_guard<std::mutex> lock(mutex_);
  accounts_[Lower(account.userId)] = account;
  passwords_[Lower(account.userId)] = Transform(account.password);
}

void LoginService::SetLayout(Layout layout) {
  std::lock_guard<std::mutex> lock(mutex_);
  layout_ = layout;
}

void LoginService::SetUserInfoEdit(std::function<std::vector<std::string>(std::vector<std::string>)> edit) {
  std::lock_guard<std::mutex> lock(mutex_);
  edit_ = std::move(edit);
}

std::string LoginService::NewToken(const std::string& userId) {
  static std::mt19937 random(std::random_device{}());
  std::string id;
  for (unsigned char c : Lower(userId)) {
    if (std::isalnum(c)) id.push_back(static_cast<char>(c));
  }
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%02x%06x", ++serial_ & 0xFF, static_cast<unsigned>(random() & 0xFFFFFF));
  const std::string token = "tk-" + id + "-" + suffix;
  tokens_[token] = userId;
  if (school_) {
    std::lock_guard<std::mutex> lock(school_->mutex);
    for (SchoolUser& u : school_->users) {
      if (Lower(u.id) == Lower(userId)) u.token = token;
    }
  }
  return token;
}

void LoginService::ForgetToken(const std::string& token) {
  tokens_.erase(token);
  if (school_) {
    std::lock_guard<std::mutex> lock(school_->mutex);
    for (SchoolUser& u : school_->users) {
      if (u.token == token) u.token.clear();
    }
  }
}

std::string LoginService::IssueToken(const std::string& userId) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = accounts_.find(Lower(userId));
  return it == accounts_.end() ? std::string() : NewToken(it->second.userId);
}

void LoginService::BindAdapter(const std::string& adapterAddress, const std::string& token) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (token.empty()) {
    adapters_.erase(Upper(adapterAddress));
  } else {
    adapters_[Upper(adapterAddress)] = token;
  }
}

void LoginService::Expire(const std::string& token) {
  std::lock_guard<std::mutex> lock(mutex_);
  ForgetToken(token);
}

bool LoginService::TokenValid(const std::string& token) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tokens_.count(token) != 0;
}

std::string LoginService::UserOfToken(const std::string& token) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = tokens_.find(token);
  return it == tokens_.end() ? std::string() : it->second;
}

std::vector<std::string> LoginService::LastLoginFields() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastLogin_;
}

Reply LoginService::Login(const Request& request) {
  std::vector<std::string> f = SplitBars(RawParams(request.rawQuery));
  lastLogin_ = f;
  if (f.size() != 7 || f[2].empty() || f[3] != "2") return Text(kServiceError);
  auto account = accounts_.find(Lower(f[0]));
  if (account == accounts_.end()) return Text("{\"s\":0},{2|" + Encode("用户不存在") + "}");
  if (f[1].empty() || f[1] != passwords_[account->first]) return Text("{\"s\":0},{3|" + Encode("密码错误") + "}");
  return Text("{\"s\":0},{1|" + NewToken(account->second.userId) + "}");
}

Reply LoginService::UserInfo(const std::string& token) {
  auto t = tokens_.find(token);
  if (t == tokens_.end()) return Text(kServiceError);
  auto it = accounts_.find(Lower(t->second));
  if (it == accounts_.end()) return Text(kServiceError);
  const LoginAccount& a = it->second;
  std::vector<std::string> fields;
  if (layout_ == Layout::kCampus) {
    fields = {a.userId,      a.userName,     a.gender,     a.gradeId,    a.gradeName,
              a.groupId,     a.groupName,    std::to_string(a.userType), std::to_string(a.userClass),
              a.photoPath,   a.preLoginTime, a.preLoginIp, a.shortName,  a.sign,
              a.schoolId,    a.updateTime,   a.subjectIds, a.subjectNames, a.loginInfo,
              a.schoolName,  a.globalGrade,  a.studyLevel};
  } else {
    fields = {a.userId,       a.userName,   std::to_string(a.userType), a.photoPath,  a.preLoginTime,
              a.preLoginIp,   a.workPlaceId, a.workPlaceName,            a.contact};
  }
  for (std::string& f : fields) f = Encode(f);
  if (edit_) fields = edit_(fields);
  std::string data;
  for (size_t i = 0; i < fields.size(); ++i) data += (i ? "," : "") + fields[i];
  return Text("{\"s\":0},{" + data + "}");
}

Reply LoginService::Handle(const Request& request) {
  const std::string method = request.Param("method");
  if (method.empty()) return Text("login service");  // the probe
  std::lock_guard<std::mutex> lock(mutex_);
  if (method == "Login") return Login(request);
  if (method == "TokenCheck") {
    return Text(std::string("{\"result\":") + (tokens_.count(request.Param("token")) ? "true" : "false") + "}");
  }
  if (method == "Logout") {
    const std::string token = request.Param("token");
    const bool known = tokens_.count(token) != 0;
    ForgetToken(token);
    return Text(std::string("{\"result\":") + (known ? "true" : "false") + "}");
  }
  if (method == "GetUserInfo") return UserInfo(request.Param("Token"));
  if (method == "GetTokenByMac") {
    auto it = adapters_.find(Upper(request.Param("params")));
    if (it == adapters_.end() || !tokens_.count(it->second)) return Text(kServiceError);
    return Text("{\"s\":0},{" + it->second + "}");
  }
  return Text(kServiceError);
}

void RegisterLoginRoutes(Server& server, std::shared_ptr<LoginService> service, Handler otherwise) {
  server.Route("GET", "/UserMgr/Login/Api/Login.ashx", [service, otherwise](const Request& r) {
    if (r.Param("DataType").empty() && !r.Param("method").empty()) {
      return otherwise ? otherwise(r) : Reply::Text("unknown method", 400);
    }
    return service->Handle(r);
  });
}

}  // namespace fakeplatform
