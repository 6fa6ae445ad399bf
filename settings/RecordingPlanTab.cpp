// The recording-plan tab of the settings page: one Hikvision or Dahua recorder at a time, a tile per
// channel with its weekly plan, and editing, showing, clearing and switching a channel's plan.
#include <memory>

#include "CommonTools/Text.h"
#include "hosts/DahuaHosts.h"
#include "hosts/HikHosts.h"
#include "hosts/RecorderHosts.h"
#include "hosts/windows/EditDHVideoPlanDlg.h"
#include "hosts/windows/EditVideoPlanDlg.h"
#include "hosts/windows/LookVideoPlanDlg.h"
#include "hosts/windows/VideoPlanUI.h"
#include "settings/ListRows.h"
#include "settings/LoadingWork.h"
#include "settings/PageSystemSetting.h"
#include "settings/SettingsRules.h"
#include "settings/Tunables.h"

using namespace DuiLib;

namespace {

constexpr int kBrandOwnServer = 1;
constexpr int kBrandHik = 2;
constexpr int kBrandDahua = 3;
constexpr char kRecordBySchedule = 2;
constexpr char kRecordOff = 0;

std::wstring Wide(const std::string& text) { return CommonTools::StringToCString(text); }

int ChannelOf(TNotifyUI& msg) {
  return msg.pSender ? settings::DecimalValue(msg.pSender->GetUserData().str()) : 0;
}

}  // namespace

CPageSystemSetting::RecordingPlans CPageSystemSetting::ReadRecordingPlans(const OtherVideoServer& host) {
  RecordingPlans plans;
  if (host.iBrand == kBrandHik) {
    // A recorder that does not work normally lists no plan.
    if (GetHikWorkStatus(host.LoginID) == 0) plans.hik = ReadHikChannelStates(host.LoginID, host.iAllDChan);
  } else if (host.iBrand == kBrandDahua) {
    if (host.LoginID != -1 && IsDahuaLoginOnline(host.LoginID) == 0) QueryDahuaRemoteChannels(host.LoginID, plans.dahua);
  }
  return plans;
}

void CPageSystemSetting::LoadRecordingPlanHosts() {
  auto* combo = dynamic_cast<CComboUI*>(m_PaintManager.FindControl(L"Comb_VideoServerPlan"));
  auto* tile = dynamic_cast<CTileLayoutUI*>(m_PaintManager.FindControl(L"tile-VideoPlan"));
  if (combo && tile) {
    combo->RemoveAll();
    tile->RemoveAll();
  }
  if (combo) combo->SetAttribute(L"itemendellipsis", L"true");
  int recorders = 0;
  for (const auto& entry : GetRecorderHostMap()) {
    const OtherVideoServer& host = entry.second;
    if (host.iBrand == kBrandOwnServer) continue;
    if (combo) AddComboItem(combo, Wide(host.Name), Wide(host.ID));
    ++recorders;
  }
  if (CControlUI* hint = m_PaintManager.FindControl(L"hlHkVideoPlanNoContent")) {
    hint->SetVisible(recorders == 0);
    if (tile) tile->SetVisible(recorders != 0);
    if (recorders == 0) return;
  }
  if (!combo) return;
  // Choosing the first recorder loads its plans at once (its "itemselect"), under a loading window.
  m_planUnderLoading = true;
  combo->SelectItem(0, false);
  m_planUnderLoading = false;
}

void CPageSystemSetting::ChooseRecordingPlanHost() {
  if (auto* combo = dynamic_cast<CComboUI*>(m_PaintManager.FindControl(L"Comb_VideoServerPlan"))) {
    // Two recorders of the same name: the first in key order is the one shown.
    const std::string name = CommonTools::CStringToString(combo->GetText().str());
    for (const auto& entry : GetRecorderHostMap()) {
      if (entry.second.Name != name) continue;
      m_planHost = entry.second;
      break;
    }
  }
  // The worker logs in and reads on a copy; the map takes the login on this thread afterwards.
  OtherVideoServer host = m_planHost;
  RecordingPlans plans;
  auto read = [&host, &plans] {
    if (host.LoginID == -1) LogInRecorder(host);
    plans = ReadRecordingPlans(host);
  };
  if (m_planUnderLoading) {
    settings::LoadingWindow window;
    window.timeoutMs = settings::tunables::kPlanLoadTimeoutMs;
    window.width = window.height = settings::tunables::kPlanLoadingSize;
    settings::RunUnderLoadingWindow(m_hWnd, window, read);
  } else {
    read();
  }
  host = SettleRecorderLogin(host, m_planHost.LoginID);
  m_planHost = host;
  // Own servers have no plans here: the tiles stay as they are.
  if (host.iBrand == kBrandHik || host.iBrand == kBrandDahua) ShowRecordingPlans(plans);
}

void CPageSystemSetting::ReloadRecordingPlans() { ShowRecordingPlans(ReadRecordingPlans(m_planHost)); }

void CPageSystemSetting::ShowRecordingPlans(const RecordingPlans& plans) {
  m_recordingPlans = plans;
  auto* tile = dynamic_cast<CTileLayoutUI*>(m_PaintManager.FindControl(L"tile-VideoPlan"));
  if (tile) tile->RemoveAll();
  const bool hik = m_planHost.iBrand == kBrandHik;
  const size_t count = hik ? plans.hik.size() : plans.dahua.size();
  if (CControlUI* label = m_PaintManager.FindControl(L"lab_VideoPlanCounts")) {
    label->SetText((L"当前共 " + std::to_wstring(count) + L" 个录像计划").c_str());
  }
  if (!tile) return;
  auto add = [this, tile](auto* item) {
    item->SetPadding(RECT{10, 20, 0, 0});
    item->m_host = m_planHost;
    tile->Add(item);
    item->UpdateStatus();
  };
  if (hik) {
    for (const NET_DVR_CHANNELSTATE_V40& state : plans.hik) add(new CVideoPlanUI(state));
  } else {
    for (const DH_MATRIX_CAMERA_INFO& channel : plans.dahua) add(new CDHVideoPlanUI(channel));
  }
}

void CPageSystemSetting::EditRecordingPlan(TNotifyUI& msg) {
  VideoPlanTarget target;
  target.ChannelText = msg.pSender ? msg.pSender->GetUserData().str() : std::wstring();
  target.Host = m_planHost;
  std::unique_ptr<WindowImplBase> dialog;
  if (m_planHost.iBrand == kBrandHik) {
    dialog = std::make_unique<CEditVideoPlanDlg>(target);
  } else if (m_planHost.iBrand == kBrandDahua) {
    dialog = std::make_unique<CEditDHVideoPlanDlg>(target);
  } else {
    return;
  }
  if (!dialog->Create(m_hWnd, L"编辑录像计划", 0, 0)) return;
  dialog->CenterWindow();
  if (dialog->ShowModal() == CVideoPlanEditor::kSaved) ReloadRecordingPlans();
}

void CPageSystemSetting::ShowRecordingPlanDetails(TNotifyUI& msg) {
  const int channel = ChannelOf(msg);
  for (const NET_DVR_CHANNELSTATE_V40& state : m_recordingPlans.hik) {
    if (static_cast<int>(state.dwChannelNo) != channel) continue;
    m_planDetail.State = state;
    m_planDetail.Host = m_planHost;
    break;
  }
  // Without a match the window shows the details kept from the last one.
  CLookVideoPlanDlg dialog(&m_planDetail);
  if (!dialog.Create(m_hWnd, L"查看录像计划详情", 0, 0)) return;
  dialog.CenterWindow();
  dialog.ShowModal();
}

void CPageSystemSetting::WritePlanLog(const std::string& event, int channel) const {
  for (const CameraInfo& camera : m_planHost.ChannelList) {
    if (camera.Channel != channel) continue;
    WriteOperationLog(event + camera.CameraName);
    return;
  }
}

void CPageSystemSetting::ClearRecordingPlan(TNotifyUI& msg) {
  if (Ask(L"您确定要清除录像计划吗？清除之后该摄像头录像计划将清空并停止录像！", L"提示") != 1) return;
  const int channel = ChannelOf(msg);
  const int index = channel - m_planHost.iStartDChan;
  if (index < 0 || index >= m_planHost.iAllDChan) return;
  if (!ClearHikRecordSchedule(m_planHost.ID, index, channel)) {
    Ask(L"清除录像计划失败！", L"提示");
    return;
  }
  WritePlanLog("清除录像计划-", channel);
  Ask(L"清除录像计划成功！", L"提示");
  ReloadRecordingPlans();
}

void CPageSystemSetting::SwitchRecording(TNotifyUI& msg) {
  auto* toggle = msg.pSender ? static_cast<COptionUI*>(msg.pSender->GetInterface(DUI_CTR_OPTION)) : nullptr;
  if (!toggle) return;
  const int channel = ChannelOf(msg);
  // The click comes before the switch flips: selected still means the channel does not record.
  const bool turnOn = toggle->IsSelected();
  if (Ask(turnOn ? L"确定要开启录像吗？" : L"确定要关闭录像吗？", L"提示") != 1) {
    // The kit's flip that follows brings the switch back to where it was.
    toggle->Selected(!turnOn);
    return;
  }
  if (!SetDahuaRecordState(m_planHost.ID, channel, turnOn ? kRecordBySchedule : kRecordOff)) {
    Ask(turnOn ? L"开启录像失败！" : L"关闭录像失败！", L"提示");
    // The channel records as before, and so the switch must show after the kit's flip.
    toggle->Selected(!turnOn);
    return;
  }
  WritePlanLog(turnOn ? "开启录像计划-" : "关闭录像计划-", channel);
  toggle->Selected(turnOn);
  ReloadRecordingPlans();
}
