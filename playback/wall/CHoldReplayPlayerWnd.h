// The split-screen wall of the playback page: nine recorded-video cells shown one, four or nine
// at a time. It keeps the base wall's splits, full screen, top bar, clock and load display and
// its page forwarding of stop reports, and replaces what touches the cells: it shows, hides and
// moves them with their control bars, pauses libvlc playbacks of hidden cells and resumes them
// when shown, finds a free cell and stops cells by recording key for the page, keeps only one
// recorder playback audible, and hosts the download list with the operation log of every
// download it queues.
//
// User-interface thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "live/wall/HoldPlayerWndEx.h"
#include "playback/player/CReplayPlayer.h"
#include "playback/wall/DownloadListLink.h"

class CHoldReplayPlayerWnd : public CHoldPlayerWndEx {
 public:
  static constexpr int kReplayCellCount = 9;

  CHoldReplayPlayerWnd();
  ~CHoldReplayPlayerWnd() override;

  void CreatePlayers() override;
  // The live cells' maker is not used: this wall's cells are made by CreateReplayPlayer.
  CSmartPlayerWndEx* CreatePlayer(const RECT&) override { return nullptr; }
  CReplayPlayer* CreateReplayPlayer(const RECT& rc);
  void CloseAllCells() override { StopAllRecordings(); }

  // The first idle cell among those shown; none when all of them play.
  CReplayPlayer* FirstFreeReplayCell();
  // Closes the cell that plays the recording of that key (CWrapperVlcWnd::RecordingKey).
  void StopRecording(const std::string& key);
  void StopAllRecordings();
  // A cell entered (true) or left its own full screen.
  void ShowCellsForFullScreen(bool entered);
  // Silences the other recorder playbacks that have sound, then applies the sender's volume.
  void MuteOtherCells(CWrapperVlcWnd* sender);
  void AddDownloadTask(const ResourceInfo& record);
  void ShowRunningDownloads();
  // Every download goes (logout): the list is emptied and the count starts again at 0.
  void ClearDownloads();

  DownloadListLink* GetDownloadList() const { return m_downloadList.get(); }
  const std::vector<CReplayPlayer*>& ReplayCells() const { return m_replayCells; }
  int RunningDownloads() const { return m_runningDownloads; }

 protected:
  DuiLib::CDuiString GetSkinFile() override { return L"大华主机模式录像回放xml/CReplayHoldPlayerWnd.xml"; }
  void InitWindow() override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnClick(DuiLib::TNotifyUI& msg) override;

  int WallCellCount() const override { return static_cast<int>(m_replayCells.size()); }
  void ShowCellAt(int index, int left, int top, int right, int bottom) override;
  void HideCellAt(int index) override;
  void MoveCellAt(int index, int left, int top, int right, int bottom) override;

 private:
  void PlaceCell(CReplayPlayer* cell, int left, int top, int right, int bottom);
  std::vector<CReplayPlayer*> ShownCells() const;

  std::unique_ptr<DownloadListLink> m_downloadList;
  int m_runningDownloads = 0;
  std::vector<CReplayPlayer*> m_replayCells;
};
