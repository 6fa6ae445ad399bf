// The live wall of the monitoring page: its cells are monitor cells, it passes the cells' hover
// reports on to the page (which shows the camera's information popup) and keeps a copy of the
// page's playing map for the players that take the wall's cameras over. A double-clicked cell
// shows full screen: a Hikvision or Dahua camera through the full-screen vendor player when the
// vendors' SDKs play, any other in the cell's own full screen with the camera-switch strip. A
// plan chosen for a patrol starts the patrol strip.
#pragma once

#include <memory>

#include "live/patrol/SwitchCameraWnd.h"
#include "live/ptz/PanTiltCameraWnd.h"
#include "live/wall/HoldPlayerWndEx.h"
#include "live/wall/PlayingCamera.h"

// A cell of the live wall.
class CMonitorPlayer : public CSmartPlayerWndEx {
 public:
  using CSmartPlayerWndEx::CSmartPlayerWndEx;
};

class CHoldMonitorPlayerWnd : public CHoldPlayerWndEx {
 public:
  CHoldMonitorPlayerWnd() = default;
  ~CHoldMonitorPlayerWnd() override;

  // A hidden child cell of the wall, named "巡视播放器".
  CSmartPlayerWndEx* CreatePlayer(const RECT& rc) override;
  // The same cell as a child of another window (the monitor-group player makes its own).
  static CSmartPlayerWndEx* CreatePlayerIn(HWND parent, const RECT& rc);

  void SetPlayingMap(PlayingMap map) { m_playing = std::move(map); }
  PlayingMap GetPlayingMap() const { return m_playing; }

  // A cell asked for full screen or entered (entering) or left its own.
  void OnPlayerDblClick(CSmartPlayerWndEx* cell, bool entering);
  // The pointer moved over a cell in its own full screen: the switch strip shows again.
  void OnCellMouseMove();
  // A patrol of the plan (a heap record, deleted here).
  void StartPatrol(MonitorPlan* plan);

  CMonitorSwitchCameraWnd* SwitchStrip() const { return m_switchStrip.get(); }
  CPanTiltCameraWnd* PtzPanel() const { return m_ptz.get(); }
  const PlayerUrl& CurrentCamera() const { return m_current; }

 protected:
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  // The camera of the current record in the full-screen vendor player, the wall's cameras on
  // its switch strip.
  void VendorFullScreen();
  void SwitchStripFor(CSmartPlayerWndEx* cell, bool entering);
  // The PTZ panel follows the cell into or out of full screen; its window is made when a cell
  // enters one.
  void PtzFor(CSmartPlayerWndEx* cell, bool entering);

  PlayingMap m_playing;
  POINT m_hoverCursor{-1, -1};
  std::unique_ptr<CMonitorSwitchCameraWnd> m_switchStrip;
  std::unique_ptr<CPanTiltCameraWnd> m_ptz;
  bool m_ptzActive = false;
  PlayerUrl m_current;
};
