// The playback page: the host list and the choice of host, a day's search of a recorder filling
// the tree, the hosts listed anew once when another page marked the page, a released box playing
// its recording in the replay wall and stopping it again, the limit of free cells, and a playing
// recording downloaded with its bar's button.
#include <gtest/gtest.h>

#include "CommonTools/Config.h"
#include "CommonTools/Text.h"
#include "playback/page/ReplayPage.h"
#include "platform/devsim/network.h"
#include "testing/uiscript/UiScript.h"
#include "tests/webapi/RecorderHostEntry.h"
#include "tests/playback/player/ReplayFixture.h"

namespace replaytest {
namespace {

namespace dt = display::test;
using namespace DuiLib;

constexpr char kDay[] = "2021-03-04";  // the Hikvision recorder's two recordings
constexpr char kNightFile[] = "ch33_20210304235800";

OtherVideoServer Host(const std::string& id, int brand, const std::string& name, const std::string& address,
                         int port, const std::string& password) {
  return webapitest::RecorderHostEntry(id, brand, name, address, port, password, 8);
}

class ReplayPageTest : public ReplayTest {
 protected:
  void SetUp() override {
    ReplayTest::SetUp();
    ASSERT_TRUE(CommonTools::WriteConfigValue(L"SystemSetting", L"SplitScreen", L"3"));
    RecorderHostMap& hosts = GetRecorderHostMap();
    hosts.clear();
    hosts["1"] = Host("1", 1, "录播服务器", "127.0.0.1", 80, "");
    OtherVideoServer hik = Host("7", 2, "一食堂录像机", "10.40.1.200", 8000, "Hik@2024");
    hik.LoginID = hikLogin;
    CameraInfo gate;
    gate.Channel = 33;
    gate.CameraName = "Gate";
    gate.CameraIP = "10.40.1.33";
    gate.AreaName = "North";
    hik.ChannelList.push_back(gate);
    hosts["7"] = hik;
  }
  void TearDown() override {
    if (page) {
      page->Holder()->StopAllRecordings();
      dt::PumpUntilIdle();
      HWND wall = page->Holder()->GetHWND();
      if (::IsWindow(page->GetHWND())) ::DestroyWindow(page->GetHWND());
      if (::IsWindow(wall)) ::DestroyWindow(wall);
    }
    page.reset();
    GetRecorderHostMap().clear();
    ReplayTest::TearDown();
  }

  void MakePage() {
    page = std::make_unique<CLoadingReplayCameraWnd>();
    page->m_rcPage = RECT{0, 0, 1600, 900};
    ASSERT_NE(page->Create(main, L"录像回放", 0x56000000, 0x100), nullptr);
    page->LoadWithLoadingGif();
    page->ShowPage(true);
    dt::PumpUntilIdle();
    ASSERT_NE(page->Holder(), nullptr);
  }
  CPaintManagerUI& Ui() { return page->m_PaintManager; }
  CComboUI* HostList() { return static_cast<CComboUI*>(Ui().FindControl(L"Comb_VideoServer")); }
  CTreeViewUI* Tree() { return static_cast<CTreeViewUI*>(Ui().FindControl(L"tree_ReplayCamList")); }

  // Chooses a host as the user does, through the list.
  void Choose(int index) {
    HostList()->SelectItem(index, false);
    dt::PumpUntilIdle();
  }
  // The box of the recorder's recording with that file name, its folder unfolded.
  CCheckBoxUI* BoxOf(const std::string& file) {
    for (const auto& entry : page->Recordings()) {
      if (entry.second.HikKey != file) continue;
      auto* box = static_cast<CCheckBoxUI*>(
          Ui().FindControl((recsearch::kHikPrefix + CommonTools::StringToCString(entry.first)).c_str()));
      if (!box) return nullptr;
      Tree()->SetItemExpand(true, nullptr);
      dt::PumpUntilIdle();
      return box;
    }
    return nullptr;
  }
  // A press and release of the mouse over the box, as the user gives it.
  void Release(CCheckBoxUI* box) {
    const RECT r = box->GetPos();
    dt::Click(page->GetHWND(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    dt::PumpUntilIdle();
  }
  void SearchDay() {
    Ui().FindControl(L"dt_date")->SetText(CommonTools::StringToCString(kDay).c_str());
    Choose(1);  // the own server first: the list's first host is not searched on its own
    Choose(0);
  }

  std::unique_ptr<CLoadingReplayCameraWnd> page;
};

TEST_F(ReplayPageTest, HostsListedButNothingSearchedUntilChosen) {
  MakePage();
  ASSERT_EQ(HostList()->GetCount(), 2);
  EXPECT_EQ(std::wstring(HostList()->GetItemAt(0)->GetText().str()), L"一食堂录像机");  // descending IDs
  EXPECT_EQ(HostList()->GetCurSel(), 0);
  EXPECT_EQ(Tree()->GetCount(), 0);
  EXPECT_FALSE(Ui().FindControl(L"lb_novideo")->IsVisible());
  CControlUI* byTime = page->Holder()->m_PaintManager.FindControl(L"btn_DownloadByTime");
  ASSERT_NE(byTime, nullptr);
  EXPECT_FALSE(byTime->IsVisible());

  // The host the list shows is the one 搜索 searches.
  EXPECT_EQ(page->CurrentHost().ID, "7");
  Ui().FindControl(L"dt_date")->SetText(CommonTools::StringToCString(kDay).c_str());
  const RECT find = Ui().FindControl(L"btn_Replayfind")->GetPos();
  dt::Click(page->GetHWND(), POINT{(find.left + find.right) / 2, (find.top + find.bottom) / 2});
  dt::PumpUntilIdle();
  EXPECT_EQ(page->Recordings().size(), 2u);

  SearchDay();
  EXPECT_EQ(page->CurrentHost().ID, "7");
  EXPECT_TRUE(byTime->IsVisible());
  EXPECT_TRUE(byTime->IsEnabled());
  EXPECT_EQ(page->Holder()->m_recordingHost.ID, "7");
  EXPECT_EQ(page->Recordings().size(), 2u);
  ASSERT_NE(BoxOf(HikFile()), nullptr);
  ASSERT_NE(BoxOf(kNightFile), nullptr);

  // Another host is searched when chosen; the download by time is a Hikvision recorder's only.
  Choose(1);
  EXPECT_EQ(page->CurrentHost().ID, "1");
  EXPECT_FALSE(byTime->IsVisible());
  EXPECT_EQ(page->Holder()->m_recordingHost.ID, "7");
}

// A recording host changed elsewhere (the settings page) while the page is hidden: the page
// lists the hosts anew and searches again when it is shown next, once.
TEST_F(ReplayPageTest, AMarkedPageReloadsItsHostsWhenShownOnce) {
  MakePage();
  SearchDay();
  ASSERT_EQ(page->Recordings().size(), 2u);
  page->ShowPage(false);
  auto searches = [] { return TakeSdkCalls("NET_DVR_FindFile_V40").size(); };
  const size_t searched = searches();

  GetRecorderHostMap()["5"] = Host("5", 1, "新录播服务器", "127.0.0.1", 81, "");
  page->ReloadFlag = true;
  page->ShowPage(true);
  dt::PumpUntilIdle();
  EXPECT_FALSE(page->ReloadFlag);
  ASSERT_EQ(HostList()->GetCount(), 3);
  EXPECT_EQ(std::wstring(HostList()->GetItemAt(1)->GetText().str()), L"新录播服务器");
  // The chosen recorder is searched again for the same day.
  EXPECT_EQ(searches(), searched + 1);
  EXPECT_EQ(page->CurrentHost().ID, "7");
  EXPECT_EQ(page->Recordings().size(), 2u);
  EXPECT_NE(BoxOf(HikFile()), nullptr);

  // Without the mark, showing the page again changes nothing.
  GetRecorderHostMap().erase("5");
  page->ShowPage(false);
  page->ShowPage(true);
  dt::PumpUntilIdle();
  EXPECT_EQ(HostList()->GetCount(), 3);
  EXPECT_EQ(searches(), searched + 1);
  EXPECT_EQ(page->Recordings().size(), 2u);
}

// The tree shows the day of the date box: another day searches again what the tree showed,
// before any search it stays empty.
TEST_F(ReplayPageTest, AnotherDaySearchesAgainWhatTheTreeShowed) {
  MakePage();
  auto* date = static_cast<CDateTimeUI*>(Ui().FindControl(L"dt_date"));
  // A day on or back with the keys of the focused date box, as the user gives them.
  auto step = [this, date](UINT key) {
    ::SetFocus(page->GetHWND());
    date->SetFocus();
    dt::PressKey(key);
    dt::PumpUntilIdle();
  };
  auto searches = [] { return TakeSdkCalls("NET_DVR_FindFile_V40").size(); };
  step(VK_UP);
  EXPECT_EQ(searches(), 0u);
  EXPECT_EQ(Tree()->GetCount(), 0);

  SearchDay();
  ASSERT_EQ(page->Recordings().size(), 2u);
  const size_t searched = searches();
  step(VK_DOWN);  // 2021-03-03: the recorder holds nothing that day
  ASSERT_EQ(std::wstring(date->GetText().str()), L"2021-03-03");
  EXPECT_EQ(searches(), searched + 1);
  EXPECT_TRUE(page->Recordings().empty());
  EXPECT_EQ(Tree()->GetCount(), 0);
  EXPECT_EQ(page->CurrentHost().ID, "7");

  step(VK_UP);
  ASSERT_EQ(std::wstring(date->GetText().str()), L"2021-03-04");
  EXPECT_EQ(searches(), searched + 2);
  EXPECT_EQ(page->Recordings().size(), 2u);
  EXPECT_NE(BoxOf(HikFile()), nullptr);
}

// Listed anew after a visit to the settings page, the host box shows the host whose recordings
// the tree holds, not the list's first; a host that went away leaves no tree behind.
TEST_F(ReplayPageTest, AReloadedListShowsTheHostOfTheTree) {
  MakePage();
  Ui().FindControl(L"dt_date")->SetText(CommonTools::StringToCString(kDay).c_str());
  Choose(1);  // the own server, second in the list
  ASSERT_EQ(page->CurrentHost().ID, "1");
  page->ShowPage(false);
  GetRecorderHostMap()["5"] = Host("5", 1, "新录播服务器", "127.0.0.1", 81, "");
  page->ReloadFlag = true;
  page->ShowPage(true);
  dt::PumpUntilIdle();
  EXPECT_EQ(std::wstring(HostList()->GetText().str()), L"录播服务器");
  EXPECT_EQ(page->CurrentHost().ID, "1");

  // Choosing the recorder still searches it.
  Choose(0);
  EXPECT_EQ(page->CurrentHost().ID, "7");
  ASSERT_EQ(page->Recordings().size(), 2u);

  page->ShowPage(false);
  GetRecorderHostMap().erase("7");
  page->ReloadFlag = true;
  page->ShowPage(true);
  dt::PumpUntilIdle();
  EXPECT_TRUE(page->CurrentHost().ID.empty());
  EXPECT_TRUE(page->Recordings().empty());
  EXPECT_EQ(Tree()->GetCount(), 0);
}

TEST_F(ReplayPageTest, AReleasedBoxPlaysItsRecordingAndStopsItAgain) {
  MakePage();
  SearchDay();
  CCheckBoxUI* box = BoxOf(HikFile());
  ASSERT_NE(box, nullptr);
  Release(box);
  CReplayPlayer* cell = page->Holder()->ReplayCells()[0];
  EXPECT_TRUE(cell->IsPlaying);
  EXPECT_TRUE(box->IsSelected());
  EXPECT_TRUE(page->IsPlaybackActive());
  EXPECT_TRUE(AwaitPicture(cell, kHikQuads));

  // A new search keeps the playing recording's box checked.
  page->SearchWithLoadingGif();
  box = BoxOf(HikFile());
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->IsSelected());

  Release(box);
  ASSERT_TRUE(dt::PumpUntil([&] { return !page->IsPlaybackActive(); }));
  EXPECT_FALSE(cell->IsPlaying);
  EXPECT_FALSE(box->IsSelected());

  // Released again, it plays again in the first free cell.
  Release(box);
  EXPECT_TRUE(cell->IsPlaying);
  EXPECT_TRUE(box->IsSelected());
}

TEST_F(ReplayPageTest, WithEveryShownCellPlayingABoxStaysUncheckedWithANote) {
  ASSERT_TRUE(CommonTools::WriteConfigValue(L"SystemSetting", L"SplitScreen", L"1"));
  MakePage();
  SearchDay();
  Release(BoxOf(HikFile()));
  ASSERT_TRUE(page->IsPlaybackActive());
  CCheckBoxUI* night = BoxOf(kNightFile);
  ASSERT_NE(night, nullptr);
  EXPECT_EQ(page->Holder()->FirstFreeReplayCell(), nullptr);
  uiscript::Script script(main);
  script.Answer();
  script.Start();
  // The release as the kit reports it once the click has checked the box (the script's steps
  // keep the queue busy, so the mouse is not driven here).
  night->Selected(true);
  Ui().SendNotify(night, L"BtnUp");
  dt::PumpUntil([&] { return script.Finished(); });
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(script.Boxes(), (std::vector<std::wstring>{L"当前已达播放上限!"}));
  EXPECT_FALSE(night->IsSelected());
  EXPECT_EQ(page->Holder()->ReplayCells()[1]->IsPlaying, false);
}

TEST_F(ReplayPageTest, APlayingRecordingDownloadsWithItsBarsButton) {
  MakePage();
  SearchDay();
  Release(BoxOf(HikFile()));
  CReplayPlayer* cell = page->Holder()->ReplayCells()[0];
  ASSERT_TRUE(cell->IsPlaying);
  // The bar offers the download once it knows the recording's length.
  ASSERT_TRUE(AwaitPicture(cell, kHikQuads));
  ASSERT_TRUE(dt::PumpUntil([&] {
    dt::AdvanceClock(100);
    return Text(BarControl(cell, L"lb_videoLength")) != L"00:00";
  }));
  EXPECT_EQ(page->DownloadTaskCount(), 0u);
  uiscript::Click(cell->GetBar()->PaintManager(), L"btn_download");
  ASSERT_TRUE(dt::PumpUntil([&] { return page->DownloadTaskCount() == 1; }));
  EXPECT_EQ(page->Holder()->RunningDownloads(), 1);
  // The list goes and comes with its tab: a pop-up of its own, it would stay over the others.
  HWND list = page->GetDownloadList()->GetHWND();
  page->GetDownloadList()->Toggle();
  dt::AdvanceClock(20 * 12);
  ASSERT_TRUE(::IsWindowVisible(list));
  page->ShowPage(false);
  EXPECT_FALSE(::IsWindowVisible(list));
  page->ShowPage(true);
  EXPECT_TRUE(::IsWindowVisible(list));
  // Logging out empties the list, and the count on the wall's button with it.
  page->ClearDownloadList();
  EXPECT_EQ(page->DownloadTaskCount(), 0u);
  EXPECT_EQ(page->Holder()->RunningDownloads(), 0);
  EXPECT_EQ(Text(page->Holder()->m_PaintManager.FindControl(L"btn_DownloadList")), L"0");
}

TEST_F(ReplayPageTest, ThePageEndsItsWallAndTheWallItsPlaybacks) {
  MakePage();
  SearchDay();
  Release(BoxOf(HikFile()));
  ASSERT_TRUE(page->IsPlaybackActive());
  const size_t stops = TakeSdkCalls("NET_DVR_StopPlayBack").size();
  page.reset();
  // The stop waits on the recorder and runs on the recorder's worker: at once when the playback
  // had started, or when the answer to its start comes back to a cell that is gone.
  EXPECT_TRUE(dt::PumpUntil([&] { return TakeSdkCalls("NET_DVR_StopPlayBack").size() == stops + 1; }));
}

TEST_F(ReplayPageTest, ARecordingWhoseStartFailedIsNotPlayingAndCanBeTriedAgain) {
  MakePage();
  SearchDay();
  CCheckBoxUI* box = BoxOf(HikFile());
  ASSERT_NE(box, nullptr);
  // The recorder drops every connection: the next start fails.
  ASSERT_TRUE(devsim::Network::Get().Drop("10.40.1.200", 8000));
  uiscript::Script script(main);
  script.Answer();
  script.Start();
  box->Selected(true);
  Ui().SendNotify(box, L"BtnUp");
  dt::PumpUntil([&] { return script.Finished(); });
  EXPECT_EQ(script.Boxes(), (std::vector<std::wstring>{L"回放失败!"}));
  EXPECT_FALSE(page->IsPlaybackActive());
  EXPECT_FALSE(box->IsSelected());
  EXPECT_FALSE(page->Holder()->ReplayCells()[0]->IsPlaying);
}

}  // namespace
}  // namespace replaytest
