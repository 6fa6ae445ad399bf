// The canteen staff tab: the platform's canteen employees with their role, contact data and
// (with the canteen platform) photo; refresh, delete, and the employee dialog when there is no
// canteen platform to add and edit staff on.
#include "CommonTools/Session.h"
#include "CommonTools/Text.h"
#include "settings/EmployeeDialog.h"
#include "ui/forms/ListRows.h"
#include "settings/PageSystemSetting.h"
#include "ui/forms/SettingsRules.h"
#include "webapi/MealwiseApi.h"

using namespace DuiLib;

namespace {

std::wstring Wide(const std::string& text) { return CommonTools::StringToCString(text); }

constexpr const wchar_t* kDim = L"#096BCBC";
constexpr const wchar_t* kBright = L"#FFFFFF";

}  // namespace

void CPageSystemSetting::RefreshCanteenStaff() {
  CControlUI* refresh = m_PaintManager.FindControl(L"Btn_MealwiseRefresh");
  CControlUI* photo = m_PaintManager.FindControl(L"EmployeePhoto");
  // The synchronisation depends on both controls being present: if the skin lacks one, the stored
  // staff is listed without it.
  if (refresh && photo) {
    const bool platform = !CanteenServerAddr.empty();
    refresh->SetVisible(platform);
    photo->SetVisible(platform);
    // Has to run before LoadCanteenStaff, which only reads what Employee_Get returns; the other
    // way round the list would show the staff from before the refresh.
    if (platform) CMealwiseApi().SyncMealwiseEmployees();
  }
  LoadCanteenStaff();
}

// Rebuilds the whole table from a fresh query. The rows are replaced, so pointers to controls in
// them must not be used after this call.
void CPageSystemSetting::LoadCanteenStaff() {
  const bool platform = !CanteenServerAddr.empty();
  auto* table = dynamic_cast<CListUI*>(m_PaintManager.FindControl(L"EmployeeListManager"));
  if (!table) return;
  table->RemoveAll();
  const std::list<CanteenEmployee> employees = CMealwiseApi().Employee_Get();
  // The notice is switched both ways, so it disappears again once a later load finds employees.
  if (CControlUI* empty = m_PaintManager.FindControl(L"hlCanteenNoContent")) empty->SetVisible(employees.empty());
  for (const CanteenEmployee& e : employees) {
    const int row = ListAddRow(table, table->GetCount());
    if (row < 0) continue;
    const std::wstring id = Wide(e.strID);
    ListSetIdCell(table, row, id, L"EmployeeID");
    ListSetCellText(table, row, 1, std::to_wstring(row + 1), L"EmployeeNo", kDim);
    // Without the platform column 2 stays empty; the columns after it keep their numbers.
    if (platform) {
      // The local copy the synchronisation keeps; a name that would leave the folder shows none.
      const std::wstring photo = MealwisePhotoFile(e.strPhoto);
      ListSetCellButton(table, row, 2, 50, 40, L"2,10,0,0", L"Employeephoto", photo, photo, L"头像", id);
    }
    ListSetCellText(table, row, 3, Wide(e.strName), L"EmployeeName", kBright);
    ListSetCellText(table, row, 4, settings::EmployeeRole(e.iJob), L"EmployeeJob", kDim);
    ListSetCellText(table, row, 5, Wide(e.strTel), L"EmployeeTel", kBright);
    ListSetCellText(table, row, 6, Wide(e.strCanteenName), L"EmployeeCanteen", kBright);
    ListSetCellText(table, row, 7, e.strIntroduction.empty() ? L"--" : Wide(e.strIntroduction), L"EmployeeIntroduction",
                    kDim);
    ListSetCellText(table, row, 8, Wide(e.strAddress), L"EmployeeAdress", kDim);
    // Both buttons share column 9 and carry the employee's identifier as user data.
    // DeleteCanteenEmployee and CanteenStaffAction read it from the sender and need no search for
    // the row.
    ListSetCellButton(table, row, 9, 22, 24, L"5,22,0,0", L"btn_EmployeeEditor", L"系统设置/修改经过.png",
                      L"系统设置/修改原始.png", L"编辑", id);
    ListSetCellButton(table, row, 9, 22, 24, L"35,22,0,0", L"btn_EmployeeDelete", L"系统设置/删除经过.png",
                      L"系统设置/删除原始.png", L"删除", id);
  }
}

void CPageSystemSetting::DeleteCanteenEmployee(CControlUI* sender) {
  if (Ask(L"确定删除该员工信息吗?", L"警告", 1) != 1) return;
  // Taken from the button before anything is deleted, because LoadCanteenStaff removes the row the
  // button belongs to. Without a sender the identifier is empty.
  const std::string id = sender ? CommonTools::CStringToString(sender->GetUserData().str()) : std::string();
  CMealwiseApi api;
  const int result = api.Employee_Delete(id, 0);
  // The platform's delete is sent whatever the first call returned; the message and the reload
  // follow the first result alone.
  if (!CanteenServerAddr.empty()) api.MealwiseEmployee_Delete(SignedInToken(), settings::DecimalValue(id));
  if (result > 0) {
    Ask(L"删除成功！", L"提示");
    LoadCanteenStaff();
  } else {
    Ask(L"删除失败！", L"提示");
  }
}

void CPageSystemSetting::OpenEmployeeDialog(bool add, const std::wstring& employeeId) {
  // The dialog is told its mode when it is constructed, 1 for adding and 0 for editing.
  CAddEmployeeDialog dialog(add ? 1 : 0);
  if (!dialog.Create(m_hWnd, add ? L"添加员工" : L"编辑员工", 0x90000000, 0)) return;
  dialog.CenterWindow();
  if (add) {
    dialog.ResizeClient(710, 480);
  } else {
    // Only editing needs the identifier; when adding, employeeId is ignored. Loading comes after
    // Create has succeeded and before the modal run, so the dialog opens with the employee's data.
    dialog.LoadEmployee(CommonTools::CStringToString(employeeId));
  }
  dialog.ShowModal();
}
