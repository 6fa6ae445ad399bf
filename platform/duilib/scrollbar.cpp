#include "platform/duilib/scrollbar.h"

#include <algorithm>
#include <cwchar>

#include "platform/duilib/container.h"
#include "platform/duilib/render.h"

namespace DuiLib {

namespace {
constexpr int kDefaultSize = 16;
}

CScrollBarUI::CScrollBarUI() {
  m_cxyFixed.cx = kDefaultSize;
  m_ptLastMouse.x = m_ptLastMouse.y = 0;
}

LPCTSTR CScrollBarUI::GetClass() const { return _T("ScrollBarUI"); }

LPVOID CScrollBarUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, DUI_CTR_SCROLLBAR) == 0) return static_cast<CScrollBarUI*>(this);
  return CControlUI::GetInterface(pstrName);
}

void CScrollBarUI::SetVisible(bool bVisible) {
  if (m_bVisible == bVisible) return;
  bool focused = m_bFocused;
  CControlUI::SetVisible(bVisible);
  if (focused) m_bFocused = false;
}

void CScrollBarUI::SetEnabled(bool bEnable) {
  CControlUI::SetEnabled(bEnable);
  if (!IsEnabled()) {
    m_uButton1State = m_uButton2State = m_uThumbState = 0;
  }
}

void CScrollBarUI::SetFocus() {
  if (m_pOwner) {
    m_pOwner->SetFocus();
  } else {
    CControlUI::SetFocus();
  }
}

void CScrollBarUI::SetHorizontal(bool bHorizontal) {
  if (m_bHorizontal == bHorizontal) return;
  m_bHorizontal = bHorizontal;
  if (m_bHorizontal) {
    if (m_cxyFixed.cy == 0) {
      m_cxyFixed.cx = 0;
      m_cxyFixed.cy = kDefaultSize;
    }
  } else {
    if (m_cxyFixed.cx == 0) {
      m_cxyFixed.cx = kDefaultSize;
      m_cxyFixed.cy = 0;
    }
  }
  if (m_pOwner) {
    m_pOwner->NeedUpdate();
  } else {
    NeedParentUpdate();
  }
}

void CScrollBarUI::SetScrollRange(int nRange) {
  nRange = std::max(0, nRange);
  if (m_nRange == nRange) return;
  m_nRange = nRange;
  if (m_nScrollPos > m_nRange) m_nScrollPos = m_nRange;
  LayoutParts();
}

void CScrollBarUI::SetScrollPos(int nPos) {
  nPos = std::clamp(nPos, 0, m_nRange);
  if (m_nScrollPos == nPos) return;
  m_nScrollPos = nPos;
  LayoutParts();
}

void CScrollBarUI::SetLineSize(int nSize) { m_nLineSize = std::max(1, nSize); }

void CScrollBarUI::SetShowButton1(bool bShow) {
  m_bShowButton1 = bShow;
  LayoutParts();
}

void CScrollBarUI::SetShowButton2(bool bShow) {
  m_bShowButton2 = bShow;
  LayoutParts();
}

#define DUI_SET_IMAGE(member)     \
  if (member == pStrImage) return; \
  member = pStrImage;               \
  Invalidate();

void CScrollBarUI::SetButton1NormalImage(LPCTSTR pStrImage) { DUI_SET_IMAGE(m_sButton1NormalImage) }
void CScrollBarUI::SetButton1HotImage(LPCTSTR pStrImage) { DUI_SET_IMAGE(m_sButton1HotImage) }
void CScrollBarUI::SetButton1PushedImage(LPCTSTR pStrImage) { DUI_SET_IMAGE(m_sButton1PushedImage) }
void CScrollBarUI::SetButton1DisabledImage(LPCTSTR pStrImage) { DUI_SET_IMAGE(m_sButton1DisabledImage) }
void CScrollBarUI::SetButton2NormalImage(LPCTSTR pStrImage) { DUI_SET_IMAGE(m_sButton2NormalImage) }
void CScrollBarUI::SetButton2HotImage(LPCTSTR pStrImage) { DUI_SET_IMAGE(m_sButton2HotImage) }
void CScrollBarUI::SetButton2PushedImage(LPCTSTR pStrImage) { DUI_SET_IMAGE(m_sButton2PushedImage) }
void CScrollBarUI::SetButton2DisabledImage(LPCTSTR pStrImage) { DUI_SET_IMAGE(m_sButton2DisabledImage) }
void CScrollBarUI::SetThumbNormalImage(LPCTSTR pStrImage) { DUI_SET_IMAGE(m_sThumbNormalImage) }
void CScrollBarUI::SetThumbHotImage(LPCTSTR pStrImage) { DUI_SET_IMAGE(m_sThumbHotImage) }
void CScrollBarUI::SetThumbPushedImage(LPCTSTR pStrImage) { DUI_SET_IMAGE(m_sThumbPushedImage) }
void CScrollBarUI::SetThumbDisabledImage(LPCTSTR pStrImage) { DUI_SET_IMAGE(m_sThumbDisabledImage) }
void CScrollBarUI::SetRailNormalImage(LPCTSTR pStrImage) { DUI_SET_IMAGE(m_sRailNormalImage) }
void CScrollBarUI::SetRailHotImage(LPCTSTR pStrImage) { DUI_SET_IMAGE(m_sRailHotImage) }
void CScrollBarUI::SetRailPushedImage(LPCTSTR pStrImage) { DUI_SET_IMAGE(m_sRailPushedImage) }
void CScrollBarUI::SetRailDisabledImage(LPCTSTR pStrImage) { DUI_SET_IMAGE(m_sRailDisabledImage) }
void CScrollBarUI::SetBkNormalImage(LPCTSTR pStrImage) { DUI_SET_IMAGE(m_sBkNormalImage) }
void CScrollBarUI::SetBkHotImage(LPCTSTR pStrImage) { DUI_SET_IMAGE(m_sBkHotImage) }
void CScrollBarUI::SetBkPushedImage(LPCTSTR pStrImage) { DUI_SET_IMAGE(m_sBkPushedImage) }
void CScrollBarUI::SetBkDisabledImage(LPCTSTR pStrImage) { DUI_SET_IMAGE(m_sBkDisabledImage) }

#undef DUI_SET_IMAGE

void CScrollBarUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  LayoutParts();
}

void CScrollBarUI::LayoutParts() {
  const RECT& rc = m_rcItem;
  RECT empty{};
  m_rcButton1 = m_rcButton2 = m_rcThumb = empty;
  if (m_bHorizontal) {
    int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
    int b1 = m_bShowButton1 ? cy : 0, b2 = m_bShowButton2 ? cy : 0;
    if (cx < b1 + b2) {
      b1 = m_bShowButton1 ? cx / 2 : 0;
      b2 = m_bShowButton2 ? cx - b1 : 0;
    }
    m_rcButton1 = RECT{rc.left, rc.top, rc.left + b1, rc.bottom};
    m_rcButton2 = RECT{rc.right - b2, rc.top, rc.right, rc.bottom};
    int railLeft = m_rcButton1.right, railRight = m_rcButton2.left;
    int rail = railRight - railLeft;
    if (rail > 0) {
      int thumb = static_cast<int>(static_cast<int64_t>(rail) * cx / std::max(1, m_nRange + cx));
      thumb = std::min(rail, std::max(thumb, std::min(rail, std::max(cy, 8))));
      int left = railLeft;
      if (m_nRange > 0) left += static_cast<int>(static_cast<int64_t>(rail - thumb) * m_nScrollPos / m_nRange);
      m_rcThumb = RECT{left, rc.top, left + thumb, rc.bottom};
    }
  } else {
    int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
    int b1 = m_bShowButton1 ? cx : 0, b2 = m_bShowButton2 ? cx : 0;
    if (cy < b1 + b2) {
      b1 = m_bShowButton1 ? cy / 2 : 0;
      b2 = m_bShowButton2 ? cy - b1 : 0;
    }
    m_rcButton1 = RECT{rc.left, rc.top, rc.right, rc.top + b1};
    m_rcButton2 = RECT{rc.left, rc.bottom - b2, rc.right, rc.bottom};
    int railTop = m_rcButton1.bottom, railBottom = m_rcButton2.top;
    int rail = railBottom - railTop;
    if (rail > 0) {
      int thumb = static_cast<int>(static_cast<int64_t>(rail) * cy / std::max(1, m_nRange + cy));
      thumb = std::min(rail, std::max(thumb, std::min(rail, std::max(cx, 8))));
      int top = railTop;
      if (m_nRange > 0) top += static_cast<int>(static_cast<int64_t>(rail - thumb) * m_nScrollPos / m_nRange);
      m_rcThumb = RECT{rc.left, top, rc.right, top + thumb};
    }
  }
  Invalidate();
}

void CScrollBarUI::Scroll(int delta) {
  if (m_pOwner) {
    SIZE s = m_pOwner->GetScrollPos();
    if (m_bHorizontal) {
      s.cx += delta;
    } else {
      s.cy += delta;
    }
    m_pOwner->SetScrollPos(s);
  } else {
    SetScrollPos(m_nScrollPos + delta);
    if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_SCROLL);
  }
}

void CScrollBarUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pOwner) {
      m_pOwner->DoEvent(event);
    } else {
      CControlUI::DoEvent(event);
    }
    return;
  }
  auto lineSize = [this] { return m_pOwner ? m_pOwner->GetScrollStepSize() : m_nLineSize; };
  auto pageSize = [this] {
    int len = m_bHorizontal ? m_rcItem.right - m_rcItem.left : m_rcItem.bottom - m_rcItem.top;
    return std::max(1, len);
  };
  switch (event.Type) {
    case UIEVENT_SETFOCUS:
    case UIEVENT_KILLFOCUS:
      return;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK: {
      if (!IsEnabled()) return;
      m_nLastScrollOffset = 0;
      m_nScrollRepeatDelay = 0;
      m_nRepeatDirection = 0;
      POINT pt = event.ptMouse;
      if (::PtInRect(&m_rcButton1, pt)) {
        m_uButton1State |= UISTATE_PUSHED;
        m_nRepeatDirection = -1;
        Scroll(-lineSize());
      } else if (::PtInRect(&m_rcButton2, pt)) {
        m_uButton2State |= UISTATE_PUSHED;
        m_nRepeatDirection = 1;
        Scroll(lineSize());
      } else if (::PtInRect(&m_rcThumb, pt)) {
        m_uThumbState |= UISTATE_CAPTURED | UISTATE_PUSHED;
        m_ptLastMouse = pt;
        m_nLastScrollPos = m_nScrollPos;
      } else {
        bool before = m_bHorizontal ? pt.x < m_rcThumb.left : pt.y < m_rcThumb.top;
        m_nRepeatDirection = before ? -2 : 2;
        Scroll(before ? -pageSize() : pageSize());
      }
      if (m_nRepeatDirection != 0 && m_pManager) {
        m_pManager->SetTimer(this, kRepeatTimer, kRepeatMs);
        m_bTimerRunning = true;
      }
      Invalidate();
      return;
    }
    case UIEVENT_BUTTONUP:
      m_nScrollRepeatDelay = 0;
      m_nLastScrollOffset = 0;
      m_nRepeatDirection = 0;
      if (m_bTimerRunning && m_pManager) m_pManager->KillTimer(this, kRepeatTimer);
      m_bTimerRunning = false;
      m_uButton1State &= ~UISTATE_PUSHED;
      m_uButton2State &= ~UISTATE_PUSHED;
      m_uThumbState &= ~(UISTATE_CAPTURED | UISTATE_PUSHED);
      Invalidate();
      return;
    case UIEVENT_MOUSEMOVE: {
      POINT pt = event.ptMouse;
      if (m_uThumbState & UISTATE_CAPTURED) {
        int rail, thumb;
        if (m_bHorizontal) {
          rail = m_rcButton2.left - m_rcButton1.right;
          thumb = m_rcThumb.right - m_rcThumb.left;
        } else {
          rail = m_rcButton2.top - m_rcButton1.bottom;
          thumb = m_rcThumb.bottom - m_rcThumb.top;
        }
        int travel = std::max(1, rail - thumb);
        int moved = m_bHorizontal ? pt.x - m_ptLastMouse.x : pt.y - m_ptLastMouse.y;
        m_nLastScrollOffset = static_cast<int>(static_cast<int64_t>(moved) * m_nRange / travel);
        int target = std::clamp(m_nLastScrollPos + m_nLastScrollOffset, 0, m_nRange);
        Scroll(target - m_nScrollPos);
        return;
      }
      UINT old1 = m_uButton1State, old2 = m_uButton2State, oldT = m_uThumbState;
      m_uButton1State = ::PtInRect(&m_rcButton1, pt) ? (m_uButton1State | UISTATE_HOT) : (m_uButton1State & ~UISTATE_HOT);
      m_uButton2State = ::PtInRect(&m_rcButton2, pt) ? (m_uButton2State | UISTATE_HOT) : (m_uButton2State & ~UISTATE_HOT);
      m_uThumbState = ::PtInRect(&m_rcThumb, pt) ? (m_uThumbState | UISTATE_HOT) : (m_uThumbState & ~UISTATE_HOT);
      if (old1 != m_uButton1State || old2 != m_uButton2State || oldT != m_uThumbState) Invalidate();
      return;
    }
    case UIEVENT_TIMER:
      if (event.wParam != kRepeatTimer) break;
      // The first repeat waits a little, as a held arrow does.
      if (++m_nScrollRepeatDelay * kRepeatMs < kRepeatDelayMs) return;
      if (m_nRepeatDirection == -1 && (m_uButton1State & UISTATE_PUSHED)) {
        Scroll(-lineSize());
      } else if (m_nRepeatDirection == 1 && (m_uButton2State & UISTATE_PUSHED)) {
        Scroll(lineSize());
      } else if (m_nRepeatDirection == -2 || m_nRepeatDirection == 2) {
        POINT pt = m_pManager ? m_pManager->GetMousePos() : POINT{};
        bool before = m_bHorizontal ? pt.x < m_rcThumb.left : pt.y < m_rcThumb.top;
        bool after = m_bHorizontal ? pt.x >= m_rcThumb.right : pt.y >= m_rcThumb.bottom;
        if (m_nRepeatDirection < 0 && before) Scroll(-pageSize());
        if (m_nRepeatDirection > 0 && after) Scroll(pageSize());
      }
      return;
    case UIEVENT_MOUSEENTER:
      Invalidate();
      return;
    case UIEVENT_MOUSELEAVE:
      m_uButton1State &= ~UISTATE_HOT;
      m_uButton2State &= ~UISTATE_HOT;
      m_uThumbState &= ~UISTATE_HOT;
      Invalidate();
      return;
    case UIEVENT_SETCURSOR:
      ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
      return;
    default:
      break;
  }
  if (m_pOwner) {
    m_pOwner->DoEvent(event);
  } else {
    CControlUI::DoEvent(event);
  }
}

void CScrollBarUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (!pstrName || !pstrValue) return;
  std::wstring n(pstrName);
  if (n == L"button1normalimage") SetButton1NormalImage(pstrValue);
  else if (n == L"button1hotimage") SetButton1HotImage(pstrValue);
  else if (n == L"button1pushedimage") SetButton1PushedImage(pstrValue);
  else if (n == L"button1disabledimage") SetButton1DisabledImage(pstrValue);
  else if (n == L"button2normalimage") SetButton2NormalImage(pstrValue);
  else if (n == L"button2hotimage") SetButton2HotImage(pstrValue);
  else if (n == L"button2pushedimage") SetButton2PushedImage(pstrValue);
  else if (n == L"button2disabledimage") SetButton2DisabledImage(pstrValue);
  else if (n == L"thumbnormalimage") SetThumbNormalImage(pstrValue);
  else if (n == L"thumbhotimage") SetThumbHotImage(pstrValue);
  else if (n == L"thumbpushedimage") SetThumbPushedImage(pstrValue);
  else if (n == L"thumbdisabledimage") SetThumbDisabledImage(pstrValue);
  else if (n == L"railnormalimage") SetRailNormalImage(pstrValue);
  else if (n == L"railhotimage") SetRailHotImage(pstrValue);
  else if (n == L"railpushedimage") SetRailPushedImage(pstrValue);
  else if (n == L"raildisabledimage") SetRailDisabledImage(pstrValue);
  else if (n == L"bknormalimage") SetBkNormalImage(pstrValue);
  else if (n == L"bkhotimage") SetBkHotImage(pstrValue);
  else if (n == L"bkpushedimage") SetBkPushedImage(pstrValue);
  else if (n == L"bkdisabledimage") SetBkDisabledImage(pstrValue);
  else if (n == L"hor") SetHorizontal(ParseBoolValue(pstrValue));
  else if (n == L"linesize") SetLineSize(ParseIntValue(pstrValue));
  else if (n == L"range") SetScrollRange(ParseIntValue(pstrValue));
  else if (n == L"value") SetScrollPos(ParseIntValue(pstrValue));
  else if (n == L"showbutton1") SetShowButton1(ParseBoolValue(pstrValue));
  else if (n == L"showbutton2") SetShowButton2(ParseBoolValue(pstrValue));
  else if (n == L"thumbcolor") SetThumbColor(CRenderEngine::ParseColor(pstrValue));
  else if (n == L"thumbhotcolor") SetThumbHotColor(CRenderEngine::ParseColor(pstrValue));
  else CControlUI::SetAttribute(pstrName, pstrValue);
}

void CScrollBarUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  if (!::IntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return;
  PaintBkColor(hDC);
  PaintBk(hDC);
  PaintButton1(hDC);
  PaintButton2(hDC);
  PaintThumb(hDC);
  PaintRail(hDC);
  PaintBorder(hDC);
}

namespace {

// The image of the first state that has one, in the order disabled, pushed, hot, normal.
const CDuiString* StateImage(bool enabled, UINT state, const CDuiString& normal, const CDuiString& hot,
                             const CDuiString& pushed, const CDuiString& disabled) {
  if (!enabled && !disabled.IsEmpty()) return &disabled;
  if (enabled && (state & UISTATE_PUSHED) && !pushed.IsEmpty()) return &pushed;
  if (enabled && (state & UISTATE_HOT) && !hot.IsEmpty()) return &hot;
  return normal.IsEmpty() ? nullptr : &normal;
}

CDuiString DestModify(const RECT& part, const RECT& item) {
  CDuiString m;
  m.Format(_T("dest='%d,%d,%d,%d'"), static_cast<int>(part.left - item.left), static_cast<int>(part.top - item.top),
           static_cast<int>(part.right - item.left), static_cast<int>(part.bottom - item.top));
  return m;
}

void Arrow(HDC hDC, const RECT& r, int direction, DWORD color) {
  // A small filled triangle in the middle of r; direction 0 up, 1 down, 2 left, 3 right.
  int w = r.right - r.left, h = r.bottom - r.top;
  int s = std::max(2, std::min(w, h) / 4);
  int cx = r.left + w / 2, cy = r.top + h / 2;
  for (int i = 0; i < s; ++i) {
    RECT line;
    switch (direction) {
      case 0: line = RECT{cx - i, cy - s / 2 + i, cx + i + 1, cy - s / 2 + i + 1}; break;
      case 1: line = RECT{cx - i, cy + s / 2 - i, cx + i + 1, cy + s / 2 - i + 1}; break;
      case 2: line = RECT{cx - s / 2 + i, cy - i, cx - s / 2 + i + 1, cy + i + 1}; break;
      default: line = RECT{cx + s / 2 - i, cy - i, cx + s / 2 - i + 1, cy + i + 1}; break;
    }
    CRenderEngine::DrawColor(hDC, line, color);
  }
}

}  // namespace

void CScrollBarUI::PaintBk(HDC hDC) {
  UINT state = (m_uThumbState | m_uButton1State | m_uButton2State) & (UISTATE_HOT | UISTATE_PUSHED);
  const CDuiString* img =
      StateImage(IsEnabled(), state, m_sBkNormalImage, m_sBkHotImage, m_sBkPushedImage, m_sBkDisabledImage);
  if (img) DrawImage(hDC, *img);
}

void CScrollBarUI::PaintButton1(HDC hDC) {
  if (!m_bShowButton1 || ::IsRectEmpty(&m_rcButton1)) return;
  const CDuiString* img = StateImage(IsEnabled(), m_uButton1State, m_sButton1NormalImage, m_sButton1HotImage,
                                     m_sButton1PushedImage, m_sButton1DisabledImage);
  if (img) {
    DrawImage(hDC, *img, DestModify(m_rcButton1, m_rcItem));
    return;
  }
  DWORD c = (m_uButton1State & (UISTATE_HOT | UISTATE_PUSHED)) ? m_dwThumbHotColor : m_dwThumbColor;
  Arrow(hDC, m_rcButton1, m_bHorizontal ? 2 : 0, c);
}

void CScrollBarUI::PaintButton2(HDC hDC) {
  if (!m_bShowButton2 || ::IsRectEmpty(&m_rcButton2)) return;
  const CDuiString* img = StateImage(IsEnabled(), m_uButton2State, m_sButton2NormalImage, m_sButton2HotImage,
                                     m_sButton2PushedImage, m_sButton2DisabledImage);
  if (img) {
    DrawImage(hDC, *img, DestModify(m_rcButton2, m_rcItem));
    return;
  }
  DWORD c = (m_uButton2State & (UISTATE_HOT | UISTATE_PUSHED)) ? m_dwThumbHotColor : m_dwThumbColor;
  Arrow(hDC, m_rcButton2, m_bHorizontal ? 3 : 1, c);
}

void CScrollBarUI::PaintThumb(HDC hDC) {
  if (::IsRectEmpty(&m_rcThumb)) return;
  const CDuiString* img = StateImage(IsEnabled(), m_uThumbState, m_sThumbNormalImage, m_sThumbHotImage,
                                     m_sThumbPushedImage, m_sThumbDisabledImage);
  if (img) {
    DrawImage(hDC, *img, DestModify(m_rcThumb, m_rcItem));
    return;
  }
  RECT r = m_rcThumb;
  if (m_bHorizontal) {
    r.top += 3;
    r.bottom -= 3;
  } else {
    r.left += 3;
    r.right -= 3;
  }
  int radius = m_bHorizontal ? r.bottom - r.top : r.right - r.left;
  DWORD c = (m_uThumbState & (UISTATE_HOT | UISTATE_PUSHED)) ? m_dwThumbHotColor : m_dwThumbColor;
  CRenderEngine::FillRoundRect(hDC, r, radius, radius, c);
}

void CScrollBarUI::PaintRail(HDC hDC) {
  if (::IsRectEmpty(&m_rcThumb)) return;
  const CDuiString* img = StateImage(IsEnabled(), m_uThumbState, m_sRailNormalImage, m_sRailHotImage,
                                     m_sRailPushedImage, m_sRailDisabledImage);
  if (img) DrawImage(hDC, *img, DestModify(m_rcThumb, m_rcItem));
}

}  // namespace DuiLib
