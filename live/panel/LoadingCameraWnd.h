// The camera side panel both camera pages (live monitoring, recorded video) build on: the
// camera and group trees with their loading indicator found by name, the drag ghost that follows
// a camera dragged out of the tree, and the playing map (which camera plays in which cell of the
// page's wall, with the tree box that shows it). The wall forwards its cells' reports here: a
// cell that stopped unchecks its camera, one that failed to load also marks it as failed.
#pragma once

#include <list>
#include <memory>
#include <string>

#include "live/wall/PlayingCamera.h"
#include "platform/duilib/UIlib.h"
#include "webapi/Records.h"

class CMouseMoveWindow;

class CLoadingCameraWnd : public DuiLib::WindowImplBase {
 public:
  // The wall's left edge and top in the main window's client area.
  static constexpr int kHolderLeft = 265;
  static constexpr int kHolderTop = 80;
  // The ghost's size per character of the name, and its height.
  static constexpr int kGhostCharWidth = 15;
  static constexpr int kGhostHeight = 12;

  CLoadingCameraWnd();
  ~CLoadingCameraWnd() override;

  // Where the page lies in the main window's client area; set before the window is created.
  RECT m_rcPage{};

  // The page's loader.
  virtual void LoadCameras() = 0;
  // The playing map lost an entry.
  virtual void OnPlayingChanged() {}
  // The processor load (decimal text) and the date and time, every 1.2 s while shown.
  virtual void SetCpuAndTime(const std::wstring& cpu, const std::wstring& time);
  // A cell failed to load the camera (heap id text, taken over and freed).
  virtual void SetCheckStatus(char* cameraId);
  // A cell stopped the camera (heap id text, taken over and freed).
  virtual void _HandleStopPlayEvent(char* cameraId);
  // The ghost, with that text, at the pointer.
  virtual void ShowDragGhost(const std::wstring& text);
  // A click on a camera of a tree.
  virtual void OnCameraClick(DuiLib::TNotifyUI& msg) { (void)msg; }
  // Shows or hides the page.
  virtual void ShowPage(bool show);

  // Where the page's wall goes: right of the trees, from the page's top to its bottom.
  RECT GetHolderRect() const;
  // The program's message box over the page.
  void ShowMessage(const wchar_t* text, const wchar_t* caption = L"提示");

  const PlayingMap& Playing() const { return m_playing; }
  CMouseMoveWindow* DragGhost() const { return m_ghost.get(); }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CLoadingCameraWnd"; }
  DuiLib::CDuiString GetSkinFile() override { return L"加载摄像头主类xml/LoadingCameraWnd.xml"; }
  void InitWindow() override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void Notify(DuiLib::TNotifyUI& msg) override;

  DuiLib::CTreeViewUI* m_pTree = nullptr;         // "treePlaylist"
  DuiLib::CControlUI* m_pLoading = nullptr;       // "vtc_loading"
  DuiLib::CControlUI* m_pPreview = nullptr;       // "PreviewVtc"
  DuiLib::CControlUI* m_pPlanBox = nullptr;       // "MonitorPlanVtc"
  DuiLib::CTreeViewUI* m_pPlanTree = nullptr;     // "MonitorPlantreePlaylist"
  PlayingMap m_playing;
  std::unique_ptr<CMouseMoveWindow> m_ghost;
  std::list<AreaCameras> m_areas;   // the page's areas with their cameras
  std::list<MonitorPlan> m_groups;  // the page's monitor groups

 private:
  // Unchecks a report's camera (with the failure mark) and forgets it.
  void OnCellReport(char* cameraId, bool failed);
};
