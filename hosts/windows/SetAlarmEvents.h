// The dialog that sets up the smart events of one channel of a Hikvision recorder: which events
// the channel offers (its capabilities), and for the chosen one whether it is on, its weekly
// schedule, its alarm actions and a default detection region, read from and written to the
// device on the user-interface thread.
//
// Opened for one host (OpenSetAlarmEvents does the whole round), run modally, destroyed when the
// modal run returns. A block that could not be read is never written back: its read shows an
// error and a save of that event fails. A refused or failed save leaves the dialog's blocks as
// the device has them.
#pragma once

#include <array>
#include <list>
#include <string>
#include <vector>

#include "hosts/EventAbility.h"
#include "platform/duilib/UIlib.h"
#include "webapi/HostRecords.h"

class CSetAlarmEvents : public DuiLib::WindowImplBase {
 public:
  explicit CSetAlarmEvents(LONG login);

  // The host's channels and address, given after creation.
  void SetChannels(const std::list<CameraInfo>& channels) { m_channels = channels; }
  void SetHostAddress(const std::string& address) { m_address = address; }

  // Lists the channels and chooses the first; false (after "当前未发现摄像头！") when there is
  // none.
  bool FillChannelCombo();

  const std::wstring& CurrentEvent() const { return m_event; }
  const EventAbilityFlags& Flags() const { return m_flags; }

  static constexpr const wchar_t* kTitle = L"设置智能事件";
  static constexpr int kRows = 8;

  // One event the dialog handles: its name, capability flag, commands and block layout.
  struct EventKind;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"SetAlarmEvents"; }
  DuiLib::CDuiString GetSkinFile() override { return L"V5.4xml/SetAlarmEvents.xml"; }
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;

 private:
  // One raw block of the device with what the dialog knows of it.
  struct Block {
    std::vector<uint8_t> bytes;
    bool read = false;        // the bytes are the device's
    int holder = -1;          // shared blocks: the event whose block it is
  };

  void SelectChannel(const std::wstring& name);
  void SelectAlarmEvent(DuiLib::CControlUI* option);
  void ShowEventControls();
  void EnableScheduleControls(bool defocus);
  void LoadCurrentEvent();
  void SaveAlarmEvent();
  bool SaveEvent(const EventKind& kind);
  void OpenDevicePage();
  const EventKind* CurrentKind() const;
  int ChosenChannel() const;
  void ShowRows(const uint8_t* table);
  void ShowActions(uint32_t word);
  uint32_t ActionWord() const;
  bool Checked(const wchar_t* name) const;
  void Check(const wchar_t* name, bool on);
  int Prompt(const std::wstring& text);

  LONG m_login;
  std::list<CameraInfo> m_channels;
  std::string m_address;
  std::wstring m_event = L"人脸侦测";
  int m_day = 0;
  EventAbilityFlags m_flags;
  bool m_selecting = false;
  std::vector<Block> m_blocks;  // by event kind
  Block m_schedule;             // the STD events' shared schedule
  Block m_linkage;              // the STD events' shared actions

  DuiLib::CControlUI* m_pTimeArea = nullptr;
  DuiLib::CControlUI* m_pAllDays = nullptr;
  DuiLib::CComboUI* m_pChannels = nullptr;
  DuiLib::CControlUI* m_pEnable = nullptr;
  DuiLib::CComboUI* m_pDays = nullptr;
  DuiLib::CControlUI* m_pAllWeek = nullptr;
  DuiLib::CControlUI* m_pDefaultRange = nullptr;
};

// The device alarm tab's way in: the dialog for a host (its login, channels and address) over
// `owner`, run modally. Nothing when the host has no channel (the dialog says so and closes).
void OpenSetAlarmEvents(HWND owner, int login, const std::list<CameraInfo>& channels, const std::string& address);
