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
#include "ui/forms/ListRows.h"
#include "ui/forms/LoadingWork.h"
#include "settings/PageSystemSetting.h"
#include "ui/forms/SettingsRules.h"
#include "ui/forms/Tunables.h"

using namespace DuiLib;

namespace {

constexpr char kRecordBySchedule = 2;
constexpr char kRecordOff = 0;

std::wstring Wide(const std::string& text) { return CommonTools::StringToCString(text); }

int ChannelOf(TNotifyUI& msg) {
  return msg.pSender ? settings::DecimalValue(msg.pSender->GetUserData().str()) : 0;
}

}  // namespace

CPageSystemSetting::RecordingPlans CPageSystemSetting::ReadRecordingPlans(const OtherVideoServer& host) {
  RecordingPlans plans;
  if (host.iBrand == kHikvisionBrand) {
    // A recorder that does not work normally lists no plan.
    if (GetHikWorkStatus(host.LoginID) == 0) plans.hik = ReadHikChannelStates(host.LoginID, host.iAllDChan);
  } else if (host.iBrand == kDahuaBrand) {
    if (host.LoginID != -1 && IsDahuaLoginOnline(host.LoginID) == 0) {
      QueryDahuaRemoteChannels(host.LoginID, plans.dahua);
      plans.dahuaStates = ReadDahuaRecordStates(host.LoginID);
    }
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
    if (host.iBrand == kOwnServerBrand) continue;
    if (combo) AddComboItem(combo, Wide(host.Name), Wide(host.ID));
    ++recorders;
  }
  if (CControlUI* hint = m_PaintManager.FindControl(L"hlHkVideoPlanNoContent")) {
    hint->SetVisible(recorders == 0);
    if (tile) tile->SetVisible(recorders != 0);
    if (recorders == 0) return;
  }
  // Choosing the first recorder loads its plans at once (its "itemselect").
  if (combo) combo->SelectItem(0, false);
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
  ReadRecordingPlansUnderLoading(true);
}

void CPageSystemSetting::ReloadRecordingPlans() { ReadRecordingPlansUnderLoading(false); }

void CPageSystemSetting::ReadRecordingPlansUnderLoading(bool logIn) {
  // The worker logs in and reads on a copy; the map takes the login on this thread afterwards.
  const unsigned read = ++m_planRead;
  const HWND page = m_hWnd;
  OtherVideoServer host = m_planHost;
  const int loginBefore = host.LoginID;
  RecordingPlans plans;
  settings::LoadingWindow window;
  window.timeoutMs = settings::tunables::kPlanLoadTimeoutMs;
  window.width = window.height = settings::tunables::kPlanLoadingSize;
  settings::RunUnderLoadingWindow(m_hWnd, window, [logIn, &host, &plans] {
    if (logIn && host.LoginID == -1) LogInRecorder(host);
    plans = ReadRecordingPlans(host);
  });
  // A login made for a choice that is no longer shown still belongs to the map.
  if (logIn) host = SettleRecorderLogin(host, loginBefore);
  // The page went away meanwhile, or a later read began while this one waited: the tab shows
  // that one's recorder, never this older answer.
  if (!::IsWindow(page) || read != m_planRead) return;
  if (logIn) m_planHost = host;
  // Own servers have no plans here: the tiles stay as they are.
  if (host.iBrand == kHikvisionBrand || host.iBrand == kDahuaBrand) ShowRecordingPlans(plans);
}

void CPageSystemSetting::ShowRecordingPlans(const RecordingPlans& plans) {
  m_recordingPlans = plans;
  auto* tile = dynamic_cast<CTileLayoutUI*>(m_PaintManager.FindControl(L"tile-VideoPlan"));
  if (tile) tile->RemoveAll();
  const bool hik = m_planHost.iBrand == kHikvisionBrand;
  const size_t count = hik ? plans.hik.size() : plans.dahua.size();
  if (CControlUI* label = m_PaintManager.FindControl(L"lab_VideoPlanCounts")) {
    label->SetText((L"当前共 " + std::to_wstring(count) + L" 个录像计划").c_str());
  }
  if (!tile) return;
  auto add = [this, tile](auto* item) {
    item->SetPadding(RECT{10, 20, 0, 0});
    item->m_host = m_planHost;
    tile->Add(item);
    return item;
  };
  if (hik) {
    for (const NET_DVR_CHANNELSTATE_V40& state : plans.hik) add(new CVideoPlanUI(state))->UpdateStatus();
  } else {
    for (const DH_MATRIX_CAMERA_INFO& channel : plans.dahua) {
      add(new CDHVideoPlanUI(channel))->UpdateStatus(plans.dahuaStates);
    }
  }
}

void CPageSystemSetting::EditRecordingPlan(TNotifyUI& msg) {
  VideoPlanTarget target;
  target.ChannelText = msg.pSender ? msg.pSender->GetUserData().str() : std::wstring();
  target.Host = m_planHost;
  std::unique_ptr<WindowImplBase> dialog;
  if (m_planHost.iBrand == kHikvisionBrand) {
    dialog = std::make_unique<CEditVideoPlanDlg>(target);
  } else if (m_planHost.iBrand == kDahuaBrand) {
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
  // The recorder's login as the map holds it now; the device is changed on a worker.
  const OtherVideoServer* host = FindRecorderHost(m_planHost.ID);
  const LONG login = host ? host->LoginID : -1;
  bool cleared = false;
  if (host) {
    AskDeviceUnderLoading([login, channel, &cleared] { cleared = ClearHikRecordScheduleByLogin(login, channel); });
  }
  if (!cleared) {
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
  const OtherVideoServer* host = FindRecorderHost(m_planHost.ID);
  const LLONG login = host ? host->LoginID : -1;
  const char state = turnOn ? kRecordBySchedule : kRecordOff;
  bool set = false;
  if (login != -1) {
    AskDeviceUnderLoading([login, channel, state, &set] { set = SetDahuaRecordStateByLogin(login, channel, state); });
  }
  if (!set) {
    Ask(turnOn ? L"开启录像失败！" : L"关闭录像失败！", L"提示");
    // The channel records as before, and so the switch must show after the kit's flip.
    toggle->Selected(!turnOn);
    return;
  }
  WritePlanLog(turnOn ? "开启录像计划-" : "关闭录像计划-", channel);
  toggle->Selected(turnOn);
  ReloadRecordingPlans();
}
