#include "platform/duilib/button.h"

#include <cwchar>
#include <vector>

#include "platform/duilib/render.h"

namespace DuiLib {

// ---- CButtonUI -------------------------------------------------------------------------------

CButtonUI::CButtonUI() { m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_CENTER; }

LPCTSTR CButtonUI::GetClass() const { return _T("ButtonUI"); }

LPVOID CButtonUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, DUI_CTR_BUTTON) == 0) return static_cast<CButtonUI*>(this);
  return CLabelUI::GetInterface(pstrName);
}

UINT CButtonUI::GetControlFlags() const {
  return (IsKeyboardEnabled() ? UIFLAG_TABSTOP : 0) | (IsEnabled() ? UIFLAG_SETCURSOR : 0);
}

bool CButtonUI::Activate() {
  if (!CControlUI::Activate()) return false;
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_CLICK);
  return true;
}

void CButtonUI::SetEnabled(bool bEnable) {
  CControlUI::SetEnabled(bEnable);
  if (!IsEnabled()) m_uButtonState = 0;
}

void CButtonUI::DoEvent(TEventUI& event) {
  // A button that takes no mouse input leaves mouse events to its parent.
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pParent) {
      m_pParent->DoEvent(event);
    } else {
      CLabelUI::DoEvent(event);
    }
    return;
  }
  if (event.Type == UIEVENT_SETFOCUS || event.Type == UIEVENT_KILLFOCUS) Invalidate();
  if (event.Type == UIEVENT_KEYDOWN) {
    if (IsKeyboardEnabled() && (event.chKey == VK_SPACE || event.chKey == VK_RETURN)) {
      Activate();
      return;
    }
  }
  if (event.Type == UIEVENT_BUTTONDOWN || event.Type == UIEVENT_DBLCLICK) {
    if (::PtInRect(&m_rcItem, event.ptMouse) && IsEnabled()) {
      m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
      if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_BTNDOWN);
      // The same press reaches the parent, so a row holding the button is selected by it.
      if (m_pParent) m_pParent->DoEvent(event);
      Invalidate();
    }
    return;
  }
  if (event.Type == UIEVENT_MOUSEMOVE) {
    if (m_uButtonState & UISTATE_CAPTURED) {
      if (::PtInRect(&m_rcItem, event.ptMouse)) {
        m_uButtonState |= UISTATE_PUSHED;
      } else {
        m_uButtonState &= ~UISTATE_PUSHED;
      }
      if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_BTNMOVE);
      Invalidate();
    }
    return;
  }
  if (event.Type == UIEVENT_BUTTONUP) {
    if (m_uButtonState & UISTATE_CAPTURED) {
      if (::PtInRect(&m_rcItem, event.ptMouse)) Activate();
      m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
      if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_BTNUP);
      Invalidate();
    }
    return;
  }
  if (event.Type == UIEVENT_CONTEXTMENU) {
    if (IsContextMenuUsed() && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_MENU, event.wParam, event.lParam);
    return;
  }
  if (event.Type == UIEVENT_MOUSEENTER) {
    if (IsEnabled()) {
      m_uButtonState |= UISTATE_HOT;
      Invalidate();
    }
    return;
  }
  if (event.Type == UIEVENT_MOUSELEAVE) {
    if (IsEnabled()) {
      m_uButtonState &= ~UISTATE_HOT;
      Invalidate();
    }
    return;
  }
  if (event.Type == UIEVENT_SETCURSOR) {
    ::SetCursor(::LoadCursor(nullptr, IDC_HAND));
    return;
  }
  CLabelUI::DoEvent(event);
}

#define DUI_SET_STRING(member)     \
  if (member == pStrImage) return; \
  member = pStrImage;              \
  Invalidate();

void CButtonUI::SetNormalImage(LPCTSTR pStrImage) { DUI_SET_STRING(m_sNormalImage) }
void CButtonUI::SetHotImage(LPCTSTR pStrImage) { DUI_SET_STRING(m_sHotImage) }
void CButtonUI::SetPushedImage(LPCTSTR pStrImage) { DUI_SET_STRING(m_sPushedImage) }
void CButtonUI::SetFocusedImage(LPCTSTR pStrImage) { DUI_SET_STRING(m_sFocusedImage) }
void CButtonUI::SetDisabledImage(LPCTSTR pStrImage) { DUI_SET_STRING(m_sDisabledImage) }
void CButtonUI::SetHotForeImage(LPCTSTR pStrImage) { DUI_SET_STRING(m_sHotForeImage) }

void CButtonUI::SetHotBkColor(DWORD dwColor) {
  m_dwHotBkColor = dwColor;
  Invalidate();
}

void CButtonUI::SetPushedBkColor(DWORD dwColor) {
  m_dwPushedBkColor = dwColor;
  Invalidate();
}

void CButtonUI::SetHotTextColor(DWORD dwColor) {
  m_dwHotTextColor = dwColor;
  Invalidate();
}

void CButtonUI::SetPushedTextColor(DWORD dwColor) {
  m_dwPushedTextColor = dwColor;
  Invalidate();
}

void CButtonUI::SetFocusedTextColor(DWORD dwColor) {
  m_dwFocusedTextColor = dwColor;
  Invalidate();
}

SIZE CButtonUI::EstimateSize(SIZE szAvailable) {
  if (m_cxyFixed.cy == 0 && m_pManager) {
    SIZE sz = CLabelUI::EstimateSize(szAvailable);
    sz.cy = m_pManager->GetFontInfo(m_iFont)->iHeight + 8;
    return sz;
  }
  return CLabelUI::EstimateSize(szAvailable);
}

void CButtonUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (!pstrName || !pstrValue) return;
  std::wstring n(pstrName);
  if (n == L"normalimage") SetNormalImage(pstrValue);
  else if (n == L"hotimage") SetHotImage(pstrValue);
  else if (n == L"pushedimage") SetPushedImage(pstrValue);
  else if (n == L"focusedimage") SetFocusedImage(pstrValue);
  else if (n == L"disabledimage") SetDisabledImage(pstrValue);
  else if (n == L"hotforeimage") SetHotForeImage(pstrValue);
  else if (n == L"pushedforeimage") m_sPushedForeImage = pstrValue;
  else if (n == L"hotbkcolor") SetHotBkColor(CRenderEngine::ParseColor(pstrValue));
  else if (n == L"pushedbkcolor") SetPushedBkColor(CRenderEngine::ParseColor(pstrValue));
  else if (n == L"hottextcolor") SetHotTextColor(CRenderEngine::ParseColor(pstrValue));
  else if (n == L"pushedtextcolor") SetPushedTextColor(CRenderEngine::ParseColor(pstrValue));
  else if (n == L"focusedtextcolor") SetFocusedTextColor(CRenderEngine::ParseColor(pstrValue));
  else CLabelUI::SetAttribute(pstrName, pstrValue);
}

void CButtonUI::PaintBkColor(HDC hDC) {
  DWORD color = 0;
  if ((m_uButtonState & UISTATE_PUSHED) && m_dwPushedBkColor) {
    color = m_dwPushedBkColor;
  } else if ((m_uButtonState & (UISTATE_HOT | UISTATE_PUSHED)) && m_dwHotBkColor) {
    color = m_dwHotBkColor;
  }
  if (color) {
    CRenderEngine::DrawColor(hDC, m_rcItem, color);
    return;
  }
  CLabelUI::PaintBkColor(hDC);
}

void CButtonUI::PaintText(HDC hDC) {
  if (m_sText.IsEmpty()) return;
  DWORD color = 0;
  if (IsEnabled()) {
    if ((m_uButtonState & UISTATE_PUSHED) && m_dwPushedTextColor) {
      color = m_dwPushedTextColor;
    } else if ((m_uButtonState & (UISTATE_HOT | UISTATE_PUSHED)) && m_dwHotTextColor) {
      color = m_dwHotTextColor;
    } else if (IsFocused() && m_dwFocusedTextColor) {
      color = m_dwFocusedTextColor;
    }
  }
  RECT rc = m_rcItem;
  rc.left += m_rcTextPadding.left;
  rc.right -= m_rcTextPadding.right;
  rc.top += m_rcTextPadding.top;
  rc.bottom -= m_rcTextPadding.bottom;
  CRenderEngine::DrawText(hDC, m_pManager, rc, m_sText, EffectiveTextColor(color), m_iFont, m_uTextStyle);
}

void CButtonUI::PaintStatusImage(HDC hDC) {
  const CDuiString* img = nullptr;
  if (!IsEnabled()) {
    if (!m_sDisabledImage.IsEmpty()) img = &m_sDisabledImage;
  } else if (m_uButtonState & UISTATE_PUSHED) {
    if (!m_sPushedImage.IsEmpty()) {
      img = &m_sPushedImage;
    } else if (!m_sHotImage.IsEmpty()) {
      img = &m_sHotImage;
    }
  } else if (m_uButtonState & UISTATE_HOT) {
    if (!m_sHotImage.IsEmpty()) img = &m_sHotImage;
  } else if (IsFocused()) {
    if (!m_sFocusedImage.IsEmpty()) img = &m_sFocusedImage;
  }
  if (!img && !m_sNormalImage.IsEmpty()) img = &m_sNormalImage;
  if (img) DrawImage(hDC, *img);
}

void CButtonUI::PaintForeImage(HDC hDC) {
  if (IsEnabled() && (m_uButtonState & UISTATE_PUSHED) && !m_sPushedForeImage.IsEmpty()) {
    DrawImage(hDC, m_sPushedForeImage);
  } else if (IsEnabled() && (m_uButtonState & UISTATE_HOT) && !m_sHotForeImage.IsEmpty()) {
    DrawImage(hDC, m_sHotForeImage);
  } else if (!m_sForeImage.IsEmpty()) {
    DrawImage(hDC, m_sForeImage);
  }
}

// ---- COptionUI -------------------------------------------------------------------------------

COptionUI::COptionUI() = default;

COptionUI::~COptionUI() {
  if (!m_sGroupName.IsEmpty() && m_pManager) m_pManager->RemoveOptionGroup(m_sGroupName, this);
}

LPCTSTR COptionUI::GetClass() const { return _T("OptionUI"); }

LPVOID COptionUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, DUI_CTR_OPTION) == 0) return static_cast<COptionUI*>(this);
  return CButtonUI::GetInterface(pstrName);
}

void COptionUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
  CButtonUI::SetManager(pManager, pParent, bInit);
  if (bInit && m_pManager && !m_sGroupName.IsEmpty()) m_pManager->AddOptionGroup(m_sGroupName, this);
}

bool COptionUI::Activate() {
  // "click" first, then the new state.
  if (!CButtonUI::Activate()) return false;
  if (!m_sGroupName.IsEmpty()) {
    Selected(true);
  } else {
    Selected(!m_bSelected);
  }
  return true;
}

void COptionUI::SetEnabled(bool bEnable) {
  CControlUI::SetEnabled(bEnable);
  if (!IsEnabled()) m_uButtonState = m_bSelected ? UISTATE_SELECTED : 0;
}

void COptionUI::SetSelectedImage(LPCTSTR pStrImage) { DUI_SET_STRING(m_sSelectedImage) }
void COptionUI::SetSelectedHotImage(LPCTSTR pStrImage) { DUI_SET_STRING(m_sSelectedHotImage) }

#undef DUI_SET_STRING

void COptionUI::SetSelectedTextColor(DWORD dwTextColor) {
  m_dwSelectedTextColor = dwTextColor;
  Invalidate();
}

void COptionUI::SetSelectedBkColor(DWORD dwBkColor) {
  m_dwSelectedBkColor = dwBkColor;
  Invalidate();
}

void COptionUI::SetGroup(LPCTSTR pStrGroupName) {
  CDuiString group(pStrGroupName);
  if (group == m_sGroupName) return;
  if (m_pManager && !m_sGroupName.IsEmpty()) m_pManager->RemoveOptionGroup(m_sGroupName, this);
  m_sGroupName = group;
  if (m_pManager && !m_sGroupName.IsEmpty()) m_pManager->AddOptionGroup(m_sGroupName, this);
}

void COptionUI::Selected(bool bSelected, bool bTriggerEvent) {
  if (m_bSelected == bSelected) return;
  m_bSelected = bSelected;
  if (m_bSelected) {
    m_uButtonState |= UISTATE_SELECTED;
  } else {
    m_uButtonState &= ~UISTATE_SELECTED;
  }
  // Not in a window yet: nobody to tell.
  if (m_pManager) {
    if (!m_sGroupName.IsEmpty()) {
      if (m_bSelected) {
        std::vector<COptionUI*> others;
        if (CStdPtrArray* group = m_pManager->GetOptionGroup(m_sGroupName)) {
          for (int i = 0; i < group->GetSize(); ++i) {
            auto* o = static_cast<COptionUI*>(group->GetAt(i));
            if (o != this) others.push_back(o);
          }
        }
        for (COptionUI* o : others) o->Selected(false, bTriggerEvent);
        if (bTriggerEvent) m_pManager->SendNotify(this, DUI_MSGTYPE_SELECTCHANGED);
      }
    } else if (bTriggerEvent) {
      m_pManager->SendNotify(this, DUI_MSGTYPE_SELECTCHANGED);
    }
  }
  Invalidate();
}

SIZE COptionUI::EstimateSize(SIZE szAvailable) { return CButtonUI::EstimateSize(szAvailable); }

void COptionUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (!pstrName || !pstrValue) return;
  std::wstring n(pstrName);
  if (n == L"group") SetGroup(pstrValue);
  else if (n == L"selected") Selected(ParseBoolValue(pstrValue));
  else if (n == L"selectedimage") SetSelectedImage(pstrValue);
  else if (n == L"selectedhotimage") SetSelectedHotImage(pstrValue);
  else if (n == L"selectedtextcolor") SetSelectedTextColor(CRenderEngine::ParseColor(pstrValue));
  else if (n == L"selectedbkcolor") SetSelectedBkColor(CRenderEngine::ParseColor(pstrValue));
  else CButtonUI::SetAttribute(pstrName, pstrValue);
}

void COptionUI::PaintBkColor(HDC hDC) {
  if (m_bSelected && m_dwSelectedBkColor) {
    CRenderEngine::DrawColor(hDC, m_rcItem, m_dwSelectedBkColor);
    return;
  }
  CButtonUI::PaintBkColor(hDC);
}

void COptionUI::PaintStatusImage(HDC hDC) {
  if (m_bSelected) {
    const CDuiString* img = nullptr;
    if ((m_uButtonState & UISTATE_HOT) && IsEnabled() && !m_sSelectedHotImage.IsEmpty()) {
      img = &m_sSelectedHotImage;
    } else if (!m_sSelectedImage.IsEmpty()) {
      img = &m_sSelectedImage;
    }
    if (img) {
      DrawImage(hDC, *img);
      return;
    }
  }
  CButtonUI::PaintStatusImage(hDC);
}

void COptionUI::PaintText(HDC hDC) {
  if (m_bSelected && m_dwSelectedTextColor && IsEnabled()) {
    if (m_sText.IsEmpty()) return;
    RECT rc = m_rcItem;
    rc.left += m_rcTextPadding.left;
    rc.right -= m_rcTextPadding.right;
    rc.top += m_rcTextPadding.top;
    rc.bottom -= m_rcTextPadding.bottom;
    CRenderEngine::DrawText(hDC, m_pManager, rc, m_sText, m_dwSelectedTextColor, m_iFont, m_uTextStyle);
    return;
  }
  CButtonUI::PaintText(hDC);
}

// ---- CCheckBoxUI -----------------------------------------------------------------------------

LPCTSTR CCheckBoxUI::GetClass() const { return _T("CheckBoxUI"); }

LPVOID CCheckBoxUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, DUI_CTR_CHECKBOX) == 0) return static_cast<CCheckBoxUI*>(this);
  return COptionUI::GetInterface(pstrName);
}

}  // namespace DuiLib
