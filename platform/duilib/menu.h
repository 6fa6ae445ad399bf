// Pop-up menus built from a skin.
//
// A menu skin is a <Window> with one <Menu> (a list without header) of <MenuElement> items:
//   <Menu width="160"><MenuElement name="menu_close" text="关闭" icon="close.png"/>
//     <MenuElement line="true"/> ...</Menu>
// CMenuWnd::CreateMenu shows it at a point of the screen. The alignment bits say which corner
// of the menu sits at the point: eMenuAlignment_Left|Top (the default) opens it to the right
// and below the point, Right opens it to the left, Bottom above (so 6, 12, 18 and 24 are the
// four corners). The menu stays on the screen. Items can be removed (GetMenuUI()->RemoveAt)
// while it is open; it takes the size of what is left.
//
// Choosing an item (release over it, or Return) closes the menu and then sends WM_MENUCLICK
// (1145) to the owner window (the window of the paint manager given to CreateMenu) with wParam
// pointing to a MenuCmd that describes the item; it is valid during the call only. Escape, a
// click elsewhere or another menu closes it without a message. The CMenuWnd object deletes
// itself when its window goes.
#pragma once

#include "platform/duilib/list.h"
#include "platform/duilib/window.h"

namespace DuiLib {

constexpr UINT WM_MENUCLICK = WM_USER + 121;

enum MenuAlignment : DWORD {
  eMenuAlignment_Left = 1 << 1,
  eMenuAlignment_Top = 1 << 2,
  eMenuAlignment_Right = 1 << 3,
  eMenuAlignment_Bottom = 1 << 4,
};

// The chosen item, as WM_MENUCLICK hands it over.
struct MenuCmd {
  CDuiString szName;
  CDuiString szUserData;
  CDuiString szText;
};

class CMenuWnd;

class UILIB_API CMenuUI : public CListUI {
 public:
  CMenuUI();
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  bool AddAt(CControlUI* pControl, int iIndex) override;
  bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
  void RemoveAll() override;
  // The size the items need (the fixed width, when set, wins).
  SIZE EstimateSize(SIZE szAvailable) override;
  CMenuWnd* GetMenuWnd() const { return m_pWindow; }
  // Moves the selection to the next (or previous) item that can be chosen.
  void MoveSelection(bool bForward);

 private:
  friend class CMenuWnd;
  void ItemsChanged();
  CMenuWnd* m_pWindow = nullptr;
};

class UILIB_API CMenuElementUI : public CListContainerElementUI {
 public:
  CMenuElementUI();
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  // A separator line: never selected, never chosen.
  bool IsLine() const { return m_bLine; }
  bool Select(bool bSelect = true) override;
  void SetHot(bool bHot) override;
  bool Activate() override;
  void DoEvent(TEventUI& event) override;
  SIZE EstimateSize(SIZE szAvailable) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void PaintText(HDC hDC) override;
  void DrawItemText(HDC hDC, const RECT& rcItem) override;

 private:
  CDuiString m_sIcon;
  bool m_bLine = false;
  DWORD m_dwLineColor = 0;
};

class UILIB_API CMenuWnd : public CWindowWnd, public INotifyUI {
 public:
  // Builds the menu from its skin (a file under the resource path, or XML text starting with
  // "<") and shows it at point (screen coordinates). pMainPaintManager's window owns it and
  // receives WM_MENUCLICK. nullptr when the skin cannot be built or holds no <Menu>.
  static CMenuWnd* CreateMenu(STRINGorID xml, POINT point, CPaintManagerUI* pMainPaintManager,
                              DWORD dwAlignment = eMenuAlignment_Left | eMenuAlignment_Top);
  // The menu open now, if any.
  static CMenuWnd* GetOpenMenu();

  CMenuUI* GetMenuUI() const { return m_pMenu; }
  CPaintManagerUI* GetManager() { return &m_pm; }
  // Sizes and places the window for the items it holds now.
  void ResizeMenu();
  void Notify(TNotifyUI&) override {}

 protected:
  LPCTSTR GetWindowClassName() const override { return _T("MenuWnd"); }
  UINT GetClassStyle() const override { return CS_DBLCLKS; }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;

 private:
  friend class CMenuElementUI;
  CMenuWnd() = default;
  ~CMenuWnd() override;
  // The item was chosen: the menu goes, then the owner hears of it.
  void Choose(CMenuElementUI* pItem);
  void Dismiss();

  CPaintManagerUI m_pm;
  CPaintManagerUI* m_pParentManager = nullptr;
  CMenuUI* m_pMenu = nullptr;
  CDuiString m_sXml;
  UINT m_nXmlId = 0;
  HWND m_hOwner = nullptr;
  POINT m_ptAnchor;
  DWORD m_dwAlignment = eMenuAlignment_Left | eMenuAlignment_Top;
  bool m_bBuildFailed = false;
  bool m_bClosing = false;
  bool m_bChosen = false;
  MenuCmd m_cmd;
};

}  // namespace DuiLib
