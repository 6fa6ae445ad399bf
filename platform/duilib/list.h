// Lists: a header of columns over a scrolling body of rows.
//
// A CListUI holds a CListHeaderUI (its CListHeaderItemUI columns) and a CListBodyUI that holds
// the rows. Rows are list items: CListLabelElementUI (one text), CListTextElementUI (one text per
// column) or CListContainerElementUI (a row of controls, one child per column when the list has
// a header). The list's "item..." attributes (TListInfoUI) say how every row looks.
//
// Behaviour windows rely on:
// - Pressing a row, or a button inside a row (buttons hand their press to the row), selects it;
//   the list sends "itemselect" (wParam the new index, lParam the old one) when the selection
//   changes, nothing when it stays. Releasing over a row sends "itemclick" from the row.
// - A double click on a row sends "itemactivate" and then "itemdbclick" from the row; Return on a
//   selected row sends "itemactivate".
// - Up, Down, Home, End, Page Up and Page Down move the selection; the wheel scrolls.
// - Events that a row does not handle go to its parent, so the control that started them stays
//   the sender: sender, cell, row, list body, list.
// - The body places and draws only the rows that can be seen: a list of many thousand rows
//   builds and scrolls at the cost of the rows on screen.
#pragma once

#include <cwchar>
#include <memory>
#include <vector>

#include "platform/duilib/button.h"
#include "platform/duilib/container.h"
#include "platform/duilib/label.h"

namespace DuiLib {

class CListUI;
class CListHeaderUI;
class CListBodyUI;
class IListItemUI;

// How the rows of one list (or the items of one combo box) look. The colours, images and text
// settings come from the owner's "item..." attributes; the column rectangles from its header.
struct UILIB_API TListInfoUI {
  TListInfoUI();

  int nColumns = 0;
  std::vector<RECT> rcColumn;  // left and right of each column, in window coordinates
  int nFont = -1;
  UINT uTextStyle = DT_VCENTER | DT_SINGLELINE;
  RECT rcTextPadding;
  DWORD dwTextColor = 0;
  DWORD dwBkColor = 0;
  CDuiString sBkImage;
  bool bAlternateBk = false;
  DWORD dwSelectedTextColor = 0;
  DWORD dwSelectedBkColor = 0;
  CDuiString sSelectedImage;
  DWORD dwHotTextColor = 0;
  DWORD dwHotBkColor = 0;
  CDuiString sHotImage;
  DWORD dwDisabledTextColor = 0;
  DWORD dwDisabledBkColor = 0;
  CDuiString sDisabledImage;
  DWORD dwLineColor = 0;
  bool bShowRowLine = true;  // a row line is drawn when itemlinecolor is set
  bool bShowColumnLine = false;

  // Reads one of the "item..." attributes; false when the name is not one of them.
  bool SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue);
};

// The owner of list items: a list or a combo box.
class UILIB_API IListOwnerUI {
 public:
  virtual ~IListOwnerUI() = default;
  virtual TListInfoUI* GetListInfo() = 0;
  virtual int GetCurSel() const = 0;
  virtual bool SelectItem(int iIndex, bool bTakeFocus = false) = 0;
  virtual void DoEvent(TEventUI& event) = 0;
};

// A row of a list or an item of a combo box.
class UILIB_API IListItemUI {
 public:
  virtual ~IListItemUI() = default;
  virtual int GetIndex() const = 0;
  virtual void SetIndex(int iIndex) = 0;
  virtual IListOwnerUI* GetOwner() = 0;
  virtual void SetOwner(CControlUI* pOwner) = 0;
  virtual bool IsSelected() const = 0;
  // Selects (tells the owner, which sends "itemselect") or clears; false when disabled.
  virtual bool Select(bool bSelect = true) = 0;
  // Under the pointer: drawn with the hot colours.
  virtual bool IsHot() const = 0;
  virtual void SetHot(bool bHot) = 0;
  virtual void DrawItemText(HDC hDC, const RECT& rcItem) = 0;
};

// Keeps the hot look on the one item under the pointer, whatever child of the item the pointer
// is over. Owners attach it to the paint manager their items live in.
class UILIB_API CListHotTracker : public IMessageFilterUI {
 public:
  explicit CListHotTracker(IListOwnerUI* pOwner) : m_pOwner(pOwner) {}
  ~CListHotTracker() override;
  CListHotTracker(const CListHotTracker&) = delete;
  CListHotTracker& operator=(const CListHotTracker&) = delete;

  void Attach(CPaintManagerUI* pManager);
  void Detach();
  // Looks again at what is under the pointer (after scrolling).
  void Refresh();
  // The item leaves the owner: never touched again.
  void Forget(CControlUI* pItem);
  CControlUI* GetHotItem() const { return m_pHot; }
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

 private:
  void SetHot(CControlUI* pItem);

  IListOwnerUI* m_pOwner;
  CPaintManagerUI* m_pManager = nullptr;
  CControlUI* m_pHot = nullptr;
};

// ---- Header --------------------------------------------------------------------------------

class UILIB_API CListHeaderUI : public CHorizontalLayoutUI {
 public:
  CListHeaderUI() = default;
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  SIZE EstimateSize(SIZE szAvailable) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void SetOwner(CListUI* pOwner) { m_pOwner = pOwner; }
  // Width of all columns together.
  int GetColumnsWidth(SIZE szAvailable);

 private:
  CListUI* m_pOwner = nullptr;
};

// One column title. Drawn like a flat button (normal, hot, pushed images or the default look),
// with an optional separator image at its right edge.
class UILIB_API CListHeaderItemUI : public CLabelUI {
 public:
  CListHeaderItemUI();
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override;
  void SetEnabled(bool bEnable = true) override;
  void SetNormalImage(LPCTSTR pStrImage);
  void SetHotImage(LPCTSTR pStrImage);
  void SetPushedImage(LPCTSTR pStrImage);
  void SetSepImage(LPCTSTR pStrImage);
  void SetSepWidth(int iWidth);
  int GetSepWidth() const { return m_iSepWidth; }
  void DoEvent(TEventUI& event) override;
  SIZE EstimateSize(SIZE szAvailable) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void PaintStatusImage(HDC hDC) override;

 private:
  UINT m_uButtonState = 0;
  int m_iSepWidth = 1;
  CDuiString m_sNormalImage, m_sHotImage, m_sPushedImage, m_sSepImage;
};

// ---- Body ----------------------------------------------------------------------------------

// The rows of a list. Row sizes are measured in one pass; only the rows inside the view are
// placed (SetPos) and drawn, and scrolling places the rows that come into view. Rows that leave
// the view are placed once more at their (invisible) position, so controls that follow their
// rectangle (child windows) leave with them.
class UILIB_API CListBodyUI : public CVerticalLayoutUI {
 public:
  explicit CListBodyUI(CListUI* pOwner);
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;

  bool AddAt(CControlUI* pControl, int iIndex) override;
  bool Add(CControlUI* pControl) override;
  bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
  void RemoveAll() override;

  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void Move(SIZE szOffset, bool bNeedInvalidate = true) override;
  void SetScrollPos(SIZE szPos) override;
  void DoEvent(TEventUI& event) override;
  void DoPaint(HDC hDC, const RECT& rcPaint) override;
  CControlUI* FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) override;

  // Scrolls so that the row is fully in view.
  void EnsureVisible(int iIndex);
  // Rows placed in the view now: the first and the last index (last < first when none).
  int GetFirstPlaced() const { return m_iFirst; }
  int GetLastPlaced() const { return m_iLast; }
  // Width the rows need (the columns of the header when it is wider than the view).
  int GetContentWidth() const { return m_cxNeeded; }

 private:
  struct Row {
    int top = 0;     // in content coordinates (scroll position 0)
    int bottom = 0;  // top + height + bottom padding
    int left = 0;
    int width = 0;
    int height = 0;
    bool shown = false;
  };
  void Measure(const RECT& content);
  void Place();
  RECT RowRect(int i) const;
  void Forget(CControlUI* pControl);

  CListUI* m_pOwner;
  std::vector<Row> m_rows;
  std::vector<int> m_floats;
  std::vector<CControlUI*> m_placed;
  RECT m_rcContent;
  int m_cyNeeded = 0;
  int m_cxNeeded = 0;
  int m_iFirst = 0;
  int m_iLast = -1;
  int m_iPendingVisible = -1;
  bool m_bMeasured = false;
};

// ---- List ----------------------------------------------------------------------------------

class UILIB_API CListUI : public CVerticalLayoutUI, public IListOwnerUI {
 public:
  CListUI();
  ~CListUI() override;

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override;

  // The rows (headers and header items given to Add go to the header).
  CControlUI* GetItemAt(int iIndex) const override;
  int GetItemIndex(CControlUI* pControl) const override;
  bool SetItemIndex(CControlUI* pControl, int iIndex) override;
  int GetCount() const override;
  bool Add(CControlUI* pControl) override;
  bool AddAt(CControlUI* pControl, int iIndex) override;
  bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
  bool RemoveAt(int iIndex, bool bDoNotDestroy = false) override;
  void RemoveAll() override;

  CListHeaderUI* GetHeader() const { return m_pHeader; }
  CListBodyUI* GetList() const { return m_pList; }

  int GetCurSel() const override;
  bool SelectItem(int iIndex, bool bTakeFocus = false) override;
  void EnsureVisible(int iIndex);
  void Scroll(int dx, int dy);
  TListInfoUI* GetListInfo() override;
  bool IsScrollSelect() const { return m_bScrollSelect; }
  void SetScrollSelect(bool bScrollSelect) { m_bScrollSelect = bScrollSelect; }
  CControlUI* GetHotItem() const { return m_hotTracker.GetHotItem(); }

  // Scrolling is the body's.
  SIZE GetScrollPos() const override;
  SIZE GetScrollRange() const override;
  void SetScrollPos(SIZE szPos) override;
  void LineUp() override;
  void LineDown() override;
  void PageUp() override;
  void PageDown() override;
  void HomeUp() override;
  void EndDown() override;
  void EnableScrollBar(bool bEnableVertical = true, bool bEnableHorizontal = false) override;
  CScrollBarUI* GetVerticalScrollBar() const override;
  CScrollBarUI* GetHorizontalScrollBar() const override;

  void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
  void SetVisible(bool bVisible = true) override;
  void SetInternVisible(bool bVisible = true) override;
  void SetEnabled(bool bEnable = true) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void Move(SIZE szOffset, bool bNeedInvalidate = true) override;
  void DoEvent(TEventUI& event) override;
  void DoPaint(HDC hDC, const RECT& rcPaint) override;
  CControlUI* FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

  // The header's columns moved or changed width: rows follow.
  void OnColumnsChanged();
  // The body scrolled sideways: the header follows.
  void OnBodyScrolled();

 protected:
  void LayoutHeader();
  // Takes the column rectangles from the header; true when they changed.
  bool UpdateColumns();
  // Keeps indexes, owner and selection right after rows came or went.
  virtual void ReindexFrom(int iIndex);

  CListHeaderUI* m_pHeader;
  CListBodyUI* m_pList;
  TListInfoUI m_ListInfo;
  int m_iCurSel = -1;
  bool m_bScrollSelect = false;
  bool m_bInLayout = false;
  CListHotTracker m_hotTracker;
};

// ---- Rows ----------------------------------------------------------------------------------

// The owner interface of a list or combo box control; null for any other control.
UILIB_API IListOwnerUI* ListOwnerOf(CControlUI* pOwner);

// What every kind of row shares, on the control class it grows from: index, owner, selection,
// hot state, and activation by double click or Return.
template <class Base>
class CListItemBase : public Base, public IListItemUI {
 public:
  UINT GetControlFlags() const override { return UIFLAG_WANTRETURN; }

  int GetIndex() const override { return m_iIndex; }
  void SetIndex(int iIndex) override { m_iIndex = iIndex; }
  IListOwnerUI* GetOwner() override { return m_pOwner; }
  void SetOwner(CControlUI* pOwner) override { m_pOwner = ListOwnerOf(pOwner); }
  bool IsSelected() const override { return m_bSelected; }
  bool Select(bool bSelect = true) override {
    if (!this->IsEnabled()) return false;
    if (bSelect == m_bSelected) return true;
    m_bSelected = bSelect;
    if (bSelect && m_pOwner) m_pOwner->SelectItem(m_iIndex);
    this->Invalidate();
    return true;
  }
  bool IsHot() const override { return m_bHot; }
  void SetHot(bool bHot) override {
    if (m_bHot == bHot) return;
    m_bHot = bHot;
    this->Invalidate();
  }

  // A hidden row is no longer the selection.
  void SetVisible(bool bVisible = true) override {
    Base::SetVisible(bVisible);
    if (!this->IsVisible() && m_bSelected) {
      m_bSelected = false;
      if (m_pOwner) m_pOwner->SelectItem(-1);
    }
  }
  void SetEnabled(bool bEnable = true) override {
    Base::SetEnabled(bEnable);
    if (!this->IsEnabled()) m_bHot = false;
  }
  bool Activate() override {
    if (!CControlUI::Activate()) return false;
    if (this->m_pManager) this->m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMACTIVATE);
    return true;
  }

 protected:
  // A double click activates the row and sends "itemdbclick"; Return activates it. True when
  // the event was one of them.
  bool DoActivationEvent(TEventUI& event) {
    if (event.Type == UIEVENT_DBLCLICK) {
      if (this->IsEnabled()) {
        Activate();
        if (this->m_pManager) this->m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMDBCLICK);
        this->Invalidate();
      }
      return true;
    }
    if (event.Type == UIEVENT_KEYDOWN && event.chKey == VK_RETURN && this->IsEnabled()) {
      Activate();
      this->Invalidate();
      return true;
    }
    return false;
  }
  // The "selected" attribute; false for any other name.
  bool SetSelectedAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    if (!pstrName || std::wcscmp(pstrName, L"selected") != 0) return false;
    if (ParseBoolValue(pstrValue)) Select(true);
    return true;
  }

  int m_iIndex = -1;
  bool m_bSelected = false;
  bool m_bHot = false;
  IListOwnerUI* m_pOwner = nullptr;
};

// A row drawn by itself (no child controls). Own text attributes (font, textcolor, align,
// textpadding) win over the list's item attributes.
class UILIB_API CListElementUI : public CListItemBase<CLabelUI> {
 public:
  CListElementUI();
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void DrawItemBk(HDC hDC, const RECT& rcItem);

 protected:
  // The text colour, font, style and padding for the row's state.
  DWORD ItemTextColor() const;
  int ItemFont() const;
  UINT ItemTextStyle() const;
  RECT ItemTextPadding() const;

  bool m_bOwnStyle = false;
  bool m_bOwnPadding = false;
};

class UILIB_API CListLabelElementUI : public CListElementUI {
 public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void DoEvent(TEventUI& event) override;
  SIZE EstimateSize(SIZE szAvailable) override;
  void DoPaint(HDC hDC, const RECT& rcPaint) override;
  void DrawItemText(HDC hDC, const RECT& rcItem) override;
};

// One text per column of the list's header (GetText/SetText(i)); without a header it shows its
// own text like a label row.
class UILIB_API CListTextElementUI : public CListLabelElementUI {
 public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  using CListLabelElementUI::GetText;
  using CListLabelElementUI::SetText;
  CDuiString GetText(int iIndex) const;
  void SetText(int iIndex, LPCTSTR pstrText);
  void DrawItemText(HDC hDC, const RECT& rcItem) override;

 private:
  std::vector<CDuiString> m_aTexts;
};

// A row of controls. With a list header, child i spans column i.
class UILIB_API CListContainerElementUI : public CListItemBase<CHorizontalLayoutUI> {
 public:
  CListContainerElementUI() = default;
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void PaintBkColor(HDC hDC) override;
  void DrawItemText(HDC hDC, const RECT& rcItem) override;
  void DrawItemBk(HDC hDC, const RECT& rcItem);
};

}  // namespace DuiLib
