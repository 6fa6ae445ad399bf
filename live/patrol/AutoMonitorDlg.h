// The patrol plan chooser the wall runs when its patrol box is ticked: the monitor plans of the
// wall's kind, one box each (one can be ticked); saving hands the ticked plan to the wall
// (WM_AUTOSPLIT_START with a heap MonitorPlan the wall deletes) and closes with 1. Editing or
// adding a plan is done on the settings page: those buttons open its plan list and close the
// chooser with 0.
#pragma once

#include <list>
#include <vector>

#include "platform/duilib/UIlib.h"
#include "webapi/Records.h"

class CAutoMonitorDlg : public DuiLib::CWindowWnd, public DuiLib::INotifyUI {
 public:
  explicit CAutoMonitorDlg(HWND wall) : m_hWall(wall) {}
  ~CAutoMonitorDlg() override;

  // The kind of plan offered (the wall's).
  int m_planType = 1;

  // Fills the list from the platform (while the window is created), asked on a worker under the
  // loading sign over the wall.
  void SetListInfo();
  void Notify(DuiLib::TNotifyUI& msg) override;
  DuiLib::CPaintManagerUI& PaintManager() { return m_pm; }
  const std::list<MonitorPlan>& Plans() const { return m_plans; }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CAutoMonitor"; }
  UINT GetClassStyle() const override { return CS_DBLCLKS; }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND) override {}

 private:
  void Save();
  void OpenPlanManager();

  HWND m_hWall;
  DuiLib::CPaintManagerUI m_pm;
  DuiLib::CVerticalLayoutUI* m_pList = nullptr;
  std::vector<DuiLib::CCheckBoxUI*> m_boxes;
  std::list<MonitorPlan> m_plans;
};
