// The five-minute replay of a Hikvision recording: a modal window that plays the recording's
// first five minutes again from its start, with play/pause, slower, faster, capture, sound,
// volume and a position slider over the five minutes. The picture and the recorder playback
// live in its child CVideoPlayDlg. User-interface thread only, inside the window's modal run,
// but the recorder playback's start and stop, which wait on the recorder and run on its worker.
#pragma once

#include <memory>

#include "platform/duilib/UIlib.h"
#include "downloads/RecordKeys.h"
#include "webapi/RecorderLoginUses.h"
#include "webapi/ResourceInfo.h"

class CVideoPlayDlg : public DuiLib::WindowImplBase {
 public:
  static constexpr UINT_PTR kTimerPosition = 400010;
  static constexpr int kSpan = 300;

  CVideoPlayDlg(const ResourceInfo& record, const RECT& hostRect, HWND ownerWnd);
  ~CVideoPlayDlg() override;

  // Starts the playback on the recorder's worker; the window takes it (and tells its owner
  // WM_REPLAY5MIN_STARTED) when the recorder answers.
  void Play();
  // Starts from `start` when idle (nothing while a start is under way); otherwise pauses or
  // resumes.
  void PlayPause(const RecordTime& start);
  // Stops what plays, or drops a start under way; the recorder's stop runs on its worker.
  void Stop();
  // 0 half, 1 normal, 2, 4, 8 times.
  void SetSpeed(int code);
  void SetVolume(int percent);
  void Capture();

  RECT HostRect{0, 0, 0, 0};
  LONG PlayHandle = -1;
  // The recorder's login the playback runs over stays open while it plays.
  RecorderLoginUse LoginUse;
  bool IsPlaying = false;
  HWND OwnerWnd = nullptr;
  RecordTime ReplayEnd;
  RecordTime ReplayStart;
  ResourceInfo Record;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"VideoPlay"; }
  DuiLib::CDuiString GetSkinFile() override { return L"VideoPlay.xml"; }
  void InitWindow() override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND) override {}

 private:
  unsigned m_starts = 0;  // counts starts and stops: an outcome carries the count of its start
  bool m_starting = false;
  // Gone with the window: an outcome that arrives later finds it expired.
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

class CReplay5minWnd : public DuiLib::WindowImplBase {
 public:
  static constexpr UINT_PTR kTimerCount = 400016;

  explicit CReplay5minWnd(const ResourceInfo& record);
  ~CReplay5minWnd() override;

  CVideoPlayDlg* GetPlayer() const { return Player; }
  int GetElapsed() const { return Elapsed; }

  CVideoPlayDlg* Player = nullptr;
  DuiLib::CSliderUI* VolumeSlider = nullptr;
  DuiLib::CSliderUI* ProgressSlider = nullptr;
  DuiLib::CLabelUI* BeginTimeLabel = nullptr;
  DuiLib::CLabelUI* LengthLabel = nullptr;
  DuiLib::CButtonUI* AudioButton = nullptr;
  DuiLib::CLabelUI* RateLabel = nullptr;
  ResourceInfo Record;
  bool SoundOn = false;
  int Elapsed = 0;
  int TotalSeconds = 0;
  RecordTime ReplayEnd;
  RecordTime ReplayStart;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"Replay5minWnd"; }
  DuiLib::CDuiString GetSkinFile() override { return L"Replay5minWnd.xml"; }
  void InitWindow() override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  void OnFinalMessage(HWND) override {}

 private:
  void ShowElapsed(int seconds);
  void ShowSound(bool on);
  void OnSpeedUp();
  void OnSpeedDown();
};
