// Lists driven through injected input: selection by mouse and keys, rows holding controls, the
// columns rows follow, the item look, double clicks and the many-row body.
#include <gtest/gtest.h>

#include "tests/platform/duilib/kit_fixture.h"

namespace {

using namespace kit_test;
using Types = std::vector<std::wstring>;

// (type, sender) of the notifications about items, in order.
std::vector<std::pair<std::wstring, std::wstring>> ItemNotes(const SkinWindow& w) {
  std::vector<std::pair<std::wstring, std::wstring>> out;
  for (const auto& n : w.notes) {
    if (n.type == L"setfocus" || n.type == L"killfocus" || n.type == L"windowinit" || n.type == L"scroll") continue;
    out.push_back({n.type, n.sender});
  }
  return out;
}

const wchar_t* kList = LR"(<Window size="420,260">
  <VerticalLayout bkcolor="#FF203838">
    <List name="list" height="200" bkcolor="#FF102020" itembkcolor="#FF182C2C" itemselectedbkcolor="#FF2E8B8B"
          itemhotbkcolor="#FF3A5A5A" itemlinecolor="#FF405050" itemtextcolor="#FFE0E0E0" vscrollbar="true">
      <ListHeader height="24">
        <ListHeaderItem name="h0" text="名称" width="120"/>
        <ListHeaderItem name="h1" text="地址" width="160"/>
        <ListHeaderItem name="h2" text="操作"/>
      </ListHeader>
      <ListTextElement name="r0" height="30"/>
      <ListLabelElement name="r1" text="第二行" height="30"/>
      <ListContainerElement name="r2" height="30">
        <Label name="c0" text="一"/>
        <Label name="c1" text="二"/>
        <HorizontalLayout name="c2"><Button name="del" text="删除" width="60"/></HorizontalLayout>
      </ListContainerElement>
      <ListLabelElement name="r3" text="第四行" height="30"/>
    </List>
    <Control/>
  </VerticalLayout>
</Window>)";

TEST_F(KitTest, ListSelectsRowsByMouseAndKeys) {
  SkinWindow w(kList);
  HWND h = w.Open();
  auto* list = w.Find<CListUI>(L"list");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 4);
  EXPECT_EQ(list->GetHeader()->GetCount(), 3);

  Click(h, w.Find(L"r1"));
  EXPECT_EQ(list->GetCurSel(), 1);
  ASSERT_EQ(w.notes.back().type, L"itemselect");
  EXPECT_EQ(w.notes.back().wParam, 1u);
  EXPECT_EQ(static_cast<int>(w.notes.back().lParam), -1);
  // The same row again (later than a double click): no new selection.
  display::test::AdvanceClock(1000);
  w.notes.clear();
  Click(h, w.Find(L"r1"));
  EXPECT_EQ(ItemNotes(w), (std::vector<std::pair<std::wstring, std::wstring>>{{L"itemclick", L"r1"}}));

  // Keys go from the focused row to the list.
  w.notes.clear();
  display::test::PressKey(VK_DOWN);
  display::test::PressKey(VK_DOWN);
  display::test::PressKey(VK_DOWN);  // already the last row: nothing
  display::test::PressKey(VK_HOME);
  EXPECT_EQ(w.Types(L"list"), (Types{L"itemselect", L"itemselect", L"itemselect"}));
  EXPECT_EQ(list->GetCurSel(), 0);
  display::test::PressKey(VK_END);
  EXPECT_EQ(list->GetCurSel(), 3);
  EXPECT_TRUE(static_cast<CListLabelElementUI*>(w.Find(L"r3"))->IsSelected());
  EXPECT_FALSE(static_cast<CListLabelElementUI*>(w.Find(L"r1"))->IsSelected());
}

TEST_F(KitTest, AButtonInARowSelectsTheRowWithItsOwnPress) {
  SkinWindow w(kList);
  HWND h = w.Open();
  auto* list = w.Find<CListUI>(L"list");
  Click(h, w.Find(L"del"));
  EXPECT_EQ(list->GetCurSel(), 2);
  EXPECT_EQ(ItemNotes(w), (std::vector<std::pair<std::wstring, std::wstring>>{{L"BtnDown", L"del"},
                                                                                {L"itemclick", L"r2"},
                                                                                {L"itemselect", L"list"},
                                                                                {L"click", L"del"},
                                                                                {L"BtnUp", L"del"}}));
}

TEST_F(KitTest, RowCellsAndTextsFollowTheColumns) {
  SkinWindow w(kList);
  w.Open();
  auto* list = w.Find<CListUI>(L"list");
  TListInfoUI* info = list->GetListInfo();
  ASSERT_EQ(info->nColumns, 3);
  for (int i = 0; i < 3; ++i) {
    RECT head = list->GetHeader()->GetItemAt(i)->GetPos();
    RECT cell = w.Find(i == 0 ? L"c0" : i == 1 ? L"c1" : L"c2")->GetPos();
    EXPECT_EQ(cell.left, head.left) << i;
    EXPECT_EQ(cell.right, head.right) << i;
    EXPECT_EQ(info->rcColumn[static_cast<size_t>(i)].left, head.left);
  }
  EXPECT_EQ(w.Find(L"h0")->GetPos().right - w.Find(L"h0")->GetPos().left, 120);
  // A column that changes width takes its cells along.
  w.Find(L"h0")->SetFixedWidth(80);
  display::test::PumpUntilIdle();
  EXPECT_EQ(w.Find(L"c1")->GetPos().left, w.Find(L"h1")->GetPos().left);
  EXPECT_EQ(w.Find(L"c0")->GetPos().right - w.Find(L"c0")->GetPos().left, 80);

  auto* text = w.Find<CListTextElementUI>(L"r0");
  text->SetText(1, L"10.0.0.7");
  EXPECT_EQ(text->GetText(1), L"10.0.0.7");
  EXPECT_EQ(text->GetText(5), L"");
}

TEST_F(KitTest, RowsAreDrawnForTheirState) {
  SkinWindow w(kList);
  HWND h = w.Open();
  auto* list = w.Find<CListUI>(L"list");
  list->SelectItem(1);
  POINT del = CenterOf(w.Find(L"del"));
  // The pointer over the button of row 2 keeps the whole row hot.
  display::test::MoveMouse(h, del);
  EXPECT_EQ(list->GetHotItem(), w.Find(L"r2"));
  auto pixelAt = [&](const wchar_t* row, int dx) {
    const RECT& r = w.Find(row)->GetPos();
    return display::test::PixelAt(h, r.left + dx, r.top + 3);
  };
  EXPECT_EQ(pixelAt(L"r1", 300), 0xFF2E8B8Bu);  // selected
  EXPECT_EQ(pixelAt(L"r2", 2), 0xFF3A5A5Au);    // hot
  EXPECT_EQ(pixelAt(L"r3", 300), 0xFF182C2Cu);  // normal
  const RECT& r3 = w.Find(L"r3")->GetPos();
  EXPECT_EQ(display::test::PixelAt(h, r3.left + 300, r3.bottom - 1), 0xFF405050u);  // row line
  // Leaving the list clears the hot row.
  display::test::MoveMouse(h, POINT{10, 240});
  EXPECT_EQ(list->GetHotItem(), nullptr);
  EXPECT_EQ(pixelAt(L"r2", 2), 0xFF182C2Cu);
}

// A row that reports double clicks itself, queued after the current message.
class QueuedDblClickRow : public CListContainerElementUI {
 public:
  void DoEvent(TEventUI& event) override {
    if (event.Type == UIEVENT_DBLCLICK && m_pManager) m_pManager->SendNotify(event.pSender, L"dbclick", 0, 0, true);
    CListContainerElementUI::DoEvent(event);
  }
};

TEST_F(KitTest, DoubleClickActivatesARowAndQueuedNotesFollow) {
  SkinWindow w(LR"(<Window size="300,200"><VerticalLayout>
      <List name="list"><ListHeader><ListHeaderItem text="a" width="100"/><ListHeaderItem text="b"/></ListHeader></List>
    </VerticalLayout></Window>)");
  HWND h = w.Open();
  auto* list = w.Find<CListUI>(L"list");
  // Rows built at run time: one cell per column, a label in each cell.
  for (int i = 0; i < 2; ++i) {
    auto* row = new QueuedDblClickRow;
    row->SetFixedHeight(40);
    for (int c = 0; c < list->GetHeader()->GetCount(); ++c) {
      auto* cell = new CHorizontalLayoutUI;
      auto* label = new CLabelUI;
      label->SetName((L"cell" + std::to_wstring(i) + std::to_wstring(c)).c_str());
      label->SetText(L"x");
      cell->Add(label);
      row->Add(cell);
    }
    ASSERT_TRUE(list->AddAt(row, i));
  }
  QueuedDblClickRow refused;  // a refused row stays the caller's
  EXPECT_FALSE(list->AddAt(&refused, 5));  // past the end
  display::test::PumpUntilIdle();

  CControlUI* target = w.Find(L"cell11");
  CControlUI* sender = nullptr;
  w.onNotify = [&](TNotifyUI& m) {
    if (m.sType == L"dbclick") sender = m.pSender;
  };
  display::test::DoubleClick(h, CenterOf(target));
  Types order;
  for (const auto& n : w.notes) {
    if (n.type != L"setfocus" && n.type != L"killfocus" && n.type != L"windowinit") order.push_back(n.type);
  }
  EXPECT_EQ(order, (Types{L"itemclick", L"itemselect", L"itemactivate", L"itemdbclick", L"dbclick"}));
  // The queued note keeps the control that was clicked; the list is its fourth ancestor.
  ASSERT_EQ(sender, target);
  EXPECT_EQ(sender->GetParent()->GetParent()->GetParent()->GetParent(), list);
  EXPECT_EQ(list->GetCurSel(), 1);

  w.notes.clear();
  display::test::PressKey(VK_RETURN);
  EXPECT_EQ(w.Types(), (Types{L"itemactivate"}));
}

TEST_F(KitTest, IndexesAndSelectionFollowInsertsAndRemovals) {
  SkinWindow w(kList);
  w.Open();
  auto* list = w.Find<CListUI>(L"list");
  list->SelectItem(2);
  auto* added = new CListLabelElementUI;
  ASSERT_TRUE(list->AddAt(added, 0));
  EXPECT_EQ(list->GetCurSel(), 3);
  EXPECT_EQ(list->GetItemAt(3), w.Find(L"r2"));
  for (int i = 0; i < list->GetCount(); ++i) {
    auto* item = static_cast<IListItemUI*>(list->GetItemAt(i)->GetInterface(DUI_CTR_LISTITEM));
    EXPECT_EQ(item->GetIndex(), i);
  }
  EXPECT_TRUE(list->Remove(added));
  EXPECT_EQ(list->GetCurSel(), 2);
  w.notes.clear();
  EXPECT_TRUE(list->RemoveAt(2));  // the selected row
  EXPECT_EQ(list->GetCurSel(), -1);
  EXPECT_TRUE(w.Types().empty());
  EXPECT_EQ(list->GetCount(), 3);
  list->RemoveAll();
  display::test::PumpUntilIdle();
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(w.Find(L"r1"), nullptr);
}

TEST_F(KitTest, AListOfManyRowsPlacesOnlyTheRowsInView) {
  SkinWindow w(LR"(<Window size="300,330"><VerticalLayout>
      <List name="list" vscrollbar="true" itemselectedbkcolor="#FF2E8B8B"/>
    </VerticalLayout></Window>)");
  HWND h = w.Open();
  auto* list = w.Find<CListUI>(L"list");
  constexpr int kRows = 5000;
  for (int i = 0; i < kRows; ++i) {
    auto* row = new CListLabelElementUI;
    row->SetFixedHeight(20);
    row->SetText(std::to_wstring(i).c_str());
    list->Add(row);
  }
  display::test::PumpUntilIdle();
  CListBodyUI* body = list->GetList();
  EXPECT_EQ(body->GetFirstPlaced(), 0);
  EXPECT_LE(body->GetLastPlaced(), 20);
  EXPECT_TRUE(::IsRectEmpty(&list->GetItemAt(4000)->GetPos()));
  EXPECT_EQ(list->GetScrollRange().cy, kRows * 20 - (body->GetPos().bottom - body->GetPos().top));

  // Three notches of the wheel, then a click lands on the row under the pointer.
  POINT mid{100, 100};
  Wheel(h, mid, 3);
  int pos = list->GetScrollPos().cy;
  EXPECT_GT(pos, 0);
  int expected = (mid.y - body->GetPos().top + pos) / 20;
  display::test::Click(h, mid);
  EXPECT_EQ(list->GetCurSel(), expected);

  // End goes to the last row, which comes into view.
  display::test::PressKey(VK_END);
  EXPECT_EQ(list->GetCurSel(), kRows - 1);
  display::test::PumpUntilIdle();
  RECT last = list->GetItemAt(kRows - 1)->GetPos();
  EXPECT_LE(last.bottom, body->GetPos().bottom);
  EXPECT_GE(body->GetFirstPlaced(), kRows - 20);
  EXPECT_EQ(display::test::PixelAt(h, last.left + 150, last.top + 2), 0xFF2E8B8Bu);
  // A row that left the view was taken along: the first one sits above it.
  EXPECT_LT(list->GetItemAt(0)->GetPos().bottom, body->GetPos().top);

  list->RemoveAll();
  display::test::PumpUntilIdle();
  EXPECT_EQ(list->GetScrollPos().cy, 0);
  EXPECT_EQ(list->GetCurSel(), -1);
}

TEST_F(KitTest, AListOnAHiddenPageSelectsAndShowsTheRowLater) {
  SkinWindow w(LR"(<Window size="300,200"><TabLayout name="tabs">
      <VerticalLayout name="page0"/>
      <List name="list" vscrollbar="true"/>
    </TabLayout></Window>)");
  w.Open();
  auto* list = w.Find<CListUI>(L"list");
  for (int i = 0; i < 60; ++i) {
    auto* row = new CListLabelElementUI;
    row->SetFixedHeight(20);
    list->Add(row);
  }
  EXPECT_TRUE(list->SelectItem(40));
  EXPECT_EQ(w.Types(L"list"), (Types{L"itemselect"}));
  w.Find<CTabLayoutUI>(L"tabs")->SelectItem(1);
  display::test::PumpUntilIdle();
  RECT row = list->GetItemAt(40)->GetPos();
  EXPECT_GE(row.top, list->GetPos().top);
  EXPECT_LE(row.bottom, list->GetPos().bottom);
  // Without header items the header takes no room.
  EXPECT_EQ(list->GetList()->GetPos().top, list->GetPos().top);
}

}  // namespace
