// The dialog that adds or edits one canteen employee. With the canteen platform (its address
// known to the session) the canteen is chosen from the platform's canteens, a photo is
// required and uploaded, the employee is also added or changed on the platform and the photo
// is kept in "MealwisePhoto" beside the program; without it the canteen name is typed in and
// there is no photo. A save the platform accepts is logged, announced to the settings page
// (WM_EMPLOYEE_SAVED) and ends the modal run with 1; closing ends it with 2.
#pragma once

#include <list>
#include <string>

#include "platform/duilib/UIlib.h"
#include "webapi/MealwiseApi.h"

class CAddEmployeeDialog : public DuiLib::WindowImplBase {
 public:
  // mode 1 adds; any other value edits (LoadEmployee names whom).
  explicit CAddEmployeeDialog(int mode) : m_nMode(mode) {}

  // Reads the employee and shows it; called after the window is made.
  void LoadEmployee(const std::string& employeeId);

 protected:
  LPCTSTR GetWindowClassName() const override { return L"PageAddCameraDialog"; }
  DuiLib::CDuiString GetSkinFile() override { return L"V5.6xml/AddEmployee.xml"; }
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;

 private:
  bool Adding() const { return m_nMode == 1; }
  void ChoosePhoto();
  // Reads the controls into the gathered values and checks them in order; false (with the
  // message shown) at the first that fails.
  bool GatherAndCheck();
  void Save();
  // Keeps a copy of a photo of the canteen platform in the photo folder.
  static void DownloadEmployeePhoto(const std::string& photoPath);
  void UpdateCounter(DuiLib::CControlUI* edit);
  void Prompt(const wchar_t* text);

  int m_nMode;
  bool m_bPlatform = false;  // the canteen platform's layout
  std::string m_employeeId;
  // Gathered when saving, 8-bit.
  std::string m_name, m_tel, m_canteenName, m_address, m_introduction, m_photoPath;
  int m_job = -1;
  int m_canteenId = -1;
  std::list<MealwiseCanteenInfo> m_canteens;
  CanteenEmployee m_loaded;

  DuiLib::CEditUI* m_pName = nullptr;
  DuiLib::CComboUI* m_pJob = nullptr;
  DuiLib::CEditUI* m_pTel = nullptr;
  DuiLib::CEditUI* m_pAddress = nullptr;
  DuiLib::CEditUI* m_pIntroduction = nullptr;
  DuiLib::CEditUI* m_pCanteen = nullptr;        // plain layout
  DuiLib::CComboUI* m_pCanteenCombo = nullptr;  // platform layout
  DuiLib::CEditUI* m_pPhoto = nullptr;          // platform layout
};
