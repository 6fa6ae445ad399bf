// The two small dialogs that add and edit a monitor plan (CAddPlanDlgEx) and a monitor group
// (CAddMonitorGroupDlgEx). The caller makes one with the window that lists the plans as owner,
// sets the mode (2 edits), creates the window, hands it the plan with SetPlan when editing,
// runs it modally and then reads GetPlan(). A new plan or group is announced to the owner with
// WM_PLAN_ADDED or WM_GROUP_ADDED. The modal run ends with 1 after a save and with 2 when the
// dialog is closed without one.
#pragma once

#include <string>

#include "platform/duilib/UIlib.h"
#include "webapi/Records.h"

// What the two dialogs share: the owner, the plan, the mode, the name with its counter, the
// title for editing, closing, and the refusal of a plan the user may not edit.
class CPlanDialogBase : public DuiLib::WindowImplBase {
 public:
  CPlanDialogBase(HWND owner, int nameLimit);

  // 1 adds a plan, 2 edits the one given to SetPlan.
  void SetMode(int mode) { m_nMode = mode; }
  int GetMode() const { return m_nMode; }
  // Keeps the plan and, once the window exists, shows it for editing. Editing a plan that holds
  // cameras the user may not edit is refused as soon as the modal run starts.
  void SetPlan(MonitorPlan plan);
  // The plan being edited; after a save, the saved plan.
  const MonitorPlan& GetPlan() const { return m_plan; }
  // The "Btn_Save" reaction.
  virtual void Save() = 0;

 protected:
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  // Shows the plan's fields; the controls exist.
  virtual void ShowPlan() = 0;
  // A message box over the dialog with the caption "提示".
  void Prompt(const std::wstring& text);
  std::wstring TypedName() const;
  int SelectedSplit() const;
  void SelectSplit(int spliteCounts);
  // Tells the owner about a new plan or group, when the owner is a window.
  void TellOwner(UINT message);

  HWND m_hOwner;
  MonitorPlan m_plan;
  int m_nMode = 1;
  DuiLib::CEditUI* m_pName = nullptr;
  DuiLib::CComboUI* m_pSplit = nullptr;
  DuiLib::CLabelUI* m_pNameCount = nullptr;

 private:
  void UpdateNameCount();
  void RefuseWithoutEditRight();

  int m_nameLimit;
};

class CAddPlanDlgEx : public CPlanDialogBase {
 public:
  explicit CAddPlanDlgEx(HWND owner);

  // The Type given to a new plan.
  void SetPlanType(int type) { m_nPlanType = type; }
  void Save() override;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CAddPlanDlgEx"; }
  DuiLib::CDuiString GetSkinFile() override { return L"添加计划xml/CAddPlanDlgEx.xml"; }
  void InitWindow() override;
  void ShowPlan() override;

 private:
  int m_nPlanType = 1;
  DuiLib::CEditUI* m_pTime = nullptr;
};

class CAddMonitorGroupDlgEx : public CPlanDialogBase {
 public:
  explicit CAddMonitorGroupDlgEx(HWND owner);

  void Save() override;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CAddGroupPlanDlgEx"; }
  DuiLib::CDuiString GetSkinFile() override { return L"添加计划xml/CAddGroupPlanDlgEx.xml"; }
  void ShowPlan() override;
};
