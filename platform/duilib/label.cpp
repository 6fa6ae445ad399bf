#include "platform/duilib/label.h"

#include <cwchar>
#include <cwctype>

#include "platform/duilib/render.h"

namespace DuiLib {

namespace {

// Reads align/valign words ("left", "center", "right", "top", "vcenter", "bottom").
UINT ApplyAlign(UINT style, LPCTSTR value, bool verticalOnly) {
  std::wstring v(value ? value : L"");
  std::wstring word;
  auto apply = [&](const std::wstring& w) {
    if (w.empty()) return;
    if (!verticalOnly && w == L"left") {
      style = (style & ~(DT_CENTER | DT_RIGHT)) | DT_LEFT;
    } else if (!verticalOnly && w == L"center") {
      style = (style & ~(DT_LEFT | DT_RIGHT)) | DT_CENTER;
    } else if (!verticalOnly && w == L"right") {
      style = (style & ~(DT_LEFT | DT_CENTER)) | DT_RIGHT;
    } else if (w == L"top") {
      style = (style & ~(DT_BOTTOM | DT_VCENTER)) | DT_TOP;
    } else if (w == L"vcenter" || (verticalOnly && w == L"center")) {
      style = (style & ~(DT_TOP | DT_BOTTOM)) | DT_VCENTER;
    } else if (w == L"bottom") {
      style = (style & ~(DT_TOP | DT_VCENTER)) | DT_BOTTOM;
    }
  };
  for (wchar_t c : v) {
    if (std::iswalpha(c)) {
      word += static_cast<wchar_t>(std::towlower(c));
    } else {
      apply(word);
      word.clear();
    }
  }
  apply(word);
  return style;
}

}  // namespace

CLabelUI::CLabelUI() = default;

LPCTSTR CLabelUI::GetClass() const { return _T("LabelUI"); }

LPVOID CLabelUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, DUI_CTR_LABEL) == 0) return static_cast<CLabelUI*>(this);
  return CControlUI::GetInterface(pstrName);
}

void CLabelUI::SetTextStyle(UINT uStyle) {
  m_uTextStyle = uStyle;
  Invalidate();
}

void CLabelUI::SetTextColor(DWORD dwTextColor) {
  m_dwTextColor = dwTextColor;
  Invalidate();
}

void CLabelUI::SetDisabledTextColor(DWORD dwTextColor) {
  m_dwDisabledTextColor = dwTextColor;
  Invalidate();
}

void CLabelUI::SetFont(int index) {
  m_iFont = index;
  Invalidate();
}

void CLabelUI::SetTextPadding(RECT rc) {
  m_rcTextPadding = rc;
  Invalidate();
}

void CLabelUI::SetAutoCalcWidth(bool bAutoCalcWidth) {
  m_bAutoCalcWidth = bAutoCalcWidth;
  NeedParentUpdate();
}

void CLabelUI::SetText(LPCTSTR pstrText) {
  CControlUI::SetText(pstrText);
  if (m_bAutoCalcWidth) NeedParentUpdate();
}

SIZE CLabelUI::EstimateSize(SIZE szAvailable) {
  SIZE sz = m_cxyFixed;
  if (m_bAutoCalcWidth && m_pManager) {
    SIZE text = CRenderEngine::GetTextSize(nullptr, m_pManager, m_sText, m_iFont, DT_SINGLELINE);
    sz.cx = text.cx + m_rcTextPadding.left + m_rcTextPadding.right;
  }
  if (m_cxyFixed.cy == 0 && m_pManager) {
    // A label without a height is as tall as a line of its font, not stretched.
    sz.cy = m_pManager->GetFontInfo(m_iFont)->iHeight + 4;
    return sz;
  }
  if (!m_bAutoCalcWidth) return CControlUI::EstimateSize(szAvailable);
  return sz;
}

void CLabelUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_SETFOCUS) {
    m_bFocused = true;
    return;
  }
  if (event.Type == UIEVENT_KILLFOCUS) {
    m_bFocused = false;
    return;
  }
  CControlUI::DoEvent(event);
}

void CLabelUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (!pstrName || !pstrValue) return;
  std::wstring name(pstrName);
  if (name == L"align") {
    m_uTextStyle = ApplyAlign(m_uTextStyle, pstrValue, false);
    Invalidate();
  } else if (name == L"valign") {
    m_uTextStyle = ApplyAlign(m_uTextStyle, pstrValue, true);
    Invalidate();
  } else if (name == L"endellipsis") {
    if (ParseBoolValue(pstrValue)) {
      m_uTextStyle |= DT_END_ELLIPSIS;
    } else {
      m_uTextStyle &= ~DT_END_ELLIPSIS;
    }
    Invalidate();
  } else if (name == L"wordbreak" || name == L"multiline") {
    if (ParseBoolValue(pstrValue)) {
      m_uTextStyle = (m_uTextStyle & ~DT_SINGLELINE) | DT_WORDBREAK;
    } else {
      m_uTextStyle = (m_uTextStyle & ~DT_WORDBREAK) | DT_SINGLELINE;
    }
    Invalidate();
  } else if (name == L"font") {
    SetFont(ParseIntValue(pstrValue));
  } else if (name == L"textcolor") {
    SetTextColor(CRenderEngine::ParseColor(pstrValue));
  } else if (name == L"disabledtextcolor") {
    SetDisabledTextColor(CRenderEngine::ParseColor(pstrValue));
  } else if (name == L"textpadding") {
    SetTextPadding(ParseRectValue(pstrValue));
  } else if (name == L"showhtml") {
    SetShowHtml(ParseBoolValue(pstrValue));
  } else if (name == L"autocalcwidth") {
    SetAutoCalcWidth(ParseBoolValue(pstrValue));
  } else {
    CControlUI::SetAttribute(pstrName, pstrValue);
  }
}

DWORD CLabelUI::EffectiveTextColor(DWORD dwColor) const {
  if (!IsEnabled()) {
    if (m_dwDisabledTextColor) return m_dwDisabledTextColor;
    return m_pManager ? m_pManager->GetDefaultDisabledColor() : 0xFFA7A6AA;
  }
  if (dwColor) return dwColor;
  if (m_dwTextColor) return m_dwTextColor;
  return m_pManager ? m_pManager->GetDefaultFontColor() : 0xFF000000;
}

void CLabelUI::PaintText(HDC hDC) {
  if (m_sText.IsEmpty()) return;
  RECT rc = m_rcItem;
  rc.left += m_rcTextPadding.left;
  rc.right -= m_rcTextPadding.right;
  rc.top += m_rcTextPadding.top;
  rc.bottom -= m_rcTextPadding.bottom;
  CRenderEngine::DrawText(hDC, m_pManager, rc, m_sText, EffectiveTextColor(0), m_iFont, m_uTextStyle);
}

CTextUI::CTextUI() { m_uTextStyle = DT_WORDBREAK; }

LPCTSTR CTextUI::GetClass() const { return _T("TextUI"); }

LPVOID CTextUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, DUI_CTR_TEXT) == 0) return static_cast<CTextUI*>(this);
  return CLabelUI::GetInterface(pstrName);
}

UINT CTextUI::GetControlFlags() const { return 0; }

void CTextUI::DoEvent(TEventUI& event) { CLabelUI::DoEvent(event); }

SIZE CTextUI::EstimateSize(SIZE szAvailable) {
  if (!m_pManager) return m_cxyFixed;
  int width = m_cxyFixed.cx > 0 ? m_cxyFixed.cx : szAvailable.cx;
  RECT rc{0, 0, width - m_rcTextPadding.left - m_rcTextPadding.right, 9999};
  if (rc.right < 1) rc.right = 1;
  CRenderEngine::DrawText(nullptr, m_pManager, rc, m_sText, 0, m_iFont, DT_CALCRECT | m_uTextStyle);
  SIZE sz;
  sz.cx = m_cxyFixed.cx > 0 ? m_cxyFixed.cx
                            : rc.right - rc.left + m_rcTextPadding.left + m_rcTextPadding.right;
  sz.cy = m_cxyFixed.cy > 0 ? m_cxyFixed.cy
                            : rc.bottom - rc.top + m_rcTextPadding.top + m_rcTextPadding.bottom;
  return sz;
}

}  // namespace DuiLib
