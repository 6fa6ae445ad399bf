#include "platform/duilib/treeview.h"

#include <algorithm>
#include <cwchar>

#include "platform/duilib/builder.h"
#include "platform/duilib/glyphs.h"
#include "platform/duilib/render.h"

namespace DuiLib {

namespace {

const bool registered = [] {
  CControlFactory::RegisterControl(DUI_CTR_TREEVIEW, [] { return new CTreeViewUI; });
  CControlFactory::RegisterControl(DUI_CTR_TREENODE, [] { return new CTreeNodeUI; });
  return true;
}();

constexpr int kIndentPerLevel = 16;
constexpr int kDefaultNodeHeight = 26;
constexpr DWORD kGlyphColor = 0xFFB4CDCD;

CTreeNodeUI* NodeOf(CControlUI* c) {
  return c ? static_cast<CTreeNodeUI*>(c->GetInterface(DUI_CTR_TREENODE)) : nullptr;
}

// The folder button: selected means folded. Without pictures it draws a small triangle, and
// only for nodes that have children.
class CTreeFolderButtonUI : public CCheckBoxUI {
 public:
  explicit CTreeFolderButtonUI(CTreeNodeUI* pNode) : m_pNode(pNode) {}
  void Selected(bool bSelected, bool bTriggerEvent = true) override {
    if (IsSelected() == bSelected) return;
    CCheckBoxUI::Selected(bSelected, bTriggerEvent);
    m_pNode->OnFolderChanged();
  }
  void PaintStatusImage(HDC hDC) override {
    if (!m_sNormalImage.IsEmpty() || !m_sSelectedImage.IsEmpty()) {
      CCheckBoxUI::PaintStatusImage(hDC);
      return;
    }
    if (!m_pNode->IsHasChild()) return;
    DWORD color = (m_uButtonState & UISTATE_HOT) ? 0xFFFFFFFF : kGlyphColor;
    glyph::Triangle(hDC, m_rcItem, 8, IsSelected() ? glyph::Direction::Right : glyph::Direction::Down, color);
  }

 private:
  CTreeNodeUI* m_pNode;
};

// The node's own check box; without pictures a small square with a tick.
class CTreeCheckBoxUI : public CCheckBoxUI {
 public:
  explicit CTreeCheckBoxUI(CTreeNodeUI* pNode) : m_pNode(pNode) {}
  void Selected(bool bSelected, bool bTriggerEvent = true) override {
    if (IsSelected() == bSelected) return;
    CCheckBoxUI::Selected(bSelected, bTriggerEvent);
    m_pNode->OnCheckChanged();
  }
  void PaintStatusImage(HDC hDC) override {
    if (!m_sNormalImage.IsEmpty() || !m_sSelectedImage.IsEmpty()) {
      CCheckBoxUI::PaintStatusImage(hDC);
      return;
    }
    bool hot = (m_uButtonState & UISTATE_HOT) != 0;
    RECT box = glyph::Box(hDC, m_rcItem, 13, IsSelected() ? 0xFF2E8B8B : 0x00000000, hot ? 0xFFFFFFFF : kGlyphColor);
    if (IsSelected()) glyph::Tick(hDC, RECT{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, 0xFFFFFFFF, 1.8);
  }

 private:
  CTreeNodeUI* m_pNode;
};

}  // namespace

// ---- CTreeNodeUI ------------------------------------------------------------------------------

CTreeNodeUI::CTreeNodeUI(CTreeNodeUI* pParentNode)
    : m_pHoriz(new CHorizontalLayoutUI),
      m_pDottedLine(new CLabelUI),
      m_pFolderButton(new CTreeFolderButtonUI(this)),
      m_pCheckBox(new CTreeCheckBoxUI(this)),
      m_pItemButton(new COptionUI) {
  SetFixedHeight(kDefaultNodeHeight);
  m_pDottedLine->SetVisible(false);
  m_pFolderButton->SetFixedWidth(16);
  m_pCheckBox->SetFixedWidth(18);
  m_pCheckBox->SetVisible(false);
  m_pItemButton->SetTextStyle(DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
  m_pItemButton->SetTextPadding(RECT{4, 0, 2, 0});
  // The parts of a node are no tab stops: keys go to the tree.
  for (CControlUI* part : {static_cast<CControlUI*>(m_pFolderButton), static_cast<CControlUI*>(m_pCheckBox),
                           static_cast<CControlUI*>(m_pItemButton)}) {
    part->SetKeyboardEnabled(false);
  }
  m_pHoriz->Add(m_pDottedLine);
  m_pHoriz->Add(m_pFolderButton);
  m_pHoriz->Add(m_pCheckBox);
  m_pHoriz->Add(m_pItemButton);
  CListContainerElementUI::AddAt(m_pHoriz, 0);
  if (pParentNode) pParentNode->AddChildNode(this);
}

CTreeNodeUI::~CTreeNodeUI() {
  if (!m_bOwnsChildren) return;
  std::vector<CTreeNodeUI*> children;
  children.swap(m_children);
  for (CTreeNodeUI* c : children) delete c;
}

LPCTSTR CTreeNodeUI::GetClass() const { return _T("TreeNodeUI"); }

LPVOID CTreeNodeUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, DUI_CTR_TREENODE) == 0) return static_cast<CTreeNodeUI*>(this);
  return CListContainerElementUI::GetInterface(pstrName);
}

void CTreeNodeUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_DBLCLICK && IsEnabled() && IsHasChild()) {
    m_pFolderButton->Selected(!m_pFolderButton->IsSelected(), false);
  } else if (event.Type == UIEVENT_KEYDOWN && IsEnabled()) {
    // Right unfolds, Left folds (or goes up to the parent of a folded node).
    if (event.chKey == VK_RIGHT) {
      if (IsHasChild() && !IsExpanded()) m_pFolderButton->Selected(false, false);
      return;
    }
    if (event.chKey == VK_LEFT) {
      if (IsHasChild() && IsExpanded()) {
        m_pFolderButton->Selected(true, false);
      } else if (m_pParentNode && m_pOwner) {
        m_pOwner->SelectItem(m_pParentNode->GetIndex(), true);
      }
      return;
    }
  }
  CListContainerElementUI::DoEvent(event);
}

bool CTreeNodeUI::Select(bool bSelect) {
  bool ok = CListContainerElementUI::Select(bSelect);
  UpdateItemColors();
  return ok;
}

void CTreeNodeUI::SetHot(bool bHot) {
  CListContainerElementUI::SetHot(bHot);
  UpdateItemColors();
}

void CTreeNodeUI::UpdateItemColors() {
  DWORD text = (m_bSelected && m_dwSelItemTextColor) ? m_dwSelItemTextColor : m_dwItemTextColor;
  DWORD hot = (m_bSelected && m_dwSelItemHotTextColor) ? m_dwSelItemHotTextColor : m_dwItemHotTextColor;
  if (m_bHot && hot) text = hot;
  if (text) m_pItemButton->SetTextColor(text);
  if (hot) m_pItemButton->SetHotTextColor(hot);
}

bool CTreeNodeUI::Add(CControlUI* pControl) {
  if (CTreeNodeUI* node = NodeOf(pControl)) return AddChildNode(node);
  return CListContainerElementUI::Add(pControl);
}

bool CTreeNodeUI::AddAt(CControlUI* pControl, int iIndex) {
  if (CTreeNodeUI* node = NodeOf(pControl)) return AddChildNodeAt(node, iIndex);
  return CListContainerElementUI::AddAt(pControl, iIndex);
}

bool CTreeNodeUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
  if (CTreeNodeUI* node = NodeOf(pControl)) {
    if (bDoNotDestroy) return false;
    return RemoveChildNode(node);
  }
  return CListContainerElementUI::Remove(pControl, bDoNotDestroy);
}

void CTreeNodeUI::SetText(LPCTSTR pstrText) { SetItemText(pstrText); }

CDuiString CTreeNodeUI::GetText() const { return GetItemText(); }

void CTreeNodeUI::SetToolTip(LPCTSTR pstrText) {
  CListContainerElementUI::SetToolTip(pstrText);
  // The item button covers most of the row: it shows the node's tooltip.
  m_pItemButton->SetToolTip(pstrText);
}

void CTreeNodeUI::SetItemText(LPCTSTR pstrValue) { m_pItemButton->SetText(pstrValue); }

CDuiString CTreeNodeUI::GetItemText() const { return m_pItemButton->GetText(); }

bool CTreeNodeUI::IsCheckBoxSelected() const { return m_pCheckBox->IsSelected(); }

void CTreeNodeUI::SetCheckBoxSelected(bool bSelected) { m_pCheckBox->Selected(bSelected, false); }

void CTreeNodeUI::OnCheckChanged() {
  // A ticked or cleared box ticks or clears the nodes below it.
  for (CTreeNodeUI* c : m_children) c->m_pCheckBox->Selected(m_pCheckBox->IsSelected(), false);
}

void CTreeNodeUI::OnFolderChanged() {
  if (m_pTreeView && !m_pTreeView->m_bBatch) m_pTreeView->UpdateVisibility(this);
  m_pFolderButton->Invalidate();
}

bool CTreeNodeUI::IsExpanded() const { return !m_pFolderButton->IsSelected(); }

void CTreeNodeUI::SetVisibleFolderBtn(bool bVisible) {
  m_bFolderSet = true;
  m_pFolderButton->SetVisible(bVisible);
}

bool CTreeNodeUI::GetVisibleFolderBtn() const { return m_pFolderButton->IsVisible(); }

void CTreeNodeUI::SetVisibleCheckBtn(bool bVisible) {
  m_bCheckSet = true;
  m_pCheckBox->SetVisible(bVisible);
}

bool CTreeNodeUI::GetVisibleCheckBtn() const { return m_pCheckBox->IsVisible(); }

void CTreeNodeUI::SetItemTextColor(DWORD dwColor) {
  m_dwItemTextColor = dwColor;
  UpdateItemColors();
}

void CTreeNodeUI::SetItemHotTextColor(DWORD dwColor) {
  m_dwItemHotTextColor = dwColor;
  UpdateItemColors();
}

void CTreeNodeUI::SetSelItemTextColor(DWORD dwColor) {
  m_dwSelItemTextColor = dwColor;
  UpdateItemColors();
}

void CTreeNodeUI::SetSelItemHotTextColor(DWORD dwColor) {
  m_dwSelItemHotTextColor = dwColor;
  UpdateItemColors();
}

CTreeNodeUI* CTreeNodeUI::GetChildNode(int iIndex) const {
  if (iIndex < 0 || iIndex >= GetCountChild()) return nullptr;
  return m_children[static_cast<size_t>(iIndex)];
}

void CTreeNodeUI::AddDescendants(int delta) {
  for (CTreeNodeUI* n = this; n; n = n->m_pParentNode) n->m_nDescendants += delta;
}

void CTreeNodeUI::SetLevel(int nLevel) {
  m_nLevel = nLevel;
  m_pDottedLine->SetFixedWidth(nLevel * kIndentPerLevel);
  m_pDottedLine->SetVisible(nLevel > 0);
  for (CTreeNodeUI* c : m_children) c->SetLevel(nLevel + 1);
}

bool CTreeNodeUI::AddChildNode(CTreeNodeUI* pNode) { return AddChildNodeAt(pNode, GetCountChild()); }

bool CTreeNodeUI::AddChildNodeAt(CTreeNodeUI* pNode, int iIndex) {
  if (!pNode || pNode == this || pNode->m_pParentNode || pNode->m_pTreeView) return false;
  for (CTreeNodeUI* a = this; a; a = a->m_pParentNode) {
    if (a == pNode) return false;  // a node cannot go below itself
  }
  iIndex = std::clamp(iIndex, 0, GetCountChild());
  // Its rows go before the next sibling's, or after the last row below this node.
  int row = iIndex < GetCountChild() ? m_children[static_cast<size_t>(iIndex)]->GetIndex()
                                     : GetIndex() + 1 + m_nDescendants;
  pNode->m_pParentNode = this;
  pNode->SetLevel(m_nLevel + 1);
  m_children.insert(m_children.begin() + iIndex, pNode);
  AddDescendants(1 + pNode->m_nDescendants);
  if (m_pTreeView) {
    m_pTreeView->InsertSubtree(pNode, row);
    m_pFolderButton->Invalidate();
  }
  return true;
}

bool CTreeNodeUI::RemoveChildNode(CTreeNodeUI* pNode) {
  auto it = std::find(m_children.begin(), m_children.end(), pNode);
  if (it == m_children.end()) return false;
  if (m_pTreeView) {
    m_pTreeView->RemoveSubtree(pNode, false);
  } else {
    m_children.erase(it);
    AddDescendants(-(1 + pNode->m_nDescendants));
    delete pNode;
  }
  m_pFolderButton->Invalidate();
  return true;
}

void CTreeNodeUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (!pstrName || !pstrValue) return;
  std::wstring n(pstrName);
  if (n == L"text") SetItemText(pstrValue);
  else if (n == L"tooltip") SetToolTip(pstrValue);
  else if (n == L"horizattr") m_pHoriz->ApplyAttributeList(pstrValue);
  else if (n == L"dotlineattr") m_pDottedLine->ApplyAttributeList(pstrValue);
  else if (n == L"folderattr") m_pFolderButton->ApplyAttributeList(pstrValue);
  else if (n == L"checkboxattr") m_pCheckBox->ApplyAttributeList(pstrValue);
  else if (n == L"itemattr") m_pItemButton->ApplyAttributeList(pstrValue);
  else if (n == L"itemtextcolor") SetItemTextColor(CRenderEngine::ParseColor(pstrValue));
  else if (n == L"itemhottextcolor") SetItemHotTextColor(CRenderEngine::ParseColor(pstrValue));
  else if (n == L"selitemtextcolor") SetSelItemTextColor(CRenderEngine::ParseColor(pstrValue));
  else if (n == L"selitemhottextcolor") SetSelItemHotTextColor(CRenderEngine::ParseColor(pstrValue));
  else if (n == L"visiblefolderbtn") SetVisibleFolderBtn(ParseBoolValue(pstrValue));
  else if (n == L"visiblecheckbtn") SetVisibleCheckBtn(ParseBoolValue(pstrValue));
  else if (n == L"expanded") m_pFolderButton->Selected(!ParseBoolValue(pstrValue), false);
  else CListContainerElementUI::SetAttribute(pstrName, pstrValue);
}

// ---- CTreeViewUI ------------------------------------------------------------------------------

CTreeViewUI::CTreeViewUI() = default;

LPCTSTR CTreeViewUI::GetClass() const { return _T("TreeViewUI"); }

LPVOID CTreeViewUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, DUI_CTR_TREEVIEW) == 0) return static_cast<CTreeViewUI*>(this);
  return CListUI::GetInterface(pstrName);
}

void CTreeViewUI::ApplyDefaults(CTreeNodeUI* pNode) {
  if (!pNode->m_bFolderSet) pNode->m_pFolderButton->SetVisible(m_bVisibleFolderBtn);
  if (!pNode->m_bCheckSet) pNode->m_pCheckBox->SetVisible(m_bVisibleCheckBtn);
  if (!pNode->m_dwItemTextColor) pNode->m_dwItemTextColor = m_dwItemTextColor;
  if (!pNode->m_dwItemHotTextColor) pNode->m_dwItemHotTextColor = m_dwItemHotTextColor;
  if (!pNode->m_dwSelItemTextColor) pNode->m_dwSelItemTextColor = m_dwSelItemTextColor;
  if (!pNode->m_dwSelItemHotTextColor) pNode->m_dwSelItemHotTextColor = m_dwSelItemHotTextColor;
  pNode->UpdateItemColors();
}

int CTreeViewUI::InsertSubtree(CTreeNodeUI* pNode, int iIndex) {
  pNode->m_pTreeView = this;
  pNode->m_bOwnsChildren = false;
  ApplyDefaults(pNode);
  if (CTreeNodeUI* parent = pNode->m_pParentNode) pNode->SetVisible(parent->m_bVisible && parent->IsExpanded());
  if (!CListUI::AddAt(pNode, iIndex)) return 0;
  int rows = 1;
  for (CTreeNodeUI* c : pNode->m_children) rows += InsertSubtree(c, iIndex + rows);
  return rows;
}

void CTreeViewUI::RemoveSubtree(CTreeNodeUI* pNode, bool bDoNotDestroy) {
  int first = pNode->GetIndex();
  int last = first + pNode->m_nDescendants;
  std::vector<CTreeNodeUI*> subtree;
  for (int i = first; i <= last; ++i) {
    if (CTreeNodeUI* n = NodeOf(GetItemAt(i))) subtree.push_back(n);
  }
  if (CTreeNodeUI* parent = pNode->m_pParentNode) {
    auto& siblings = parent->m_children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), pNode), siblings.end());
    parent->AddDescendants(-(1 + pNode->m_nDescendants));
    parent->m_pFolderButton->Invalidate();
    pNode->m_pParentNode = nullptr;
    pNode->SetLevel(0);
  }
  // From the last row up, so the rows before keep their indexes.
  for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) CListUI::Remove(*it, bDoNotDestroy);
  if (bDoNotDestroy) {
    // The caller takes the node, which takes its subtree back.
    for (CTreeNodeUI* n : subtree) {
      n->m_pTreeView = nullptr;
      n->m_bOwnsChildren = true;
    }
  }
}

bool CTreeViewUI::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

bool CTreeViewUI::AddAt(CControlUI* pControl, int iIndex) {
  CTreeNodeUI* node = NodeOf(pControl);
  if (!node) return CListUI::AddAt(pControl, iIndex);
  if (node->m_pTreeView || iIndex < 0 || iIndex > GetCount()) return false;
  return InsertSubtree(node, iIndex) > 0;
}

bool CTreeViewUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
  CTreeNodeUI* node = NodeOf(pControl);
  if (!node) return CListUI::Remove(pControl, bDoNotDestroy);
  if (node->m_pTreeView != this || GetItemIndex(node) < 0) return false;
  RemoveSubtree(node, bDoNotDestroy);
  return true;
}

bool CTreeViewUI::RemoveAt(int iIndex, bool bDoNotDestroy) {
  CControlUI* c = GetItemAt(iIndex);
  return c ? Remove(c, bDoNotDestroy) : false;
}

void CTreeViewUI::RemoveAll() { CListUI::RemoveAll(); }

void CTreeViewUI::UpdateVisibility(CTreeNodeUI* pNode) {
  int first = 0, last = GetCount() - 1;
  if (pNode) {
    first = pNode->GetIndex() + 1;
    last = pNode->GetIndex() + pNode->m_nDescendants;
  }
  // Parents come before their children, so each parent is settled when its children are.
  for (int i = first; i <= last; ++i) {
    CTreeNodeUI* n = NodeOf(GetItemAt(i));
    if (!n || !n->m_pParentNode) continue;
    n->SetVisible(n->m_pParentNode->m_bVisible && n->m_pParentNode->IsExpanded());
  }
}

void CTreeViewUI::SetItemExpand(bool bExpanded, CTreeNodeUI* pTreeNode) {
  if (pTreeNode && pTreeNode->m_pTreeView != this) return;
  m_bBatch = true;
  if (pTreeNode) {
    pTreeNode->m_pFolderButton->Selected(!bExpanded, false);
  } else {
    for (int i = 0; i < GetCount(); ++i) {
      if (CTreeNodeUI* n = NodeOf(GetItemAt(i))) n->m_pFolderButton->Selected(!bExpanded, false);
    }
  }
  m_bBatch = false;
  UpdateVisibility(pTreeNode);
}

void CTreeViewUI::SetItemCheckBox(bool bSelected, CTreeNodeUI* pTreeNode) {
  if (pTreeNode) {
    pTreeNode->SetCheckBoxSelected(bSelected);
    return;
  }
  for (int i = 0; i < GetCount(); ++i) {
    if (CTreeNodeUI* n = NodeOf(GetItemAt(i))) n->SetCheckBoxSelected(bSelected);
  }
}

void CTreeViewUI::SetVisibleFolderBtn(bool bVisible) {
  m_bVisibleFolderBtn = bVisible;
  for (int i = 0; i < GetCount(); ++i) {
    CTreeNodeUI* n = NodeOf(GetItemAt(i));
    if (n && !n->m_bFolderSet) n->m_pFolderButton->SetVisible(bVisible);
  }
}

void CTreeViewUI::SetVisibleCheckBtn(bool bVisible) {
  m_bVisibleCheckBtn = bVisible;
  for (int i = 0; i < GetCount(); ++i) {
    CTreeNodeUI* n = NodeOf(GetItemAt(i));
    if (n && !n->m_bCheckSet) n->m_pCheckBox->SetVisible(bVisible);
  }
}

void CTreeViewUI::SetItemTextColor(DWORD dwColor) {
  m_dwItemTextColor = dwColor;
  for (int i = 0; i < GetCount(); ++i) {
    if (CTreeNodeUI* n = NodeOf(GetItemAt(i))) n->SetItemTextColor(dwColor);
  }
}

void CTreeViewUI::SetItemHotTextColor(DWORD dwColor) {
  m_dwItemHotTextColor = dwColor;
  for (int i = 0; i < GetCount(); ++i) {
    if (CTreeNodeUI* n = NodeOf(GetItemAt(i))) n->SetItemHotTextColor(dwColor);
  }
}

void CTreeViewUI::SetSelItemTextColor(DWORD dwColor) {
  m_dwSelItemTextColor = dwColor;
  for (int i = 0; i < GetCount(); ++i) {
    if (CTreeNodeUI* n = NodeOf(GetItemAt(i))) n->SetSelItemTextColor(dwColor);
  }
}

void CTreeViewUI::SetSelItemHotTextColor(DWORD dwColor) {
  m_dwSelItemHotTextColor = dwColor;
  for (int i = 0; i < GetCount(); ++i) {
    if (CTreeNodeUI* n = NodeOf(GetItemAt(i))) n->SetSelItemHotTextColor(dwColor);
  }
}

void CTreeViewUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (!pstrName || !pstrValue) return;
  std::wstring n(pstrName);
  if (n == L"visiblefolderbtn") SetVisibleFolderBtn(ParseBoolValue(pstrValue));
  else if (n == L"visiblecheckbtn") SetVisibleCheckBtn(ParseBoolValue(pstrValue));
  else if (n == L"itemtextcolor") SetItemTextColor(CRenderEngine::ParseColor(pstrValue));
  else if (n == L"itemhottextcolor") SetItemHotTextColor(CRenderEngine::ParseColor(pstrValue));
  else if (n == L"selitemtextcolor") SetSelItemTextColor(CRenderEngine::ParseColor(pstrValue));
  else if (n == L"selitemhottextcolor") SetSelItemHotTextColor(CRenderEngine::ParseColor(pstrValue));
  else if (n == L"itemminwidth") return;
  else CListUI::SetAttribute(pstrName, pstrValue);
}

}  // namespace DuiLib
