// Pop-up menus: placement by the alignment values, removal of items before use, the menu
// command to the owner after the menu is gone, keys, and closing without a choice.
#include <gtest/gtest.h>

#include "tests/platform/duilib/kit_fixture.h"

namespace {

using namespace kit_test;

const wchar_t* kMenu = LR"(<Window>
  <Menu width="160">
    <MenuElement name="menu_closeWindow" text="关闭窗口" userdata="1"/>
    <MenuElement name="menu_openAudio" text="打开声音"/>
    <MenuElement name="menu_closeAudio" text="关闭声音"/>
    <MenuElement line="true"/>
    <MenuElement name="menu_fullScreen" text="全屏"/>
    <MenuElement name="menu_takephoto" text="拍照" enabled="false"/>
  </Menu>
</Window>)";

// The owner window: a skin window that records the menu commands it receives.
class Owner : public SkinWindow {
 public:
  Owner() : SkinWindow(LR"(<Window size="400,300"><VerticalLayout bkcolor="#FF203838"/></Window>)") {}
  std::vector<std::wstring> commands;
  std::vector<bool> menuGoneAtCommand;

 protected:
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
    if (uMsg == WM_MENUCLICK) {
      commands.push_back(reinterpret_cast<const MenuCmd*>(wParam)->szName.str());
      menuGoneAtCommand.push_back(CMenuWnd::GetOpenMenu() == nullptr && !::FindWindowW(L"MenuWnd", nullptr));
      bHandled = TRUE;
      return 0;
    }
    return SkinWindow::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
  }
};

RECT MenuRect(CMenuWnd* menu) {
  RECT rc{};
  ::GetWindowRect(menu->GetHWND(), &rc);
  return rc;
}

TEST_F(KitTest, MenuAlignmentValuesPutACornerOnThePoint) {
  Owner owner;
  owner.Open();
  ASSERT_EQ(WM_MENUCLICK, 1145u);
  const POINT pt{800, 500};
  struct Case {
    DWORD align;
    bool leftAtPoint;  // else the right edge is at the point
    bool topAtPoint;   // else the bottom edge is
  };
  for (const Case& c : {Case{6, true, true}, Case{12, false, true}, Case{18, true, false}, Case{24, false, false}}) {
    CMenuWnd* menu = CMenuWnd::CreateMenu(kMenu, pt, &owner.m_PaintManager, c.align);
    ASSERT_NE(menu, nullptr);
    display::test::PumpUntilIdle();
    RECT rc = MenuRect(menu);
    EXPECT_EQ(c.leftAtPoint ? rc.left : rc.right, pt.x) << c.align;
    EXPECT_EQ(c.topAtPoint ? rc.top : rc.bottom, pt.y) << c.align;
    EXPECT_EQ(rc.right - rc.left, 160);
    display::test::PressKey(VK_ESCAPE);
  }
  // Near the screen's corner the menu stays on the screen.
  CMenuWnd* menu = CMenuWnd::CreateMenu(kMenu, POINT{1910, 1075}, &owner.m_PaintManager, 6);
  RECT rc = MenuRect(menu);
  EXPECT_EQ(rc.right, 1920);
  EXPECT_EQ(rc.bottom, 1080);
  EXPECT_TRUE(owner.commands.empty());
}

TEST_F(KitTest, ItemsRemovedByIndexBeforeUseAndTheCommandAfterTheMenuIsGone) {
  Owner owner;
  owner.Open();
  CMenuWnd* menu = CMenuWnd::CreateMenu(kMenu, POINT{300, 200}, &owner.m_PaintManager);
  ASSERT_NE(menu, nullptr);
  CMenuUI* items = menu->GetMenuUI();
  int before = MenuRect(menu).bottom - MenuRect(menu).top;
  // As the live cell does: sound is off, so "close sound" goes; then an index of what is left.
  ASSERT_TRUE(items->RemoveAt(2));
  ASSERT_TRUE(items->RemoveAt(2));
  EXPECT_EQ(items->GetCount(), 4);
  EXPECT_EQ(items->GetItemAt(2)->GetName(), L"menu_fullScreen");
  EXPECT_EQ(before - (MenuRect(menu).bottom - MenuRect(menu).top), 30 + 9);
  display::test::PumpUntilIdle();

  HWND hMenu = menu->GetHWND();
  CControlUI* full = menu->GetManager()->FindControl(L"menu_fullScreen");
  ASSERT_NE(full, nullptr);
  display::test::Click(hMenu, CenterOf(full));
  EXPECT_EQ(owner.commands, (std::vector<std::wstring>{L"menu_fullScreen"}));
  EXPECT_EQ(owner.menuGoneAtCommand, (std::vector<bool>{true}));
  EXPECT_FALSE(::IsWindow(hMenu));
  EXPECT_EQ(CMenuWnd::GetOpenMenu(), nullptr);
}

TEST_F(KitTest, MenuKeysSkipLinesAndDisabledItems) {
  Owner owner;
  owner.Open();
  CMenuWnd* menu = CMenuWnd::CreateMenu(kMenu, POINT{300, 200}, &owner.m_PaintManager);
  ASSERT_NE(menu, nullptr);
  for (int i = 0; i < 4; ++i) display::test::PressKey(VK_DOWN);
  EXPECT_EQ(menu->GetMenuUI()->GetCurSel(), 4);
  display::test::PressKey(VK_DOWN);  // past the disabled last item, round to the first
  EXPECT_EQ(menu->GetMenuUI()->GetCurSel(), 0);
  display::test::PressKey(VK_UP);
  display::test::PressKey(VK_RETURN);
  EXPECT_EQ(owner.commands, (std::vector<std::wstring>{L"menu_fullScreen"}));
}

TEST_F(KitTest, AMenuClosedWithoutAChoiceSendsNothing) {
  Owner owner;
  HWND h = owner.Open();
  // A click on the separator or a disabled item does not choose; a click elsewhere closes.
  CMenuWnd* menu = CMenuWnd::CreateMenu(kMenu, POINT{300, 200}, &owner.m_PaintManager);
  HWND hMenu = menu->GetHWND();
  CMenuUI* items = menu->GetMenuUI();
  display::test::Click(hMenu, CenterOf(items->GetItemAt(3)));
  display::test::Click(hMenu, CenterOf(items->GetItemAt(5)));
  EXPECT_TRUE(::IsWindowVisible(hMenu));
  display::test::Click(h, POINT{20, 20});
  EXPECT_FALSE(::IsWindow(hMenu));
  // A second menu closes the first.
  CMenuWnd* first = CMenuWnd::CreateMenu(kMenu, POINT{300, 200}, &owner.m_PaintManager);
  HWND hFirst = first->GetHWND();
  CMenuWnd* second = CMenuWnd::CreateMenu(kMenu, POINT{320, 220}, &owner.m_PaintManager);
  display::test::PumpUntilIdle();
  EXPECT_FALSE(::IsWindow(hFirst));
  EXPECT_EQ(CMenuWnd::GetOpenMenu(), second);
  // A skin without a menu is refused, and the menu that is open stays open.
  EXPECT_EQ(CMenuWnd::CreateMenu(L"<Window><VerticalLayout/></Window>", POINT{0, 0}, &owner.m_PaintManager), nullptr);
  display::test::PumpUntilIdle();
  EXPECT_EQ(CMenuWnd::GetOpenMenu(), second);
  EXPECT_TRUE(::IsWindowVisible(second->GetHWND()));
  display::test::PressKey(VK_ESCAPE);
  EXPECT_TRUE(owner.commands.empty());
}

}  // namespace
