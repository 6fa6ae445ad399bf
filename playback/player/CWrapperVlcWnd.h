// One cell of the replay wall: a child window that plays one recording at a time, by the
// record's host kind, through libvlc (1, the platform's own recording server), HCNetSDK (2) or
// the Dahua network SDK (3), with its control bar laid over it as a pop-up.
//
// Everything runs on the user-interface thread but the captures (workers serialised on
// PlayLock, which the cell joins before it goes) and the Dahua position callback, which only
// posts to the cell. libvlc's events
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
  HWND MainWindow() const;
  void TrackHover();
  // A libvlc playback asked for and not yet playing: its failures are the load watchdog's.
  bool m_vlcLoading = false;
};
