// The dialog that creates a camera area on the platform: a name of up to ten characters and a
// number of floors of up to two digits. The new area is sent (WM_AREA_ADDED) to the window
// given at construction. The modal run ends with 1 after a save and with 2 when the dialog is
// closed.
#pragma once

#include <string>

#include "platform/duilib/UIlib.h"

class CAddNewAreaDlg : public DuiLib::WindowImplBase {
 public:
  // `receiver`: the window told about the new area; none when null.
  explicit CAddNewAreaDlg(HWND receiver) : m_hReceiver(receiver) {}

 protected:
  LPCTSTR GetWindowClassName() const override { return L"AddNewAreaDlg"; }
  DuiLib::CDuiString GetSkinFile() override { return L"AddNewAreaDlg.xml"; }
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;

 private:
  void SaveArea();
  void Prompt(const wchar_t* text);

  HWND m_hReceiver;
  DuiLib::CEditUI* m_pName = nullptr;
  DuiLib::CLabelUI* m_pNameCount = nullptr;
  DuiLib::CEditUI* m_pFloor = nullptr;
  DuiLib::CLabelUI* m_pFloorCount = nullptr;
  std::wstring m_name;
  std::wstring m_floorText;
};
