// The members shared by the two builds of the login class's dispatch interface `_OnlineUser`,
// in their table order: slots 7 to 13 the methods, 14 to 36 the read-only properties (after
// IUnknown's three and IDispatch's four). Callers compiled against this header and the
// library rely on that order, so members are only ever added at the end, in the build's
// own interface.
//
// Each member has its raw form (an HRESULT, the value through the last parameter) and, as a
// type-library wrapper would give it, a plain form that returns the value and throws
// _com_error when the call fails.
#pragma once

#include <cstdint>

#include "platform/com/bstr_t.h"
#include "platform/com/com_error.h"
#include "platform/com/interfaces.h"

namespace login {

#define LOGIN_ONLINEUSER_CHECKED(call) \
  do {                                 \
    const HRESULT hr_ = (call);        \
    if (FAILED(hr_)) _com_issue_error(hr_); \
  } while (0)

#define LOGIN_ONLINEUSER_TEXT_PROPERTY(Name)     \
  virtual HRESULT get_##Name(BSTR* value) = 0;  \
  _bstr_t Get##Name() {                         \
    BSTR v = nullptr;                           \
    LOGIN_ONLINEUSER_CHECKED(get_##Name(&v));   \
    return _bstr_t(v, false);                   \
  }

#define LOGIN_ONLINEUSER_INT_PROPERTY(Name)       \
  virtual HRESULT get_##Name(int32_t* value) = 0; \
  int32_t Get##Name() {                           \
    int32_t v = 0;                                \
    LOGIN_ONLINEUSER_CHECKED(get_##Name(&v));     \
    return v;                                     \
  }

struct OnlineUserMembers : IDispatch {
  // Text parameters are in-out: InitDLL writes the trimmed address back, DoNoWinLogin the
  // transformed password.
  virtual HRESULT raw_InitDLL(BSTR* WsServerAddr, BSTR* SysID, VARIANT_BOOL* result) = 0;
  virtual HRESULT raw_OnlineUserCheck(VARIANT_BOOL* result) = 0;
  virtual HRESULT raw_CheckTokenByBS(BSTR* Token, VARIANT_BOOL* result) = 0;
  virtual HRESULT raw_DoNoWinLogin(BSTR* UserID, BSTR* Pwd, BSTR* result) = 0;
  virtual HRESULT raw_DoNoWinLoginBySecPwd(BSTR* UserID, BSTR* SecPwd, BSTR* result) = 0;
  virtual HRESULT raw_ReLogin(VARIANT_BOOL* result) = 0;
  virtual HRESULT raw_Logout(VARIANT_BOOL* result) = 0;

  LOGIN_ONLINEUSER_TEXT_PROPERTY(UserID)
  LOGIN_ONLINEUSER_TEXT_PROPERTY(UserName)
  LOGIN_ONLINEUSER_TEXT_PROPERTY(Gender)
  LOGIN_ONLINEUSER_TEXT_PROPERTY(GradeID)
  LOGIN_ONLINEUSER_TEXT_PROPERTY(GradeName)
  LOGIN_ONLINEUSER_TEXT_PROPERTY(GlobalGrade)
  LOGIN_ONLINEUSER_TEXT_PROPERTY(StudyLevel)
  LOGIN_ONLINEUSER_TEXT_PROPERTY(GroupID)
  LOGIN_ONLINEUSER_TEXT_PROPERTY(GroupName)
  LOGIN_ONLINEUSER_INT_PROPERTY(UserType)
  LOGIN_ONLINEUSER_INT_PROPERTY(UserClass)
  LOGIN_ONLINEUSER_TEXT_PROPERTY(PhotoPath)
  LOGIN_ONLINEUSER_TEXT_PROPERTY(PreLoginTime)
  LOGIN_ONLINEUSER_TEXT_PROPERTY(PreLoginIP)
  LOGIN_ONLINEUSER_TEXT_PROPERTY(ShortName)
  LOGIN_ONLINEUSER_TEXT_PROPERTY(Sign)
  LOGIN_ONLINEUSER_TEXT_PROPERTY(SchoolID)
  LOGIN_ONLINEUSER_TEXT_PROPERTY(SchoolName)
  LOGIN_ONLINEUSER_TEXT_PROPERTY(UpdateTime)
  LOGIN_ONLINEUSER_TEXT_PROPERTY(Token)
  LOGIN_ONLINEUSER_TEXT_PROPERTY(SubjectIDs)
  LOGIN_ONLINEUSER_TEXT_PROPERTY(SubjectNames)
  LOGIN_ONLINEUSER_TEXT_PROPERTY(LoginInfo)

  VARIANT_BOOL InitDLL(BSTR* WsServerAddr, BSTR* SysID) {
    VARIANT_BOOL r = VARIANT_FALSE;
    LOGIN_ONLINEUSER_CHECKED(raw_InitDLL(WsServerAddr, SysID, &r));
    return r;
  }
  VARIANT_BOOL OnlineUserCheck() {
    VARIANT_BOOL r = VARIANT_FALSE;
    LOGIN_ONLINEUSER_CHECKED(raw_OnlineUserCheck(&r));
    return r;
  }
  VARIANT_BOOL CheckTokenByBS(BSTR* Token) {
    VARIANT_BOOL r = VARIANT_FALSE;
    LOGIN_ONLINEUSER_CHECKED(raw_CheckTokenByBS(Token, &r));
    return r;
  }
  _bstr_t DoNoWinLogin(BSTR* UserID, BSTR* Pwd) {
    BSTR r = nullptr;
    LOGIN_ONLINEUSER_CHECKED(raw_DoNoWinLogin(UserID, Pwd, &r));
    return _bstr_t(r, false);
  }
  _bstr_t DoNoWinLoginBySecPwd(BSTR* UserID, BSTR* SecPwd) {
    BSTR r = nullptr;
    LOGIN_ONLINEUSER_CHECKED(raw_DoNoWinLoginBySecPwd(UserID, SecPwd, &r));
    return _bstr_t(r, false);
  }
  VARIANT_BOOL ReLogin() {
    VARIANT_BOOL r = VARIANT_FALSE;
    LOGIN_ONLINEUSER_CHECKED(raw_ReLogin(&r));
    return r;
  }
  VARIANT_BOOL Logout() {
    VARIANT_BOOL r = VARIANT_FALSE;
    LOGIN_ONLINEUSER_CHECKED(raw_Logout(&r));
    return r;
  }

 protected:
  ~OnlineUserMembers() = default;
};

}  // namespace login
