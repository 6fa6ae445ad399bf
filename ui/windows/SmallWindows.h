// The small windows every part of the program shares: the toast, the loading window and the
// QR-code window.
#pragma once

#include <string>

#include "platform/duilib/UIlib.h"

// A short, semi-transparent note in the middle of the screen that goes by itself. One per
// process (FeedbackWindow), made by the main window and hidden between notes.
class PhotoFeedBackWindow : public DuiLib::WindowImplBase {
 public:
  static constexpr UINT kTimerId = 100010;

  void ShowToast(const std::wstring& text, int seconds);

 protected:
  LPCTSTR GetWindowClassName() const override { return L"PhotoFeedBackWindow"; }
  DuiLib::CDuiString GetSkinFile() override { return L"PhotoFeedBackWindow.xml"; }
  void InitWindow() override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  DuiLib::CContainerUI* m_title = nullptr;
};

extern PhotoFeedBackWindow* FeedbackWindow;

// Shows the note for that many seconds (longer while the pointer rests on it); nothing when
// the toast window does not exist. User-interface thread only.
void ShowFeedbackToast(const std::wstring& text, int seconds);

// An animation with a text, run modally while a worker loads. The worker (any thread) ends it
// with Close(n); after timeoutMs (0: never) it closes itself with 2.
class CLoadingGifNobackgroundWndUI : public DuiLib::WindowImplBase {
 public:
  static constexpr UINT kTimerId = 10001;

  CLoadingGifNobackgroundWndUI(int timeoutMs, int ignored, std::string text);
  ~CLoadingGifNobackgroundWndUI() override;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"LoadingGifWnd"; }
  DuiLib::CDuiString GetSkinFile() override { return L"LoadingGifWnd.xml"; }
  void InitWindow() override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  virtual void OnTimer(UINT_PTR id);

 private:
  int m_timeoutMs;
  std::string m_text;
};

// The QR code of the mobile app.
class CQRCodeWnd : public DuiLib::WindowImplBase {
 public:
  CQRCodeWnd() = default;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"QR_CodeWnd"; }
  DuiLib::CDuiString GetSkinFile() override { return L"QR_CodeWndUI.xml"; }
  void Notify(DuiLib::TNotifyUI& msg) override;
};
