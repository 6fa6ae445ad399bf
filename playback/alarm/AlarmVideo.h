// Alarm recording playback: a device alarm of the settings page's alarm log played from the
// recorder that raised it. CAlarmVideoUI is the modal window with the bar (elapsed, length,
// progress, play and pause, snapshot, sound) and, when the recorder has channels, the
// electric-fence strip whose thumbnails switch to the same minute on another channel;
// CAlarmVideoPlayDlg is the pane inside it that plays through the recorder's SDK: Hikvision
// from the alarm time for a minute, Dahua from the alarm time to the end of its recording.
//
// Everything runs on the user-interface thread but the Dahua position callback, which only
// posts to the pane's window, and the starts and stops of the recorder's playbacks, which wait
// on the recorder and run on its worker; a start's outcome comes back as a posted task.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/duilib/UIlib.h"
#include "downloads/RecordTime.h"
#include "ui/alarms/AlarmInfo.h"

class CBottomElectricFenceWnd;

// The pane started a playback: lParam is its length in seconds, from its start to its end.
// Posted to the alarm window.
constexpr UINT WM_ALARM_PLAYBACK_STARTED = 100065;
// The Dahua playback reached its end (from the SDK's thread to the pane). Posted.
constexpr UINT WM_ALARM_PLAYBACK_ENDED = 100068;

namespace alarmvideo {

// Timers: the Hikvision position poll on the pane, the end of playback and the elapsed second
// on the alarm window.
constexpr UINT_PTR kTimerPosition = 400010;
constexpr UINT kPositionMs = 500;
constexpr UINT_PTR kTimerEnded = 400011;
constexpr UINT kEndedMs = 5;
constexpr UINT_PTR kTimerSecond = 400012;
constexpr UINT kSecondMs = 1000;
// A Hikvision playback that reaches its end within this many polls had no recording to play.
constexpr int kMissingPolls = 10;
// Seconds a Hikvision alarm plays from its time.
constexpr int kHikSeconds = 60;
constexpr int kDahuaVolume = 30;

// "YYYY-MM-DD HH:MM:SS" (the alarm time) and "YYYYMMDDhhmmss" (a Dahua alarm's end); false for
// anything else.
bool ParseAlarmTime(const std::string& text, RecordTime* out);
bool ParseDigitTime(const std::string& text, RecordTime* out);
// The snapshot's file name: channel, "_", the tick count, "_", the alarm time's digits, ".bmp".
std::string CaptureFileName(int channel, unsigned long tick, const std::string& alarmTime);

}  // namespace alarmvideo

class CAlarmVideoPlayDlg : public DuiLib::WindowImplBase {
 public:
  // `ownerRect`: the alarm window's rectangle on the screen; `owner`: its window.
  CAlarmVideoPlayDlg(const AlarmInfo& alarm, RECT ownerRect, HWND owner);
  ~CAlarmVideoPlayDlg() override;

  void TogglePlay();
  // Stops the playback; for Hikvision the alarm window then resets its bar.
  void Stop();
  void Capture();
  // 0 to 100.
  void SetVolume(int volume);
  // Ends what plays without telling the alarm window (the windows are going).
  void StopQuietly();

  bool Paused() const { return m_paused; }
  bool Playing() const { return m_hikHandle >= 0 || m_dahuaHandle > 0; }
  int HikvisionHandle() const { return m_hikHandle; }
  const AlarmInfo& Alarm() const { return m_alarm; }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"AlarmVideoPlay"; }
  DuiLib::CDuiString GetSkinFile() override { return L"V5.4xml/AlarmVideoPlay.xml"; }
  void InitWindow() override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  void Play();
  // The recorder's playback starts on the recorder's worker; the pane takes it when it comes.
  void PlayHikvision();
  void PlayDahua();
  struct StartedAlarmPlayback;
  void StartLater(std::function<void(StartedAlarmPlayback*)> start, std::function<void(StartedAlarmPlayback*)> done);
  // A start on its way is no longer wanted.
  void DropStart();
  void OnPositionTimer();
  void OnDahuaEnded();
  void OnChannelSelected(int channel);
  void Started(const RecordTime& start, const RecordTime& end);

  AlarmInfo m_alarm;
  long long m_dahuaHandle = -1;
  RECT m_ownerRect;
  int m_hikHandle = -1;
  bool m_paused = false;
  HWND m_owner;
  int m_pollCount = 0;
  unsigned m_starts = 0;  // counts starts and stops: an outcome carries the count of its start
  bool m_starting = false;
  // Gone with the pane: an outcome that arrives later finds it expired.
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

class CAlarmVideoUI : public DuiLib::WindowImplBase {
 public:
  static constexpr const wchar_t* kTitle = L"ALARMVIDEOPLAYWND";

  explicit CAlarmVideoUI(const AlarmInfo& alarm);
  ~CAlarmVideoUI() override;

  CAlarmVideoPlayDlg* Pane() const { return m_pane.get(); }
  CBottomElectricFenceWnd* Strip() const { return m_strip.get(); }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"AlarmVideo"; }
  DuiLib::CDuiString GetSkinFile() override { return L"V5.4xml/AlarmVideo.xml"; }
  void InitWindow() override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void Notify(DuiLib::TNotifyUI& msg) override;

 private:
  void OnStarted(int length);
  void OnSecond();
  void OnEnded();
  void ShowBar();
  void ShowSound(bool on);
  void ToggleSound();
  void OnVolumeSlider();
  void DestroyChildren();

  std::unique_ptr<CAlarmVideoPlayDlg> m_pane;
  AlarmInfo m_alarm;
  DuiLib::CSliderUI* m_volume = nullptr;    // "sli_audio"
  DuiLib::CSliderUI* m_progress = nullptr;  // "sli-replay"
  DuiLib::CLabelUI* m_elapsedLabel = nullptr;  // "lb_videoBeginTime"
  DuiLib::CLabelUI* m_lengthLabel = nullptr;   // "lb_videoLength"
  DuiLib::CButtonUI* m_sound = nullptr;        // "btn_audio"
  DuiLib::COptionUI* m_playPause = nullptr;    // "btn_play_pause"
  std::unique_ptr<CBottomElectricFenceWnd> m_strip;
  bool m_soundOn = false;
  int m_elapsed = 0;
  int m_length = 0;
};

// Runs the player modally over `owner` for the alarm: what the device alarm tab's play button
// opens (installed as its hook at start-up).
void RunAlarmVideo(HWND owner, const AlarmInfo& alarm);
