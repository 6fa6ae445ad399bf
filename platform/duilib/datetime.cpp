#include "platform/duilib/datetime.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

#include "platform/duilib/builder.h"
#include "platform/duilib/glyphs.h"
#include "platform/duilib/render.h"
#include "platform/duilib/window.h"

namespace DuiLib {

namespace {

const bool registered = (CControlFactory::RegisterControl(DUI_CTR_DATETIME, [] { return new CDateTimeUI; }), true);

// ---- Calendar arithmetic (proleptic Gregorian) ----

constexpr int kMinYear = 1601;
constexpr int kMaxYear = 9999;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return (m == 2 && IsLeap(y)) ? 29 : days[m - 1];
}

// Days since 1970-01-01.
long DaysFromDate(int y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  long era = (y >= 0 ? y : y - 399) / 400;
  long yoe = y - era * 400;
  long doy = (153L * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void DateFromDays(long z, int* y, int* m, int* d) {
  z += 719468;
  long era = (z >= 0 ? z : z - 146096) / 146097;
  long doe = z - era * 146097;
  long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = static_cast<int>(yoe + era * 400 + (*m <= 2 ? 1 : 0));
}

// 0 = Sunday.
int Weekday(long days) { return static_cast<int>(((days % 7) + 11) % 7); }

bool ValidDate(int y, int m, int d) {
  return y >= kMinYear && y <= kMaxYear && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m);
}

long Today() {
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  return DaysFromDate(now.wYear, now.wMonth, now.wDay);
}

CDuiString DateText(int y, int m, int d) {
  CDuiString s;
  s.Format(_T("%4d-%02d-%02d"), y, m, d);
  return s;
}

// "YYYY-MM-DD": the digits before the first "-", between the dashes, after the last one.
bool ParseDate(const std::wstring& text, int* y, int* m, int* d) {
  size_t first = text.find(L'-');
  size_t last = text.rfind(L'-');
  if (first == std::wstring::npos || last == first) return false;
  auto number = [](const std::wstring& s, int* out) {
    if (s.empty() || s.size() > 4) return false;
    int v = 0;
    for (wchar_t c : s) {
      if (c < L'0' || c > L'9') return false;
      v = v * 10 + (c - L'0');
    }
    *out = v;
    return true;
  };
  return number(text.substr(0, first), y) && number(text.substr(first + 1, last - first - 1), m) &&
         number(text.substr(last + 1), d) && ValidDate(*y, *m, *d);
}

// ---- Look of the calendar ----

constexpr int kMargin = 6;
constexpr int kTitleHeight = 32;
constexpr int kWeekdayHeight = 24;
constexpr int kRowHeight = 28;
constexpr int kColumnWidth = 34;
constexpr int kFooterHeight = 28;
constexpr int kCalendarWidth = kColumnWidth * 7 + kMargin * 2;
constexpr int kCalendarHeight = kMargin * 2 + kTitleHeight + kWeekdayHeight + kRowHeight * 6 + kFooterHeight;
constexpr DWORD kCalendarBk = 0xFF1B3232;
constexpr DWORD kCalendarBorder = 0xFF3F6F6F;
constexpr DWORD kDayColor = 0xFFE1EEEE;
constexpr DWORD kOtherMonthColor = 0xFF5A7A7A;
constexpr DWORD kWeekdayColor = 0xFF8FB3B3;
constexpr DWORD kSelectedBk = 0xFF2E8B8B;
constexpr DWORD kHoverBk = 0xFF284E4E;
constexpr DWORD kCursorLine = 0xFF6FC2C2;
constexpr DWORD kTodayColor = 0xFFF0B050;

}  // namespace

// ---- The calendar control and its window ------------------------------------------------------

// One control draws the month and takes the clicks.
class CCalendarUI : public CControlUI {
 public:
  enum Part { kNone = -1, kPrev = 100, kNext = 101, kToday = 102 };  // 0..41: day cells

  CCalendarUI(CDateTimeWnd* pWnd, long selected) : m_pWnd(pWnd), m_selected(selected), m_cursor(selected) {
    int y, m, d;
    DateFromDays(selected, &y, &m, &d);
    m_year = y;
    m_month = m;
  }

  LPCTSTR GetClass() const override { return _T("CalendarUI"); }
  void DoEvent(TEventUI& event) override;
  void DoPaint(HDC hDC, const RECT& rcPaint) override;

  void ShowMonth(int year, int month) {
    if (year < kMinYear || (year == kMinYear && month < 1)) return;
    if (year > kMaxYear) return;
    m_year = year;
    m_month = month;
    Invalidate();
  }
  void AddMonths(int delta) {
    int index = m_year * 12 + (m_month - 1) + delta;
    int y = index / 12, m = index % 12 + 1;
    if (y < kMinYear || y > kMaxYear) return;
    ShowMonth(y, m);
  }
  // The keyboard's day: moves, and the month follows it.
  void MoveCursor(long days) {
    long target = m_cursor + days;
    int y, m, d;
    DateFromDays(target, &y, &m, &d);
    if (y < kMinYear || y > kMaxYear) return;
    m_cursor = target;
    ShowMonth(y, m);
  }
  long Cursor() const { return m_cursor; }
  // The day shown in cell i (0..41) of the grid.
  long CellDay(int i) const {
    long first = DaysFromDate(m_year, m_month, 1);
    return first - Weekday(first) + i;
  }
  int Year() const { return m_year; }
  int Month() const { return m_month; }
  RECT PartRect(int part) const;
  int PartAt(POINT pt) const;

 private:
  CDateTimeWnd* m_pWnd;
  long m_selected;
  long m_cursor;
  int m_year = 2000;
  int m_month = 1;
  int m_hover = kNone;
  int m_pressed = kNone;
};

class CDateTimeWnd : public CWindowWnd {
 public:
  explicit CDateTimeWnd(CDateTimeUI* pOwner) : m_pOwner(pOwner) {}
  bool Open();
  void Close(bool bHide = true);
  // A day was chosen: the owner takes it and the calendar closes.
  void Pick(long day);
  CCalendarUI* Calendar() const { return m_pCalendar; }

 protected:
  LPCTSTR GetWindowClassName() const override { return _T("DateTimeWnd"); }
  UINT GetClassStyle() const override { return CS_DBLCLKS; }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND) override { delete this; }

 private:
  CPaintManagerUI m_pm;
  CDateTimeUI* m_pOwner;
  CCalendarUI* m_pCalendar = nullptr;
  bool m_bClosing = false;
};

RECT CCalendarUI::PartRect(int part) const {
  RECT inner{m_rcItem.left + kMargin, m_rcItem.top + kMargin, m_rcItem.right - kMargin, m_rcItem.bottom - kMargin};
  if (part == kPrev) return RECT{inner.left, inner.top, inner.left + kColumnWidth, inner.top + kTitleHeight};
  if (part == kNext) return RECT{inner.right - kColumnWidth, inner.top, inner.right, inner.top + kTitleHeight};
  if (part == kToday) return RECT{inner.left, inner.bottom - kFooterHeight, inner.right, inner.bottom};
  if (part >= 0 && part < 42) {
    int row = part / 7, col = part % 7;
    int top = inner.top + kTitleHeight + kWeekdayHeight + row * kRowHeight;
    int left = inner.left + col * kColumnWidth;
    return RECT{left, top, left + kColumnWidth, top + kRowHeight};
  }
  return RECT{0, 0, 0, 0};
}

int CCalendarUI::PartAt(POINT pt) const {
  for (int part : {static_cast<int>(kPrev), static_cast<int>(kNext), static_cast<int>(kToday)}) {
    RECT r = PartRect(part);
    if (::PtInRect(&r, pt)) return part;
  }
  for (int i = 0; i < 42; ++i) {
    RECT r = PartRect(i);
    if (::PtInRect(&r, pt)) return i;
  }
  return kNone;
}

void CCalendarUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      m_pressed = PartAt(event.ptMouse);
      return;
    case UIEVENT_BUTTONUP: {
      int part = PartAt(event.ptMouse);
      int pressed = m_pressed;
      m_pressed = kNone;
      if (part != pressed || part == kNone) return;
      if (part == kPrev) {
        AddMonths(-1);
      } else if (part == kNext) {
        AddMonths(1);
      } else if (part == kToday) {
        m_pWnd->Pick(Today());
      } else {
        m_pWnd->Pick(CellDay(part));
      }
      return;
    }
    case UIEVENT_MOUSEMOVE: {
      int part = PartAt(event.ptMouse);
      if (part != m_hover) {
        m_hover = part;
        Invalidate();
      }
      return;
    }
    case UIEVENT_MOUSELEAVE:
      m_hover = kNone;
      Invalidate();
      return;
    case UIEVENT_SCROLLWHEEL:
      AddMonths(LOWORD(event.wParam) == SB_LINEDOWN ? 1 : -1);
      return;
    default:
      CControlUI::DoEvent(event);
  }
}

void CCalendarUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  if (!::IntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return;
  CRenderEngine::DrawColor(hDC, m_rcItem, kCalendarBk);
  CRenderEngine::DrawRect(hDC, m_rcItem, 1, kCalendarBorder);
  // Title: the month between its two arrows.
  RECT title{PartRect(kPrev).right, PartRect(kPrev).top, PartRect(kNext).left, PartRect(kPrev).bottom};
  CDuiString text;
  text.Format(_T("%d年%02d月"), m_year, m_month);
  CRenderEngine::DrawText(hDC, m_pManager, title, text, 0xFFFFFFFF, -1, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  for (int part : {static_cast<int>(kPrev), static_cast<int>(kNext)}) {
    RECT r = PartRect(part);
    if (m_hover == part) CRenderEngine::FillRoundRect(hDC, RECT{r.left + 4, r.top + 4, r.right - 4, r.bottom - 4}, 6, 6, kHoverBk);
    glyph::Chevron(hDC, r, 10, part == kPrev ? glyph::Direction::Left : glyph::Direction::Right, kDayColor);
  }
  // Weekday names, Sunday first.
  static const wchar_t* names[] = {L"日", L"一", L"二", L"三", L"四", L"五", L"六"};
  for (int c = 0; c < 7; ++c) {
    RECT cell = PartRect(c);
    RECT r{cell.left, cell.top - kWeekdayHeight, cell.right, cell.top};
    CRenderEngine::DrawText(hDC, m_pManager, r, names[c], kWeekdayColor, -1, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  }
  RECT first = PartRect(0);
  CRenderEngine::DrawColor(hDC, RECT{first.left, first.top - 1, PartRect(6).right, first.top}, kCalendarBorder);
  long today = Today();
  for (int i = 0; i < 42; ++i) {
    long day = CellDay(i);
    int y, m, d;
    DateFromDays(day, &y, &m, &d);
    RECT r = PartRect(i);
    RECT dot{r.left + 3, r.top + 2, r.right - 3, r.bottom - 2};
    bool inMonth = m == m_month;
    if (day == m_selected) {
      CRenderEngine::FillRoundRect(hDC, dot, 6, 6, kSelectedBk);
    } else if (i == m_hover) {
      CRenderEngine::FillRoundRect(hDC, dot, 6, 6, kHoverBk);
    }
    if (day == m_cursor) CRenderEngine::DrawRoundRect(hDC, dot, 6, 6, 1, kCursorLine);
    DWORD color = day == m_selected ? 0xFFFFFFFF : day == today ? kTodayColor : inMonth ? kDayColor : kOtherMonthColor;
    CDuiString number;
    number.Format(_T("%d"), d);
    CRenderEngine::DrawText(hDC, m_pManager, r, number, color, -1, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  }
  RECT footer = PartRect(kToday);
  CRenderEngine::DrawColor(hDC, RECT{footer.left, footer.top, footer.right, footer.top + 1}, kCalendarBorder);
  int ty, tm, td;
  DateFromDays(today, &ty, &tm, &td);
  CDuiString todayText = CDuiString(_T("今天  ")) + DateText(ty, tm, td);
  CRenderEngine::DrawText(hDC, m_pManager, footer, todayText, m_hover == kToday ? 0xFFFFFFFF : 0xFF7FD1D1, -1,
                          DT_SINGLELINE | DT_CENTER | DT_VCENTER);
}

bool CDateTimeWnd::Open() {
  CPaintManagerUI* ownerPm = m_pOwner->GetManager();
  if (!ownerPm) return false;
  HWND hOwner = ownerPm->GetPaintWindow();
  RECT rcOwner = m_pOwner->GetPos();
  RECT rc = DropDownRect(hOwner, rcOwner, kCalendarWidth, kCalendarHeight);
  if (!Create(hOwner, nullptr, WS_POPUP, WS_EX_TOOLWINDOW, rc)) return false;
  ::ShowWindow(m_hWnd, SW_SHOW);
  return true;
}

void CDateTimeWnd::Close(bool bHide) {
  if (m_bClosing) return;
  m_bClosing = true;
  if (m_pOwner) {
    m_pOwner->m_pWindow = nullptr;
    m_pOwner->m_uButtonState &= ~UISTATE_PUSHED;
    m_pOwner->Invalidate();
    m_pOwner = nullptr;
  }
  if (::IsWindow(m_hWnd)) {
    if (bHide) ::ShowWindow(m_hWnd, SW_HIDE);
    ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
  }
}

void CDateTimeWnd::Pick(long day) {
  CDateTimeUI* owner = m_pOwner;
  int y, m, d;
  DateFromDays(day, &y, &m, &d);
  Close();
  if (owner) owner->PickDate(y, m, d);
}

LRESULT CDateTimeWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CREATE: {
      m_pm.Init(m_hWnd);
      m_pm.UseParentResource(m_pOwner->GetManager());
      const SYSTEMTIME& st = m_pOwner->GetTime();
      m_pCalendar = new CCalendarUI(this, DaysFromDate(st.wYear, st.wMonth, st.wDay));
      m_pm.AttachDialog(m_pCalendar);
      return 0;
    }
    case WM_CLOSE:
      Close(false);
      break;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE && m_pOwner) {
        // A press on the date box, which took the activation back, only closes the calendar.
        POINT pt;
        ::GetCursorPos(&pt);
        ::ScreenToClient(m_pOwner->GetManager()->GetPaintWindow(), &pt);
        RECT rc = m_pOwner->GetPos();
        if (::PtInRect(&rc, pt) && ::GetAsyncKeyState(VK_LBUTTON) < 0) m_pOwner->m_bSuppressOpen = true;
        Close(false);
      }
      break;
    case WM_KEYDOWN:
      if (!m_pCalendar) return 0;
      switch (wParam) {
        case VK_ESCAPE: Close(); return 0;
        case VK_RETURN: Pick(m_pCalendar->Cursor()); return 0;
        case VK_LEFT: m_pCalendar->MoveCursor(-1); return 0;
        case VK_RIGHT: m_pCalendar->MoveCursor(1); return 0;
        case VK_UP: m_pCalendar->MoveCursor(-7); return 0;
        case VK_DOWN: m_pCalendar->MoveCursor(7); return 0;
        case VK_PRIOR: m_pCalendar->AddMonths(-1); return 0;
        case VK_NEXT: m_pCalendar->AddMonths(1); return 0;
        default: return 0;
      }
    default:
      break;
  }
  LRESULT lRes = 0;
  if (m_pm.GetPaintWindow() && m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

// ---- CDateTimeUI ------------------------------------------------------------------------------

CDateTimeUI::CDateTimeUI() {
  ::GetLocalTime(&m_sysTime);
  m_uTextStyle = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
  m_rcTextPadding = RECT{6, 0, 24, 0};
  UpdateText();
}

CDateTimeUI::~CDateTimeUI() { CloseCalendar(); }

LPCTSTR CDateTimeUI::GetClass() const { return _T("DateTimeUI"); }

LPVOID CDateTimeUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, DUI_CTR_DATETIME) == 0) return static_cast<CDateTimeUI*>(this);
  return CLabelUI::GetInterface(pstrName);
}

UINT CDateTimeUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_TABSTOP : 0; }

SYSTEMTIME& CDateTimeUI::GetTime() { return m_sysTime; }

void CDateTimeUI::SetTime(SYSTEMTIME* pst) {
  if (!pst || !ValidDate(pst->wYear, pst->wMonth, pst->wDay)) return;
  m_sysTime = *pst;
  m_sysTime.wDayOfWeek = static_cast<WORD>(Weekday(DaysFromDate(pst->wYear, pst->wMonth, pst->wDay)));
  UpdateText();
}

void CDateTimeUI::SetReadOnly(bool bReadOnly) {
  m_bReadOnly = bReadOnly;
  if (m_bReadOnly) CloseCalendar();
  Invalidate();
}

void CDateTimeUI::UpdateText() { CLabelUI::SetText(DateText(m_sysTime.wYear, m_sysTime.wMonth, m_sysTime.wDay)); }

void CDateTimeUI::SetText(LPCTSTR pstrText) {
  int y, m, d;
  if (!pstrText || !ParseDate(pstrText, &y, &m, &d)) return;
  m_sysTime.wYear = static_cast<WORD>(y);
  m_sysTime.wMonth = static_cast<WORD>(m);
  m_sysTime.wDay = static_cast<WORD>(d);
  m_sysTime.wDayOfWeek = static_cast<WORD>(Weekday(DaysFromDate(y, m, d)));
  UpdateText();
}

void CDateTimeUI::PickDate(int year, int month, int day) {
  if (year == m_sysTime.wYear && month == m_sysTime.wMonth && day == m_sysTime.wDay) return;
  m_sysTime.wYear = static_cast<WORD>(year);
  m_sysTime.wMonth = static_cast<WORD>(month);
  m_sysTime.wDay = static_cast<WORD>(day);
  m_sysTime.wDayOfWeek = static_cast<WORD>(Weekday(DaysFromDate(year, month, day)));
  UpdateText();
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
}

bool CDateTimeUI::Activate() {
  if (!CControlUI::Activate() || m_bReadOnly) return false;
  if (m_pWindow) return true;
  if (!m_pManager) return false;
  auto* wnd = new CDateTimeWnd(this);
  m_pWindow = wnd;
  if (!wnd->Open()) {
    m_pWindow = nullptr;
    delete wnd;
    return false;
  }
  Invalidate();
  return true;
}

void CDateTimeUI::CloseCalendar() {
  if (m_pWindow) m_pWindow->Close();
}

HWND CDateTimeUI::GetCalendarWindow() const { return m_pWindow ? m_pWindow->GetHWND() : nullptr; }

void CDateTimeUI::SetEnabled(bool bEnable) {
  CLabelUI::SetEnabled(bEnable);
  if (!IsEnabled()) {
    CloseCalendar();
    m_uButtonState = 0;
  }
}

void CDateTimeUI::SetVisible(bool bVisible) {
  CLabelUI::SetVisible(bVisible);
  if (!IsVisible()) CloseCalendar();
}

void CDateTimeUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    CLabelUI::DoEvent(event);
    return;
  }
  switch (event.Type) {
    case UIEVENT_SETFOCUS:
    case UIEVENT_KILLFOCUS:
      m_bFocused = event.Type == UIEVENT_SETFOCUS;
      Invalidate();
      return;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (IsEnabled() && ::PtInRect(&m_rcItem, event.ptMouse)) {
        if (m_bSuppressOpen) {
          m_bSuppressOpen = false;
        } else {
          Activate();
        }
        m_uButtonState |= UISTATE_PUSHED;
        Invalidate();
      }
      return;
    case UIEVENT_BUTTONUP:
      m_uButtonState &= ~UISTATE_PUSHED;
      Invalidate();
      return;
    case UIEVENT_MOUSEMOVE:
      return;
    case UIEVENT_MOUSEENTER:
      if (IsEnabled()) m_uButtonState |= UISTATE_HOT;
      Invalidate();
      return;
    case UIEVENT_MOUSELEAVE:
      m_bSuppressOpen = false;
      m_uButtonState &= ~UISTATE_HOT;
      Invalidate();
      return;
    case UIEVENT_KEYDOWN:
      if (!IsEnabled() || m_bReadOnly) break;
      if (event.chKey == VK_F1 + 3 /* F4 */ || event.chKey == VK_SPACE || event.chKey == VK_RETURN) {
        Activate();
        return;
      }
      if (event.chKey == VK_UP || event.chKey == VK_DOWN) {
        long day = DaysFromDate(m_sysTime.wYear, m_sysTime.wMonth, m_sysTime.wDay) + (event.chKey == VK_UP ? 1 : -1);
        int y, m, d;
        DateFromDays(day, &y, &m, &d);
        if (ValidDate(y, m, d)) PickDate(y, m, d);
        return;
      }
      break;
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}

void CDateTimeUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (pstrName && std::wcscmp(pstrName, L"readonly") == 0) {
    SetReadOnly(ParseBoolValue(pstrValue));
    return;
  }
  CLabelUI::SetAttribute(pstrName, pstrValue);
}

SIZE CDateTimeUI::EstimateSize(SIZE szAvailable) {
  SIZE sz = CLabelUI::EstimateSize(szAvailable);
  if (m_cxyFixed.cy == 0 && m_pManager) sz.cy = m_pManager->GetFontInfo(m_iFont)->iHeight + 12;
  return sz;
}

void CDateTimeUI::PaintStatusImage(HDC hDC) {
  if (!m_sBkImage.IsEmpty()) return;  // the skin's picture is the whole look
  bool lit = IsEnabled() && (m_pWindow || IsFocused() || (m_uButtonState & UISTATE_HOT));
  if (m_dwBorderColor == 0 || m_rcBorderSize.left <= 0) {
    CRenderEngine::DrawRoundRect(hDC, m_rcItem, 4, 4, 1, lit ? 0xFF5FA3A3 : 0xFF3F6F6F);
  }
  // A small calendar sheet at the right.
  DWORD color = IsEnabled() && !m_bReadOnly ? 0xFFB4CDCD : 0xFF5A7373;
  RECT zone{m_rcItem.right - 22, m_rcItem.top, m_rcItem.right - 4, m_rcItem.bottom};
  RECT sheet = glyph::Box(hDC, zone, 12, 0x00000000, color, 1);
  CRenderEngine::DrawColor(hDC, RECT{sheet.left, sheet.top, sheet.right, sheet.top + 3}, color);
  CRenderEngine::DrawColor(hDC, RECT{sheet.left + 3, sheet.top + 6, sheet.left + 5, sheet.top + 8}, color);
  CRenderEngine::DrawColor(hDC, RECT{sheet.left + 7, sheet.top + 6, sheet.left + 9, sheet.top + 8}, color);
}

void CDateTimeUI::PaintText(HDC hDC) { CLabelUI::PaintText(hDC); }

}  // namespace DuiLib
