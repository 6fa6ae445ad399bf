/*
 * Fills the camera form from a copy of one camera, and on OK turns the inputs back into a record,
 * sends it to the platform and carries the change to the other places that hold the camera.
 * SetEditCamera has to run before the window is created, because InitWindow reads the copies it
 * leaves. Save then keeps a fixed order: ReadInputs, the platform call, the recorder map, the
 * operation log, the message to the settings page. An input fault or a negative platform result
 * leaves the dialog open and nothing outside it changed.
 */
#include "settings/CameraDialog.h"

#include <algorithm>
#include <memory>

#include "CommonTools/Log.h"
#include "CommonTools/Net.h"
#include "CommonTools/Text.h"
#include "ui/pages/Pages.h"
#include "session/global_singleton.h"
#include "ui/windows/MessageBox.h"
#include "hosts/RecorderHosts.h"
#include "ui/forms/ListRows.h"
#include "ui/forms/LoadingWork.h"
#include "ui/pages/SettingsMessages.h"
#include "ui/forms/SettingsRules.h"
#include "ui/forms/Tunables.h"
#include "webapi/HostRecords.h"
#include "webapi/PlatformApi.h"

using namespace DuiLib;

namespace {

std::wstring Wide(const std::string& text) { return CommonTools::StringToCString(text); }

// The limit is only displayed here: three characters in a field of thirty read "3/30", and nothing
// is cut off.
std::wstring Counter(const CEditUI* edit, int limit) {
  return std::to_wstring(edit->GetText().GetLength()) + L"/" + std::to_wstring(limit);
}

}  // namespace

void CAddCameraDialog::SetEditCamera(int cameraId, const AreaCameras& area) {
  m_cameraId = cameraId;
  m_area = area;
  for (const AreaCamera& camera : m_area.Cameras) {
    // Identifiers are text in the records, so they are compared by the number they read as.
    // Without a match m_camera keeps its default values.
    if (settings::DecimalValue(camera.ID) != cameraId) continue;
    m_camera = camera;
    break;
  }
}

void CAddCameraDialog::InitWindow() {
  // A control that is missing from the skin, or has another type, becomes null through the cast;
  // later uses therefore test the pointer first.
  auto edit = [this](const wchar_t* name) { return dynamic_cast<CEditUI*>(m_PaintManager.FindControl(name)); };
  m_pName = edit(L"Edit_CameraName");
  m_pAddress = edit(L"Edit_Address");
  m_pPort = edit(L"Edit_Port");
  m_pAccount = edit(L"Edit_Account");
  m_pPwd = edit(L"Edit_Pwd");
  m_pRemark = edit(L"Edit_Remark");
  m_pBrand = dynamic_cast<CComboUI*>(m_PaintManager.FindControl(L"Comb_Brand"));
  m_pFloor = dynamic_cast<CComboUI*>(m_PaintManager.FindControl(L"Comb_Floor"));
  if (CControlUI* title = m_PaintManager.FindControl(L"lab_title")) title->SetText(L"编辑摄像头");
  if (m_pName) m_pName->SetText(Wide(m_camera.Name).c_str());
  if (m_pAddress) {
    m_pAddress->SetText(Wide(m_camera.IP).c_str());
    // The address stays fixed because UpdateHostCopies finds the hosts' copies by it; a changed
    // address would match none of them.
    m_pAddress->SetEnabled(false);
  }
  if (m_pPort) m_pPort->SetText(std::to_wstring(m_camera.Port).c_str());
  if (m_pAccount) m_pAccount->SetText(Wide(m_camera.Account).c_str());
  if (m_pPwd) m_pPwd->SetText(Wide(m_camera.Pwd).c_str());
  if (m_pRemark) m_pRemark->SetText(Wide(m_camera.Position).c_str());
  // Brands count from 1 and list entries from 0: brand 3 selects entry 2, and ReadInputs adds the
  // 1 back.
  if (m_pBrand) m_pBrand->SelectItem(m_camera.Brand - 1, false);
  if (m_pFloor) {
    m_pFloor->RemoveAll();
    // The entry at index n - 1 must stand for floor n, since both the selection below and
    // ReadInputs convert by position. An area with 0 floors gets an empty list.
    const int floors = std::min(m_area.Floor, settings::kMaxFloors);
    for (int n = 1; n <= floors; ++n) {
      AddComboItem(m_pFloor, L"第" + std::to_wstring(n) + L"层");  // floors, also in the buildings area
    }
    m_pFloor->SelectItem(m_camera.floor - 1, false);
  }
  UpdateCounters();
}

void CAddCameraDialog::Notify(TNotifyUI& msg) {
  const std::wstring name = msg.pSender ? msg.pSender->GetName().str() : std::wstring();
  if (msg.sType == DUI_MSGTYPE_CLICK) {
    if (name == L"btn_Cancel" || name == L"btn_close") {
      Close(2);
      return;
    }
    if (name == L"btn_Ok") {
      Save();
      return;
    }
  } else if (msg.sType == DUI_MSGTYPE_TEXTCHANGED) {
    UpdateCounters();
    return;
  }
  WindowImplBase::Notify(msg);
}

void CAddCameraDialog::UpdateCounters() {
  const std::pair<CEditUI*, std::pair<const wchar_t*, int>> counters[] = {
      {m_pName, {L"lb_camNameCount", 30}}, {m_pAddress, {L"lb_camIPCount", 15}}, {m_pRemark, {L"lb_remarkCount", 30}}};
  for (const auto& counter : counters) {
    CControlUI* label = m_PaintManager.FindControl(counter.second.first);
    if (counter.first && label) label->SetText(Counter(counter.first, counter.second.second).c_str());
  }
}

bool CAddCameraDialog::ReadInputs(AreaCamera& camera) {
  CEditUI* edits[] = {m_pName, m_pAddress, m_pPort, m_pAccount, m_pPwd, m_pRemark};
  const bool all = std::all_of(std::begin(edits), std::end(edits), [](CEditUI* e) { return e != nullptr; });
  std::wstring texts[6];
  // The order of the texts is the order of the edits array. If even one edit is missing, none is
  // read and the form check gets six empty strings.
  for (int i = 0; all && i < 6; ++i) texts[i] = settings::TrimInput(edits[i]->GetText().str());
  const std::wstring fault = settings::ReadCameraForm(texts, false, camera);
  if (!fault.empty()) {
    Prompt(fault.c_str());
    return false;
  }
  // A brand or floor the list does not offer leaves its box empty: the camera keeps the value it
  // holds unless the user chose another.
  if (!m_pBrand) {
    camera.Brand = 0;
  } else if (m_pBrand->GetCurSel() >= 0) {
    camera.Brand = m_pBrand->GetCurSel() + 1;
  }
  if (!m_pFloor) {
    camera.floor = 0;
  } else if (m_pFloor->GetCurSel() >= 0) {
    camera.floor = m_pFloor->GetCurSel() + 1;
  }
  return true;
}

void CAddCameraDialog::Save() {
  // What the dialog does not edit (the camera's media servers) stays as the platform gave it.
  AreaCamera camera = m_camera;
  if (!ReadInputs(camera)) return;
  camera.ID = std::to_string(m_cameraId);
  camera.AreaID = m_area.AreaID;
  // The change is made in a copy of the area, so after a failed save m_area is still as it was and
  // the user can correct the inputs and try again.
  AreaCameras working = m_area;
  auto held = std::find_if(working.Cameras.begin(), working.Cameras.end(),
                           [&camera](const AreaCamera& c) { return c.ID == camera.ID; });
  if (held != working.Cameras.end()) *held = camera;

  // Starting at -1 makes a worker that sets no result count as a failure.
  int result = -1;
  settings::LoadingWindow window;
  window.timeoutMs = settings::tunables::kCameraChangeTimeoutMs;
  window.width = window.height = settings::tunables::kSmallLoadingSize;
  // Read before the worker starts and captured by value, as are the two identifiers, so the worker
  // touches neither the singleton nor the dialog's members for them.
  const int module = boost::serialization::singleton<global_singleton>::get_const_instance().StartModule;
  const int cameraId = m_cameraId;
  const int areaId = m_area.AreaID;
  settings::RunUnderLoadingWindow(m_hWnd, window, [&result, &camera, cameraId, areaId, module] {
    result = CPlatformApi().UpdateCamera(cameraId, areaId, camera.Name, camera.IP, camera.Port, camera.Account,
                                         camera.Pwd, camera.Brand, camera.Position, module, camera.floor);
  });
  if (result < 0) {
    CommonTools::GetLog().write(CommonTools::kLogError, "编辑摄像头失败，错误码为: %s\n", std::to_string(result).c_str());
    Prompt(L"编辑摄像头失败，请检查IP是否重复");
    return;
  }
  UpdateHostCopies(camera);
  SendOperationLog("编辑\"" + camera.Name + "\"摄像头");
  const HWND page = CurrentMainWindowPages().Settings;
  if (::IsWindow(page)) {
    auto changed = std::make_unique<AreaCameras>(working);
    // Ownership of the area goes with the message: once it is posted, release() leaves the object
    // to the receiver. If posting fails, the unique_ptr still owns it and frees it.
    if (::PostMessageW(page, WM_CAMERA_ADDED, 0, reinterpret_cast<LPARAM>(changed.get()))) changed.release();
  }
  Close(1);
}

void CAddCameraDialog::UpdateHostCopies(const AreaCamera& camera) const {
  for (auto& entry : GetRecorderHostMap()) {
    OtherVideoServer& host = entry.second;
    if (host.iBrand != kOwnServerBrand) continue;
    auto it = std::find_if(host.CameraList.begin(), host.CameraList.end(),
                           [&camera](const AreaCamera& c) { return c.IP == camera.IP; });
    if (it == host.CameraList.end()) continue;
    // The copy must be taken before the erase, which invalidates the iterator. The renamed entry
    // goes to the end of the host's list, so positions in that list do not survive an edit.
    AreaCamera copy = *it;
    copy.Name = camera.Name;
    host.CameraList.erase(it);
    host.CameraList.push_back(copy);
  }
  // The channel is known by the camera's identifier (the update's result is no identifier).
  TakeCameraIntoHostChannels(camera.IP, m_area, camera.Name, camera.Brand, std::to_string(m_cameraId));
}

void CAddCameraDialog::Prompt(const wchar_t* text) {
  CMessageBox box(0);
  box.Show(m_hWnd, text, L"提示");
}
