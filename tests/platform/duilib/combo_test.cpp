// Combo boxes: "itemselect" from SelectItem, the drop list's look, picking by mouse and keys,
// the wheel, closing, and refills from inside the notification.
#include <gtest/gtest.h>

#include "tests/platform/duilib/kit_fixture.h"

namespace {

using namespace kit_test;
using Types = std::vector<std::wstring>;

const wchar_t* kCombo = LR"(<Window size="360,300">
  <VerticalLayout bkcolor="#FF203838" inset="10,10,10,10" childpadding="10">
    <Combo name="combo" height="30" width="200" itemtextcolor="#FFEFFFFF" itemselectedbkcolor="#FF2E8B8B">
      <ListLabelElement name="i0" text="全部区域" height="26"/>
      <ListLabelElement name="i1" text="教学楼" height="26"/>
      <ListLabelElement name="i2" text="办公楼" height="26"/>
      <ListLabelElement name="i3" text="食堂" height="26"/>
    </Combo>
    <Combo name="tinted" height="30" width="200" dropbox="bkcolor=&quot;#FF503020&quot;">
      <ListLabelElement text="甲" height="26"/>
    </Combo>
    <Control/>
  </VerticalLayout>
</Window>)";

struct Select {
  WPARAM now;
  LPARAM old;
  bool operator==(const Select& o) const { return now == o.now && old == o.old; }
};

std::vector<Select> Selects(const SkinWindow& w) {
  std::vector<Select> out;
  for (const auto& n : w.notes)
    if (n.type == L"itemselect") out.push_back({n.wParam, n.lParam});
  return out;
}

TEST_F(KitTest, SelectItemTellsAtOnceAndOnlyOnChange) {
  SkinWindow w(kCombo);
  w.Open();
  auto* combo = w.Find<CComboUI>(L"combo");
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->GetCount(), 4);
  EXPECT_EQ(combo->GetCurSel(), -1);
  EXPECT_EQ(combo->GetText(), L"");

  int selAtNote = -2;
  w.onNotify = [&](TNotifyUI& m) {
    if (m.sType == L"itemselect") selAtNote = combo->GetCurSel();
  };
  EXPECT_TRUE(combo->SelectItem(2));
  // Delivered before SelectItem returned, with the new selection in place.
  EXPECT_EQ(Selects(w), (std::vector<Select>{{2, -1}}));
  EXPECT_EQ(selAtNote, 2);
  EXPECT_EQ(combo->GetText(), L"办公楼");
  combo->SelectItem(2);
  EXPECT_EQ(Selects(w).size(), 1u);

  // A refill selects item 0 again, and says so.
  combo->RemoveAll();
  EXPECT_EQ(combo->GetCurSel(), -1);
  for (const wchar_t* t : {L"全部区域", L"东区"}) {
    auto* item = new CListLabelElementUI;
    item->SetText(t);
    combo->Add(item);
  }
  combo->SelectItem(0);
  EXPECT_EQ(Selects(w), (std::vector<Select>{{2, -1}, {0, -1}}));
  EXPECT_EQ(combo->GetText(), L"全部区域");
}

// A stored value the list does not offer selects nothing, so that reading the box back does not
// turn it into the last item.
TEST_F(KitTest, AnIndexPastTheEndSelectsNothing) {
  SkinWindow w(kCombo);
  w.Open();
  auto* combo = w.Find<CComboUI>(L"combo");
  ASSERT_EQ(combo->GetCount(), 4);
  combo->SelectItem(1);
  w.notes.clear();
  for (int index : {4, 9}) {
    EXPECT_FALSE(combo->SelectItem(index, false)) << index;
    EXPECT_EQ(combo->GetCurSel(), -1) << index;
    EXPECT_EQ(combo->GetText(), L"") << index;
  }
  EXPECT_TRUE(Selects(w).empty());
}

TEST_F(KitTest, ARefillInsideItsOwnItemSelectIsSafe) {
  SkinWindow w(kCombo);
  w.Open();
  auto* combo = w.Find<CComboUI>(L"combo");
  int refills = 0;
  w.onNotify = [&](TNotifyUI& m) {
    if (m.sType != L"itemselect" || refills > 0) return;
    ++refills;
    combo->RemoveAll();
    for (int i = 0; i < 3; ++i) {
      auto* item = new CListLabelElementUI;
      item->SetText(std::to_wstring(i).c_str());
      combo->Add(item);
    }
    combo->SelectItem(0);
  };
  combo->SelectItem(3);
  display::test::PumpUntilIdle();
  EXPECT_EQ(combo->GetCount(), 3);
  EXPECT_EQ(combo->GetCurSel(), 0);
  EXPECT_EQ(combo->GetText(), L"0");
  EXPECT_EQ(Selects(w), (std::vector<Select>{{3, -1}, {0, -1}}));
}

TEST_F(KitTest, TheDropListOpensUnderTheBoxAndPicksByMouse) {
  SkinWindow w(kCombo);
  HWND h = w.Open();
  auto* combo = w.Find<CComboUI>(L"combo");
  combo->SelectItem(1);
  w.notes.clear();
  Click(h, combo);
  ASSERT_TRUE(combo->IsDropped());
  HWND drop = combo->GetDropWindow();
  ASSERT_TRUE(::IsWindowVisible(drop));
  EXPECT_EQ(w.Types(L"combo"), (Types{L"dropdown"}));
  RECT rcDrop, rcBox = combo->GetPos();
  ::GetWindowRect(drop, &rcDrop);
  POINT below = ToScreen(h, POINT{rcBox.left, rcBox.bottom});
  EXPECT_EQ(rcDrop.left, below.x);
  EXPECT_EQ(rcDrop.top, below.y);
  EXPECT_EQ(rcDrop.right - rcDrop.left, rcBox.right - rcBox.left);
  EXPECT_EQ(rcDrop.bottom - rcDrop.top, 4 * 26 + 2);  // the items and the list's inset
  // The program's dark list, with the selected item marked.
  display::test::PumpUntilIdle();
  EXPECT_EQ(display::test::PixelAt(drop, 5, 26 * 3 + 5), 0xFF233D3Du);
  EXPECT_EQ(display::test::PixelAt(drop, 5, 26 * 1 + 5), 0xFF2E8B8Bu);

  // A press on item 2 selects it at once; the list closes and the items are the combo's again.
  CControlUI* item2 = w.Find(L"i2");
  display::test::Click(drop, CenterOf(item2));
  EXPECT_EQ(Selects(w), (std::vector<Select>{{2, 1}}));
  EXPECT_FALSE(combo->IsDropped());
  display::test::PumpUntilIdle();
  EXPECT_FALSE(::IsWindow(drop));
  EXPECT_EQ(item2->GetManager(), &w.m_PaintManager);
  EXPECT_EQ(item2->GetParent(), combo);
  EXPECT_EQ(combo->GetText(), L"办公楼");
  EXPECT_EQ(w.Find(L"i2"), item2);
}

TEST_F(KitTest, DropBoxAttributesComeAfterTheProgramsLook) {
  SkinWindow w(kCombo);
  HWND h = w.Open();
  auto* tinted = w.Find<CComboUI>(L"tinted");
  Click(h, tinted);
  HWND drop = tinted->GetDropWindow();
  ASSERT_NE(drop, nullptr);
  display::test::PumpUntilIdle();
  RECT rc;
  ::GetClientRect(drop, &rc);
  // The list's own items have no background: the drop box colour shows through them.
  EXPECT_EQ(display::test::PixelAt(drop, rc.right / 2, rc.bottom / 2), 0xFF503020u);
}

TEST_F(KitTest, TheDropListsScrollBarTakesTheProcesssImages) {
  struct Case { const wchar_t *bk, *thumb; } cases[] = {{L"", L""}, {L"bar/bk.png", L"bar/thumb.png"}};
  for (const Case& c : cases) {
    CComboUI::SetDropScrollBarImages(c.bk, c.thumb);
    SkinWindow w(kCombo);
    HWND h = w.Open();
    auto* combo = w.Find<CComboUI>(L"combo");
    Click(h, combo);
    ASSERT_TRUE(combo->IsDropped());
    auto* list = static_cast<CContainerUI*>(CPaintManagerUI::FromWindow(combo->GetDropWindow())->GetRoot());
    ASSERT_NE(list->GetVerticalScrollBar(), nullptr);
    EXPECT_STREQ(list->GetVerticalScrollBar()->GetBkNormalImage(), c.bk);
    EXPECT_STREQ(list->GetVerticalScrollBar()->GetThumbNormalImage(), c.thumb);
    combo->CloseDropList();
  }
  CComboUI::SetDropScrollBarImages(nullptr, nullptr);
}

TEST_F(KitTest, KeysAndTheWheelMoveTheSelection) {
  SkinWindow w(kCombo);
  HWND h = w.Open();
  auto* combo = w.Find<CComboUI>(L"combo");
  combo->SetFocus();
  display::test::PressKey(VK_DOWN);  // nothing selected: the first item
  display::test::PressKey(VK_DOWN);
  display::test::PressKey(VK_END);
  display::test::PressKey(VK_DOWN);  // the last already: nothing
  display::test::PressKey(VK_UP);
  EXPECT_EQ(Selects(w), (std::vector<Select>{{0, -1}, {1, 0}, {3, 1}, {2, 3}}));
  w.notes.clear();
  Wheel(h, CenterOf(combo), -1);  // up
  Wheel(h, CenterOf(combo), 2);   // down, down
  EXPECT_EQ(Selects(w), (std::vector<Select>{{1, 2}, {2, 1}, {3, 2}}));

  // In the open list the keys move the selection; Escape puts back the one it opened with.
  w.notes.clear();
  display::test::PressKey(VK_F1 + 3);  // F4
  ASSERT_TRUE(combo->IsDropped());
  display::test::PressKey(VK_UP);
  display::test::PressKey(VK_UP);
  EXPECT_EQ(combo->GetCurSel(), 1);
  display::test::PressKey(VK_ESCAPE);
  EXPECT_FALSE(combo->IsDropped());
  EXPECT_EQ(combo->GetCurSel(), 3);
  EXPECT_EQ(Selects(w), (std::vector<Select>{{2, 3}, {1, 2}, {3, 1}}));
  // Return keeps what the keys chose.
  display::test::PressKey(VK_F1 + 3);
  display::test::PressKey(VK_HOME);
  display::test::PressKey(VK_RETURN);
  EXPECT_FALSE(combo->IsDropped());
  EXPECT_EQ(combo->GetCurSel(), 0);
}

TEST_F(KitTest, TheDropListClosesWhenItLosesActivation) {
  SkinWindow w(kCombo);
  HWND h = w.Open();
  auto* combo = w.Find<CComboUI>(L"combo");
  // A press elsewhere in the window: closed, nothing chosen.
  Click(h, combo);
  ASSERT_TRUE(combo->IsDropped());
  display::test::Click(h, POINT{300, 250});
  EXPECT_FALSE(combo->IsDropped());
  EXPECT_TRUE(Selects(w).empty());
  // A press on the box itself while open closes the list and does not open it again.
  display::test::AdvanceClock(1000);
  Click(h, combo);
  ASSERT_TRUE(combo->IsDropped());
  display::test::AdvanceClock(1000);
  Click(h, combo);
  EXPECT_FALSE(combo->IsDropped());
  display::test::PumpUntilIdle();
  EXPECT_EQ(combo->GetCount(), 4);
  EXPECT_EQ(w.Find(L"i3")->GetParent(), combo);
}

TEST_F(KitTest, AComboOnAHiddenPageStillSelects) {
  SkinWindow w(LR"(<Window size="300,200"><TabLayout name="tabs">
      <VerticalLayout name="page0"/>
      <VerticalLayout name="page1"><Combo name="combo"><ListLabelElement text="a"/></Combo></VerticalLayout>
    </TabLayout></Window>)");
  w.Open();
  auto* combo = w.Find<CComboUI>(L"combo");
  ASSERT_FALSE(combo->IsVisible());
  EXPECT_TRUE(combo->SelectItem(0));
  EXPECT_EQ(Selects(w), (std::vector<Select>{{0, -1}}));
  EXPECT_EQ(combo->GetText(), L"a");
}

}  // namespace
