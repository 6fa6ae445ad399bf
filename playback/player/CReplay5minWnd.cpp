/*
 * Plays a five-minute span of a recorder's recording in a child window, while the surrounding
 * window holds the buttons, sliders and elapsed count. A start or seek calls PlayPause, which
 * hands the vendor call to the recorder's worker; the result is posted back, taken by the player
 * and announced to the owner with WM_REPLAY5MIN_STARTED, which starts the one-second count. The
 * recorder and the count are separate clocks: the player polls the recorder's position to notice
 * the end, and the owner counts seconds for the label and slider. The owner's ReplayStart stays at
 * the recording's start, while the player's moves with each start.
 */
#include "playback/player/CReplay5minWnd.h"

#include <cstdio>
#include <cwchar>
#include <string>

#include "CommonTools/Config.h"
#include "CommonTools/SaveFolders.h"
#include "CommonTools/Text.h"
#include "CommonTools/TimeText.h"
#include "ui/windows/MessageBox.h"
#include "ui/windows/SmallWindows.h"
#include "platform/sdk/hik/HCNetSDK.h"
#include "platform/win32/shellfolders.h"
#include "downloads/RecordKeys.h"
#include "hosts/PlaybackWork.h"
#include "platform/win32/message.h"
#include "playback/player/ReplayMessages.h"
#include "playback/player/ReplayPrompt.h"

using namespace DuiLib;

namespace {

constexpr UINT kPollMs = 500;
constexpr UINT kCountMs = 1000;
// The recorder's volume scale is 16 bits wide; this is SetVolume's value for 50 percent, 50 * 655
// = 32750.
constexpr DWORD kStartVolume = 32750;
constexpr int kSoundOnVolume = 30;
// Height left free for the controls. Both the child window and the skin's video area subtract it,
// so the two must agree.
constexpr int kBottomSpace = 120;
constexpr int kTopSpace = 45;

}  // namespace

// ---- The player ----------------------------------------------------------------------------------

CVideoPlayDlg::CVideoPlayDlg(const ResourceInfo& record, const RECT& hostRect, HWND ownerWnd)
    : HostRect(hostRect), OwnerWnd(ownerWnd), Record(record) {}

// The window may be gone by now, so Stop checks it before killing the timer. A start still under
// way finds m_alive expired and no longer touches this object.
CVideoPlayDlg::~CVideoPlayDlg() { Stop(); }

void CVideoPlayDlg::InitWindow() {
  ReadRecordStart(Record, &ReplayStart);
  // The end is fixed here and later starts leave it alone, so a seek to 120 seconds plays just the
  // remaining 180.
  ReplayEnd = AddSeconds(ReplayStart, kSpan);
  ::SetWindowPos(m_hWnd, nullptr, HostRect.left, HostRect.top + kTopSpace, HostRect.right - HostRect.left,
                 HostRect.bottom - HostRect.top - kBottomSpace, SWP_FRAMECHANGED | SWP_NOZORDER);
  PlayPause(ReplayStart);
}

namespace {

// A playback started on the recorder's worker, on its way to the window: stopped when the
// window does not take it (it stopped or went meanwhile).
struct StartedReplay {
  long long login = -1;
  LONG handle = -1;
  RecorderLoginUse use;
  bool taken = false;
  ~StartedReplay() {
    // A failed start has handle -1 and leaves nothing to stop. The login use travels with the
    // stop, because the stop still runs over that login.
    if (handle >= 0 && !taken) StopPlaybackLater(kHikvisionBrand, login, handle, std::move(use));
  }
};

}  // namespace

void CVideoPlayDlg::Play() {
  // One playback or start at a time: a second start would overwrite PlayHandle and lose the handle
  // needed to stop the first.
  if (PlayHandle != -1 || m_starting) return;
  // The start waits on the recorder: it runs on the recorder's worker, and the window takes
  // the playback when it comes unless it stopped or went meanwhile.
  const unsigned ticket = ++m_starts;
  m_starting = true;
  // Everything the worker needs is copied here on the window's thread, so the worker's part never
  // reads a member that Stop or the destructor may be changing.
  const HWND window = m_hWnd;
  std::weak_ptr<int> alive = m_alive;
  const long long login = Record.LoginId;
  const LONG channel = Record.Channel;
  const NET_DVR_TIME start = ToVendorTime<NET_DVR_TIME>(ReplayStart), end = ToVendorTime<NET_DVR_TIME>(ReplayEnd);
  // The login use is taken before the work is queued, so it is already held while the start waits
  // its turn. The shared pointer lets the lambda hand it on although its own captures are const.
  auto use = std::make_shared<RecorderLoginUse>(kHikvisionBrand, login);
  OnRecorderWorker(kHikvisionBrand, login, [this, window, alive, ticket, login, channel, start, end, use] {
    auto started = std::make_shared<StartedReplay>();
    started->login = login;
    started->use = std::move(*use);
    // The vendor call takes pointers to writable times, and the captured ones are const, hence the
    // copies.
    NET_DVR_TIME from = start, to = end;
    started->handle = NET_DVR_PlayBackByTime(static_cast<LONG>(login), channel, &from, &to, window);
    if (started->handle >= 0) {
      NET_DVR_GetPlayBackPlayerIndex(started->handle);
      NET_DVR_PlayBackControl(started->handle, NET_DVR_PLAYSTART, 0, nullptr);
      // Sound is optional: when it can't be opened, the volume is skipped and the picture plays
      // on.
      if (NET_DVR_PlayBackControl(started->handle, NET_DVR_PLAYSTARTAUDIO, 0, nullptr)) {
        NET_DVR_PlayBackControl(started->handle, NET_DVR_PLAYAUDIOVOLUME, kStartVolume, nullptr);
      }
    }
    win32::PostTask(window, [this, started, alive, ticket] {
      // The expiry test must come first, since m_starts may be read only while the object exists.
      // A Stop in between raised the count, say from 1 to 2, so a start with ticket 1 returns here
      // and StartedReplay stops its playback.
      if (alive.expired() || ticket != m_starts) return;
      m_starting = false;
      // After a failed start m_starting is already false and PlayHandle still -1, so the play
      // button can try again; the owner gets no message and its count stays off.
      if (started->handle < 0) return;
      // From here Stop is responsible for the handle; without this mark the destructor would stop
      // the playback just taken.
      started->taken = true;
      PlayHandle = started->handle;
      LoginUse = std::move(started->use);
      IsPlaying = true;
      ::SetTimer(m_hWnd, kTimerPosition, kPollMs, nullptr);
      ::PostMessageW(OwnerWnd, WM_REPLAY5MIN_STARTED, 0, 0);
    });
  });
}

void CVideoPlayDlg::PlayPause(const RecordTime& start) {
  if (PlayHandle == -1) {
    if (m_starting) return;
    ReplayStart = start;
    Play();
  } else if (IsPlaying) {
    // The state changes only when the call succeeds, so the next click repeats a failed pause
    // instead of resuming.
    if (NET_DVR_PlayBackControl(PlayHandle, NET_DVR_PLAYPAUSE, 0, nullptr)) IsPlaying = false;
    // Redraws the picture, which no longer refreshes itself while paused.
    NET_DVR_RefreshPlay(PlayHandle);
  } else {
    if (NET_DVR_PlayBackControl(PlayHandle, NET_DVR_PLAYRESTART, 0, nullptr)) IsPlaying = true;
  }
}

void CVideoPlayDlg::Stop() {
  // A start still on its way stops its own playback when it arrives.
  ++m_starts;
  m_starting = false;
  if (PlayHandle >= 0) {
    // The stop waits on the recorder: it runs on the recorder's worker, after the start.
    StopPlaybackLater(kHikvisionBrand, Record.LoginId, PlayHandle, std::move(LoginUse));
    PlayHandle = -1;
    LoginUse.Reset();
    if (::IsWindow(m_hWnd)) ::KillTimer(m_hWnd, kTimerPosition);
  }
  IsPlaying = false;
}

void CVideoPlayDlg::SetSpeed(int code) {
  // Without a playback there is nothing to set.
  if (PlayHandle == -1) return;
  // The slow and fast commands are steps relative to the present speed. Going back to normal first
  // keeps them from adding up: from 2 to 4 is normal plus two steps, not two more on top of one.
  NET_DVR_PlayBackControl(PlayHandle, NET_DVR_PLAYNORMAL, 0, nullptr);
  int fast = 0, slow = 0;
  switch (code) {
    case 0: slow = 1; break;
    case 2: fast = 1; break;
    case 4: fast = 2; break;
    case 8: fast = 4; break;
    default: break;
  }
  for (int i = 0; i < slow; ++i) NET_DVR_PlayBackControl(PlayHandle, NET_DVR_PLAYSLOW, 0, nullptr);
  for (int i = 0; i < fast; ++i) NET_DVR_PlayBackControl(PlayHandle, NET_DVR_PLAYFAST, 0, nullptr);
}

void CVideoPlayDlg::SetVolume(int percent) {
  if (PlayHandle == -1) return;
  // Maps 0 to 100 percent onto the 16-bit scale: 30 gives 19650 and 100 gives 65500, just below
  // 65535. A percent above 100 would wrap around in the cast.
  NET_DVR_PlayBackControl(PlayHandle, NET_DVR_PLAYAUDIOVOLUME, static_cast<uint16_t>(percent * 655), nullptr);
}

void CVideoPlayDlg::Capture() {
  const std::wstring folder = CommonTools::SaveFolder(CommonTools::SaveFolderKind::Pictures);
  const std::wstring problem = CommonTools::SaveFolderProblem(folder);
  // The folder is checked before the recorder is asked, so the message can name the folder's own
  // problem rather than a failed capture.
  if (!problem.empty()) {
    ShowFeedbackToast(CommonTools::SaveFailureText(L"抓拍失败!", folder, problem), replay::kToastSeconds);
    return;
  }
  const std::wstring stem = std::to_wstring(Record.Channel) + L"_" + CommonTools::StringToWString(CommonTools::FormatNowDigits());
  // The vendor call takes a narrow path, so the wide one is converted; the messages convert it
  // back.
  const std::string path = CommonTools::WStringToString(CommonTools::FreeSavePath(folder, stem, L".bmp"));
  if (!NET_DVR_PlayBackCaptureFile(PlayHandle, path.c_str())) {
    ShowFeedbackToast(CommonTools::SaveFailureText(L"抓拍失败!", CommonTools::StringToWString(path), L"录像机未能抓图"),
                      replay::kToastSeconds);
  } else {
    ShowFeedbackToast(L"拍照成功，照片保存路径: " + CommonTools::StringToCString(path), replay::kToastSeconds);
  }
}

LRESULT CVideoPlayDlg::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_TIMER && wParam == kTimerPosition) {
    if (PlayHandle >= 0) {
      DWORD position = 0;
      // A failed query says nothing about the playback, so it goes on and the next tick asks
      // again.
      if (!NET_DVR_PlayBackControl(PlayHandle, NET_DVR_PLAYGETPOS, 0, &position)) return 0;
      // The position is a percentage. From 100 on the playback has ended; the cast also turns
      // values with the top bit set negative, and those stop it too.
      if (static_cast<int>(position) >= 100 || static_cast<int>(position) < 0) Stop();
    }
    return 0;
  }
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

// ---- The window ----------------------------------------------------------------------------------

CReplay5minWnd::CReplay5minWnd(const ResourceInfo& record) : Record(record) {}

CReplay5minWnd::~CReplay5minWnd() {
  if (Player) {
    // The child window normally goes with its parent, so often just the object is left. Deleting
    // it stops a playback that still runs.
    if (::IsWindow(Player->GetHWND())) ::DestroyWindow(Player->GetHWND());
    delete Player;
  }
}

void CReplay5minWnd::InitWindow() {
  VolumeSlider = static_cast<CSliderUI*>(m_PaintManager.FindControl(L"sli_audio"));
  ProgressSlider = static_cast<CSliderUI*>(m_PaintManager.FindControl(L"sli-replay"));
  BeginTimeLabel = static_cast<CLabelUI*>(m_PaintManager.FindControl(L"lb_videoBeginTime"));
  LengthLabel = static_cast<CLabelUI*>(m_PaintManager.FindControl(L"lb_videoLength"));
  AudioButton = static_cast<CButtonUI*>(m_PaintManager.FindControl(L"btn_audio"));
  RateLabel = static_cast<CLabelUI*>(m_PaintManager.FindControl(L"lab_ratespeed"));
  if (VolumeSlider && ProgressSlider) {
    VolumeSlider->SetValue(0);
    ProgressSlider->SetValue(0);
  }
  RECT work{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  ::MoveWindow(m_hWnd, work.left, work.top, work.right - work.left, work.bottom - work.top, TRUE);
  if (CControlUI* video = m_PaintManager.FindControl(L"hzAlarmVideo")) {
    video->SetFixedHeight(work.bottom - work.top - kBottomSpace);
  }
  ReadRecordStart(Record, &ReplayStart);
  // Measured after the move to the work area, because the player sizes itself from this rectangle.
  RECT rc{};
  ::GetWindowRect(m_hWnd, &rc);
  Player = new CVideoPlayDlg(Record, rc, m_hWnd);
  ReplayEnd = AddSeconds(ReplayStart, CVideoPlayDlg::kSpan);
  // Creating the child runs its InitWindow, which starts the playback at once. The answer comes as
  // a posted message, so it is handled after this method has returned.
  Player->Create(m_hWnd, L"报警录像播放器", WS_CHILD | WS_VISIBLE, 0);
}

void CReplay5minWnd::ShowElapsed(int seconds) {
  if (!ProgressSlider || !BeginTimeLabel) return;
  // The count ends itself at 300 seconds and sets the end values outright.
  if (seconds >= CVideoPlayDlg::kSpan) {
    ::KillTimer(m_hWnd, kTimerCount);
    BeginTimeLabel->SetText(L"05:00");
    ProgressSlider->SetValue(100);
    return;
  }
  BeginTimeLabel->SetText(CommonTools::MinutesSeconds(seconds).c_str());
  // No playback has started yet: no span to measure against.
  ProgressSlider->SetValue(TotalSeconds > 0 ? Elapsed * 100 / TotalSeconds : 0);
}

void CReplay5minWnd::ShowSound(bool on) {
  if (!AudioButton) return;
  if (on) {
    AudioButton->SetNormalImage(L"大华主机模式录像回放xml/translateWrapperWnd/打开声音原始.png");
    AudioButton->SetHotImage(L"大华主机模式录像回放xml/translateWrapperWnd/打开声音经过.png");
    AudioButton->SetToolTip(L"静音");
  } else {
    AudioButton->SetNormalImage(L"大华主机模式录像回放xml/translateWrapperWnd/静音原始.png");
    AudioButton->SetHotImage(L"大华主机模式录像回放xml/translateWrapperWnd/静音经过.png");
    AudioButton->SetToolTip(L"打开声音");
  }
}

void CReplay5minWnd::OnSpeedUp() {
  if (!RateLabel || !Player) return;
  // The label's user data holds the present rate as text, from "0.5" to "8"; both speed buttons
  // read it and write it back.
  const std::wstring data = RateLabel->GetUserData().str();
  if (std::wcstol(data.c_str(), nullptr, 10) == 8) {
    ShowPrompt(m_hWnd, L"已经是最高速率");
    return;
  }
  // Read as a floating number because of "0.5": 0.5 * 2 gives 1, while an integer read would give
  // 0 and never leave half speed.
  const int code = static_cast<int>(std::wcstod(data.c_str(), nullptr) * 2);
  Player->SetSpeed(code);
  RateLabel->SetText((std::to_wstring(code) + L"X").c_str());
  RateLabel->SetUserData(std::to_wstring(code).c_str());
}

void CReplay5minWnd::OnSpeedDown() {
  if (!RateLabel || !Player) return;
  const std::wstring data = RateLabel->GetUserData().str();
  if (std::wcstod(data.c_str(), nullptr) == 0.5) {
    ShowPrompt(m_hWnd, L"已经是最低速率");
    return;
  }
  // Integer halving turns 8 into 4 and 1 into 0, and 0 is SetSpeed's code for half speed. The
  // label then needs its own text, "0.5".
  const int code = static_cast<int>(std::wcstol(data.c_str(), nullptr, 10)) / 2;
  Player->SetSpeed(code);
  if (code != 0) {
    RateLabel->SetText((std::to_wstring(code) + L"X").c_str());
    RateLabel->SetUserData(std::to_wstring(code).c_str());
  } else {
    RateLabel->SetText(L"0.5X");
    RateLabel->SetUserData(L"0.5");
  }
}

void CReplay5minWnd::Notify(TNotifyUI& msg) {
  const std::wstring name = msg.pSender ? msg.pSender->GetName().str() : std::wstring();
  if (msg.sType == DUI_MSGTYPE_CLICK) {
    if (name == L"Btn_Close" || name == L"btn_close") {
      // Ends the playback, or drops a start under way, before the window it draws into is
      // destroyed.
      if (Player) Player->Stop();
      Close(1);
      return;
    }
    if (name == L"btn_play_pause" && Player) {
      // Read before the call, since PlayPause flips it. A fresh start leaves PlayHandle at -1
      // until the recorder answers, so its count begins with WM_REPLAY5MIN_STARTED rather than
      // here.
      const bool wasPlaying = Player->IsPlaying;
      Player->PlayPause(ReplayStart);
      // The count runs only while a playback does.
      if (wasPlaying || Player->PlayHandle == -1) {
        ::KillTimer(m_hWnd, kTimerCount);
      } else {
        ::SetTimer(m_hWnd, kTimerCount, kCountMs, nullptr);
      }
    } else if (name == L"btn_captrue" && Player) {
      Player->Capture();
    } else if (name == L"btn_speedup") {
      OnSpeedUp();
    } else if (name == L"btn_speeddown") {
      OnSpeedDown();
    } else if (name == L"btn_audio" && VolumeSlider && AudioButton) {
      // Sound comes back at the fixed 30 percent, not at the volume set before muting.
      const int volume = SoundOn ? 0 : kSoundOnVolume;
      ShowSound(!SoundOn);
      VolumeSlider->SetValue(volume);
      VolumeSlider->SetToolTip((L"音量：" + std::to_wstring(volume) + L"%").c_str());
      if (Player) Player->SetVolume(volume);
      SoundOn = !SoundOn;
    }
  } else if (msg.sType == DUI_MSGTYPE_VALUECHANGED) {
    if (name == L"sli_audio" && VolumeSlider) {
      const int v = VolumeSlider->GetValue();
      if (Player) Player->SetVolume(v);
      VolumeSlider->SetToolTip((L"音量：" + std::to_wstring(v) + L"%").c_str());
      ShowSound(v != 0);
      // Keeps the button in step with the slider: dragged to 0 it counts as muted, so the next
      // click turns the sound on.
      SoundOn = v != 0;
    } else if (name == L"sli-replay" && ProgressSlider && BeginTimeLabel && LengthLabel && Player) {
      ::KillTimer(m_hWnd, kTimerCount);
      // PlayPause starts at a new time only when idle; with a playback still held it would merely
      // pause or resume.
      Player->Stop();
      const int percent = ProgressSlider->GetValue();
      // Counts from the recording's start, not from the last seek: 40 percent is 40 * 300 / 100 =
      // 120 seconds in. One percent is a step of 3 seconds.
      Player->PlayPause(AddSeconds(ReplayStart, percent * CVideoPlayDlg::kSpan / 100));
    }
  }
  WindowImplBase::Notify(msg);
}

LRESULT CReplay5minWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_REPLAY5MIN_STARTED) {
    TotalSeconds = static_cast<int>(SecondsBetween(ReplayStart, ReplayEnd));
    // The count takes up where the slider stands, so after a seek to 40 percent it continues from
    // 40 * 300 / 100 = 120 seconds.
    Elapsed = ProgressSlider && TotalSeconds > 0 ? ProgressSlider->GetValue() * TotalSeconds / 100 : 0;
    if (LengthLabel) LengthLabel->SetText(CommonTools::MinutesSeconds(TotalSeconds).c_str());
    ShowElapsed(Elapsed);
    ::SetTimer(m_hWnd, kTimerCount, kCountMs, nullptr);
    return 0;
  }
  if (uMsg == WM_TIMER && wParam == kTimerCount) {
    ++Elapsed;
    ShowElapsed(Elapsed);
    return 0;
  }
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}
