/*
 * Runs a modal picker that turns a button's "HH:MM" text into two list selections and back into
 * text. ShowTimeWnd places and runs the window, InitWindow fills the lists from the text, and
 * Notify ends the run through Choose or Close. The button's own text is replaced only after the
 * modal run reports kChosen.
 */
#include "ui/timepicker/TimeWnd.h"

#include <cwchar>
#include <utility>

#include "CommonTools/TimeText.h"

using namespace DuiLib;

namespace {

constexpr int kItemHeight = 35;

// Text without leading digits gives 0. The base is fixed at 10, so "08" is 8 rather than a broken
// octal number.
int TextToInt(const std::wstring& text) { return static_cast<int>(std::wcstol(text.c_str(), nullptr, 10)); }

void Fill(CListUI* list, int count, int selected) {
  if (!list) return;
  for (int i = 0; i < count; ++i) {
    auto* item = new CListLabelElementUI;
    wchar_t text[8];
    std::swprintf(text, sizeof text / sizeof text[0], L"%02d", i);
    item->SetText(text);
    item->SetFixedHeight(kItemHeight);
    list->Add(item);
  }
  // The row index equals the value, which lets Choose read GetCurSel as the hour or minute. A
  // value outside the list, such as hour 24, selects nothing.
  if (selected >= 0 && selected < count) list->SelectItem(selected);
}

}  // namespace

CTimeWnd::CTimeWnd(RECT anchor, std::wstring time) : m_anchor(anchor), m_time(std::move(time)) {}

void CTimeWnd::InitWindow() {
  ::MoveWindow(m_hWnd, m_anchor.left + kRightOfAnchor, m_anchor.top, kWidth, kHeight, TRUE);
  // The hour is the number in the first two characters, the minute the one in the last two.
  m_startHour = TextToInt(m_time.substr(0, 2));
  // "08:30" gives 30. Text shorter than two characters is used whole, since size() - 2 would wrap
  // around.
  m_startMinute = TextToInt(m_time.size() >= 2 ? m_time.substr(m_time.size() - 2) : m_time);
  m_pHours = static_cast<CListUI*>(m_PaintManager.FindControl(L"listHour"));
  m_pMinutes = static_cast<CListUI*>(m_PaintManager.FindControl(L"listMinute"));
  Fill(m_pHours, 24, m_startHour);
  Fill(m_pMinutes, 60, m_startMinute);
}

void CTimeWnd::Choose() {
  // A list without a selection (the text held a value it does not offer) keeps that value.
  const int hour = m_pHours && m_pHours->GetCurSel() >= 0 ? m_pHours->GetCurSel() : m_startHour;
  const int minute = m_pMinutes && m_pMinutes->GetCurSel() >= 0 ? m_pMinutes->GetCurSel() : m_startMinute;
  m_time = CommonTools::ClockText(hour, minute);
  Close(kChosen);
}

void CTimeWnd::Notify(TNotifyUI& msg) {
  const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
  if (msg.sType == DUI_MSGTYPE_CLICK) {
    if (name == L"btnClose" || name == L"btnCancel") {
      Close(kCancelled);
      return;
    }
    if (name == L"btnOk") {
      Choose();
      return;
    }
  } else if (msg.sType == DUI_MSGTYPE_ITEMDBCLICK) {
    Choose();
    return;
  }
  WindowImplBase::Notify(msg);
}

bool IsTimeButton(const TNotifyUI& msg) {
  if (!msg.pSender) return false;
  const std::wstring name = msg.pSender->GetName().str();
  // A substring match, because the names carry a row number: "btnSetStartTime3" counts.
  return name.find(weekly::kStartButton) != std::wstring::npos || name.find(weekly::kEndButton) != std::wstring::npos;
}

void ShowTimeWnd(HWND editor, const TNotifyUI& msg) {
  CControlUI* button = msg.pSender;
  if (!button) return;
  RECT window{};
  ::GetWindowRect(editor, &window);
  const RECT pos = button->GetPos();
  // A window at (100, 200) and a button with left 40 and bottom 90 give the anchor (140, 285);
  // InitWindow then opens the picker at x = 170.
  const RECT anchor{window.left + pos.left, window.top + pos.bottom - 5, 0, 0};
  CTimeWnd picker(anchor, button->GetText().str());
  if (!picker.Create(editor, CTimeWnd::kWindowName, CTimeWnd::kStyle, CTimeWnd::kExStyle)) return;
  if (picker.ShowModal() == CTimeWnd::kChosen) button->SetText(picker.GetTime().c_str());
}
