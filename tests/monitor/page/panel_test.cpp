// The camera side panel: a cell's stop or load-failure report unchecks its camera and forgets it
// (a failure also marks the box), a patrol start unchecks every camera, the drag ghost follows a
// camera dragged out of the tree and goes with the button's release.
#include <gtest/gtest.h>

#include "CommonTools/Text.h"
#include "live/cell/CellWindows.h"
#include "live/player/LiveMessages.h"
#include "live/windows/HelperWindows.h"
#include "tests/monitor/page/WallFixture.h"

namespace walltest {
namespace {

using display::test::PumpUntilIdle;
using namespace DuiLib;

// Lets a test plant boxes and playing entries directly, so that reports can be tried without a
// camera list or a click.
class Panel : public CLoadingCameraWnd {
 public:
  void LoadCameras() override {}
  // Counts the calls instead of acting on them, since a repeated report raises one too.
  void OnPlayingChanged() override { ++changed; }
  // A camera box in the tree, playing from the panel's point of view when `playing`.
  CCheckBoxUI* AddBox(const std::wstring& name, const std::wstring& text, bool playing) {
    auto* node = new CTreeNodeUI();
    auto* box = new CCheckBoxUI;
    box->SetName(name.c_str());
    box->SetText(text.c_str());
    node->Add(box);
    m_pTree->Add(node);
    if (playing) {
      box->Selected(true);
      // The id is what follows the four characters of "cam_": L"cam_101" gives "101". A box added
      // as playing therefore needs a name of that form; L"Monitorplancam_4_0&201" is added as not
      // playing and skips this.
      const std::string id = CommonTools::WStringToString(name.substr(4));
      // Keyed by the id in the form the reports carry it, so a posted "101" can be matched to this
      // box.
      m_playing[id] = PlayingCamera{id, name, box, nullptr};
    }
    return box;
  }
  int changed = 0;

 protected:
  void Notify(TNotifyUI& msg) override { CLoadingCameraWnd::Notify(msg); }
};

class PanelTest : public WallTest {
 protected:
  Panel& MakePanel() {
    // Set before Create, because the positions expected of the panel and its holder derive from
    // this rectangle: top 79, right 1600, bottom 900.
    panel_.m_rcPage = RECT{0, 79, 1600, 900};
    EXPECT_NE(panel_.Create(main, L"panel", UI_WNDSTYLE_CHILD, 0), nullptr);
    PumpUntilIdle();
    return panel_;
  }
  void Post(UINT message, const char* id) {
    ::PostMessageW(panel_.GetHWND(), message, 0, id ? reinterpret_cast<LPARAM>(NewCameraIdText(id)) : 0);
    // Posting only queues the message, so the queue has to be drained before a test looks at the
    // boxes.
    PumpUntilIdle();
  }

 private:
  Panel panel_;
};

TEST_F(PanelTest, ReportsUncheckTheirCameraAndAFailureMarksIt) {
  Panel& p = MakePanel();
  CCheckBoxUI* a = p.AddBox(L"cam_101", L"", true);
  CCheckBoxUI* b = p.AddBox(L"cam_102", L"", true);
  EXPECT_FALSE(p.m_PaintManager.FindControl(L"vtc_loading")->IsVisible());

  Post(WM_PLAYER_STOPPED, "101");
  EXPECT_FALSE(a->IsSelected());
  EXPECT_EQ(a->GetForeImage(), std::wstring());
  EXPECT_EQ(p.Playing().count("101"), 0u);
  EXPECT_EQ(p.changed, 1);
  EXPECT_NE(logs->all().find("结束播放关闭摄像头:101"), std::string::npos);
  // A second report of the same camera only logs.
  Post(WM_PLAYER_STOPPED, "101");
  // The count goes from 1 to 2 although "101" has already left the playing map.
  EXPECT_EQ(p.changed, 2);
  EXPECT_TRUE(b->IsSelected());
  // A report without an id does nothing.
  Post(WM_PLAYER_LOADFAILED, nullptr);
  EXPECT_EQ(p.changed, 2);

  // Unlike the stop above, which leaves the fore image empty, a failure sets one.
  Post(WM_PLAYER_LOADFAILED, "102");
  EXPECT_FALSE(b->IsSelected());
  EXPECT_NE(std::wstring(b->GetForeImage()).find(L"课巡/左侧/加载失败_39.png"), std::wstring::npos);
  EXPECT_TRUE(p.Playing().empty());
  EXPECT_NE(logs->all().find("加载失败关闭摄像头:102"), std::string::npos);
}

TEST_F(PanelTest, APatrolStartUnchecksEveryCameraAndTheHolderLiesBesideTheTrees) {
  Panel& p = MakePanel();
  CCheckBoxUI* a = p.AddBox(L"cam_101", L"", true);
  CCheckBoxUI* b = p.AddBox(L"cam_105", L"", true);
  ::PostMessageW(p.GetHWND(), WM_AUTOSPLIT_START, 0, 0);
  PumpUntilIdle();
  EXPECT_FALSE(a->IsSelected());
  EXPECT_FALSE(b->IsSelected());
  EXPECT_TRUE(p.Playing().empty());

  const RECT holder = p.GetHolderRect();
  EXPECT_EQ(holder.left, 265);
  // One below the page's top, 79 + 1; right and bottom are the page's own edges.
  EXPECT_EQ(holder.top, 80);
  EXPECT_EQ(holder.right, 1600);
  EXPECT_EQ(holder.bottom, 900);
  RECT rc{};
  ::GetWindowRect(p.GetHWND(), &rc);
  EXPECT_EQ(rc.top, 79);
  // The page's height of 821 less 25, so 796.
  EXPECT_EQ(rc.bottom - rc.top, 900 - 79 - 25);
}

TEST_F(PanelTest, TheGhostFollowsADraggedCameraAndGoesWithTheRelease) {
  Panel& p = MakePanel();
  CCheckBoxUI* camera = p.AddBox(L"cam_101", L"一二三四五六七八九十", false);
  CCheckBoxUI* other = p.AddBox(L"Monitorplancam_4_0&201", L"二食堂后厨", false);
  HWND ghost = p.DragGhost()->GetHWND();
  ASSERT_TRUE(::IsWindow(ghost));
  EXPECT_FALSE(::IsWindowVisible(ghost));

  // A box with this other name form raises no ghost. It is tried first, while the ghost has not
  // been shown yet.
  p.m_PaintManager.SendNotify(other, L"BtnMove");
  PumpUntilIdle();
  EXPECT_FALSE(::IsWindowVisible(ghost));

  // The pointer is placed before the notification because the ghost's top left corner is expected
  // right at it.
  display::test::MoveMouse(main, POINT{40, 300});
  p.m_PaintManager.SendNotify(camera, L"BtnMove");
  PumpUntilIdle();
  ASSERT_TRUE(::IsWindowVisible(ghost));
  RECT rc{};
  ::GetWindowRect(ghost, &rc);
  EXPECT_EQ(rc.left, 40);
  EXPECT_EQ(rc.top, 300);
  EXPECT_EQ(rc.right - rc.left, 150);
  EXPECT_EQ(rc.bottom - rc.top, 12);
  EXPECT_EQ(p.DragGhost()->GetText(), L"一二三四五六七八九十");

  p.m_PaintManager.SendNotify(camera, L"BtnUp");
  PumpUntilIdle();
  EXPECT_FALSE(::IsWindowVisible(ghost));
}

}  // namespace
}  // namespace walltest
