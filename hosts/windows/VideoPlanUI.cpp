/*
 * Builds the recording-plan tiles out of duilib controls and fills them from what a recorder
 * reported. Each constructor stacks labels, rows and separators from top to bottom with preset
 * texts and keeps pointers to the controls that change later. UpdateStatus then writes the camera
 * name from m_host, which therefore has to be assigned before, and the recording and online state.
 * The Hikvision tile takes both states from the copy made at construction, while the Dahua tile
 * has its record states handed in.
 */
#include "hosts/windows/VideoPlanUI.h"

#include <cstring>
#include <memory>
#include <new>

#include "CommonTools/Text.h"
#include "hosts/DahuaHosts.h"

using namespace DuiLib;

namespace {

// The dest values are left, top, right and bottom inside the status label. Both pairs draw the
// icon 19 by 21 pixels; the Dahua pair sits 10 higher because its status row is only 35 high,
// where a bottom edge of 41 would not fit but 31 does. The Hikvision row is 50 high.
constexpr const wchar_t* kOnlineHik = L"file='录像计划UI/摄像头在线.png' dest='13,20,32,41'";
constexpr const wchar_t* kOfflineHik = L"file='录像计划UI/摄像头离线.png' dest='13,20,32,41'";
constexpr const wchar_t* kOnlineDahua = L"file='录像计划UI/摄像头在线.png' dest='13,10,32,31'";
constexpr const wchar_t* kOfflineDahua = L"file='录像计划UI/摄像头离线.png' dest='13,10,32,31'";

constexpr const wchar_t* kTypeLabel =
    L"name=\"VideoTypeLabel\" text=\"定时录像\" width=\"49\" textpadding=\"1,0,0,0\" padding=\"0,0,0,0\" font=\"5\" "
    L"textcolor=\"#FFFFFFFF\"";
constexpr const wchar_t* kStateLabel =
    L"name=\"VideoStaLabel\" text=\"开启\"  textpadding=\"0,0,0,0\" padding=\"0,0,0,0\" font=\"5\" "
    L"textcolor=\"#FFFFFFFF\"";
constexpr const wchar_t* kEditButton =
    L"text=\"编辑\" name=\"btn_EditVideoPlan\" width=\"80\" font=\"0\"  algin=\"right\" textcolor=\"#00FFFF\" "
    L"hottextcolor=\"#FFD200\" textpadding=\"40,0,0,0\"    hotimage=\"file='录像计划UI/编辑经过.png' dest='12,5,33,25'\" "
    L"bkimage=\"file='录像计划UI/编辑.png' dest='12,5,33,25'\"";
// The padding takes 20 on the left and 10 on the right of the 225 wide tile, which leaves 195 for
// buttons and spacers. The Hikvision row uses 90 + 10 + 80 = 180 of it, the Dahua row 50 + 80 =
// 130.
constexpr const wchar_t* kButtonRow = L"name=\"OperateBtnH\" padding=\"20,0,10,10\"";

std::wstring Wide(const std::string& text) { return CommonTools::StringToWString(text); }

}  // namespace

// ---- Shared ----------------------------------------------------------------------------------

CVideoPlanTileBase::CVideoPlanTileBase(int channel) : m_channel(channel), m_channelText(std::to_wstring(channel)) {
  SetFixedWidth(kSize);
  SetFixedHeight(kSize);
  SetBkImage(L"file='录像计划UI/录像计划背景.png'");
}

CLabelUI* CVideoPlanTileBase::AddNameLabel() {
  return AddLabel(this, L"name=\"VideoPlanName\" textcolor=\"#0FDDEC\" width=\"200\" padding=\"5,15,5,5\" "
                        L"endellipsis=\"true\" align=\"center\" font=\"3\"");
}

void CVideoPlanTileBase::AddSeparator(LPCTSTR padding) {
  auto* line = new CHorizontalLayoutUI;
  line->SetAttribute(L"bkimage", L"file='录像计划UI/分栏线.png' fade='70'");
  line->SetAttribute(L"padding", padding);
  line->SetFixedHeight(2);
  Add(line);
}

// The tile owns the row once it is added, as duilib containers delete their children by default,
// so callers only fill the returned row.
CHorizontalLayoutUI* CVideoPlanTileBase::AddRow(LPCTSTR attributes) {
  auto* row = new CHorizontalLayoutUI;
  row->ApplyAttributeList(attributes);
  Add(row);
  return row;
}

CLabelUI* CVideoPlanTileBase::AddLabel(CContainerUI* row, LPCTSTR attributes) {
  auto* label = new CLabelUI;
  label->ApplyAttributeList(attributes);
  row->Add(label);
  return label;
}

CButtonUI* CVideoPlanTileBase::AddButton(CContainerUI* row, LPCTSTR attributes) {
  auto* button = new CButtonUI;
  button->ApplyAttributeList(attributes);
  button->SetUserData(m_channelText.c_str());
  row->Add(button);
  return button;
}

CLabelUI* CVideoPlanTileBase::AddStatusLabel(CContainerUI* row, LPCTSTR image, LPCTSTR width) {
  auto* label = new CLabelUI;
  label->SetAttribute(L"bkimage", image);
  label->SetAttribute(L"name", L"VideoStatusLab");
  label->SetAttribute(L"padding", L"3,0,0,0");
  // Without a width the label stays flexible and the horizontal layout gives it the space left in
  // the row; the Hikvision tile relies on this next to its 95 wide button. The Dahua tile passes
  // 120 to leave room for the toggle.
  if (width) label->SetAttribute(L"width", width);
  label->SetText(L"录像机在线");
  label->SetTextPadding(RECT{40, 10, 0, 0});
  label->SetFont(4);
  label->SetTextColor(kOnline);
  row->Add(label);
  return label;
}

// Without a match the label stays blank. The tooltip carries the whole name because the label cuts
// a long one with an ellipsis.
void CVideoPlanTileBase::SetName() {
  for (const CameraInfo& camera : m_host.ChannelList) {
    if (camera.Channel != m_channel) continue;
    const std::wstring name = Wide(camera.CameraName);
    m_pName->SetText(name.c_str());
    m_pName->SetToolTip(name.c_str());
  }
}

void CVideoPlanTileBase::SetStateText(LPCTSTR text) {
  m_pState->SetText(text);
  // The text itself selects the look, compared by content. Only the Hikvision tile passes this
  // one; the Dahua texts, including the one for switched-off recording, come out white.
  if (std::wcscmp(text, L"未录像") == 0) {
    m_pState->SetTextColor(kOffline);
    m_pState->SetPadding(RECT{2, 0, 0, 0});
  } else {
    m_pState->SetTextColor(kWhite);
  }
}

void CVideoPlanTileBase::ShowRecorderOnline(LPCTSTR image) {
  m_pStatus->SetAttribute(L"bkimage", image);
  m_pStatus->SetText(L"录像机在线");
  m_pStatus->SetToolTip(L"录像机在线");
  m_pStatus->SetTextColor(kOnline);
  m_pName->SetTextColor(kOnline);
}

// ---- Hikvision -------------------------------------------------------------------------------

CVideoPlanUI::CVideoPlanUI(const NET_DVR_CHANNELSTATE_V40& state)
    : CVideoPlanTileBase(static_cast<int>(state.dwChannelNo)), m_state(state) {
  m_pName = AddNameLabel();
  AddSeparator(L"10,0,0,10");
  CHorizontalLayoutUI* look = AddRow(L"height=\"50\"");
  m_pLook = AddButton(look, L"name=\"btn_LookVideoInfo\" padding=\"2,0,0,0\" width=\"95\" text=\"查看详情\" "
                            L"textpadding=\"39,12,0,2\" textcolor=\"#76DCFF\" hottextcolor=\"#FFD200\" font=\"4\" "
                            L"hotimage=\"file='录像计划UI/查看pass.png' dest='15,22,32,40'\" "
                            L"normalimage=\"file='录像计划UI/查看.png' dest='15,22,32,40'\"");
  m_pStatus = AddStatusLabel(look, kOfflineHik, nullptr);
  CHorizontalLayoutUI* kind = AddRow(L"height=\"50\"");
  AddLabel(kind, L"text=\"录像类型:\" textpadding=\"6,0,4,0\" textcolor=\"#76DCFF\" font=\"2\" align=\"left\" width=\"60\"");
  m_pType = AddLabel(kind, kTypeLabel);
  AddLabel(kind, L"text=\"录像状态:\" textpadding=\"0,0,4,0\" padding=\"5,0,0,0\" textcolor=\"#76DCFF\" font=\"2\" "
                 L"align=\"left\" width=\"55\"");
  m_pState = AddLabel(kind, kStateLabel);
  AddSeparator(L"10,10,5,10");
  CHorizontalLayoutUI* buttons = AddRow(kButtonRow);
  m_pDelete = AddButton(buttons, L"text=\"清除\" tooltip=\"清除所设定的录像计划\" name=\"btn_DeleteVideoPlan\" width=\"90\" "
                                 L"font=\"0\" algin=\"right\" textcolor=\"#00FFFF\" hottextcolor=\"#FFD200\" "
                                 L"textpadding=\"25,0,0,0\" hotimage=\"file='录像计划UI/删除经过.png' dest='12,8,28,26'\" "
                                 L"normalimage=\"file='录像计划UI/删除.png' dest='12,8,28,26'\"");
  auto* gap = new CControlUI;
  gap->ApplyAttributeList(L"width=\"10\"");
  buttons->Add(gap);
  m_pEdit = AddButton(buttons, kEditButton);
}

// Recording and signal are judged separately, so a channel can read as recording and offline at
// once. A value other than 0 and 1 changes nothing: the matching texts, colours and enabled
// buttons from the constructor stay.
void CVideoPlanUI::UpdateStatus() {
  SetName();
  m_pType->SetText(L"定时录像");
  if (m_state.byRecordStatic == 0) {
    SetStateText(L"未录像");
  } else if (m_state.byRecordStatic == 1) {
    SetStateText(L"正在录像");
  }
  if (m_state.bySignalStatic == 0) {
    ShowRecorderOnline(kOnlineHik);
    m_pDelete->SetEnabled(true);
    m_pEdit->SetEnabled(true);
  } else if (m_state.bySignalStatic == 1) {
    m_pStatus->SetAttribute(L"bkimage", kOfflineHik);
    m_pStatus->SetText(L"录像机离线");
    m_pStatus->SetToolTip(L"录像机已离线");
    m_pStatus->SetTextColor(kOffline);
    m_pName->SetTextColor(kOffline);
    // Without a signal the plan can be neither cleared nor edited from the tile; the details
    // button is not touched and stays usable.
    m_pDelete->SetEnabled(false);
    m_pEdit->SetEnabled(false);
  }
}

// ---- Dahua -----------------------------------------------------------------------------------

CDHVideoPlanUI::CDHVideoPlanUI(const DH_MATRIX_CAMERA_INFO& channel)
    : CVideoPlanTileBase(channel.nChannelID), m_entry(channel) {
  m_pName = AddNameLabel();
  AddSeparator(L"10,0,10,5");
  CHorizontalLayoutUI* state = AddRow(L"height=\"35\"");
  m_pStatus = AddStatusLabel(state, kOfflineDahua, L"120");
  // Built by hand because AddButton makes a plain button, while this control has to keep a
  // selected state. Selected stands for recording switched off, so UpdateStatus selects it for
  // DH_RECORD_STATE_OFF alone.
  m_pToggle = new COptionUI;
  m_pToggle->SetAttribute(L"padding", L"10,0,0,0");
  m_pToggle->SetAttribute(L"name", L"btn_TrunOnOffVideo");
  m_pToggle->SetAttribute(L"normalimage", L"file='录像计划UI/开启录像.png' dest='13,10,64,33'");
  m_pToggle->SetAttribute(L"selectedimage", L"file='录像计划UI/关闭录像.png' dest='13,10,64,33'");
  m_pToggle->SetUserData(m_channelText.c_str());
  state->Add(m_pToggle);
  CHorizontalLayoutUI* address = AddRow(L"height=\"25\"");
  AddLabel(address, L"text=\"摄像头IP:\" padding=\"10,0,0,0\" textpadding=\"6,0,4,0\" textcolor=\"#76DCFF\" font=\"7\" "
                    L"align=\"left\" width=\"80\"");
  m_pAddress = AddLabel(address, L"name=\"VideoIPLabel\" text=\"192.168.0.1\" width=\"150\" textpadding=\"1,0,0,0\" "
                                 L"padding=\"0,0,0,0\" font=\"5\" textcolor=\"#FFFFFFFF\"");
  CHorizontalLayoutUI* kind = AddRow(L"height=\"25\"");
  AddLabel(kind, L"text=\"录像类型:\" padding=\"10,0,0,0\" textpadding=\"6,0,4,0\" textcolor=\"#76DCFF\" font=\"7\" "
                 L"align=\"left\" width=\"80\"");
  m_pType = AddLabel(kind, kTypeLabel);
  CHorizontalLayoutUI* recording = AddRow(L"height=\"25\"");
  AddLabel(recording, L"text=\"录像状态:\" padding=\"10,0,0,0\" textpadding=\"6,0,4,0\" textcolor=\"#76DCFF\" "
                      L"font=\"7\" align=\"left\" width=\"80\"");
  m_pState = AddLabel(recording, kStateLabel);
  AddSeparator(L"10,10,10,5");
  CHorizontalLayoutUI* buttons = AddRow(kButtonRow);
  auto* gap = new CControlUI;
  gap->ApplyAttributeList(L"width=\"50\"");
  buttons->Add(gap);
  m_pEdit = AddButton(buttons, kEditButton);
}

void CDHVideoPlanUI::UpdateStatus(const DahuaRecordStates& read) {
  SetName();
  const DH_REMOTE_DEVICE& remote = m_entry.stuRemoteDevice;
  // szIp is a fixed array that may be filled without a closing zero; strnlen stops at its size, so
  // the copy does not read past it.
  m_pAddress->SetText(Wide(std::string(remote.szIp, strnlen(remote.szIp, sizeof remote.szIp))).c_str());
  m_pType->SetText(L"定时录像");
  // No channel states were read: name, address and type are already shown, but the recording text
  // and the offline icon from the constructor remain.
  if (read.channels <= 0) return;
  // The state block holds one byte per channel: a channel beyond it keeps the tile's state.
  if (m_channel >= 0 && m_channel < static_cast<int>(read.states.size())) {
    switch (read.states[static_cast<size_t>(m_channel)]) {
      case DH_RECORD_STATE_SCHEDULE:
        m_pToggle->Selected(false);
        SetStateText(L"录像开启");
        break;
      case DH_RECORD_STATE_OFF:
        m_pToggle->Selected(true);
        SetStateText(L"录像关闭");
        break;
      case DH_RECORD_STATE_MANUAL:
        m_pToggle->Selected(false);
        SetStateText(L"手动录像");
        break;
      default: break;
    }
  }
  // A positive channel count alone marks the recorder online, so this also runs for a channel
  // outside the block or in an unknown state.
  ShowRecorderOnline(kOnlineDahua);
  SetEnabled(true);
}
