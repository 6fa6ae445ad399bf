/*
 * Takes a name and a floor count from two edits, checks them and asks the platform to add the
 * area. Text changes keep the member texts and the counters up to date, and the OK button starts
 * the save from those texts. A failed check or a refused add shows a message and leaves the dialog
 * open for another try.
 */
#include "settings/AreaDialog.h"

#include "CommonTools/Log.h"
#include "CommonTools/Net.h"
#include "CommonTools/Text.h"
#include "ui/windows/MessageBox.h"
#include "ui/pages/SettingsMessages.h"
#include "ui/forms/SettingsRules.h"
#include "webapi/PlatformApi.h"

using namespace DuiLib;

void CAddNewAreaDlg::InitWindow() {
  m_pName = dynamic_cast<CEditUI*>(m_PaintManager.FindControl(L"edit_areaName"));
  m_pNameCount = dynamic_cast<CLabelUI*>(m_PaintManager.FindControl(L"lb_areaname_count"));
  m_pFloor = dynamic_cast<CEditUI*>(m_PaintManager.FindControl(L"edit_floorNumber"));
  m_pFloorCount = dynamic_cast<CLabelUI*>(m_PaintManager.FindControl(L"lb_floorNumber_count"));
}

void CAddNewAreaDlg::Notify(TNotifyUI& msg) {
  const std::wstring name = msg.pSender ? msg.pSender->GetName().str() : std::wstring();
  if (msg.sType == DUI_MSGTYPE_CLICK) {
    if (name == L"btn_cancel" || name == L"btn_close") {
      Close(2);
      return;
    }
    if (name == L"btn_ok") {
      SaveArea();
      return;
    }
  } else if (msg.sType == DUI_MSGTYPE_TEXTCHANGED) {
    if (msg.pSender == m_pName && m_pName && m_pNameCount) {
      m_name = m_pName->GetText().str();
      const int length = static_cast<int>(m_name.size());
      m_pNameCount->SetText((std::to_wstring(length) + L"/10").c_str());
      // "10/10" is one character longer than "9/10", so the label is widened only at full length.
      m_pNameCount->SetFixedWidth(length == 10 ? 45 : 38);
    } else if (msg.pSender == m_pFloor && m_pFloor && m_pFloorCount) {
      m_floorText = m_pFloor->GetText().str();
      m_pFloorCount->SetText((std::to_wstring(m_floorText.size()) + L"/2").c_str());
      m_pFloorCount->SetFixedWidth(38);
    }
    return;
  }
  WindowImplBase::Notify(msg);
}

void CAddNewAreaDlg::SaveArea() {
  const std::string name = CommonTools::CStringToString(m_name);
  // The floor text is read afresh from its edit, while the name is the one kept by the last text
  // change.
  if (m_pFloor) m_floorText = m_pFloor->GetText().str();
  const std::string floorText = CommonTools::CStringToString(m_floorText);
  if (name.empty()) {
    Prompt(L"请输入区域名称！");
    return;
  }
  if (!CommonTools::IsDigits(floorText)) {
    Prompt(L"只能输入数字！");
    return;
  }
  const int floors = settings::DecimalValue(floorText);
  // Digits alone are not enough: "0" and "00" pass the check above and are stopped here.
  if (floors <= 0) {
    Prompt(L"楼层数量大于1！");
    return;
  }
  const int result = CPlatformApi().MonitorArea_Add(name, floors, "", -1);
  // A positive result is the new area's id and is used as such below.
  if (result <= 0) {
    CommonTools::GetLog().write(CommonTools::kLogError, "添加区域失败，错误码为: %s\n", std::to_string(result).c_str());
    Prompt(L"新增摄像区域失败,请检查是否已含有同名的区域！");
    return;
  }
  AreaCameras area;
  area.AreaID = result;
  area.AreaName = name;
  area.Floor = floors;
  SendOperationLog("新建区域，名为：" + name);
  // SendMessageW returns only after the receiver has handled the message, which is what makes
  // passing a local's address possible. The receiver must copy the area, and posting the message
  // instead would leave it a dangling pointer.
  if (::IsWindow(m_hReceiver)) ::SendMessageW(m_hReceiver, WM_AREA_ADDED, 0, reinterpret_cast<LPARAM>(&area));
  Close(1);
}

void CAddNewAreaDlg::Prompt(const wchar_t* text) {
  CMessageBox box(0);
  box.Show(m_hWnd, text, L"提示");
}
