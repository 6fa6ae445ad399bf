// Pictures of the time picker and of the Hikvision recording-plan editor with a week of
// segments, as a user sees them. Written to "shots/" beside the test; each must show the
// program's look, not an empty window.
#include <gtest/gtest.h>

#include "hosts/DahuaHosts.h"
#include "hosts/HikHosts.h"
#include "hosts/windows/EditDHVideoPlanDlg.h"
#include "hosts/windows/EditVideoPlanDlg.h"
#include "hosts/windows/LookVideoPlanDlg.h"
#include "ui/timepicker/TimeWnd.h"
#include "tests/hosts/HostsFixture.h"

namespace hoststest {
namespace {

using namespace DuiLib;
using uiscript::Click;
using uiscript::Picture;

class PicturesTest : public HostWindowsTest {
 protected:
  // Channel 33 records on every day of the week, each day a little differently.
  std::vector<devsim::Device> Devices() override {
    devsim::Device recorder = HikRecorder();
    // The schedule is changed in a local copy of the recorder. The simulator gets it only through
    // the returned list, so every edit must come before the return.
    devsim::WeekSchedule& week = recorder.channels[0].recordSchedule;
    for (int d = 0; d < 7; ++d) {
      devsim::DaySchedule& day = week.days[static_cast<size_t>(d)];
      day.segments = {At("06:30", "08:30"), At("10:45", "13:15"), At("16:00", "18:30")};
      // Days count from Monday, so Monday to Friday get a fourth segment and the weekend keeps
      // three. Wednesday gets a fifth below, which makes it the fullest day.
      if (d < 5) day.segments.push_back(At("20:00", "22:00"));
      if (d == 2) day.segments.push_back(At("23:00", "23:59"));
    }
    return {recorder, DahuaRecorder()};
  }
};

TEST_F(PicturesTest, TimePickerAndHikvisionPlanEditor) {
  LoginHikHost(kHik);
  CEditVideoPlanDlg editor({L"33", GetRecorderHostMap()[kHik]});
  Script script(owner);
  script
      .On(L"编辑录像计划",
          [](HWND window, CPaintManagerUI& pm) {
            // Combo entry 2 is Wednesday, the day with five segments, so the picture shows the
            // most filled rows.
            static_cast<CComboUI*>(pm.FindControl(L"Comb_VideoDate"))->SelectItem(2);
            for (const wchar_t* day : {L"Week2", L"Week4"}) static_cast<COptionUI*>(pm.FindControl(day))->Selected(true);
            Picture(window, "hik_plan_editor.png");
            // The click opens the time picker over the editor. The next step waits for that window
            // by its name, and the last one for the editor's title again.
            Click(pm.FindControl(L"btnSetStartTime2"));
          })
      .On(CTimeWnd::kWindowName,
          [](HWND window, CPaintManagerUI& pm) {
            Picture(window, "time_picker.png", 8);
            Click(pm, L"btnCancel");
          })
      .On(L"编辑录像计划", [](HWND, CPaintManagerUI& pm) { Click(pm, L"Btn_Cancel"); });
  ASSERT_TRUE(editor.Create(owner, L"编辑录像计划", 0x90000000, 0));
  editor.CenterWindow();
  // ShowModal does not return until the window closes, so the script has to be started first; its
  // last step closes the editor.
  script.Start();
  EXPECT_EQ(editor.ShowModal(), CVideoPlanEditor::kClosed);
  EXPECT_TRUE(script.Finished());
}

TEST_F(PicturesTest, DahuaPlanEditorAndPlanDetails) {
  LoadDahuaChannels(kDahua);
  CEditDHVideoPlanDlg editor({L"0", GetRecorderHostMap()[kDahua]});
  Script editing(owner);
  editing.On(L"编辑录像计划", [](HWND window, CPaintManagerUI& pm) {
    Picture(window, "dahua_plan_editor.png");
    Click(pm, L"Btn_Cancel");
  });
  ASSERT_TRUE(editor.Create(owner, L"编辑录像计划", 0x90000000, 0));
  editor.CenterWindow();
  editing.Start();
  EXPECT_EQ(editor.ShowModal(), CVideoPlanEditor::kClosed);

  // The login comes before the host entry is read from the map for the details below.
  LoginHikHost(kHik);
  NET_DVR_CHANNELSTATE_V40 state{};
  state.byRecordStatic = 1;
  state.dwChannelNo = 33;
  // The window is given the address of detail, so detail is declared first and outlives it.
  VideoPlanDetail detail{state, GetRecorderHostMap()[kHik]};
  CLookVideoPlanDlg details(&detail);
  Script looking(owner);
  looking.On(L"录像计划详情", [](HWND window, CPaintManagerUI& pm) {
    Picture(window, "plan_details.png");
    Click(pm, L"Btn_OK");
  });
  ASSERT_TRUE(details.Create(owner, L"录像计划详情", 0x90000000, 0));
  details.CenterWindow();
  looking.Start();
  EXPECT_EQ(details.ShowModal(), CLookVideoPlanDlg::kClosed);
}

}  // namespace
}  // namespace hoststest
