// Reading the login service's replies. A reply is lower-cased as a whole (ASCII letters) and
// split into records at every "},{"; its status is the last character of the first record
// and its data record is the second record without its last character.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace login {

std::wstring LowerReply(std::wstring_view reply);
std::vector<std::wstring> SplitRecords(std::wstring_view reply);

// A Login reply.
struct LoginOutcome {
  enum class Kind {
    kNoAnswer,      // empty reply: no connection, or a status other than 200
    kServiceError,  // the reply's status is not "0"
    kUnreadable,    // no data record, or its text does not decode
    kAnswered,      // code and text as the service sent them
  };
  Kind kind = Kind::kNoAnswer;
  std::wstring code;     // one character; "1" is success and the text is the token
  std::wstring text;     // decoded
  std::wstring failure;  // what made the reply unreadable (never holds reply data)
  // The result text the library hands out: "code|text", "0|网络异常！", "0|服务器异常！" or
  // "0|" and the failure.
  std::wstring ResultText() const;
};
LoginOutcome ReadLoginReply(const std::wstring& reply);

// TokenCheck and Logout: true when the lower-cased reply holds "true" anywhere.
bool ReadConfirmation(const std::wstring& reply);

// GetTokenByMac: the data record as it stands when the status is "0", else empty.
std::wstring ReadTokenByMac(const std::wstring& reply);

// The two field layouts of a GetUserInfo data record: the campus build reads at least 19
// fields (and up to 22), the exam build at least 9.
enum class UserInfoLayout { kCampus, kExam };

struct UserInfo {
  std::wstring userId, userName, gender, gradeId, gradeName, groupId, groupName;
  int32_t userType = 0;
  int32_t userClass = 0;
  std::wstring photoPath, preLoginTime, preLoginIp, shortName, sign, schoolId, updateTime, subjectIds,
      subjectNames, loginInfo, schoolName, globalGrade;
  std::optional<std::wstring> studyLevel;  // absent: the previous value stays
  std::wstring workPlaceId, workPlaceName, contact;
};

enum class UserInfoStatus {
  kRead,       // every field of the layout read (URI-decoded, numbers converted)
  kRefused,    // no usable answer: an empty reply or a status other than "0"
  kMalformed,  // too few fields, a field that does not decode or a number that does not convert
};
// Reads a GetUserInfo reply into `out`, which is touched only when every field read. For the
// two failures, `failure` receives a description for the user.
UserInfoStatus ReadUserInfo(const std::wstring& reply, UserInfoLayout layout, UserInfo* out, std::wstring* failure);

}  // namespace login
