// The time picker of every weekly schedule editor: a small window with a list of hours and a list
// of minutes, opened under a row's start or end button. ShowTimeWnd does the whole round for a
// clicked button; other windows may make a CTimeWnd themselves the same way.
#pragma once

#include <string>

#include "platform/duilib/UIlib.h"

namespace weekly {

// The rows' time buttons in the editors' skins, which open the picker.
constexpr const wchar_t* kStartButton = L"btnSetStartTime";  // + row number, from 1
constexpr const wchar_t* kEndButton = L"btnSetEndTime";      // + row number, from 1

}  // namespace weekly

class CTimeWnd : public DuiLib::WindowImplBase {
 public:
  // The anchor's left and top (screen coordinates) place the picker; time is "HH:MM".
  CTimeWnd(RECT anchor, std::wstring time);
  ~CTimeWnd() override = default;

  // "%02d:%02d" of the hour and minute chosen; the text given at construction before a choice.
  std::wstring GetTime() const { return m_time; }

  // How the picker is created: its window name, style and extended style. The modal run ends
  // with kChosen for a choice and kCancelled otherwise.
  static constexpr const wchar_t* kWindowName = L"TimeWnd";
  static constexpr DWORD kStyle = 0x96C80000;
  static constexpr DWORD kExStyle = 0x110;
  static constexpr UINT kChosen = 1;
  static constexpr UINT kCancelled = 2;
  // Where and how large it opens: this far right of the anchor, this size.
  static constexpr int kRightOfAnchor = 30;
  static constexpr int kWidth = 145;
  static constexpr int kHeight = 300;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CTimeWnd"; }
  DuiLib::CDuiString GetSkinFile() override { return L"TimeWndUI.xml"; }
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;

 private:
  void Choose();

  RECT m_anchor;
  std::wstring m_time;
  int m_startHour = 0;
  int m_startMinute = 0;
  DuiLib::CListUI* m_pHours = nullptr;
  DuiLib::CListUI* m_pMinutes = nullptr;
};

// Opens the picker for the button a "click" came from, under it in `editor`: its left edge 30
// pixels right of the button's, its top 5 pixels above the button's bottom. A choice becomes the
// button's text; a cancel changes nothing.
void ShowTimeWnd(HWND editor, const DuiLib::TNotifyUI& msg);

// Whether a notification comes from a row's start or end button.
bool IsTimeButton(const DuiLib::TNotifyUI& msg);
