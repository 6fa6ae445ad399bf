// The monitor-group player: a modal window over the monitoring page with 25 live cells of its
// own, a combo of the monitor groups, splits, the processor load and the clock. The chosen
// group is patrolled by a patrol strip in group mode, which plays the group's cameras page by
// page into the cells; the strip shows while the pointer moves. Changing the group or closing
// waits until the strip has read the group's cameras and loaded a page.
//
// A patrol strip that is replaced is deleted only once its window is gone and its worker has
// finished: until then it stays in the player's list of retired strips. The strip's worker
// reaches the cells only through steps posted to the user-interface thread, so the cells and
// the split need no lock.
#pragma once

#include <list>
#include <memory>
#include <vector>

#include "ui/windows/Desktop.h"
#include "live/patrol/PatrolCells.h"
#include "live/patrol/PatrolStrip.h"
#include "platform/duilib/UIlib.h"
#include "webapi/Records.h"

class CMonitorGroupPlayerWnd : public DuiLib::WindowImplBase, public PatrolCells {
 public:
  static constexpr UINT_PTR kTimerClock = 10003;
  static constexpr UINT_PTR kTimerStrip = 100068;
  static constexpr int kCellCount = 25;
  static constexpr int kBottomBand = 15;

  CMonitorGroupPlayerWnd(int left, int top, int right, int bottom);
  ~CMonitorGroupPlayerWnd() override;

  // The groups for the combo and the one to patrol first (its selection starts the patrol).
  void SetGroup(std::list<MonitorPlan> groups, MonitorPlan group);
  CSmartPlayerWndEx* GetShownCell(int index) override;
  void StopCellsFrom(int index) override;
  // Lays the cells out n x n: the first at once, later ones after the current message.
  void SetSplit(int n);
  void ShowCpuAndTime();

  int Split() const { return m_split; }
  bool Loading() const { return m_loading; }
  const std::vector<CSmartPlayerWndEx*>& Cells() const { return m_cells; }
  CMonitorAutoSpliteWnd* Strip() const { return m_strip.get(); }
  const MonitorPlan& CurrentGroup() const { return m_current; }
  // Strips replaced but not yet deleted.
  size_t RetiredStrips() const { return m_retired.size(); }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"MonitorGroupPlayerWnd"; }
  DuiLib::CDuiString GetSkinFile() override { return L"MonitorGroupPlayerWnd.xml"; }
  void InitWindow() override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  void OnFinalMessage(HWND) override {}

 private:
  void FillGroupCombo();
  void StartPatrol(const MonitorPlan& group);
  void LayoutCells(int n);
  void PlaceCell(CSmartPlayerWndEx* cell, const RECT& rc);
  void OnGroupChosen(DuiLib::CControlUI* combo);
  // The current strip goes: its window at once, the object once its worker has finished.
  void RetireStrip();
  void DeleteFinishedStrips();
  void OnPointerMoved();
  // Whether the cell is one of ours and plays a vendor camera.
  bool IsVendorCell(const CSmartPlayerWndEx* cell) const;

  RECT m_rect;
  int m_split = 0;
  bool m_firstLayout = true;
  std::vector<CSmartPlayerWndEx*> m_cells;
  std::list<MonitorPlan> m_groups;
  int m_groupId = 0;
  std::unique_ptr<CMonitorAutoSpliteWnd> m_strip;
  std::vector<std::unique_ptr<CMonitorAutoSpliteWnd>> m_retired;
  MonitorPlan m_current;
  app::CpuSample m_cpu{};
  int m_load = 0;
  bool m_loading = false;
  POINT m_lastCursor{0, 0};
};
