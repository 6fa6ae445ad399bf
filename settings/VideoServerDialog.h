// The dialog with which the recording-host tab edits one of the platform's own recording servers:
// its name, address, port, remark, type (live 480p, live 1080p, recording) and the platform
// cameras it serves. A save sends the server to the platform, puts it into the map of recording
// hosts, tells the settings page (WM_VIDEOSERVER_SAVED), shows a toast and closes the dialog with
// 1; a refused save keeps the dialog open.
#pragma once

#include <list>

#include "platform/duilib/UIlib.h"
#include "webapi/Records.h"

class CAddVideoServerDlg : public DuiLib::WindowImplBase {
 public:
  static constexpr UINT kClosed = 1;

  // Both before the window is created: the areas whose cameras the dialog offers, and the server.
  void SetAreas(const std::list<AreaCameras>& areas) { m_areas = areas; }
  void SetServer(const VideoServer& server) { m_server = server; }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"AddServerHostDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"AddServerHostDlg.xml"; }
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;

 private:
  void FillServerForm();
  void SaveServer();
  void Prompt(const wchar_t* text);

  std::list<AreaCameras> m_areas;
  VideoServer m_server;
};
