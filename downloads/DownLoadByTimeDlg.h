// Download by time: the user picks a channel of a recording host and a time range; OK posts
// a download request (a heap ResourceInfo the receiver frees) in WM_DOWNLOAD_ADDTASK to the
// target window. Made on the stack by the wall's "btn_DownloadByTime" and run modally.
#pragma once

#include <string>

#include "platform/duilib/UIlib.h"
#include "webapi/HostRecords.h"

class CDownLoadByTimeDlg : public DuiLib::WindowImplBase {
 public:
  explicit CDownLoadByTimeDlg(OtherVideoServer host) : m_host(std::move(host)) {}

  // Receiver of the request (the wall's window); set after construction. Without one the
  // request is dropped.
  HWND m_hTarget = nullptr;

  // What OK posts for a channel and a range ("%4d-%02d-%02d %02d:%02d" texts).
  static ResourceInfo MakeRequest(const OtherVideoServer& host, const CameraInfo& channel, const std::string& start,
                                  const std::string& end);

 protected:
  LPCTSTR GetWindowClassName() const override { return L"DownLoadByTimeDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"DownLoadByTimeDlg.xml"; }
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  void OnFinalMessage(HWND) override {}

 private:
  void OnChannelChosen();
  void PickTime(DuiLib::CControlUI* button);
  void OnOk();
  void Tell(const wchar_t* text);
  std::wstring Text(const wchar_t* name);

  OtherVideoServer m_host;
  CameraInfo m_channel;
};
