// The small translucent window the monitoring page shows beside the pointer while it rests on a
// playing cell: the camera's name, address, place, floor and brand, each label with the same
// text as its tooltip. Leaving it with the pointer hides it.
#pragma once

#include <string>

#include "platform/duilib/UIlib.h"

class CMonitorCamInfoWnd : public DuiLib::WindowImplBase {
 public:
  static constexpr BYTE kAlpha = 180;
  static constexpr int kWidth = 170;
  static constexpr int kHeight = 130;

  CMonitorCamInfoWnd() = default;

  // 1: the brand shows and the recording time does not; any other value the reverse.
  int m_mode = 1;

  void SetCamName(const std::wstring& text);
  void SetCamIP(const std::wstring& text);
  void SetCamArea(const std::wstring& text);
  void SetCamFloor(const std::wstring& text);
  void SetCamBrand(const std::wstring& text);

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CMonitorCamInfoWnd"; }
  DuiLib::CDuiString GetSkinFile() override { return L"CMonitorCamInfoWnd.xml"; }
  void InitWindow() override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  static void Fill(DuiLib::CLabelUI* label, const wchar_t* prefix, const std::wstring& text);

  DuiLib::CLabelUI* m_pName = nullptr;
  DuiLib::CLabelUI* m_pIP = nullptr;
  DuiLib::CLabelUI* m_pArea = nullptr;
  DuiLib::CLabelUI* m_pFloor = nullptr;
  DuiLib::CLabelUI* m_pBrand = nullptr;
  DuiLib::CLabelUI* m_pVideoTime = nullptr;
};
