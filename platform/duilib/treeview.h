// Trees: a list whose rows are nodes that fold.
//
// A CTreeNodeUI is a list row holding a horizontal layout (GetTreeNodeHoriz) with, from the
// left: the indent of its level, the folder button (a check box: selected means folded), an
// optional check box and the item button (an option that shows the node's text). Attributes
// "folderattr", "checkboxattr", "itemattr", "horizattr" and "dotlineattr" go to those parts;
// "itemtextcolor", "itemhottextcolor", "selitemtextcolor" and "selitemhottextcolor" colour the
// text. Other controls given to a node's Add (or to its horizontal layout) sit in the row too.
//
// Child nodes (AddChildNode, or nested <TreeNode> elements) follow their parent as rows of the
// tree's body; they show while every node above them is unfolded. Clicking the folder button or
// double-clicking a node folds or unfolds it. SetItemExpand(b, node) unfolds (b) or folds one
// node; SetItemExpand(b, nullptr) does it for every node at once (the top nodes stay in view).
#pragma once

#include <vector>

#include "platform/duilib/list.h"

namespace DuiLib {

class CTreeViewUI;

class UILIB_API CTreeNodeUI : public CListContainerElementUI {
 public:
  explicit CTreeNodeUI(CTreeNodeUI* pParentNode = nullptr);
  ~CTreeNodeUI() override;

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;

  void DoEvent(TEventUI& event) override;
  bool Select(bool bSelect = true) override;
  void SetHot(bool bHot) override;
  // Non-node controls join the row; nodes become children.
  bool Add(CControlUI* pControl) override;
  bool AddAt(CControlUI* pControl, int iIndex) override;
  bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
  void SetText(LPCTSTR pstrText) override;
  CDuiString GetText() const override;
  void SetToolTip(LPCTSTR pstrText) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

  void SetItemText(LPCTSTR pstrValue);
  CDuiString GetItemText() const;
  bool IsCheckBoxSelected() const;
  void SetCheckBoxSelected(bool bSelected);

  // Children. A node not yet in a tree owns them; in a tree the tree's body does.
  bool AddChildNode(CTreeNodeUI* pNode);
  bool AddChildNodeAt(CTreeNodeUI* pNode, int iIndex);
  // Removes (and destroys) a child node and everything below it.
  bool RemoveChildNode(CTreeNodeUI* pNode);
  int GetCountChild() const { return static_cast<int>(m_children.size()); }
  CTreeNodeUI* GetChildNode(int iIndex) const;
  bool IsHasChild() const { return !m_children.empty(); }
  // Nodes below this one at any depth.
  int GetDescendantCount() const { return m_nDescendants; }
  CTreeNodeUI* GetParentNode() const { return m_pParentNode; }
  CTreeViewUI* GetTreeView() const { return m_pTreeView; }
  int GetTreeLevel() const { return m_nLevel; }

  // Unfolded: the folder button is not selected.
  bool IsExpanded() const;
  void SetVisibleFolderBtn(bool bVisible);
  bool GetVisibleFolderBtn() const;
  void SetVisibleCheckBtn(bool bVisible);
  bool GetVisibleCheckBtn() const;

  void SetItemTextColor(DWORD dwColor);
  DWORD GetItemTextColor() const { return m_dwItemTextColor; }
  void SetItemHotTextColor(DWORD dwColor);
  DWORD GetItemHotTextColor() const { return m_dwItemHotTextColor; }
  void SetSelItemTextColor(DWORD dwColor);
  DWORD GetSelItemTextColor() const { return m_dwSelItemTextColor; }
  void SetSelItemHotTextColor(DWORD dwColor);
  DWORD GetSelItemHotTextColor() const { return m_dwSelItemHotTextColor; }

  CHorizontalLayoutUI* GetTreeNodeHoriz() const { return m_pHoriz; }
  CLabelUI* GetDottedLine() const { return m_pDottedLine; }
  CCheckBoxUI* GetFolderButton() const { return m_pFolderButton; }
  CCheckBoxUI* GetCheckBox() const { return m_pCheckBox; }
  COptionUI* GetItemButton() const { return m_pItemButton; }

  // Called by the node's folder button and check box when they flip.
  void OnFolderChanged();
  void OnCheckChanged();

 private:
  friend class CTreeViewUI;
  void SetLevel(int nLevel);
  void UpdateItemColors();
  void AddDescendants(int delta);

  CHorizontalLayoutUI* m_pHoriz;
  CLabelUI* m_pDottedLine;
  CCheckBoxUI* m_pFolderButton;
  CCheckBoxUI* m_pCheckBox;
  COptionUI* m_pItemButton;
  CTreeNodeUI* m_pParentNode = nullptr;
  CTreeViewUI* m_pTreeView = nullptr;
  std::vector<CTreeNodeUI*> m_children;
  int m_nDescendants = 0;
  int m_nLevel = 0;
  bool m_bOwnsChildren = true;
  bool m_bFolderSet = false;  // the node's own visiblefolderbtn/visiblecheckbtn win over the tree's
  bool m_bCheckSet = false;
  DWORD m_dwItemTextColor = 0;
  DWORD m_dwItemHotTextColor = 0;
  DWORD m_dwSelItemTextColor = 0;
  DWORD m_dwSelItemHotTextColor = 0;
};

class UILIB_API CTreeViewUI : public CListUI {
 public:
  CTreeViewUI();

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;

  // A node comes with every node below it.
  bool Add(CControlUI* pControl) override;
  bool AddAt(CControlUI* pControl, int iIndex) override;
  bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
  bool RemoveAt(int iIndex, bool bDoNotDestroy = false) override;
  void RemoveAll() override;

  // Unfolds (true) or folds a node; without a node, every node of the tree.
  void SetItemExpand(bool bExpanded, CTreeNodeUI* pTreeNode = nullptr);
  // Ticks or clears a node's check box and those below it; without a node, every node.
  void SetItemCheckBox(bool bSelected, CTreeNodeUI* pTreeNode = nullptr);

  void SetVisibleFolderBtn(bool bVisible);
  bool GetVisibleFolderBtn() const { return m_bVisibleFolderBtn; }
  void SetVisibleCheckBtn(bool bVisible);
  bool GetVisibleCheckBtn() const { return m_bVisibleCheckBtn; }
  void SetItemTextColor(DWORD dwColor);
  void SetItemHotTextColor(DWORD dwColor);
  void SetSelItemTextColor(DWORD dwColor);
  void SetSelItemHotTextColor(DWORD dwColor);

  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

 private:
  friend class CTreeNodeUI;
  // Puts a node and its subtree into the body at iIndex; returns how many rows went in.
  int InsertSubtree(CTreeNodeUI* pNode, int iIndex);
  void RemoveSubtree(CTreeNodeUI* pNode, bool bDoNotDestroy);
  // Shows the nodes below pNode whose ancestors are all unfolded, hides the others.
  void UpdateVisibility(CTreeNodeUI* pNode);
  void ApplyDefaults(CTreeNodeUI* pNode);

  bool m_bVisibleFolderBtn = true;
  bool m_bVisibleCheckBtn = false;
  bool m_bBatch = false;
  DWORD m_dwItemTextColor = 0;
  DWORD m_dwItemHotTextColor = 0;
  DWORD m_dwSelItemTextColor = 0;
  DWORD m_dwSelItemHotTextColor = 0;
};

}  // namespace DuiLib
