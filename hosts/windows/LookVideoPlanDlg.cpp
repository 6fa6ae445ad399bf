/*
 * Shows one Hikvision channel's state and its recording plan for a weekday. The camera, recorder
 * and signal texts come from the detail copied at construction, whereas the plan is read from the
 * recorder whenever a day is chosen. Opening the window stores the channel and host ID that
 * ShowDay relies on and then shows day 0. If the host is no longer in the map, the labels stay as
 * they are.
 */
#include "hosts/windows/LookVideoPlanDlg.h"

#include <cwchar>

#include "CommonTools/Text.h"
#include "hosts/RecorderHosts.h"
#include "platform/sdk/hik/HCNetSDK.h"

using namespace DuiLib;

namespace {

const wchar_t* const kLabels[] = {L"CamNameLab",    L"CamIPLab",       L"ServerNameLab", L"ServerIPLab",
                                  L"CamStatusLab",  L"VideoStatusLab", L"CamAreaLab",    L"VideoTypeLab"};

std::wstring Wide(const std::string& text) { return CommonTools::StringToWString(text); }

}  // namespace

// Both parts are copied, so the caller's detail need not outlive the window; a null detail leaves
// the members at their defaults.
CLookVideoPlanDlg::CLookVideoPlanDlg(const VideoPlanDetail* detail) {
  if (!detail) return;
  m_state = detail->State;
  m_host = detail->Host;
}

void CLookVideoPlanDlg::Fill(CControlUI* label, const std::wstring& text) {
  label->SetText(text.c_str());
  label->SetToolTip(text.c_str());
}

void CLookVideoPlanDlg::Fill(CControlUI* label, const std::wstring& text, DWORD colour) {
  Fill(label, text);
  if (auto* l = static_cast<CLabelUI*>(label->GetInterface(DUI_CTR_LABEL))) l->SetTextColor(colour);
}

void CLookVideoPlanDlg::InitWindow() {
  CControlUI* labels[8];
  bool all = true;
  for (int i = 0; i < 8; ++i) {
    labels[i] = m_PaintManager.FindControl(kLabels[i]);
    all = all && labels[i];
  }
  // Set before anything can return early, because ShowDay looks up the host by m_id and reads the
  // plan of m_channel.
  m_channel = static_cast<int>(m_state.dwChannelNo);
  m_id = m_host.ID;
  const OtherVideoServer* host = FindRecorderHost(m_id);
  if (!host) return;
  m_login = host->LoginID;
  // The state labels are filled only when all eight exist, but ShowDay runs either way since it
  // looks up and checks its own controls.
  if (all) {
    for (const CameraInfo& camera : m_host.ChannelList) {
      // Without a matching channel the name, address and area labels keep the skin's text.
      if (camera.Channel != m_channel) continue;
      Fill(labels[0], Wide(camera.CameraName));
      Fill(labels[1], Wide(camera.CameraIP));
      Fill(labels[6], camera.AreaName.empty() ? L"--" : Wide(camera.AreaName));
    }
    Fill(labels[2], Wide(m_host.Name));
    Fill(labels[3], Wide(m_host.IP));
    // Only 0 and 1 have a text here; another signal value leaves the label unchanged.
    if (m_state.bySignalStatic == 0) {
      Fill(labels[4], L"在线", kWhite);
    } else if (m_state.bySignalStatic == 1) {
      Fill(labels[4], L"离线", kWarning);
    }
    if (m_state.byRecordStatic == 1) {
      Fill(labels[5], L"录像已开启", kWhite);
    } else {
      Fill(labels[5], L"录像已停止", kWarning);
    }
  }
  ShowDay(0);
}

void CLookVideoPlanDlg::ShowDay(int day) {
  // Looked up for each day, so the read uses the login the map holds now.
  const OtherVideoServer* host = FindRecorderHost(m_id);
  if (!host) return;
  NET_DVR_RECORD_V40 block{};
  DWORD returned = 0;
  // The plan is read into a local block, so a failed read leaves m_block and the day on screen
  // untouched.
  if (!NET_DVR_GetDVRConfig(host->LoginID, NET_DVR_GET_RECORDCFG_V40, m_channel, &block, sizeof block, &returned)) {
    return;
  }
  m_block = block;
  if (CControlUI* type = m_PaintManager.FindControl(L"VideoTypeLab")) {
    if (m_block.struRecAllDay[day].byAllDayRecord != 0) {
      Fill(type, L"全天录像", kWarning);
    } else {
      Fill(type, L"分段录像", kWhite);
    }
  }
  for (int n = 1; n <= MAX_TIMESEGMENT_V30; ++n) {
    CControlUI* label = m_PaintManager.FindControl((L"Lab_VideoTime" + std::to_wstring(n)).c_str());
    if (!label) continue;
    const NET_DVR_SCHEDTIME& t = m_block.struRecordSched[day][n - 1].struRecordTime;
    // Each of the four values is a byte of at most three digits: 12 digits, 4 separator characters
    // and the terminator make 17, well within 48.
    wchar_t text[48];
    std::swprintf(text, sizeof text / sizeof text[0], L"%d%ls%d%ls%d%ls%d", t.byStartHour, L":", t.byStartMin, L"--",
                  t.byStopHour, L":", t.byStopMin);
    // Four equal values, as in 0:0 to 0:0, count as an unset segment and are greyed.
    const bool unset = t.byStartHour == t.byStartMin && t.byStartMin == t.byStopHour && t.byStopHour == t.byStopMin;
    Fill(label, text, unset ? kUnset : kWhite);
  }
}

void CLookVideoPlanDlg::Notify(TNotifyUI& msg) {
  const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
  if (msg.sType == DUI_MSGTYPE_CLICK && (name == L"Btn_Close" || name == L"Btn_OK")) {
    Close(kClosed);
    return;
  }
  // A selection change with Week in the sender's name ends here, whether or not it matches a day.
  // Names count from 1 and days from 0, so Week3 shows day 2.
  if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && name.str().find(L"Week") != std::wstring::npos) {
    for (int k = 1; k <= 7; ++k) {
      if (name.CompareNoCase((L"Week" + std::to_wstring(k)).c_str()) == 0) ShowDay(k - 1);
    }
    return;
  }
  WindowImplBase::Notify(msg);
}
