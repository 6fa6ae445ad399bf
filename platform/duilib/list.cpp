#include "platform/duilib/list.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

#include "platform/duilib/builder.h"
#include "platform/duilib/render.h"
#include "platform/duilib/scrollbar.h"

namespace DuiLib {

namespace {

const bool registered = [] {
  CControlFactory::RegisterControl(DUI_CTR_LIST, [] { return new CListUI; });
  CControlFactory::RegisterControl(DUI_CTR_LISTHEADER, [] { return new CListHeaderUI; });
  CControlFactory::RegisterControl(DUI_CTR_LISTHEADERITEM, [] { return new CListHeaderItemUI; });
  CControlFactory::RegisterControl(DUI_CTR_LISTELEMENT, [] { return new CListLabelElementUI; });
  CControlFactory::RegisterControl(DUI_CTR_LISTLABELELEMENT, [] { return new CListLabelElementUI; });
  CControlFactory::RegisterControl(DUI_CTR_LISTTEXTELEMENT, [] { return new CListTextElementUI; });
  CControlFactory::RegisterControl(DUI_CTR_LISTCONTAINERELEMENT, [] { return new CListContainerElementUI; });
  return true;
}();

bool IsMouseEvent(int type) { return type > UIEVENT__MOUSEBEGIN && type < UIEVENT__MOUSEEND; }

// Horizontal and vertical alignment words of an "align"/"valign" value.
UINT AlignStyle(UINT style, const std::wstring& value, bool vertical) {
  std::wstring v;
  for (wchar_t c : value) v += static_cast<wchar_t>(std::towlower(c));
  if (!vertical) {
    if (v.find(L"left") != std::wstring::npos) style = (style & ~(DT_CENTER | DT_RIGHT)) | DT_LEFT;
    if (v.find(L"center") != std::wstring::npos) style = (style & ~(DT_LEFT | DT_RIGHT)) | DT_CENTER;
    if (v.find(L"right") != std::wstring::npos) style = (style & ~(DT_LEFT | DT_CENTER)) | DT_RIGHT;
  } else {
    if (v.find(L"top") != std::wstring::npos) style = (style & ~(DT_BOTTOM | DT_VCENTER)) | DT_TOP;
    if (v.find(L"center") != std::wstring::npos) style = (style & ~(DT_TOP | DT_BOTTOM)) | DT_VCENTER;
    if (v.find(L"bottom") != std::wstring::npos) style = (style & ~(DT_TOP | DT_VCENTER)) | DT_BOTTOM;
  }
  return style;
}

IListItemUI* ItemOf(CControlUI* c) {
  return c ? static_cast<IListItemUI*>(c->GetInterface(DUI_CTR_LISTITEM)) : nullptr;
}

// The background of a row for its state: the list's disabled, selected or hot colour and image
// win; otherwise the row's own background (paintOwn, false when it has none), else the list's
// item background. A row line closes the row when the list has a line colour.
template <typename PaintOwn>
void PaintListItemBk(HDC hDC, CPaintManagerUI* pm, CControlUI* self, IListItemUI* item, const RECT& rc,
                     const RECT& rcPaint, PaintOwn paintOwn) {
  IListOwnerUI* owner = item->GetOwner();
  TListInfoUI* info = owner ? owner->GetListInfo() : nullptr;
  DWORD color = 0;
  const CDuiString* image = nullptr;
  if (info) {
    if (!self->IsEnabled()) {
      color = info->dwDisabledBkColor;
      if (!info->sDisabledImage.IsEmpty()) image = &info->sDisabledImage;
    } else if (item->IsSelected()) {
      color = info->dwSelectedBkColor;
      if (!info->sSelectedImage.IsEmpty()) image = &info->sSelectedImage;
    } else if (item->IsHot()) {
      color = info->dwHotBkColor;
      if (!info->sHotImage.IsEmpty()) image = &info->sHotImage;
    }
  }
  if (color != 0) {
    CRenderEngine::DrawColor(hDC, rc, color);
  } else if (!paintOwn() && info && (!info->bAlternateBk || item->GetIndex() % 2 == 0)) {
    if (info->dwBkColor != 0) CRenderEngine::DrawColor(hDC, rc, info->dwBkColor);
    if (!image && !info->sBkImage.IsEmpty()) image = &info->sBkImage;
  }
  if (image) CRenderEngine::DrawImageString(hDC, pm, rc, rcPaint, *image);
  if (info && info->dwLineColor != 0 && info->bShowRowLine) {
    CRenderEngine::DrawColor(hDC, RECT{rc.left, rc.bottom - 1, rc.right, rc.bottom}, info->dwLineColor);
  }
}

}  // namespace

IListOwnerUI* ListOwnerOf(CControlUI* pOwner) {
  return pOwner ? static_cast<IListOwnerUI*>(pOwner->GetInterface(DUI_CTR_ILISTOWNER)) : nullptr;
}

// ---- TListInfoUI ------------------------------------------------------------------------------

TListInfoUI::TListInfoUI() {
  rcTextPadding = RECT{4, 0, 4, 0};
}

bool TListInfoUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (!pstrName || !pstrValue) return false;
  std::wstring n(pstrName);
  if (n.compare(0, 4, L"item") != 0) return false;
  auto color = [&] { return CRenderEngine::ParseColor(pstrValue); };
  if (n == L"itemfont") {
    nFont = ParseIntValue(pstrValue);
  } else if (n == L"itemalign") {
    uTextStyle = AlignStyle(uTextStyle, pstrValue, false);
  } else if (n == L"itemvalign") {
    uTextStyle = AlignStyle(uTextStyle, pstrValue, true);
  } else if (n == L"itemendellipsis") {
    uTextStyle = ParseBoolValue(pstrValue) ? (uTextStyle | DT_END_ELLIPSIS) : (uTextStyle & ~DT_END_ELLIPSIS);
  } else if (n == L"itemtextpadding") {
    rcTextPadding = ParseRectValue(pstrValue);
  } else if (n == L"itemtextcolor") {
    dwTextColor = color();
  } else if (n == L"itembkcolor") {
    dwBkColor = color();
  } else if (n == L"itembkimage") {
    sBkImage = pstrValue;
  } else if (n == L"itemaltbk") {
    bAlternateBk = ParseBoolValue(pstrValue);
  } else if (n == L"itemselectedtextcolor") {
    dwSelectedTextColor = color();
  } else if (n == L"itemselectedbkcolor") {
    dwSelectedBkColor = color();
  } else if (n == L"itemselectedimage") {
    sSelectedImage = pstrValue;
  } else if (n == L"itemhottextcolor") {
    dwHotTextColor = color();
  } else if (n == L"itemhotbkcolor") {
    dwHotBkColor = color();
  } else if (n == L"itemhotimage") {
    sHotImage = pstrValue;
  } else if (n == L"itemdisabledtextcolor") {
    dwDisabledTextColor = color();
  } else if (n == L"itemdisabledbkcolor") {
    dwDisabledBkColor = color();
  } else if (n == L"itemdisabledimage") {
    sDisabledImage = pstrValue;
  } else if (n == L"itemlinecolor") {
    dwLineColor = color();
  } else if (n == L"itemshowrowline") {
    bShowRowLine = ParseBoolValue(pstrValue);
  } else if (n == L"itemshowcolumnline") {
    bShowColumnLine = ParseBoolValue(pstrValue);
  } else {
    return false;
  }
  return true;
}

// ---- CListHotTracker --------------------------------------------------------------------------

CListHotTracker::~CListHotTracker() { Detach(); }

void CListHotTracker::Attach(CPaintManagerUI* pManager) {
  if (m_pManager == pManager) return;
  Detach();
  m_pManager = pManager;
  if (m_pManager) m_pManager->AddMessageFilter(this);
}

void CListHotTracker::Detach() {
  SetHot(nullptr);
  if (m_pManager) m_pManager->RemoveMessageFilter(this);
  m_pManager = nullptr;
}

void CListHotTracker::Forget(CControlUI* pItem) {
  if (pItem && m_pHot == pItem) m_pHot = nullptr;
}

void CListHotTracker::SetHot(CControlUI* pItem) {
  if (pItem == m_pHot) return;
  CControlUI* old = m_pHot;
  m_pHot = pItem;
  if (IListItemUI* o = ItemOf(old)) o->SetHot(false);
  if (IListItemUI* n = ItemOf(pItem)) n->SetHot(true);
}

void CListHotTracker::Refresh() {
  if (!m_pManager) return;
  POINT pt = m_pManager->GetMousePos();
  RECT client{};
  ::GetClientRect(m_pManager->GetPaintWindow(), &client);
  if (!m_pHot && !::PtInRect(&client, pt)) return;
  LPARAM lParam = MAKELPARAM(pt.x, pt.y);
  bool handled = false;
  MessageHandler(WM_MOUSEMOVE, 0, lParam, handled);
}

LRESULT CListHotTracker::MessageHandler(UINT uMsg, WPARAM, LPARAM lParam, bool&) {
  if (!m_pManager) return 0;
  if (uMsg == WM_MOUSEMOVE) {
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    CControlUI* hit = m_pManager->FindControl(pt);
    // The row of this owner that holds whatever the pointer is over.
    for (; hit; hit = hit->GetParent()) {
      IListItemUI* item = ItemOf(hit);
      if (item && item->GetOwner() == m_pOwner) break;
    }
    SetHot(hit && hit->IsEnabled() ? hit : nullptr);
  } else if (uMsg == WM_MOUSELEAVE) {
    SetHot(nullptr);
  }
  return 0;
}

// ---- CListHeaderUI ----------------------------------------------------------------------------

LPCTSTR CListHeaderUI::GetClass() const { return _T("ListHeaderUI"); }

LPVOID CListHeaderUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, DUI_CTR_LISTHEADER) == 0) return this;
  return CHorizontalLayoutUI::GetInterface(pstrName);
}

SIZE CListHeaderUI::EstimateSize(SIZE szAvailable) {
  SIZE sz;
  sz.cx = GetColumnsWidth(szAvailable);
  sz.cy = m_cxyFixed.cy;
  // A header without columns (trees, plain lists) takes no room.
  if (sz.cy == 0 && GetCount() > 0) {
    for (int i = 0; i < GetCount(); ++i) sz.cy = std::max<LONG>(sz.cy, GetItemAt(i)->EstimateSize(szAvailable).cy);
    if (m_pManager) sz.cy = std::max(static_cast<int>(sz.cy), m_pManager->GetDefaultFontInfo()->iHeight + 12);
  }
  return sz;
}

int CListHeaderUI::GetColumnsWidth(SIZE szAvailable) {
  int cx = 0;
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* c = GetItemAt(i);
    if (!c->IsVisible() || c->IsFloat()) continue;
    RECT pad = c->GetPadding();
    cx += c->EstimateSize(szAvailable).cx + pad.left + pad.right;
  }
  return cx;
}

void CListHeaderUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CHorizontalLayoutUI::SetPos(rc, bNeedInvalidate);
  if (m_pOwner) m_pOwner->OnColumnsChanged();
}

// ---- CListHeaderItemUI ------------------------------------------------------------------------

CListHeaderItemUI::CListHeaderItemUI() { m_uTextStyle = DT_CENTER | DT_VCENTER | DT_SINGLELINE; }

LPCTSTR CListHeaderItemUI::GetClass() const { return _T("ListHeaderItemUI"); }

LPVOID CListHeaderItemUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, DUI_CTR_LISTHEADERITEM) == 0) return this;
  return CLabelUI::GetInterface(pstrName);
}

UINT CListHeaderItemUI::GetControlFlags() const { return 0; }

void CListHeaderItemUI::SetEnabled(bool bEnable) {
  CLabelUI::SetEnabled(bEnable);
  if (!IsEnabled()) m_uButtonState = 0;
}

void CListHeaderItemUI::SetNormalImage(LPCTSTR pStrImage) {
  m_sNormalImage = pStrImage;
  Invalidate();
}

void CListHeaderItemUI::SetHotImage(LPCTSTR pStrImage) {
  m_sHotImage = pStrImage;
  Invalidate();
}

void CListHeaderItemUI::SetPushedImage(LPCTSTR pStrImage) {
  m_sPushedImage = pStrImage;
  Invalidate();
}

void CListHeaderItemUI::SetSepImage(LPCTSTR pStrImage) {
  m_sSepImage = pStrImage;
  Invalidate();
}

void CListHeaderItemUI::SetSepWidth(int iWidth) {
  m_iSepWidth = std::max(0, iWidth);
  Invalidate();
}

void CListHeaderItemUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_MOUSEENTER:
      if (IsEnabled()) m_uButtonState |= UISTATE_HOT;
      Invalidate();
      return;
    case UIEVENT_MOUSELEAVE:
      m_uButtonState &= ~UISTATE_HOT;
      Invalidate();
      return;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (IsEnabled()) m_uButtonState |= UISTATE_PUSHED;
      Invalidate();
      return;
    case UIEVENT_BUTTONUP:
      m_uButtonState &= ~UISTATE_PUSHED;
      Invalidate();
      return;
    case UIEVENT_MOUSEMOVE:
      return;
    default:
      CLabelUI::DoEvent(event);
  }
}

SIZE CListHeaderItemUI::EstimateSize(SIZE) {
  SIZE sz = m_cxyFixed;
  if (sz.cy == 0 && m_pManager) sz.cy = m_pManager->GetFontInfo(m_iFont)->iHeight + 12;
  return sz;
}

void CListHeaderItemUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (!pstrName || !pstrValue) return;
  std::wstring n(pstrName);
  if (n == L"normalimage") SetNormalImage(pstrValue);
  else if (n == L"hotimage") SetHotImage(pstrValue);
  else if (n == L"pushedimage") SetPushedImage(pstrValue);
  else if (n == L"sepimage") SetSepImage(pstrValue);
  else if (n == L"sepwidth") SetSepWidth(ParseIntValue(pstrValue));
  else if (n == L"focusedimage" || n == L"dragable") return;
  else CLabelUI::SetAttribute(pstrName, pstrValue);
}

void CListHeaderItemUI::PaintStatusImage(HDC hDC) {
  const CDuiString* img = nullptr;
  if ((m_uButtonState & UISTATE_PUSHED) && !m_sPushedImage.IsEmpty()) img = &m_sPushedImage;
  else if ((m_uButtonState & UISTATE_HOT) && !m_sHotImage.IsEmpty()) img = &m_sHotImage;
  else if (!m_sNormalImage.IsEmpty()) img = &m_sNormalImage;
  if (img) {
    DrawImage(hDC, *img);
  } else if (m_uButtonState & (UISTATE_HOT | UISTATE_PUSHED)) {
    // Without pictures: a light veil while hot or pressed.
    CRenderEngine::DrawColor(hDC, m_rcItem, (m_uButtonState & UISTATE_PUSHED) ? 0x30FFFFFF : 0x18FFFFFF);
  }
  RECT sep{m_rcItem.right - m_iSepWidth, m_rcItem.top, m_rcItem.right, m_rcItem.bottom};
  if (m_iSepWidth <= 0) return;
  if (!m_sSepImage.IsEmpty()) {
    CDuiString modify;
    modify.Format(_T("dest='%d,%d,%d,%d'"), static_cast<int>(sep.left - m_rcItem.left), 0,
                  static_cast<int>(sep.right - m_rcItem.left), static_cast<int>(m_rcItem.bottom - m_rcItem.top));
    DrawImage(hDC, m_sSepImage, modify);
  } else {
    RECT line{sep.left, m_rcItem.top + 4, sep.right, m_rcItem.bottom - 4};
    CRenderEngine::DrawColor(hDC, line, 0x40FFFFFF);
  }
}

// ---- CListBodyUI ------------------------------------------------------------------------------

CListBodyUI::CListBodyUI(CListUI* pOwner) : m_pOwner(pOwner) {}

LPCTSTR CListBodyUI::GetClass() const { return _T("ListBodyUI"); }

LPVOID CListBodyUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, DUI_CTR_LISTBODY) == 0) return this;
  return CVerticalLayoutUI::GetInterface(pstrName);
}

bool CListBodyUI::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

bool CListBodyUI::AddAt(CControlUI* pControl, int iIndex) {
  if (!CVerticalLayoutUI::AddAt(pControl, iIndex)) return false;
  m_bMeasured = false;
  return true;
}

bool CListBodyUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
  if (GetItemIndex(pControl) < 0) return false;
  Forget(pControl);
  m_bMeasured = false;
  return CVerticalLayoutUI::Remove(pControl, bDoNotDestroy);
}

void CListBodyUI::RemoveAll() {
  m_iPendingVisible = -1;
  m_placed.clear();
  m_rows.clear();
  m_floats.clear();
  m_iFirst = 0;
  m_iLast = -1;
  m_bMeasured = false;
  CVerticalLayoutUI::RemoveAll();
}

void CListBodyUI::Forget(CControlUI* pControl) {
  m_placed.erase(std::remove(m_placed.begin(), m_placed.end(), pControl), m_placed.end());
}

void CListBodyUI::Measure(const RECT& content) {
  int n = GetCount();
  m_rows.assign(static_cast<size_t>(n), Row());
  m_floats.clear();
  SIZE avail;
  avail.cx = content.right - content.left;
  avail.cy = content.bottom - content.top;
  int rowWidth = avail.cx;
  CListHeaderUI* header = m_pOwner ? m_pOwner->GetHeader() : nullptr;
  int headerWidth = 0;
  if (header && header->IsVisible()) {
    headerWidth = header->GetColumnsWidth(avail);
    rowWidth = std::max(rowWidth, headerWidth);
  }
  // First pass: sizes; rows without a height share what is left.
  std::vector<RECT> pads(static_cast<size_t>(n));
  int adjustables = 0, cyFixed = 0, count = 0, cxNeeded = 0;
  for (int i = 0; i < n; ++i) {
    CControlUI* c = GetItemAt(i);
    Row& r = m_rows[static_cast<size_t>(i)];
    if (!c->IsVisible()) continue;
    if (c->IsFloat()) {
      m_floats.push_back(i);
      continue;
    }
    r.shown = true;
    RECT pad = c->GetPadding();
    pads[static_cast<size_t>(i)] = pad;
    SIZE sz = c->EstimateSize(avail);
    if (sz.cy == 0) {
      ++adjustables;
    } else {
      sz.cy = std::clamp<LONG>(sz.cy, c->GetMinHeight(), c->GetMaxHeight());
    }
    r.height = sz.cy;
    int w = c->GetFixedWidth() > 0 ? c->GetFixedWidth() : rowWidth - pad.left - pad.right;
    w = std::max(0, std::clamp(w, c->GetMinWidth(), c->GetMaxWidth()));
    r.left = pad.left;
    r.width = w;
    cyFixed += r.height + pad.top + pad.bottom;
    cxNeeded = std::max<int>(cxNeeded, pad.left + w + pad.right);
    ++count;
  }
  if (count > 1) cyFixed += (count - 1) * m_iChildPadding;
  int expand = 0, extra = 0;
  if (adjustables > 0) {
    int spare = std::max(0, static_cast<int>(avail.cy) - cyFixed);
    expand = spare / adjustables;
    extra = spare - expand * adjustables;
  }
  // Second pass: positions. Hidden rows sit where they would be, with no height, so the tops
  // stay in order for the search of the rows in view.
  int pos = 0, seen = 0;
  bool first = true;
  for (int i = 0; i < n; ++i) {
    Row& r = m_rows[static_cast<size_t>(i)];
    if (!r.shown) {
      r.top = r.bottom = pos;
      continue;
    }
    if (!first) pos += m_iChildPadding;
    first = false;
    CControlUI* c = GetItemAt(i);
    const RECT& pad = pads[static_cast<size_t>(i)];
    if (r.height == 0) {
      ++seen;
      r.height = std::clamp(expand + (seen == adjustables ? extra : 0), static_cast<int>(c->GetMinHeight()),
                            static_cast<int>(c->GetMaxHeight()));
    }
    r.top = pos + pad.top;
    r.bottom = r.top + r.height + pad.bottom;
    pos = r.bottom;
  }
  m_cyNeeded = pos;
  m_cxNeeded = std::max(cxNeeded, headerWidth);
  m_bMeasured = true;
}

RECT CListBodyUI::RowRect(int i) const {
  const Row& r = m_rows[static_cast<size_t>(i)];
  int sx = (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) ? m_pHorizontalScrollBar->GetScrollPos() : 0;
  int sy = (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) ? m_pVerticalScrollBar->GetScrollPos() : 0;
  RECT rc;
  rc.left = m_rcContent.left + r.left - sx;
  rc.right = rc.left + r.width;
  rc.top = m_rcContent.top + r.top - sy;
  rc.bottom = rc.top + r.height;
  return rc;
}

void CListBodyUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  // Measure, and once more when a scroll bar came or went (the rows' width changed).
  for (int pass = 0; pass < 3; ++pass) {
    RECT content = ContentRect();
    Measure(content);
    bool changed = false;
    if (m_pVerticalScrollBar) {
      bool need = m_cyNeeded > content.bottom - content.top;
      if (need != m_pVerticalScrollBar->IsVisible()) {
        if (!need) m_pVerticalScrollBar->SetScrollPos(0);
        m_pVerticalScrollBar->SetVisible(need);
        changed = true;
      }
    }
    if (m_pHorizontalScrollBar) {
      bool need = m_cxNeeded > content.right - content.left;
      if (need != m_pHorizontalScrollBar->IsVisible()) {
        if (!need) m_pHorizontalScrollBar->SetScrollPos(0);
        m_pHorizontalScrollBar->SetVisible(need);
        changed = true;
      }
    }
    if (!changed) break;
  }
  m_rcContent = ContentRect();
  int viewW = m_rcContent.right - m_rcContent.left, viewH = m_rcContent.bottom - m_rcContent.top;
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) {
    m_pVerticalScrollBar->SetScrollRange(std::max(0, m_cyNeeded - viewH));
    int w = m_pVerticalScrollBar->GetFixedWidth();
    m_pVerticalScrollBar->SetPos(RECT{m_rcContent.right, m_rcContent.top, m_rcContent.right + w, m_rcContent.bottom},
                                 false);
  }
  if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) {
    m_pHorizontalScrollBar->SetScrollRange(std::max(0, m_cxNeeded - viewW));
    int h = m_pHorizontalScrollBar->GetFixedHeight();
    m_pHorizontalScrollBar->SetPos(
        RECT{m_rcContent.left, m_rcContent.bottom, m_rcContent.right, m_rcContent.bottom + h}, false);
  }
  for (int i : m_floats) SetFloatPos(i);
  // The header follows a sideways scroll position that the new range clamped.
  if (m_pOwner) m_pOwner->OnBodyScrolled();
  Place();
  if (m_iPendingVisible >= 0 && !::IsRectEmpty(&m_rcItem)) {
    int pending = m_iPendingVisible;
    m_iPendingVisible = -1;
    EnsureVisible(pending);
  }
  // Showing or hiding the scroll bars asked for another layout; this one took them in.
  m_bUpdateNeeded = false;
}

void CListBodyUI::Place() {
  if (!m_bMeasured) return;
  int n = static_cast<int>(m_rows.size());
  int sy = (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) ? m_pVerticalScrollBar->GetScrollPos() : 0;
  int viewH = m_rcContent.bottom - m_rcContent.top;
  auto firstIt = std::upper_bound(m_rows.begin(), m_rows.end(), sy,
                                  [](int y, const Row& r) { return y < r.bottom; });
  auto endIt = std::lower_bound(firstIt, m_rows.end(), sy + viewH, [](const Row& r, int y) { return r.top < y; });
  int first = static_cast<int>(firstIt - m_rows.begin());
  int last = static_cast<int>(endIt - m_rows.begin()) - 1;
  std::vector<CControlUI*> placed;
  for (int i = first; i <= last && i < n; ++i) {
    if (!m_rows[static_cast<size_t>(i)].shown) continue;
    CControlUI* c = GetItemAt(i);
    c->SetPos(RowRect(i), false);
    placed.push_back(c);
  }
  // Rows that left the view go to where they are now, out of sight.
  for (CControlUI* c : m_placed) {
    if (std::find(placed.begin(), placed.end(), c) != placed.end()) continue;
    IListItemUI* item = ItemOf(c);
    int i = item ? item->GetIndex() : -1;
    if (i < 0 || i >= n || GetItemAt(i) != c) i = GetItemIndex(c);
    if (i >= 0 && i < n && m_rows[static_cast<size_t>(i)].shown) c->SetPos(RowRect(i), false);
  }
  m_placed.swap(placed);
  m_iFirst = first;
  m_iLast = std::min(last, n - 1);
}

void CListBodyUI::Move(SIZE szOffset, bool bNeedInvalidate) {
  CControlUI::Move(szOffset, bNeedInvalidate);
  ::OffsetRect(&m_rcContent, szOffset.cx, szOffset.cy);
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) m_pVerticalScrollBar->Move(szOffset, false);
  if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) m_pHorizontalScrollBar->Move(szOffset, false);
  for (CControlUI* c : m_placed) c->Move(szOffset, false);
  for (int i : m_floats) GetItemAt(i)->Move(szOffset, false);
}

void CListBodyUI::SetScrollPos(SIZE szPos) {
  int oldX = 0, oldY = 0, newX = 0, newY = 0;
  if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) {
    oldY = m_pVerticalScrollBar->GetScrollPos();
    m_pVerticalScrollBar->SetScrollPos(szPos.cy);
    newY = m_pVerticalScrollBar->GetScrollPos();
  }
  if (m_pHorizontalScrollBar && m_pHorizontalScrollBar->IsVisible()) {
    oldX = m_pHorizontalScrollBar->GetScrollPos();
    m_pHorizontalScrollBar->SetScrollPos(szPos.cx);
    newX = m_pHorizontalScrollBar->GetScrollPos();
  }
  if (oldX == newX && oldY == newY) return;
  // The header moves first: the rows take their columns from it.
  if (oldX != newX && m_pOwner) m_pOwner->OnBodyScrolled();
  Place();
  Invalidate();
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_SCROLL, 0, 0);
}

void CListBodyUI::EnsureVisible(int iIndex) {
  if (!m_pManager) return;
  if (::IsRectEmpty(&m_rcItem)) {
    // Not laid out yet (a hidden page): done by the first layout.
    m_iPendingVisible = iIndex;
    return;
  }
  m_iPendingVisible = -1;
  if ((!m_bMeasured || iIndex >= static_cast<int>(m_rows.size())) && !::IsRectEmpty(&m_rcItem)) {
    SetPos(m_rcItem, false);
  }
  if (iIndex < 0 || iIndex >= static_cast<int>(m_rows.size()) || !m_rows[static_cast<size_t>(iIndex)].shown) return;
  if (!m_pVerticalScrollBar || !m_pVerticalScrollBar->IsVisible()) return;
  const Row& r = m_rows[static_cast<size_t>(iIndex)];
  SIZE pos = GetScrollPos();
  int viewH = m_rcContent.bottom - m_rcContent.top;
  if (r.top < pos.cy) {
    pos.cy = r.top;
  } else if (r.top + r.height > pos.cy + viewH) {
    pos.cy = r.top + r.height - viewH;
  } else {
    return;
  }
  SetScrollPos(pos);
}

void CListBodyUI::DoEvent(TEventUI& event) {
  if (m_pOwner && (event.Type == UIEVENT_KEYDOWN ||
                   (event.Type == UIEVENT_SCROLLWHEEL && m_pOwner->IsScrollSelect()))) {
    m_pOwner->DoEvent(event);
    return;
  }
  CVerticalLayoutUI::DoEvent(event);
}

void CListBodyUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  RECT rcTemp;
  if (!::IntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return;
  CRenderClip clip;
  CRenderClip::GenerateClip(hDC, m_rcPaint, clip);
  CControlUI::DoPaint(hDC, rcPaint);
  RECT innerPaint;
  if (::IntersectRect(&innerPaint, &rcPaint, &m_rcContent)) {
    CRenderClip childClip;
    CRenderClip::GenerateClip(hDC, innerPaint, childClip);
    for (CControlUI* c : m_placed) {
      if (!c->IsVisible()) continue;
      const RECT& pos = c->GetPos();
      if (::IntersectRect(&rcTemp, &innerPaint, &pos)) c->DoPaint(hDC, innerPaint);
    }
  }
  for (int i : m_floats) {
    CControlUI* c = GetItemAt(i);
    const RECT& pos = c->GetPos();
    if (c->IsVisible() && ::IntersectRect(&rcTemp, &m_rcPaint, &pos)) c->DoPaint(hDC, m_rcPaint);
  }
  for (CScrollBarUI* bar : {m_pVerticalScrollBar, m_pHorizontalScrollBar}) {
    if (!bar || !bar->IsVisible()) continue;
    const RECT& pos = bar->GetPos();
    if (::IntersectRect(&rcTemp, &rcPaint, &pos)) bar->DoPaint(hDC, rcPaint);
  }
}

CControlUI* CListBodyUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
  // Searches by name, class or for tab stops see every row; hit tests and the search for
  // controls to lay out see the rows in view.
  if (!(uFlags & (UIFIND_HITTEST | UIFIND_UPDATETEST))) return CVerticalLayoutUI::FindControl(Proc, pData, uFlags);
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
  for (CScrollBarUI* bar : {m_pVerticalScrollBar, m_pHorizontalScrollBar}) {
    if (bar && (result = bar->FindControl(Proc, pData, uFlags)) != nullptr) return result;
  }
  if (!(uFlags & UIFIND_HITTEST) || m_bMouseChildEnabled) {
    for (auto it = m_floats.rbegin(); it != m_floats.rend(); ++it) {
      if ((result = GetItemAt(*it)->FindControl(Proc, pData, uFlags)) != nullptr) return result;
    }
    bool inContent = !(uFlags & UIFIND_HITTEST) || ::PtInRect(&m_rcContent, *pt);
    if (inContent) {
      std::vector<CControlUI*> placed = m_placed;
      bool topFirst = (uFlags & UIFIND_TOP_FIRST) != 0;
      for (size_t k = 0; k < placed.size(); ++k) {
        CControlUI* c = placed[topFirst ? placed.size() - 1 - k : k];
        if ((result = c->FindControl(Proc, pData, uFlags)) != nullptr) return result;
      }
    }
  }
  if (!(uFlags & UIFIND_ME_FIRST) && ((uFlags & UIFIND_HITTEST) == 0 || IsMouseEnabled())) result = Proc(this, pData);
  return result;
}

// ---- CListUI ----------------------------------------------------------------------------------

CListUI::CListUI() : m_pHeader(new CListHeaderUI), m_pList(new CListBodyUI(this)), m_hotTracker(this) {
  m_pHeader->SetOwner(this);
  m_pHeader->SetManager(nullptr, this, false);
  m_pList->SetManager(nullptr, this, false);
}

CListUI::~CListUI() {
  m_hotTracker.Detach();
  delete m_pHeader;
  m_pHeader = nullptr;
  delete m_pList;
  m_pList = nullptr;
}

LPCTSTR CListUI::GetClass() const { return _T("ListUI"); }

LPVOID CListUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, DUI_CTR_LIST) == 0) return static_cast<CListUI*>(this);
  if (pstrName && std::wcscmp(pstrName, DUI_CTR_ILISTOWNER) == 0) return static_cast<IListOwnerUI*>(this);
  return CVerticalLayoutUI::GetInterface(pstrName);
}

UINT CListUI::GetControlFlags() const { return UIFLAG_TABSTOP; }

CControlUI* CListUI::GetItemAt(int iIndex) const { return m_pList->GetItemAt(iIndex); }

int CListUI::GetItemIndex(CControlUI* pControl) const {
  IListItemUI* item = ItemOf(pControl);
  if (item && item->GetOwner() == this && m_pList->GetItemAt(item->GetIndex()) == pControl) return item->GetIndex();
  return m_pList->GetItemIndex(pControl);
}

bool CListUI::SetItemIndex(CControlUI* pControl, int iIndex) {
  int old = GetItemIndex(pControl);
  CControlUI* selected = GetItemAt(m_iCurSel);
  if (old < 0 || !m_pList->SetItemIndex(pControl, iIndex)) return false;
  ReindexFrom(std::min(old, iIndex));
  if (selected) m_iCurSel = GetItemIndex(selected);
  return true;
}

int CListUI::GetCount() const { return m_pList->GetCount(); }

bool CListUI::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

bool CListUI::AddAt(CControlUI* pControl, int iIndex) {
  if (!pControl) return false;
  if (auto* header = static_cast<CListHeaderUI*>(pControl->GetInterface(DUI_CTR_LISTHEADER))) {
    // A header of the skin takes the place of the empty one the list starts with.
    if (header == m_pHeader) return false;
    CListHeaderUI* old = m_pHeader;
    m_pHeader = header;
    header->SetOwner(this);
    if (m_pManager) {
      m_pManager->InitControls(header, this);
    } else {
      header->SetManager(nullptr, this, false);
    }
    header->SetInternVisible(IsVisible());
    if (old) {
      old->SetOwner(nullptr);
      if (m_pManager) {
        m_pManager->AddDelayedCleanup(old);
      } else {
        delete old;
      }
    }
    NeedUpdate();
    return true;
  }
  if (pControl->GetInterface(DUI_CTR_LISTHEADERITEM)) {
    bool ok = m_pHeader->Add(pControl);
    NeedUpdate();
    return ok;
  }
  if (iIndex < 0 || iIndex > GetCount()) return false;
  IListItemUI* item = ItemOf(pControl);
  if (item) {
    item->SetOwner(this);
    item->SetIndex(iIndex);
  }
  if (!m_pList->AddAt(pControl, iIndex)) {
    if (item) item->SetOwner(nullptr);
    return false;
  }
  if (iIndex < GetCount() - 1) ReindexFrom(iIndex);
  if (m_iCurSel >= iIndex) ++m_iCurSel;
  // A row that comes selected (the skin's "selected") becomes the selection, silently.
  if (item && item->IsSelected() && m_iCurSel != iIndex) {
    if (IListItemUI* old = ItemOf(GetItemAt(m_iCurSel))) old->Select(false);
    m_iCurSel = iIndex;
  }
  return true;
}

bool CListUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
  if (!pControl) return false;
  if (pControl->GetInterface(DUI_CTR_LISTHEADERITEM)) {
    bool ok = m_pHeader->Remove(pControl, bDoNotDestroy);
    NeedUpdate();
    return ok;
  }
  int index = GetItemIndex(pControl);
  if (index < 0) return false;
  m_hotTracker.Forget(pControl);
  if (!m_pList->Remove(pControl, bDoNotDestroy)) return false;
  if (bDoNotDestroy) {
    if (IListItemUI* item = ItemOf(pControl)) {
      item->SetOwner(nullptr);
      item->SetIndex(-1);
    }
  }
  if (index == m_iCurSel) {
    m_iCurSel = -1;
  } else if (index < m_iCurSel) {
    --m_iCurSel;
  }
  ReindexFrom(index);
  return true;
}

bool CListUI::RemoveAt(int iIndex, bool bDoNotDestroy) {
  CControlUI* c = GetItemAt(iIndex);
  return c ? Remove(c, bDoNotDestroy) : false;
}

void CListUI::RemoveAll() {
  m_iCurSel = -1;
  m_hotTracker.Forget(m_hotTracker.GetHotItem());
  m_pList->RemoveAll();
}

void CListUI::ReindexFrom(int iIndex) {
  int n = GetCount();
  for (int i = std::max(0, iIndex); i < n; ++i) {
    if (IListItemUI* item = ItemOf(GetItemAt(i))) item->SetIndex(i);
  }
}

int CListUI::GetCurSel() const { return m_iCurSel; }

bool CListUI::SelectItem(int iIndex, bool bTakeFocus) {
  if (iIndex == m_iCurSel) return true;
  int old = m_iCurSel;
  if (m_iCurSel >= 0) {
    if (IListItemUI* item = ItemOf(GetItemAt(m_iCurSel))) item->Select(false);
    m_iCurSel = -1;
  }
  if (iIndex < 0) return false;
  CControlUI* c = GetItemAt(iIndex);
  IListItemUI* item = ItemOf(c);
  // A list on a hidden page hides its rows with it; they can still be selected.
  if (!c || !item || (!c->IsVisible() && m_pList->IsVisible()) || !c->IsEnabled()) return false;
  m_iCurSel = iIndex;
  if (!item->Select(true)) {
    m_iCurSel = -1;
    return false;
  }
  EnsureVisible(iIndex);
  if (bTakeFocus) c->SetFocus();
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(iIndex), old);
  return true;
}

void CListUI::EnsureVisible(int iIndex) { m_pList->EnsureVisible(iIndex); }

void CListUI::Scroll(int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  SIZE pos = m_pList->GetScrollPos();
  pos.cx += dx;
  pos.cy += dy;
  m_pList->SetScrollPos(pos);
}

TListInfoUI* CListUI::GetListInfo() { return &m_ListInfo; }

SIZE CListUI::GetScrollPos() const { return m_pList->GetScrollPos(); }
SIZE CListUI::GetScrollRange() const { return m_pList->GetScrollRange(); }
void CListUI::SetScrollPos(SIZE szPos) { m_pList->SetScrollPos(szPos); }
void CListUI::LineUp() { m_pList->LineUp(); }
void CListUI::LineDown() { m_pList->LineDown(); }
void CListUI::PageUp() { m_pList->PageUp(); }
void CListUI::PageDown() { m_pList->PageDown(); }
void CListUI::HomeUp() { m_pList->HomeUp(); }
void CListUI::EndDown() { m_pList->EndDown(); }
void CListUI::EnableScrollBar(bool bEnableVertical, bool bEnableHorizontal) {
  m_pList->EnableScrollBar(bEnableVertical, bEnableHorizontal);
}
CScrollBarUI* CListUI::GetVerticalScrollBar() const { return m_pList->GetVerticalScrollBar(); }
CScrollBarUI* CListUI::GetHorizontalScrollBar() const { return m_pList->GetHorizontalScrollBar(); }

void CListUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
  m_pHeader->SetManager(pManager, this, bInit);
  m_pList->SetManager(pManager, this, bInit);
  CControlUI::SetManager(pManager, pParent, bInit);
  if (pManager) {
    m_hotTracker.Attach(pManager);
  } else {
    m_hotTracker.Detach();
  }
}

void CListUI::SetVisible(bool bVisible) {
  if (m_bVisible == bVisible) return;
  CControlUI::SetVisible(bVisible);
  m_pHeader->SetInternVisible(IsVisible());
  m_pList->SetInternVisible(IsVisible());
}

void CListUI::SetInternVisible(bool bVisible) {
  CControlUI::SetInternVisible(bVisible);
  m_pHeader->SetInternVisible(IsVisible());
  m_pList->SetInternVisible(IsVisible());
}

void CListUI::SetEnabled(bool bEnable) {
  CControlUI::SetEnabled(bEnable);
  if (!IsEnabled()) m_hotTracker.Forget(m_hotTracker.GetHotItem());
}

void CListUI::LayoutHeader() {
  RECT inner = m_rcItem;
  inner.left += m_rcInset.left;
  inner.top += m_rcInset.top;
  inner.right -= m_rcInset.right;
  inner.bottom -= m_rcInset.bottom;
  if (!m_pHeader->IsVisible()) return;
  SIZE avail;
  avail.cx = inner.right - inner.left;
  avail.cy = inner.bottom - inner.top;
  int cy = m_pHeader->EstimateSize(avail).cy;
  int sx = GetScrollPos().cx;
  int width = std::max(static_cast<int>(avail.cx), std::max(m_pList->GetContentWidth(), m_pHeader->GetColumnsWidth(avail)));
  m_pHeader->SetPos(RECT{inner.left - sx, inner.top, inner.left - sx + width, inner.top + cy}, false);
}

void CListUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CControlUI::SetPos(rc, bNeedInvalidate);
  RECT inner = m_rcItem;
  inner.left += m_rcInset.left;
  inner.top += m_rcInset.top;
  inner.right -= m_rcInset.right;
  inner.bottom -= m_rcInset.bottom;
  bool was = m_bInLayout;
  m_bInLayout = true;
  int cyHeader = 0;
  if (m_pHeader->IsVisible()) {
    LayoutHeader();
    cyHeader = m_pHeader->GetPos().bottom - m_pHeader->GetPos().top;
  }
  UpdateColumns();
  m_pList->SetPos(RECT{inner.left, inner.top + cyHeader, inner.right, std::max(inner.top + cyHeader, inner.bottom)},
                  false);
  m_bInLayout = was;
}

bool CListUI::UpdateColumns() {
  int n = m_pHeader->IsVisible() ? m_pHeader->GetCount() : 0;
  std::vector<RECT> cols(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    CControlUI* c = m_pHeader->GetItemAt(i);
    cols[static_cast<size_t>(i)] = c->IsVisible() ? c->GetPos() : RECT{0, 0, 0, 0};
  }
  bool changed = cols.size() != m_ListInfo.rcColumn.size() ||
                 !std::equal(cols.begin(), cols.end(), m_ListInfo.rcColumn.begin(),
                             [](const RECT& a, const RECT& b) { return a.left == b.left && a.right == b.right; });
  m_ListInfo.nColumns = n;
  m_ListInfo.rcColumn = cols;
  return changed;
}

void CListUI::OnColumnsChanged() {
  if (m_bInLayout || !UpdateColumns()) return;
  // The rows in view take their cells from the columns: place them again.
  for (int i = m_pList->GetFirstPlaced(); i <= m_pList->GetLastPlaced(); ++i) {
    CControlUI* c = GetItemAt(i);
    if (c && c->IsVisible()) c->SetPos(c->GetPos(), false);
  }
  Invalidate();
}

void CListUI::OnBodyScrolled() {
  if (!m_pHeader->IsVisible()) return;
  RECT before = m_pHeader->GetPos();
  bool was = m_bInLayout;
  m_bInLayout = true;
  LayoutHeader();
  m_bInLayout = was;
  if (before == m_pHeader->GetPos()) return;
  UpdateColumns();
  m_pHeader->Invalidate();
}

void CListUI::Move(SIZE szOffset, bool bNeedInvalidate) {
  CControlUI::Move(szOffset, bNeedInvalidate);
  m_pHeader->Move(szOffset, false);
  m_pList->Move(szOffset, false);
  for (RECT& r : m_ListInfo.rcColumn) ::OffsetRect(&r, szOffset.cx, szOffset.cy);
}

void CListUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    if (m_pParent) {
      m_pParent->DoEvent(event);
    } else {
      CControlUI::DoEvent(event);
    }
    return;
  }
  switch (event.Type) {
    case UIEVENT_SETFOCUS:
      m_bFocused = true;
      Invalidate();
      return;
    case UIEVENT_KILLFOCUS:
      m_bFocused = false;
      Invalidate();
      return;
    case UIEVENT_KEYDOWN:
      switch (event.chKey) {
        case VK_UP:
          SelectItem(FindSelectable(m_iCurSel - 1, false), true);
          return;
        case VK_DOWN:
          SelectItem(FindSelectable(m_iCurSel + 1, true), true);
          return;
        case VK_PRIOR:
          PageUp();
          return;
        case VK_NEXT:
          PageDown();
          return;
        case VK_HOME:
          SelectItem(FindSelectable(0, true), true);
          return;
        case VK_END:
          SelectItem(FindSelectable(GetCount() - 1, false), true);
          return;
        case VK_RETURN:
          if (CControlUI* c = GetItemAt(m_iCurSel)) c->Activate();
          return;
        default:
          break;
      }
      break;
    case UIEVENT_SCROLLWHEEL: {
      bool down = LOWORD(event.wParam) == SB_LINEDOWN;
      if (m_bScrollSelect) {
        SelectItem(FindSelectable(m_iCurSel + (down ? 1 : -1), down), true);
      } else if (down) {
        LineDown();
      } else {
        LineUp();
      }
      m_hotTracker.Refresh();
      return;
    }
    default:
      break;
  }
  CControlUI::DoEvent(event);
}

void CListUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  RECT rcTemp;
  if (!::IntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return;
  CRenderClip clip;
  CRenderClip::GenerateClip(hDC, m_rcPaint, clip);
  CControlUI::DoPaint(hDC, rcPaint);
  RECT inner = m_rcItem;
  inner.left += m_rcInset.left;
  inner.top += m_rcInset.top;
  inner.right -= m_rcInset.right;
  inner.bottom -= m_rcInset.bottom;
  RECT innerPaint;
  if (!::IntersectRect(&innerPaint, &rcPaint, &inner)) return;
  CRenderClip childClip;
  CRenderClip::GenerateClip(hDC, innerPaint, childClip);
  for (CControlUI* c : {static_cast<CControlUI*>(m_pList), static_cast<CControlUI*>(m_pHeader)}) {
    const RECT& pos = c->GetPos();
    if (c->IsVisible() && ::IntersectRect(&rcTemp, &innerPaint, &pos)) c->DoPaint(hDC, innerPaint);
  }
}

CControlUI* CListUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
  if ((uFlags & UIFIND_VISIBLE) && !IsVisible()) return nullptr;
  if ((uFlags & UIFIND_ENABLED) && !IsEnabled()) return nullptr;
  if ((uFlags & UIFIND_HITTEST) && !::PtInRect(&m_rcItem, *static_cast<const POINT*>(pData))) return nullptr;
  if ((uFlags & UIFIND_UPDATETEST) && Proc(this, pData) != nullptr) return nullptr;
  CControlUI* result = nullptr;
  if (uFlags & UIFIND_ME_FIRST) {
    if ((uFlags & UIFIND_HITTEST) == 0 || IsMouseEnabled()) result = Proc(this, pData);
    if (result) return result;
  }
  if (!(uFlags & UIFIND_HITTEST) || m_bMouseChildEnabled) {
    if ((result = m_pHeader->FindControl(Proc, pData, uFlags)) != nullptr) return result;
    if ((result = m_pList->FindControl(Proc, pData, uFlags)) != nullptr) return result;
  }
  if (!(uFlags & UIFIND_ME_FIRST) && ((uFlags & UIFIND_HITTEST) == 0 || IsMouseEnabled())) result = Proc(this, pData);
  return result;
}

void CListUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (!pstrName || !pstrValue) return;
  std::wstring n(pstrName);
  if (m_ListInfo.SetAttribute(pstrName, pstrValue)) {
    Invalidate();
  } else if (n == L"header") {
    m_pHeader->SetVisible(std::wcscmp(pstrValue, L"hidden") != 0);
  } else if (n == L"headerbkimage") {
    m_pHeader->SetBkImage(pstrValue);
  } else if (n == L"scrollselect") {
    SetScrollSelect(ParseBoolValue(pstrValue));
  } else if (n == L"vscrollbar" || n == L"hscrollbar" || n == L"vscrollbarstyle" || n == L"hscrollbarstyle" ||
             n == L"childpadding" || n == L"scrollstepsize") {
    m_pList->SetAttribute(pstrName, pstrValue);
  } else {
    CVerticalLayoutUI::SetAttribute(pstrName, pstrValue);
  }
}

// ---- CListElementUI ---------------------------------------------------------------------------

CListElementUI::CListElementUI() = default;

LPCTSTR CListElementUI::GetClass() const { return _T("ListElementUI"); }

LPVOID CListElementUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, DUI_CTR_LISTITEM) == 0) return static_cast<IListItemUI*>(this);
  if (pstrName && std::wcscmp(pstrName, DUI_CTR_LISTELEMENT) == 0) return static_cast<CListElementUI*>(this);
  return CLabelUI::GetInterface(pstrName);
}

void CListElementUI::DoEvent(TEventUI& event) {
  if (DoActivationEvent(event)) return;
  CLabelUI::DoEvent(event);
}

void CListElementUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (!pstrName || !pstrValue || SetSelectedAttribute(pstrName, pstrValue)) return;
  std::wstring n(pstrName);
  if (n == L"align" || n == L"valign" || n == L"endellipsis" || n == L"wordbreak" || n == L"multiline") {
    if (!m_bOwnStyle) {
      // The first style attribute starts from the list's style.
      TListInfoUI* info = m_pOwner ? m_pOwner->GetListInfo() : nullptr;
      m_uTextStyle = info ? info->uTextStyle : (DT_VCENTER | DT_SINGLELINE);
    }
    m_bOwnStyle = true;
  } else if (n == L"textpadding") {
    m_bOwnPadding = true;
  }
  CLabelUI::SetAttribute(pstrName, pstrValue);
}

DWORD CListElementUI::ItemTextColor() const {
  TListInfoUI* info = m_pOwner ? m_pOwner->GetListInfo() : nullptr;
  if (!IsEnabled()) {
    if (info && info->dwDisabledTextColor) return info->dwDisabledTextColor;
    return EffectiveTextColor(0);
  }
  if (info) {
    if (m_bSelected && info->dwSelectedTextColor) return info->dwSelectedTextColor;
    if (m_bHot && info->dwHotTextColor) return info->dwHotTextColor;
  }
  if (m_dwTextColor) return m_dwTextColor;
  if (info && info->dwTextColor) return info->dwTextColor;
  return EffectiveTextColor(0);
}

int CListElementUI::ItemFont() const {
  if (m_iFont != -1) return m_iFont;
  TListInfoUI* info = m_pOwner ? m_pOwner->GetListInfo() : nullptr;
  return info ? info->nFont : -1;
}

UINT CListElementUI::ItemTextStyle() const {
  if (m_bOwnStyle) return m_uTextStyle;
  TListInfoUI* info = m_pOwner ? m_pOwner->GetListInfo() : nullptr;
  return info ? info->uTextStyle : m_uTextStyle;
}

RECT CListElementUI::ItemTextPadding() const {
  if (m_bOwnPadding) return m_rcTextPadding;
  TListInfoUI* info = m_pOwner ? m_pOwner->GetListInfo() : nullptr;
  return info ? info->rcTextPadding : m_rcTextPadding;
}

void CListElementUI::DrawItemBk(HDC hDC, const RECT& rcItem) {
  PaintListItemBk(hDC, m_pManager, this, this, rcItem, m_rcPaint, [&] {
    if (m_dwBackColor == 0) return false;
    CControlUI::PaintBkColor(hDC);
    return true;
  });
  if (!m_sBkImage.IsEmpty()) DrawImage(hDC, m_sBkImage);
}

// ---- CListLabelElementUI ----------------------------------------------------------------------

LPCTSTR CListLabelElementUI::GetClass() const { return _T("ListLabelElementUI"); }

LPVOID CListLabelElementUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, DUI_CTR_LISTLABELELEMENT) == 0) return static_cast<CListLabelElementUI*>(this);
  return CListElementUI::GetInterface(pstrName);
}

void CListLabelElementUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    CControlUI::DoEvent(event);
    return;
  }
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_RBUTTONDOWN:
      if (IsEnabled()) {
        if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMCLICK);
        Select();
        Invalidate();
      }
      return;
    case UIEVENT_BUTTONUP:
    case UIEVENT_MOUSEMOVE:
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE:
      return;
    default:
      CListElementUI::DoEvent(event);
  }
}

SIZE CListLabelElementUI::EstimateSize(SIZE) {
  SIZE sz = m_cxyFixed;
  if (sz.cy == 0 && m_pManager) {
    RECT pad = ItemTextPadding();
    sz.cy = m_pManager->GetFontInfo(ItemFont())->iHeight + 8 + pad.top + pad.bottom;
  }
  return sz;
}

void CListLabelElementUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  if (!::IntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return;
  DrawItemBk(hDC, m_rcItem);
  DrawItemText(hDC, m_rcItem);
  PaintBorder(hDC);
}

void CListLabelElementUI::DrawItemText(HDC hDC, const RECT& rcItem) {
  if (m_sText.IsEmpty()) return;
  RECT pad = ItemTextPadding();
  RECT rc{rcItem.left + pad.left, rcItem.top + pad.top, rcItem.right - pad.right, rcItem.bottom - pad.bottom};
  CRenderEngine::DrawText(hDC, m_pManager, rc, m_sText, ItemTextColor(), ItemFont(), ItemTextStyle());
}

// ---- CListTextElementUI -----------------------------------------------------------------------

LPCTSTR CListTextElementUI::GetClass() const { return _T("ListTextElementUI"); }

LPVOID CListTextElementUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, DUI_CTR_LISTTEXTELEMENT) == 0) return static_cast<CListTextElementUI*>(this);
  return CListLabelElementUI::GetInterface(pstrName);
}

CDuiString CListTextElementUI::GetText(int iIndex) const {
  if (iIndex < 0 || iIndex >= static_cast<int>(m_aTexts.size())) return CDuiString();
  return m_aTexts[static_cast<size_t>(iIndex)];
}

void CListTextElementUI::SetText(int iIndex, LPCTSTR pstrText) {
  if (iIndex < 0 || iIndex >= 1024) return;
  if (iIndex >= static_cast<int>(m_aTexts.size())) m_aTexts.resize(static_cast<size_t>(iIndex) + 1);
  m_aTexts[static_cast<size_t>(iIndex)] = pstrText;
  Invalidate();
}

void CListTextElementUI::DrawItemText(HDC hDC, const RECT& rcItem) {
  TListInfoUI* info = m_pOwner ? m_pOwner->GetListInfo() : nullptr;
  if (!info || info->nColumns == 0) {
    CListLabelElementUI::DrawItemText(hDC, rcItem);
    return;
  }
  RECT pad = ItemTextPadding();
  DWORD color = ItemTextColor();
  for (int i = 0; i < info->nColumns; ++i) {
    const RECT& col = info->rcColumn[static_cast<size_t>(i)];
    if (col.right <= col.left) continue;
    if (i < static_cast<int>(m_aTexts.size()) && !m_aTexts[static_cast<size_t>(i)].IsEmpty()) {
      RECT rc{col.left + pad.left, rcItem.top + pad.top, col.right - pad.right, rcItem.bottom - pad.bottom};
      CRenderEngine::DrawText(hDC, m_pManager, rc, m_aTexts[static_cast<size_t>(i)], color, ItemFont(),
                              ItemTextStyle());
    }
    if (info->bShowColumnLine && info->dwLineColor != 0 && i < info->nColumns - 1) {
      CRenderEngine::DrawColor(hDC, RECT{col.right - 1, rcItem.top, col.right, rcItem.bottom}, info->dwLineColor);
    }
  }
}

// ---- CListContainerElementUI ------------------------------------------------------------------

LPCTSTR CListContainerElementUI::GetClass() const { return _T("ListContainerElementUI"); }

LPVOID CListContainerElementUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, DUI_CTR_LISTITEM) == 0) return static_cast<IListItemUI*>(this);
  if (pstrName && std::wcscmp(pstrName, DUI_CTR_LISTCONTAINERELEMENT) == 0)
    return static_cast<CListContainerElementUI*>(this);
  return CHorizontalLayoutUI::GetInterface(pstrName);
}

void CListContainerElementUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    CHorizontalLayoutUI::DoEvent(event);
    return;
  }
  if (DoActivationEvent(event)) return;
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_RBUTTONDOWN:
      // Also the press a child button handed on: the row is selected by it.
      if (IsEnabled()) {
        if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMCLICK);
        Select();
        Invalidate();
      }
      return;
    case UIEVENT_BUTTONUP:
    case UIEVENT_MOUSEMOVE:
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE:
      return;
    default:
      break;
  }
  CHorizontalLayoutUI::DoEvent(event);
}

void CListContainerElementUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (SetSelectedAttribute(pstrName, pstrValue)) return;
  CHorizontalLayoutUI::SetAttribute(pstrName, pstrValue);
}

void CListContainerElementUI::SetPos(RECT rc, bool bNeedInvalidate) {
  TListInfoUI* info = m_pOwner ? m_pOwner->GetListInfo() : nullptr;
  if (!info || info->nColumns == 0) {
    CHorizontalLayoutUI::SetPos(rc, bNeedInvalidate);
    return;
  }
  // Under a header, child k spans column k.
  CControlUI::SetPos(rc, bNeedInvalidate);
  int column = 0;
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* c = GetItemAt(i);
    if (c->IsFloat()) {
      if (c->IsVisible()) SetFloatPos(i);
      continue;
    }
    RECT cell{m_rcItem.right, m_rcItem.top, m_rcItem.right, m_rcItem.bottom};
    if (column < info->nColumns) {
      const RECT& col = info->rcColumn[static_cast<size_t>(column)];
      cell.left = col.left;
      cell.right = col.right;
    }
    ++column;
    if (!c->IsVisible()) continue;
    RECT pad = c->GetPadding();
    RECT r{cell.left + pad.left, cell.top + pad.top, cell.right - pad.right, cell.bottom - pad.bottom};
    if (c->GetFixedHeight() > 0) r.bottom = std::min<LONG>(r.bottom, r.top + c->GetFixedHeight());
    c->SetPos(r, false);
  }
}

void CListContainerElementUI::DrawItemText(HDC, const RECT&) {}

void CListContainerElementUI::DrawItemBk(HDC hDC, const RECT& rcItem) {
  PaintListItemBk(hDC, m_pManager, this, this, rcItem, m_rcPaint, [&] {
    if (m_dwBackColor == 0) return false;
    CControlUI::PaintBkColor(hDC);
    return true;
  });
}

void CListContainerElementUI::PaintBkColor(HDC hDC) { DrawItemBk(hDC, m_rcItem); }

}  // namespace DuiLib
