#include "platform/duilib/menu.h"

#include <algorithm>
#include <cwchar>

#include "platform/duilib/builder.h"
#include "platform/duilib/glyphs.h"
#include "platform/duilib/render.h"

namespace DuiLib {

namespace {

const bool registered = [] {
  CControlFactory::RegisterControl(DUI_CTR_MENU, [] { return new CMenuUI; });
  CControlFactory::RegisterControl(DUI_CTR_MENUELEMENT, [] { return new CMenuElementUI; });
  return true;
}();

constexpr int kItemHeight = 30;
constexpr int kLineHeight = 9;
constexpr int kMinWidth = 120;
constexpr int kIconZone = 30;
constexpr DWORD kLineColor = 0xFF3F6F6F;

CMenuWnd* g_openMenu = nullptr;

CMenuElementUI* ElementOf(CControlUI* c) {
  return c ? static_cast<CMenuElementUI*>(c->GetInterface(DUI_CTR_MENUELEMENT)) : nullptr;
}

CMenuUI* MenuAbove(CControlUI* c) {
  for (CControlUI* p = c ? c->GetParent() : nullptr; p; p = p->GetParent()) {
    if (auto* menu = static_cast<CMenuUI*>(p->GetInterface(DUI_CTR_MENU))) return menu;
  }
  return nullptr;
}

}  // namespace

// ---- CMenuUI ----------------------------------------------------------------------------------

CMenuUI::CMenuUI() {
  // The program's dark look; the skin's attributes come after and win.
  GetHeader()->SetVisible(false);
  SetBkColor(0xFF1B3232);
  SetBorderColor(0xFF3F6F6F);
  SetBorderSize(1);
  SetInset(RECT{2, 2, 2, 2});
  TListInfoUI* info = GetListInfo();
  info->dwTextColor = 0xFFE1EEEE;
  info->dwHotTextColor = 0xFFFFFFFF;
  info->dwSelectedTextColor = 0xFFFFFFFF;
  info->dwHotBkColor = 0xFF2A6262;
  info->dwSelectedBkColor = 0xFF2A6262;
  info->dwDisabledTextColor = 0xFF6A8080;
  info->rcTextPadding = RECT{kIconZone, 0, 20, 0};
  info->bShowRowLine = false;
  EnableScrollBar(true, false);
}

LPCTSTR CMenuUI::GetClass() const { return _T("MenuUI"); }

LPVOID CMenuUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, DUI_CTR_MENU) == 0) return static_cast<CMenuUI*>(this);
  return CListUI::GetInterface(pstrName);
}

void CMenuUI::ItemsChanged() {
  if (m_pWindow) m_pWindow->ResizeMenu();
}

bool CMenuUI::AddAt(CControlUI* pControl, int iIndex) {
  if (!CListUI::AddAt(pControl, iIndex)) return false;
  ItemsChanged();
  return true;
}

bool CMenuUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
  if (!CListUI::Remove(pControl, bDoNotDestroy)) return false;
  ItemsChanged();
  return true;
}

void CMenuUI::RemoveAll() {
  CListUI::RemoveAll();
  ItemsChanged();
}

SIZE CMenuUI::EstimateSize(SIZE szAvailable) {
  int width = 0, height = 0, count = 0;
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* c = GetItemAt(i);
    if (!c->IsVisible() || c->IsFloat()) continue;
    RECT pad = c->GetPadding();
    SIZE sz = c->EstimateSize(szAvailable);
    width = std::max<int>(width, sz.cx + pad.left + pad.right);
    height += sz.cy + pad.top + pad.bottom;
    ++count;
  }
  if (count > 1) height += (count - 1) * GetList()->GetChildPadding();
  SIZE sz;
  sz.cx = m_cxyFixed.cx > 0 ? m_cxyFixed.cx : std::max(kMinWidth, width + m_rcInset.left + m_rcInset.right);
  sz.cy = height + m_rcInset.top + m_rcInset.bottom;
  return sz;
}

void CMenuUI::MoveSelection(bool bForward) {
  int n = GetCount();
  if (n == 0) return;
  int start = GetCurSel();
  for (int step = 1; step <= n; ++step) {
    int i = start < 0 ? (bForward ? step - 1 : n - step) : ((start + (bForward ? step : -step)) % n + n) % n;
    CControlUI* c = GetItemAt(i);
    CMenuElementUI* e = ElementOf(c);
    if (e && !e->IsLine() && c->IsVisible() && c->IsEnabled()) {
      SelectItem(i);
      return;
    }
  }
}

// ---- CMenuElementUI ---------------------------------------------------------------------------

CMenuElementUI::CMenuElementUI() = default;

LPCTSTR CMenuElementUI::GetClass() const { return _T("MenuElementUI"); }

LPVOID CMenuElementUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, DUI_CTR_MENUELEMENT) == 0) return static_cast<CMenuElementUI*>(this);
  return CListContainerElementUI::GetInterface(pstrName);
}

bool CMenuElementUI::Select(bool bSelect) {
  if (m_bLine && bSelect) return false;
  return CListContainerElementUI::Select(bSelect);
}

void CMenuElementUI::SetHot(bool bHot) {
  CListContainerElementUI::SetHot(bHot);
  // The item under the pointer is the current one, for the keys too.
  if (bHot && !m_bLine && IsEnabled()) Select(true);
}

bool CMenuElementUI::Activate() {
  if (m_bLine || !CControlUI::Activate()) return false;
  CMenuUI* menu = MenuAbove(this);
  if (menu && menu->GetMenuWnd()) menu->GetMenuWnd()->Choose(this);
  return true;
}

void CMenuElementUI::DoEvent(TEventUI& event) {
  if (m_bLine && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) return;
  if (event.Type == UIEVENT_BUTTONUP) {
    if (IsEnabled() && ::PtInRect(&m_rcItem, event.ptMouse)) Activate();
    return;
  }
  if (event.Type == UIEVENT_DBLCLICK) {
    event.Type = UIEVENT_BUTTONDOWN;
  }
  CListContainerElementUI::DoEvent(event);
}

SIZE CMenuElementUI::EstimateSize(SIZE) {
  SIZE sz = m_cxyFixed;
  if (sz.cy == 0) sz.cy = m_bLine ? kLineHeight : kItemHeight;
  if (sz.cx == 0 && m_pManager && !m_bLine) {
    TListInfoUI* info = m_pOwner ? m_pOwner->GetListInfo() : nullptr;
    int font = info ? info->nFont : -1;
    RECT pad = info ? info->rcTextPadding : RECT{kIconZone, 0, 20, 0};
    sz.cx = CRenderEngine::GetTextSize(nullptr, m_pManager, m_sText, font, DT_SINGLELINE).cx + pad.left + pad.right;
  }
  return sz;
}

void CMenuElementUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (!pstrName || !pstrValue) return;
  std::wstring n(pstrName);
  if (n == L"icon") {
    m_sIcon = pstrValue;
    Invalidate();
  } else if (n == L"line") {
    m_bLine = ParseBoolValue(pstrValue);
    NeedParentUpdate();
  } else if (n == L"linecolor") {
    m_dwLineColor = CRenderEngine::ParseColor(pstrValue);
    Invalidate();
  } else {
    CListContainerElementUI::SetAttribute(pstrName, pstrValue);
  }
}

void CMenuElementUI::PaintText(HDC hDC) { DrawItemText(hDC, m_rcItem); }

void CMenuElementUI::DrawItemText(HDC hDC, const RECT& rcItem) {
  if (m_bLine) {
    int y = (rcItem.top + rcItem.bottom) / 2;
    CRenderEngine::DrawColor(hDC, RECT{rcItem.left + 8, y, rcItem.right - 8, y + 1},
                             m_dwLineColor ? m_dwLineColor : kLineColor);
    return;
  }
  TListInfoUI* info = m_pOwner ? m_pOwner->GetListInfo() : nullptr;
  if (!m_sIcon.IsEmpty()) {
    int h = rcItem.bottom - rcItem.top;
    int top = (h - 16) / 2;
    CDuiString dest;
    dest.Format(_T("dest='8,%d,24,%d'"), top, top + 16);
    CRenderEngine::DrawImageString(hDC, m_pManager, rcItem, m_rcPaint, m_sIcon, dest);
  }
  if (m_sText.IsEmpty()) return;
  DWORD color = 0;
  int font = -1;
  RECT pad{kIconZone, 0, 20, 0};
  if (info) {
    font = info->nFont;
    pad = info->rcTextPadding;
    if (!IsEnabled()) color = info->dwDisabledTextColor;
    else if (m_bSelected && info->dwSelectedTextColor) color = info->dwSelectedTextColor;
    else if (m_bHot && info->dwHotTextColor) color = info->dwHotTextColor;
    else color = info->dwTextColor;
  }
  if (color == 0 && m_pManager) color = IsEnabled() ? m_pManager->GetDefaultFontColor() : m_pManager->GetDefaultDisabledColor();
  RECT rc{rcItem.left + pad.left, rcItem.top + pad.top, rcItem.right - pad.right, rcItem.bottom - pad.bottom};
  CRenderEngine::DrawText(hDC, m_pManager, rc, m_sText, color, font, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
}

// ---- CMenuWnd ---------------------------------------------------------------------------------

CMenuWnd::~CMenuWnd() {
  if (g_openMenu == this) g_openMenu = nullptr;
}

CMenuWnd* CMenuWnd::GetOpenMenu() { return g_openMenu; }

CMenuWnd* CMenuWnd::CreateMenu(STRINGorID xml, POINT point, CPaintManagerUI* pMainPaintManager, DWORD dwAlignment) {
  if (!pMainPaintManager || !::IsWindow(pMainPaintManager->GetPaintWindow())) return nullptr;
  auto* menu = new CMenuWnd;
  if (xml.m_lpstr) {
    menu->m_sXml = xml.m_lpstr;
  } else {
    menu->m_nXmlId = xml.m_id;
  }
  menu->m_pParentManager = pMainPaintManager;
  menu->m_hOwner = pMainPaintManager->GetPaintWindow();
  menu->m_ptAnchor = point;
  menu->m_dwAlignment = dwAlignment;
  if (!menu->Create(menu->m_hOwner, L"", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, 0, 0, 0, 0)) {
    // A window that was made and failed its creation left the object to us.
    delete menu;
    return nullptr;
  }
  // One menu at a time.
  if (g_openMenu && g_openMenu != menu) g_openMenu->Dismiss();
  g_openMenu = menu;
  menu->ResizeMenu();
  ::ShowWindow(menu->m_hWnd, SW_SHOW);
  return menu;
}

void CMenuWnd::ResizeMenu() {
  if (!m_pMenu || !::IsWindow(m_hWnd)) return;
  RECT screen = win32::ScreenRect();
  SIZE avail;
  avail.cx = screen.right - screen.left;
  avail.cy = screen.bottom - screen.top;
  SIZE sz = m_pMenu->EstimateSize(avail);
  sz.cx = std::min(sz.cx, avail.cx);
  sz.cy = std::min(sz.cy, avail.cy);
  int left = (m_dwAlignment & eMenuAlignment_Right) ? m_ptAnchor.x - sz.cx : m_ptAnchor.x;
  int top = (m_dwAlignment & eMenuAlignment_Bottom) ? m_ptAnchor.y - sz.cy : m_ptAnchor.y;
  // The whole menu stays on the screen.
  left = std::clamp<int>(left, screen.left, screen.right - sz.cx);
  top = std::clamp<int>(top, screen.top, screen.bottom - sz.cy);
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, left, top, sz.cx, sz.cy, SWP_NOACTIVATE);
}

void CMenuWnd::Choose(CMenuElementUI* pItem) {
  if (m_bClosing || !pItem) return;
  m_bChosen = true;
  m_cmd.szName = pItem->GetName();
  m_cmd.szUserData = pItem->GetUserData();
  m_cmd.szText = pItem->GetText();
  Dismiss();
}

void CMenuWnd::Dismiss() {
  if (m_bClosing) return;
  m_bClosing = true;
  if (g_openMenu == this) g_openMenu = nullptr;
  if (!::IsWindow(m_hWnd)) return;
  ::ShowWindow(m_hWnd, SW_HIDE);
  ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
}

void CMenuWnd::OnFinalMessage(HWND) {
  if (m_bBuildFailed) return;  // CreateMenu deletes it
  delete this;
}

LRESULT CMenuWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CREATE: {
      m_pm.Init(m_hWnd);
      m_pm.UseParentResource(m_pParentManager);
      CDialogBuilder builder;
      CControlUI* root = m_sXml.IsEmpty() ? builder.Create(STRINGorID(m_nXmlId), nullptr, nullptr, &m_pm)
                                          : builder.Create(m_sXml.GetData(), nullptr, nullptr, &m_pm);
      m_pMenu = root ? static_cast<CMenuUI*>(root->GetInterface(DUI_CTR_MENU)) : nullptr;
      if (!m_pMenu) {
        delete root;
        m_bBuildFailed = true;
        return -1;
      }
      m_pMenu->m_pWindow = this;
      m_pm.AttachDialog(m_pMenu);
      m_pm.AddNotifier(this);
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) Dismiss();
      break;
    case WM_KEYDOWN:
      switch (wParam) {
        case VK_ESCAPE:
          Dismiss();
          return 0;
        case VK_UP:
        case VK_DOWN:
          if (m_pMenu) m_pMenu->MoveSelection(wParam == VK_DOWN);
          return 0;
        case VK_RETURN:
          if (m_pMenu && m_pMenu->GetCurSel() >= 0) m_pMenu->GetItemAt(m_pMenu->GetCurSel())->Activate();
          return 0;
        default:
          return 0;
      }
    case WM_CLOSE: {
      m_bClosing = true;
      if (g_openMenu == this) g_openMenu = nullptr;
      // The menu goes first; the owner then hears of the choice (the object is deleted by now).
      HWND owner = m_hOwner;
      bool chosen = m_bChosen;
      MenuCmd cmd = m_cmd;
      if (m_pMenu) m_pMenu->m_pWindow = nullptr;
      ::DestroyWindow(m_hWnd);
      if (chosen && ::IsWindow(owner)) ::SendMessageW(owner, WM_MENUCLICK, reinterpret_cast<WPARAM>(&cmd), 0);
      return 0;
    }
    default:
      break;
  }
  LRESULT lRes = 0;
  if (m_pm.GetPaintWindow() && m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

}  // namespace DuiLib
