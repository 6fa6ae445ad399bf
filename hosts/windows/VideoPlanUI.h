// The tiles of the recording-plan tab, one per recorder channel: CVideoPlanUI for a Hikvision
// channel, CDHVideoPlanUI for a Dahua one. A tile shows the channel's camera, the recorder's
// state, the recording type and state, and carries the buttons the tab acts on by name
// ("btn_LookVideoInfo", "btn_DeleteVideoPlan", "btn_EditVideoPlan", "btn_TrunOnOffVideo"), each
// with the channel number in decimal as user data. The tab makes a tile, assigns m_host, adds it
// and calls UpdateStatus once.
#pragma once

#include <string>

#include "hosts/DahuaHosts.h"
#include "platform/duilib/UIlib.h"
#include "platform/sdk/dahua/dhnetsdk.h"
#include "platform/sdk/hik/hcnetsdk_structs.h"
#include "webapi/HostRecords.h"

// What the two tiles share: size, background, name and record-state texts.
class CVideoPlanTileBase : public DuiLib::CVerticalLayoutUI {
 public:
  OtherVideoServer m_host;

  const std::wstring& GetChannelText() const { return m_channelText; }

  static constexpr int kSize = 225;
  static constexpr DWORD kOnline = 0x76DCFF;
  static constexpr DWORD kOffline = 0x6E7072;
  static constexpr DWORD kWhite = 0xFFFFFF;

 protected:
  explicit CVideoPlanTileBase(int channel);
  // Children of both tiles.
  DuiLib::CLabelUI* AddNameLabel();
  void AddSeparator(LPCTSTR padding);
  DuiLib::CHorizontalLayoutUI* AddRow(LPCTSTR attributes);
  DuiLib::CLabelUI* AddLabel(DuiLib::CContainerUI* row, LPCTSTR attributes);
  DuiLib::CButtonUI* AddButton(DuiLib::CContainerUI* row, LPCTSTR attributes);
  DuiLib::CLabelUI* AddStatusLabel(DuiLib::CContainerUI* row, LPCTSTR image, LPCTSTR width);
  // The camera name from the host's channel list (the last match), text and tooltip.
  void SetName();
  // The record-state text; "未录像" is grey.
  void SetStateText(LPCTSTR text);
  void ShowRecorderOnline(LPCTSTR image);

  int m_channel;
  std::wstring m_channelText;
  DuiLib::CLabelUI* m_pName = nullptr;
  DuiLib::CLabelUI* m_pStatus = nullptr;
  DuiLib::CLabelUI* m_pType = nullptr;
  DuiLib::CLabelUI* m_pState = nullptr;
  DuiLib::CButtonUI* m_pEdit = nullptr;
};

class CVideoPlanUI : public CVideoPlanTileBase {
 public:
  explicit CVideoPlanUI(const NET_DVR_CHANNELSTATE_V40& state);
  ~CVideoPlanUI() override = default;

  void UpdateStatus();

 private:
  NET_DVR_CHANNELSTATE_V40 m_state;
  DuiLib::CButtonUI* m_pLook = nullptr;
  DuiLib::CButtonUI* m_pDelete = nullptr;
};

class CDHVideoPlanUI : public CVideoPlanTileBase {
 public:
  explicit CDHVideoPlanUI(const DH_MATRIX_CAMERA_INFO& channel);
  ~CDHVideoPlanUI() override = default;

  // The recorder's record states, read over its login (on a worker: the tile asks no device).
  void UpdateStatus(const DahuaRecordStates& read);

 private:
  DH_MATRIX_CAMERA_INFO m_entry;
  DuiLib::CLabelUI* m_pAddress = nullptr;
  DuiLib::COptionUI* m_pToggle = nullptr;
};
