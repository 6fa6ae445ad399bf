// The electric-fence strip: its size, its pages of six thumbnails of the recorder's channels,
// offline channels, and the channel it sends to its owner window.
#include <gtest/gtest.h>

#include <memory>

#include "CommonTools/Text.h"
#include "platform/display/test_api.h"
#include "ui/alarms/BottomElectricFenceWnd.h"
#include "testing/uiscript/UiScript.h"
#include "webapi/HostRecords.h"

namespace {

using namespace DuiLib;

// Stands in for the player's pane: keeps the channels the strip sends and frees them.
class PaneWindow : public WindowImplBase {
 public:
  std::vector<int> channels;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"PaneWindow"; }
  CDuiString GetSkinFile() override { return L"<Window size=\"400,300\"><VerticalLayout/></Window>"; }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
    if (uMsg == WM_ALARM_CHANNEL_SELECTED) {
      std::unique_ptr<int> channel(reinterpret_cast<int*>(lParam));
      channels.push_back(*channel);
      return 0;
    }
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
  }
};

class FenceStripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CPaintManagerUI::SetResourcePath(CommonTools::StringToWString(SKIN_FOLDER).c_str());
    pane.Create(nullptr, L"报警录像播放器", WS_POPUP | WS_VISIBLE, 0, 0, 0, 400, 300);
    // A recorder with twelve channels; channel 4 is offline.
    OtherVideoServer host;
    host.ID = "R1";
    host.iBrand = 2;
    for (int n = 1; n <= 12; ++n) {
      CameraInfo c;
      c.Channel = n;
      c.CameraName = "通道" + std::to_string(n);
      c.Online = n == 4 ? 0 : 1;
      host.ChannelList.push_back(c);
    }
    GetRecorderHostMap()["R1"] = host;
  }
  void TearDown() override { GetRecorderHostMap().clear(); }

  // A strip as the player makes it, for an alarm on `channel` offering the first `count`
  // channels of the recorder.
  std::unique_ptr<CBottomElectricFenceWnd> Strip(int count, int channel, int made = -1) {
    alarm.hostId = "R1";
    alarm.channel = channel;
    alarm.channels.clear();
    for (int n = 1; n <= count; ++n) alarm.channels.push_back(n);
    auto strip = std::make_unique<CBottomElectricFenceWnd>(RECT{0, 0, 800, 600}, made < 0 ? count : made);
    EXPECT_NE(strip->Create(pane.GetHWND(), L"底部窗口", WS_POPUP | WS_VISIBLE, 0), nullptr);
    EXPECT_TRUE(strip->LoadPage(alarm, 1));
    strip->SetOwnerWindow(pane.GetHWND());
    display::test::PumpUntilIdle();
    return strip;
  }
  static CControlUI* Find(CBottomElectricFenceWnd& strip, const wchar_t* name) {
    return strip.m_PaintManager.FindControl(name);
  }
  static std::vector<std::wstring> Thumbnails(CBottomElectricFenceWnd& strip) {
    std::vector<std::wstring> names;
    auto* list = static_cast<CContainerUI*>(Find(strip, L"ctn_ImageList"));
    for (int i = 0; list && i < list->GetCount(); ++i) names.push_back(list->GetItemAt(i)->GetText().str());
    return names;
  }
  static COptionUI* Thumbnail(CBottomElectricFenceWnd& strip, int i) {
    return static_cast<COptionUI*>(static_cast<CContainerUI*>(Find(strip, L"ctn_ImageList"))->GetItemAt(i));
  }

  display::test::Session display;
  PaneWindow pane;
  AlarmInfo alarm;
};

TEST_F(FenceStripTest, SizeAndPagesFollowTheChannelCount) {
  EXPECT_EQ(fence::StripWidth(6), 693);
  EXPECT_EQ(fence::StripWidth(7), 700);
  const struct {
    int channels, pages;
    bool slides;
    std::vector<size_t> perPage;
  } cases[] = {{6, 1, false, {6}}, {7, 2, true, {6, 1}}, {12, 2, true, {6, 6}}};
  for (const auto& c : cases) {
    auto strip = Strip(c.channels, 1);
    RECT r{};
    ::GetWindowRect(strip->GetHWND(), &r);
    EXPECT_EQ(r.right - r.left, fence::StripWidth(c.channels)) << c.channels;
    EXPECT_EQ(r.bottom - r.top, 90);
    EXPECT_EQ(strip->PageCount(), c.pages);
    EXPECT_EQ(Find(*strip, L"btn_slideLeft")->IsEnabled(), c.slides) << c.channels;
    EXPECT_TRUE(Find(*strip, L"hz_control")->IsVisible());
    EXPECT_EQ(Find(*strip, L"hz_gif"), nullptr);
    for (size_t page = 1; page <= c.perPage.size(); ++page) {
      ASSERT_TRUE(strip->LoadPage(alarm, static_cast<int>(page)));
      EXPECT_EQ(Thumbnails(*strip).size(), c.perPage[page - 1]) << c.channels << " page " << page;
    }
  }
}

TEST_F(FenceStripTest, ThumbnailsShowTheAlarmsChannelAndSendTheChosenOne) {
  auto strip = Strip(12, 3);
  EXPECT_EQ(Thumbnails(*strip), (std::vector<std::wstring>{L"通道1", L"通道2", L"通道3", L"通道4", L"通道5", L"通道6"}));
  EXPECT_TRUE(Thumbnail(*strip, 2)->IsSelected());
  EXPECT_FALSE(Thumbnail(*strip, 0)->IsSelected());
  // Offline: disabled, and it says so.
  EXPECT_FALSE(Thumbnail(*strip, 3)->IsEnabled());
  EXPECT_EQ(Thumbnail(*strip, 3)->GetToolTip().str(), L"摄像头不在线!");
  EXPECT_EQ(Thumbnail(*strip, 4)->GetToolTip().str(), L"通道5");

  // A click sends its channel, also the one already chosen.
  uiscript::Click(Thumbnail(*strip, 4));
  uiscript::Click(Thumbnail(*strip, 2));
  EXPECT_EQ(pane.channels, (std::vector<int>{5, 3}));

  // The slide buttons page, and stay at either end.
  uiscript::Click(Find(*strip, L"btn_slideLeft"));
  EXPECT_EQ(strip->CurrentPage(), 1);
  uiscript::Click(Find(*strip, L"btn_slideRight"));
  EXPECT_EQ(strip->CurrentPage(), 2);
  EXPECT_EQ(Thumbnails(*strip).front(), L"通道7");
  uiscript::Click(Find(*strip, L"btn_slideRight"));
  EXPECT_EQ(strip->CurrentPage(), 2);
  uiscript::Click(Find(*strip, L"btn_slideLeft"));
  EXPECT_EQ(Thumbnails(*strip).front(), L"通道1");
}

TEST_F(FenceStripTest, ACountLargerThanTheAlarmsListShowsOnlyTheListAndAnUnknownHostNothing) {
  // Made for eight channels, the alarm offers three: its page shows those three and page 2 none.
  auto strip = Strip(3, 1, 8);
  EXPECT_EQ(strip->PageCount(), 2);
  EXPECT_EQ(Thumbnails(*strip).size(), 3u);
  ASSERT_TRUE(strip->LoadPage(alarm, 2));
  EXPECT_TRUE(Thumbnails(*strip).empty());
  int first = 0, end = 0;
  fence::PageSlice(2, 8, 3, &first, &end);
  EXPECT_EQ(first, end);

  alarm.hostId = "gone";
  ASSERT_TRUE(strip->LoadPage(alarm, 1));
  EXPECT_TRUE(Thumbnails(*strip).empty());
}

}  // namespace
