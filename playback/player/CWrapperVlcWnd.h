// One cell of the replay wall: a child window that plays one recording at a time, by the
// record's host kind, through libvlc (1, the platform's own recording server), HCNetSDK (2) or
// the Dahua network SDK (3), with its control bar laid over it as a pop-up.
//
// Everything runs on the user-interface thread but the captures (workers serialised on
// PlayLock, which the cell joins before it goes), the Dahua position callback, which only
// posts to the cell, and the starts and stops of recorder playbacks, which wait on the
// recorder: they run on a worker per recorder, and a start's outcome comes back to the cell
// as a posted task (dropped, and its playback stopped, when the cell stopped or went). libvlc's events
// come as messages of the playback they belong to; events of a playback already stopped or
// replaced are dropped, so a stop is reported once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/duilib/UIlib.h"
#include "platform/sdk/dahua/dhnetsdk.h"
#include "playback/vlc/CVlcPlayer.h"
#include "webapi/RecorderLoginUses.h"
#include "webapi/ResourceInfo.h"

class CTranslateWrapperWnd;
class ReplayBar;

class CWrapperVlcWnd : public DuiLib::WindowImplBase {
 public:
  CWrapperVlcWnd(int left, int top, int right, int bottom);
  ~CWrapperVlcWnd() override;

  bool vlc_Play(const ResourceInfo& res, const std::string& sName);
  // A recorder's recording: the cell shows it loading at once (false when it plays already)
  // and plays it, or closes with a note and a stop report, when the recorder answers.
  bool HaiKang_Play(const ResourceInfo& res, const std::string& sName);
  bool DaHua_Play(const ResourceInfo& res, const std::string& sName);
  void vlc_Stop();
  void HaiKang_Stop();
  void DaHua_Stop();
  void HaiKang_PlayPause();
  void DaHua_PlayPause();
  // Seconds for a Hikvision or Dahua playback, ms for libvlc.
  void SetPlayTime(int value);
  void HaiKang_SetVolume(int percent);
  void vlc_SwitchMute();
  void vlc_Capture();
  void HaiKang_Capture();
  void DaHua_Capture();
  void EnterFullScreen();
  void ExitFullScreen();
  // "isPlaying", "isLoading", "isClose", "isPlayingFalse".
  void SetStatus(const std::wstring& key);

  // The key the page and the wall know the playing recording by.
  std::string RecordingKey() const;
  ResourceInfo GetRecord() const { return Record; }
  // The control strip as its own class (defined beside it).
  CTranslateWrapperWnd* GetBar() const;
  DuiLib::CPaintManagerUI& PaintManager() { return m_PaintManager; }

  std::unique_ptr<CVlcPlayer> VlcPlayer;
  ResourceInfo Record;
  bool IsPlaying = false;
  RECT CellRect{0, 0, 0, 0};
  std::vector<std::string> Schemes{"http", "https", "ftp", "rtsp", "rtmp"};
  HWND WallWnd = nullptr;
  HWND SavedParent = nullptr;
  WINDOWPLACEMENT SavedPlacement{};
  bool IsFullScreen = false;
  bool WallFullScreen = false;
  std::wstring VideoName;
  std::mutex PlayLock;
  // Runs a capture on a worker of its own, under PlayLock; the cell joins its workers.
  void StartCapture(std::function<void()> capture);
  struct CaptureWorker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<CaptureWorker> CaptureWorkers;
  // The SDK playback: a Hikvision handle (negative: none) or a Dahua handle (0 or -1: none).
  int64_t PlayHandle = -1;
  // The recorder's login the SDK playback runs over stays open while it plays.
  RecorderLoginUse LoginUse;
  int IsPaused = 0;
  bool SpeedChanged = false;
  int TotalSeconds = 0;
  std::string FileName;
  std::wstring StartText;
  bool SoundOn = false;
  std::shared_ptr<ReplayBar> Bar;

  // The Dahua SDK's position callback: user is the cell's window.
  static void DahuaPlaybackPosCallback(LLONG handle, DWORD total, DWORD position, LDWORD user);

 protected:
  LPCTSTR GetWindowClassName() const override { return L"wrapperVlcWnd"; }
  DuiLib::CDuiString GetSkinFile() override { return L"大华主机模式录像回放xml/wrapperVlcWnd.xml"; }
  void InitWindow() override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;

 private:
  void OnVlcPlaying();
  void OnTimer(UINT_PTR id);
  void ShowFullScreenState();
  // Shows the bar with its controls for a while after a play.
  void ShowBarAfterPlay();
  void ReportStopped(WPARAM kind, const std::string& key);
  bool HasDahuaHandle() const { return PlayHandle != 0 && PlayHandle != -1; }
  // A recorder playback's start on the recorder's worker: `start` runs there, `done` on the
  // cell's thread unless the cell stopped, started again or went meanwhile.
  struct StartedPlayback;
  void StartPlaybackLater(int brand, long long login, std::function<void(StartedPlayback*)> start,
                          std::function<void(StartedPlayback*)> done);
  void OnHikStarted(const ResourceInfo& res, const std::string& sName, StartedPlayback* p);
  void OnDahuaStarted(const ResourceInfo& res, const std::string& sName, StartedPlayback* p);
  // A start on its way is no longer wanted.
  void EndStart();
  unsigned m_starts = 0;  // counts starts and stops: an outcome carries the count of its start
  bool m_starting = false;
  // Gone with the cell: an outcome that arrives later finds it expired.
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
  HWND MainWindow() const;
  void TrackHover();
  // A libvlc playback asked for and not yet playing: its failures are the load watchdog's.
  bool m_vlcLoading = false;
};
