#include "platform/duilib/container.h"

#include <algorithm>
#include <cwchar>

#include "platform/duilib/render.h"
#include "platform/duilib/scrollbar.h"

namespace DuiLib {

namespace {

CControlUI* FindByName(CControlUI* pThis, LPVOID pData) {
  return pThis->GetName() == static_cast<LPCTSTR>(pData) ? pThis : nullptr;
}

int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

}  // namespace

// ---- CContainerUI ----------------------------------------------------------------------------

CContainerUI::CContainerUI() = default;

CContainerUI::~CContainerUI() {
  m_bDelayedDestroy = false;
  RemoveAll();
  delete m_pVerticalScrollBar;
  delete m_pHorizontalScrollBar;
}

LPCTSTR CContainerUI::GetClass() const { return _T("ContainerUI"); }

LPVOID CContainerUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, DUI_CTR_ICONTAINER) == 0) return static_cast<IContainerUI*>(this);
  if (pstrName && std::wcscmp(pstrName, DUI_CTR_CONTAINER) == 0) return static_cast<CContainerUI*>(this);
  return CControlUI::GetInterface(pstrName);
}

CControlUI* CContainerUI::GetItemAt(int iIndex) const { return static_cast<CControlUI*>(m_items.GetAt(iIndex)); }

int CContainerUI::GetItemIndex(CControlUI* pControl) const { return m_items.Find(pControl); }

bool CContainerUI::SetItemIndex(CControlUI* pControl, int iIndex) {
  int cur = m_items.Find(pControl);
  if (cur < 0 || iIndex < 0 || iIndex >= m_items.GetSize()) return false;
  if (cur == iIndex) return true;
  m_items.Remove(cur);
  m_items.InsertAt(iIndex, pControl);
  NeedUpdate();
  return true;
}

int CContainerUI::GetCount() const { return m_items.GetSize(); }

bool CContainerUI::Add(CControlUI* pControl) { return AddAt(pControl, m_items.GetSize()); }

bool CContainerUI::AddAt(CControlUI* pControl, int iIndex) {
  if (!pControl || iIndex < 0 || iIndex > m_items.GetSize()) return false;
  CheckThread("CContainerUI::Add");
  if (!m_items.InsertAt(iIndex, pControl)) return false;
  if (m_pManager) {
    m_pManager->InitControls(pControl, this);
  } else {
    pControl->SetManager(nullptr, this, false);
  }
  pControl->SetInternVisible(IsVisible());
  if (IsVisible()) NeedUpdate();
  return true;
}

bool CContainerUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
  int i = m_items.Find(pControl);
  if (i < 0) return false;
  CheckThread("CContainerUI::Remove");
  m_items.Remove(i);
  NeedUpdate();
  if (!bDoNotDestroy && m_bAutoDestroy) {
    if (m_bDelayedDestroy && m_pManager) {
      m_pManager->AddDelayedCleanup(pControl);
    } else {
      delete pControl;
    }
  } else {
    if (m_pManager) m_pManager->DetachSubtree(pControl);
    pControl->SetManager(nullptr, nullptr, false);
  }
  return true;
}

bool CContainerUI::RemoveAt(int iIndex, bool bDoNotDestroy) {
  CControlUI* c = GetItemAt(iIndex);
  return c ? Remove(c, bDoNotDestroy) : false;
}

void CContainerUI::RemoveAll() {
  std::vector<CControlUI*> items;
  for (int i = 0; i < m_items.GetSize(); ++i) items.push_back(GetItemAt(i));
  m_items.Empty();
  for (CControlUI* c : items) {
    if (m_bAutoDestroy) {
      if (m_bDelayedDestroy && m_pManager) {
        m_pManager->AddDelayedCleanup(c);
      } else {
        delete c;
      }
    } else {
      if (m_pManager) m_pManager->DetachSubtree(c);
      c->SetManager(nullptr, nullptr, false);
    }
  }
  NeedUpdate();
}

void CContainerUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pParent) {
      m_pParent->DoEvent(event);
    } else {
      CControlUI::DoEvent(event);
    }
    return;
  }
  if (event.Type == UIEVENT_SETFOCUS) {
    m_bFocused = true;
    return;
  }
  if (event.Type == UIEVENT_KILLFOCUS) {
    m_bFocused = false;
    return;
  }
  bool vScroll = m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible() && m_pVerticalScrollBar->IsEnabled();
  bool hScroll = m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible() && m_pHorizontalScrollBar->IsEnabled();
  if (event.Type == UIEVENT_SCROLLWHEEL && (vScroll || hScroll)) {
    bool up = LOWORD(event.wParam) == SB_LINEUP;
    if (vScroll) {
      up ? LineUp() : LineDown();
    } else {
      up ? LineLeft() : LineRight();
    }
    return;
  }
  if (event.Type == UIEVENT_KEYDOWN && vScroll) {
    switch (event.chKey) {
      case VK_DOWN: LineDown(); return;
      case VK_UP: LineUp(); return;
      case VK_NEXT: PageDown(); return;
      case VK_PRIOR: PageUp(); return;
      case VK_HOME: HomeUp(); return;
      case VK_END: EndDown(); return;
      default: break;
    }
  }
  CControlUI::DoEvent(event);
}

void CContainerUI::SetVisible(bool bVisible) {
  if (m_bVisible == bVisible) return;
  CControlUI::SetVisible(bVisible);
  for (int i = 0; i < m_items.GetSize(); ++i) GetItemAt(i)->SetInternVisible(IsVisible());
}

void CContainerUI::SetInternVisible(bool bVisible) {
  CControlUI::SetInternVisible(bVisible);
  for (int i = 0; i < m_items.GetSize(); ++i) GetItemAt(i)->SetInternVisible(IsVisible());
}

void CContainerUI::SetMouseEnabled(bool bEnable) {
  if (m_pVerticalScrollBar) m_pVerticalScrollBar->SetMouseEnabled(bEnable);
  if (m_pHorizontalScrollBar) m_pHorizontalScrollBar->SetMouseEnabled(bEnable);
  CControlUI::SetMouseEnabled(bEnable);
}

void CContainerUI::SetEnabled(bool bEnable) { CControlUI::SetEnabled(bEnable); }

RECT CContainerUI::GetInset() const { return m_rcInset; }

void CContainerUI::SetInset(RECT rcInset) {
  m_rcInset = rcInset;
  NeedUpdate();
}

int CContainerUI::GetChildPadding() const { return m_iChildPadding; }

void CContainerUI::SetChildPadding(int iPadding) {
  m_iChildPadding = std::max(0, iPadding);
  NeedUpdate();
}

UINT CContainerUI::GetChildAlign() const { return m_iChildAlign; }

void CContainerUI::SetChildAlign(UINT iAlign) {
  m_iChildAlign = iAlign;
  NeedUpdate();
}

UINT CContainerUI::GetChildVAlign() const { return m_iChildVAlign; }

void CContainerUI::SetChildVAlign(UINT iVAlign) {
  m_iChildVAlign = iVAlign;
  NeedUpdate();
}

bool CContainerUI::IsAutoDestroy() const { return m_bAutoDestroy; }
void CContainerUI::SetAutoDestroy(bool bAuto) { m_bAutoDestroy = bAuto; }
bool CContainerUI::IsDelayedDestroy() const { return m_bDelayedDestroy; }
void CContainerUI::SetDelayedDestroy(bool bDelayed) { m_bDelayedDestroy = bDelayed; }
bool CContainerUI::IsMouseChildEnabled() const { return m_bMouseChildEnabled; }
void CContainerUI::SetMouseChildEnabled(bool bEnable) { m_bMouseChildEnabled = bEnable; }

int CContainerUI::FindSelectable(int iIndex, bool bForward) const {
  int n = GetCount();
  if (n == 0) return -1;
  iIndex = Clamp(iIndex, 0, n - 1);
  for (int i = iIndex; i >= 0 && i < n; i += bForward ? 1 : -1) {
    CControlUI* c = GetItemAt(i);
    if (c->IsVisible() && c->IsEnabled()) return i;
  }
  return -1;
}

CControlUI* CContainerUI::FindSubControl(LPCTSTR pstrSubControlName) {
  if (!pstrSubControlName) return nullptr;
  return FindControl(FindByName, const_cast<LPTSTR>(pstrSubControlName), UIFIND_ALL);
}

RECT CContainerUI::ContentRect() const {
  RECT rc = m_rcItem;
  rc.left += m_rcInset.left;
  rc.top += m_rcInset.top;
  rc.right -= m_rcInset.right;
  rc.bottom -= m_rcInset.bottom;
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) rc.right -= m_pVerticalScrollBar->GetFixedWidth();
  if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible())
    rc.bottom -= m_pHorizontalScrollBar->GetFixedHeight();
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  return rc;
}

void CContainerUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  if (m_items.IsEmpty()) return;
  RECT inner = ContentRect();
  for (int i = 0; i < m_items.GetSize(); ++i) {
    CControlUI* c = GetItemAt(i);
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      SetFloatPos(i);
      continue;
    }
    RECT pad = c->GetPadding();
    RECT r{inner.left + pad.left, inner.top + pad.top, inner.right - pad.right, inner.bottom - pad.bottom};
    if (c->GetFixedWidth() > 0) r.right = std::min<LONG>(r.right, r.left + c->GetFixedWidth());
    if (c->GetFixedHeight() > 0) r.bottom = std::min<LONG>(r.bottom, r.top + c->GetFixedHeight());
    c->SetPos(r, false);
  }
}

void CContainerUI::Move(SIZE szOffset, bool bNeedInvalidate) {
  CControlUI::Move(szOffset, bNeedInvalidate);
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) m_pVerticalScrollBar->Move(szOffset, false);
  if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) m_pHorizontalScrollBar->Move(szOffset, false);
  for (int i = 0; i < m_items.GetSize(); ++i) {
    CControlUI* c = GetItemAt(i);
    if (c->IsVisible()) c->Move(szOffset, false);
  }
}

void CContainerUI::SetFloatPos(int iIndex) {
  CControlUI* c = GetItemAt(iIndex);
  if (!c) return;
  SIZE xy = c->GetFixedXY();
  int w = c->GetFixedWidth(), h = c->GetFixedHeight();
  RECT r;
  if (xy.cx >= 0) {
    r.left = m_rcItem.left + xy.cx;
    r.right = r.left + w;
  } else {
    r.right = m_rcItem.right + xy.cx;
    r.left = r.right - w;
  }
  if (xy.cy >= 0) {
    r.top = m_rcItem.top + xy.cy;
    r.bottom = r.top + h;
  } else {
    r.bottom = m_rcItem.bottom + xy.cy;
    r.top = r.bottom - h;
  }
  c->SetPos(r, false);
}

void CContainerUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  RECT rcTemp;
  if (!::IntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return;
  CRenderClip clip;
  CRenderClip::GenerateClip(hDC, m_rcPaint, clip);
  CControlUI::DoPaint(hDC, rcPaint);

  if (!m_items.IsEmpty()) {
    RECT inner = ContentRect();
    RECT innerPaint;
    if (::IntersectRect(&innerPaint, &rcPaint, &inner)) {
      CRenderClip childClip;
      CRenderClip::GenerateClip(hDC, innerPaint, childClip);
      for (int i = 0; i < m_items.GetSize(); ++i) {
        CControlUI* c = GetItemAt(i);
        if (!c->IsVisible() || c->IsFloat()) continue;
        const RECT& pos = c->GetPos();
        if (!::IntersectRect(&rcTemp, &innerPaint, &pos)) continue;
        c->DoPaint(hDC, innerPaint);
      }
    }
    // Float children are drawn over the others, clipped only by this container.
    for (int i = 0; i < m_items.GetSize(); ++i) {
      CControlUI* c = GetItemAt(i);
      if (!c->IsVisible() || !c->IsFloat()) continue;
      const RECT& pos = c->GetPos();
      if (!::IntersectRect(&rcTemp, &m_rcPaint, &pos)) continue;
      c->DoPaint(hDC, m_rcPaint);
    }
  }
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) {
    const RECT& pos = m_pVerticalScrollBar->GetPos();
    if (::IntersectRect(&rcTemp, &rcPaint, &pos)) m_pVerticalScrollBar->DoPaint(hDC, rcPaint);
  }
  if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) {
    const RECT& pos = m_pHorizontalScrollBar->GetPos();
    if (::IntersectRect(&rcTemp, &rcPaint, &pos)) m_pHorizontalScrollBar->DoPaint(hDC, rcPaint);
  }
}

void CContainerUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (!pstrName || !pstrValue) return;
  std::wstring name(pstrName);
  if (name == L"inset") {
    SetInset(ParseRectValue(pstrValue));
  } else if (name == L"mousechild") {
    SetMouseChildEnabled(ParseBoolValue(pstrValue));
  } else if (name == L"vscrollbar") {
    EnableScrollBar(ParseBoolValue(pstrValue), m_pHorizontalScrollBar != nullptr);
  } else if (name == L"vscrollbarstyle") {
    m_sVerticalScrollBarStyle = pstrValue;
    EnableScrollBar(true, m_pHorizontalScrollBar != nullptr);
    if (m_pVerticalScrollBar) m_pVerticalScrollBar->ApplyAttributeList(pstrValue);
  } else if (name == L"hscrollbar") {
    EnableScrollBar(m_pVerticalScrollBar != nullptr, ParseBoolValue(pstrValue));
  } else if (name == L"hscrollbarstyle") {
    m_sHorizontalScrollBarStyle = pstrValue;
    EnableScrollBar(m_pVerticalScrollBar != nullptr, true);
    if (m_pHorizontalScrollBar) m_pHorizontalScrollBar->ApplyAttributeList(pstrValue);
  } else if (name == L"childpadding") {
    SetChildPadding(ParseIntValue(pstrValue));
  } else if (name == L"childalign") {
    std::wstring v(pstrValue);
    SetChildAlign(v == L"center" ? DT_CENTER : v == L"right" ? DT_RIGHT : DT_LEFT);
  } else if (name == L"childvalign") {
    std::wstring v(pstrValue);
    SetChildVAlign(v == L"vcenter" || v == L"center" ? DT_VCENTER : v == L"bottom" ? DT_BOTTOM : DT_TOP);
  } else if (name == L"scrollstepsize") {
    SetScrollStepSize(ParseIntValue(pstrValue));
  } else {
    CControlUI::SetAttribute(pstrName, pstrValue);
  }
}

void CContainerUI::ApplyScrollBarDefaults() {
  if (!m_pManager) return;
  m_bScrollDefaultsApplied = true;
  if (m_pVerticalScrollBar) {
    if (LPCTSTR d = m_pManager->GetDefaultAttributeList(_T("VScrollBar"))) m_pVerticalScrollBar->ApplyAttributeList(d);
    if (!m_sVerticalScrollBarStyle.IsEmpty()) m_pVerticalScrollBar->ApplyAttributeList(m_sVerticalScrollBarStyle);
  }
  if (m_pHorizontalScrollBar) {
    if (LPCTSTR d = m_pManager->GetDefaultAttributeList(_T("HScrollBar")))
      m_pHorizontalScrollBar->ApplyAttributeList(d);
    if (!m_sHorizontalScrollBarStyle.IsEmpty())
      m_pHorizontalScrollBar->ApplyAttributeList(m_sHorizontalScrollBarStyle);
  }
}

void CContainerUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
  for (int i = 0; i < m_items.GetSize(); ++i) GetItemAt(i)->SetManager(pManager, this, bInit);
  if (m_pVerticalScrollBar) m_pVerticalScrollBar->SetManager(pManager, this, bInit);
  if (m_pHorizontalScrollBar) m_pHorizontalScrollBar->SetManager(pManager, this, bInit);
  CControlUI::SetManager(pManager, pParent, bInit);
  if (pManager && bInit && !m_bScrollDefaultsApplied) ApplyScrollBarDefaults();
}

CControlUI* CContainerUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
  if ((uFlags & UIFIND_VISIBLE) && !IsVisible()) return nullptr;
  if ((uFlags & UIFIND_ENABLED) && !IsEnabled()) return nullptr;
  const POINT* pt = static_cast<const POINT*>(pData);
  if ((uFlags & UIFIND_HITTEST) && !::PtInRect(&m_rcItem, *pt)) return nullptr;
  if ((uFlags & UIFIND_UPDATETEST) && Proc(this, pData) != nullptr) return nullptr;

  CControlUI* result = nullptr;
  if (uFlags & UIFIND_ME_FIRST) {
    if ((uFlags & UIFIND_HITTEST) == 0 || IsMouseEnabled()) result = Proc(this, pData);
    if (result) return result;
  }
  if (m_pVerticalScrollBar) result = m_pVerticalScrollBar->FindControl(Proc, pData, uFlags);
  if (result) return result;
  if (m_pHorizontalScrollBar) result = m_pHorizontalScrollBar->FindControl(Proc, pData, uFlags);
  if (result) return result;

  if (!(uFlags & UIFIND_HITTEST) || m_bMouseChildEnabled) {
    RECT inner = ContentRect();
    int n = m_items.GetSize();
    for (int k = 0; k < n; ++k) {
      int i = (uFlags & UIFIND_TOP_FIRST) ? n - 1 - k : k;
      CControlUI* c = GetItemAt(i);
      if ((uFlags & UIFIND_HITTEST) && !c->IsFloat() && !::PtInRect(&inner, *pt)) continue;
      result = c->FindControl(Proc, pData, uFlags);
      if (result) return result;
    }
  }
  if (!(uFlags & UIFIND_ME_FIRST)) {
    if ((uFlags & UIFIND_HITTEST) == 0 || IsMouseEnabled()) result = Proc(this, pData);
  }
  return result;
}

SIZE CContainerUI::GetScrollPos() const {
  SIZE s;
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) s.cy = m_pVerticalScrollBar->GetScrollPos();
  if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) s.cx = m_pHorizontalScrollBar->GetScrollPos();
  return s;
}

SIZE CContainerUI::GetScrollRange() const {
  SIZE s;
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) s.cy = m_pVerticalScrollBar->GetScrollRange();
  if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible())
    s.cx = m_pHorizontalScrollBar->GetScrollRange();
  return s;
}

void CContainerUI::SetScrollPos(SIZE szPos) {
  int cx = 0, cy = 0;
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) {
    int old = m_pVerticalScrollBar->GetScrollPos();
    m_pVerticalScrollBar->SetScrollPos(szPos.cy);
    cy = m_pVerticalScrollBar->GetScrollPos() - old;
  }
  if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) {
    int old = m_pHorizontalScrollBar->GetScrollPos();
    m_pHorizontalScrollBar->SetScrollPos(szPos.cx);
    cx = m_pHorizontalScrollBar->GetScrollPos() - old;
  }
  if (cx == 0 && cy == 0) return;
  SIZE offset;
  offset.cx = -cx;
  offset.cy = -cy;
  for (int i = 0; i < m_items.GetSize(); ++i) {
    CControlUI* c = GetItemAt(i);
    if (!c->IsVisible() || c->IsFloat()) continue;
    c->Move(offset, false);
  }
  Invalidate();
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_SCROLL, 0, 0);
}

void CContainerUI::SetScrollStepSize(int nSize) { m_nScrollStepSize = std::max(0, nSize); }

int CContainerUI::GetScrollStepSize() const {
  if (m_nScrollStepSize > 0) return m_nScrollStepSize;
  int h = 0;
  if (m_pManager) h = m_pManager->GetDefaultFontInfo()->iHeight;
  return (h > 0 ? h : 16) + 8;
}

void CContainerUI::ScrollBy(int dx, int dy) {
  SIZE s = GetScrollPos();
  s.cx += dx;
  s.cy += dy;
  SetScrollPos(s);
}

void CContainerUI::LineUp() { ScrollBy(0, -GetScrollStepSize()); }
void CContainerUI::LineDown() { ScrollBy(0, GetScrollStepSize()); }
void CContainerUI::PageUp() { ScrollBy(0, -std::max<int>(1, ContentRect().bottom - ContentRect().top)); }
void CContainerUI::PageDown() { ScrollBy(0, std::max<int>(1, ContentRect().bottom - ContentRect().top)); }
void CContainerUI::HomeUp() { ScrollBy(0, -GetScrollPos().cy); }
void CContainerUI::EndDown() { ScrollBy(0, GetScrollRange().cy - GetScrollPos().cy); }
void CContainerUI::LineLeft() { ScrollBy(-GetScrollStepSize(), 0); }
void CContainerUI::LineRight() { ScrollBy(GetScrollStepSize(), 0); }
void CContainerUI::PageLeft() { ScrollBy(-std::max<int>(1, ContentRect().right - ContentRect().left), 0); }
void CContainerUI::PageRight() { ScrollBy(std::max<int>(1, ContentRect().right - ContentRect().left), 0); }
void CContainerUI::HomeLeft() { ScrollBy(-GetScrollPos().cx, 0); }
void CContainerUI::EndRight() { ScrollBy(GetScrollRange().cx - GetScrollPos().cx, 0); }

void CContainerUI::EnableScrollBar(bool bEnableVertical, bool bEnableHorizontal) {
  bool changed = false;
  if (bEnableVertical && !m_pVerticalScrollBar) {
    m_pVerticalScrollBar = new CScrollBarUI;
    m_pVerticalScrollBar->SetOwner(this);
    m_pVerticalScrollBar->SetManager(m_pManager, this, m_pManager != nullptr);
    if (m_pManager) {
      if (LPCTSTR d = m_pManager->GetDefaultAttributeList(_T("VScrollBar"))) m_pVerticalScrollBar->ApplyAttributeList(d);
    }
    changed = true;
  } else if (!bEnableVertical && m_pVerticalScrollBar) {
    if (m_pManager) m_pManager->DetachSubtree(m_pVerticalScrollBar);
    delete m_pVerticalScrollBar;
    m_pVerticalScrollBar = nullptr;
    changed = true;
  }
  if (bEnableHorizontal && !m_pHorizontalScrollBar) {
    m_pHorizontalScrollBar = new CScrollBarUI;
    m_pHorizontalScrollBar->SetHorizontal(true);
    m_pHorizontalScrollBar->SetOwner(this);
    m_pHorizontalScrollBar->SetManager(m_pManager, this, m_pManager != nullptr);
    if (m_pManager) {
      if (LPCTSTR d = m_pManager->GetDefaultAttributeList(_T("HScrollBar")))
        m_pHorizontalScrollBar->ApplyAttributeList(d);
    }
    changed = true;
  } else if (!bEnableHorizontal && m_pHorizontalScrollBar) {
    if (m_pManager) m_pManager->DetachSubtree(m_pHorizontalScrollBar);
    delete m_pHorizontalScrollBar;
    m_pHorizontalScrollBar = nullptr;
    changed = true;
  }
  if (changed) NeedUpdate();
}

CScrollBarUI* CContainerUI::GetVerticalScrollBar() const { return m_pVerticalScrollBar; }
CScrollBarUI* CContainerUI::GetHorizontalScrollBar() const { return m_pHorizontalScrollBar; }

void CContainerUI::ProcessScrollBar(RECT rc, int cxRequired, int cyRequired) {
  // Content that is scrolled back into range moves with it.
  SIZE back;
  if (m_pHorizontalScrollBar) {
    int width = rc.right - rc.left;
    if (cxRequired > width) {
      int range = cxRequired - width;
      int old = m_pHorizontalScrollBar->GetScrollPos();
      m_pHorizontalScrollBar->SetScrollRange(range);
      if (old > range) back.cx = old - range;
      m_pHorizontalScrollBar->SetVisible(true);
      int h = m_pHorizontalScrollBar->GetFixedHeight();
      m_pHorizontalScrollBar->SetPos(RECT{rc.left, rc.bottom, rc.right, rc.bottom + h}, false);
    } else if (m_pHorizontalScrollBar->IsVisible() || m_pHorizontalScrollBar->GetScrollPos() != 0) {
      back.cx = m_pHorizontalScrollBar->GetScrollPos();
      m_pHorizontalScrollBar->SetScrollPos(0);
      m_pHorizontalScrollBar->SetScrollRange(0);
      m_pHorizontalScrollBar->SetVisible(false);
    }
  }
  if (m_pVerticalScrollBar) {
    int height = rc.bottom - rc.top;
    if (cyRequired > height) {
      int range = cyRequired - height;
      int old = m_pVerticalScrollBar->GetScrollPos();
      m_pVerticalScrollBar->SetScrollRange(range);  // keeps the position inside the range
      if (old > range) back.cy = old - range;
      m_pVerticalScrollBar->SetVisible(true);
      int w = m_pVerticalScrollBar->GetFixedWidth();
      m_pVerticalScrollBar->SetPos(RECT{rc.right, rc.top, rc.right + w, rc.bottom}, false);
    } else if (m_pVerticalScrollBar->IsVisible() || m_pVerticalScrollBar->GetScrollPos() != 0) {
      back.cy = m_pVerticalScrollBar->GetScrollPos();
      m_pVerticalScrollBar->SetScrollPos(0);
      m_pVerticalScrollBar->SetScrollRange(0);
      m_pVerticalScrollBar->SetVisible(false);
    }
  }
  if (back.cx != 0 || back.cy != 0) {
    for (int i = 0; i < m_items.GetSize(); ++i) {
      CControlUI* c = GetItemAt(i);
      if (c->IsVisible() && !c->IsFloat()) c->Move(back, false);
    }
  }
}

// ---- Layouts -------------------------------------------------------------------------------

namespace {

// Runs a layout pass, and once more when it showed or hid a scroll bar (the content rectangle
// changed under it).
template <typename Fn>
void LayoutWithScrollBars(CScrollBarUI* v, CScrollBarUI* h, Fn pass) {
  bool vBefore = v && v->IsVisible(), hBefore = h && h->IsVisible();
  pass();
  bool vAfter = v && v->IsVisible(), hAfter = h && h->IsVisible();
  if (vBefore != vAfter || hBefore != hAfter) pass();
}

}  // namespace

void CContainerUI::LayoutInLine(bool vertical) {
  // "Main" is the axis the children follow each other on, "cross" the other one.
  auto mainOf = [vertical](const SIZE& s) -> LONG { return vertical ? s.cy : s.cx; };
  auto crossOf = [vertical](const SIZE& s) -> LONG { return vertical ? s.cx : s.cy; };
  auto padBefore = [vertical](const RECT& p) -> LONG { return vertical ? p.top : p.left; };
  auto padAfter = [vertical](const RECT& p) -> LONG { return vertical ? p.bottom : p.right; };
  auto crossBefore = [vertical](const RECT& p) -> LONG { return vertical ? p.left : p.top; };
  auto crossAfter = [vertical](const RECT& p) -> LONG { return vertical ? p.right : p.bottom; };
  auto clampMain = [vertical](CControlUI* c, int v) {
    return vertical ? Clamp(v, c->GetMinHeight(), c->GetMaxHeight()) : Clamp(v, c->GetMinWidth(), c->GetMaxWidth());
  };
  auto clampCross = [vertical](CControlUI* c, int v) {
    return vertical ? Clamp(v, c->GetMinWidth(), c->GetMaxWidth()) : Clamp(v, c->GetMinHeight(), c->GetMaxHeight());
  };
  CScrollBarUI* mainBar = vertical ? m_pVerticalScrollBar : m_pHorizontalScrollBar;
  CScrollBarUI* crossBar = vertical ? m_pHorizontalScrollBar : m_pVerticalScrollBar;
  auto visible = [](CScrollBarUI* b) { return b && b->IsVisible(); };
  // Alignment along the line applies when nothing stretches; across it, to each child.
  bool mainCenter = vertical ? (m_iChildVAlign & DT_VCENTER) : (m_iChildAlign & DT_CENTER);
  bool mainEnd = vertical ? (m_iChildVAlign & DT_BOTTOM) : (m_iChildAlign & DT_RIGHT);
  bool crossCenter = vertical ? (m_iChildAlign & DT_CENTER) : (m_iChildVAlign & DT_VCENTER);
  bool crossEnd = vertical ? (m_iChildAlign & DT_RIGHT) : (m_iChildVAlign & DT_BOTTOM);

  LayoutWithScrollBars(m_pVerticalScrollBar, m_pHorizontalScrollBar, [&] {
    RECT rc = ContentRect();
    if (m_items.IsEmpty()) {
      ProcessScrollBar(rc, 0, 0);
      return;
    }
    SIZE avail;
    avail.cx = rc.right - rc.left;
    avail.cy = rc.bottom - rc.top;
    if (visible(crossBar)) (vertical ? avail.cx : avail.cy) += crossBar->GetScrollRange();
    int availMain = mainOf(avail), availCross = crossOf(avail);

    int adjustables = 0, fixed = 0, count = 0;
    for (int i = 0; i < m_items.GetSize(); ++i) {
      CControlUI* c = GetItemAt(i);
      if (!c->IsVisible() || c->IsFloat()) continue;
      int m = mainOf(c->EstimateSize(avail));
      if (m == 0) {
        ++adjustables;
      } else {
        m = clampMain(c, m);
      }
      RECT pad = c->GetPadding();
      fixed += m + padBefore(pad) + padAfter(pad);
      ++count;
    }
    if (count > 1) fixed += (count - 1) * m_iChildPadding;
    int expand = 0, extra = 0;
    if (adjustables > 0) {
      int spare = std::max(0, availMain - fixed);
      expand = spare / adjustables;
      extra = spare - expand * adjustables;
    }
    int pos = vertical ? rc.top : rc.left;
    if (adjustables == 0 && fixed < availMain) {
      if (mainCenter) {
        pos += (availMain - fixed) / 2;
      } else if (mainEnd) {
        pos += availMain - fixed;
      }
    }
    if (visible(mainBar)) pos -= mainBar->GetScrollPos();
    int crossStart = vertical ? rc.left : rc.top;
    if (visible(crossBar)) crossStart -= crossBar->GetScrollPos();

    int seen = 0, mainNeeded = 0, crossNeeded = 0;
    bool first = true;
    for (int i = 0; i < m_items.GetSize(); ++i) {
      CControlUI* c = GetItemAt(i);
      if (!c->IsVisible()) continue;
      if (c->IsFloat()) {
        SetFloatPos(i);
        continue;
      }
      if (!first) {
        pos += m_iChildPadding;
        mainNeeded += m_iChildPadding;
      }
      first = false;
      RECT pad = c->GetPadding();
      int m = mainOf(c->EstimateSize(avail));
      if (m == 0) {
        ++seen;
        m = expand + (seen == adjustables ? extra : 0);
      }
      m = clampMain(c, m);
      int x = vertical ? c->GetFixedWidth() : c->GetFixedHeight();
      if (x == 0) x = availCross - crossBefore(pad) - crossAfter(pad);
      x = std::max(0, clampCross(c, x));
      int at = crossStart + crossBefore(pad);
      if (crossCenter) {
        at = crossStart + (availCross + crossBefore(pad) - crossAfter(pad) - x) / 2;
      } else if (crossEnd) {
        at = crossStart + availCross - crossAfter(pad) - x;
      }
      int start = pos + padBefore(pad);
      RECT r = vertical ? RECT{at, start, at + x, start + m} : RECT{start, at, start + m, at + x};
      c->SetPos(r, false);
      pos += m + padBefore(pad) + padAfter(pad);
      mainNeeded += m + padBefore(pad) + padAfter(pad);
      crossNeeded = std::max<int>(crossNeeded, x + crossBefore(pad) + crossAfter(pad));
    }
    int crossReport = crossBar ? crossNeeded : 0;
    if (vertical) {
      ProcessScrollBar(rc, crossReport, mainNeeded);
    } else {
      ProcessScrollBar(rc, mainNeeded, crossReport);
    }
  });
}

CVerticalLayoutUI::CVerticalLayoutUI() = default;

LPCTSTR CVerticalLayoutUI::GetClass() const { return _T("VerticalLayoutUI"); }

LPVOID CVerticalLayoutUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, DUI_CTR_VERTICALLAYOUT) == 0) return static_cast<CVerticalLayoutUI*>(this);
  return CContainerUI::GetInterface(pstrName);
}

void CVerticalLayoutUI::SetPos(RECT rcPos, bool bNeedInvalidate) {
  CControlUI::SetPos(rcPos, bNeedInvalidate);
  LayoutInLine(true);
}

CHorizontalLayoutUI::CHorizontalLayoutUI() = default;

LPCTSTR CHorizontalLayoutUI::GetClass() const { return _T("HorizontalLayoutUI"); }

LPVOID CHorizontalLayoutUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, DUI_CTR_HORIZONTALLAYOUT) == 0)
    return static_cast<CHorizontalLayoutUI*>(this);
  return CContainerUI::GetInterface(pstrName);
}

void CHorizontalLayoutUI::SetPos(RECT rcPos, bool bNeedInvalidate) {
  CControlUI::SetPos(rcPos, bNeedInvalidate);
  LayoutInLine(false);
}

CTileLayoutUI::CTileLayoutUI() = default;

LPCTSTR CTileLayoutUI::GetClass() const { return _T("TileLayoutUI"); }

LPVOID CTileLayoutUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, DUI_CTR_TILELAYOUT) == 0) return static_cast<CTileLayoutUI*>(this);
  return CContainerUI::GetInterface(pstrName);
}

void CTileLayoutUI::SetItemSize(SIZE szItem) {
  m_szItem = szItem;
  NeedUpdate();
}

void CTileLayoutUI::SetColumns(int nCols) {
  if (nCols <= 0) return;
  m_nColumns = nCols;
  NeedUpdate();
}

void CTileLayoutUI::SetChildVPadding(int iPadding) {
  m_iChildVPadding = iPadding;
  NeedUpdate();
}

void CTileLayoutUI::SetPos(RECT rcPos, bool bNeedInvalidate) {
  CControlUI::SetPos(rcPos, bNeedInvalidate);
  LayoutWithScrollBars(m_pVerticalScrollBar, m_pHorizontalScrollBar, [&] {
    RECT rc = ContentRect();
    if (m_items.IsEmpty()) {
      ProcessScrollBar(rc, 0, 0);
      return;
    }
    int width = rc.right - rc.left;
    int cols = m_nColumns;
    if (m_szItem.cx > 0) cols = std::max(1, (width + m_iChildPadding) / (m_szItem.cx + m_iChildPadding));
    cols = std::max(1, cols);
    m_nColumnsUsed = cols;
    int cellW = m_szItem.cx > 0 ? m_szItem.cx : std::max(0, (width - (cols - 1) * m_iChildPadding) / cols);
    int vpad = m_iChildVPadding >= 0 ? m_iChildVPadding : m_iChildPadding;
    SIZE avail;
    avail.cx = cellW;
    avail.cy = rc.bottom - rc.top;

    std::vector<CControlUI*> flow;
    for (int i = 0; i < m_items.GetSize(); ++i) {
      CControlUI* c = GetItemAt(i);
      if (!c->IsVisible()) continue;
      if (c->IsFloat()) {
        SetFloatPos(i);
        continue;
      }
      flow.push_back(c);
    }
    int posY = rc.top;
    if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) posY -= m_pVerticalScrollBar->GetScrollPos();
    int cyNeeded = 0;
    for (size_t start = 0; start < flow.size(); start += static_cast<size_t>(cols)) {
      size_t end = std::min(flow.size(), start + static_cast<size_t>(cols));
      int rowH = m_szItem.cy;
      if (rowH <= 0) {
        for (size_t k = start; k < end; ++k) {
          SIZE sz = flow[k]->EstimateSize(avail);
          RECT pad = flow[k]->GetPadding();
          rowH = std::max<int>(rowH, sz.cy + pad.top + pad.bottom);
        }
        if (rowH <= 0) rowH = cellW;
      }
      if (start > 0) {
        posY += vpad;
        cyNeeded += vpad;
      }
      for (size_t k = start; k < end; ++k) {
        CControlUI* c = flow[k];
        int col = static_cast<int>(k - start);
        int x = rc.left + col * (cellW + m_iChildPadding);
        RECT pad = c->GetPadding();
        RECT r{x + pad.left, posY + pad.top, x + cellW - pad.right, posY + rowH - pad.bottom};
        if (c->GetFixedWidth() > 0) r.right = r.left + c->GetFixedWidth();
        if (c->GetFixedHeight() > 0) r.bottom = r.top + c->GetFixedHeight();
        c->SetPos(r, false);
      }
      posY += rowH;
      cyNeeded += rowH;
    }
    ProcessScrollBar(rc, 0, cyNeeded);
  });
}

void CTileLayoutUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (!pstrName || !pstrValue) return;
  std::wstring name(pstrName);
  if (name == L"itemsize") {
    SetItemSize(ParseSizeValue(pstrValue));
  } else if (name == L"columns") {
    SetColumns(ParseIntValue(pstrValue));
  } else if (name == L"childvpadding") {
    SetChildVPadding(ParseIntValue(pstrValue));
  } else {
    CContainerUI::SetAttribute(pstrName, pstrValue);
  }
}

CTabLayoutUI::CTabLayoutUI() = default;

LPCTSTR CTabLayoutUI::GetClass() const { return _T("TabLayoutUI"); }

LPVOID CTabLayoutUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, DUI_CTR_TABLAYOUT) == 0) return static_cast<CTabLayoutUI*>(this);
  return CContainerUI::GetInterface(pstrName);
}

bool CTabLayoutUI::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

bool CTabLayoutUI::AddAt(CControlUI* pControl, int iIndex) {
  if (!CContainerUI::AddAt(pControl, iIndex)) return false;
  if (m_iCurSel == -1 && pControl->IsVisible()) {
    m_iCurSel = iIndex;
  } else {
    if (m_iCurSel >= iIndex && m_iCurSel != -1) ++m_iCurSel;
    pControl->SetVisible(false);
  }
  return true;
}

bool CTabLayoutUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
  int index = GetItemIndex(pControl);
  if (index < 0 || !CContainerUI::Remove(pControl, bDoNotDestroy)) return false;
  if (m_iCurSel == index) {
    if (GetCount() > 0) {
      m_iCurSel = std::min(index, GetCount() - 1);
      GetItemAt(m_iCurSel)->SetVisible(true);
    } else {
      m_iCurSel = -1;
    }
    NeedParentUpdate();
  } else if (m_iCurSel > index) {
    --m_iCurSel;
  }
  return true;
}

void CTabLayoutUI::RemoveAll() {
  m_iCurSel = -1;
  CContainerUI::RemoveAll();
  NeedParentUpdate();
}

int CTabLayoutUI::GetCurSel() const { return m_iCurSel; }

bool CTabLayoutUI::SelectItem(int iIndex, bool bTriggerEvent) {
  if (iIndex < 0 || iIndex >= GetCount()) return false;
  if (iIndex == m_iCurSel) return true;
  int old = m_iCurSel;
  m_iCurSel = iIndex;
  for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->SetVisible(i == iIndex);
  NeedParentUpdate();
  if (m_pManager && bTriggerEvent) m_pManager->SendNotify(this, DUI_MSGTYPE_TABSELECT, m_iCurSel, old);
  return true;
}

bool CTabLayoutUI::SelectItem(CControlUI* pControl, bool bTriggerEvent) {
  int i = GetItemIndex(pControl);
  return i >= 0 && SelectItem(i, bTriggerEvent);
}

void CTabLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) { CContainerUI::SetPos(rc, bNeedInvalidate); }

void CTabLayoutUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (pstrName && std::wcscmp(pstrName, L"selectedid") == 0) {
    SelectItem(ParseIntValue(pstrValue), false);
  } else {
    CContainerUI::SetAttribute(pstrName, pstrValue);
  }
}

}  // namespace DuiLib
