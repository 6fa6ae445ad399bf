// The playback page, the main window's second tab: a day, a recording host and a find box on the
// left, and the tree of the recordings that host keeps for that day, a folder per camera with a
// check box per recording. Releasing the mouse over a recording's box plays it in the first free
// cell of the page's replay wall, or stops it when it plays already; the cell's stop report
// unchecks the box again. A find text narrows the tree to the cameras whose name or address holds
// it, over every recording host at once.
//
// The searches block on the platform and the recorders: they run on a worker while a loading
// window runs modally, and the page builds the tree from what they found on its own thread once
// the worker is done. User-interface thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/pages/Pages.h"
#include "live/panel/LoadingCameraWnd.h"
#include "downloads/DownloadList.h"
#include "playback/search/RecordingSearch.h"
#include "playback/search/RecordingTree.h"
#include "playback/wall/CHoldReplayPlayerWnd.h"
#include "webapi/HostRecords.h"


class CLoadingReplayCameraWnd : public CLoadingCameraWnd, public RecordedVideoPageLink {
 public:
  static constexpr UINT_PTR kTimerSection = 100034;
  static constexpr UINT kSectionDelayMs = 20;
  static constexpr int kFirstLoadTimeoutMs = 180000;
  static constexpr int kSearchTimeoutMs = 1800000;

  CLoadingReplayCameraWnd();
  // Ends the wall (its window belongs to the main window, the object to the page).
  ~CLoadingReplayCameraWnd() override;

  // The first load, right after the page's window was made: the host list.
  void LoadWithLoadingGif();
  void LoadCameras() override;
  void SetCpuAndTime(const std::wstring& cpu, const std::wstring& time) override;
  // Shows or hides the page and its wall's cells; a shown page with a pending reload lists the
  // hosts anew and searches again.
  void ShowPage(bool show) override;
  void OnCameraClick(DuiLib::TNotifyUI& msg) override { PlayOwnRecording(msg); }

  // The current host's recordings of the day in "dt_date" (filtered by the find text).
  void SearchWithLoadingGif();
  // Every host's recordings of that day, filtered by the find text.
  void SearchAllHostsWithLoadingGif();
  void FillHostList();
  // Stops the cell playing that recording; false when it does not play.
  bool StopIfPlaying(const std::string& key);

  // Whether a recording plays in the wall (the settings page keeps its changes away meanwhile).
  bool IsPlaybackActive() const override { return !m_playing.empty(); }
  void ReloadHostsWhenShown() override { ReloadFlag = true; }
  // The download list's tasks (0 before the wall made its list), and their removal.
  size_t DownloadTaskCount();
  void ClearDownloadList();
  CDownloadList* GetDownloadList();

  // Set by the settings page: the host list is filled anew when the page is shown next.
  bool ReloadFlag = false;

  CHoldReplayPlayerWnd* Holder() const { return m_wall; }
  const recsearch::RecordingMap& Recordings() const { return m_recordings; }
  const OtherVideoServer& CurrentHost() const { return m_currentHost; }
  std::wstring LastCpuText() const { return m_cpu; }
  std::wstring LastTimeText() const { return m_time; }

 protected:
  DuiLib::CDuiString GetSkinFile() override { return L"CReplayPage.xml"; }
  void InitWindow() override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void Notify(DuiLib::TNotifyUI& msg) override;

 private:
  void FindControls();
  void ShowDownloadByTime();
  void ShowDownloadButton(bool show);
  // The host searches ask; the download by time is offered for a Hikvision recorder.
  void MakeCurrent(const OtherVideoServer& host);
  void OnHostSelected();
  // Another day in "dt_date": the tree never shows a day the date box does not.
  void OnDayChanged();
  // After the host list was filled anew: the list shows the host the tree belongs to.
  void ShowCurrentHostInList();
  // Empties the tree and the recordings it showed; playing recordings lose their boxes.
  void ClearTree();
  void FindCameras();
  // Runs the search on a worker under the loading window, then shows what it found.
  void RunSearch(bool allHosts);
  void ShowResults(const std::vector<recsearch::SearchResult>& results);
  void PlayOwnRecording(DuiLib::TNotifyUI& msg);
  // Recorder recordings: their key is the box's user data after its prefix.
  void PlayRecorderRecording(DuiLib::TNotifyUI& msg, size_t prefixLength, int kind);
  void StartInCell(DuiLib::CCheckBoxUI* box, const std::string& key, const std::string& title, int kind);
  void OnRecordingStopped(const std::string& key, int kind);
  void ToggleSection(DuiLib::CControlUI* sender);
  void OnSectionTimer();
  std::string DayText() const;

  CHoldReplayPlayerWnd* m_wall = nullptr;
  DuiLib::CControlUI* m_pDate = nullptr;
  DuiLib::CComboUI* m_pHostList = nullptr;
  DuiLib::CComboUI* m_pCameraList = nullptr;
  DuiLib::CTreeViewUI* m_pRecordingTree = nullptr;
  DuiLib::CControlUI* m_pNoHost = nullptr;
  DuiLib::CControlUI* m_pFind = nullptr;
  bool m_sectionCollapsed = true;
  DuiLib::CControlUI* m_pSection = nullptr;
  recsearch::RecordingMap m_recordings;
  OtherVideoServer m_currentHost;
  std::string m_filter;
  std::wstring m_chosenHostName;
  // What the last search covered, so that another day searches the same again.
  bool m_searched = false;
  bool m_searchedAllHosts = false;
  std::wstring m_cpu, m_time;
};
