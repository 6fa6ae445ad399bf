// Two read-only windows over a recording host's channels: the table of every channel of a host
// from the map of recording hosts, and the details of one channel. The caller makes them on its
// stack with itself as owner, runs them modally and destroys them; a click on Btn_Close or
// Btn_OK ends the run with 1.
#pragma once

#include <string>

#include "platform/duilib/UIlib.h"
#include "webapi/Records.h"

// The channel table of one host.
class CLookHaiKangServerCamWnd : public DuiLib::WindowImplBase {
 public:
  static constexpr UINT kClosed = 1;

  // Fills the table with the channels of the host of that ID, as its last login left them
  // (numbered from 1); an unknown host leaves the window as it is.
  void LoadCameraList(const std::wstring& hostId);

 protected:
  LPCTSTR GetWindowClassName() const override { return L"LookHaiKangServerCam"; }
  DuiLib::CDuiString GetSkinFile() override { return L"V5.4xml/LookHaiKangServerCam.xml"; }
  void Notify(DuiLib::TNotifyUI& msg) override;
};

// The details of one channel, copied in before the window is created.
class HaikangCamInfoWnd : public DuiLib::WindowImplBase {
 public:
  explicit HaikangCamInfoWnd(const CameraInfo& camera) : m_camera(camera) {}

  static constexpr UINT kClosed = 1;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"LookServerCamInfoDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"LookServerCamInfoDlg.xml"; }
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;

 private:
  CameraInfo m_camera;
};

// The name of a camera brand in the host tables: 1 大华, 2 海康, 3 朔光, 4 暮川, anything else 其他.
std::wstring HostCameraBrandName(int brand);
