// The monitoring page, the main window's first tab: the tree of the school's areas, floors and
// cameras (narrowed to one area by "Comb_area", searched by name or address), the tree of monitor
// groups with their cameras, and beside them the live wall. A click on a camera's box plays it in
// the wall's cell under the pointer or else in the first shown cell that does not play; a click
// on the box of a playing camera stops it. The page remembers which camera plays in which cell,
// marks the playing cameras in both trees and shows a camera's information while the pointer
// rests on its cell.
//
// Camera and group lists are fetched on a worker while a loading window runs modally; the page's
// controls are filled on the user-interface thread once the worker is done. The group tree's
// rows stand at once, and a worker reads each group's cameras, which fill its row when they come
// back to the page's window (an answer for an older build or search is dropped).
#pragma once

#include <deque>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "live/panel/LoadingCameraWnd.h"
#include "ui/pages/Pages.h"
#include "monitor/wall/HoldMonitorPlayerWnd.h"

class CMonitorCamInfoWnd;

class CLoadingMonitorCameraWnd : public CLoadingCameraWnd, public MonitoringPageLink {
 public:
  static constexpr UINT_PTR kTimerFold = 100030;
  static constexpr UINT_PTR kTimerRestore = 100031;

  CLoadingMonitorCameraWnd();
  ~CLoadingMonitorCameraWnd() override;

  // The camera tree, then the monitor groups (once, after start-up).
  void ReloadMonitorGroups();
  void LoadCameras() override { LoadCameraTree(); }
  // The areas with their cameras from the platform under the loading window; the tree follows.
  virtual void LoadCameraTree();
  // The camera tree of the area filter, with the cameras whose name or address contain the
  // search text (every camera for an empty one).
  void BuildCameraTree(const std::string& search);
  // The groups whose name contains the search text; each row takes its cameras once read.
  void BuildGroupTree(const std::string& search);
  // Rows of the last group tree built still waiting for their cameras.
  bool GroupCamerasPending() const { return m_groupReadsLeft != 0; }
  // Shows or hides the page and its wall; a shown page runs the reloads asked for meanwhile.
  void ShowPage(bool show) override;
  void SetCpuAndTime(const std::wstring& cpu, const std::wstring& time) override;
  // Hands the wall a copy of the playing map.
  void SyncPlayingToWall();
  void OnPlayingChanged() override { SyncPlayingToWall(); }
  // Plays or stops the camera of a clicked box.
  void PlayClickedCamera(DuiLib::TNotifyUI& msg);
  void OnCameraClick(DuiLib::TNotifyUI& msg) override { PlayClickedCamera(msg); }
  // The cameras the wall remembered play again, one after the other, from cell 0 on.
  void RestorePlaying();

  // The settings page hands the areas over and asks for the tree to be loaded anew.
  void SetAreaCameras(std::list<AreaCameras> areas) override;
  const std::list<AreaCameras>& AreaCameraList() const { return m_areas; }
  const std::list<MonitorPlan>& GroupList() const { return m_groups; }
  // Loads both trees from the platform at once.
  void ReloadAll() override;
  void ReloadGroupsWhenShown() override { GroupReloadFlag = true; }
  bool PlaysLiveVideo() const override { return !PlayingCameras.empty(); }

  CHoldMonitorPlayerWnd* Holder() const { return m_holder.get(); }
  CMonitorCamInfoWnd* InfoPopup() const { return m_info.get(); }
  const std::string& AreaFilter() const { return m_areaFilter; }
  std::wstring LastCpuText() const { return m_cpu; }
  std::wstring LastTimeText() const { return m_time; }

  // The ids of the cameras playing now (the playing map's keys), for the settings page.
  std::set<std::string> PlayingCameras;
  // Set by the settings page: the camera tree, the group tree are loaded when the page shows.
  bool TreeReloadFlag = false;
  bool GroupReloadFlag = false;

 protected:
  void InitWindow() override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void Notify(DuiLib::TNotifyUI& msg) override;

 private:
  // The groups of the platform (plans of type 3) under a loading window.
  void LoadGroups();
  // Reads the cameras of the rows of that build on a worker; FillGroupRow takes each answer.
  void ReadGroupCameras(unsigned build);
  void FillGroupRow(unsigned build, int groupId, const std::list<PlanCamera>& cameras);
  // The combo's areas from the page's list; its first item is selected, and the tree is built.
  void FillAreas();
  DuiLib::CCheckBoxUI* MakeCameraBox(const std::wstring& name, const std::wstring& text, const std::wstring& tooltip,
                                     const std::wstring& userData, const wchar_t* pos, const wchar_t* selectedImage);
  // The map's entries started from a box of that prefix lose their box (the tree goes).
  void ForgetBoxes(const std::wstring& prefix);
  void OnHover(CSmartPlayerWndEx* cell);
  void OnLeave();
  // The group of the button patrolled in the monitor-group player, run modally.
  void OpenGroupPlayer(DuiLib::CControlUI* button);
  void StartFold(DuiLib::CControlUI* sender);
  void FoldStep();
  void RestoreStep();

  std::unique_ptr<CHoldMonitorPlayerWnd> m_holder;
  std::unique_ptr<CMonitorCamInfoWnd> m_info;
  DuiLib::CControlUI* m_pFolding = nullptr;
  bool m_collapse = true;
  std::string m_areaFilter = "全部";
  bool m_treeBuilt = false;
  std::wstring m_cpu, m_time;
  std::deque<PlayingCamera> m_restoring;
  int m_restoreIndex = 0;
  // The group tree's builds: the latest one's number, its rows by group, reads not yet back.
  unsigned m_groupBuild = 0;
  std::vector<std::pair<int, DuiLib::CTreeNodeUI*>> m_groupRows;
  size_t m_groupReadsLeft = 0;
  // Answers posted to the page's window check it: none reaches a page that is gone.
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// The floor's label in the tree and in the camera's information: "<n>号楼" in area 1011,
// "第<n>层" in every other.
std::wstring FloorLabel(int areaId, int floor);
