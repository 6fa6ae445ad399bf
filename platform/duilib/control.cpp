#include "platform/duilib/control.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

#include "platform/duilib/render.h"

namespace DuiLib {

// ---- Attribute values ------------------------------------------------------------------------

RECT ParseRectValue(LPCTSTR pstrValue) {
  long n[4] = {0, 0, 0, 0};
  const wchar_t* p = pstrValue ? pstrValue : L"";
  for (int i = 0; i < 4; ++i) {
    while (*p == L' ') ++p;
    wchar_t* end = nullptr;
    n[i] = std::wcstol(p, &end, 10);
    if (end == p) break;
    p = end;
    while (*p == L' ') ++p;
    if (*p == L',') ++p;
  }
  return RECT{static_cast<LONG>(n[0]), static_cast<LONG>(n[1]), static_cast<LONG>(n[2]), static_cast<LONG>(n[3])};
}

SIZE ParseSizeValue(LPCTSTR pstrValue) {
  RECT r = ParseRectValue(pstrValue);
  SIZE s;
  s.cx = r.left;
  s.cy = r.top;
  return s;
}

bool ParseBoolValue(LPCTSTR pstrValue) { return pstrValue && std::wcscmp(pstrValue, L"true") == 0; }

int ParseIntValue(LPCTSTR pstrValue) {
  if (!pstrValue) return 0;
  long v = std::wcstol(pstrValue, nullptr, 10);
  return static_cast<int>(std::clamp<long>(v, -1000000000L, 1000000000L));
}

// ---- CControlUI ------------------------------------------------------------------------------

CControlUI::CControlUI() {
  m_cxyMax.cx = 9999;
  m_cxyMax.cy = 9999;
}

CControlUI::~CControlUI() {
  if (m_pManager) m_pManager->ReapObjects(this);
}

void CControlUI::CheckThread(const char* what) const {
  if (m_pManager) m_pManager->CheckThread(what);
}

CDuiString CControlUI::GetName() const { return m_sName; }

void CControlUI::SetName(LPCTSTR pstrName) {
  CDuiString old = m_sName;
  m_sName = pstrName;
  if (m_pManager && old != m_sName) m_pManager->RenameControl(this, old);
}

LPCTSTR CControlUI::GetClass() const { return _T("ControlUI"); }

LPVOID CControlUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, DUI_CTR_CONTROL) == 0) return this;
  return nullptr;
}

UINT CControlUI::GetControlFlags() const { return 0; }

bool CControlUI::Activate() { return IsVisible() && IsEnabled(); }

CPaintManagerUI* CControlUI::GetManager() const { return m_pManager; }

void CControlUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
  m_pManager = pManager;
  m_pParent = pParent;
  if (bInit && m_pManager) Init();
}

CControlUI* CControlUI::GetParent() const { return m_pParent; }

CDuiString CControlUI::GetText() const { return m_sText; }

void CControlUI::SetText(LPCTSTR pstrText) {
  CheckThread("CControlUI::SetText");
  if (m_sText == (pstrText ? pstrText : L"")) return;
  m_sText = pstrText;
  Invalidate();
}

void CControlUI::SetBkColor(DWORD dwBackColor) {
  if (m_dwBackColor == dwBackColor) return;
  m_dwBackColor = dwBackColor;
  Invalidate();
}

void CControlUI::SetBkColor2(DWORD dwBackColor) {
  if (m_dwBackColor2 == dwBackColor) return;
  m_dwBackColor2 = dwBackColor;
  Invalidate();
}

void CControlUI::SetBkColor3(DWORD dwBackColor) {
  if (m_dwBackColor3 == dwBackColor) return;
  m_dwBackColor3 = dwBackColor;
  Invalidate();
}

void CControlUI::SetBkImage(LPCTSTR pStrImage) {
  if (m_sBkImage == (pStrImage ? pStrImage : L"")) return;
  m_sBkImage = pStrImage;
  Invalidate();
}

void CControlUI::SetForeImage(LPCTSTR pStrImage) {
  if (m_sForeImage == (pStrImage ? pStrImage : L"")) return;
  m_sForeImage = pStrImage;
  Invalidate();
}

void CControlUI::SetFocusBorderColor(DWORD dwBorderColor) {
  if (m_dwFocusBorderColor == dwBorderColor) return;
  m_dwFocusBorderColor = dwBorderColor;
  Invalidate();
}

void CControlUI::SetBorderColor(DWORD dwBorderColor) {
  if (m_dwBorderColor == dwBorderColor) return;
  m_dwBorderColor = dwBorderColor;
  Invalidate();
}

void CControlUI::SetBorderSize(int nSize) { SetBorderSize(RECT{nSize, nSize, nSize, nSize}); }

void CControlUI::SetBorderSize(RECT rc) {
  m_rcBorderSize = rc;
  Invalidate();
}

void CControlUI::SetBorderRound(SIZE cxyRound) {
  m_cxyBorderRound = cxyRound;
  Invalidate();
}

bool CControlUI::DrawImage(HDC hDC, LPCTSTR pStrImage, LPCTSTR pStrModify) {
  return CRenderEngine::DrawImageString(hDC, m_pManager, m_rcItem, m_rcPaint, pStrImage, pStrModify);
}

const RECT& CControlUI::GetPos() const { return m_rcItem; }

void CControlUI::SetPos(RECT rc, bool bNeedInvalidate) {
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  RECT old = m_rcItem;
  m_rcItem = rc;
  m_bUpdateNeeded = false;
  if (!m_pManager || !bNeedInvalidate || old == rc) return;
  if (!IsVisible()) return;
  RECT both;
  if (::IsRectEmpty(&old)) {
    both = rc;
  } else {
    ::UnionRect(&both, &old, &rc);
  }
  m_pManager->Invalidate(both);
}

void CControlUI::Move(SIZE szOffset, bool bNeedInvalidate) {
  RECT old = m_rcItem;
  ::OffsetRect(&m_rcItem, szOffset.cx, szOffset.cy);
  if (bNeedInvalidate && m_pManager && IsVisible()) {
    RECT both;
    ::UnionRect(&both, &old, &m_rcItem);
    m_pManager->Invalidate(both);
  }
}

int CControlUI::GetWidth() const { return m_rcItem.right - m_rcItem.left; }
int CControlUI::GetHeight() const { return m_rcItem.bottom - m_rcItem.top; }
int CControlUI::GetX() const { return m_rcItem.left; }
int CControlUI::GetY() const { return m_rcItem.top; }
RECT CControlUI::GetPadding() const { return m_rcPadding; }

void CControlUI::SetPadding(RECT rcPadding) {
  m_rcPadding = rcPadding;
  NeedParentUpdate();
}

SIZE CControlUI::GetFixedXY() const { return m_cXY; }

void CControlUI::SetFixedXY(SIZE szXY) {
  m_cXY = szXY;
  if (!m_bFloat) {
    NeedParentUpdate();
  } else {
    NeedUpdate();
  }
}

int CControlUI::GetFixedWidth() const { return m_cxyFixed.cx; }

void CControlUI::SetFixedWidth(int cx) {
  if (cx < 0 || m_cxyFixed.cx == cx) return;
  m_cxyFixed.cx = cx;
  NeedParentUpdate();
}

int CControlUI::GetFixedHeight() const { return m_cxyFixed.cy; }

void CControlUI::SetFixedHeight(int cy) {
  if (cy < 0 || m_cxyFixed.cy == cy) return;
  m_cxyFixed.cy = cy;
  NeedParentUpdate();
}

int CControlUI::GetMinWidth() const { return m_cxyMin.cx; }

void CControlUI::SetMinWidth(int cx) {
  if (cx < 0 || m_cxyMin.cx == cx) return;
  m_cxyMin.cx = cx;
  NeedParentUpdate();
}

int CControlUI::GetMaxWidth() const { return m_cxyMax.cx; }

void CControlUI::SetMaxWidth(int cx) {
  if (cx < 0 || m_cxyMax.cx == cx) return;
  m_cxyMax.cx = cx;
  NeedParentUpdate();
}

int CControlUI::GetMinHeight() const { return m_cxyMin.cy; }

void CControlUI::SetMinHeight(int cy) {
  if (cy < 0 || m_cxyMin.cy == cy) return;
  m_cxyMin.cy = cy;
  NeedParentUpdate();
}

int CControlUI::GetMaxHeight() const { return m_cxyMax.cy; }

void CControlUI::SetMaxHeight(int cy) {
  if (cy < 0 || m_cxyMax.cy == cy) return;
  m_cxyMax.cy = cy;
  NeedParentUpdate();
}

bool CControlUI::IsFloat() const { return m_bFloat; }

void CControlUI::SetFloat(bool bFloat) {
  if (bFloat == m_bFloat) return;
  m_bFloat = bFloat;
  NeedParentUpdate();
}

CDuiString CControlUI::GetToolTip() const { return m_sToolTip; }
void CControlUI::SetToolTip(LPCTSTR pstrText) { m_sToolTip = pstrText; }
void CControlUI::SetToolTipWidth(int nWidth) { m_nTooltipWidth = nWidth; }
int CControlUI::GetToolTipWidth() const { return m_nTooltipWidth; }
TCHAR CControlUI::GetShortcut() const { return m_chShortcut; }
void CControlUI::SetShortcut(TCHAR ch) { m_chShortcut = ch; }
bool CControlUI::IsContextMenuUsed() const { return m_bMenuUsed; }
void CControlUI::SetContextMenuUsed(bool bMenuUsed) { m_bMenuUsed = bMenuUsed; }
const CDuiString& CControlUI::GetUserData() { return m_sUserData; }
void CControlUI::SetUserData(LPCTSTR pstrText) { m_sUserData = pstrText; }
UINT_PTR CControlUI::GetTag() const { return m_pTag; }
void CControlUI::SetTag(UINT_PTR pTag) { m_pTag = pTag; }

CDuiString CControlUI::GetVirtualWnd() const {
  if (!m_sVirtualWnd.IsEmpty()) return m_sVirtualWnd;
  return m_pParent ? m_pParent->GetVirtualWnd() : CDuiString();
}

bool CControlUI::IsVisible() const { return m_bVisible && m_bInternVisible; }

void CControlUI::SetVisible(bool bVisible) {
  CheckThread("CControlUI::SetVisible");
  if (m_bVisible == bVisible) return;
  bool wasVisible = IsVisible();
  m_bVisible = bVisible;
  if (m_bFocused) m_bFocused = false;
  if (!bVisible && m_pManager && m_pManager->GetFocus() == this) m_pManager->SetFocus(nullptr);
  if (IsVisible() != wasVisible) NeedParentUpdate();
}

void CControlUI::SetInternVisible(bool bVisible) {
  m_bInternVisible = bVisible;
  if (!bVisible && m_pManager && m_pManager->GetFocus() == this) m_pManager->SetFocus(nullptr);
}

bool CControlUI::IsEnabled() const { return m_bEnabled; }

void CControlUI::SetEnabled(bool bEnable) {
  CheckThread("CControlUI::SetEnabled");
  if (m_bEnabled == bEnable) return;
  m_bEnabled = bEnable;
  if (!bEnable && m_pManager && m_pManager->GetFocus() == this) m_pManager->SetFocus(nullptr);
  Invalidate();
}

bool CControlUI::IsMouseEnabled() const { return m_bMouseEnabled; }
void CControlUI::SetMouseEnabled(bool bEnable) { m_bMouseEnabled = bEnable; }
bool CControlUI::IsKeyboardEnabled() const { return m_bKeyboardEnabled; }
void CControlUI::SetKeyboardEnabled(bool bEnable) { m_bKeyboardEnabled = bEnable; }
bool CControlUI::IsFocused() const { return m_bFocused; }

void CControlUI::SetFocus() {
  if (m_pManager) m_pManager->SetFocus(this, false);
}

CControlUI* CControlUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
  if ((uFlags & UIFIND_VISIBLE) && !IsVisible()) return nullptr;
  if ((uFlags & UIFIND_ENABLED) && !IsEnabled()) return nullptr;
  if ((uFlags & UIFIND_HITTEST) &&
      (!m_bMouseEnabled || !::PtInRect(&m_rcItem, *static_cast<const POINT*>(pData))))
    return nullptr;
  if ((uFlags & UIFIND_UPDATETEST) && Proc(this, pData) != nullptr) return nullptr;
  return Proc(this, pData);
}

void CControlUI::Invalidate() {
  if (!m_pManager || !IsVisible()) return;
  CheckThread("CControlUI::Invalidate");
  RECT rc = m_rcItem;
  // Only the part the ancestors show needs painting.
  for (CControlUI* p = m_pParent; p; p = p->GetParent()) {
    RECT parent = p->GetPos();
    if (!::IntersectRect(&rc, &rc, &parent)) return;
  }
  m_pManager->Invalidate(rc);
}

void CControlUI::NeedUpdate() {
  if (!IsVisible()) return;
  m_bUpdateNeeded = true;
  Invalidate();
  if (m_pManager) m_pManager->NeedUpdate();
}

void CControlUI::NeedParentUpdate() {
  if (m_pParent) {
    m_pParent->NeedUpdate();
    m_pParent->Invalidate();
  } else {
    NeedUpdate();
  }
  if (m_pManager) m_pManager->NeedUpdate();
}

void CControlUI::Init() { DoInit(); }

void CControlUI::DoInit() {}

void CControlUI::Event(TEventUI& event) { DoEvent(event); }

void CControlUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_SETCURSOR) {
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    return;
  }
  if (event.Type == UIEVENT_SETFOCUS) {
    m_bFocused = true;
    Invalidate();
    return;
  }
  if (event.Type == UIEVENT_KILLFOCUS) {
    m_bFocused = false;
    Invalidate();
    return;
  }
  if (event.Type == UIEVENT_TIMER) {
    if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_TIMER, event.wParam, event.lParam);
    return;
  }
  if (event.Type == UIEVENT_CONTEXTMENU && IsContextMenuUsed()) {
    if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_MENU, event.wParam, event.lParam);
    return;
  }
  if (m_pParent) m_pParent->DoEvent(event);
}

void CControlUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (!pstrName || !pstrValue) return;
  std::wstring name(pstrName);
  if (name == L"pos") {
    RECT rc = ParseRectValue(pstrValue);
    SIZE xy;
    xy.cx = rc.left >= 0 ? rc.left : rc.right;
    xy.cy = rc.top >= 0 ? rc.top : rc.bottom;
    SetFixedXY(xy);
    // A right or bottom edge before the left or top one keeps the size set before (a float
    // button given its size first and then "10,22,0,0" stays as large as it was).
    SetFixedWidth(rc.right - rc.left);
    SetFixedHeight(rc.bottom - rc.top);
  } else if (name == L"padding") {
    SetPadding(ParseRectValue(pstrValue));
  } else if (name == L"bkcolor" || name == L"bkcolor1") {
    SetBkColor(CRenderEngine::ParseColor(pstrValue));
  } else if (name == L"bkcolor2") {
    SetBkColor2(CRenderEngine::ParseColor(pstrValue));
  } else if (name == L"bkcolor3") {
    SetBkColor3(CRenderEngine::ParseColor(pstrValue));
  } else if (name == L"bordercolor") {
    SetBorderColor(CRenderEngine::ParseColor(pstrValue));
  } else if (name == L"focusbordercolor") {
    SetFocusBorderColor(CRenderEngine::ParseColor(pstrValue));
  } else if (name == L"bordersize") {
    if (std::wcschr(pstrValue, L',')) {
      SetBorderSize(ParseRectValue(pstrValue));
    } else {
      SetBorderSize(ParseIntValue(pstrValue));
    }
  } else if (name == L"leftbordersize") {
    m_rcBorderSize.left = ParseIntValue(pstrValue);
    Invalidate();
  } else if (name == L"topbordersize") {
    m_rcBorderSize.top = ParseIntValue(pstrValue);
    Invalidate();
  } else if (name == L"rightbordersize") {
    m_rcBorderSize.right = ParseIntValue(pstrValue);
    Invalidate();
  } else if (name == L"bottombordersize") {
    m_rcBorderSize.bottom = ParseIntValue(pstrValue);
    Invalidate();
  } else if (name == L"borderround") {
    SetBorderRound(ParseSizeValue(pstrValue));
  } else if (name == L"bkimage") {
    SetBkImage(pstrValue);
  } else if (name == L"foreimage") {
    SetForeImage(pstrValue);
  } else if (name == L"width") {
    SetFixedWidth(ParseIntValue(pstrValue));
  } else if (name == L"height") {
    SetFixedHeight(ParseIntValue(pstrValue));
  } else if (name == L"minwidth") {
    SetMinWidth(ParseIntValue(pstrValue));
  } else if (name == L"minheight") {
    SetMinHeight(ParseIntValue(pstrValue));
  } else if (name == L"maxwidth") {
    SetMaxWidth(ParseIntValue(pstrValue));
  } else if (name == L"maxheight") {
    SetMaxHeight(ParseIntValue(pstrValue));
  } else if (name == L"name") {
    SetName(pstrValue);
  } else if (name == L"text") {
    SetText(pstrValue);
  } else if (name == L"tooltip") {
    SetToolTip(pstrValue);
  } else if (name == L"userdata") {
    SetUserData(pstrValue);
  } else if (name == L"tag") {
    SetTag(static_cast<UINT_PTR>(ParseIntValue(pstrValue)));
  } else if (name == L"enabled") {
    SetEnabled(ParseBoolValue(pstrValue));
  } else if (name == L"mouse") {
    SetMouseEnabled(ParseBoolValue(pstrValue));
  } else if (name == L"keyboard") {
    SetKeyboardEnabled(ParseBoolValue(pstrValue));
  } else if (name == L"visible") {
    SetVisible(ParseBoolValue(pstrValue));
  } else if (name == L"float") {
    SetFloat(ParseBoolValue(pstrValue));
  } else if (name == L"shortcut") {
    SetShortcut(pstrValue[0]);
  } else if (name == L"menu") {
    SetContextMenuUsed(ParseBoolValue(pstrValue));
  } else if (name == L"virtualwnd") {
    SetVirtualWnd(pstrValue);
  } else if (name == L"tooltipwidth") {
    SetToolTipWidth(ParseIntValue(pstrValue));
  }
}

CControlUI* CControlUI::ApplyAttributeList(LPCTSTR pstrList) {
  if (!pstrList) return this;
  const wchar_t* p = pstrList;
  for (;;) {
    while (*p && std::iswspace(*p)) ++p;
    if (!*p) break;
    const wchar_t* nameStart = p;
    while (*p && *p != L'=' && !std::iswspace(*p)) ++p;
    std::wstring name(nameStart, static_cast<size_t>(p - nameStart));
    while (*p && std::iswspace(*p)) ++p;
    if (*p != L'=') {
      if (!*p) break;
      ++p;
      continue;
    }
    ++p;
    while (*p && std::iswspace(*p)) ++p;
    wchar_t quote = *p;
    if (quote != L'"' && quote != L'\'') break;  // a value must be quoted
    ++p;
    const wchar_t* valueStart = p;
    while (*p && *p != quote) ++p;
    std::wstring value(valueStart, static_cast<size_t>(p - valueStart));
    if (*p) ++p;
    SetAttribute(name.c_str(), value.c_str());
  }
  return this;
}

SIZE CControlUI::EstimateSize(SIZE) { return m_cxyFixed; }

void CControlUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  if (!::IntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return;
  if (m_cxyBorderRound.cx > 0 || m_cxyBorderRound.cy > 0) {
    CRenderClip roundClip;
    CRenderClip::GenerateRoundClip(hDC, m_rcPaint, m_rcItem, m_cxyBorderRound.cx, m_cxyBorderRound.cy, roundClip);
    PaintBkColor(hDC);
    PaintBkImage(hDC);
    PaintStatusImage(hDC);
    PaintForeImage(hDC);
    PaintText(hDC);
  } else {
    PaintBkColor(hDC);
    PaintBkImage(hDC);
    PaintStatusImage(hDC);
    PaintForeImage(hDC);
    PaintText(hDC);
  }
  PaintBorder(hDC);
}

void CControlUI::PaintBkColor(HDC hDC) {
  if (m_dwBackColor == 0) return;
  if (m_dwBackColor2 != 0) {
    if (m_dwBackColor3 != 0) {
      RECT rc = m_rcItem;
      rc.bottom = (rc.bottom + rc.top) / 2;
      CRenderEngine::DrawGradient(hDC, rc, m_dwBackColor, m_dwBackColor2, true, 8);
      rc.top = rc.bottom;
      rc.bottom = m_rcItem.bottom;
      CRenderEngine::DrawGradient(hDC, rc, m_dwBackColor2, m_dwBackColor3, true, 8);
    } else {
      CRenderEngine::DrawGradient(hDC, m_rcItem, m_dwBackColor, m_dwBackColor2, true, 16);
    }
  } else {
    CRenderEngine::DrawColor(hDC, m_rcItem, m_dwBackColor);
  }
}

void CControlUI::PaintBkImage(HDC hDC) {
  if (m_sBkImage.IsEmpty()) return;
  DrawImage(hDC, m_sBkImage);
}

void CControlUI::PaintStatusImage(HDC) {}

void CControlUI::PaintForeImage(HDC hDC) {
  if (m_sForeImage.IsEmpty()) return;
  DrawImage(hDC, m_sForeImage);
}

void CControlUI::PaintText(HDC) {}

void CControlUI::PaintBorder(HDC hDC) {
  DWORD color = (m_bFocused && m_dwFocusBorderColor != 0) ? m_dwFocusBorderColor : m_dwBorderColor;
  if (color == 0) return;
  const RECT& b = m_rcBorderSize;
  if (b.left == b.top && b.left == b.right && b.left == b.bottom) {
    if (b.left <= 0) return;
    if (m_cxyBorderRound.cx > 0 || m_cxyBorderRound.cy > 0) {
      CRenderEngine::DrawRoundRect(hDC, m_rcItem, m_cxyBorderRound.cx, m_cxyBorderRound.cy, b.left, color);
    } else {
      CRenderEngine::DrawRect(hDC, m_rcItem, b.left, color);
    }
    return;
  }
  const RECT& r = m_rcItem;
  if (b.left > 0) CRenderEngine::DrawColor(hDC, RECT{r.left, r.top, r.left + b.left, r.bottom}, color);
  if (b.top > 0) CRenderEngine::DrawColor(hDC, RECT{r.left, r.top, r.right, r.top + b.top}, color);
  if (b.right > 0) CRenderEngine::DrawColor(hDC, RECT{r.right - b.right, r.top, r.right, r.bottom}, color);
  if (b.bottom > 0) CRenderEngine::DrawColor(hDC, RECT{r.left, r.bottom - b.bottom, r.right, r.bottom}, color);
}

void CControlUI::DoPostPaint(HDC, const RECT&) {}

}  // namespace DuiLib
