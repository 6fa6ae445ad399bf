// The login class's state and what tells its two builds apart.
#pragma once

#include <cstdint>
#include <string>

#include "login/protocol/Replies.h"
#include "platform/win32/types.h"

namespace login {

// What differs between the campus build (Keyloft) and the exam-system build (Keymere).
struct BuildFlavor {
  const char* logName;           // the library's log files "<logName>_<level>.log"
  const wchar_t* loginFileName;  // beside the library
  UserInfoLayout layout;
  // The exam build shows a message box when a user-information reply does not read.
  bool boxOnMalformedUserInfo;
};

extern const BuildFlavor kKeyloftFlavor;
extern const BuildFlavor kKeymereFlavor;

// One apartment's login: every object of the class on a thread shares it. The user fields are
// written only by a user-information call that read completely, and `fieldsToken` remembers
// the token they belong to, so a later token never shows another user's fields as its own.
struct LoginBase {
  std::wstring UserID, UserName, Gender, GradeID, GradeName, GlobalGrade, StudyLevel, GroupID, GroupName;
  int32_t UserType = 0;
  int32_t UserClass = 0;
  std::wstring PhotoPath, PreLoginTime, PreLoginIP, ShortName, Sign, SchoolID, SchoolName, UpdateTime;
  std::wstring Token;
  std::wstring SubjectIDs, SubjectNames, LoginInfo;
  std::wstring WorkPlaceID, WorkPlaceName, Contact;
  std::wstring WsServerAddr, SysID;

  std::wstring fieldsToken;
  bool timerEnabled = false;
  HWND timerWindow = nullptr;  // the hidden window that carries the token timer
};

}  // namespace login
