// The windows of the sign-in: the platform-address window and the login window. Both live on
// the stack of the start-up code and run modally; only storing the addresses (1) or signing a
// user in (1) ends them with 1. Their close buttons end them with 2 and Escape does nothing.
#pragma once

#include <string>

#include "session/global_singleton.h"
#include "platform/duilib/UIlib.h"

class CInputTZBaseAddrWndUI : public DuiLib::WindowImplBase {
 public:
  CInputTZBaseAddrWndUI() = default;

  // Confirms the typed host (the button, or Enter in the field).
  void Confirm();

 protected:
  LPCTSTR GetWindowClassName() const override { return L"InputTZBaseAddrWndUI"; }
  DuiLib::CDuiString GetSkinFile() override { return L"../skin/InputTZBaseAddrWnd.xml"; }
  void Notify(DuiLib::TNotifyUI& msg) override;
};

class CLoginWnd : public DuiLib::WindowImplBase {
 public:
  explicit CLoginWnd(tagUSER_INFO& info);
  ~CLoginWnd() override;

  void SignIn();

 protected:
  LPCTSTR GetWindowClassName() const override { return L"LoginWnd"; }
  DuiLib::CDuiString GetSkinFile() override { return L"LoginWndUI.xml"; }
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;

 private:
  void ShowFrameStates(bool idFocused);
  void ShowTip(DuiLib::CControlUI* tip, const std::wstring& text);

  DuiLib::CContainerUI* m_connUserId = nullptr;
  DuiLib::CContainerUI* m_connUserPwd = nullptr;
  DuiLib::CEditUI* m_userId = nullptr;
  DuiLib::CEditUI* m_userPwd = nullptr;
  DuiLib::COptionUI* m_rememberPwd = nullptr;
  DuiLib::CButtonUI* m_forgetPwd = nullptr;
  DuiLib::CLabelUI* m_tipId = nullptr;
  DuiLib::CLabelUI* m_tipPwd = nullptr;
  DuiLib::CLabelUI* m_tipCheck = nullptr;
  std::wstring m_tipIdText;  // the skin's own hint under the user id
  std::wstring m_typedId;
  std::wstring m_typedPwd;
  tagUSER_INFO& m_info;
};
