// The recording-plan tiles and the details window against the simulated recorders.
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

#include "CommonTools/Text.h"
#include "hosts/DahuaHosts.h"
#include "hosts/HikHosts.h"
#include "hosts/windows/LookVideoPlanDlg.h"
#include "hosts/windows/VideoPlanUI.h"
#include "tests/hosts/HostsFixture.h"

namespace hoststest {
namespace {

using namespace DuiLib;
using uiscript::Click;

// A page of tiles with the fonts of the settings page.
class TilePage : public WindowImplBase {
 public:
  CTileLayoutUI* Tile() { return static_cast<CTileLayoutUI*>(m_PaintManager.FindControl(L"tiles")); }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"TilePageForTest"; }
  // Returns the skin as XML text, not as a file name. It declares font ids 0 to 7, with size 16
  // for id 3 and 13 for the others, so that tiles can refer to them by id on this page.
  CDuiString GetSkinFile() override {
    std::wstring fonts;
    for (int i = 0; i <= 7; ++i) {
      fonts += L"<Font id=\"" + std::to_wstring(i) + L"\" name=\"WenQuanYi Micro Hei\" size=\"" +
               std::to_wstring(i == 3 ? 16 : 13) + L"\"/>";
    }
    // The joined string is a temporary that lives to the end of this statement, long enough for
    // the returned CDuiString to copy its characters.
    return (L"<Window size=\"980,500\">" + fonts +
            L"<VerticalLayout bkcolor=\"#FF0F2A2E\" inset=\"20,20,20,20\">"
            L"<TileLayout name=\"tiles\" columns=\"4\" childpadding=\"14\"/></VerticalLayout></Window>")
        .c_str();
  }
};

class PlanItemsTest : public HostWindowsTest {
 protected:
  // Creates the page on the first call and returns the same one afterwards, so all tiles of one
  // test share a window.
  TilePage& Page() {
    if (!page_) {
      page_ = std::make_unique<TilePage>();
      page_->Create(nullptr, L"TilePage", WS_POPUP | WS_VISIBLE, 0, 0, 0, 980, 500);
    }
    return *page_;
  }
  // Puts a tile for the record on the page and fills in its state. The host is looked up at the
  // time of the call, so a test that wants another login state has to change the map first. The
  // layout owns the tile, and the returned pointer is good only while the page exists.
  template <class Tile, class Record>
  Tile* AddTile(const Record& record, const char* host) {
    auto* tile = new Tile(record);
    tile->m_host = GetRecorderHostMap()[host];
    Page().Tile()->Add(tile);
    // The Dahua tile is handed the record states read for its login, while the other tile takes no
    // arguments. The branch is constexpr so that only the call that fits the class is compiled.
    if constexpr (std::is_same_v<Tile, CDHVideoPlanUI>) {
      tile->UpdateStatus(ReadDahuaRecordStates(tile->m_host.LoginID));
    } else {
      tile->UpdateStatus();
    }
    display::test::PumpUntilIdle();
    return tile;
  }
  void TearDown() override {
    // The page and its tiles go first, while the state that the base class tears down still
    // exists.
    page_.reset();
    HostWindowsTest::TearDown();
  }

 private:
  std::unique_ptr<TilePage> page_;
};

// Finds a child of a tile by its control name. UIFIND_ALL sets no filter, so disabled and hidden
// children are found too. The cast is unchecked, so T has to be the class the skin uses. A missing
// child records a failure with its name, and null is returned.
template <class T>
T* Child(CContainerUI* tile, const wchar_t* name) {
  auto* found = static_cast<CControlUI*>(tile->FindControl(
      [](CControlUI* c, LPVOID name) -> CControlUI* {
        return c->GetName() == static_cast<const wchar_t*>(name) ? c : nullptr;
      },
      const_cast<wchar_t*>(name), UIFIND_ALL));
  EXPECT_NE(found, nullptr) << CommonTools::WStringToString(name);
  return static_cast<T*>(found);
}

// Builds a channel state with all other fields zero. As the tests below show, record 1 means
// recording and 0 not recording, while signal runs the other way round: 0 is online and 1 offline.
NET_DVR_CHANNELSTATE_V40 State(int channel, BYTE record, BYTE signal) {
  NET_DVR_CHANNELSTATE_V40 s{};
  s.byRecordStatic = record;
  s.bySignalStatic = signal;
  s.dwChannelNo = static_cast<DWORD>(channel);
  return s;
}

DH_MATRIX_CAMERA_INFO Entry(int channel, const char* address) {
  DH_MATRIX_CAMERA_INFO e{};
  e.nChannelID = channel;
  // Copies at most one byte less than the field holds. The struct was zeroed above, so the text
  // stays terminated even when a long address is cut.
  std::strncpy(e.stuRemoteDevice.szIp, address, sizeof e.stuRemoteDevice.szIp - 1);
  return e;
}

TEST_F(PlanItemsTest, HikvisionTilesShowTheChannelsState) {
  LoginHikHost(kHik);
  auto* online = AddTile<CVideoPlanUI>(State(33, 1, 0), kHik);
  auto* offline = AddTile<CVideoPlanUI>(State(35, 0, 1), kHik);
  auto* unnamed = AddTile<CVideoPlanUI>(State(37, 2, 2), kHik);

  EXPECT_EQ(Child<CLabelUI>(online, L"VideoPlanName")->GetText().str(), L"一食堂售卖口");
  EXPECT_EQ(Child<CLabelUI>(online, L"VideoPlanName")->GetToolTip().str(), L"一食堂售卖口");
  EXPECT_EQ(Child<CLabelUI>(online, L"VideoStaLabel")->GetText().str(), L"正在录像");
  // The whole value is compared: white is 0x00FFFFFF on the tile, but 0xFFFFFFFF in the details
  // window.
  EXPECT_EQ(Child<CLabelUI>(online, L"VideoStaLabel")->GetTextColor(), 0xFFFFFFu);
  EXPECT_EQ(Child<CLabelUI>(online, L"VideoStatusLab")->GetText().str(), L"录像机在线");
  EXPECT_NE(std::wstring(Child<CLabelUI>(online, L"VideoStatusLab")->GetBkImage()).find(L"摄像头在线.png"),
            std::wstring::npos);
  EXPECT_TRUE(Child<CButtonUI>(online, L"btn_EditVideoPlan")->IsEnabled());
  EXPECT_TRUE(Child<CButtonUI>(online, L"btn_DeleteVideoPlan")->IsEnabled());
  for (const wchar_t* button : {L"btn_LookVideoInfo", L"btn_EditVideoPlan", L"btn_DeleteVideoPlan"}) {
    EXPECT_EQ(Child<CButtonUI>(online, button)->GetUserData().str(), L"33");
  }

  EXPECT_EQ(Child<CLabelUI>(offline, L"VideoStaLabel")->GetText().str(), L"未录像");
  EXPECT_EQ(Child<CLabelUI>(offline, L"VideoStaLabel")->GetTextColor(), 0x6E7072u);
  EXPECT_EQ(Child<CLabelUI>(offline, L"VideoStatusLab")->GetText().str(), L"录像机离线");
  EXPECT_EQ(Child<CLabelUI>(offline, L"VideoStatusLab")->GetToolTip().str(), L"录像机已离线");
  EXPECT_EQ(Child<CLabelUI>(offline, L"VideoPlanName")->GetTextColor(), 0x6E7072u);
  EXPECT_FALSE(Child<CButtonUI>(offline, L"btn_EditVideoPlan")->IsEnabled());
  EXPECT_FALSE(Child<CButtonUI>(offline, L"btn_DeleteVideoPlan")->IsEnabled());

  // No camera on the channel, states the tile does not know: the built look stays.
  EXPECT_EQ(Child<CLabelUI>(unnamed, L"VideoPlanName")->GetText().str(), L"");
  EXPECT_EQ(Child<CLabelUI>(unnamed, L"VideoStaLabel")->GetText().str(), L"开启");
  EXPECT_NE(std::wstring(Child<CLabelUI>(unnamed, L"VideoStatusLab")->GetBkImage()).find(L"摄像头离线.png"),
            std::wstring::npos);
}

TEST_F(PlanItemsTest, DahuaTilesShowTheRecordStates) {
  LoadDahuaChannels(kDahua);
  struct {
    int channel;
    const wchar_t* state;
    // The box is ticked when recording is off: channel 1 is off and ticked, while channels 0 (on)
    // and 2 (manual) are not.
    bool ticked;
  } cases[] = {{0, L"录像开启", false}, {1, L"录像关闭", true}, {2, L"手动录像", false}};
  for (const auto& c : cases) {
    auto* tile = AddTile<CDHVideoPlanUI>(Entry(c.channel, "127.20.2.12"), kDahua);
    EXPECT_EQ(Child<CLabelUI>(tile, L"VideoStaLabel")->GetText().str(), c.state) << c.channel;
    EXPECT_EQ(Child<COptionUI>(tile, L"btn_TrunOnOffVideo")->IsSelected(), c.ticked) << c.channel;
    EXPECT_EQ(Child<COptionUI>(tile, L"btn_TrunOnOffVideo")->GetUserData().str(), std::to_wstring(c.channel));
    EXPECT_EQ(Child<CLabelUI>(tile, L"VideoIPLabel")->GetText().str(), L"127.20.2.12");
    EXPECT_EQ(Child<CLabelUI>(tile, L"VideoTypeLabel")->GetText().str(), L"定时录像");
    EXPECT_NE(std::wstring(Child<CLabelUI>(tile, L"VideoStatusLab")->GetBkImage()).find(L"摄像头在线.png"),
              std::wstring::npos);
  }
  // A channel beyond the device's state block keeps its state; the recorder still shows online.
  auto* beyond = AddTile<CDHVideoPlanUI>(Entry(8, "127.20.9.9"), kDahua);
  EXPECT_EQ(Child<CLabelUI>(beyond, L"VideoStaLabel")->GetText().str(), L"开启");
  EXPECT_EQ(Child<CLabelUI>(beyond, L"VideoStatusLab")->GetTextColor(), 0x76DCFFu);
  // A recorder that is not logged in: the built look.
  GetRecorderHostMap()[kDahua].LoginID = -1;
  auto* loggedOut = AddTile<CDHVideoPlanUI>(Entry(0, "127.20.2.12"), kDahua);
  EXPECT_EQ(Child<CLabelUI>(loggedOut, L"VideoStaLabel")->GetText().str(), L"开启");
  EXPECT_NE(std::wstring(Child<CLabelUI>(loggedOut, L"VideoStatusLab")->GetBkImage()).find(L"摄像头离线.png"),
            std::wstring::npos);
}

// ---- Details window ---------------------------------------------------------------------------

TEST_F(PlanItemsTest, DetailsShowTheChosenDayFromTheRecorder) {
  devsim::Device recorder = HikRecorder();
  devsim::WeekSchedule& week = recorder.channels[0].recordSchedule;
  week.days[0].allDay = true;
  // The second segment has no length but is not zero either. It separates an unused row, 0:0--0:0
  // in grey, from a set one, which stays white.
  week.days[0].segments = {At("08:00", "12:30"), At("23:59", "23:59")};
  week.days[1].segments = {At("06:15", "07:00")};
  // Replaces the devices the fixture set up. This comes before the login, so the host is loaded
  // from the changed recorder.
  devsim::Network::Get().Reset({recorder, DahuaRecorder()});
  LoginHikHost(kHik);

  VideoPlanDetail detail{State(33, 1, 0), GetRecorderHostMap()[kHik]};
  CLookVideoPlanDlg window(&detail);
  std::map<std::wstring, std::wstring> shown;
  std::map<std::wstring, DWORD> colours;
  std::wstring tuesday;
  Script script(owner);
  // The labels exist only while the window is open, so their texts and colours are copied out here
  // and checked after ShowModal.
  script.On(L"录像计划详情", [&](HWND, CPaintManagerUI& pm) {
    for (const wchar_t* name : {L"CamNameLab", L"CamIPLab", L"CamAreaLab", L"ServerNameLab", L"ServerIPLab",
                                L"CamStatusLab", L"VideoStatusLab", L"VideoTypeLab", L"Lab_VideoTime1",
                                L"Lab_VideoTime2", L"Lab_VideoTime3"}) {
      auto* label = static_cast<CLabelUI*>(pm.FindControl(name));
      shown[name] = label->GetText().str();
      colours[name] = label->GetTextColor();
      EXPECT_EQ(label->GetToolTip().str(), label->GetText().str()) << CommonTools::WStringToString(name);
    }
    // Week2 is Tuesday, days[1] in the schedule. The texts are read again straight after the
    // click, so the window must switch days at once.
    ClickOn(pm.FindControl(L"Week2"));
    tuesday = Text(pm, L"VideoTypeLab") + L" " + Text(pm, L"Lab_VideoTime1") + L" " + Text(pm, L"Lab_VideoTime2");
    Click(pm, L"Btn_OK");
  });
  ASSERT_TRUE(window.Create(owner, L"录像计划详情", 0x90000000, 0));
  script.Start();
  EXPECT_EQ(window.ShowModal(), CLookVideoPlanDlg::kClosed);
  EXPECT_EQ(shown[L"CamNameLab"], L"一食堂售卖口");
  EXPECT_EQ(shown[L"CamIPLab"], L"127.20.1.13");
  EXPECT_EQ(shown[L"CamAreaLab"], L"一号食堂");
  EXPECT_EQ(shown[L"ServerNameLab"], L"一食堂海康录像机");
  EXPECT_EQ(shown[L"ServerIPLab"], L"127.20.1.200");
  EXPECT_EQ(shown[L"CamStatusLab"], L"在线");
  EXPECT_EQ(shown[L"VideoStatusLab"], L"录像已开启");
  EXPECT_EQ(shown[L"VideoTypeLab"], L"全天录像");
  EXPECT_EQ(colours[L"VideoTypeLab"], 0xD0F70Bu);
  EXPECT_EQ(shown[L"Lab_VideoTime1"], L"8:0--12:30");
  EXPECT_EQ(colours[L"Lab_VideoTime1"], 0xFFFFFFFFu);
  EXPECT_EQ(shown[L"Lab_VideoTime2"], L"23:59--23:59");  // not all four equal: white
  EXPECT_EQ(colours[L"Lab_VideoTime2"], 0xFFFFFFFFu);
  EXPECT_EQ(shown[L"Lab_VideoTime3"], L"0:0--0:0");
  EXPECT_EQ(colours[L"Lab_VideoTime3"], 0xFF7C7E7Eu);
  // Tuesday has one segment and no all-day flag, so the type changes and row 2 falls back to
  // 0:0--0:0, with nothing left over from Monday.
  EXPECT_EQ(tuesday, L"分段录像 6:15--7:0 0:0--0:0");
}

TEST_F(PlanItemsTest, DetailsOfAChannelWithoutCameraOrArea) {
  LoginHikHost(kHik);
  OtherVideoServer host = GetRecorderHostMap()[kHik];
  // Clears the areas in a local copy, so the entry in the host map keeps its own.
  for (CameraInfo& c : host.ChannelList) c.AreaName.clear();
  VideoPlanDetail withoutArea{State(35, 0, 1), host};
  VideoPlanDetail withoutCamera{State(37, 0, 1), host};
  std::vector<std::wstring> seen;
  for (VideoPlanDetail* detail : {&withoutArea, &withoutCamera}) {
    CLookVideoPlanDlg window(detail);
    Script script(owner);
    script.On(L"录像计划详情", [&](HWND, CPaintManagerUI& pm) {
      for (const wchar_t* name : {L"CamNameLab", L"CamAreaLab", L"CamStatusLab", L"VideoStatusLab"}) {
        seen.push_back(Text(pm, name));
      }
      Click(pm, L"Btn_Close");
    });
    ASSERT_TRUE(window.Create(owner, L"录像计划详情", 0x90000000, 0));
    script.Start();
    EXPECT_EQ(window.ShowModal(), CLookVideoPlanDlg::kClosed);
  }
  // Four texts per window, in the order of the names above. Channel 35 has a camera but no area,
  // so only the area is --; channel 37 has no camera, so the name is -- as well.
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"cam35_一食堂海康录像机", L"--", L"离线", L"录像已停止",  //
                                             L"--", L"--", L"离线", L"录像已停止"}));
}

}  // namespace
}  // namespace hoststest
