/*
 * Adds or edits an employee in one of two modes, chosen by whether a canteen server address is
 * set. InitWindow fixes the mode and finds its controls, so it has to run before LoadEmployee
 * fills them. Save takes the controls' texts into members through GatherAndCheck, brings the
 * platform up to date first where there is one, and then writes the employee record with the id
 * and photo path this produced. Only a record that was accepted is logged, reported to the
 * settings page and followed by closing.
 */
#include "settings/EmployeeDialog.h"

#include <cstdio>
#include <vector>

#include "CommonTools/Session.h"
#include "CommonTools/Text.h"
#include "ui/pages/Pages.h"
#include "ui/windows/MessageBox.h"
#include "platform/win32/choosers.h"
#include "platform/win32/message.h"
#include "platform/win32/systime.h"
#include "ui/forms/ListRows.h"
#include "ui/pages/SettingsMessages.h"
#include "ui/forms/SettingsRules.h"
#include "webapi/PlatformApi.h"

using namespace DuiLib;

namespace {

std::wstring Wide(const std::string& text) { return CommonTools::StringToCString(text); }
std::string Narrow(const std::wstring& text) { return CommonTools::CStringToString(text); }
// A missing control reads as empty text, which GatherAndCheck then treats like an entry the user
// left out.
std::string TextOf(const CControlUI* control) { return control ? Narrow(control->GetText().str()) : std::string(); }

// The file-name buffer of the photo chooser, in characters.
constexpr DWORD kPhotoBufferChars = 20800;

// Ties an edit to the label that counts its characters. The limit is only displayed; nothing here
// shortens a longer text.
struct Counter {
  const wchar_t* edit;
  const wchar_t* label;
  int limit;
};
constexpr Counter kCounters[] = {{L"Edit_EmployeeName", L"lb_EmployeeCount", 15},
                                 {L"Edit_Tel", L"lb_TelCount", 15},
                                 {L"Edit_Canteen", L"lb_CanteenCount", 20},
                                 {L"Edit_Adress", L"lb_AdressCount", 30},
                                 {L"Edit_Introducation", L"lb_IntroducationCount", 40}};

// Accepts a null control, so LoadEmployee can pass the photo and canteen edits without asking
// which mode is on. The tooltip carries the same text for values wider than the control.
void ShowValue(CControlUI* control, const std::string& value) {
  if (!control) return;
  control->SetText(Wide(value).c_str());
  control->SetToolTip(Wide(value).c_str());
}

}  // namespace

void CAddEmployeeDialog::InitWindow() {
  auto edit = [this](const wchar_t* name) { return dynamic_cast<CEditUI*>(m_PaintManager.FindControl(name)); };
  m_pName = edit(L"Edit_EmployeeName");
  m_pJob = dynamic_cast<CComboUI*>(m_PaintManager.FindControl(L"Comb_Job"));
  m_pTel = edit(L"Edit_Tel");
  m_pAddress = edit(L"Edit_Adress");
  m_pIntroduction = edit(L"Edit_Introducation");
  CControlUI* mealwise = m_PaintManager.FindControl(L"Mealwise");
  CControlUI* photo = m_PaintManager.FindControl(L"EmployeePhoto");
  // The mode is settled once here; loading, checking and saving rely on it or on the controls it
  // selects.
  m_bPlatform = !CanteenServerAddr.empty();
  if (m_bPlatform) {
    if (mealwise && photo) {
      mealwise->SetVisible(true);
      photo->SetVisible(true);
      m_pCanteenCombo = dynamic_cast<CComboUI*>(m_PaintManager.FindControl(L"Comb_CanteenName"));
      m_pPhoto = edit(L"Edit_photo");
    }
    // Kept in a member because GatherAndCheck later finds the id of the chosen canteen in this
    // list by its name.
    m_canteens = CMealwiseApi().MealwiseEmployee_Get();
    if (m_pCanteenCombo) {
      m_pCanteenCombo->RemoveAll();
      for (const MealwiseCanteenInfo& canteen : m_canteens) {
        AddComboItem(m_pCanteenCombo, Wide(canteen.canteenName));
        const int last = m_pCanteenCombo->GetCount() - 1;
        m_pCanteenCombo->GetItemAt(last)->SetUserData(std::to_wstring(canteen.canteenId).c_str());
      }
      // The first canteen is preselected, so in this mode an empty canteen name means that the
      // platform offered none.
      m_pCanteenCombo->SelectItem(0, false);
    }
  } else if (CControlUI* canteen = m_PaintManager.FindControl(L"canteen")) {
    // Without the platform the canteen is free text, typed into an edit instead of chosen from a
    // list.
    canteen->SetVisible(true);
    m_pCanteen = edit(L"Edit_Canteen");
  }
  if (CControlUI* title = m_PaintManager.FindControl(L"lab_title"))
    title->SetText(Adding() ? L"添加员工" : L"编辑员工");
}

void CAddEmployeeDialog::LoadEmployee(const std::string& employeeId) {
  m_employeeId = employeeId;
  // The loaded record is kept beyond the display: its job stands in when the combo has no
  // selection, and its photo path shows whether a new photo was chosen.
  m_loaded = CMealwiseApi().Employee_GetByID(employeeId);
  if (!m_pName || !m_pJob || !m_pTel || !m_pAddress || !m_pIntroduction) return;
  ShowValue(m_pName, m_loaded.strName);
  // Jobs count from 1 and combo items from 0: job 3 selects item 2. GatherAndCheck adds the 1
  // again.
  m_pJob->SelectItem(m_loaded.iJob - 1, false);
  ShowValue(m_pTel, m_loaded.strTel);
  ShowValue(m_pAddress, m_loaded.strAddress);
  ShowValue(m_pIntroduction, m_loaded.strIntroduction);
  if (m_pCanteenCombo) {
    // The combo shows its selected item: the employee's canteen is chosen by its name.
    for (int i = 0; i < m_pCanteenCombo->GetCount(); ++i) {
      if (TextOf(m_pCanteenCombo->GetItemAt(i)) != m_loaded.strCanteenName) continue;
      m_pCanteenCombo->SelectItem(i, false);
      break;
    }
    m_pCanteenCombo->SetToolTip(Wide(m_loaded.strCanteenName).c_str());
  }
  ShowValue(m_pPhoto, m_loaded.strPhoto);
  ShowValue(m_pCanteen, m_loaded.strCanteenName);
  // Brings the counters in line with the loaded texts without relying on change notifications.
  for (const Counter& c : kCounters) UpdateCounter(m_PaintManager.FindControl(c.edit));
}

void CAddEmployeeDialog::Notify(TNotifyUI& msg) {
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
    if (name == L"btn_photoPath") {
      ChoosePhoto();
      return;
    }
  } else if (msg.sType == DUI_MSGTYPE_TEXTCHANGED) {
    // Does not return, so the base class sees the text change as well.
    UpdateCounter(msg.pSender);
  }
  WindowImplBase::Notify(msg);
}

// Finds the counter by the edit's name, so it can be called for any control; one without an entry
// changes nothing. Three characters in the name edit show "3/15".
void CAddEmployeeDialog::UpdateCounter(CControlUI* edit) {
  if (!edit) return;
  for (const Counter& c : kCounters) {
    if (edit->GetName() != c.edit) continue;
    if (CControlUI* label = m_PaintManager.FindControl(c.label)) {
      label->SetText((std::to_wstring(edit->GetText().GetLength()) + L"/" + std::to_wstring(c.limit)).c_str());
    }
    return;
  }
}

void CAddEmployeeDialog::ChoosePhoto() {
  if (!m_pPhoto) return;
  std::vector<wchar_t> file(kPhotoBufferChars, L'\0');
  // One file: a choice of several would hand back their folder first, not a photo.
  static const wchar_t kFilter[] = L"员工照片\0*.jpg;*.png\0";
  OPENFILENAMEW ofn;
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = m_hWnd;
  // The dialog expects the filter list to end with two zeros: one is written at the end of the
  // literal, the other is the literal's own terminator.
  ofn.lpstrFilter = kFilter;
  // The buffer is all zeros, so the dialog opens without a suggested file name.
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = kPhotoBufferChars;
  ofn.lpstrTitle = L"选择员工照片";
  ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
  if (::GetOpenFileNameW(&ofn)) {
    m_pPhoto->SetText(file.data());
    m_pPhoto->SetToolTip(file.data());
  } else {
    // Cancelling takes back an earlier choice too. With the platform, a save is then refused until
    // a photo is chosen.
    m_pPhoto->SetText(L"");
    m_pPhoto->SetToolTip(L"");
  }
}

// Copies the form into the members Save works with, then reports the first missing entry only, in
// the order of the tests below.
bool CAddEmployeeDialog::GatherAndCheck() {
  if (m_pName && m_pJob && m_pTel && m_pAddress && m_pIntroduction) {
    m_name = TextOf(m_pName);
    // A job the list does not offer leaves it empty: the employee keeps it unless the user
    // chose another (a new one has none).
    m_job = m_pJob->GetCurSel() >= 0 ? m_pJob->GetCurSel() + 1 : m_loaded.iJob;
    m_tel = TextOf(m_pTel);
    if (m_bPlatform) {
      m_canteenName = TextOf(m_pCanteenCombo);
      // The combo gives only a name, so the id comes from the first canteen in the list with that
      // name.
      for (const MealwiseCanteenInfo& canteen : m_canteens) {
        if (canteen.canteenName != m_canteenName) continue;
        m_canteenId = canteen.canteenId;
        break;
      }
      // Holds a local file after a choice, or the path from the loaded record when the user left
      // the photo alone; Save tells the two apart.
      m_photoPath = TextOf(m_pPhoto);
    } else if (m_pCanteen) {
      m_canteenName = TextOf(m_pCanteen);
    }
    m_address = TextOf(m_pAddress);
    m_introduction = TextOf(m_pIntroduction);
  }
  const wchar_t* refusal = nullptr;
  if (m_name.empty()) {
    refusal = L"请输入员工姓名";
  } else if (m_job < 1) {
    // Jobs start at 1, so anything lower means that neither the combo nor the loaded record
    // supplied one.
    refusal = L"请选择员工职位";
  } else if (m_tel.empty()) {
    refusal = L"请输入员工电话";
  } else if (m_canteenName.empty()) {
    // The two modes need different advice: a combo without canteens cannot be filled from this
    // dialog, an empty edit can.
    refusal = m_bPlatform ? L"未发现食堂，请在慧膳网页界面添加食堂！" : L"请输入员工所在餐厅！";
  } else if (m_address.empty()) {
    refusal = L"请输入员工居住地址！";
  } else if (m_bPlatform && m_photoPath.empty()) {
    refusal = L"请选择员工照片！";
  }
  if (!refusal) return true;
  Prompt(refusal);
  return false;
}

void CAddEmployeeDialog::Save() {
  if (!GatherAndCheck()) return;
  CMealwiseApi api;
  const std::string token = SignedInToken();
  // Without the platform nobody assigns an id, so one is made from the local time: 2024-05-06
  // 09:12:05 becomes "20240506091205".
  if (Adding() && !m_bPlatform) {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    char id[32];
    std::snprintf(id, sizeof(id), "%04d%02d%02d%02d%02d%02d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                  now.wSecond);
    m_employeeId = id;
  } else if (Adding()) {
    // The upload has to come first, because its answer replaces the local path. That new path is
    // what the platform stores and what the search below compares.
    m_photoPath = api.Mealwise_UploadPicture(m_photoPath).filePath;
    api.MealwiseEmployee_Add(token, m_canteenId, m_name, m_photoPath, m_job, m_introduction, m_tel, m_address);
    // The platform answers with no id: the new staff member is found by name and photo.
    for (const MealwiseCanteenInfo& canteen : api.MealwiseEmployee_Get()) {
      // Only the chosen canteen is searched, so a namesake in another one cannot supply the id.
      if (canteen.canteenId != m_canteenId) continue;
      for (const CanteenEmployee& staff : canteen.staffs) {
        if (staff.strName != m_name || staff.strPhoto != m_photoPath) continue;
        m_employeeId = staff.strID;
        break;
      }
      break;
    }
    // Without the platform's id the record would be added under an empty one.
    if (m_employeeId.empty()) {
      Prompt(L"添加员工信息失败，未能取得新员工的编号！");
      return;
    }
  } else if (m_bPlatform) {
    // An unchanged text is the path the record already had, so there is no file to upload. A
    // different one is a file just chosen, uploaded and then fetched under its new path.
    if (m_photoPath != m_loaded.strPhoto) {
      m_photoPath = api.Mealwise_UploadPicture(m_photoPath).filePath;
      DownloadEmployeePhoto(m_photoPath);
    }
    api.MealwiseEmployee_Update(token, settings::DecimalValue(m_employeeId), m_name, m_photoPath, m_job, m_introduction,
                                m_tel, m_address);
  }

  // All the ways above meet here with m_employeeId and m_photoPath in their final form.
  CanteenEmployee employee;
  employee.strID = m_employeeId;
  employee.iCanteenID = m_canteenId;
  employee.strName = m_name;
  employee.iJob = m_job;
  employee.strTel = m_tel;
  employee.strIntroduction = m_introduction;
  // The form does not ask for age, sex or mark, so these fields get fixed values.
  employee.iAge = -1;
  employee.strCanteenName = m_canteenName;
  employee.strAddress = m_address;
  employee.iSex = 0;
  employee.strPhoto = m_bPlatform ? m_photoPath : std::string();
  employee.iMark = 0;
  const int result = Adding() ? api.Employee_Add(employee) : api.Employee_Update(employee);
  // When adding, the copy of the photo is fetched here; for an edit it was fetched above, and only
  // if the photo had changed.
  if (Adding() && m_bPlatform) DownloadEmployeePhoto(m_photoPath);

  // Anything below 1 counts as refused. The dialog then stays open with its entries, and neither
  // the log nor the settings page hears of it.
  if (result < 1) {
    Prompt(Adding() ? L"添加员工信息失败，请检查该员工姓名是否重复！"
                    : L"编辑员工信息失败，请检查该员工姓名是否重复！");
    return;
  }
  // The operation log records what the platform accepted.
  SendOperationLog((Adding() ? "添加员工" : "编辑员工") + m_name);
  Prompt(Adding() ? L"添加员工信息成功！" : L"编辑员工信息成功！");
  HWND page = CurrentMainWindowPages().Settings;
  // Posted rather than sent, so this dialog goes on to close without waiting for the page to
  // handle the message.
  if (page && ::IsWindow(page)) ::PostMessageW(page, WM_EMPLOYEE_SAVED, 0, 0);
  Close(1);
}

void CAddEmployeeDialog::DownloadEmployeePhoto(const std::string& photoPath) {
  // The photo's name is reduced to a plain file name, so the copy stays in the photo folder.
  FetchMealwisePhoto(photoPath);
}

void CAddEmployeeDialog::Prompt(const wchar_t* text) {
  CMessageBox box(0);
  box.Show(m_hWnd, text, L"提示");
}
