/*
 * Turns clicks and slider moves on the pop-up bar into calls on its cell, and turns the played
 * time the cell hands in into slider and label values. StartProgress comes first for each playback
 * and sets the length that later libvlc times are measured against; values are milliseconds for
 * libvlc and seconds for the recorders. The current rate lives in the rate label's user data,
 * where the rate steps read it back. Controls are looked up once when the window is made and may
 * be missing, and the cell is set only after that, so both are tested before use.
 */
#include "playback/player/CTranslateWrapperWnd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "CommonTools/DahuaSdk.h"
#include "CommonTools/TimeText.h"
#include "ui/windows/MessageBox.h"
#include "ui/windows/SmallWindows.h"
#include "live/windows/Screen.h"
#include "platform/sdk/dahua/dhnetsdk.h"
#include "platform/sdk/hik/HCNetSDK.h"
#include "platform/win32/input.h"
#include "downloads/DownloadMessages.h"
#include "playback/player/CReplay5minWnd.h"
#include "playback/player/CWrapperVlcWnd.h"
#include "playback/player/ReplayMessages.h"
#include "playback/player/ReplayPrompt.h"

using namespace DuiLib;
using namespace replay;

namespace {

// The same span twice: the libvlc slider counts in milliseconds, a cell's TotalSeconds in seconds.
constexpr int kFiveMinutesMs = 300000;
constexpr int kFiveMinutesSeconds = 300;
constexpr int kMenuPaddingNormal = 10;
constexpr int kMenuPaddingFullScreen = 12;

// The brand alone is not enough: a recorder's record with an empty key takes the libvlc path in
// ApplyVolume, and its length is read as milliseconds.
bool IsHikRecord(const ResourceInfo& r) { return r.HostKind == kHikvisionBrand && !r.HikKey.empty(); }
bool IsDahuaRecord(const ResourceInfo& r) { return r.HostKind == kDahuaBrand && !r.DahuaKey.empty(); }

}  // namespace

CTranslateWrapperWnd::CTranslateWrapperWnd(HWND cellWnd) : CellWnd(cellWnd) {}

CTranslateWrapperWnd::~CTranslateWrapperWnd() = default;

// Deletes nothing when the window is gone: MakeReplayBar gives the object to a shared_ptr, which
// frees it.
void CTranslateWrapperWnd::OnFinalMessage(HWND) {}

CControlUI* CTranslateWrapperWnd::Find(const wchar_t* name) { return m_PaintManager.FindControl(name); }

void CTranslateWrapperWnd::SetEnabled(const wchar_t* name, bool enabled) {
  if (CControlUI* c = Find(name)) c->SetEnabled(enabled);
}

// Runs inside Create, before MakeReplayBar calls SetCell, so Cell is still null here and the last
// line can only take on the cell's rectangle and hide the bar. The casts are unchecked: the skin
// has to give each of these names to a control of that type.
void CTranslateWrapperWnd::InitWindow() {
  ProgressSlider = static_cast<CSliderUI*>(Find(L"sli-replay"));
  BeginTimeLabel = static_cast<CLabelUI*>(Find(L"lb_videoBeginTime"));
  LengthLabel = static_cast<CLabelUI*>(Find(L"lb_videoLength"));
  DownloadLabel = static_cast<CLabelUI*>(Find(L"lab_downloadProcess"));
  AudioButton = static_cast<CButtonUI*>(Find(L"btn_audio"));
  RateLabel = static_cast<CLabelUI*>(Find(L"lab_ratespeed"));
  VolumeSlider = static_cast<CSliderUI*>(Find(L"sli_audio"));
  DownloadButton = static_cast<CButtonUI*>(Find(L"btn_download"));
  PlaceOverCell(false);
}

// Setting a timer whose id is already running restarts it, so a second call pushes the hiding back
// instead of adding a timer.
void CTranslateWrapperWnd::ShowWithControls() {
  ShowWindow(true, true);
  ShowControls(true);
  ::GetCursorPos(&CursorPos);
  ::SetTimer(m_hWnd, kTimerHideControls, kBarShowMs, nullptr);
}

void CTranslateWrapperWnd::ShowControls(bool show) {
  CControlUI* strip = Find(L"vtc_bottom");
  if (!strip) return;
  strip->SetVisible(show);
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  // A client area 400 high with a strip of 60 gets a region from 340 to 400; in a cell lower than
  // its strip the maximum keeps the top at the client's edge. Hidden, both sides meet and the
  // region is empty. The system owns the region once it is set, so nothing here deletes it.
  const int top = show ? std::max<int>(client.top, client.bottom - strip->GetFixedHeight()) : client.bottom;
  ::SetWindowRgn(m_hWnd, ::CreateRectRgn(client.left, top, show ? client.right : client.left, client.bottom), TRUE);
}

void CTranslateWrapperWnd::PlaceOverCell(bool show) {
  // The bar is a pop-up, so the cell's screen coordinates can be used as they are.
  RECT rc{};
  ::GetWindowRect(CellWnd, &rc);
  ::SetWindowPos(m_hWnd, HWND_TOP, rc.left + 2, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                 SWP_FRAMECHANGED | SWP_NOACTIVATE);
  if (show && Cell && Cell->IsPlaying) {
    ShowWithControls();
  } else {
    // Hidden without touching the focus; the hide timer is dropped too, since there is nothing
    // left for it to hide.
    ShowWindow(false, false);
    ::KillTimer(m_hWnd, kTimerHideControls);
  }
}

// ---- Progress ------------------------------------------------------------------------------------

void CTranslateWrapperWnd::StartProgress(int64_t total) {
  if (auto* play = static_cast<COptionUI*>(Find(L"btn_play_pause"))) play->Selected(true);
  // While this flag is set OnVlcTime returns early, so a new playback has to clear it to have its
  // own end noticed.
  m_vlcEndPending = false;
  // A length belongs to its own playback: one that reports none has none.
  TotalLength = total;
  // With an unknown length the slider keeps the maximum it had.
  if (total == 0) {
    if (LengthLabel) {
      LengthLabel->SetText(L"--");
      LengthLabel->SetToolTip(L"--");
    }
    return;
  }
  // A recorder's 125 and libvlc's 125000 both print as two minutes and five seconds.
  const bool seconds = Cell && (IsHikRecord(Cell->Record) || IsDahuaRecord(Cell->Record));
  // The slider holds an int, so a longer total is cut to INT32_MAX, which is about 24.8 days in
  // milliseconds.
  if (ProgressSlider) ProgressSlider->SetMaxValue(static_cast<int>(std::min<int64_t>(total, INT32_MAX)));
  if (LengthLabel) LengthLabel->SetText(CommonTools::MinutesSeconds(seconds ? total : total / 1000).c_str());
}

void CTranslateWrapperWnd::OnVlcTime(int64_t ms) {
  if (ProgressSlider) ProgressSlider->SetValue(static_cast<int>(ms));
  if (BeginTimeLabel) BeginTimeLabel->SetText(CommonTools::MinutesSeconds(ms / 1000).c_str());
  // Without a known length the end is libvlc's own report, never a time.
  if (TotalLength <= 0 || m_vlcEndPending) return;
  const bool sameLabels = BeginTimeLabel && LengthLabel && BeginTimeLabel->GetText() == LengthLabel->GetText();
  // Times may stop short of the full length, so the last second already counts as the end: with a
  // length of 60500 the timer is armed from 59500 on.
  if (sameLabels || ms >= TotalLength - 1000) {
    // Set once per playback: later reports return above, so they do not restart the timer and it
    // can run out.
    m_vlcEndPending = true;
    ::SetTimer(m_hWnd, kTimerVlcEnd, kVlcEndDelayMs, nullptr);
  }
}

void CTranslateWrapperWnd::EndProgressDisplay() {
  // The stored rate has to return to 1, or the next recorder playback would take its steps from
  // the old rate.
  SetRateLabel(L"1");
  if (DownloadLabel) {
    DownloadLabel->SetText(L"");
    DownloadLabel->SetVisible(false);
  }
}

// Called by the cell's poll and straight after a seek. The end comes from the SDK's position in
// percent, asked for on each call.
void CTranslateWrapperWnd::OnHikTime(int seconds) {
  if (!Cell) return;
  if (ProgressSlider) ProgressSlider->SetValue(seconds);
  // Division rounds toward zero, so both parts are tested: -60 gives -1 and 0, while -30 gives 0
  // and -30. A negative time ends the playback as failed.
  if (seconds / 60 < 0 || seconds % 60 < 0) {
    Cell->HaiKang_Stop();
    EndProgressDisplay();
    ShowFeedbackToast(L"回放失败，请检查设备CPU是否过高或设备显卡配置过低!", kToastSeconds);
    return;
  }
  if (BeginTimeLabel) BeginTimeLabel->SetText(CommonTools::MinutesSeconds(seconds).c_str());
  DWORD position = 0;
  const bool ok = NET_DVR_PlayBackControl(static_cast<LONG>(Cell->PlayHandle), NET_DVR_PLAYGETPOS, 0, &position);
  const bool sameLabels = BeginTimeLabel && LengthLabel && BeginTimeLabel->GetText() == LengthLabel->GetText();
  // The SDK's position decides when there is one. Only when the question fails do equal labels
  // count as the end, and then no toast is shown. The stop also kills the cell's poll timer, so no
  // further report follows.
  if ((!ok && sameLabels) || (ok && position == 100)) {
    Cell->HaiKang_Stop();
    EndProgressDisplay();
    if (ok) ShowFeedbackToast(L"回放结束!", kToastSeconds);
  }
}

// Positions start on the SDK's thread and reach this method through a message posted to the cell.
// The end is the -1 alone; the length is not compared.
void CTranslateWrapperWnd::UpdatePlayProgress(int seconds) {
  if (!Cell) return;
  if (seconds == -1) {
    Cell->DaHua_Stop();
    EndProgressDisplay();
    return;
  }
  if (ProgressSlider) ProgressSlider->SetValue(seconds);
  if (BeginTimeLabel) BeginTimeLabel->SetText(CommonTools::MinutesSeconds(seconds).c_str());
}

std::wstring CTranslateWrapperWnd::CurrentTimeDigits() const {
  std::wstring text = BeginTimeLabel ? BeginTimeLabel->GetText().str() : std::wstring();
  // A label of 01:15 gives 0115. The Dahua capture puts this into a file name, where Windows
  // allows no colon.
  text.erase(std::remove(text.begin(), text.end(), L':'), text.end());
  return text;
}

// ---- Rate ----------------------------------------------------------------------------------------

void CTranslateWrapperWnd::SetRateLabel(const std::wstring& text) {
  if (text.empty() || !RateLabel) return;
  // The label shows "0.5X" while the user data keeps the bare "0.5", which Slower and Faster
  // parse.
  RateLabel->SetText((text + L"X").c_str());
  RateLabel->SetUserData(text.c_str());
}

void CTranslateWrapperWnd::Slower() {
  if (!RateLabel || !Cell) return;
  const std::wstring data = RateLabel->GetUserData().str();
  // The stored texts are halvings and doublings of 1, which a double holds exactly, so comparing
  // with == is reliable.
  if (std::wcstod(data.c_str(), nullptr) == 0.5) {
    ShowPrompt(m_hWnd, L"已经是最低速率");
    return;
  }
  // Whole-number parsing is enough here: 0.5, the one fraction among the steps, has returned
  // above.
  const double rate = static_cast<double>(std::wcstol(data.c_str(), nullptr, 10)) * 0.5;
  wchar_t printed[64];
  std::swprintf(printed, std::size(printed), L"%f", rate);
  std::wstring text = printed;
  // %f prints six decimals: 0.500000 is cut to "0.5", and 2.000000 is cut at the point to "2".
  text = rate < 1 ? text.substr(0, 3) : text.substr(0, text.find(L'.'));
  SetRateLabel(text);
  ApplyRateStep(rate, false);
}

void CTranslateWrapperWnd::Faster() {
  if (!RateLabel || !Cell) return;
  const std::wstring data = RateLabel->GetUserData().str();
  // Parsed as a fraction, unlike in Slower, so that "0.5" doubles to 1 and not to 0.
  const double rate = std::wcstod(data.c_str(), nullptr);
  // Doubling from 0.5 passes 1, 2 and 4 and meets 8 exactly, so the equality test stops it there.
  if (rate == 8) {
    ShowPrompt(m_hWnd, L"已经是最高速率");
    return;
  }
  const double next = rate * 2;
  wchar_t printed[64];
  std::swprintf(printed, std::size(printed), L"%f", next);
  std::wstring text = printed;
  SetRateLabel(text.substr(0, text.find(L'.')));
  ApplyRateStep(next, true);
}

// Needs Cell set, which both callers have tested. libvlc takes the rate itself, while the
// recorders only take a step up or down, so for them just the direction is used.
void CTranslateWrapperWnd::ApplyRateStep(double rate, bool faster) {
  switch (Cell->Record.HostKind) {
    case kOwnServerBrand:
      if (Cell->VlcPlayer && Cell->VlcPlayer->MediaPlayer) Cell->VlcPlayer->SetRate(static_cast<float>(rate));
      break;
    case kHikvisionBrand:
      // A paused recorder playback keeps its speed; the label alone changes.
      if (!Cell->IsPaused) {
        const DWORD code = faster ? NET_DVR_PLAYFAST : NET_DVR_PLAYSLOW;
        NET_DVR_PlayBackControl(static_cast<LONG>(Cell->PlayHandle), code, 0, nullptr);
        NET_DVR_PlayBackControl(static_cast<LONG>(Cell->PlayHandle), code, 0, nullptr);
        // Remembered so that the next play/pause click brings the speed and the label back to
        // normal.
        Cell->SpeedChanged = true;
      }
      break;
    case kDahuaBrand:
      if (!Cell->IsPaused) {
        const int ordinal = faster ? DH_ORDINAL_FAST_PLAYBACK : DH_ORDINAL_SLOW_PLAYBACK;
        // The SDK function is looked up by ordinal at the time of the call; without it the step is
        // skipped.
        if (auto step = CommonTools::DahuaSdkFunction<CLIENT_PlayBackControl_Fn>(ordinal)) step(Cell->PlayHandle);
        Cell->SpeedChanged = true;
      }
      break;
    default:
      break;
  }
}

// ---- Volume --------------------------------------------------------------------------------------

void CTranslateWrapperWnd::ShowMuteLook(bool muted) {
  if (!AudioButton) return;
  // Only the look changes here, Muted is left to the callers. The tooltip names what a click would
  // do, so the muted look offers to turn the sound on.
  if (muted) {
    AudioButton->SetNormalImage(L"20210609哨望补充切图/音量-静音原始.png");
    AudioButton->SetHotImage(L"20210609哨望补充切图/音量-静音经过.png");
    AudioButton->SetFixedHeight(14);
    AudioButton->SetPadding(RECT{0, 2, 0, 0});
    AudioButton->SetToolTip(L"打开声音");
  } else {
    AudioButton->SetNormalImage(L"20210609哨望补充切图/音量.png");
    AudioButton->SetHotImage(L"20210609哨望补充切图/音量经过.png");
    AudioButton->SetFixedHeight(18);
    AudioButton->SetPadding(RECT{0, 0, 0, 0});
    AudioButton->SetToolTip(L"静音");
  }
}

// The slider is the source of the volume: callers set it first, and this method passes the value
// on and brings Muted into line with it.
void CTranslateWrapperWnd::ApplyVolume() {
  if (!VolumeSlider || !Cell) return;
  const int v = VolumeSlider->GetValue();
  if (IsHikRecord(Cell->Record)) {
    Cell->HaiKang_SetVolume(v);
  } else if (IsDahuaRecord(Cell->Record)) {
    if (Cell->PlayHandle != -1) {
      auto volume = CommonTools::DahuaSdkFunction<CLIENT_SetVolume_Fn>(DH_ORDINAL_SET_VOLUME);
      // Sound counts as on only when the SDK took the volume and it is not zero.
      Cell->SoundOn = volume && volume(Cell->PlayHandle, v) && v != 0;
    }
  } else if (Cell->VlcPlayer && Cell->VlcPlayer->MediaPlayer) {
    Cell->VlcPlayer->SetVolume(v);
  }
  VolumeSlider->SetToolTip((L"音量：" + std::to_wstring(v) + L"%").c_str());
  // Moving up from 0 clears the mute and moving down to 0 sets it; without such a change the
  // button's images are left alone.
  if (v != 0 && Muted) {
    Muted = false;
    ShowMuteLook(false);
  } else if (v == 0 && !Muted) {
    Muted = true;
    ShowMuteLook(true);
  }
}

// The volume before muting is not kept: unmuting goes to 30. The slider must be set before
// ApplyVolume, which reads it and also corrects Muted.
void CTranslateWrapperWnd::SetMuted(bool muted) {
  ShowMuteLook(muted);
  if (VolumeSlider) VolumeSlider->SetValue(muted ? 0 : 30);
  ApplyVolume();
}

// Leaves out ApplyVolume, so this method sends no volume to the playback itself.
void CTranslateWrapperWnd::ShowMutedByWall() {
  Muted = true;
  if (VolumeSlider) VolumeSlider->SetValue(0);
  ShowMuteLook(true);
}

void CTranslateWrapperWnd::ToggleMute() {
  Muted = !Muted;
  // For a libvlc playback this sets 0 or 100 first; SetMuted then applies 0 or 30 and has the last
  // word.
  if (Cell) Cell->vlc_SwitchMute();
  SetMuted(Muted);
}

// ---- Buttons -------------------------------------------------------------------------------------

void CTranslateWrapperWnd::ToggleFullScreen() {
  if (!Cell) return;
  if (Cell->IsFullScreen) {
    Cell->ExitFullScreen();
  } else {
    Cell->EnterFullScreen();
  }
}

void CTranslateWrapperWnd::SeekToSlider() {
  if (!ProgressSlider || !Cell) return;
  int value = ProgressSlider->GetValue();
  // A Dahua seek to the very end is drawn back two seconds: with a maximum of 300 it goes to 298.
  if (IsDahuaRecord(Cell->Record) && value == ProgressSlider->GetMaxValue()) value = ProgressSlider->GetMaxValue() - 2;
  Cell->SetPlayTime(value);
}

void CTranslateWrapperWnd::Download() {
  if (!Cell) return;
  // Only a length shown as 00:00 holds the download back; an unknown one shows "--" and goes
  // through.
  if (LengthLabel && LengthLabel->GetText() == L"00:00") {
    ShowPrompt(m_hWnd, L"请稍后再下载");
    return;
  }
  // The wall gets a copy of its own: the cell's record changes with its next play.
  auto* copy = new ResourceInfo(Cell->Record);
  // Once the post succeeds the copy belongs to the wall. Without a wall, or when the post fails,
  // nobody would receive it, so it is deleted here.
  if (!Cell->WallWnd || !::PostMessageW(Cell->WallWnd, WM_DOWNLOAD_ADDTASK, 0, reinterpret_cast<LPARAM>(copy))) {
    delete copy;
  }
}

void CTranslateWrapperWnd::OpenFiveMinuteReplay() {
  if (!Cell) return;
  // Exactly 300 seconds is turned away too, and so is a recording whose length the recorder did
  // not give, as that leaves 0.
  if (Cell->TotalSeconds <= kFiveMinutesSeconds) {
    ShowPrompt(m_hWnd, L"当前播放总时长小于5分钟");
    return;
  }
  CReplay5minWnd window(Cell->Record);
  window.Create(m_hWnd, L"回放", WS_POPUP | WS_VISIBLE, 0);
  window.CenterWindow();
  window.ShowModal();
  // The window object lives on the stack, so its window must be gone before this method returns.
  if (::IsWindow(window.GetHWND())) ::DestroyWindow(window.GetHWND());
}

void CTranslateWrapperWnd::Close() {
  if (!Cell) return;
  if (Cell->IsFullScreen) {
    Cell->ExitFullScreen();
    ::SetTimer(m_hWnd, kTimerCloseLater, kCloseLaterMs, nullptr);
    // The stop itself waits for the timer, which calls FinishClose once the cell is back in the
    // wall.
    return;
  }
  FinishClose();
}

void CTranslateWrapperWnd::FinishClose() {
  // Tested again because this may run from the timer, some time after Close.
  if (!Cell) return;
  switch (Cell->Record.HostKind) {
    case kOwnServerBrand:
      // No rate reset here: vlc_Play sets the label to 1 itself, which the recorders' play methods
      // do not.
      Cell->vlc_Stop();
      break;
    case kHikvisionBrand:
      Cell->HaiKang_Stop();
      SetRateLabel(L"1");
      break;
    case kDahuaBrand:
      Cell->DaHua_Stop();
      SetRateLabel(L"1");
      break;
    default:
      return;
  }
  if (DownloadLabel) {
    DownloadLabel->SetText(L"");
    DownloadLabel->SetVisible(false);
  }
}

// Uses Cell without a test; Notify calls it only when there is one.
void CTranslateWrapperWnd::OnButton(const std::wstring& name) {
  const int kind = Cell->Record.HostKind;
  if (kind < kOwnServerBrand || kind > kDahuaBrand) return;
  // The buttons every kind handles alike.
  if (name == L"btn_close") {
    Close();
  } else if (name == L"btn_speeddown") {
    Slower();
  } else if (name == L"btn_speedup") {
    Faster();
  } else if (name == L"btn_fullscreen") {
    ToggleFullScreen();
  } else if (name == L"btn_download") {
    Download();
  } else if (name == L"btn_audio") {
    // A Dahua playback's sound follows its volume slider only.
    if (kind != kDahuaBrand) ToggleMute();
  } else if (name == L"btn_captrue") {
    if (kind == kOwnServerBrand) Cell->vlc_Capture();
    if (kind == kHikvisionBrand) Cell->HaiKang_Capture();
    if (kind == kDahuaBrand) Cell->DaHua_Capture();
  } else if (name == L"btn_play_pause") {
    if (kind == kOwnServerBrand && Cell->VlcPlayer && Cell->VlcPlayer->MediaPlayer) {
      // SetPause gets the state before the flip: with 1 it is called with true and PauseToggle
      // becomes 0, with 0 it is called with false and PauseToggle becomes 1.
      Cell->VlcPlayer->SetPause(Cell->VlcPlayer->PauseToggle == 1);
      Cell->VlcPlayer->PauseToggle = Cell->VlcPlayer->PauseToggle == 1 ? 0 : 1;
    }
    if (kind == kHikvisionBrand) Cell->HaiKang_PlayPause();
    if (kind == kDahuaBrand) Cell->DaHua_PlayPause();
  } else if (name == L"btn_replay") {
    if (kind == kOwnServerBrand) {
      // Five minutes back, never before the start.
      const int value = ProgressSlider ? ProgressSlider->GetValue() : 0;
      // From 420000 this goes to 120000, from 200000 to 0.
      Cell->SetPlayTime(std::max(0, value - kFiveMinutesMs));
    } else if (kind == kHikvisionBrand) {
      // Dahua has no branch because DaHua_Play hides this button.
      OpenFiveMinuteReplay();
    }
  }
}

void CTranslateWrapperWnd::SetFullScreenLayout(bool fullScreen) {
  auto* menu = dynamic_cast<CContainerUI*>(Find(L"hz_menu"));
  auto* slider = dynamic_cast<CContainerUI*>(Find(L"hz_slider"));
  if (fullScreen) {
    if (menu) menu->SetChildPadding(kMenuPaddingFullScreen);
    // Calls have to alternate: what is saved on the way in is what the way out restores.
    SavedPlacement = WINDOWPLACEMENT{};
    ::GetWindowPlacement(m_hWnd, &SavedPlacement);
    if (slider) {
      // The container owns both added controls, and removing them by name on the way out deletes
      // them.
      auto* first = new CControlUI();
      first->SetName(L"UI1");
      slider->AddAt(first, 0);
      auto* last = new CControlUI();
      last->SetName(L"UI2");
      slider->Add(last);
    }
    const SIZE screen = monitor::FullScreenSize();
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, screen.cx, screen.cy, SWP_SHOWWINDOW);
  } else {
    if (menu) menu->SetChildPadding(kMenuPaddingNormal);
    ::SetWindowPlacement(m_hWnd, &SavedPlacement);
    ::SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (slider) {
      if (CControlUI* c = Find(L"UI1")) slider->Remove(c);
      if (CControlUI* c = Find(L"UI2")) slider->Remove(c);
    }
  }
  if (CControlUI* button = Find(L"btn_fullscreen")) button->SetToolTip(fullScreen ? L"退出全屏" : L"全屏");
  // The region was cut for the old size, so it is worked out anew after the move.
  ShowControls(true);
  ShowWindow(true, true);
}

void CTranslateWrapperWnd::Notify(TNotifyUI& msg) {
  const std::wstring name = msg.pSender ? msg.pSender->GetName().str() : std::wstring();
  if (Cell && msg.sType == DUI_MSGTYPE_CLICK) {
    OnButton(name);
  } else if (Cell && msg.sType == DUI_MSGTYPE_VALUECHANGED) {
    if (name == L"sli-replay") {
      SeekToSlider();
    } else if (name == L"sli_audio") {
      // To the wall itself: a cell in its own full screen has no parent to pass it on.
      if (Cell->WallWnd) ::PostMessageW(Cell->WallWnd, WM_REPLAY_VOLUME, 0, reinterpret_cast<LPARAM>(Cell));
    }
  }
  WindowImplBase::Notify(msg);
}

LRESULT CTranslateWrapperWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_TIMER:
      if (wParam == kTimerHideControls) {
        ::KillTimer(m_hWnd, kTimerHideControls);
        ShowControls(false);
        return 0;
      }
      if (wParam == kTimerVlcEnd) {
        ::KillTimer(m_hWnd, kTimerVlcEnd);
        // During the delay the cell may have been stopped or given a recorder's playback, so only
        // a libvlc one still playing is stopped.
        if (Cell && Cell->IsPlaying && Cell->Record.HostKind == kOwnServerBrand) Cell->vlc_Stop();
        return 0;
      }
      if (wParam == kTimerCloseLater) {
        ::KillTimer(m_hWnd, kTimerCloseLater);
        FinishClose();
        return 0;
      }
      break;
    case WM_MOUSEMOVE: {
      ::SetTimer(m_hWnd, kTimerHideControls, kBarMouseMoveMs, nullptr);
      ShowControls(true);
      // Windows reports a leave once per request, so it is asked for again on each move.
      TRACKMOUSEEVENT track{};
      track.cbSize = sizeof track;
      track.dwFlags = TME_LEAVE;
      track.hwndTrack = m_hWnd;
      ::TrackMouseEvent(&track);
      break;
    }
    case WM_MOUSELEAVE:
      ShowControls(false);
      break;
    case WM_SIZE: {
      CControlUI* strip = Find(L"vtc_bottom");
      // The region is tied to the client size; a new size needs a new region, with the strip left
      // shown or hidden as it was.
      ShowControls(strip && strip->IsVisible());
      break;
    }
    default:
      break;
  }
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void CTranslateWrapperWnd::OfferDownload(bool enabled, const wchar_t* tip) {
  if (!DownloadButton) return;
  DownloadButton->SetEnabled(enabled);
  DownloadButton->SetToolTip(tip);
}

// The bar keeps a plain pointer to the cell, so the cell has to outlive the bar's window; its
// destructor destroys that window first.
std::shared_ptr<ReplayBar> MakeReplayBar(CWrapperVlcWnd* cell, HWND cellWnd) {
  auto bar = std::make_shared<CTranslateWrapperWnd>(cellWnd);
  bar->Create(cellWnd, L"translateWrapWnd", WS_POPUP | WS_VISIBLE, 0);
  bar->SetCell(cell);
  return bar;
}

// The cell knows its bar only as a ReplayBar. The cast holds as long as MakeReplayBar is what
// fills it, and gives null when there is none.
CTranslateWrapperWnd* CWrapperVlcWnd::GetBar() const { return static_cast<CTranslateWrapperWnd*>(Bar.get()); }
