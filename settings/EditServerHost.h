// The dialog with which the recording-host tab edits a Hikvision or Dahua recorder the platform
// knows: name, port, login, brand, area and remark (the address is shown, not changed). A refresh
// logs in with the form's values and shows the recorder's channels; a save, after a question,
// connects first when no refresh was tried, sends the host to the platform, puts the connected
// host with its channels into the map of recording hosts and tells the settings page
// (WM_SERVERHOST_SAVED). A refused save keeps the dialog open.
//
// The dialog owns the login of its last connection until a save hands it to the map: a new
// connection, a close and the dialog's end give it back, and the login of the map entry a save
// replaces is given back too. Logging in runs on a worker under a loading window; the form is read
// before and the tiles and messages are shown after, on the dialog's own thread.
#pragma once

#include <list>
#include <string>

#include "hosts/NewRecorders.h"
#include "platform/duilib/UIlib.h"
#include "webapi/HostRecords.h"

class CEditServerHost : public DuiLib::WindowImplBase {
 public:
  static constexpr UINT kClosed = 1;

  ~CEditServerHost() override;

  // The areas with their cameras the settings page holds (before the window is created): the
  // area choice and the channels' cameras come from them.
  void SetAreas(const std::list<AreaCameras>& areas) { m_areas = areas; }

  // Fills the form with the map's host of that ID; an unknown ID leaves the form empty.
  void LoadHost(const std::wstring& id);

  // The host of the last connection, as a save would send it.
  const OtherVideoServer& Host() const { return m_host; }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"EditServerHostDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"V5.4xml/EditServerHost.xml"; }
  void Notify(DuiLib::TNotifyUI& msg) override;

 private:
  bool CheckRecorderForm(hosts::RecorderForm& form);
  bool ConnectRecorder();
  void SaveHost();
  void ReleaseLogin();
  void Prompt(const wchar_t* text);
  DuiLib::CControlUI* Find(const wchar_t* name) { return m_PaintManager.FindControl(name); }

  std::list<AreaCameras> m_areas;
  OtherVideoServer m_host;
  hosts::RecorderForm m_connectedForm;  // the form of the last connection that succeeded
  bool m_tried = false;
  bool m_connected = false;
};
