// The dialog with which the camera tab adds cameras to its selected area: from the channels of a
// recording host that the platform does not know yet (each with the account and password typed
// in its row), or one camera typed by hand. New cameras reach the settings page with
// WM_CAMERA_ADDED (a heap AreaCameras the page frees); a successful add closes the dialog with 1,
// Cancel and the close button with 2.
//
// The rows of channels are named by their position in the host's channel list, never by the
// names the device reports: two channels may carry one name, and a name is no control name.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/duilib/UIlib.h"
#include "webapi/HostRecords.h"

class RecorderLoginInTransit;

class CAddCamerabyServer : public DuiLib::WindowImplBase {
 public:
  static constexpr UINT kAdded = 1;
  static constexpr UINT kCancelled = 2;

  // The area the cameras go to (set after creation, before the modal run).
  void SetArea(const AreaCameras& area) { m_area = area; }
  // Fills the floor combo of the mode shown (opening 1: the opener's call).
  void FillFloorCombo(int opening);

  // The names of the controls of the channel row at `index`.
  static std::wstring ChannelBoxName(size_t index);
  static std::wstring ChannelAccountName(size_t index);
  static std::wstring ChannelPasswordName(size_t index);

  // A host's login and the platform's cameras are being read on the worker; the rows follow.
  bool ReadingChannels() const { return m_reading; }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"AddCamerabyServer"; }
  DuiLib::CDuiString GetSkinFile() override { return L"AddCamerabyServer.xml"; }
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;

 private:
  // One channel that is offered in a row: its place in the host's channel list.
  struct Row {
    size_t index = 0;
    CameraInfo channel;
  };
  // What a host-mode add sends for one ticked row.
  struct Pick {
    CameraInfo channel;
    std::string account;
    std::string pwd;
    int result = 0;
  };

  // What the worker read for a host choice: the host (logged in when it had to be), the login it
  // made on its way to the map, and the platform's cameras.
  struct HostRead {
    OtherVideoServer host;
    bool fromMap = false;  // the host is the map's entry, to be taken again from the map
    std::shared_ptr<RecorderLoginInTransit> login;
    std::list<AreaCameras> areas;
  };

  void FillHostCombo();
  void SelectHost();
  void ReadHost(OtherVideoServer host, bool fromMap);
  void OnHostRead(unsigned generation, HostRead& read);
  void ShowChannelState(const wchar_t* text);
  void BuildChannelRows(const std::list<AreaCameras>& areas);
  void TickAllChannels();
  void ShareAccount();
  void SharePassword();
  void ShareRowText(const wchar_t* boxName, bool account);
  void UpdateCounter(DuiLib::CControlUI* sender);
  bool CheckManualForm(AreaCamera& camera);
  void AddManually();
  bool AddFromHost();
  int Prompt(const wchar_t* text);
  int FloorOf(DuiLib::CComboUI* combo) const;

  DuiLib::CComboUI* m_pHosts = nullptr;
  DuiLib::CComboUI* m_pFloorByServer = nullptr;
  DuiLib::CComboUI* m_pFloorByManual = nullptr;
  DuiLib::CTileLayoutUI* m_pChannels = nullptr;
  DuiLib::CContainerUI* m_pByServer = nullptr;
  DuiLib::CContainerUI* m_pByManual = nullptr;
  DuiLib::CEditUI* m_pManual[6] = {};  // name, address, port, account, password, remark
  DuiLib::CComboUI* m_pBrand = nullptr;

  AreaCameras m_area;
  OtherVideoServer m_host;
  std::vector<Row> m_rows;
  unsigned m_readGeneration = 0;  // the latest host read; an earlier one's answer is not shown
  bool m_reading = false;
};
