// Scrolling a long list of controls with the wheel, the thumb, the arrows and the rail.
#include <gtest/gtest.h>

#include "tests/platform/duilib/kit_fixture.h"

namespace {

using namespace kit_test;
namespace t = display::test;

// 30 rows of 40 pixels in a 200-pixel view: 1000 pixels to scroll.
std::wstring LongList() {
  std::wstring rows;
  for (int i = 0; i < 30; ++i) rows += L"<Button name=\"row" + std::to_wstring(i) + L"\" height=\"40\"/>";
  return L"<Window size=\"300,200\"><VerticalLayout name=\"list\" vscrollbar=\"true\" scrollstepsize=\"40\">" + rows +
         L"</VerticalLayout></Window>";
}

TEST_F(KitTest, WheelScrollsAndClicksFollowTheContent) {
  SkinWindow w(LongList());
  HWND h = w.Open();
  auto* list = w.Find<CVerticalLayoutUI>(L"list");
  CScrollBarUI* bar = list->GetVerticalScrollBar();
  ASSERT_TRUE(bar->IsVisible());
  EXPECT_EQ(list->GetScrollRange().cy, 1000);
  Wheel(h, POINT{100, 100}, 3);
  EXPECT_EQ(list->GetScrollPos().cy, 120);
  EXPECT_EQ(w.Find(L"row3")->GetPos().top, 0);
  // The pointer now rests on row 5 (pixels 200..240 of the content).
  t::Click(h, POINT{100, 90});
  EXPECT_EQ(w.Types(L"row5"), (std::vector<std::wstring>{L"BtnDown", L"click", L"BtnUp"}));
  Wheel(h, POINT{100, 100}, -10);
  EXPECT_EQ(list->GetScrollPos().cy, 0);
}

TEST_F(KitTest, ThumbArrowsAndRail) {
  SkinWindow w(LongList());
  HWND h = w.Open();
  auto* list = w.Find<CVerticalLayoutUI>(L"list");
  CScrollBarUI* bar = list->GetVerticalScrollBar();
  // The thumb dragged to the bottom reaches the end.
  RECT thumb = bar->GetThumbRect();
  POINT grab{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
  MouseDown(h, grab);
  MouseMoveTo(h, POINT{grab.x, grab.y + 60});
  int mid = list->GetScrollPos().cy;
  EXPECT_GT(mid, 0);
  EXPECT_LT(mid, 1000);
  MouseMoveTo(h, POINT{grab.x, 400});
  MouseUp(h, POINT{grab.x, 400});
  EXPECT_EQ(list->GetScrollPos().cy, 1000);

  // The up arrow steps a line; held, it repeats after a short delay.
  RECT up = bar->GetButton1Rect();
  POINT arrow{(up.left + up.right) / 2, (up.top + up.bottom) / 2};
  MouseDown(h, arrow);
  EXPECT_EQ(list->GetScrollPos().cy, 960);
  t::AdvanceClock(300);
  EXPECT_EQ(list->GetScrollPos().cy, 960);
  t::AdvanceClock(300);
  int held = list->GetScrollPos().cy;
  EXPECT_LT(held, 960);
  MouseUp(h, arrow);
  t::AdvanceClock(500);
  EXPECT_EQ(list->GetScrollPos().cy, held);

  // A press on the rail above the thumb pages up by a view.
  thumb = bar->GetThumbRect();
  t::Click(h, POINT{grab.x, up.bottom + 2});
  EXPECT_EQ(list->GetScrollPos().cy, std::max(0, held - 200));
}

TEST_F(KitTest, ScrollPositionFollowsContentThatShrinks) {
  SkinWindow w(LongList());
  w.Open();
  auto* list = w.Find<CVerticalLayoutUI>(L"list");
  list->EndDown();
  EXPECT_EQ(list->GetScrollPos().cy, 1000);
  for (int i = 29; i >= 6; --i) list->RemoveAt(i);
  w.m_PaintManager.UpdateLayout();
  EXPECT_EQ(list->GetScrollPos().cy, 40);
  EXPECT_EQ(w.Find(L"row1")->GetPos().top, 0);
  for (int i = 5; i >= 2; --i) list->RemoveAt(i);
  w.m_PaintManager.UpdateLayout();
  EXPECT_FALSE(list->GetVerticalScrollBar()->IsVisible());
  EXPECT_EQ(w.Find(L"row0")->GetPos().top, 0);
  EXPECT_EQ(w.Find(L"row0")->GetPos().right, 300);
}

}  // namespace
