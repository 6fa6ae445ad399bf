// Combo boxes: a box showing the chosen item and a drop list of items in a window of its own.
//
// Items are list items (CListLabelElementUI, ...) added to the combo box. The box shows the text
// of the selected item (GetText). Pressing the box opens the drop list under it (above it when
// the screen ends below), sized to the items up to the drop box height ("dropboxsize"); the list
// is a vertical layout with the program's dark look: inset 1, background #FF233D3D, border 1, a
// 10-pixel vertical scroll bar without arrow buttons (its images are the process's setting,
// SetDropScrollBarImages), then the combo's "dropbox" attributes.
//
// SelectItem sends "itemselect" (wParam the new index, lParam the old one) before it returns,
// also for item 0 after the items were removed and added again; nothing when the index stays.
// Pressing an item of the drop list selects it and the list closes; Escape closes it and puts
// the selection back, Return closes it, the arrow keys move the selection. On the closed box,
// Up, Down, Home, End and the wheel move the selection, F4 opens the list. The list closes when
// it loses activation. "dropdown" is sent when it opens.
#pragma once

#include "platform/duilib/list.h"

namespace DuiLib {

class CComboWnd;

class UILIB_API CComboUI : public CContainerUI, public IListOwnerUI {
 public:
  CComboUI();
  ~CComboUI() override;

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override;

  // The selected item's text (empty without a selection).
  CDuiString GetText() const override;
  void SetEnabled(bool bEnable = true) override;
  void SetVisible(bool bVisible = true) override;
  void SetInternVisible(bool bVisible = true) override;

  // The images of every drop list's scroll bar (background and thumb, as a skin names images);
  // the program names its own once at start-up. Without them the bar is drawn plain.
  static void SetDropScrollBarImages(LPCTSTR pStrBk, LPCTSTR pStrThumb);

  CDuiString GetDropBoxAttributeList() const { return m_sDropBoxAttributes; }
  void SetDropBoxAttributeList(LPCTSTR pstrList);
  SIZE GetDropBoxSize() const { return m_szDropBox; }
  void SetDropBoxSize(SIZE szDropBox);

  int GetCurSel() const override;
  bool SelectItem(int iIndex, bool bTakeFocus = false) override;
  TListInfoUI* GetListInfo() override;

  bool SetItemIndex(CControlUI* pControl, int iIndex) override;
  bool Add(CControlUI* pControl) override;
  bool AddAt(CControlUI* pControl, int iIndex) override;
  bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
  bool RemoveAt(int iIndex, bool bDoNotDestroy = false) override;
  void RemoveAll() override;

  // Opens the drop list.
  bool Activate() override;
  bool IsDropped() const { return m_pWindow != nullptr; }
  // Closes the drop list (the items come back at once).
  void CloseDropList();
  // The drop list's window while it is open.
  HWND GetDropWindow() const;

  RECT GetTextPadding() const { return m_rcTextPadding; }
  void SetTextPadding(RECT rc);
  void SetTextColor(DWORD dwColor);
  void SetNormalImage(LPCTSTR pStrImage);
  void SetHotImage(LPCTSTR pStrImage);
  void SetPushedImage(LPCTSTR pStrImage);
  void SetFocusedImage(LPCTSTR pStrImage);
  void SetDisabledImage(LPCTSTR pStrImage);
  UINT GetButtonState() const { return m_uButtonState; }

  SIZE EstimateSize(SIZE szAvailable) override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void Move(SIZE szOffset, bool bNeedInvalidate = true) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void DoPaint(HDC hDC, const RECT& rcPaint) override;
  void PaintStatusImage(HDC hDC) override;
  void PaintText(HDC hDC) override;
  CControlUI* FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) override;

 protected:
  friend class CComboWnd;
  void Reindex(int iFrom);

  CComboWnd* m_pWindow = nullptr;
  int m_iCurSel = -1;
  RECT m_rcTextPadding;
  DWORD m_dwTextColor = 0;
  CDuiString m_sDropBoxAttributes;
  SIZE m_szDropBox;
  UINT m_uButtonState = 0;
  // The press that took activation back from the open list closes it; it does not open it again.
  bool m_bSuppressOpen = false;
  CDuiString m_sNormalImage, m_sHotImage, m_sPushedImage, m_sFocusedImage, m_sDisabledImage;
  TListInfoUI m_ListInfo;
  CListHotTracker m_hotTracker;
};

}  // namespace DuiLib
