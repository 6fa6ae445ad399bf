// The live wall of the monitoring page: its cells are monitor cells, it passes the cells' hover
// reports on to the page (which shows the camera's information popup) and keeps a copy of the
// page's playing map for the players that take the wall's cameras over.
#pragma once

#include "monitor/wall/HoldPlayerWndEx.h"
#include "monitor/wall/PlayingCamera.h"

// A cell of the live wall.
class CMonitorPlayer : public CSmartPlayerWndEx {
 public:
  using CSmartPlayerWndEx::CSmartPlayerWndEx;
};

class CHoldMonitorPlayerWnd : public CHoldPlayerWndEx {
 public:
  CHoldMonitorPlayerWnd() = default;

  // A hidden child cell of the wall, named "巡视播放器".
  CSmartPlayerWndEx* CreatePlayer(const RECT& rc) override;
  // The same cell as a child of another window (the monitor-group player makes its own).
  static CSmartPlayerWndEx* CreatePlayerIn(HWND parent, const RECT& rc);

  void SetPlayingMap(PlayingMap map) { m_playing = std::move(map); }
  PlayingMap GetPlayingMap() const { return m_playing; }

 protected:
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  PlayingMap m_playing;
  POINT m_hoverCursor{-1, -1};
};
