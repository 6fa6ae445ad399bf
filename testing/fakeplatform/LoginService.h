// The platform's login web service ("UserMgr/Login/Api/Login.ashx" with "DataType=string"):
// the probe and the methods Login, TokenCheck, Logout, GetUserInfo and GetTokenByMac, over
// accounts, issued tokens and a map from adapter addresses to tokens.
//
// Replies are split by the client at "},{": a status record, then a data record.
//   Login          {"s":0},{1|<token>}  or  {"s":0},{<code>|<encoded message>}  (2 unknown account,
//                  3 wrong password)  or  {"s":1},{} for a request that does not read
//   TokenCheck     {"result":true|false}          Logout  the same, true when it ended a login
//   GetUserInfo    {"s":0},{<fields>} with every field URI-encoded, in the campus or the exam
//                  layout (SetLayout), or {"s":1},{} for a token that is not valid
//   GetTokenByMac  {"s":0},{<token>} for an adapter bound to a valid token, else {"s":1},{}
// Tokens are lower-case ASCII, as the client reads every reply lower-cased. Passwords are kept
// as the service keeps them: the reversed MD5 of their GBK bytes.
//
// Bound to a DemoSchool, the school's users are the accounts (password "Demo@2024") and the
// tokens are the school's: a login sets the user's token there, so the platform's other
// routes accept it, and logging out or expiring a token clears it there.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "testing/fakeplatform/FakePlatform.h"

namespace fakeplatform {

class DemoSchool;

struct LoginAccount {
  std::string userId;
  std::string password;  // as typed; the service keeps its transform only
  std::string userName;
  int userType = 1;  // 0 administrator, 1 teacher, 2 student, 3 parent, 4 expert
  int userClass = 100000;
  std::string gender, gradeId, gradeName, groupId, groupName, photoPath, preLoginTime, preLoginIp, shortName, sign,
      schoolId, updateTime, subjectIds, subjectNames, loginInfo, schoolName, globalGrade, studyLevel;
  std::string workPlaceId, workPlaceName, contact;
};

class LoginService {
 public:
  enum class Layout { kCampus, kExam };
  static constexpr const char* kDemoPassword = "Demo@2024";

  explicit LoginService(std::shared_ptr<DemoSchool> school = nullptr);

  // Adds or replaces (same user id) an account.
  void AddAccount(const LoginAccount& account);
  void SetLayout(Layout layout);
  // Edits the encoded GetUserInfo fields before they are sent (tests make broken replies);
  // nullptr sends them as they are.
  void SetUserInfoEdit(std::function<std::vector<std::string>(std::vector<std::string>)> edit);

  // A fresh valid token of the account, as a login would give it ("" for an unknown account).
  std::string IssueToken(const std::string& userId);
  // GetTokenByMac answers the token for this adapter address ("XX-XX-...", compared without
  // regard to case); an empty token removes the binding.
  void BindAdapter(const std::string& adapterAddress, const std::string& token);
  // The token stops being valid, as when the platform ends the login.
  void Expire(const std::string& token);
  bool TokenValid(const std::string& token) const;
  std::string UserOfToken(const std::string& token) const;
  // The seven fields of the last Login request (user id, password transform, system id, "2",
  // local address, adapter address, system text), decoded.
  std::vector<std::string> LastLoginFields() const;

  Reply Handle(const Request& request);

 private:
  Reply Login(const Request& request);
  Reply UserInfo(const std::string& token);
  std::string NewToken(const std::string& userId);
  void ForgetToken(const std::string& token);

  mutable std::mutex mutex_;
  std::shared_ptr<DemoSchool> school_;
  std::map<std::string, LoginAccount> accounts_;   // by lower-cased user id
  std::map<std::string, std::string> passwords_;   // user id -> transform
  std::map<std::string, std::string> tokens_;      // token -> user id
  std::map<std::string, std::string> adapters_;    // upper-cased adapter address -> token
  Layout layout_ = Layout::kCampus;
  std::function<std::vector<std::string>(std::vector<std::string>)> edit_;
  std::vector<std::string> lastLogin_;
  unsigned serial_ = 0;
};

// Serves the service on "/UserMgr/Login/Api/Login.ashx". A request without "DataType" and
// with a method is the platform's own token check and goes to `otherwise` (400 without one).
void RegisterLoginRoutes(Server& server, std::shared_ptr<LoginService> service, Handler otherwise = nullptr);

}  // namespace fakeplatform
