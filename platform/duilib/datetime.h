// A date box: shows a date as "YYYY-MM-DD" and opens a month calendar to pick another.
//
// The box starts at today's date. A press on it (or F4, Space, Return) opens the calendar under
// it: arrows in its title change the month (so do Page Up/Page Down and the wheel), a click on a
// day or Return on the day marked with the arrow keys picks it, "今天" picks today, Escape or a
// click elsewhere closes it without change. Up and Down on the closed box move the date by a
// day. A date that changes by the user's hand sends "textchanged"; SetTime does not. SetText
// with a "YYYY-MM-DD" text sets the date (other texts are refused).
#pragma once

#include "platform/duilib/label.h"

namespace DuiLib {

class CDateTimeWnd;

class UILIB_API CDateTimeUI : public CLabelUI {
 public:
  CDateTimeUI();
  ~CDateTimeUI() override;

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override;

  SYSTEMTIME& GetTime();
  void SetTime(SYSTEMTIME* pst);
  void SetReadOnly(bool bReadOnly);
  bool IsReadOnly() const { return m_bReadOnly; }
  // Shows the date of GetTime() as text.
  void UpdateText();
  void SetText(LPCTSTR pstrText) override;

  // Opens the calendar.
  bool Activate() override;
  bool IsDropped() const { return m_pWindow != nullptr; }
  void CloseCalendar();
  HWND GetCalendarWindow() const;

  void SetEnabled(bool bEnable = true) override;
  void SetVisible(bool bVisible = true) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  SIZE EstimateSize(SIZE szAvailable) override;
  void PaintStatusImage(HDC hDC) override;
  void PaintText(HDC hDC) override;

 private:
  friend class CDateTimeWnd;
  // A date the user chose: taken and told when it differs.
  void PickDate(int year, int month, int day);

  SYSTEMTIME m_sysTime;
  bool m_bReadOnly = false;
  bool m_bSuppressOpen = false;
  UINT m_uButtonState = 0;
  CDateTimeWnd* m_pWindow = nullptr;
};

}  // namespace DuiLib
