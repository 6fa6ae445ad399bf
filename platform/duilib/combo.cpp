#include "platform/duilib/combo.h"

#include <algorithm>
#include <cwchar>

#include "platform/duilib/builder.h"
#include "platform/duilib/glyphs.h"
#include "platform/duilib/render.h"
#include "platform/duilib/scrollbar.h"
#include "platform/duilib/window.h"

namespace DuiLib {

namespace {

const bool registered = (CControlFactory::RegisterControl(DUI_CTR_COMBO, [] { return new CComboUI; }), true);

IListItemUI* ItemOf(CControlUI* c) {
  return c ? static_cast<IListItemUI*>(c->GetInterface(DUI_CTR_LISTITEM)) : nullptr;
}

bool IsMouseEvent(int type) { return type > UIEVENT__MOUSEBEGIN && type < UIEVENT__MOUSEEND; }

// The drop list's look, before the combo's own "dropbox" attributes.
constexpr DWORD kDropBkColor = 0xFF233D3D;
constexpr int kDropScrollBarWidth = 10;
// Set on the UI thread before any drop list opens.
struct DropScrollBarImages {
  CDuiString bk, thumb;
};
DropScrollBarImages& DropBarImages() {
  static auto* images = new DropScrollBarImages;
  return *images;
}
constexpr int kDefaultDropHeight = 150;
constexpr int kArrowZone = 20;

}  // namespace

// ---- The drop list window ---------------------------------------------------------------------

class CComboWnd : public CWindowWnd, public INotifyUI {
 public:
  explicit CComboWnd(CComboUI* pOwner) : m_pOwner(pOwner) {}

  // Creates the window under the combo (above it when the work area ends below).
  bool Open();
  // Gives the items back to the combo at once; the window goes once its messages are done.
  void Close(bool bHide = true);
  void EnsureVisible(int iIndex);

  void Notify(TNotifyUI& msg) override {
    if (msg.sType == DUI_MSGTYPE_WINDOWINIT && m_pOwner) EnsureVisible(m_pOwner->GetCurSel());
  }

 protected:
  LPCTSTR GetWindowClassName() const override { return _T("ComboWnd"); }
  UINT GetClassStyle() const override { return CS_DBLCLKS; }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND) override { delete this; }

 private:
  void Build();
  bool OverItem(POINT pt);

  CPaintManagerUI m_pm;
  CComboUI* m_pOwner;
  CVerticalLayoutUI* m_pLayout = nullptr;
  int m_iOldSel = -1;
  bool m_bClosing = false;
  bool m_bPressOnItem = false;
};

bool CComboWnd::Open() {
  CPaintManagerUI* ownerPm = m_pOwner->GetManager();
  if (!ownerPm) return false;
  m_iOldSel = m_pOwner->GetCurSel();
  SIZE szDrop = m_pOwner->GetDropBoxSize();
  int maxHeight = szDrop.cy > 0 ? szDrop.cy : kDefaultDropHeight;
  RECT rcOwner = m_pOwner->GetPos();
  int width = szDrop.cx > 0 ? szDrop.cx : rcOwner.right - rcOwner.left;
  SIZE avail;
  avail.cx = width;
  avail.cy = maxHeight;
  int cyItems = 0;
  for (int i = 0; i < m_pOwner->GetCount(); ++i) {
    CControlUI* c = m_pOwner->GetItemAt(i);
    if (!c->IsVisible()) continue;
    RECT pad = c->GetPadding();
    cyItems += c->EstimateSize(avail).cy + pad.top + pad.bottom;
  }
  int cy = std::min(cyItems + 2, maxHeight);
  HWND hOwner = ownerPm->GetPaintWindow();
  RECT rc = DropDownRect(hOwner, rcOwner, width, cy);
  if (!Create(hOwner, nullptr, WS_POPUP, WS_EX_TOOLWINDOW, rc)) return false;
  ::ShowWindow(m_hWnd, SW_SHOW);
  return true;
}

void CComboWnd::Build() {
  CPaintManagerUI* ownerPm = m_pOwner->GetManager();
  m_pm.Init(m_hWnd);
  m_pLayout = new CVerticalLayoutUI;
  m_pLayout->SetManager(&m_pm, nullptr, true);
  m_pm.UseParentResource(ownerPm);
  if (LPCTSTR defaults = ownerPm->GetDefaultAttributeList(_T("VerticalLayout"))) m_pLayout->ApplyAttributeList(defaults);
  m_pLayout->SetInset(RECT{1, 1, 1, 1});
  m_pLayout->SetBkColor(kDropBkColor);
  m_pLayout->SetBorderSize(1);
  // The items stay the combo's: the list must not delete them.
  m_pLayout->SetAutoDestroy(false);
  m_pLayout->EnableScrollBar(true, false);
  if (CScrollBarUI* bar = m_pLayout->GetVerticalScrollBar()) {
    bar->SetFixedWidth(kDropScrollBarWidth);
    bar->SetBkNormalImage(DropBarImages().bk);
    bar->SetThumbNormalImage(DropBarImages().thumb);
    bar->SetShowButton1(false);
    bar->SetShowButton2(false);
  }
  CDuiString attributes = m_pOwner->GetDropBoxAttributeList();
  if (!attributes.IsEmpty()) m_pLayout->ApplyAttributeList(attributes);
  for (int i = 0; i < m_pOwner->GetCount(); ++i) m_pLayout->Add(m_pOwner->GetItemAt(i));
  m_pm.AttachDialog(m_pLayout);
  m_pm.AddNotifier(this);
  m_pOwner->m_hotTracker.Attach(&m_pm);
}

void CComboWnd::Close(bool bHide) {
  if (m_bClosing) return;
  m_bClosing = true;
  if (CComboUI* owner = m_pOwner) {
    m_pOwner = nullptr;
    owner->m_hotTracker.Detach();
    // Not auto-destroy: the items leave the list untouched and are the combo's again.
    if (m_pLayout) m_pLayout->RemoveAll();
    owner->m_pWindow = nullptr;
    CPaintManagerUI* pm = owner->GetManager();
    for (int i = 0; i < owner->GetCount(); ++i) owner->GetItemAt(i)->SetManager(pm, owner, false);
    owner->m_uButtonState &= ~UISTATE_PUSHED;
    owner->Invalidate();
  }
  if (::IsWindow(m_hWnd)) {
    if (bHide) ::ShowWindow(m_hWnd, SW_HIDE);
    ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
  }
}

void CComboWnd::EnsureVisible(int iIndex) {
  if (!m_pOwner || !m_pLayout) return;
  CControlUI* item = m_pOwner->GetItemAt(iIndex);
  CScrollBarUI* bar = m_pLayout->GetVerticalScrollBar();
  if (!item || !bar) return;
  m_pm.UpdateLayout();
  if (!bar->IsVisible()) return;
  RECT rcItem = item->GetPos();
  RECT rcList = m_pLayout->GetPos();
  RECT inset = m_pLayout->GetInset();
  int top = rcList.top + inset.top, bottom = rcList.bottom - inset.bottom;
  int dy = 0;
  if (rcItem.top < top) {
    dy = rcItem.top - top;
  } else if (rcItem.bottom > bottom) {
    dy = rcItem.bottom - bottom;
  }
  if (dy == 0) return;
  SIZE pos = m_pLayout->GetScrollPos();
  pos.cy += dy;
  m_pLayout->SetScrollPos(pos);
}

bool CComboWnd::OverItem(POINT pt) {
  for (CControlUI* c = m_pm.FindControl(pt); c; c = c->GetParent()) {
    if (ItemOf(c)) return true;
  }
  return false;
}

LRESULT CComboWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  LRESULT lRes = 0;
  switch (uMsg) {
    case WM_CREATE:
      Build();
      return 0;
    case WM_CLOSE:
      Close(false);
      break;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE && m_pOwner) {
        // A press on the combo itself, which took the activation, only closes the list.
        CComboUI* owner = m_pOwner;
        POINT pt;
        ::GetCursorPos(&pt);
        HWND hOwner = owner->GetManager()->GetPaintWindow();
        ::ScreenToClient(hOwner, &pt);
        RECT rc = owner->GetPos();
        if (::PtInRect(&rc, pt) && ::GetAsyncKeyState(VK_LBUTTON) < 0) owner->m_bSuppressOpen = true;
        Close(false);
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      m_bPressOnItem = OverItem(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      break;
    case WM_LBUTTONUP: {
      m_pm.MessageHandler(uMsg, wParam, lParam, lRes);
      // A press on an item picked it: the list is done. Presses on the scroll bar are not.
      if (m_bPressOnItem) Close();
      m_bPressOnItem = false;
      return lRes;
    }
    case WM_KEYDOWN:
      if (!m_pOwner) return 0;
      switch (wParam) {
        case VK_ESCAPE:
          m_pOwner->SelectItem(m_iOldSel, true);
          Close();
          return 0;
        case VK_RETURN:
          Close();
          return 0;
        default: {
          TEventUI event;
          event.Type = UIEVENT_KEYDOWN;
          event.pSender = m_pOwner;
          event.chKey = static_cast<TCHAR>(wParam);
          event.wParam = wParam;
          event.lParam = lParam;
          event.dwTimestamp = ::GetTickCount();
          CComboUI* owner = m_pOwner;
          owner->DoEvent(event);
          if (m_pOwner) EnsureVisible(m_pOwner->GetCurSel());
          return 0;
        }
      }
    default:
      break;
  }
  if (m_pm.GetPaintWindow() && m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

// ---- CComboUI ---------------------------------------------------------------------------------

CComboUI::CComboUI() : m_hotTracker(this) {
  m_rcTextPadding = RECT{6, 0, 6, 0};
  m_szDropBox.cx = 0;
  m_szDropBox.cy = kDefaultDropHeight;
}

CComboUI::~CComboUI() {
  if (m_pWindow) m_pWindow->Close(false);
  m_hotTracker.Detach();
}

LPCTSTR CComboUI::GetClass() const { return _T("ComboUI"); }

LPVOID CComboUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, DUI_CTR_COMBO) == 0) return static_cast<CComboUI*>(this);
  if (pstrName && std::wcscmp(pstrName, DUI_CTR_ILISTOWNER) == 0) return static_cast<IListOwnerUI*>(this);
  return CContainerUI::GetInterface(pstrName);
}

UINT CComboUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_TABSTOP : 0; }

CDuiString CComboUI::GetText() const {
  CControlUI* c = GetItemAt(m_iCurSel);
  return c ? c->GetText() : CDuiString();
}

void CComboUI::SetEnabled(bool bEnable) {
  CControlUI::SetEnabled(bEnable);
  if (!IsEnabled()) {
    CloseDropList();
    m_uButtonState = 0;
  }
}

// Items are shown by the drop list only: hiding the box does not hide them, so they can still
// be selected.
void CComboUI::SetVisible(bool bVisible) {
  CControlUI::SetVisible(bVisible);
  if (!IsVisible()) CloseDropList();
}

void CComboUI::SetInternVisible(bool bVisible) {
  CControlUI::SetInternVisible(bVisible);
  if (!IsVisible()) CloseDropList();
}

void CComboUI::SetDropBoxAttributeList(LPCTSTR pstrList) { m_sDropBoxAttributes = pstrList; }

void CComboUI::SetDropBoxSize(SIZE szDropBox) { m_szDropBox = szDropBox; }

int CComboUI::GetCurSel() const { return m_iCurSel; }

TListInfoUI* CComboUI::GetListInfo() { return &m_ListInfo; }

bool CComboUI::SelectItem(int iIndex, bool bTakeFocus) {
  if (iIndex == m_iCurSel) return true;
  int old = m_iCurSel;
  if (m_iCurSel >= 0) {
    if (IListItemUI* item = ItemOf(GetItemAt(m_iCurSel))) item->Select(false);
    m_iCurSel = -1;
  }
  // An index past the end selects nothing: a stored value the list does not offer must not
  // turn into the last item, which a dialog would then save as if the user had chosen it.
  if (iIndex < 0 || iIndex >= GetCount()) {
    Invalidate();
    return false;
  }
  CControlUI* c = GetItemAt(iIndex);
  IListItemUI* item = ItemOf(c);
  if (!item || !c->IsVisible() || !c->IsEnabled()) {
    Invalidate();
    return false;
  }
  m_iCurSel = iIndex;
  item->Select(true);
  if (bTakeFocus && !m_pWindow) SetFocus();
  Invalidate();
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(iIndex), old);
  if (m_pWindow) m_pWindow->EnsureVisible(m_iCurSel);
  return true;
}

void CComboUI::Reindex(int iFrom) {
  for (int i = std::max(0, iFrom); i < GetCount(); ++i) {
    if (IListItemUI* item = ItemOf(GetItemAt(i))) item->SetIndex(i);
  }
}

bool CComboUI::SetItemIndex(CControlUI* pControl, int iIndex) {
  CloseDropList();
  int old = GetItemIndex(pControl);
  CControlUI* selected = GetItemAt(m_iCurSel);
  if (old < 0 || !CContainerUI::SetItemIndex(pControl, iIndex)) return false;
  Reindex(std::min(old, iIndex));
  if (selected) m_iCurSel = GetItemIndex(selected);
  return true;
}

bool CComboUI::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

bool CComboUI::AddAt(CControlUI* pControl, int iIndex) {
  if (!pControl || iIndex < 0 || iIndex > GetCount()) return false;
  CloseDropList();
  IListItemUI* item = ItemOf(pControl);
  if (item) {
    item->SetOwner(this);
    item->SetIndex(iIndex);
  }
  if (!CContainerUI::AddAt(pControl, iIndex)) {
    if (item) item->SetOwner(nullptr);
    return false;
  }
  pControl->SetInternVisible(true);
  Reindex(iIndex);
  if (m_iCurSel >= iIndex) ++m_iCurSel;
  if (item && item->IsSelected() && m_iCurSel != iIndex) {
    if (IListItemUI* old = ItemOf(GetItemAt(m_iCurSel))) old->Select(false);
    m_iCurSel = iIndex;
  }
  Invalidate();
  return true;
}

bool CComboUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
  int index = GetItemIndex(pControl);
  if (index < 0) return false;
  CloseDropList();
  m_hotTracker.Forget(pControl);
  if (!CContainerUI::Remove(pControl, bDoNotDestroy)) return false;
  if (bDoNotDestroy) {
    if (IListItemUI* item = ItemOf(pControl)) item->SetOwner(nullptr);
  }
  if (index == m_iCurSel) {
    m_iCurSel = -1;
  } else if (index < m_iCurSel) {
    --m_iCurSel;
  }
  Reindex(index);
  Invalidate();
  return true;
}

bool CComboUI::RemoveAt(int iIndex, bool bDoNotDestroy) {
  CControlUI* c = GetItemAt(iIndex);
  return c ? Remove(c, bDoNotDestroy) : false;
}

void CComboUI::RemoveAll() {
  CloseDropList();
  m_iCurSel = -1;
  m_hotTracker.Forget(m_hotTracker.GetHotItem());
  CContainerUI::RemoveAll();
  Invalidate();
}

bool CComboUI::Activate() {
  if (!CControlUI::Activate()) return false;
  if (m_pWindow) return true;
  if (!m_pManager || GetCount() == 0) return false;
  auto* wnd = new CComboWnd(this);
  m_pWindow = wnd;
  if (!wnd->Open()) {
    // Never created: no final message will delete it.
    m_pWindow = nullptr;
    delete wnd;
    return false;
  }
  m_pManager->SendNotify(this, DUI_MSGTYPE_DROPDOWN);
  Invalidate();
  return true;
}

void CComboUI::CloseDropList() {
  if (m_pWindow) m_pWindow->Close();
}

HWND CComboUI::GetDropWindow() const { return m_pWindow ? m_pWindow->GetHWND() : nullptr; }

void CComboUI::SetTextPadding(RECT rc) {
  m_rcTextPadding = rc;
  Invalidate();
}

void CComboUI::SetTextColor(DWORD dwColor) {
  m_dwTextColor = dwColor;
  Invalidate();
}

void CComboUI::SetDropScrollBarImages(LPCTSTR pStrBk, LPCTSTR pStrThumb) {
  DropBarImages().bk = pStrBk ? pStrBk : L"";
  DropBarImages().thumb = pStrThumb ? pStrThumb : L"";
}

void CComboUI::SetNormalImage(LPCTSTR pStrImage) {
  m_sNormalImage = pStrImage;
  Invalidate();
}

void CComboUI::SetHotImage(LPCTSTR pStrImage) {
  m_sHotImage = pStrImage;
  Invalidate();
}

void CComboUI::SetPushedImage(LPCTSTR pStrImage) {
  m_sPushedImage = pStrImage;
  Invalidate();
}

void CComboUI::SetFocusedImage(LPCTSTR pStrImage) {
  m_sFocusedImage = pStrImage;
  Invalidate();
}

void CComboUI::SetDisabledImage(LPCTSTR pStrImage) {
  m_sDisabledImage = pStrImage;
  Invalidate();
}

SIZE CComboUI::EstimateSize(SIZE) {
  SIZE sz = m_cxyFixed;
  if (sz.cy == 0 && m_pManager) sz.cy = m_pManager->GetFontInfo(m_ListInfo.nFont)->iHeight + 12;
  return sz;
}

void CComboUI::SetPos(RECT rc, bool bNeedInvalidate) {
  // The items are laid out by the drop list only.
  CControlUI::SetPos(rc, bNeedInvalidate);
}

void CComboUI::Move(SIZE szOffset, bool bNeedInvalidate) { CControlUI::Move(szOffset, bNeedInvalidate); }

void CComboUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
    CControlUI::DoEvent(event);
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
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (IsEnabled() && ::PtInRect(&m_rcItem, event.ptMouse)) {
        if (m_bSuppressOpen) {
          m_bSuppressOpen = false;
        } else {
          Activate();
        }
        m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
        Invalidate();
      }
      return;
    case UIEVENT_BUTTONUP:
      if (m_uButtonState & UISTATE_CAPTURED) {
        m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
        Invalidate();
      }
      return;
    case UIEVENT_MOUSEMOVE:
      return;
    case UIEVENT_MOUSEENTER:
      if (IsEnabled()) {
        m_uButtonState |= UISTATE_HOT;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSELEAVE:
      m_bSuppressOpen = false;
      m_uButtonState &= ~UISTATE_HOT;
      Invalidate();
      return;
    case UIEVENT_KEYDOWN:
      if (!IsEnabled()) break;
      switch (event.chKey) {
        case VK_F1 + 3:  // F4
          Activate();
          return;
        case VK_UP:
          SelectItem(FindSelectable(m_iCurSel - 1, false));
          return;
        case VK_DOWN:
          SelectItem(FindSelectable(m_iCurSel + 1, true));
          return;
        case VK_PRIOR:
        case VK_HOME:
          SelectItem(FindSelectable(0, true));
          return;
        case VK_NEXT:
        case VK_END:
          SelectItem(FindSelectable(GetCount() - 1, false));
          return;
        default:
          break;
      }
      break;
    case UIEVENT_SCROLLWHEEL:
      if (IsEnabled()) {
        bool down = LOWORD(event.wParam) == SB_LINEDOWN;
        SelectItem(FindSelectable(m_iCurSel + (down ? 1 : -1), down));
      }
      return;
    default:
      break;
  }
  CControlUI::DoEvent(event);
}

void CComboUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (!pstrName || !pstrValue) return;
  std::wstring n(pstrName);
  if (m_ListInfo.SetAttribute(pstrName, pstrValue)) Invalidate();
  else if (n == L"textpadding") SetTextPadding(ParseRectValue(pstrValue));
  else if (n == L"textcolor") SetTextColor(CRenderEngine::ParseColor(pstrValue));
  else if (n == L"normalimage") SetNormalImage(pstrValue);
  else if (n == L"hotimage") SetHotImage(pstrValue);
  else if (n == L"pushedimage") SetPushedImage(pstrValue);
  else if (n == L"focusedimage") SetFocusedImage(pstrValue);
  else if (n == L"disabledimage") SetDisabledImage(pstrValue);
  else if (n == L"dropbox") SetDropBoxAttributeList(pstrValue);
  else if (n == L"dropboxsize") SetDropBoxSize(ParseSizeValue(pstrValue));
  else CContainerUI::SetAttribute(pstrName, pstrValue);
}

void CComboUI::DoPaint(HDC hDC, const RECT& rcPaint) { CControlUI::DoPaint(hDC, rcPaint); }

void CComboUI::PaintStatusImage(HDC hDC) {
  bool dropped = m_pWindow != nullptr;
  const CDuiString* img = nullptr;
  if (!IsEnabled() && !m_sDisabledImage.IsEmpty()) img = &m_sDisabledImage;
  else if (IsEnabled() && (dropped || (m_uButtonState & UISTATE_PUSHED)) && !m_sPushedImage.IsEmpty()) img = &m_sPushedImage;
  else if (IsEnabled() && (m_uButtonState & UISTATE_HOT) && !m_sHotImage.IsEmpty()) img = &m_sHotImage;
  else if (IsEnabled() && IsFocused() && !m_sFocusedImage.IsEmpty()) img = &m_sFocusedImage;
  if (!img && !m_sNormalImage.IsEmpty()) img = &m_sNormalImage;
  if (img) {
    DrawImage(hDC, *img);
    return;
  }
  if (!m_sBkImage.IsEmpty()) return;
  // Without pictures: an outline and a chevron at the right.
  bool lit = IsEnabled() && (dropped || IsFocused() || (m_uButtonState & UISTATE_HOT));
  if (m_dwBorderColor == 0 || m_rcBorderSize.left <= 0) {
    CRenderEngine::DrawRoundRect(hDC, m_rcItem, 4, 4, 1, lit ? 0xFF5FA3A3 : 0xFF3F6F6F);
  }
  RECT arrow{m_rcItem.right - kArrowZone, m_rcItem.top, m_rcItem.right - 2, m_rcItem.bottom};
  glyph::Chevron(hDC, arrow, 8, dropped ? glyph::Direction::Up : glyph::Direction::Down,
                 IsEnabled() ? 0xFFB4CDCD : 0xFF5A7373);
}

void CComboUI::PaintText(HDC hDC) {
  CControlUI* c = GetItemAt(m_iCurSel);
  if (!c) return;
  RECT rc{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
          m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
  if (m_sNormalImage.IsEmpty() && m_sBkImage.IsEmpty()) rc.right -= kArrowZone - m_rcTextPadding.right / 2;
  if (m_dwTextColor != 0 || !IsEnabled()) {
    DWORD color = IsEnabled() ? m_dwTextColor
                              : (m_pManager ? m_pManager->GetDefaultDisabledColor() : 0xFFA7A6AA);
    CRenderEngine::DrawText(hDC, m_pManager, rc, c->GetText(), color, m_ListInfo.nFont,
                            DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | (m_ListInfo.uTextStyle & (DT_CENTER | DT_RIGHT)));
    return;
  }
  if (IListItemUI* item = ItemOf(c)) {
    item->DrawItemText(hDC, rc);
  } else {
    RECT old = c->GetPos();
    c->SetPos(rc, false);
    c->DoPaint(hDC, rc);
    c->SetPos(old, false);
  }
}

CControlUI* CComboUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
  // The box is one control under the mouse; its items are found by name only.
  if (uFlags & (UIFIND_HITTEST | UIFIND_UPDATETEST)) return CControlUI::FindControl(Proc, pData, uFlags);
  return CContainerUI::FindControl(Proc, pData, uFlags);
}

}  // namespace DuiLib
