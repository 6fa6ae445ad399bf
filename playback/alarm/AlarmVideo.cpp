/*
 * Plays an alarm's recording in a child pane and keeps a bar of elapsed time, length and sound in
 * the window around it. Creating the pane starts the playback; its handle comes back from the
 * recorder's worker, and the pane then posts the length, which starts the window's one-second
 * clock. The bar counts its own seconds and does not read the recorder's position. Ends reach the
 * window as a short timer on it, except for quiet stops, which leave the bar alone. Each stop also
 * cancels a start still on its way, so a late outcome is not adopted.
 */
#include "playback/alarm/AlarmVideo.h"

#include "CommonTools/Config.h"
#include "CommonTools/SaveFolders.h"
#include "CommonTools/Text.h"
#include "CommonTools/TimeText.h"
#include "ui/windows/SmallWindows.h"
#include "hosts/DahuaSdk.h"
#include "hosts/PlaybackWork.h"
#include "platform/sdk/hik/HCNetSDK.h"
#include "platform/win32/shellfolders.h"
#include "platform/win32/systime.h"
#include "platform/win32/message.h"
#include "platform/win32/timer.h"
#include "platform/win32/window.h"
#include "downloads/RecordKeys.h"
#include "ui/alarms/BottomElectricFenceWnd.h"

using namespace DuiLib;
using namespace alarmvideo;

namespace {

// This text is for an alarm time that cannot be read or a playback that would not open; kMissing
// is for one that opened but did not start or ended at once.
constexpr wchar_t kMissingPlan[] = L"视频文件缺失,播放失败,请查看录像计划管理，检查该时间段是否在录像!";
constexpr wchar_t kMissing[] = L"视频文件缺失,播放失败,检查该时间段是否在录像!";
constexpr int kToastSeconds = 3;

constexpr wchar_t kMuteImage[] = L"大华主机模式录像回放xml/translateWrapperWnd/静音原始.png";
constexpr wchar_t kMuteHotImage[] = L"大华主机模式录像回放xml/translateWrapperWnd/静音经过.png";
constexpr wchar_t kSoundImage[] = L"大华主机模式录像回放xml/translateWrapperWnd/打开声音原始.png";
constexpr wchar_t kSoundHotImage[] = L"大华主机模式录像回放xml/translateWrapperWnd/打开声音经过.png";

// Hikvision volumes run to 0xffff.
constexpr int kHikVolumeStep = 655;
// The pane sits under the window's title band and above its bar.
constexpr int kPaneTop = 50;
// Taken off the owner's height: a window 600 high gives a pane of 480 from 50 to 530, which leaves
// 70 below it for the bar.
constexpr int kPaneHeightLess = 120;

void Toast(const wchar_t* text) { ShowFeedbackToast(text, kToastSeconds); }

// The Dahua SDK's position reports, on its own thread: only the end mark matters, handed to the
// pane's window (the user data), which may be gone by then.
void DahuaPosition(LLONG, DWORD, DWORD received, LDWORD user) {
  if (received == DH_PLAY_END) ::PostMessageW(reinterpret_cast<HWND>(user), WM_ALARM_PLAYBACK_ENDED, 0, 0);
}

// The picture is drawn by the SDK in the window given with the start, so the data itself is
// ignored; 1 tells the SDK it was received.
int DahuaData(LLONG, DWORD, BYTE*, DWORD, LDWORD) { return 1; }

}  // namespace

namespace alarmvideo {

bool ParseAlarmTime(const std::string& s, RecordTime* out) { return ParseTimeLayout(s, "YYYY-MM-DD hh:mm:ss", out); }

bool ParseDigitTime(const std::string& s, RecordTime* out) { return ParseTimeLayout(s, "YYYYMMDDhhmmss", out); }

// Drops the separators, so a time of "03:04:05" contributes "030405". The tick count keeps two
// snapshots of the same alarm apart.
std::string CaptureFileName(int channel, unsigned long tick, const std::string& alarmTime) {
  std::string digits;
  for (char c : alarmTime) {
    if (c != '-' && c != ' ' && c != ':') digits += c;
  }
  // The time comes from the device: whatever it holds stays one file name.
  return SafeFileName(std::to_string(channel) + "_" + std::to_string(tick) + "_" + digits + ".bmp");
}

}  // namespace alarmvideo

// A playback started on the recorder's worker, on its way to the pane: stopped when the pane
// does not take it (it stopped, switched channel or went meanwhile).
struct CAlarmVideoPlayDlg::StartedAlarmPlayback {
  int brand = kHikvisionBrand;
  long long login = 0;
  long long handle = -1;  // none: negative (Hikvision), 0 (Dahua)
  bool started = false;   // Hikvision: the playback's start was accepted
  bool taken = false;
  // Handle 0 is a real playback for Hikvision but a failed start for Dahua, so the test depends on
  // the brand; the initial -1 is invalid for both.
  bool Valid() const { return brand == kHikvisionBrand ? handle >= 0 : handle > 0; }
  ~StartedAlarmPlayback() {
    if (Valid() && !taken) StopPlaybackLater(brand, login, handle, RecorderLoginUse());
  }
};

// ---- The pane ------------------------------------------------------------------------------

CAlarmVideoPlayDlg::CAlarmVideoPlayDlg(const AlarmInfo& alarm, RECT ownerRect, HWND owner)
    : m_alarm(alarm), m_ownerRect(ownerRect), m_owner(owner) {}

// Usually WM_DESTROY has stopped everything by now; the second call then finds both handles at -1
// and sends no further stop.
CAlarmVideoPlayDlg::~CAlarmVideoPlayDlg() { StopQuietly(); }

void CAlarmVideoPlayDlg::InitWindow() {
  ::SetWindowPos(m_hWnd, nullptr, 0, kPaneTop, m_ownerRect.right - m_ownerRect.left,
                 m_ownerRect.bottom - m_ownerRect.top - kPaneHeightLess, SWP_NOZORDER);
  // Comes last because the start hands this window's handle to the SDK to draw in.
  Play();
}

// Any kind other than kDahuaBrand is played as Hikvision; StartLater makes the same choice for the
// worker.
void CAlarmVideoPlayDlg::Play() {
  if (m_alarm.kind == kDahuaBrand) {
    PlayDahua();
  } else {
    PlayHikvision();
  }
}

void CAlarmVideoPlayDlg::Started(const RecordTime& start, const RecordTime& end) {
  // The length travels by value: a message the window never handles leaves nothing behind.
  ::PostMessageW(m_owner, WM_ALARM_PLAYBACK_STARTED, 0, static_cast<LPARAM>(SecondsBetween(start, end)));
}

// Runs `start` on the recorder's worker and `done` back on this thread if the outcome is still
// wanted. Each start takes a new ticket, and DropStart moves the count on: a start with ticket 1
// that is stopped meanwhile finds the count at 2 and is refused.
void CAlarmVideoPlayDlg::StartLater(std::function<void(StartedAlarmPlayback*)> start,
                                    std::function<void(StartedAlarmPlayback*)> done) {
  const unsigned ticket = ++m_starts;
  m_starting = true;
  const HWND window = m_hWnd;
  // The worker may outlast the pane, so the outcome checks this weak pointer before it touches
  // `this`.
  std::weak_ptr<int> alive = m_alive;
  const int brand = m_alarm.kind == kDahuaBrand ? kDahuaBrand : kHikvisionBrand;
  const long long login = m_alarm.login;
  // A pane gone before its turn drops the answer, and with it the playback.
  StartPlaybackOnWorker<StartedAlarmPlayback>(
      brand, login, window,
      [brand, login, start](StartedAlarmPlayback* started) {
        started->brand = brand;
        started->login = login;
        start(started);
      },
      [this, alive, ticket] {
        // The order matters: m_starts can be read only while the pane is alive. A refused outcome
        // leaves m_starting as it is, because the flag may already belong to a newer start.
        if (alive.expired() || ticket != m_starts) return false;
        m_starting = false;
        return true;
      },
      std::move(done));
}

void CAlarmVideoPlayDlg::DropStart() {
  ++m_starts;
  m_starting = false;
}

void CAlarmVideoPlayDlg::PlayHikvision() {
  RecordTime start;
  if (!ParseAlarmTime(m_alarm.time, &start)) {
    // No time (or none that reads as one): nothing can be asked for.
    Toast(kMissingPlan);
    ::SetTimer(m_owner, kTimerEnded, kEndedMs, nullptr);
    return;
  }
  const RecordTime end = AddSeconds(start, kHikSeconds);
  // One playback at a time: a running one, or one on its way, must be stopped first, which also
  // clears m_starting.
  if (m_hikHandle >= 0 || m_starting) return;
  // The start waits on the recorder: it runs on the recorder's worker.
  const NET_DVR_TIME from = ToVendorTime<NET_DVR_TIME>(start), to = ToVendorTime<NET_DVR_TIME>(end);
  const int login = m_alarm.login, channel = m_alarm.channel;
  const HWND window = m_hWnd;
  StartLater(
      [from, to, login, channel, window](StartedAlarmPlayback* p) {
        // The SDK wants pointers to non-const times and the captured ones are const, hence the
        // local copies.
        NET_DVR_TIME a = from, b = to;
        p->handle = NET_DVR_PlayBackByTime(login, channel, &a, &b, window);
        // The negative handle makes Valid() false, and the message is shown later on the
        // user-interface thread.
        if (p->handle < 0) return;
        p->started = NET_DVR_PlayBackControl(static_cast<LONG>(p->handle), NET_DVR_PLAYSTART, 0, nullptr) != FALSE;
        // Sound is opened at once but at volume 0, which agrees with the slider's starting value
        // and m_soundOn being false; later changes only send a volume.
        if (p->started && NET_DVR_PlayBackControl(static_cast<LONG>(p->handle), NET_DVR_PLAYSTARTAUDIO, 0, nullptr)) {
          NET_DVR_PlayBackControl(static_cast<LONG>(p->handle), NET_DVR_PLAYAUDIOVOLUME, 0, nullptr);
        }
      },
      [this, start, end](StartedAlarmPlayback* p) {
        if (!p->Valid()) {
          Toast(kMissingPlan);
          return;
        }
        // Kept even when the playback did not start, so that a later stop still releases the
        // handle.
        m_hikHandle = static_cast<int>(p->handle);
        m_pollCount = 0;
        if (!p->started) {
          Toast(kMissing);
          return;
        }
        Started(start, end);
        ::SetTimer(m_hWnd, kTimerPosition, kPositionMs, nullptr);
      });
}

void CAlarmVideoPlayDlg::PlayDahua() {
  RecordTime start, end;
  const CLIENT_PlayBackByTimeEx_Fn play = DahuaSdk().PlayBackByTime;
  // The alarm carries its own end time here, so both texts must parse. The SDK function is looked
  // up at run time and may be null.
  if (!ParseAlarmTime(m_alarm.time, &start) || !ParseDigitTime(m_alarm.endTime, &end) || !play) {
    m_paused = true;
    ShowFeedbackToast(L"播放失败!", kToastSeconds);
    return;
  }
  if (m_dahuaHandle > 0 || m_starting) return;
  // The start waits on the recorder: it runs on the recorder's worker.
  const NET_TIME from = ToVendorTime<NET_TIME>(start), to = ToVendorTime<NET_TIME>(end);
  const int login = m_alarm.login, channel = m_alarm.channel;
  const HWND window = m_hWnd;
  const CLIENT_SetVolume_Fn volume = DahuaSdk().SetVolume;
  StartLater(
      [play, volume, from, to, login, channel, window](StartedAlarmPlayback* p) {
        NET_TIME a = from, b = to;
        // The pane's window is passed twice: as the place to draw, and as the user data by which
        // DahuaPosition knows where to post the end mark.
        p->handle = play(login, channel, &a, &b, window, &DahuaPosition, reinterpret_cast<LDWORD>(window), &DahuaData, 0);
        if (p->handle != 0 && volume) volume(p->handle, kDahuaVolume);
      },
      [this, start, end](StartedAlarmPlayback* p) {
        if (!p->Valid()) {
          m_paused = true;
          ShowFeedbackToast(L"播放失败!", kToastSeconds);
          return;
        }
        m_dahuaHandle = p->handle;
        m_paused = false;
        Started(start, end);
      });
}

// Runs every kPositionMs while a Hikvision playback is open. Below 100 it is still playing, and a
// failed query is simply tried again at the next tick.
void CAlarmVideoPlayDlg::OnPositionTimer() {
  ++m_pollCount;
  if (m_hikHandle < 0) return;
  DWORD position = 0;
  if (!NET_DVR_PlayBackControl(m_hikHandle, NET_DVR_PLAYGETPOS, 0, &position)) return;
  if (position < 100) return;
  // Ten polls of 500 ms are about five seconds: a one-minute playback at 100 by then had nothing
  // to show. A value above 100 also stops, but without the message.
  const bool tooSoon = position == 100 && m_pollCount <= kMissingPolls;
  Stop();
  if (tooSoon) Toast(kMissing);
}

// An end mark that was posted before a stop can still arrive after it; with no handle left there
// is nothing to do.
void CAlarmVideoPlayDlg::OnDahuaEnded() {
  if (m_dahuaHandle <= 0) return;
  m_paused = true;
  // The handle must be passed on before it is cleared on the next line.
  StopPlaybackLater(kDahuaBrand, m_alarm.login, m_dahuaHandle, RecorderLoginUse());
  m_dahuaHandle = -1;
  ::SetTimer(m_owner, kTimerEnded, kEndedMs, nullptr);
}

// Dahua only pauses or resumes a playback that is open. Hikvision without a handle starts again
// from the alarm time, unless a start is already on its way.
void CAlarmVideoPlayDlg::TogglePlay() {
  if (m_alarm.kind == kDahuaBrand) {
    const CLIENT_PausePlayBack_Fn pause = DahuaSdk().PausePlayBack;
    if (m_dahuaHandle > 0 && pause) {
      pause(m_dahuaHandle, m_paused ? FALSE : TRUE);
      m_paused = !m_paused;
    }
    return;
  }
  if (m_hikHandle < 0) {
    if (!m_starting) PlayHikvision();
  } else if (m_paused) {
    // The flag changes only when the recorder accepts the command, so a refused pause or resume
    // can be tried again.
    if (NET_DVR_PlayBackControl(m_hikHandle, NET_DVR_PLAYRESTART, 0, nullptr)) m_paused = false;
  } else {
    if (NET_DVR_PlayBackControl(m_hikHandle, NET_DVR_PLAYPAUSE, 0, nullptr)) m_paused = true;
    // No new frames arrive while paused, so the SDK is asked to redraw the current one.
    NET_DVR_RefreshPlay(m_hikHandle);
  }
}

// Hikvision raises the end timer on the alarm window even when nothing was playing, so the bar is
// reset in any case; Dahua stops without it.
void CAlarmVideoPlayDlg::Stop() {
  if (m_alarm.kind == kDahuaBrand) {
    StopQuietly();
    return;
  }
  // Comes before the handle test: a start in flight has no handle yet and would otherwise be
  // adopted after the stop.
  DropStart();
  if (m_hikHandle >= 0) {
    // The stop waits on the recorder: it runs on the recorder's worker, after the start.
    StopPlaybackLater(kHikvisionBrand, m_alarm.login, m_hikHandle, RecorderLoginUse());
    m_hikHandle = -1;
    ::KillTimer(m_hWnd, kTimerPosition);
  }
  m_paused = false;
  ::SetTimer(m_owner, kTimerEnded, kEndedMs, nullptr);
}

// Can be called repeatedly, since each handle goes to -1 once its stop is queued.
void CAlarmVideoPlayDlg::StopQuietly() {
  // A start still on its way stops its own playback when it arrives; the stops wait on the
  // recorder and run on its worker, after the start.
  DropStart();
  if (m_hikHandle >= 0) {
    // The destructor also comes through here, when the window may already be gone.
    if (m_hWnd) ::KillTimer(m_hWnd, kTimerPosition);
    StopPlaybackLater(kHikvisionBrand, m_alarm.login, m_hikHandle, RecorderLoginUse());
    m_hikHandle = -1;
  }
  if (m_dahuaHandle > 0) {
    StopPlaybackLater(kDahuaBrand, m_alarm.login, m_dahuaHandle, RecorderLoginUse());
    m_dahuaHandle = -1;
  }
}

// The stop must be the quiet one: the end timer of Stop() would reset the bar and halt the clock
// of the playback that starts next. It also clears m_starting, without which Play() would refuse
// to start.
void CAlarmVideoPlayDlg::OnChannelSelected(int channel) {
  m_alarm.channel = channel;
  StopQuietly();
  m_paused = false;
  Play();
}

void CAlarmVideoPlayDlg::SetVolume(int volume) {
  if (m_alarm.kind == kDahuaBrand) {
    const CLIENT_SetVolume_Fn set = DahuaSdk().SetVolume;
    if (m_dahuaHandle > 0 && set) set(m_dahuaHandle, volume);
    return;
  }
  if (m_hikHandle >= 0) {
    // Scales 0..100 to the Hikvision range: 30 becomes 19650 and 100 becomes 65500, just under
    // 0xffff.
    NET_DVR_PlayBackControl(m_hikHandle, NET_DVR_PLAYAUDIOVOLUME, static_cast<DWORD>(volume * kHikVolumeStep), nullptr);
  }
}

// Checks the folder first, so that a save problem is reported with its cause and not as a failed
// capture.
void CAlarmVideoPlayDlg::Capture() {
  const std::wstring folder = CommonTools::SaveFolder(CommonTools::SaveFolderKind::Pictures);
  const std::wstring problem = CommonTools::SaveFolderProblem(folder);
  if (!problem.empty()) {
    Toast(CommonTools::SaveFailureText(L"抓拍失败!", folder, problem).c_str());
    return;
  }
  const std::wstring path =
      folder + L"/" + CommonTools::StringToWString(CaptureFileName(m_alarm.channel, ::GetTickCount(), m_alarm.time));
  const std::string file = CommonTools::WStringToString(path);
  bool ok = false;
  if (m_alarm.kind == kDahuaBrand) {
    const CLIENT_CapturePictureEx_Fn capture = DahuaSdk().CapturePictureEx;
    ok = m_dahuaHandle > 0 && capture && capture(m_dahuaHandle, file.c_str(), NET_CAPTURE_BMP);
  } else {
    ok = m_hikHandle >= 0 && NET_DVR_PlayBackCaptureFile(m_hikHandle, file.c_str());
  }
  if (ok) {
    ShowFeedbackToast(L"拍照成功，照片保存路径: " + path, kToastSeconds);
  } else {
    // The paused flag only picks the wording of the failure; a capture is attempted in either
    // state.
    Toast(m_paused ? L"抓拍失败,暂停状态下不支持抓图!" : L"抓拍失败!");
  }
}

LRESULT CAlarmVideoPlayDlg::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_TIMER:
      if (wParam == kTimerPosition) {
        OnPositionTimer();
        return 0;
      }
      break;
    case WM_ALARM_CHANNEL_SELECTED: {
      // The message owns its lParam: the sender allocates the int with new and it is freed here,
      // so the message must be handled once only.
      int* channel = reinterpret_cast<int*>(lParam);
      if (channel) OnChannelSelected(*channel);
      delete channel;
      return 0;
    }
    case WM_ALARM_PLAYBACK_ENDED:
      OnDahuaEnded();
      return 0;
    case WM_DESTROY:
      // The playback is stopped while its window still exists; the message then goes on to the
      // base class.
      StopQuietly();
      break;
    default:
      break;
  }
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

// ---- The window ------------------------------------------------------------------------------

CAlarmVideoUI::CAlarmVideoUI(const AlarmInfo& alarm) : m_alarm(alarm) {}

// Covers a window that never got WM_DESTROY; after one, both pointers are null and nothing
// happens.
CAlarmVideoUI::~CAlarmVideoUI() { DestroyChildren(); }

void CAlarmVideoUI::DestroyChildren() {
  // The playback ends before its window goes, and the strip with it.
  if (m_pane) m_pane->StopQuietly();
  // The strip goes first because it was created with the pane's window as its owner, and
  // destroying an owner takes its pop-ups along. IsWindow skips one that is already gone.
  if (m_strip && ::IsWindow(m_strip->GetHWND())) ::DestroyWindow(m_strip->GetHWND());
  m_strip.reset();
  if (m_pane && ::IsWindow(m_pane->GetHWND())) ::DestroyWindow(m_pane->GetHWND());
  m_pane.reset();
}

// A control the skin lacks, or one of another type, leaves its pointer null, so the methods below
// test each before use.
void CAlarmVideoUI::InitWindow() {
  m_volume = dynamic_cast<CSliderUI*>(m_PaintManager.FindControl(L"sli_audio"));
  m_progress = dynamic_cast<CSliderUI*>(m_PaintManager.FindControl(L"sli-replay"));
  m_elapsedLabel = dynamic_cast<CLabelUI*>(m_PaintManager.FindControl(L"lb_videoBeginTime"));
  m_lengthLabel = dynamic_cast<CLabelUI*>(m_PaintManager.FindControl(L"lb_videoLength"));
  m_sound = dynamic_cast<CButtonUI*>(m_PaintManager.FindControl(L"btn_audio"));
  m_playPause = dynamic_cast<COptionUI*>(m_PaintManager.FindControl(L"btn_play_pause"));
  if (m_volume) m_volume->SetValue(0);
  RECT rect{};
  ::GetWindowRect(m_hWnd, &rect);
  m_pane = std::make_unique<CAlarmVideoPlayDlg>(m_alarm, rect, m_hWnd);
  // Creating the pane runs its InitWindow and so requests the playback. The strip needs the pane's
  // window handle and therefore follows.
  m_pane->Create(m_hWnd, L"报警录像播放器", WS_CHILD | WS_VISIBLE, 0);
  if (!m_alarm.channels.empty() && !m_strip) {
    m_strip = std::make_unique<CBottomElectricFenceWnd>(rect, static_cast<int>(m_alarm.channels.size()));
    m_strip->Create(m_pane->GetHWND(), L"底部窗口", WS_POPUP | WS_VISIBLE, 0);
    m_strip->LoadPage(m_alarm, 1);
    m_strip->SetOwnerWindow(m_pane->GetHWND());
  }
}

// Also runs after a channel switch: the count restarts at 0, and setting a timer with the same id
// replaces the running one.
void CAlarmVideoUI::OnStarted(int length) {
  m_length = length;
  m_elapsed = 0;
  if (m_elapsedLabel) m_elapsedLabel->SetText(L"00:00");
  if (m_lengthLabel) m_lengthLabel->SetText(CommonTools::MinutesSeconds(m_length).c_str());
  if (m_playPause) m_playPause->Selected(true);
  ShowBar();
  ::SetTimer(m_hWnd, kTimerSecond, kSecondMs, nullptr);
}

void CAlarmVideoUI::ShowBar() {
  if (m_elapsedLabel) m_elapsedLabel->SetText(CommonTools::MinutesSeconds(m_elapsed).c_str());
  if (m_progress) {
    // The slider only displays progress, so the user cannot drag it.
    m_progress->SetEnabled(false);
    // A percentage by whole division: 15 of 60 seconds gives 25, 59 gives 98. A zero length shows
    // 0 and avoids dividing by it.
    m_progress->SetValue(m_length > 0 ? m_elapsed * 100 / m_length : 0);
  }
}

void CAlarmVideoUI::OnSecond() {
  ++m_elapsed;
  ShowBar();
}

// Windows timers repeat, so the end timer is killed first to fire once. With channels the window
// stays open for another thumbnail; without them it closes.
void CAlarmVideoUI::OnEnded() {
  ::KillTimer(m_hWnd, kTimerEnded);
  ::KillTimer(m_hWnd, kTimerSecond);
  if (m_progress) m_progress->SetValue(0);
  if (m_elapsedLabel) m_elapsedLabel->SetText(L"00:00");
  if (m_lengthLabel) m_lengthLabel->SetText(L"00:00");
  if (m_alarm.channels.empty()) Close(1);
}

void CAlarmVideoUI::ShowSound(bool on) {
  if (m_sound) {
    m_sound->SetNormalImage(on ? kSoundImage : kMuteImage);
    m_sound->SetHotImage(on ? kSoundHotImage : kMuteHotImage);
    // The picture shows the present state, while the tooltip names what a click will do: mute when
    // sound is on, open it when off.
    m_sound->SetToolTip(on ? L"静音" : L"打开声音");
  }
  m_soundOn = on;
}

void CAlarmVideoUI::ToggleSound() {
  // Read before ShowSound flips m_soundOn. Turning sound on goes to kDahuaVolume for either brand;
  // the slider's earlier value is not remembered.
  const int volume = m_soundOn ? 0 : kDahuaVolume;
  ShowSound(!m_soundOn);
  if (m_volume) {
    m_volume->SetValue(volume);
    m_volume->SetToolTip((L"音量：" + std::to_wstring(volume) + L"%").c_str());
  }
  if (m_pane) m_pane->SetVolume(volume);
}

void CAlarmVideoUI::OnVolumeSlider() {
  if (!m_volume) return;
  const int volume = m_volume->GetValue();
  if (m_pane) m_pane->SetVolume(volume);
  m_volume->SetToolTip((L"音量：" + std::to_wstring(volume) + L"%").c_str());
  // Dragging to 0 counts as muted, so the next click on the button turns sound on.
  ShowSound(volume != 0);
}

void CAlarmVideoUI::Notify(TNotifyUI& msg) {
  const std::wstring name = msg.pSender ? msg.pSender->GetName().str() : std::wstring();
  if (msg.sType == L"click") {
    if (name == L"Btn_Close" || name == L"btn_close" || name == L"Btn_OK") {
      if (m_pane) m_pane->Stop();
      Close(1);
      return;
    }
    if (name == L"btn_play_pause" && m_pane) {
      // Paused() is read before TogglePlay changes it: a paused playback is about to resume, so
      // the clock restarts, otherwise it halts.
      if (m_pane->Paused()) {
        ::SetTimer(m_hWnd, kTimerSecond, kSecondMs, nullptr);
      } else {
        ::KillTimer(m_hWnd, kTimerSecond);
      }
      m_pane->TogglePlay();
    } else if (name == L"btn_captrue" && m_pane) {
      m_pane->Capture();
    } else if (name == L"btn_audio") {
      ToggleSound();
    }
  } else if (msg.sType == L"valuechanged" && name == L"sli_audio") {
    OnVolumeSlider();
  }
  WindowImplBase::Notify(msg);
}

LRESULT CAlarmVideoUI::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_ALARM_PLAYBACK_STARTED:
      OnStarted(static_cast<int>(lParam));
      return 0;
    case WM_TIMER:
      if (wParam == kTimerSecond) {
        OnSecond();
        return 0;
      }
      if (wParam == kTimerEnded) {
        OnEnded();
        return 0;
      }
      break;
    case WM_DESTROY:
      // Done while this window still exists, since the pane is its child and would go with it,
      // playback unfinished.
      DestroyChildren();
      break;
    default:
      break;
  }
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void RunAlarmVideo(HWND owner, const AlarmInfo& alarm) {
  CAlarmVideoUI window(alarm);
  // Created without WS_VISIBLE so that it is centred before ShowModal shows it. ShowModal returns
  // once the window closes, and the local object's destructor then clears up the children.
  if (!window.Create(owner, CAlarmVideoUI::kTitle, UI_WNDSTYLE_DIALOG & ~WS_VISIBLE, 0)) return;
  window.CenterWindow();
  window.ShowModal();
}
