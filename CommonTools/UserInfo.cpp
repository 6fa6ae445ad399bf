#include "CommonTools/UserInfo.h"

void InitUserInfo(tagUSER_INFO& info) {
  info = tagUSER_INFO();
  info.UserType = -1;
}

void ClearUserInfo(tagUSER_INFO& info) {
  for (std::string* text : {&info.UserID, &info.UserName, &info.SchoolID, &info.SchoolName, &info.GradeID,
                            &info.GradeName, &info.GroupID, &info.GroupName, &info.PhotoPath, &info.Token}) {
    text->clear();
  }
}
