// The time picker and the recording-plan editors against the simulated recorders: what they
// show, their checks and messages, and the plans they write read back through the SDKs on the
// right weekdays. A plan that could not be read is never written.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hosts/DahuaHosts.h"
#include "hosts/DahuaSdk.h"
#include "hosts/HikHosts.h"
#include "hosts/windows/EditDHVideoPlanDlg.h"
#include "hosts/windows/EditVideoPlanDlg.h"
#include "ui/timepicker/TimeWnd.h"
#include "platform/sdk/hik/HCNetSDK.h"
#include "tests/hosts/HostsFixture.h"

namespace hoststest {
namespace {

using namespace DuiLib;
using uiscript::Click;

// Both editors are created with this title, and the script steps find their window by it, so the
// two uses must stay the same.
constexpr const wchar_t* kEditor = L"编辑录像计划";
constexpr DWORD kDialogStyle = 0x90000000;

// Opens the editor and returns what ShowModal gives, or 0 if the window cannot be created. The
// script starts before ShowModal, because that call blocks until a step closes the window. The
// check on Finished fails the test when a queued step was never reached, for example because a box
// did not appear.
template <class Editor>
UINT RunEditor(Editor& editor, HWND owner, Script& script) {
  if (!editor.Create(owner, kEditor, kDialogStyle, 0)) return 0;
  editor.CenterWindow();
  script.Start();
  const UINT result = editor.ShowModal();
  EXPECT_TRUE(script.Finished());
  return result;
}

// Reads the host from the map at the time of the call, so the login has to come first.
VideoPlanTarget Target(const char* id, const wchar_t* channel) { return {channel, GetRecorderHostMap()[id]}; }

COptionUI* Option(CPaintManagerUI& pm, const wchar_t* name) { return static_cast<COptionUI*>(pm.FindControl(name)); }

// Counts days from 0 for Monday, while the tick boxes count from 1: Wednesday is ShowDay 2 but box
// Week3. Selecting an entry makes the editor show that day's rows.
void ShowDay(CPaintManagerUI& pm, int day) { static_cast<CComboUI*>(pm.FindControl(L"Comb_VideoDate"))->SelectItem(day); }

// The recording plan of a Hikvision channel as the SDK reads it now.
NET_DVR_RECORD_V40 HikPlan(int channel) {
  NET_DVR_RECORD_V40 plan{};
  DWORD returned = 0;
  EXPECT_TRUE(NET_DVR_GetDVRConfig(GetRecorderHostMap()[kHik].LoginID, NET_DVR_GET_RECORDCFG_V40, channel, &plan,
                                   sizeof plan, &returned));
  return plan;
}

// The "Record" configuration of a Dahua channel as the SDKs read it now.
DH_CFG_RECORD_INFO DahuaPlan(int channel) {
  // The read takes two steps: the configuration arrives as text in this buffer, which is sized
  // beforehand because the call writes into it, and ParseData then turns the text into the struct.
  // Channels count from 0 here.
  std::string text(DH_CFG_TEXT_BUFFER, '\0');
  int error = 0;
  // A writable copy, since the call takes the command name as a plain char pointer and a string
  // literal cannot be passed as one.
  char name[] = CFG_CMD_RECORD;
  EXPECT_TRUE(DahuaSdk().GetNewDevConfig(GetRecorderHostMap()[kDahua].LoginID, name, channel, &text[0],
                                         DH_CFG_TEXT_BUFFER, &error, 1000));
  DH_CFG_RECORD_INFO plan{};
  EXPECT_TRUE(DahuaSdk().ParseData(CFG_CMD_RECORD, text.c_str(), &plan, sizeof plan, nullptr));
  return plan;
}

// Lists the used segments of a day, each followed by a space and without leading zeros, so 08:00
// to 12:00 gives "8:0-12:0 ". Segments whose start equals their stop count as unused and are left
// out. The parameter is a reference to the array, because a plain pointer would lose the length
// the loop needs.
std::string Times(const NET_DVR_RECORDSCHED_V40 (&day)[MAX_TIMESEGMENT_V30]) {
  std::string out;
  for (const NET_DVR_RECORDSCHED_V40& s : day) {
    const NET_DVR_SCHEDTIME& t = s.struRecordTime;
    if (t.byStartHour == t.byStopHour && t.byStartMin == t.byStopMin) continue;
    out += std::to_string(t.byStartHour) + ":" + std::to_string(t.byStartMin) + "-" + std::to_string(t.byStopHour) +
           ":" + std::to_string(t.byStopMin) + " ";
  }
  return out;
}

// Here a section counts as unused by its mask, not by its times. The mask is put in front, as in
// "5@8:0-10:0 ", so that a change to it shows up in the comparison as well.
std::string Times(const DH_CFG_TIME_SECTION (&day)[DH_CFG_DAY_SECTIONS]) {
  std::string out;
  for (const DH_CFG_TIME_SECTION& s : day) {
    if (s.dwRecordMask == 0) continue;
    out += std::to_string(s.dwRecordMask) + "@" + std::to_string(s.nBeginHour) + ":" + std::to_string(s.nBeginMin) +
           "-" + std::to_string(s.nEndHour) + ":" + std::to_string(s.nEndMin) + " ";
  }
  return out;
}

// The simulator stores seconds since midnight: 13:30 is 48600, which gives 48600 / 3600 = 13 and
// 48600 / 60 % 60 = 30. The end of the day, 86400, comes out as 24:0. The format matches the
// Hikvision overload, so both can be compared as strings.
std::string Times(const devsim::DaySchedule& day) {
  std::string out;
  for (const devsim::Segment& s : day.segments) {
    if (s.start == s.end) continue;
    out += std::to_string(s.start / 3600) + ":" + std::to_string(s.start / 60 % 60) + "-" +
           std::to_string(s.end / 3600) + ":" + std::to_string(s.end / 60 % 60) + " ";
  }
  return out;
}

// Returns the button texts of the first rows as start-end, for example "07:00-09:00". Each row
// asked for has to exist in the skin, since the found controls are used directly.
std::vector<std::wstring> Rows(CPaintManagerUI& pm, int rows) {
  std::vector<std::wstring> out;
  for (int n = 1; n <= rows; ++n) {
    out.push_back(pm.FindControl((L"btnSetStartTime" + std::to_wstring(n)).c_str())->GetText().str() + L"-" +
                  pm.FindControl((L"btnSetEndTime" + std::to_wstring(n)).c_str())->GetText().str());
  }
  return out;
}

// ---- Time picker -----------------------------------------------------------------------------

TEST_F(HostWindowsTest, TimePickerOpensUnderItsButtonOnTheButtonsTime) {
  LoginHikHost(kHik);
  CEditVideoPlanDlg editor(Target(kHik, L"33"));
  RECT button{}, editorRect{}, picker{};
  int hour = -1, minute = -1;
  std::wstring afterOk, afterCancel, afterDoubleClick;
  Script script(owner);
  script
      .On(kEditor,
          [&](HWND window, CPaintManagerUI& pm) {
            ::GetWindowRect(window, &editorRect);
            CControlUI* start = pm.FindControl(L"btnSetStartTime2");
            // This position is relative to the editor window, while GetWindowRect gives screen
            // coordinates; the checks at the end add the two.
            button = start->GetPos();
            start->SetText(L"08:30");
            Click(start);
            afterOk = start->GetText().str();
          })
      .On(CTimeWnd::kWindowName,
          [&](HWND window, CPaintManagerUI& pm) {
            ::GetWindowRect(window, &picker);
            hour = static_cast<CListUI*>(pm.FindControl(L"listHour"))->GetCurSel();
            minute = static_cast<CListUI*>(pm.FindControl(L"listMinute"))->GetCurSel();
            Click(pm, L"btnOk");
          })
      .On(kEditor, [&](HWND, CPaintManagerUI& pm) { Click(pm.FindControl(L"btnSetStartTime2")); })
      .On(CTimeWnd::kWindowName,
          [&](HWND, CPaintManagerUI& pm) {
            // The hour is changed and then cancelled, so the button must still show 08:30 and not
            // 17:30.
            static_cast<CListUI*>(pm.FindControl(L"listHour"))->SelectItem(17);
            Click(pm, L"btnCancel");
          })
      .On(kEditor,
          [&](HWND, CPaintManagerUI& pm) {
            afterCancel = pm.FindControl(L"btnSetStartTime2")->GetText().str();
            Click(pm.FindControl(L"btnSetStartTime2"));
          })
      .On(CTimeWnd::kWindowName,
          [&](HWND, CPaintManagerUI& pm) {
            // No OK follows: the double click alone takes the time and closes the picker. The hour
            // 8 comes from the button and the minute from item 45, which makes 08:45.
            DoubleClickOn(static_cast<CListUI*>(pm.FindControl(L"listMinute"))->GetItemAt(45));
          })
      .On(kEditor, [&](HWND, CPaintManagerUI& pm) {
        afterDoubleClick = pm.FindControl(L"btnSetStartTime2")->GetText().str();
        Click(pm, L"Btn_Cancel");
      });
  EXPECT_EQ(RunEditor(editor, owner, script), CVideoPlanEditor::kClosed);
  EXPECT_EQ(hour, 8);
  EXPECT_EQ(minute, 30);
  EXPECT_EQ(afterOk, L"08:30");
  EXPECT_EQ(afterCancel, L"08:30");
  EXPECT_EQ(afterDoubleClick, L"08:45");
  // The picker opens 30 to the right of the button's left edge and 5 above its lower edge. With
  // the editor at 100 and the button at 50, its left edge would be at 180.
  EXPECT_EQ(picker.left, editorRect.left + button.left + 30);
  EXPECT_EQ(picker.top, editorRect.top + button.bottom - 5);
  EXPECT_EQ(picker.right - picker.left, 145);
  EXPECT_EQ(picker.bottom - picker.top, 300);
}

// ---- Day boxes -------------------------------------------------------------------------------

TEST_F(HostWindowsTest, AllWeekAndDayBoxesUntickEachOther) {
  LoginHikHost(kHik);
  CEditVideoPlanDlg editor(Target(kHik, L"33"));
  std::vector<bool> seen;
  Script script(owner);
  script.On(kEditor, [&](HWND, CPaintManagerUI& pm) {
    ClickOn(Option(pm, L"Week2"));
    ClickOn(Option(pm, L"Week5"));
    // Several day boxes may be ticked together; only ALLWks excludes them.
    seen.push_back(Option(pm, L"Week2")->IsSelected() && Option(pm, L"Week5")->IsSelected());
    ClickOn(Option(pm, L"ALLWks"));
    bool anyDay = false;
    for (int k = 1; k <= 7; ++k) anyDay = anyDay || Option(pm, (L"Week" + std::to_wstring(k)).c_str())->IsSelected();
    seen.push_back(Option(pm, L"ALLWks")->IsSelected() && !anyDay);
    ClickOn(Option(pm, L"Week3"));
    seen.push_back(Option(pm, L"Week3")->IsSelected() && !Option(pm, L"ALLWks")->IsSelected());
    ClickOn(Option(pm, L"Week3"));  // unticking changes nothing else
    seen.push_back(!Option(pm, L"Week3")->IsSelected() && !Option(pm, L"ALLWks")->IsSelected());
    Click(pm, L"Btn_CloseVideoPlan");
  });
  EXPECT_EQ(RunEditor(editor, owner, script), CVideoPlanEditor::kClosed);
  EXPECT_EQ(seen, (std::vector<bool>{true, true, true, true}));
}

// ---- Hikvision editor ------------------------------------------------------------------------

TEST_F(HostWindowsTest, HikvisionPlanIsWrittenToTheChosenWeekdays) {
  LoginHikHost(kHik);
  // Taken before the editor opens, as the reference for the days that must not change.
  const NET_DVR_RECORD_V40 before = HikPlan(33);
  CEditVideoPlanDlg editor(Target(kHik, L"33"));
  std::vector<std::wstring> monday, wednesday;
  Script script(owner);
  script
      .On(kEditor,
          [&](HWND, CPaintManagerUI& pm) {
            monday = Rows(pm, 2);
            ShowDay(pm, 2);  // 星期三
            wednesday = Rows(pm, 2);
            SetRow(pm, 1, L"08:00", L"12:00");
            SetRow(pm, 2, L"13:30", L"17:45");
            // Rows 3 to 7 stay empty, so this also shows that a gap does not end the list. 24:00
            // is accepted as the end of the day.
            SetRow(pm, 8, L"22:00", L"24:00");
            // The plan goes to the shown day and to the ticked days, so Wednesday is written
            // without a tick of its own.
            ClickOn(Option(pm, L"Week5"));
            Click(pm, L"Btn_Save");
          })
      .Answer()
      .Answer();
  EXPECT_EQ(RunEditor(editor, owner, script), CVideoPlanEditor::kSaved);
  EXPECT_EQ(script.Boxes(), (std::vector<std::wstring>{L"您确定要重新编辑录像计划！", L"录像计划设置成功！"}));
  EXPECT_EQ(monday, (std::vector<std::wstring>{L"07:00-09:00", L"00:00-00:00"}));
  EXPECT_EQ(wednesday, monday);
  // Counted from 0, characters 3 and 5 are set, the numbers of the boxes for Wednesday and Friday.
  EXPECT_EQ(editor.GetMask(), "00010100");

  const NET_DVR_RECORD_V40 after = HikPlan(33);
  const devsim::Channel channel = ChannelOf(kHikAddress, kHikPort, 33);
  EXPECT_EQ(after.dwRecord, 1u);
  for (int d = 0; d < 7; ++d) {
    if (d == 2 || d == 4) {  // Wednesday and Friday
      EXPECT_EQ(Times(after.struRecordSched[d]), "8:0-12:0 13:30-17:45 22:0-24:0 ") << d;
      EXPECT_EQ(after.struRecAllDay[d].byAllDayRecord, 0);
    } else {
      // Compared byte by byte and not through Times, which would hide changes in fields it does
      // not print.
      EXPECT_EQ(std::memcmp(after.struRecordSched[d], before.struRecordSched[d], sizeof after.struRecordSched[d]), 0)
          << d;
    }
    EXPECT_EQ(Times(channel.recordSchedule.days[static_cast<size_t>(d)]), Times(after.struRecordSched[d])) << d;
  }
  EXPECT_EQ(LoggedEvents(), (std::vector<std::string>{"编辑录像计划-一食堂售卖口"}));
}

TEST_F(HostWindowsTest, HikvisionAllDayRecordingSkipsTheChecks) {
  devsim::Device recorder = HikRecorder();
  recorder.channels[0].recordSchedule.days[0].allDay = true;
  devsim::Network::Get().Reset({recorder, DahuaRecorder()});
  LoginHikHost(kHik);
  CEditVideoPlanDlg editor(Target(kHik, L"33"));
  bool openedAllDay = false, rowsOff = false, rowsBack = false;
  Script script(owner);
  script
      .On(kEditor,
          [&](HWND, CPaintManagerUI& pm) {
            openedAllDay = Option(pm, L"AllDays")->IsSelected();
            rowsOff = !pm.FindControl(L"PlanTimeArea")->IsEnabled();
            ShowDay(pm, 1);  // a day without all-day recording
            rowsBack = pm.FindControl(L"PlanTimeArea")->IsEnabled() && !Option(pm, L"AllDays")->IsSelected();
            ClickOn(Option(pm, L"AllDays"));
            SetRow(pm, 1, L"10:00", L"09:00");  // not checked with all-day recording
            ClickOn(Option(pm, L"Week3"));
            Click(pm, L"Btn_Save");
          })
      .Answer()
      .Answer();
  EXPECT_EQ(RunEditor(editor, owner, script), CVideoPlanEditor::kSaved);
  EXPECT_TRUE(openedAllDay);
  EXPECT_TRUE(rowsOff);
  EXPECT_TRUE(rowsBack);
  const NET_DVR_RECORD_V40 after = HikPlan(33);
  for (int d = 0; d < 7; ++d) {
    // Day 0 had the flag from the start, day 1 was shown and day 2 ticked; the other days stay
    // without it.
    EXPECT_EQ(after.struRecAllDay[d].byAllDayRecord, d <= 2 ? 1 : 0) << d;
    // With all-day recording the entered row is not written, so 10:00 to 09:00 leaves no trace.
    EXPECT_EQ(Times(after.struRecordSched[d]), "7:0-9:0 ") << d;  // segments kept
  }
}

TEST_F(HostWindowsTest, HikvisionSegmentChecksStopTheSave) {
  LoginHikHost(kHik);
  CEditVideoPlanDlg editor(Target(kHik, L"33"));
  Script script(owner);
  script
      .On(kEditor,
          [&](HWND, CPaintManagerUI& pm) {
            SetRow(pm, 1, L"08:00", L"10:00");
            SetRow(pm, 2, L"08:00", L"07:59");
            Click(pm, L"Btn_Save");
          })
      .Answer()
      .On(kEditor,
          [&](HWND, CPaintManagerUI& pm) {
            SetRow(pm, 2, L"00:00", L"00:00");
            // Overlaps row 1 from 09:00 to 10:00. The box calls it segment 2 and not 5, because
            // the numbers count the filled rows and row 5 is the second of these.
            SetRow(pm, 5, L"09:00", L"11:00");
            Click(pm, L"Btn_Save");
          })
      .Answer()
      .On(kEditor, [&](HWND, CPaintManagerUI& pm) { Click(pm, L"Btn_Cancel"); });
  EXPECT_EQ(RunEditor(editor, owner, script), CVideoPlanEditor::kClosed);
  // Each refusal comes before the question, which is not asked at all.
  EXPECT_EQ(script.Boxes(),
            (std::vector<std::wstring>{L"时间段2:开始时间段不能大于结束时间段！", L"时间段1和时间段2重复"}));
  EXPECT_TRUE(CallsOf("NET_DVR_SetDVRConfig").empty());
}

TEST_F(HostWindowsTest, PlansThatWereNotReadAreNeverWritten) {
  LoginHikHost(kHik);
  LoadDahuaChannels(kDahua);
  // Drops the calls made by the login and the channel loading, so the counts at the end cover only
  // the editors.
  devsim::Network::Get().ClearCalls();
  // Hikvision: a channel the recorder does not have.
  CEditVideoPlanDlg hik(Target(kHik, L"34"));
  Script hikScript(owner);
  // The question is still asked and the failure is reported after it. The editor then stays open,
  // so a further step has to cancel it.
  hikScript.On(kEditor, [](HWND, CPaintManagerUI& pm) { Click(pm, L"Btn_Save"); }).Answer().Answer();
  hikScript.On(kEditor, [](HWND, CPaintManagerUI& pm) { Click(pm, L"Btn_Cancel"); });
  EXPECT_EQ(RunEditor(hik, owner, hikScript), CVideoPlanEditor::kClosed);
  EXPECT_FALSE(hik.PlanRead());
  // Dahua: a channel slot without a camera, and a host that is not logged in.
  CEditDHVideoPlanDlg dahua(Target(kDahua, L"6"));
  std::vector<std::wstring> rows;
  Script dahuaScript(owner);
  dahuaScript
      .On(kEditor,
          [&](HWND, CPaintManagerUI& pm) {
            rows = Rows(pm, 1);
            // A valid row, so that the segment checks pass and the save gets as far as the missing
            // plan.
            SetRow(pm, 1, L"08:00", L"09:00");
            Click(pm, L"Btn_Save");
          })
      .Answer()
      .Answer()
      .On(kEditor, [](HWND, CPaintManagerUI& pm) { Click(pm, L"Btn_Cancel"); });
  EXPECT_EQ(RunEditor(dahua, owner, dahuaScript), CVideoPlanEditor::kClosed);
  EXPECT_EQ(rows, (std::vector<std::wstring>{L"00:00-00:00"}));  // as the skin has them

  // The target is made while the host is logged in, and the map entry loses its login only
  // afterwards, before the editor is created.
  VideoPlanTarget loggedOut = Target(kDahua, L"0");
  GetRecorderHostMap()[kDahua].LoginID = -1;
  CEditDHVideoPlanDlg offline(loggedOut);
  Script offlineScript(owner);
  offlineScript.On(kEditor, [](HWND, CPaintManagerUI& pm) { Click(pm, L"Btn_Save"); }).Answer().Answer();
  offlineScript.On(kEditor, [](HWND, CPaintManagerUI& pm) { Click(pm, L"Btn_Cancel"); });
  EXPECT_EQ(RunEditor(offline, owner, offlineScript), CVideoPlanEditor::kClosed);

  for (const auto* script : {&hikScript, &dahuaScript, &offlineScript}) {
    EXPECT_EQ(script->Boxes(), (std::vector<std::wstring>{L"您确定要重新编辑录像计划！", L"录像计划设置失败！"}));
  }
  EXPECT_EQ(CallsOf("NET_DVR_GetDVRConfig").size(), 1u);
  EXPECT_FALSE(CallsOf("NET_DVR_GetDVRConfig")[0].ok);
  EXPECT_EQ(CallsOf("CLIENT_GetNewDevConfig").size(), 2u);
  EXPECT_TRUE(CallsOf("NET_DVR_SetDVRConfig").empty());
  EXPECT_TRUE(CallsOf("CLIENT_SetNewDevConfig").empty());
  EXPECT_TRUE(LoggedEvents().empty());
}

// ---- Dahua editor ----------------------------------------------------------------------------

TEST_F(HostWindowsTest, DahuaPlanIsWrittenToTheChosenWeekdays) {
  LoadDahuaChannels(kDahua);
  const DH_CFG_RECORD_INFO before = DahuaPlan(0);
  CEditDHVideoPlanDlg editor(Target(kDahua, L"0"));
  std::vector<std::wstring> monday, tuesday;
  Script script(owner);
  script
      .On(kEditor,
          [&](HWND, CPaintManagerUI& pm) {
            monday = Rows(pm, 3);  // the editor's 星期一 is the recorder's Monday
            ShowDay(pm, 1);
            tuesday = Rows(pm, 3);
            // Back to Monday, because the save applies to the day that is shown.
            ShowDay(pm, 0);
            SetRow(pm, 1, L"08:00", L"10:00");
            // Clears the segment 13:00 to 15:00; the row after it must still be saved.
            SetRow(pm, 2, L"00:00", L"00:00");
            SetRow(pm, 3, L"14:00", L"16:00");
            ClickOn(Option(pm, L"Week7"));
            Click(pm, L"Btn_Save");
          })
      .Answer()
      .Answer();
  EXPECT_EQ(RunEditor(editor, owner, script), CVideoPlanEditor::kSaved);
  EXPECT_EQ(monday, (std::vector<std::wstring>{L"07:00-09:00", L"13:00-15:00", L"00:00-00:00"}));
  EXPECT_EQ(tuesday, (std::vector<std::wstring>{L"07:00-09:00", L"00:00-00:00", L"00:00-00:00"}));
  // Characters 1 and 7 are set, for Monday and Sunday: the mask uses the editor's day numbers, not
  // Dahua's Sunday-first order.
  EXPECT_EQ(editor.GetMask(), "01000001");

  const DH_CFG_RECORD_INFO after = DahuaPlan(0);
  // Dahua tables start with Sunday: Monday is day 1, Sunday day 0.
  EXPECT_EQ(Times(after.stuTimeSection[1]), "5@8:0-10:0 5@14:0-16:0 ");
  EXPECT_EQ(Times(after.stuTimeSection[0]), "5@8:0-10:0 5@14:0-16:0 ");
  for (int d = 2; d < 7; ++d) EXPECT_EQ(Times(after.stuTimeSection[d]), Times(before.stuTimeSection[d])) << d;
  // The simulator numbers this channel 1, where the SDK calls it 0, and its week starts on Monday:
  // Dahua day 1 is days[0] here, and Dahua day 0 is days[6].
  const devsim::Channel channel = ChannelOf(kDahuaAddress, kDahuaPort, 1);
  EXPECT_EQ(Times(channel.recordSchedule.days[0]), "8:0-10:0 14:0-16:0 ");  // Monday
  EXPECT_EQ(Times(channel.recordSchedule.days[6]), "8:0-10:0 14:0-16:0 ");  // Sunday
  EXPECT_EQ(Times(channel.recordSchedule.days[1]), "7:0-9:0 ");             // Tuesday as it was
  EXPECT_EQ(LoggedEvents(), (std::vector<std::string>{"编辑录像计划-二食堂面点间"}));
}

TEST_F(HostWindowsTest, DahuaSegmentsAreNumberedByTheirPlaceInTheList) {
  LoadDahuaChannels(kDahua);
  CEditDHVideoPlanDlg editor(Target(kDahua, L"0"));
  Script script(owner);
  script
      .On(kEditor,
          [](HWND, CPaintManagerUI& pm) {
            SetRow(pm, 1, L"09:00", L"09:00");  // empty: skipped
            SetRow(pm, 2, L"10:00", L"09:00");
            SetRow(pm, 3, L"00:00", L"00:00");
            Click(pm, L"Btn_Save");
          })
      .Answer()
      .On(kEditor, [](HWND, CPaintManagerUI& pm) { Click(pm, L"Btn_Cancel"); });
  EXPECT_EQ(RunEditor(editor, owner, script), CVideoPlanEditor::kClosed);
  // The refusal comes before the question, which is not asked at all.
  EXPECT_EQ(script.Boxes(), (std::vector<std::wstring>{L"时间段1:结束时间段必须大于开始时间段！"}));
  EXPECT_TRUE(CallsOf("CLIENT_SetNewDevConfig").empty());
}

// A Dahua editor whose skin has more rows than a day has sections.
class WideDahuaEditor : public CEditDHVideoPlanDlg {
 public:
  using CEditDHVideoPlanDlg::CEditDHVideoPlanDlg;

 protected:
  // Builds a skin with seven rows, one more than the six sections of a day, and few other
  // controls: a combo with a single day, ALLWks and the two buttons, but no boxes for the separate
  // days.
  CDuiString GetSkinFile() override {
    std::wstring rows;
    for (int n = 1; n <= 7; ++n) {
      rows += L"<HorizontalLayout height=\"30\"><Button name=\"btnSetStartTime" + std::to_wstring(n) +
              L"\"/><Button name=\"btnSetEndTime" + std::to_wstring(n) + L"\"/></HorizontalLayout>";
    }
    return (L"<Window size=\"400,400\"><VerticalLayout><Combo name=\"Comb_VideoDate\">"
            L"<ListLabelElement text=\"星期一\" selected=\"true\"/></Combo><CheckBox name=\"ALLWks\"/>" +
            rows + L"<Button name=\"Btn_Save\"/><Button name=\"Btn_Cancel\"/></VerticalLayout></Window>")
        .c_str();
  }
};

TEST_F(HostWindowsTest, DahuaDayTakesNoMoreThanSixSections) {
  LoadDahuaChannels(kDahua);
  WideDahuaEditor editor(Target(kDahua, L"0"));
  Script script(owner);
  script
      .On(kEditor,
          [](HWND, CPaintManagerUI& pm) {
            for (int n = 1; n <= 7; ++n) {
              // Pads the hour to two digits, giving 01:00-01:30 up to 07:00-07:30. The rows
              // neither overlap nor run backwards, so it is their number that stops the save.
              const std::wstring h = (n < 10 ? L"0" : L"") + std::to_wstring(n);
              SetRow(pm, n, (h + L":00").c_str(), (h + L":30").c_str());
            }
            Click(pm, L"Btn_Save");
          })
      .Answer()
      .Answer()
      .On(kEditor, [](HWND, CPaintManagerUI& pm) { Click(pm, L"Btn_Cancel"); });
  EXPECT_EQ(RunEditor(editor, owner, script), CVideoPlanEditor::kClosed);
  // A seventh segment makes the whole save fail; the first six are not written without it.
  EXPECT_EQ(script.Boxes().back(), L"录像计划设置失败！");
  EXPECT_TRUE(CallsOf("CLIENT_SetNewDevConfig").empty());
}

}  // namespace
}  // namespace hoststest
