// The read-only details of a Hikvision channel's recording plan: its camera and recorder, the
// channel's signal and recording state, and for a chosen weekday whether it records all day and
// its eight segments. Every day shown is read from the recorder again; nothing is written. The
// modal run always ends with 2.
#pragma once

#include <string>

#include "hosts/windows/VideoPlanTargets.h"
#include "platform/duilib/UIlib.h"

class CLookVideoPlanDlg : public DuiLib::WindowImplBase {
 public:
  explicit CLookVideoPlanDlg(const VideoPlanDetail* detail);

  static constexpr UINT kClosed = 2;
  // The colours of the window's texts.
  static constexpr DWORD kWhite = 0xFFFFFFFF;
  static constexpr DWORD kWarning = 0xD0F70B;
  static constexpr DWORD kUnset = 0xFF7C7E7E;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CLookVideoPlanDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"LookVideoPlanDlg.xml"; }
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;

 private:
  void ShowDay(int day);
  // Text and tooltip alike.
  static void Fill(DuiLib::CControlUI* label, const std::wstring& text);
  static void Fill(DuiLib::CControlUI* label, const std::wstring& text, DWORD colour);

  NET_DVR_CHANNELSTATE_V40 m_state{};
  OtherVideoServer m_host;
  int m_channel = 0;
  std::string m_id;
  int m_login = -1;
  NET_DVR_RECORD_V40 m_block{};
};
