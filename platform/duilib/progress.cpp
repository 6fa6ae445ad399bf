#include "platform/duilib/progress.h"

#include <algorithm>
#include <cwchar>

#include "platform/duilib/render.h"

namespace DuiLib {

namespace {
constexpr DWORD kDefaultTrack = 0xFF2B4747;
constexpr DWORD kDefaultFore = 0xFF2FA8A8;
constexpr DWORD kDefaultThumb = 0xFFE6F5F5;
}  // namespace

// ---- CProgressUI -----------------------------------------------------------------------------

CProgressUI::CProgressUI() {
  m_uTextStyle = DT_SINGLELINE | DT_CENTER | DT_VCENTER;
  m_cxyFixed.cy = 12;
}

LPCTSTR CProgressUI::GetClass() const { return _T("ProgressUI"); }

LPVOID CProgressUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, DUI_CTR_PROGRESS) == 0) return static_cast<CProgressUI*>(this);
  return CLabelUI::GetInterface(pstrName);
}

void CProgressUI::SetHorizontal(bool bHorizontal) {
  if (m_bHorizontal == bHorizontal) return;
  m_bHorizontal = bHorizontal;
  Invalidate();
}

void CProgressUI::SetStretchForeImage(bool bStretchForeImage) {
  m_bStretchForeImage = bStretchForeImage;
  Invalidate();
}

void CProgressUI::SetMinValue(int nMin) {
  m_nMin = nMin;
  if (m_nMax < m_nMin) m_nMax = m_nMin;
  m_nValue = std::clamp(m_nValue, m_nMin, m_nMax);
  Invalidate();
}

void CProgressUI::SetMaxValue(int nMax) {
  m_nMax = nMax;
  if (m_nMin > m_nMax) m_nMin = m_nMax;
  m_nValue = std::clamp(m_nValue, m_nMin, m_nMax);
  Invalidate();
}

void CProgressUI::SetValue(int nValue) {
  nValue = std::clamp(nValue, m_nMin, m_nMax);
  if (nValue == m_nValue) return;
  m_nValue = nValue;
  Invalidate();
}

void CProgressUI::SetForeImage(LPCTSTR pStrImage) {
  m_sForeImage = pStrImage;
  Invalidate();
}

void CProgressUI::SetForeColor(DWORD dwColor) {
  m_dwForeColor = dwColor;
  Invalidate();
}

void CProgressUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (!pstrName || !pstrValue) return;
  std::wstring n(pstrName);
  if (n == L"hor") SetHorizontal(ParseBoolValue(pstrValue));
  else if (n == L"min") SetMinValue(ParseIntValue(pstrValue));
  else if (n == L"max") SetMaxValue(ParseIntValue(pstrValue));
  else if (n == L"value") SetValue(ParseIntValue(pstrValue));
  else if (n == L"isstretchfore") SetStretchForeImage(ParseBoolValue(pstrValue));
  else if (n == L"forecolor") SetForeColor(CRenderEngine::ParseColor(pstrValue));
  else CLabelUI::SetAttribute(pstrName, pstrValue);
}

RECT CProgressUI::ValueRect() const {
  int range = std::max(1, m_nMax - m_nMin);
  int v = std::clamp(m_nValue, m_nMin, m_nMax) - m_nMin;
  RECT rc = m_rcItem;
  if (m_bHorizontal) {
    rc.right = rc.left + static_cast<int>(static_cast<int64_t>(m_rcItem.right - m_rcItem.left) * v / range);
  } else {
    rc.top = rc.bottom - static_cast<int>(static_cast<int64_t>(m_rcItem.bottom - m_rcItem.top) * v / range);
  }
  return rc;
}

void CProgressUI::PaintBkColor(HDC hDC) {
  if (m_dwBackColor == 0 && m_sBkImage.IsEmpty() && m_sForeImage.IsEmpty()) {
    // No skin for the track: a plain rounded one.
    int r = m_bHorizontal ? m_rcItem.bottom - m_rcItem.top : m_rcItem.right - m_rcItem.left;
    CRenderEngine::FillRoundRect(hDC, m_rcItem, r, r, kDefaultTrack);
    return;
  }
  CLabelUI::PaintBkColor(hDC);
}

void CProgressUI::PaintStatusImage(HDC hDC) {
  RECT v = ValueRect();
  if (!m_sForeImage.IsEmpty()) {
    RECT rel{v.left - m_rcItem.left, v.top - m_rcItem.top, v.right - m_rcItem.left, v.bottom - m_rcItem.top};
    if (m_bStretchForeImage) {
      m_sForeImageModify.Format(_T("dest='%d,%d,%d,%d'"), static_cast<int>(rel.left), static_cast<int>(rel.top),
                                static_cast<int>(rel.right), static_cast<int>(rel.bottom));
    } else {
      m_sForeImageModify.Format(_T("dest='%d,%d,%d,%d' source='%d,%d,%d,%d'"), static_cast<int>(rel.left),
                                static_cast<int>(rel.top), static_cast<int>(rel.right), static_cast<int>(rel.bottom),
                                static_cast<int>(rel.left), static_cast<int>(rel.top), static_cast<int>(rel.right),
                                static_cast<int>(rel.bottom));
    }
    if (!::IsRectEmpty(&v)) DrawImage(hDC, m_sForeImage, m_sForeImageModify);
    return;
  }
  if (::IsRectEmpty(&v)) return;
  DWORD fore = m_dwForeColor ? m_dwForeColor : kDefaultFore;
  if (m_dwBackColor == 0 && m_sBkImage.IsEmpty()) {
    int r = m_bHorizontal ? m_rcItem.bottom - m_rcItem.top : m_rcItem.right - m_rcItem.left;
    CRenderClip clip;
    CRenderClip::GenerateRoundClip(hDC, v, m_rcItem, r, r, clip);
    CRenderEngine::FillRoundRect(hDC, m_rcItem, r, r, fore);
  } else {
    CRenderEngine::DrawColor(hDC, v, fore);
  }
}

void CProgressUI::PaintForeImage(HDC) {}

// ---- CSliderUI -------------------------------------------------------------------------------

CSliderUI::CSliderUI() {
  m_uTextStyle = DT_SINGLELINE | DT_CENTER | DT_VCENTER;
  m_szThumb.cx = 10;
  m_szThumb.cy = 10;
}

LPCTSTR CSliderUI::GetClass() const { return _T("SliderUI"); }

LPVOID CSliderUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, DUI_CTR_SLIDER) == 0) return static_cast<CSliderUI*>(this);
  return CProgressUI::GetInterface(pstrName);
}

UINT CSliderUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_SETCURSOR : 0; }

void CSliderUI::SetEnabled(bool bEnable) {
  CControlUI::SetEnabled(bEnable);
  if (!IsEnabled()) m_uButtonState = 0;
}

void CSliderUI::SetChangeStep(int step) { m_nStep = step; }

void CSliderUI::SetThumbSize(SIZE szXY) {
  m_szThumb = szXY;
  Invalidate();
}

RECT CSliderUI::GetThumbRect() const {
  int range = std::max(1, m_nMax - m_nMin);
  int v = std::clamp(m_nValue, m_nMin, m_nMax) - m_nMin;
  RECT r;
  if (m_bHorizontal) {
    int travel = (m_rcItem.right - m_rcItem.left) - m_szThumb.cx;
    int left = m_rcItem.left + static_cast<int>(static_cast<int64_t>(travel) * v / range);
    int top = (m_rcItem.bottom + m_rcItem.top - m_szThumb.cy) / 2;
    r = RECT{left, top, left + m_szThumb.cx, top + m_szThumb.cy};
  } else {
    int travel = (m_rcItem.bottom - m_rcItem.top) - m_szThumb.cy;
    int top = m_rcItem.bottom - m_szThumb.cy - static_cast<int>(static_cast<int64_t>(travel) * v / range);
    int left = (m_rcItem.right + m_rcItem.left - m_szThumb.cx) / 2;
    r = RECT{left, top, left + m_szThumb.cx, top + m_szThumb.cy};
  }
  return r;
}

void CSliderUI::SetThumbImage(LPCTSTR pStrImage) {
  m_sThumbImage = pStrImage;
  Invalidate();
}

void CSliderUI::SetThumbHotImage(LPCTSTR pStrImage) {
  m_sThumbHotImage = pStrImage;
  Invalidate();
}

void CSliderUI::SetThumbPushedImage(LPCTSTR pStrImage) {
  m_sThumbPushedImage = pStrImage;
  Invalidate();
}

int CSliderUI::ValueFromPoint(POINT pt) const {
  int range = m_nMax - m_nMin;
  if (m_bHorizontal) {
    int half = m_szThumb.cx / 2;
    if (pt.x >= m_rcItem.right - half) return m_nMax;
    if (pt.x <= m_rcItem.left + half) return m_nMin;
    int travel = std::max<int>(1, (m_rcItem.right - m_rcItem.left) - m_szThumb.cx);
    return m_nMin + static_cast<int>(static_cast<int64_t>(range) * (pt.x - m_rcItem.left - half) / travel);
  }
  int half = m_szThumb.cy / 2;
  if (pt.y >= m_rcItem.bottom - half) return m_nMin;
  if (pt.y <= m_rcItem.top + half) return m_nMax;
  int travel = std::max<int>(1, (m_rcItem.bottom - m_rcItem.top) - m_szThumb.cy);
  return m_nMin + static_cast<int>(static_cast<int64_t>(range) * (m_rcItem.bottom - pt.y - half) / travel);
}

void CSliderUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pParent) {
      m_pParent->DoEvent(event);
    } else {
      CProgressUI::DoEvent(event);
    }
    return;
  }
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (IsEnabled()) {
        RECT thumb = GetThumbRect();
        m_uButtonState |= UISTATE_CAPTURED | UISTATE_PUSHED;
        // A press on the rail moves the thumb there at once; the value is reported on release.
        if (!::PtInRect(&thumb, event.ptMouse)) SetValue(ValueFromPoint(event.ptMouse));
        Invalidate();
      }
      return;
    case UIEVENT_MOUSEMOVE:
      if (m_uButtonState & UISTATE_CAPTURED) {
        int v = ValueFromPoint(event.ptMouse);
        if (v != m_nValue) {
          SetValue(v);
          if (m_bSendMove && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_MOVEVALUECHANGED);
        }
      } else {
        RECT thumb = GetThumbRect();
        UINT old = m_uButtonState;
        if (::PtInRect(&thumb, event.ptMouse)) {
          m_uButtonState |= UISTATE_HOT;
        } else {
          m_uButtonState &= ~UISTATE_HOT;
        }
        if (old != m_uButtonState) Invalidate();
      }
      return;
    case UIEVENT_BUTTONUP:
      if (m_uButtonState & UISTATE_CAPTURED) {
        m_uButtonState &= ~(UISTATE_CAPTURED | UISTATE_PUSHED);
        if (event.ptMouse.x >= 0 || event.ptMouse.y >= 0) SetValue(ValueFromPoint(event.ptMouse));
        Invalidate();
        if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_VALUECHANGED);
      }
      return;
    case UIEVENT_SCROLLWHEEL:
      if (!IsEnabled()) return;
      SetValue(m_nValue + (LOWORD(event.wParam) == SB_LINEUP ? m_nStep : -m_nStep));
      if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_VALUECHANGED);
      return;
    case UIEVENT_SETCURSOR:
      ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
      return;
    case UIEVENT_MOUSELEAVE:
      if (m_uButtonState & UISTATE_HOT) {
        m_uButtonState &= ~UISTATE_HOT;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSEENTER:
      return;
    default:
      break;
  }
  CProgressUI::DoEvent(event);
}

void CSliderUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (!pstrName || !pstrValue) return;
  std::wstring n(pstrName);
  if (n == L"thumbimage") SetThumbImage(pstrValue);
  else if (n == L"thumbhotimage") SetThumbHotImage(pstrValue);
  else if (n == L"thumbpushedimage") SetThumbPushedImage(pstrValue);
  else if (n == L"thumbsize") SetThumbSize(ParseSizeValue(pstrValue));
  else if (n == L"step") SetChangeStep(ParseIntValue(pstrValue));
  else if (n == L"sendmove") SetCanSendMove(ParseBoolValue(pstrValue));
  else CProgressUI::SetAttribute(pstrName, pstrValue);
}

RECT CSliderUI::RailRect() const {
  RECT r = m_rcItem;
  if (m_bHorizontal) {
    int cy = (r.top + r.bottom) / 2;
    r.left += m_szThumb.cx / 2;
    r.right -= m_szThumb.cx / 2;
    r.top = cy - 2;
    r.bottom = cy + 2;
  } else {
    int cx = (r.left + r.right) / 2;
    r.top += m_szThumb.cy / 2;
    r.bottom -= m_szThumb.cy / 2;
    r.left = cx - 2;
    r.right = cx + 2;
  }
  return r;
}

void CSliderUI::PaintBkColor(HDC hDC) {
  if (!DefaultLook()) {
    CProgressUI::PaintBkColor(hDC);
    return;
  }
  CRenderEngine::FillRoundRect(hDC, RailRect(), 4, 4, kDefaultTrack);
}

void CSliderUI::PaintStatusImage(HDC hDC) {
  RECT thumb = GetThumbRect();
  if (DefaultLook()) {
    RECT fill = RailRect();
    if (m_bHorizontal) {
      fill.right = (thumb.left + thumb.right) / 2;
    } else {
      fill.top = (thumb.top + thumb.bottom) / 2;
    }
    DWORD fore = m_dwForeColor ? m_dwForeColor : kDefaultFore;
    if (!::IsRectEmpty(&fill)) CRenderEngine::FillRoundRect(hDC, fill, 4, 4, fore);
  } else {
    CProgressUI::PaintStatusImage(hDC);
  }
  const CDuiString* img = nullptr;
  if ((m_uButtonState & UISTATE_CAPTURED) && !m_sThumbPushedImage.IsEmpty()) {
    img = &m_sThumbPushedImage;
  } else if ((m_uButtonState & (UISTATE_HOT | UISTATE_CAPTURED)) && !m_sThumbHotImage.IsEmpty()) {
    img = &m_sThumbHotImage;
  } else if (!m_sThumbImage.IsEmpty()) {
    img = &m_sThumbImage;
  }
  if (img) {
    m_sImageModify.Format(_T("dest='%d,%d,%d,%d'"), static_cast<int>(thumb.left - m_rcItem.left),
                          static_cast<int>(thumb.top - m_rcItem.top), static_cast<int>(thumb.right - m_rcItem.left),
                          static_cast<int>(thumb.bottom - m_rcItem.top));
    CRenderEngine::DrawImageString(hDC, m_pManager, m_rcItem, m_rcPaint, *img, m_sImageModify);
    return;
  }
  DWORD fore = m_dwForeColor ? m_dwForeColor : kDefaultFore;
  RECT inner = thumb;
  ::InflateRect(&inner, -1, -1);
  CRenderEngine::FillRoundRect(hDC, inner, inner.right - inner.left, inner.bottom - inner.top,
                               (m_uButtonState & (UISTATE_HOT | UISTATE_CAPTURED)) ? 0xFFFFFFFF : kDefaultThumb);
  CRenderEngine::DrawRoundRect(hDC, inner, inner.right - inner.left, inner.bottom - inner.top, 2, fore);
}

}  // namespace DuiLib
