/*
 * Asks one modal question in a skinned window and turns the answer into 1 or 0. Show creates the
 * window, whose WM_CREATE loads the skin into m_pm, then fills in the caption and text, centres
 * the box and blocks in ShowModal. Messages go through the shared frame handling first, then the
 * paint manager, then the base class. SetContent looks its controls up in m_pm, so it has to run
 * after creation.
 */
#include "ui/windows/MessageBox.h"

#include <cwchar>

#include "ui/windows/Desktop.h"
#include "ui/windows/FrameHandlers.h"

using namespace DuiLib;

CMessageBox::CMessageBox(int kind) : m_kind(kind) {}

CMessageBox::~CMessageBox() {
  // A window that outlived its modal run would keep sending messages to a dead object.
  if (::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

int CMessageBox::Show(CWindowWnd* owner, LPCWSTR text, LPCWSTR caption) {
  return Show(owner ? owner->GetHWND() : nullptr, text, caption);
}

int CMessageBox::Show(HWND owner, LPCWSTR text, LPCWSTR caption) {
  // SendMessageW waits, so the restore command has been processed before the box is created over
  // its owner.
  if (owner && ::IsIconic(owner)) ::SendMessageW(owner, WM_SYSCOMMAND, SC_RESTORE, 0);
  if (!Create(owner, L"DuiMessageBox", 0x96C80000, 0x100)) return 0;
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  const std::wstring cap = caption ? caption : L"";
  // For this caption the skin's own label text stays; a different one, even an empty one, replaces
  // it.
  if (cap != L"提示") {
    if (CControlUI* label = m_pm.FindControl(L"lb_caption")) label->SetText(cap.c_str());
  }
  SetContent(cap.c_str(), text);
  CenterWindow();
  return ShowModal() == 1 ? 1 : 0;
}

void CMessageBox::SetContent(LPCWSTR caption, LPCWSTR text) {
  // The limit only decides which text counts as long: below 300 pixels (340 - 40) the top padding
  // is 16, otherwise 6. For a warning the mark is 232 (272 - 40).
  int limit = 340;
  if (caption && std::wcscmp(caption, L"警告") == 0) {
    limit = 272;
    if (CControlUI* warning = m_pm.FindControl(L"vl_warnning")) warning->SetVisible(true);
  }
  auto* content = static_cast<CLabelUI*>(m_pm.FindControl(L"content"));
  if (!content) return;
  const std::wstring body = text ? text : L"";
  content->SetText(body.c_str());
  HDC dc = m_pm.GetPaintDC();
  // The width depends on the selected font, so the label's own is used for measuring; the previous
  // one is put back afterwards because the paint manager owns the DC.
  HGDIOBJ old = ::SelectObject(dc, m_pm.GetFont(content->GetFont()));
  SIZE size{};
  ::GetTextExtentPoint32W(dc, body.c_str(), static_cast<int>(body.size()), &size);
  ::SelectObject(dc, old);
  // A short text sits lower in the box, a long one (which wraps) starts higher.
  content->SetTextPadding(size.cx < limit - 40 ? RECT{0, 16, 0, 0} : RECT{0, 6, 0, 0});
}

void CMessageBox::Notify(TNotifyUI& msg) {
  if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
  const CDuiString name = msg.pSender->GetName();
  if (name == L"btn_ok") {
    Close(1);
  } else if (name == L"btn_close" || name == L"btn_cancel") {
    Close(0);
  }
}

LRESULT CMessageBox::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CREATE:
      // No skin: the window is not made and the box answers 0.
      return app::CreateSkinnedWindow(m_pm, m_hWnd, m_kind == 1 ? L"MessageBox_Warnning.xml" : L"MessageBox.xml", this)
                 ? 0
                 : -1;
    default:
      break;
  }
  LRESULT result = 0;
  if (app::HandleFrameMessage(m_pm, m_hWnd, uMsg, wParam, lParam, &result)) return result;
  LRESULT lRes = 0;
  if (m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

void OpenWebPageOrTell(HWND owner, const std::wstring& url) {
  if (app::OpenWebPage(url)) return;
  CMessageBox box(0);
  box.Show(owner, L"没有可以打开网页的浏览器，请安装浏览器后再试。", L"提示");
}
