// The program's skinned message box. Made on the caller's stack for one question; Show runs
// it modally and answers 1 for OK and 0 for anything else (cancel, the close button, the
// system menu's Close).
#pragma once

#include <string>

#include "platform/duilib/UIlib.h"

class CMessageBox : public DuiLib::CWindowWnd, public DuiLib::INotifyUI {
 public:
  // kind 0: "MessageBox.xml"; 1: the warning skin "MessageBox_Warnning.xml".
  explicit CMessageBox(int kind = 0);
  ~CMessageBox() override;

  // owner may be null. The captions used are "提示" and "警告".
  int Show(DuiLib::CWindowWnd* owner, LPCWSTR text, LPCWSTR caption);
  // The same with an owner window handle.
  int Show(HWND owner, LPCWSTR text, LPCWSTR caption);
  void SetContent(LPCWSTR caption, LPCWSTR text);

  void Notify(DuiLib::TNotifyUI& msg) override;
  DuiLib::CPaintManagerUI& PaintManager() { return m_pm; }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"UIMessageBox"; }
  UINT GetClassStyle() const override { return CS_DBLCLKS; }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND) override {}

 private:
  DuiLib::CPaintManagerUI m_pm;
  int m_kind;
};

// Opens a web page with the desktop's browser. When no browser can be started, a box over owner
// says so (without the address, which may carry the login's token).
void OpenWebPageOrTell(HWND owner, const std::wstring& url);
