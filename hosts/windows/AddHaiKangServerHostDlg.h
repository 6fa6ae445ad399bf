// The dialog with which the recording-host tab adds a host: one of the platform's own recording
// servers (kind 1, with its type and the platform cameras it serves) or a Hikvision or Dahua
// recorder (kind 2). For a recorder the dialog logs in to the device, shows its channels as tiles
// (a click opens the channel's details) and, once saved, hands the host with its login and channels
// to the map of recording hosts. A save tells the settings page with WM_SERVERHOST_SAVED and closes
// the dialog with 1.
//
// Logging in and reading the channels run on a worker under a loading window; the form is read
// before and the tiles are made after, on the dialog's own thread.
#pragma once

#include <list>
#include <string>

#include "hosts/NewRecorders.h"
#include "platform/duilib/UIlib.h"
#include "webapi/HostRecords.h"

class CAddHaiKangServerHostDlg : public DuiLib::WindowImplBase {
 public:
  static constexpr UINT kClosed = 1;

  ~CAddHaiKangServerHostDlg() override;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"AddHaiKangServerHostDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"V5.4xml/AddHaiKangServerHost.xml"; }
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;

 private:
  void FillServerCameraBoxes();
  void FillPositionCombo();
  void UpdateCounter(DuiLib::CControlUI* sender);
  bool CheckRecorderForm(hosts::RecorderForm& form);
  bool ConnectRecorder();
  // Gives back the recorder login the dialog holds (one not yet handed to the host map).
  void ReleaseLogin();
  void RefreshChannelsWithLoadingWindow();
  void ShowChannelTiles();
  void ShowChannelDetails(DuiLib::CControlUI* tile);
  bool CheckServerForm(VideoServer& server);
  void SaveHost();
  int Prompt(const wchar_t* text, bool owned);
  DuiLib::CControlUI* Find(const wchar_t* name) { return m_PaintManager.FindControl(name); }

  int m_kind = 1;
  std::list<AreaCameras> m_areas;
  OtherVideoServer m_host;  // its login is the dialog's until a save hands it to the host map
  hosts::RecorderForm m_connectedForm;  // the form of the last connection that succeeded
  bool m_tried = false;
  bool m_connected = false;
};
