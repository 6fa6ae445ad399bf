// The windows over a recording host's channels: the channel table filled from the map of
// recording hosts, and the details of one channel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommonTools/Text.h"
#include "hosts/HikHosts.h"
#include "hosts/windows/HostCameraWindows.h"
#include "tests/hosts/HostsFixture.h"

namespace hoststest {
namespace {

using namespace DuiLib;
using uiscript::Click;

std::wstring Wide(const std::string& text) { return CommonTools::StringToWString(text); }

// Goes from row to cell to the cell's first child. A missing row, a missing cell and an empty cell
// come back as null, so callers test the result before reading it.
CLabelUI* CellLabel(CListUI* list, int row, int column) {
  auto* r = static_cast<CContainerUI*>(list->GetItemAt(row));
  auto* cell = r ? static_cast<CContainerUI*>(r->GetItemAt(column)) : nullptr;
  return cell && cell->GetCount() > 0 ? static_cast<CLabelUI*>(cell->GetItemAt(0)) : nullptr;
}

// A copy of what the window showed, taken while it was open. ShowTable's window is destroyed when
// that function returns, so the tests compare these values and never touch the controls.
struct Table {
  std::wstring count;
  std::vector<std::vector<std::wstring>> rows;
  std::vector<DWORD> stateColours;
};

class HostCameraWindowsTest : public HostWindowsTest {
 protected:
  // Runs the table window for each of `loads` in turn (the last one is what is read back).
  Table ShowTable(const std::vector<std::wstring>& loads) {
    // The window and the result are declared before the script because the step below holds
    // references into this frame and runs while ShowModal is still on the stack.
    CLookHaiKangServerCamWnd window;
    Table seen;
    Script script(owner);
    script.On(L"查看摄像头详情", [&](HWND, CPaintManagerUI& pm) {
      auto* list = static_cast<CListUI*>(pm.FindControl(L"list-cameraInfo"));
      seen.count = Text(pm, L"lab_listCounts");
      for (int r = 0; r < list->GetCount(); ++r) {
        std::vector<std::wstring> cells;
        // Seven columns: number, name, address, port, account, state and brand, in the order of
        // the expected row in the first test.
        for (int c = 0; c < 7; ++c) {
          CLabelUI* label = CellLabel(list, r, c);
          // A missing label is recorded as text, so the comparison fails at that cell and shows
          // where, with no null pointer being followed.
          cells.push_back(label ? label->GetText().str() : L"<none>");
        }
        seen.rows.push_back(cells);
        CLabelUI* state = CellLabel(list, r, 5);
        // The mask drops the alpha byte, so an opaque white 0xFFFFFFFF is compared as 0xFFFFFF.
        seen.stateColours.push_back(state ? state->GetTextColor() & 0xFFFFFF : 0);
      }
      Click(pm, L"Btn_OK");
    });
    EXPECT_TRUE(window.Create(owner, L"查看摄像头详情", 0x90000000, 0));
    // Loading comes after Create and before the modal loop, so the step sees the result of the
    // last load. Passing one id twice shows that rows are replaced: four channels must give 4
    // rows, not 8.
    for (const std::wstring& id : loads) window.LoadCameraList(id);
    script.Start();
    EXPECT_EQ(window.ShowModal(), CLookHaiKangServerCamWnd::kClosed);
    // Without this check a step that never ran would leave an empty table, and the tests that
    // expect no rows would pass for the wrong reason.
    EXPECT_TRUE(script.Finished());
    return seen;
  }
};

TEST_F(HostCameraWindowsTest, TableListsTheLoggedInChannelsNumberedFromOneOnceForEachLoad) {
  LoginHikHost(kHik);
  // A reference, not a copy: the brand changed below has to reach the record that the window
  // reads, and has to be set before ShowTable runs.
  OtherVideoServer& host = Host(kHik);
  ASSERT_EQ(host.ChannelList.size(), 4u);
  host.ChannelList.back().Brand = 5;  // no name in the table of brands

  const std::wstring id = Wide(kHik);
  Table table = ShowTable({id, id});
  EXPECT_EQ(table.count, L"4");
  ASSERT_EQ(table.rows.size(), 4u);
  int r = 0;
  for (const CameraInfo& camera : host.ChannelList) {
    // Numbers start at one, so row 0 shows "1" and the last of the four shows "4".
    const std::vector<std::wstring> expected = {std::to_wstring(r + 1),
                                                Wide(camera.CameraName),
                                                Wide(camera.CameraIP),
                                                std::to_wstring(camera.CameraPort),
                                                Wide(camera.AccessAccount),
                                                camera.Online == 1 ? L"在线" : L"离线",
                                                HostCameraBrandName(camera.Brand)};
    EXPECT_EQ(table.rows[static_cast<size_t>(r)], expected) << "row " << r;
    // White for an online channel, 0xD0F70B for the rest.
    EXPECT_EQ(table.stateColours[static_cast<size_t>(r)], camera.Online == 1 ? 0xFFFFFFu : 0xD0F70Bu);
    ++r;
  }
  // The loop takes its expectations from the same records as the window. These fixed values make
  // sure that both states and the fallback brand really occur in the data.
  EXPECT_EQ(table.rows[0][5], L"在线");
  EXPECT_EQ(table.rows[3][5], L"离线");  // channel 38's camera is switched off
  EXPECT_EQ(table.rows[3][6], L"其他");
}

TEST_F(HostCameraWindowsTest, HostsWithoutChannelsShowNothing) {
  // The Dahua recorder was never logged in; an unknown host leaves the window as the skin made it.
  Table neverLoggedIn = ShowTable({Wide(kDahua)});
  // The known host has an empty channel list, and its count is still written as "0". For the
  // unknown host below only the rows are checked.
  EXPECT_EQ(neverLoggedIn.count, L"0");
  EXPECT_TRUE(neverLoggedIn.rows.empty());
  Table unknown = ShowTable({L"no-such-host"});
  EXPECT_TRUE(unknown.rows.empty());
}

TEST(HostCameraBrandNames, EveryBrandWithoutANameIsOther) {
  // The four named brands, then the first value past them, zero and a negative one, which share
  // the fallback name.
  const std::pair<int, const wchar_t*> cases[] = {{1, L"大华"}, {2, L"海康"}, {3, L"朔光"}, {4, L"暮川"},
                                                  {5, L"其他"}, {0, L"其他"}, {-1, L"其他"}};
  for (const auto& [brand, name] : cases) EXPECT_EQ(HostCameraBrandName(brand), name) << brand;
}

TEST_F(HostCameraWindowsTest, ChannelDetailsShowTheRecordWithItsState) {
  CameraInfo camera;
  camera.CameraName = "操场东";
  camera.CameraIP = "127.20.9.3";
  camera.AccessAccount = "admin";
  camera.CameraPort = 8000;
  // Both states run on the same record. A fresh window is built each time, after Online is set,
  // because the record is handed over in the constructor.
  for (const int online : {1, 0}) {
    camera.Online = online;
    HaikangCamInfoWnd window(camera);
    std::vector<std::wstring> texts;
    DWORD stateColour = 0;
    Script script(owner);
    script.On(L"摄像头详情", [&](HWND, CPaintManagerUI& pm) {
      for (const wchar_t* name : {L"CamNameLab", L"CamIPLab", L"UserNameLab", L"PortLab", L"CamStatusLab"}) {
        CControlUI* label = pm.FindControl(name);
        texts.push_back(label->GetText().str());
        // The tooltip repeats the label's text in full for each of these five fields. The area
        // label is read separately below, without this check.
        EXPECT_EQ(label->GetToolTip().str(), label->GetText().str());
      }
      texts.push_back(Text(pm, L"CamAreaLab"));
      stateColour = static_cast<CLabelUI*>(pm.FindControl(L"CamStatusLab"))->GetTextColor() & 0xFFFFFF;
      Click(pm, L"Btn_Close");
    });
    ASSERT_TRUE(window.Create(owner, L"摄像头详情", 0x90000000, 0));
    script.Start();
    EXPECT_EQ(window.ShowModal(), HaikangCamInfoWnd::kClosed);
    // The record is given no area in this test, and the area label shows "--" for it.
    const std::vector<std::wstring> expected = {L"操场东", L"127.20.9.3", L"admin", L"8000",
                                                online ? L"在线" : L"离线", L"--"};
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(stateColour, online ? 0xFFFFFFu : 0xD0F70Bu);
  }
}

}  // namespace
}  // namespace hoststest
