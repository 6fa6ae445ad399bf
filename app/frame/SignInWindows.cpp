/*
 * Connects the skins of the two sign-in windows to the app functions that do the work. Each window
 * reads its fields, passes the text to app::ConfirmPlatformAddress or app::SubmitSignIn, and turns
 * the returned outcome into a Close or a hint that leaves the window open. Notify takes the user's
 * input in both, so a button click and the Return key reach the same Confirm or SignIn. The login
 * window looks up its controls once in InitWindow, and the later methods test those pointers for
 * null before using them.
 */
#include "app/frame/SignInWindows.h"

#include "ui/windows/MessageBox.h"

#include "CommonTools/Text.h"
#include "app/core/Account.h"
#include "app/core/LoginBackend.h"
#include "app/core/LoginForm.h"
#include "app/core/MainFrameLogic.h"
#include "app/core/PlatformAddress.h"

using namespace DuiLib;

namespace {

global_singleton& Session() { return boost::serialization::singleton<global_singleton>::get_mutable_instance(); }

// Values for the bkimage attribute of the two field frames: normal and hover follow the focus,
// error marks the field that SignIn found empty.
constexpr const wchar_t* kIdNormal = L"file='LoginWnd/账号-normal.png'";
constexpr const wchar_t* kIdHover = L"file='LoginWnd/账号-hover.png'";
constexpr const wchar_t* kIdError = L"file='LoginWnd/账号-error.png'";
constexpr const wchar_t* kPwdNormal = L"file='LoginWnd/密码-normal.png'";
constexpr const wchar_t* kPwdHover = L"file='LoginWnd/密码-hover.png'";
constexpr const wchar_t* kPwdError = L"file='LoginWnd/密码-error.png'";

}  // namespace

// ---- Platform address -----------------------------------------------------------------------

void CInputTZBaseAddrWndUI::Notify(TNotifyUI& msg) {
  const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
  if (msg.sType == DUI_MSGTYPE_CLICK) {
    if (name == L"CancelBtn" || name == L"closebtn") {
      Close(2);
      return;
    }
    if (name == L"CompleteBtn") {
      Confirm();
      return;
    }
  } else if (msg.sType == DUI_MSGTYPE_RETURN) {
    // The sender is not checked here, so Return from any control of this window confirms; the
    // login window accepts it from its two fields only.
    Confirm();
    return;
  }
  WindowImplBase::Notify(msg);
}

// Without the edit field there is nothing to confirm, so the window ends with 2, the same result
// as cancelling.
void CInputTZBaseAddrWndUI::Confirm() {
  CControlUI* edit = m_PaintManager.FindControl(L"TZBaseAddrEdit");
  if (!edit) {
    Close(2);
    return;
  }
  auto* outside = static_cast<COptionUI*>(m_PaintManager.FindControl(L"cb_outsideSchool"));
  const bool ticked = outside && outside->IsSelected();
  // A null pointer says that the skin has no such check box, which differs from a box that is
  // present but not ticked.
  switch (app::ConfirmPlatformAddress(edit->GetText().str(), outside ? &ticked : nullptr)) {
    case app::AddressConfirm::kStored:
      Close(1);
      break;
    case app::AddressConfirm::kNoAddress:
      if (CControlUI* tips = m_PaintManager.FindControl(L"check_tips")) tips->SetVisible(true);
      break;
    case app::AddressConfirm::kIgnored:
    case app::AddressConfirm::kUnresolved:
      break;
  }
}

// ---- Login window ---------------------------------------------------------------------------

CLoginWnd::CLoginWnd(tagUSER_INFO& info) : m_info(info) {}

CLoginWnd::~CLoginWnd() {
  // The typed password does not outlive the window.
  std::fill(m_typedPwd.begin(), m_typedPwd.end(), L'\0');
  if (::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

void CLoginWnd::InitWindow() {
  // The casts are unchecked: each name must stay on a control of that type in the skin. A missing
  // name gives null.
  m_connUserId = static_cast<CContainerUI*>(m_PaintManager.FindControl(L"conn_user_id"));
  m_connUserPwd = static_cast<CContainerUI*>(m_PaintManager.FindControl(L"conn_user_pwd"));
  m_userId = static_cast<CEditUI*>(m_PaintManager.FindControl(L"user_id"));
  m_userPwd = static_cast<CEditUI*>(m_PaintManager.FindControl(L"user_pwd"));
  m_rememberPwd = static_cast<COptionUI*>(m_PaintManager.FindControl(L"remember_pwd"));
  m_forgetPwd = static_cast<CButtonUI*>(m_PaintManager.FindControl(L"forget_pwd"));
  m_tipId = static_cast<CLabelUI*>(m_PaintManager.FindControl(L"tip_id"));
  m_tipPwd = static_cast<CLabelUI*>(m_PaintManager.FindControl(L"tip_pwd"));
  m_tipCheck = static_cast<CLabelUI*>(m_PaintManager.FindControl(L"tip_check"));
  // Kept because the no-rights outcome overwrites this label; SignIn puts the text back when the
  // id is empty.
  if (m_tipId) m_tipIdText = m_tipId->GetText().str();

  std::wstring id, pwd;
  if (app::LoadRememberedAccount(&id, &pwd)) {
    // The id goes in before the password: Notify empties the password field when the id changes,
    // so the reverse order could lose the remembered password.
    if (m_userId) m_userId->SetText(id.c_str());
    if (m_userPwd) m_userPwd->SetText(pwd.c_str());
    if (m_rememberPwd) m_rememberPwd->Selected(!id.empty() && !pwd.empty(), false);
    std::fill(pwd.begin(), pwd.end(), L'\0');
  }
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);

  global_singleton& s = Session();
  // The flag lives in the session, so a later login window repeats the initialisation only if it
  // has not succeeded yet.
  if (!s.ComLoginReady) s.ComLoginReady = LoginBackend::Instance().InitComLogin() == LoginBackend::kComReady;
  // The deployment that signs in through the education bureau's plug-in loads it here, beside
  // the program, before the first attempt.
  if (app::UsesEduBackend() && !LoginBackend::Instance().HasEduPlugin()) {
    LoginBackend::Instance().LoadEduPlugin(L"libgatewell.so", s.BaseAddr.get());
  }
  // The frame takes the focus and passes it on to the first field that takes keys, the user
  // id, so typing can start at once.
  if (m_connUserId) {
    m_connUserId->SetFocus();
    m_PaintManager.SetNextTabControl();
  }
}

// Exactly one frame gets the hover image. This also replaces an error image: after an empty
// password, focusing the id sets the password frame back to normal.
void CLoginWnd::ShowFrameStates(bool idFocused) {
  if (m_connUserId) m_connUserId->SetAttribute(L"bkimage", idFocused ? kIdHover : kIdNormal);
  if (m_connUserPwd) m_connUserPwd->SetAttribute(L"bkimage", idFocused ? kPwdNormal : kPwdHover);
}

void CLoginWnd::ShowTip(CControlUI* tip, const std::wstring& text) {
  if (!tip) return;
  tip->SetText(text.c_str());
  tip->SetVisible(true);
}

void CLoginWnd::Notify(TNotifyUI& msg) {
  CControlUI* sender = msg.pSender;
  if (msg.sType == DUI_MSGTYPE_CLICK && sender) {
    const CDuiString name = sender->GetName();
    if (name == L"btn_close") {
      Close(2);
      return;
    }
    if (name == L"btn_login") {
      SignIn();
      return;
    }
    if (name == L"forget_pwd") {
      OpenWebPageOrTell(m_hWnd, app::ForgotPasswordUrl(Session().BaseAddr.get()));
      return;
    }
  } else if (msg.sType == DUI_MSGTYPE_SETFOCUS) {
    if (sender == m_userId) ShowFrameStates(true);
    if (sender == m_userPwd) ShowFrameStates(false);
  } else if (msg.sType == DUI_MSGTYPE_RETURN) {
    if (sender == m_userId || sender == m_userPwd) {
      if (CControlUI* login = m_PaintManager.FindControl(L"btn_login")) login->SetFocus();
      SignIn();
      return;
    }
  } else if (msg.sType == DUI_MSGTYPE_TEXTCHANGED) {
    if (sender == m_userId) {
      // A remembered password belongs to the old id, so changing the id empties it.
      if (m_userPwd) m_userPwd->SetText(L"");
      if (m_tipCheck) m_tipCheck->SetVisible(false);
    } else if (sender == m_userPwd) {
      if (m_tipCheck) m_tipCheck->SetVisible(false);
    }
  }
  WindowImplBase::Notify(msg);
}

// Checks the id before the password and stops at the first empty one: with both empty, only the id
// hint appears.
void CLoginWnd::SignIn() {
  m_typedId = m_userId ? m_userId->GetText().str() : std::wstring();
  if (m_typedId.empty()) {
    ShowTip(m_tipId, m_tipIdText);
    if (m_connUserId) m_connUserId->SetAttribute(L"bkimage", kIdError);
    return;
  }
  if (m_tipId) m_tipId->SetVisible(false);
  m_typedPwd = m_userPwd ? m_userPwd->GetText().str() : std::wstring();
  if (m_typedPwd.empty()) {
    if (m_tipPwd) m_tipPwd->SetVisible(true);
    if (m_connUserPwd) m_connUserPwd->SetAttribute(L"bkimage", kPwdError);
    return;
  }
  if (m_tipPwd) m_tipPwd->SetVisible(false);

  const bool remember = m_rememberPwd && m_rememberPwd->IsSelected();
  const app::SignInOutcome outcome =
      app::SubmitSignIn(m_typedId, m_typedPwd, m_info, m_rememberPwd ? &remember : nullptr);
  switch (outcome.kind) {
    case app::SignInOutcome::kAccepted:
      Close(1);
      break;
    case app::SignInOutcome::kRefused:
      ShowTip(m_tipCheck, outcome.message);
      break;
    case app::SignInOutcome::kUnconfirmed:
      ShowTip(m_tipCheck, L"验证失败");
      break;
    case app::SignInOutcome::kNoRights:
      // Shown in the id hint, which typing does not hide; it stays until the next attempt with a
      // non-empty id.
      ShowTip(m_tipId, L"没有权限");
      break;
  }
}
