// The dialog that changes one camera of an area: name, port, account, password, remark, brand
// and floor; the address is shown and cannot be changed. On OK the inputs are checked, the
// change goes to the platform on a worker under a loading window, the recording hosts' copies
// of the camera follow, and the settings page gets the changed area (WM_CAMERA_ADDED). The
// modal run ends with 1 after a save and with 2 when the dialog is closed.
#pragma once

#include <string>

#include "platform/duilib/UIlib.h"
#include "webapi/Records.h"

class CAddCameraDialog : public DuiLib::WindowImplBase {
 public:
  CAddCameraDialog() = default;

  // The camera to edit, by its identifier, and a copy of its area.
  void SetEditCamera(int cameraId, const AreaCameras& area);

 protected:
  LPCTSTR GetWindowClassName() const override { return L"PageAddCameraDialog"; }
  DuiLib::CDuiString GetSkinFile() override { return L"PageAddCameraDialog.xml"; }
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;

 private:
  // Checks the inputs in order and fills the edited fields of `camera`; false (with the
  // message shown) at the first that fails.
  bool ReadInputs(AreaCamera& camera);
  void Save();
  // The recording hosts' copies of the camera (found by its address) take the new values.
  void UpdateHostCopies(const AreaCamera& camera) const;
  void Prompt(const wchar_t* text);
  void UpdateCounters();

  int m_cameraId = 0;
  AreaCameras m_area;
  AreaCamera m_camera;
  DuiLib::CEditUI* m_pName = nullptr;
  DuiLib::CEditUI* m_pAddress = nullptr;
  DuiLib::CEditUI* m_pPort = nullptr;
  DuiLib::CEditUI* m_pAccount = nullptr;
  DuiLib::CEditUI* m_pPwd = nullptr;
  DuiLib::CEditUI* m_pRemark = nullptr;
  DuiLib::CComboUI* m_pBrand = nullptr;
  DuiLib::CComboUI* m_pFloor = nullptr;
};
