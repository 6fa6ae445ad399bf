// Trees driven through injected input: folding by the folder button and by double clicks,
// SetItemExpand for one node and for every node, check boxes inside nodes, node colours and
// subtrees that come and go.
#include <gtest/gtest.h>

#include "tests/platform/duilib/kit_fixture.h"

namespace {

using namespace kit_test;
using Types = std::vector<std::wstring>;

const wchar_t* kTree = LR"(<Window size="320,400">
  <VerticalLayout>
    <TreeView name="tree" vscrollbar="true" itemtextcolor="#FFFFFFFF" itemhottextcolor="#FFFF7200"
              selitemtextcolor="#FFFF7200" itemselectedbkcolor="#FF2E5050">
      <TreeNode name="area" text="教学楼" height="35">
        <TreeNode name="floor1" text="第1层" height="35">
          <TreeNode name="cam1" text="一楼东" height="35"/>
          <TreeNode name="cam2" text="一楼西" height="35"/>
        </TreeNode>
        <TreeNode name="floor2" text="第2层" height="35">
          <TreeNode name="cam3" text="二楼东" height="35"/>
        </TreeNode>
      </TreeNode>
      <TreeNode name="area2" text="办公楼" height="35"/>
    </TreeView>
  </VerticalLayout>
</Window>)";

std::vector<std::wstring> Shown(CTreeViewUI* tree) {
  std::vector<std::wstring> out;
  for (int i = 0; i < tree->GetCount(); ++i) {
    CControlUI* c = tree->GetItemAt(i);
    if (c->IsVisible()) out.push_back(c->GetName().str());
  }
  return out;
}

TEST_F(KitTest, TreeNodesFollowTheirParentsInTheBody) {
  SkinWindow w(kTree);
  w.Open();
  auto* tree = w.Find<CTreeViewUI>(L"tree");
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(Shown(tree), (Types{L"area", L"floor1", L"cam1", L"cam2", L"floor2", L"cam3", L"area2"}));
  auto* area = w.Find<CTreeNodeUI>(L"area");
  EXPECT_EQ(area->GetCountChild(), 2);
  EXPECT_EQ(area->GetDescendantCount(), 5);
  EXPECT_EQ(w.Find<CTreeNodeUI>(L"cam3")->GetParentNode(), w.Find(L"floor2"));
  EXPECT_EQ(w.Find<CTreeNodeUI>(L"cam3")->GetTreeLevel(), 2);
  EXPECT_EQ(area->GetItemText(), L"教学楼");

  // Nodes added in code go below their parent, before the next top node.
  auto* cam4 = new CTreeNodeUI;
  cam4->SetName(L"cam4");
  cam4->SetItemText(L"二楼西");
  ASSERT_TRUE(w.Find<CTreeNodeUI>(L"floor2")->AddChildNode(cam4));
  EXPECT_EQ(tree->GetItemIndex(cam4), 6);
  EXPECT_EQ(area->GetDescendantCount(), 6);
  EXPECT_FALSE(area->AddChildNode(area));

  // A floor goes with its cameras.
  EXPECT_TRUE(tree->Remove(w.Find(L"floor1")));
  display::test::PumpUntilIdle();
  EXPECT_EQ(Shown(tree), (Types{L"area", L"floor2", L"cam3", L"cam4", L"area2"}));
  EXPECT_EQ(area->GetCountChild(), 1);
  EXPECT_EQ(w.Find(L"cam1"), nullptr);
  for (int i = 0; i < tree->GetCount(); ++i) {
    auto* item = static_cast<IListItemUI*>(tree->GetItemAt(i)->GetInterface(DUI_CTR_LISTITEM));
    EXPECT_EQ(item->GetIndex(), i);
  }
}

TEST_F(KitTest, SetItemExpandFoldsOneNodeOrEveryNode) {
  SkinWindow w(kTree);
  w.Open();
  auto* tree = w.Find<CTreeViewUI>(L"tree");
  auto* area = w.Find<CTreeNodeUI>(L"area");
  auto* floor1 = w.Find<CTreeNodeUI>(L"floor1");

  tree->SetItemExpand(false, nullptr);
  EXPECT_EQ(Shown(tree), (Types{L"area", L"area2"}));
  for (const wchar_t* n : {L"area", L"floor1", L"floor2", L"cam1", L"area2"})
    EXPECT_FALSE(w.Find<CTreeNodeUI>(n)->IsExpanded()) << n;

  // Unfolding one node shows its children; theirs stay folded.
  tree->SetItemExpand(true, area);
  EXPECT_EQ(Shown(tree), (Types{L"area", L"floor1", L"floor2", L"area2"}));
  tree->SetItemExpand(true, floor1);
  EXPECT_EQ(Shown(tree), (Types{L"area", L"floor1", L"cam1", L"cam2", L"floor2", L"area2"}));
  // Folding a node hides everything below it; unfolding it brings back what was open.
  tree->SetItemExpand(false, area);
  EXPECT_EQ(Shown(tree), (Types{L"area", L"area2"}));
  tree->SetItemExpand(true, area);
  EXPECT_EQ(Shown(tree), (Types{L"area", L"floor1", L"cam1", L"cam2", L"floor2", L"area2"}));

  tree->SetItemExpand(true, nullptr);
  EXPECT_EQ(Shown(tree).size(), 7u);
  display::test::PumpUntilIdle();
  // Nothing was said about folds made from code.
  EXPECT_TRUE(w.Types().empty());
}

TEST_F(KitTest, FolderButtonAndDoubleClickFoldANode) {
  SkinWindow w(kTree);
  HWND h = w.Open();
  auto* tree = w.Find<CTreeViewUI>(L"tree");
  auto* floor1 = w.Find<CTreeNodeUI>(L"floor1");
  bool expandedAtClick = false;
  w.onNotify = [&](TNotifyUI& m) {
    if (m.sType == L"click" && m.pSender == floor1->GetFolderButton()) expandedAtClick = floor1->IsExpanded();
  };
  Click(h, floor1->GetFolderButton());
  // "click" came before the fold.
  EXPECT_TRUE(expandedAtClick);
  EXPECT_FALSE(floor1->IsExpanded());
  EXPECT_FALSE(w.Find(L"cam1")->IsVisible());
  EXPECT_EQ(tree->GetCurSel(), tree->GetItemIndex(floor1));  // the press selected the node

  display::test::AdvanceClock(1000);
  display::test::DoubleClick(h, CenterOf(floor1->GetItemButton()));
  EXPECT_TRUE(floor1->IsExpanded());
  EXPECT_TRUE(w.Find(L"cam2")->IsVisible());
  display::test::PumpUntilIdle();
  EXPECT_GT(w.Find(L"cam2")->GetPos().top, floor1->GetPos().top);

  // Left folds the selected node, Right unfolds it, Down moves to the next shown node.
  display::test::PressKey(VK_LEFT);
  EXPECT_FALSE(floor1->IsExpanded());
  display::test::PressKey(VK_DOWN);
  EXPECT_EQ(tree->GetCurSel(), tree->GetItemIndex(w.Find(L"floor2")));
  display::test::PressKey(VK_LEFT);
  display::test::PressKey(VK_LEFT);  // folded already: up to the parent
  EXPECT_EQ(tree->GetCurSel(), tree->GetItemIndex(w.Find(L"area")));
}

TEST_F(KitTest, ACheckBoxInANodeClicksBeforeItFlipsAndSelectsTheNode) {
  SkinWindow w(kTree);
  HWND h = w.Open();
  auto* tree = w.Find<CTreeViewUI>(L"tree");
  auto* cam2 = w.Find<CTreeNodeUI>(L"cam2");
  // As the camera trees make them: a floating check box over the node.
  auto* box = new CCheckBoxUI;
  box->SetName(L"cam_7");
  box->SetFloat(true);
  box->SetAttribute(L"pos", L"10,6,0,0");
  box->SetFixedWidth(200);
  box->SetFixedHeight(24);
  cam2->GetTreeNodeHoriz()->Add(box);
  display::test::PumpUntilIdle();
  bool checkedAtClick = true;
  w.onNotify = [&](TNotifyUI& m) {
    if (m.sType == L"click" && m.pSender == box) checkedAtClick = box->GetCheck();
  };
  Click(h, box);
  EXPECT_FALSE(checkedAtClick);
  EXPECT_TRUE(box->GetCheck());
  EXPECT_EQ(tree->GetCurSel(), tree->GetItemIndex(cam2));
  Types order;
  for (const auto& n : w.notes) {
    if ((n.sender == L"cam_7" && n.type != L"setfocus") || n.type == L"itemselect") order.push_back(n.type);
  }
  EXPECT_EQ(order, (Types{L"BtnDown", L"itemselect", L"click", L"selectchanged", L"BtnUp"}));
  // The selected node's text takes the selected colour, the others keep theirs.
  EXPECT_EQ(cam2->GetItemButton()->GetTextColor(), 0xFFFF7200u);
  EXPECT_EQ(w.Find<CTreeNodeUI>(L"cam1")->GetItemButton()->GetTextColor(), 0xFFFFFFFFu);
}

TEST_F(KitTest, NodeCheckBoxesTickTheNodesBelow) {
  SkinWindow w(kTree);
  HWND h = w.Open();
  auto* tree = w.Find<CTreeViewUI>(L"tree");
  tree->SetVisibleCheckBtn(true);
  display::test::PumpUntilIdle();
  auto* floor1 = w.Find<CTreeNodeUI>(L"floor1");
  Click(h, floor1->GetCheckBox());
  EXPECT_TRUE(floor1->IsCheckBoxSelected());
  EXPECT_TRUE(w.Find<CTreeNodeUI>(L"cam1")->IsCheckBoxSelected());
  EXPECT_TRUE(w.Find<CTreeNodeUI>(L"cam2")->IsCheckBoxSelected());
  EXPECT_FALSE(w.Find<CTreeNodeUI>(L"cam3")->IsCheckBoxSelected());
  tree->SetItemCheckBox(false);
  EXPECT_FALSE(w.Find<CTreeNodeUI>(L"cam1")->IsCheckBoxSelected());
}

TEST_F(KitTest, AManyNodeTreeFoldsAtOnce) {
  SkinWindow w(LR"(<Window size="300,400"><VerticalLayout><TreeView name="tree" vscrollbar="true"/></VerticalLayout></Window>)");
  w.Open();
  auto* tree = w.Find<CTreeViewUI>(L"tree");
  // 50 areas of 4 floors of 25 cameras: 5250 nodes, built top-down as the pages build them.
  for (int a = 0; a < 50; ++a) {
    auto* area = new CTreeNodeUI;
    tree->Add(area);
    for (int f = 0; f < 4; ++f) {
      auto* floor = new CTreeNodeUI;
      area->AddChildNode(floor);
      for (int c = 0; c < 25; ++c) floor->AddChildNode(new CTreeNodeUI);
    }
  }
  ASSERT_EQ(tree->GetCount(), 5250);
  tree->SetItemExpand(false, nullptr);
  display::test::PumpUntilIdle();
  EXPECT_EQ(Shown(tree).size(), 50u);
  // Folded nodes take no room.
  const RECT& body = tree->GetList()->GetPos();
  int rowHeight = tree->GetItemAt(0)->GetPos().bottom - tree->GetItemAt(0)->GetPos().top;
  EXPECT_EQ(tree->GetScrollRange().cy, 50 * rowHeight - (body.bottom - body.top));
  auto* last = static_cast<CTreeNodeUI*>(tree->GetItemAt(5250 - 105));
  tree->SetItemExpand(true, last);
  display::test::PumpUntilIdle();
  EXPECT_EQ(Shown(tree).size(), 54u);
}

}  // namespace
