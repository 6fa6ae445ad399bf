/*
 * Turns a channel choice and two date-and-time pairs into one download request. InitWindow fills
 * the camera list, and a selection there makes OnChannelChosen copy the matching record into
 * m_channel, which OnOk later reads. The dates and times live only in the controls' texts:
 * PickTime writes the button texts, and OnOk joins and checks them. A channel therefore has to be
 * chosen before OK can succeed, and a refused OK leaves the window open for another try.
 */
#include "downloads/DownLoadByTimeDlg.h"

#include <cstdio>
#include <memory>
#include <tuple>

#include "CommonTools/Text.h"
#include "ui/windows/MessageBox.h"
#include "ui/timepicker/TimeWnd.h"
#include "platform/win32/systime.h"
#include "downloads/DownloadMessages.h"
#include "downloads/RecordKeys.h"

using namespace DuiLib;

namespace {

// Tuples compare field by field from the left, so the year decides first and the second last:
// 2024-01-31 23:59:00 sorts before 2024-02-01 00:00:00.
std::tuple<int, int, int, int, int, int> Order(const RecordTime& t) {
  return {t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second};
}

}  // namespace

// The key joins host ID, start and end with "&", for example "7&2024-05-01 08:00&2024-05-01
// 09:00". It has no channel part, so two channels of one host with the same range get equal keys.
ResourceInfo CDownLoadByTimeDlg::MakeRequest(const OtherVideoServer& host, const CameraInfo& channel,
                                             const std::string& start, const std::string& end) {
  ResourceInfo r;
  r.RequestType = 1;
  r.HostKind = host.iBrand;
  r.StartTime = start;
  r.EndTime = end;
  r.CameraName = channel.CameraName;
  r.AreaName = channel.AreaName;
  r.LoginId = host.LoginID;
  r.Channel = channel.Channel;
  const std::string key = host.ID + "&" + start + "&" + end;
  // Each brand has its own key and login fields; for another brand only the common fields above
  // are filled.
  if (host.iBrand == kHikvisionBrand) {
    r.HikHandle = -1;
    r.HostId.clear();
    r.HikKey = key;
  } else if (host.iBrand == kDahuaBrand) {
    r.DahuaLoginId = host.LoginID;
    r.DahuaCameraName = channel.CameraName;
    r.DahuaKey = key;
  }
  return r;
}

void CDownLoadByTimeDlg::InitWindow() {
  auto* cameras = static_cast<CComboUI*>(m_PaintManager.FindControl(L"Comb_Cam"));
  if (!cameras || !m_PaintManager.FindControl(L"lb_CamIP") || !m_PaintManager.FindControl(L"lb_CamPOS")) return;
  cameras->RemoveAll();
  for (const CameraInfo& c : m_host.ChannelList) {
    auto* item = new CListLabelElementUI;
    const std::wstring name = CommonTools::StringToWString(c.CameraName);
    item->SetText(name.c_str());
    item->SetToolTip(name.c_str());
    // The item carries the camera's ID because OnChannelChosen finds the record by it, not by list
    // position or by the name shown.
    item->SetUserData(CommonTools::StringToWString(c.CameraID).c_str());
    item->SetAttribute(L"align", L"center");
    item->SetAttribute(L"textcolor", L"#EFFFFF");
    cameras->Add(item);
  }
  cameras->SelectItem(0, false);
}

std::wstring CDownLoadByTimeDlg::Text(const wchar_t* name) {
  CControlUI* c = m_PaintManager.FindControl(name);
  return c ? c->GetText().str() : L"";
}

void CDownLoadByTimeDlg::Notify(TNotifyUI& msg) {
  const std::wstring name = msg.pSender ? msg.pSender->GetName().str() : L"";
  if (msg.sType == DUI_MSGTYPE_ITEMSELECT && name == L"Comb_Cam") {
    OnChannelChosen();
    return;
  }
  if (msg.sType == DUI_MSGTYPE_CLICK) {
    if (name == L"btn_cancel" || name == L"btn_close") {
      Close(IDCANCEL);
      return;
    }
    if (name.find(L"btnstartTime") != std::wstring::npos || name.find(L"btnEndTime") != std::wstring::npos) {
      PickTime(msg.pSender);
      return;
    }
    if (name == L"btn_ok") {
      OnOk();
      return;
    }
  }
  WindowImplBase::Notify(msg);
}

void CDownLoadByTimeDlg::OnChannelChosen() {
  auto* cameras = static_cast<CComboUI*>(m_PaintManager.FindControl(L"Comb_Cam"));
  CControlUI* item = cameras ? cameras->GetItemAt(cameras->GetCurSel()) : nullptr;
  if (!item) return;
  const std::string id = CommonTools::WStringToString(item->GetUserData().str());
  // The first record with this ID wins; without a match m_channel keeps its earlier value.
  for (const CameraInfo& c : m_host.ChannelList) {
    if (c.CameraID == id) {
      m_channel = c;
      break;
    }
  }
  auto set = [this](const wchar_t* name, const std::string& text, bool tip) {
    CControlUI* c = m_PaintManager.FindControl(name);
    if (!c) return;
    c->SetText(CommonTools::StringToWString(text).c_str());
    if (tip) c->SetToolTip(CommonTools::StringToWString(text).c_str());
  };
  set(L"lb_CamIP", m_channel.CameraIP, true);
  set(L"lb_CamPOS", m_channel.AreaName, false);
  set(L"lb_CamServer", m_host.Name, false);
  // Each channel choice sets the end time to the current local time, replacing one picked before;
  // the start time stays. The text, such as "09:05", needs six of the eight characters, terminator
  // included.
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  wchar_t clock[8];
  std::swprintf(clock, 8, L"%02d:%02d", now.wHour, now.wMinute);
  if (CControlUI* end = m_PaintManager.FindControl(L"btnEndTime")) end->SetText(clock);
}

void CDownLoadByTimeDlg::PickTime(CControlUI* button) {
  // The button's position is relative to the window while the picker is placed on the screen, so
  // the window's origin is added: a window at 100 and a button at 40 give 140 before the shift.
  RECT window{};
  ::GetWindowRect(m_hWnd, &window);
  const RECT pos = button->GetPos();
  // The picker places itself right of its anchor: this anchor puts it at the button's left.
  const RECT anchor{window.left + pos.left - CTimeWnd::kRightOfAnchor, window.top + pos.bottom - 5, 0, 0};
  CTimeWnd picker(anchor, button->GetText().str());
  if (!picker.Create(m_hWnd, CTimeWnd::kWindowName, CTimeWnd::kStyle, CTimeWnd::kExStyle)) return;
  if (picker.ShowModal() == CTimeWnd::kChosen) button->SetText(picker.GetTime().c_str());
}

void CDownLoadByTimeDlg::Tell(const wchar_t* text) {
  CMessageBox box(0);
  box.Show(m_hWnd, text, L"提示");
}

void CDownLoadByTimeDlg::OnOk() {
  // An empty address stands for no channel chosen, so a record without a CameraIP is refused as
  // well.
  if (m_channel.CameraIP.empty()) {
    Tell(L"未发现摄像头！");
    return;
  }
  const std::string start = CommonTools::WStringToString(Text(L"dt_Startdate") + L" " + Text(L"btnstartTime"));
  const std::string end = CommonTools::WStringToString(Text(L"dt_Enddate") + L" " + Text(L"btnEndTime"));
  RecordTime from, to;
  // The comparison is strict, so 08:00 to 08:00 on one day is refused; a text that doesn't parse
  // gets the same message.
  if (!ParseRecordTime(start, &from) || !ParseRecordTime(end, &to) || !(Order(from) < Order(to))) {
    Tell(L"下载结束时间必须大于下载开始时间！");
    return;
  }
  // The receiver owns the copy and frees it.
  auto request = std::make_unique<ResourceInfo>(MakeRequest(m_host, m_channel, start, end));
  // Ownership passes only once the message is queued. With no target, or when posting fails, the
  // unique_ptr still frees the request.
  if (m_hTarget && ::PostMessageW(m_hTarget, WM_DOWNLOAD_ADDTASK, 0, reinterpret_cast<LPARAM>(request.get()))) {
    request.release();
  }
  Close(1);
}
