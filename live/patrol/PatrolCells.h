// What a patrol needs of the player whose cells it fills: the live wall or the monitor-group
// player. Both are used on the user-interface thread.
#pragma once

class CSmartPlayerWndEx;

class PatrolCells {
 public:
  virtual ~PatrolCells() = default;
  // The shown cell at that index, or none.
  virtual CSmartPlayerWndEx* GetShownCell(int index) = 0;
  // Stops, without telling the page, every playing cell from that index on.
  virtual void StopCellsFrom(int index) = 0;
};
