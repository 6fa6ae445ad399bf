// The split-screen video wall: a child window of the main window, beside the camera page that
// made it, owning 25 cells of which the first n x n show in a grid of n a row. Its bar offers the
// splits ("op_" + n), the wall's own full screen (over the whole display, with the top bar, the
// main window hidden, left with ESC or the bar's button) and closing every cell; it shows the
// processor load and the clock the page hands it.
//
// The wall lives on the user-interface thread. A split other than the first, showing or hiding
// the cells and closing them all are handed to the same thread as tasks that run after the
// message being handled (the option's notification returns at once); nothing here runs on
// another thread. The wall's lock guards CellAt and StopCellsFrom, which patrol workers call.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "live/cell/SmartPlayerWndEx.h"
#include "live/patrol/PatrolCells.h"
#include "live/patrol/PatrolStrip.h"
#include "platform/duilib/UIlib.h"
#include "webapi/HostRecords.h"

class CCoverWndEx;
class CHoldPlayerSelectedWnd;

class CHoldPlayerWndEx : public DuiLib::WindowImplBase, public PatrolCells {
 public:
  static constexpr int kCellCount = 25;
  static constexpr int kDefaultSplit = 3;
  // The bar's band below the cells the grid leaves free.
  static constexpr int kBottomBand = 15;
  static constexpr UINT_PTR kTimerFullScreen = 100016;
  static constexpr UINT kFullScreenDelayMs = 200;
  static constexpr int kHotKeyEscape = 48878;
  static constexpr UINT_PTR kTimerPatrolLayout = 100017;
  static constexpr UINT kPatrolLayoutDelayMs = 200;

  CHoldPlayerWndEx();
  // Deletes the cells (their windows go with them), then the wall's own window.
  ~CHoldPlayerWndEx() override;

  // Wording of the patrol switch: 1 for the monitoring wall. Set before creation.
  int m_mode = 1;
  // Where the wall lies in its parent's client area; set before creation.
  RECT m_rcPlacement{0, 0, 0, 0};
  // The camera page that hears the cells' stop and failure reports; set after creation.
  HWND m_hPage = nullptr;
  // The patrol strip's window (none without a patrol): receiver of WM_PATROL_PLAYPAUSE.
  HWND m_hPatrolStrip = nullptr;
  // The recording host whose channels "btn_DownloadByTime" offers; none (no channels) until
  // the camera page hands one over.
  OtherVideoServer m_recordingHost;

  // ---- Cells and splits ----
  // Makes the 25 cells on the 5 x 5 grid of the wall's size.
  virtual void CreatePlayers();
  // One cell as a child of the wall at that rectangle.
  virtual CSmartPlayerWndEx* CreatePlayer(const RECT& rc) = 0;
  // Selects the option of [SystemSetting] SplitScreen: 1, 2 or 3; any other value gives 3.
  virtual void LoadSplitScreen();
  // Shows the first n x n cells on the grid and hides the others.
  virtual void SetSplit(int n);
  // Places the cell (unless the rectangle is all zero), plays its camera again when it has one
  // and does not play, shows it and its name overlay.
  virtual void ShowCell(CSmartPlayerWndEx* cell, int left, int top, int right, int bottom);
  // Stops the cell's back-end keeping its camera (shown again, it plays it anew) and hides it.
  virtual void HideCell(CSmartPlayerWndEx* cell);
  virtual void MoveCell(CSmartPlayerWndEx* cell, int left, int top, int right, int bottom);
  // A cell entered (show false) or left (show true) its own full screen.
  virtual void OnPlayerFullScreen(bool show);
  // Stops every shown cell that plays, telling the page.
  virtual void CloseAllCells();
  // The first cell, shown or not, whose rectangle holds the pointer.
  virtual CSmartPlayerWndEx* CellUnderCursor();

  // The split as the options ask for it: the first at once, later ones after this message.
  void RequestSplit(int n);
  // Shows or hides the wall, then its shown cells.
  void ShowPlayers(bool show);
  // The cell under the pointer, else the first shown cell that does not play, else none.
  CSmartPlayerWndEx* FirstFreeCell();
  CSmartPlayerWndEx* GetFreeCell() { return FirstFreeCell(); }
  // The shown cell at that index, or none.
  CSmartPlayerWndEx* CellAt(int index);
  CSmartPlayerWndEx* GetShownCell(int index) override { return CellAt(index); }
  // Stops, without telling the page, every playing cell from that index on.
  void StopCellsFrom(int index) override;
  // "lb_cpu_utilization" shows the load with "%" (red from 80 on), "CurrentTime" the time.
  void SetCpuAndTime(const std::wstring& cpu, const std::wstring& time);
  // "lb_current_plan_name": text and tooltip.
  void SetPlanName(const std::wstring& name);
  void ShowPlanName(const std::wstring& name) { SetPlanName(name); }
  // The transition window for a second.
  void ShowTransitionBriefly();
  // "btn_DownloadByTime": the download-by-time dialog over the recording host, modally; its
  // request comes back to this window as WM_DOWNLOAD_ADDTASK.
  void OpenDownloadByTime();

  // ---- The wall's full screen ----
  void EnterFullScreen();
  void ExitFullScreen();
  // Every shown cell on the tight (full screen) or the normal grid of the wall's size.
  void LayoutCells(bool tight);

  // ---- Patrols ----
  // The patrol box was clicked (before the kit flips it): a running patrol stops, unless a
  // page is loading; otherwise the plan chooser runs, and a chosen plan starts the patrol.
  void ToggleAutoSplit(DuiLib::CControlUI* box);
  // The wall's patrol presentation (over the whole screen, the patrol's controls in its bar) or
  // its normal one, with a transition.
  void SetPatrolLayout();
  // A patrol that could not start (its plan has no camera): the box, the layout and the split
  // go back to what they were before the chooser ran.
  void CancelPatrol();
  bool PatrolActive() const { return m_patrolActive; }
  bool PatrolLoading() const { return m_camerasLoading != 0; }
  CMonitorAutoSpliteWnd* PatrolStrip() const { return m_patrolStrip.get(); }

  int Split() const { return m_split; }
  bool IsFullScreen() const { return m_fullScreen; }
  const std::vector<CSmartPlayerWndEx*>& Cells() const { return m_cells; }
  int CellIndex(const CSmartPlayerWndEx* cell) const;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CSpliteScreenBase"; }
  DuiLib::CDuiString GetSkinFile() override { return L"加载分屏窗口主类xml/HoldPlayerWndEx.xml"; }
  void InitWindow() override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void Notify(DuiLib::TNotifyUI& msg) override;

  // The cells the grid lays out, by index: the live cells here; a wall whose cells are of
  // another kind keeps its own and answers for them.
  virtual int WallCellCount() const { return static_cast<int>(m_cells.size()); }
  virtual void ShowCellAt(int index, int left, int top, int right, int bottom) {
    ShowCell(m_cells[static_cast<size_t>(index)], left, top, right, bottom);
  }
  virtual void HideCellAt(int index) { HideCell(m_cells[static_cast<size_t>(index)]); }
  virtual void MoveCellAt(int index, int left, int top, int right, int bottom) {
    MoveCell(m_cells[static_cast<size_t>(index)], left, top, right, bottom);
  }

  // The window the wall hides and shows around full screen: its parent, the main window.
  HWND MainWindow() const;
  // The wall's client size.
  SIZE WallSize() const;
  // Hands work to the wall's own thread after the current message.
  void Later(std::function<void()> work);

  bool m_fullScreen = false;
  WINDOWPLACEMENT m_savedPlacement{};
  HWND m_hSavedParent = nullptr;
  std::vector<CSmartPlayerWndEx*> m_cells;
  std::unique_ptr<CCoverWndEx> m_cover;
  std::shared_ptr<CHoldPlayerSelectedWnd> m_selection;
  int m_split = 0;
  int m_splitBeforePatrol = kDefaultSplit;
  DuiLib::CControlUI* m_pSplitBar = nullptr;
  DuiLib::CLabelUI* m_pTime = nullptr;
  DuiLib::CLabelUI* m_pLoad = nullptr;
  int m_camerasLoading = 0;
  POINT m_lastCursor{0, 0};
  std::mutex m_wallMutex;
  // The patrol strip, made at the first patrol and kept for the next ones.
  std::unique_ptr<CMonitorAutoSpliteWnd> m_patrolStrip;
  bool m_patrolActive = false;
  bool m_patrolRefused = false;
  HWND m_hPatrolSavedParent = nullptr;
  WINDOWPLACEMENT m_patrolPlacement{};
  bool m_firstSplitPending = true;
  // How LoadSplitScreen words a failure in the log (a derived wall may word it its own way).
  const char* m_splitErrorFormat = "[CPageMonitorWnd::LoadSplitScreen()]出错，错误信息为：%s\n";

 private:
  void ShowCover(bool show);
  // WM_PLAYER_RECT: the cell's rectangle as text, read while the selection frame exists.
  void OnPlayerRect(LPARAM lParam);
  // The "btn_play_pause" click: its state before the kit flips it decides.
  void OnPlayPause(DuiLib::CControlUI* button);
  // Deletes the cell objects; their windows went with the wall's.
  void DeleteCells();
  // The cells of the split in force on the normal grid, marked as patrol cells while a patrol
  // runs.
  void PlacePatrolCells();
  // The patrol box's text for the patrol's state and the wall's wording.
  const wchar_t* PatrolBoxText() const;
  // After a patrol no cell holds what the patrol left in it: a failed load's text, or a camera
  // a hidden cell kept from before the patrol (the page gave the cells over to the patrol and
  // no longer counts that camera as playing).
  void ForgetIdleCells();
};
