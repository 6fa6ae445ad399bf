// The patrol strip: the pages of a monitor plan (or group) as thumbnails ("第n页"), six to a
// strip page. Choosing a thumbnail loads its page into the player's cells; on the wall a
// timer chooses the next thumbnail every stay time and wraps around, the wall's play button
// pauses and resumes it, and a double-clicked vendor cell shows full screen in the vendor
// player, after which its page loads again. A monitor group changes pages only by hand.
//
// Every page load, the reload after full screen included, runs on the strip's one worker in
// the order asked for. The worker reads the camera list from the platform and posts each step
// that touches windows (the player's loading state, stopping the cells, each cell's name and
// play, the page timer) to the strip's window, where they run in that order; the user-interface
// thread never waits for a load, so full screen, pause and slides stay free while one runs.
// A group's strip first reads its group's cameras on that worker: it shows no thumbnail until
// the answer comes back to its window, which then lays it out and loads the first page.
#pragma once

#include <list>
#include <map>
#include <string>
#include <vector>

#include "live/patrol/BottomSwitchCameraWnd.h"
#include "live/patrol/PatrolLoader.h"
#include "webapi/Records.h"

class PatrolCells;

// The patrol's settings, set by the player that creates the strip.
class CAutoSpliteBaseClass : public CBottomSwitchCameraWnd {
 public:
  static constexpr UINT_PTR kTimerAutoHide = 100014;
  static constexpr int kGroupMode = 2;

  int m_planId = 0;
  int m_stayTime = 0;  // seconds per page
  int m_splitCount = 0;
  int m_hasCameras = 1;
  PatrolCells* m_wall = nullptr;         // wall mode
  PatrolCells* m_groupPlayer = nullptr;  // group mode
  int m_mode = 1;
  MonitorPlan m_groupPlan;
  HWND m_hPlayerWnd = nullptr;  // hears WM_PATROL_LOADING; parent of the full-screen player

  // The monitor group to patrol (group mode).
  void SetPlan(const MonitorPlan& plan) { m_groupPlan = plan; }

 protected:
  void InitWindow() override;
};

class CMonitorAutoSpliteWnd : public CAutoSpliteBaseClass {
 public:
  static constexpr UINT_PTR kTimerPage = 100013;

  CMonitorAutoSpliteWnd() = default;
  // Waits for a page load under way (the strip's window is gone by then).
  ~CMonitorAutoSpliteWnd() override;

  int FillPage(int stripPage) override;
  int FindPageOf(const std::string&) override { return m_currentStripPage; }
  void OnItemSelected(DuiLib::TNotifyUI&) override {}

  // Reads the plan's cameras once for the patrol about to start, on a worker under the loading
  // sign over `owner`; false when it has none.
  bool LoadPlan(int planId, HWND owner);
  // Tells the user that the plan has no camera to patrol.
  static void WarnEmptyPlan();
  // Queues a load of that page.
  void LoadPage(const std::wstring& page);
  // The timer's step: the next thumbnail of the strip page on show, after the last the first.
  void NextPage();
  // A cell entered (hold) or left its own full screen: the paging waits meanwhile.
  void SetPagingHeld(CSmartPlayerWndEx* cell, bool hold);

  // No page load queued or running.
  bool LoaderIdle() const { return m_loader.Idle(); }
  bool Paused() const { return m_paused; }
  const std::wstring& LoadedPage() const { return m_loadedPage; }
  const std::wstring& SelectedPage() const { return m_selectedPage; }
  const std::map<int, std::vector<std::string>>& Pages() const { return m_pages; }

 protected:
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

 private:
  PatrolCells* Cells() const { return m_mode == kGroupMode ? m_groupPlayer : m_wall; }
  int PerPage() const;
  void AddPageThumbnail(int page);
  void BuildPages(const std::list<PlanCamera>& cameras);
  // Reads the plan's cameras on the worker (once while a read is out); OnPlanRead takes the
  // answer on the user-interface thread and lays the strip out with it.
  void ReadPlan();
  void OnPlanRead(std::list<PlanCamera> cameras);
  // The steps of a page load that run on the user-interface thread.
  void BeginLoad(const std::wstring& page, bool found);
  void EndLoad();
  // A vendor cell of the wall (or of the group player) in the full-screen vendor player.
  void FullScreenFrom(CSmartPlayerWndEx* cell, bool wall);

  CPatrolLoader m_loader;
  std::wstring m_loadedPage;
  std::map<int, std::vector<std::string>> m_pages;
  std::map<std::string, std::string> m_names;
  std::wstring m_selectedPage = L"1";
  bool m_paused = false;
  // The plan's cameras, read once per patrol start.
  std::list<PlanCamera> m_planCameras;
  bool m_planRead = false;
  bool m_planReading = false;  // the worker reads them now
  // The player was told that a load began and not yet that it ended.
  bool m_loadOpen = false;
  CSmartPlayerWndEx* m_heldCell = nullptr;
};
