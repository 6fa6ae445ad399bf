// The signed-in user as a login reports it (`tagUSER_INFO`): the main program fills it from
// its login back-ends and the login plug-in reports it as JSON, so both read this one record.
#pragma once

#include <string>

// The user type, then ten texts (user id first, token last). A fresh record has the type -1.
struct tagUSER_INFO {
  int UserType = -1;
  std::string UserID, UserName, SchoolID, SchoolName, GradeID, GradeName, GroupID, GroupName, PhotoPath, Token;
};

// A fresh user record: type -1, every text empty.
void InitUserInfo(tagUSER_INFO& info);
// Empties every text and leaves the type.
void ClearUserInfo(tagUSER_INFO& info);
