// The download-by-time dialog: the host's channels, its checks, the request it posts (a heap
// copy its receiver owns) and the time picker under a time button.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CommonTools/Text.h"
#include "ui/timepicker/TimeWnd.h"
#include "platform/display/test_api.h"
#include "downloads/DownLoadByTimeDlg.h"
#include "downloads/DownloadMessages.h"
#include "testing/uiscript/UiScript.h"

namespace t = display::test;
using namespace DuiLib;
using uiscript::Click;
using uiscript::Script;

namespace {

// The dialog is created under this title and the script steps wait for a window by it, so Create
// and every On(kTitle) have to use the same string.
constexpr const wchar_t* kTitle = L"按时间下载";

// An empty ip makes a channel that is listed but has no camera behind it. The area is the same for
// all, which is why one text serves as the expected position.
CameraInfo Channel(const std::string& id, const std::string& name, const std::string& ip, int number) {
  CameraInfo c;
  c.CameraID = id;
  c.CameraName = name;
  c.CameraIP = ip;
  c.AreaName = "一食堂";
  c.Channel = number;
  return c;
}

// Run shows the dialog modally while a Script plays the user. An accepted request is posted to
// target_, whose handler moves it into got_, so a test reads the script's boxes, the modal result
// and got_ after Run returns.
class ByTimeDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CPaintManagerUI::SetResourcePath(CommonTools::StringToWString(SKIN_FOLDER).c_str());
    target_ = t::CreateWindowForTest(L"wall", RECT{0, 0, 400, 300}, nullptr,
                                     [this](HWND, UINT m, WPARAM, LPARAM l, LRESULT*) {
                                       if (m != WM_DOWNLOAD_ADDTASK) return false;
                                       // The message carries a heap pointer the receiver has to
                                       // free. Wrapping it in a unique_ptr here takes that
                                       // ownership.
                                       got_.emplace_back(reinterpret_cast<ResourceInfo*>(l));
                                       return true;
                                     });
    host_.ID = "DS-7608NI-K2-001";
    // The brand ends up as HostKind and decides which fields a request fills: 2 gives HikKey and
    // LoginId, 3 gives DahuaKey and DahuaLoginId.
    host_.iBrand = 2;
    host_.Name = "一食堂海康录像机";
    host_.LoginID = 7;
    host_.ChannelList = {Channel("DS-7608NI-K2-001_33", "售卖口", "127.20.1.13", 33),
                         Channel("DS-7608NI-K2-001_35", "后厨", "127.20.1.15", 35),
                         Channel("DS-7608NI-K2-001_36", "未接入", "", 36)};
  }
  // Returns what ShowModal gives, 1 for an accepted request, or 0 when the window could not be
  // created. The script has to start first because ShowModal does not return until the dialog
  // closes, and the final pump delivers the posted request to target_ before got_ is looked at.
  UINT Run(OtherVideoServer host, Script& script) {
    CDownLoadByTimeDlg dialog(std::move(host));
    dialog.m_hTarget = target_;
    if (!dialog.Create(target_, kTitle, 0, 0)) return 0;
    dialog.CenterWindow();
    script.Start();
    const UINT result = dialog.ShowModal();
    EXPECT_TRUE(script.Finished());
    t::PumpUntilIdle();
    return result;
  }
  // Writes the control's text directly, without going through a picker. The name has to exist in
  // the dialog, as the found control is used unchecked.
  static void Set(CPaintManagerUI& pm, const wchar_t* name, const wchar_t* text) { pm.FindControl(name)->SetText(text); }
  static std::wstring Text(CPaintManagerUI& pm, const wchar_t* name) { return pm.FindControl(name)->GetText().str(); }

  t::Session session_;
  HWND target_ = nullptr;
  OtherVideoServer host_;
  std::vector<std::unique_ptr<ResourceInfo>> got_;
};

TEST_F(ByTimeDialogTest, AChannelAndARangeBecomeOneRequestForTheWall) {
  std::vector<std::wstring> names;
  std::wstring ip, position, server;
  Script script(target_);
  script
      .On(kTitle,
          [&](HWND, CPaintManagerUI& pm) {
            auto* cameras = static_cast<CComboUI*>(pm.FindControl(L"Comb_Cam"));
            for (int i = 0; i < cameras->GetCount(); ++i) names.push_back(cameras->GetItemAt(i)->GetText().str());
            // Index 1 is the channel numbered 35. The labels are read straight after it, so the
            // selection has to fill them before it returns.
            cameras->SelectItem(1);
            ip = Text(pm, L"lb_CamIP");
            position = Text(pm, L"lb_CamPOS");
            server = Text(pm, L"lb_CamServer");
            Set(pm, L"dt_Startdate", L"2024-03-04");
            Set(pm, L"dt_Enddate", L"2024-03-04");
            Set(pm, L"btnstartTime", L"08:05");
            // Start and end are both 08:05 on one day, the boundary case: an end equal to the
            // start is refused as well.
            Set(pm, L"btnEndTime", L"08:05");
            Click(pm, L"btn_ok");
          })
      .Answer()
      .On(kTitle,
          [&](HWND, CPaintManagerUI& pm) {
            // The refusal leaves the dialog open with its other inputs, so correcting the end time
            // alone is enough.
            Set(pm, L"btnEndTime", L"09:10");
            Click(pm, L"btn_ok");
          });
  EXPECT_EQ(Run(host_, script), 1u);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"售卖口", L"后厨", L"未接入"}));
  EXPECT_EQ(ip, L"127.20.1.15");
  EXPECT_EQ(position, L"一食堂");
  EXPECT_EQ(server, L"一食堂海康录像机");
  EXPECT_EQ(script.Boxes(), (std::vector<std::wstring>{L"下载结束时间必须大于下载开始时间！"}));
  ASSERT_EQ(got_.size(), 1u);
  const ResourceInfo& r = *got_[0];
  EXPECT_EQ(r.RequestType, 1);
  EXPECT_EQ(r.HostKind, 2);
  EXPECT_EQ(r.StartTime, "2024-03-04 08:05");
  EXPECT_EQ(r.EndTime, "2024-03-04 09:10");
  // The key joins the recorder's ID, the start and the end with '&'. It holds no channel: the
  // camera's own ID ends in _35, and the number 35 travels in Channel instead.
  EXPECT_EQ(r.HikKey, "DS-7608NI-K2-001&2024-03-04 08:05&2024-03-04 09:10");
  EXPECT_EQ(r.HostId, "");
  EXPECT_EQ(r.HikHandle, -1);
  EXPECT_EQ(r.LoginId, 7);
  EXPECT_EQ(r.Channel, 35);
  EXPECT_EQ(r.CameraName, "后厨");
  EXPECT_EQ(r.AreaName, "一食堂");

  // A Dahua host's request carries its own key and login.
  OtherVideoServer dahua = host_;
  dahua.iBrand = 3;
  // MakeRequest is static, so the mapping is checked without a window, here with the first
  // channel.
  const ResourceInfo d = CDownLoadByTimeDlg::MakeRequest(dahua, dahua.ChannelList.front(), "2024-03-04 08:05",
                                                         "2024-03-04 09:10");
  EXPECT_EQ(d.DahuaKey, "DS-7608NI-K2-001&2024-03-04 08:05&2024-03-04 09:10");
  EXPECT_EQ(d.DahuaLoginId, 7);
  EXPECT_EQ(d.DahuaCameraName, "售卖口");
  EXPECT_TRUE(d.HikKey.empty());
}

TEST_F(ByTimeDialogTest, WithoutACameraNothingIsAskedForAndTheTimePickerOpensUnderItsButton) {
  RECT picker{}, dialog{};
  RECT button{};
  std::wstring chosen;
  Script script(target_);
  script
      .On(kTitle,
          [&](HWND window, CPaintManagerUI& pm) {
            // Index 2 is the channel with the empty address.
            static_cast<CComboUI*>(pm.FindControl(L"Comb_Cam"))->SelectItem(2);  // a channel without a camera
            Click(pm, L"btn_ok");
            ::GetWindowRect(window, &dialog);
            button = pm.FindControl(L"btnstartTime")->GetPos();
          })
      .Answer()
      .On(kTitle, [&](HWND, CPaintManagerUI& pm) { Click(pm, L"btnstartTime"); })
      .On(CTimeWnd::kWindowName,
          [&](HWND window, CPaintManagerUI& pm) {
            ::GetWindowRect(window, &picker);
            // The lists start at zero, so index equals value: hour 7 and minute 30 come back as
            // "07:30", padded to two digits.
            static_cast<CListUI*>(pm.FindControl(L"listHour"))->SelectItem(7);
            static_cast<CListUI*>(pm.FindControl(L"listMinute"))->SelectItem(30);
            Click(pm, L"btnOk");
          })
      .On(kTitle,
          [&](HWND, CPaintManagerUI& pm) {
            chosen = Text(pm, L"btnstartTime");
            Click(pm, L"btn_close");
          });
  EXPECT_NE(Run(host_, script), 1u);
  EXPECT_EQ(script.Boxes(), (std::vector<std::wstring>{L"未发现摄像头！"}));
  EXPECT_EQ(picker.left, dialog.left + button.left);
  // GetPos is relative to the dialog, so its screen corner is added. The picker overlaps the
  // button's lower edge by 5 pixels.
  EXPECT_EQ(picker.top, dialog.top + button.bottom - 5);
  EXPECT_EQ(chosen, L"07:30");
  EXPECT_TRUE(got_.empty());

  // A wall without a recording host offers no camera at all.
  Script empty(target_);
  empty.On(kTitle, [](HWND, CPaintManagerUI& pm) { Click(pm, L"btn_ok"); })
      .Answer()
      .On(kTitle, [](HWND, CPaintManagerUI& pm) { Click(pm, L"btn_cancel"); });
  // A default host has an empty channel list, so nothing can be selected, and the answer is the
  // same box as for a channel without a camera.
  EXPECT_NE(Run(OtherVideoServer(), empty), 1u);
  EXPECT_EQ(empty.Boxes(), (std::vector<std::wstring>{L"未发现摄像头！"}));
  EXPECT_TRUE(got_.empty());
}

}  // namespace
