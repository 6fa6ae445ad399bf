// The order of notifications windows rely on, driven through injected input.
#include <gtest/gtest.h>

#include "tests/platform/duilib/kit_fixture.h"

namespace {

using namespace kit_test;
using Types = std::vector<std::wstring>;

const wchar_t* kButtons = LR"(<Window size="300,200">
  <VerticalLayout bkcolor="#FF203838">
    <Button name="btn" text="按住" height="40" width="120"/>
    <Button name="off" text="关" height="40" width="120" enabled="false"/>
    <Control/>
  </VerticalLayout>
</Window>)";

TEST_F(KitTest, ButtonReportsPressDragAndRelease) {
  SkinWindow w(kButtons);
  HWND h = w.Open();
  auto* btn = w.Find<CButtonUI>(L"btn");
  ASSERT_NE(btn, nullptr);
  POINT inside = CenterOf(btn);
  MouseDown(h, inside);
  EXPECT_TRUE(btn->GetButtonState() & UISTATE_PUSHED);
  MouseMoveTo(h, POINT{inside.x + 5, inside.y});
  MouseUp(h, POINT{inside.x + 5, inside.y});
  EXPECT_EQ(w.Types(L"btn"), (Types{L"BtnDown", L"BtnMove", L"click", L"BtnUp"}));

  // Out of the button before the release: no click, and the move clears "pushed".
  w.notes.clear();
  MouseDown(h, inside);
  MouseMoveTo(h, POINT{inside.x, 150});
  EXPECT_FALSE(btn->GetButtonState() & UISTATE_PUSHED);
  EXPECT_TRUE(btn->GetButtonState() & UISTATE_CAPTURED);
  MouseUp(h, POINT{inside.x, 150});
  EXPECT_EQ(w.Types(L"btn"), (Types{L"BtnDown", L"BtnMove", L"BtnUp"}));
  EXPECT_EQ(btn->GetButtonState() & (UISTATE_PUSHED | UISTATE_CAPTURED), 0u);

  // A disabled button sends nothing at all.
  w.notes.clear();
  Click(h, w.Find(L"off"));
  EXPECT_TRUE(w.Types(L"off").empty());
}

TEST_F(KitTest, SpaceAndReturnClickTheFocusedButton) {
  SkinWindow w(kButtons);
  HWND h = w.Open();
  (void)h;
  w.Find(L"btn")->SetFocus();
  display::test::PressKey(VK_SPACE);
  display::test::PressKey(VK_RETURN);
  EXPECT_EQ(w.Types(L"btn"), (Types{L"click", L"click"}));
}

}  // namespace

namespace {

const wchar_t* kOptions = LR"(<Window size="400,200">
  <VerticalLayout>
    <HorizontalLayout height="40">
      <Option name="a" text="A" group="g" selected="true"/>
      <Option name="b" text="B" group="g"/>
      <Option name="c" text="C" group="g"/>
    </HorizontalLayout>
    <CheckBox name="chk" text="auto" height="30"/>
    <Control/>
  </VerticalLayout>
</Window>)";

TEST_F(KitTest, OptionsInAGroup) {
  SkinWindow w(kOptions);
  bool selectedDuringClick = true;
  w.onNotify = [&](TNotifyUI& m) {
    if (m.sType == L"click") selectedDuringClick = static_cast<COptionUI*>(m.pSender)->IsSelected();
  };
  HWND h = w.Open();
  auto* a = w.Find<COptionUI>(L"a");
  auto* b = w.Find<COptionUI>(L"b");
  ASSERT_TRUE(a->IsSelected());

  Click(h, b);
  // "click" came while b was not selected yet; only b, which became selected, reports it.
  EXPECT_FALSE(selectedDuringClick);
  EXPECT_TRUE(b->IsSelected());
  EXPECT_FALSE(a->IsSelected());
  std::vector<std::pair<std::wstring, std::wstring>> seen;
  for (auto& n : w.notes)
    if (n.type == L"click" || n.type == L"selectchanged") seen.push_back({n.type, n.sender});
  EXPECT_EQ(seen, (std::vector<std::pair<std::wstring, std::wstring>>{{L"click", L"b"}, {L"selectchanged", L"b"}}));

  // A click on the selected option keeps it selected and changes nothing.
  w.notes.clear();
  Click(h, b);
  EXPECT_TRUE(b->IsSelected());
  EXPECT_EQ(w.Types(L"b"), (Types{L"BtnDown", L"click", L"BtnUp"}));

  // Selecting from code sends the same notification, for the new one only.
  w.notes.clear();
  w.Find<COptionUI>(L"c")->Selected(true);
  EXPECT_EQ(w.Types(), (Types{L"selectchanged"}));
  EXPECT_EQ(w.notes.back().sender, L"c");
  EXPECT_FALSE(b->IsSelected());
}

TEST_F(KitTest, CheckBoxFlipsAfterItsClick) {
  SkinWindow w(kOptions);
  std::vector<bool> stateAtClick;
  w.onNotify = [&](TNotifyUI& m) {
    if (m.sType == L"click") stateAtClick.push_back(static_cast<CCheckBoxUI*>(m.pSender)->GetCheck());
  };
  HWND h = w.Open();
  auto* chk = w.Find<CCheckBoxUI>(L"chk");
  Click(h, chk);
  Click(h, chk);
  EXPECT_EQ(stateAtClick, (std::vector<bool>{false, true}));
  EXPECT_FALSE(chk->GetCheck());
  EXPECT_EQ(w.Types(L"chk"),
            (Types{L"BtnDown", L"click", L"selectchanged", L"BtnUp", L"BtnDown", L"click", L"selectchanged", L"BtnUp"}));
}

TEST_F(KitTest, NothingIsSentBeforeAControlIsInAWindow) {
  SkinWindow w(kOptions);
  w.Open();
  auto* extra = new COptionUI;
  extra->SetName(L"extra");
  extra->SetGroup(L"g");
  extra->Selected(true);
  auto* row = static_cast<CHorizontalLayoutUI*>(w.Find(L"a")->GetParent());
  row->Add(extra);
  display::test::PumpUntilIdle();
  EXPECT_TRUE(w.Types().empty());
  EXPECT_TRUE(extra->IsSelected());
  // Once in the window it takes part in the group.
  w.Find<COptionUI>(L"b")->Selected(true);
  EXPECT_FALSE(extra->IsSelected());
  EXPECT_EQ(w.Types(), (Types{L"selectchanged"}));
}

// A control that counts its deletions.
class Counted : public CButtonUI {
 public:
  explicit Counted(int* deleted) : deleted_(deleted) {}
  ~Counted() override { ++*deleted_; }

 private:
  int* deleted_;
};

const wchar_t* kRows = LR"(<Window size="300,300">
  <VerticalLayout name="list">
    <HorizontalLayout name="row" height="40"><Counted name="del" text="删除"/></HorizontalLayout>
    <Control/>
  </VerticalLayout>
</Window>)";

TEST_F(KitTest, AsyncNotificationsAndRemovalWaitForTheCurrentMessage) {
  SkinWindow w(kRows);
  int deleted = 0;
  w.onCreateControl = [&](LPCTSTR cls) -> CControlUI* {
    return std::wstring(cls) == L"Counted" ? new Counted(&deleted) : nullptr;
  };
  int deletedAtLater = -1;
  w.onNotify = [&](TNotifyUI& m) {
    if (m.sType == L"click" && m.pSender->GetName() == L"del") {
      // The row goes while its button's own click runs; a notification is queued for later.
      w.m_PaintManager.SendNotify(m.pSender, L"later", 7, 0, true);
      auto* list = w.Find<CVerticalLayoutUI>(L"list");
      list->Remove(w.Find(L"row"));
      EXPECT_EQ(deleted, 0);
    }
    if (m.sType == L"later") deletedAtLater = deleted;
  };
  HWND h = w.Open();
  Click(h, w.Find(L"del"));
  // The button finished its release (BtnUp) before the queued notification, and it was
  // deleted only after that notification.
  EXPECT_EQ(w.Types(L"del"), (Types{L"BtnDown", L"click", L"BtnUp", L"later"}));
  EXPECT_EQ(deletedAtLater, 0);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(w.Find(L"row"), nullptr);
  EXPECT_EQ(w.Find(L"del"), nullptr);
}

TEST_F(KitTest, AsyncNotificationOfADeletedControlIsDropped) {
  SkinWindow w(kRows);
  int deleted = 0;
  w.onCreateControl = [&](LPCTSTR cls) -> CControlUI* {
    return std::wstring(cls) == L"Counted" ? new Counted(&deleted) : nullptr;
  };
  w.Open();
  auto* row = w.Find<CHorizontalLayoutUI>(L"row");
  w.m_PaintManager.SendNotify(w.Find(L"del"), L"late", 0, 0, true);
  // Removed without delay (outside any message of the window): deleted at once.
  row->SetDelayedDestroy(false);
  row->Remove(w.Find(L"del"));
  EXPECT_EQ(deleted, 1);
  display::test::PumpUntilIdle();
  EXPECT_TRUE(w.Types().empty());
}

}  // namespace

namespace {

// A row that records the presses it is handed.
class Row : public CHorizontalLayoutUI {
 public:
  std::vector<std::wstring> presses;
  void DoEvent(TEventUI& event) override {
    if (event.Type == UIEVENT_BUTTONDOWN) presses.push_back(event.pSender ? event.pSender->GetName().str() : L"");
    CHorizontalLayoutUI::DoEvent(event);
  }
};

TEST_F(KitTest, APressOnAButtonAlsoReachesItsRow) {
  SkinWindow w(LR"(<Window size="300,100"><VerticalLayout>
      <Row name="row" height="40"><Label name="cell" text="行"/><Button name="edit" width="60" text="编辑"/></Row>
      <Control/></VerticalLayout></Window>)");
  Row* row = nullptr;
  w.onCreateControl = [&](LPCTSTR cls) -> CControlUI* {
    if (std::wstring(cls) != L"Row") return nullptr;
    row = new Row;
    return row;
  };
  HWND h = w.Open();
  ASSERT_NE(row, nullptr);
  Click(h, w.Find(L"edit"));
  Click(h, w.Find(L"cell"));
  EXPECT_EQ(row->presses, (std::vector<std::wstring>{L"edit", L"cell"}));
  EXPECT_EQ(w.Types(L"edit"), (Types{L"BtnDown", L"click", L"BtnUp"}));
}

TEST_F(KitTest, SliderReportsTheValueOnRelease) {
  SkinWindow w(LR"(<Window size="300,100"><VerticalLayout>
      <Slider name="pos" height="20" width="210" min="0" max="100" value="0" thumbsize="10,10" step="5"/>
      <Control/></VerticalLayout></Window>)");
  HWND h = w.Open();
  auto* slider = w.Find<CSliderUI>(L"pos");
  RECT thumb = slider->GetThumbRect();
  POINT grab{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
  MouseDown(h, grab);
  MouseMoveTo(h, POINT{grab.x + 100, grab.y});
  EXPECT_EQ(slider->GetValue(), 50);
  EXPECT_TRUE(w.Types(L"pos").empty());
  MouseUp(h, POINT{grab.x + 100, grab.y});
  EXPECT_EQ(w.Types(L"pos"), (Types{L"valuechanged"}));
  EXPECT_EQ(slider->GetValue(), 50);
  Wheel(h, CenterOf(slider), -2);  // two notches up
  EXPECT_EQ(slider->GetValue(), 60);
  // Past the end of the rail: the maximum.
  w.notes.clear();
  display::test::Click(h, POINT{slider->GetPos().right - 1, grab.y});
  EXPECT_EQ(slider->GetValue(), 100);
  EXPECT_EQ(w.Types(L"pos"), (Types{L"valuechanged"}));
}

}  // namespace
