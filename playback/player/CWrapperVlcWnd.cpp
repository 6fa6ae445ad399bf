/*
 * Plays one recording at a time in a window cell, through libvlc or the Hikvision or Dahua SDK. A
 * play method takes the cell at once by showing it as loading; libvlc then answers with window
 * messages, while a recorder's start runs on a worker and comes back to OnHikStarted or
 * OnDahuaStarted. After that libvlc's messages, a poll timer or the SDK's callback feed the played
 * time to the bar. A stop hides the bar, sets the cell to closed and reports to the wall. Playback
 * state changes on the window's thread; captures run on threads of their own with copies of what
 * they need.
 */
#include "playback/player/CWrapperVlcWnd.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <thread>

#include "CommonTools/Config.h"
#include "CommonTools/DahuaSdk.h"
#include "CommonTools/Log.h"
#include "CommonTools/SaveFolders.h"
#include "CommonTools/Redact.h"
#include "CommonTools/Session.h"
#include "CommonTools/Text.h"
#include "ui/windows/MessageBox.h"
#include "ui/windows/SmallWindows.h"
#include "live/player/LiveMessages.h"
#include "live/windows/Screen.h"
#include "platform/sdk/hik/HCNetSDK.h"
#include "platform/win32/input.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/shellfolders.h"
#include "downloads/RecordKeys.h"
#include "hosts/PlaybackWork.h"
#include "playback/player/ReplayBar.h"
#include "playback/player/ReplayMessages.h"
#include "playback/player/ReplayPrompt.h"
#include "playback/vlc/VlcMessages.h"

using namespace DuiLib;
using namespace replay;

namespace {

// Hikvision playback by time asks for more than the record covers: 10:00:00 to 10:05:00 is asked
// for as 09:59:30 to 10:05:10.
constexpr int kHikStartEarlierSeconds = 30;
constexpr int kHikEndLaterSeconds = 10;
constexpr int kDahuaWaitMs = 5000;

// A time of a record's text moved by seconds (the date rolls over).
bool ShiftedRecordTime(const std::string& text, int seconds, NET_DVR_TIME* out) {
  RecordTime t;
  // When the text is no time, the result is left untouched and the caller must not use it.
  if (!ParseRecordTime(text, &t)) return false;
  *out = ToVendorTime<NET_DVR_TIME>(AddSeconds(t, seconds));
  return true;
}

NET_RECORDFILE_INFO RecordFileOf(const ResourceInfo& res) {
  NET_RECORDFILE_INFO file{};
  static_assert(sizeof file == sizeof res.RecordFile, "the record keeps the SDK's recording-file record");
  // The record keeps the SDK's structure as raw bytes. Copying them into a real structure avoids
  // reading the buffer through another type.
  std::memcpy(&file, res.RecordFile.data(), sizeof file);
  return file;
}

// The picture folder of the settings (an empty key gets the user's pictures folder), or the
// failure text that says where and why nothing can be saved.
bool PictureFolder(std::wstring* folder, std::wstring* failure) {
  *folder = CommonTools::SaveFolder(CommonTools::SaveFolderKind::Pictures);
  // An empty text means that the folder can be used. The failure text is written only when the
  // result is false.
  const std::wstring problem = CommonTools::SaveFolderProblem(*folder);
  if (problem.empty()) return true;
  *failure = CommonTools::SaveFailureText(L"抓图失败!", *folder, problem);
  return false;
}

void Toast(const std::wstring& text) { ShowFeedbackToast(text, kToastSeconds); }

// Hands a toast from a capture worker to the user-interface thread.
void ToastFrom(HWND window, std::wstring text) {
  // The task gets its own copy of the text, as the worker may have ended by the time it runs.
  win32::PostTask(window, [text] { Toast(text); });
}

}  // namespace

// A playback started on a recorder's worker, on its way to its cell: stopped when the cell does
// not take it (it stopped or played something else meanwhile, or is gone).
struct CWrapperVlcWnd::StartedPlayback {
  int brand = 0;
  // Kept with the handle because the stop needs the login as well.
  long long login = -1;
  int64_t handle = -1;  // none: negative (Hikvision), 0 or -1 (Dahua)
  bool started = false;  // Hikvision: the playback's start was accepted
  int totalSeconds = 0;
  RecorderLoginUse use;
  // While this is false, the destructor treats the playback as nobody's and stops it.
  bool taken = false;
  // Handle 0 is a real playback for Hikvision but a failure for Dahua, so the test depends on the
  // brand.
  bool Valid() const { return brand == kHikvisionBrand ? handle >= 0 : handle != 0 && handle != -1; }
  ~StartedPlayback() {
    // The hold on the login goes along with the stop, which still works through that login.
    if (Valid() && !taken) StopPlaybackLater(brand, login, handle, std::move(use));
  }
};

// Runs start on the recorder's worker and done back on the window's thread, and done only when
// this is still the cell's latest start.
void CWrapperVlcWnd::StartPlaybackLater(int brand, long long login, std::function<void(StartedPlayback*)> start,
                                        std::function<void(StartedPlayback*)> done) {
  // Each start gets a number of its own. If this one is 4 and the cell is stopped before the
  // answer comes, EndStart makes the counter 5, the answer no longer matches, and the playback is
  // stopped by its own destructor.
  const unsigned ticket = ++m_starts;
  m_starting = true;
  const HWND window = m_hWnd;
  std::weak_ptr<int> alive = m_alive;
  // The login stays open while the playback starts, and while it plays when the cell takes it.
  auto use = std::make_shared<RecorderLoginUse>(brand, login);
  // A cell gone before its turn drops the answer, and with it the playback.
  StartPlaybackOnWorker<StartedPlayback>(
      brand, login, window,
      [brand, login, use, start](StartedPlayback* started) {
        // Filled in before start runs, so the destructor knows how to stop whatever start opens.
        // The login's hold travels in a shared_ptr because a std::function has to be copyable, and
        // it is moved out once here.
        started->brand = brand;
        started->login = login;
        started->use = std::move(*use);
        start(started);
      },
      [this, alive, ticket] {
        // The weak pointer is asked first: once the cell is gone, its counter must not be read.
        if (alive.expired() || ticket != m_starts) return false;
        m_starting = false;
        return true;
      },
      std::move(done));
}

CWrapperVlcWnd::CWrapperVlcWnd(int left, int top, int right, int bottom) : CellRect{left, top, right, bottom} {}

// The order matters. Captures end first because they use the cell's lock, then the bar's window
// goes while the cell it points to still exists, then a recorder's playback is handed over to be
// stopped, and the bar and player objects go last.
CWrapperVlcWnd::~CWrapperVlcWnd() {
  // A capture still running reads the playback and the record: it ends first. It needs
  // nothing of this thread (its toast is posted).
  for (CaptureWorker& worker : CaptureWorkers) worker.thread.join();
  if (Bar && ::IsWindow(Bar->GetHWND())) ::DestroyWindow(Bar->GetHWND());
  // A recorder playback must not outlive the window it draws into; its stop waits on the
  // recorder and runs on the recorder's worker (window handles are never used again). A start
  // still on its way finds the cell gone and stops its playback itself.
  if (PlayHandle >= 0 && Record.HostKind == kHikvisionBrand) {
    // The login's hold is moved into the stop, so the cell's end does not release it ahead of the
    // stop.
    StopPlaybackLater(kHikvisionBrand, Record.LoginId, PlayHandle, std::move(LoginUse));
  }
  if (HasDahuaHandle() && Record.HostKind == kDahuaBrand) {
    StopPlaybackLater(kDahuaBrand, Record.DahuaLoginId, PlayHandle, std::move(LoginUse));
  }
  Bar.reset();
  VlcPlayer.reset();
}

void CWrapperVlcWnd::OnFinalMessage(HWND) {}

void CWrapperVlcWnd::StartCapture(std::function<void()> capture) {
  // Workers that are done are joined now, the others when the cell goes.
  for (auto it = CaptureWorkers.begin(); it != CaptureWorkers.end();) {
    // Only workers that have set their flag are joined here, so the window's thread does not wait
    // for a capture under way.
    if (it->done->load()) {
      it->thread.join();
      it = CaptureWorkers.erase(it);
    } else {
      ++it;
    }
  }
  // Shared between the worker and the list, so that either side can use the flag whatever becomes
  // of the other.
  auto done = std::make_shared<std::atomic<bool>>(false);
  // The worker uses the cell only for its lock, and the destructor joins it, so the cell is still
  // there.
  std::thread worker([this, capture = std::move(capture), done] {
    {
      // Captures of one cell run one after another: a second click waits here, on its own thread,
      // for the first to end.
      std::lock_guard<std::mutex> lock(PlayLock);
      capture();
    }
    // Set after the lock is released, as the worker's last act, so the later join has next to
    // nothing to wait for.
    done->store(true);
  });
  CaptureWorkers.push_back({std::move(worker), done});
}

void CWrapperVlcWnd::InitWindow() {
  if (!VlcPlayer) VlcPlayer = std::make_unique<CVlcPlayer>(m_hWnd);
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, CellRect.right - CellRect.left, CellRect.bottom - CellRect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  // Kept because GetParent gives nothing while the cell is in a full screen of its own.
  WallWnd = ::GetParent(m_hWnd);
  // The bar takes its position from the cell's window, so it is made after that window has its
  // size.
  Bar = MakeReplayBar(this, m_hWnd);
}

std::string CWrapperVlcWnd::RecordingKey() const { return TaskKey(Record); }

HWND CWrapperVlcWnd::MainWindow() const {
  // The wall is a child of the main window; in its own full screen it has no parent.
  HWND wall = ::GetParent(m_hWnd);
  if (!wall) wall = SavedParent;
  return wall ? ::GetParent(wall) : nullptr;
}

// The key picks the look and also sets IsPlaying. An unknown key only causes a repaint.
void CWrapperVlcWnd::SetStatus(const std::wstring& key) {
  auto* label = static_cast<CLabelUI*>(m_PaintManager.FindControl(L"lab_status"));
  CControlUI* gif = m_PaintManager.FindControl(L"gif_loading");
  if (key == L"isPlaying") {
    IsPlaying = true;
    if (gif) gif->SetVisible(false);
    if (label) label->SetVisible(false);
  } else if (key == L"isLoading") {
    // Loading already counts as playing, so a second play is refused and a stop works before the
    // first picture.
    IsPlaying = true;
    if (gif) gif->SetVisible(true);
    if (label) {
      label->SetVisible(true);
      label->SetBkImage(L"");
      label->SetFixedHeight(25);
      label->SetTextPadding(RECT{5, 5, 0, 0});
      label->SetText(L"加载中");
    }
  } else if (key == L"isClose" || key == L"isPlayingFalse") {
    IsPlaying = false;
    if (gif) gif->SetVisible(false);
    if (label) {
      label->SetVisible(true);
      label->SetFixedHeight(80);
      // The closed look's picture is named in the label's user data, because the loading look
      // empties the background image.
      label->SetBkImage(label->GetUserData());
      label->SetTextPadding(RECT{-5, 50, 0, 0});
      label->SetText(key == L"isClose" ? L"已关闭" : L"加载失败");
    }
  }
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CWrapperVlcWnd::ShowBarAfterPlay() {
  // The cell runs a hide timer of its own beside the bar's; whichever runs out first hides the
  // strip.
  if (Bar) Bar->ShowWithControls();
  ::SetTimer(m_hWnd, kTimerHideControls, kCellControlsMs, nullptr);
}

// The kind is 1 for libvlc, 2 for Hikvision and 3 for Dahua, and the key names the recording that
// stopped.
void CWrapperVlcWnd::ReportStopped(WPARAM kind, const std::string& key) {
  HWND to = ::GetParent(m_hWnd);
  if (!to) to = WallWnd;
  char* text = NewCameraIdText(key);
  // The text belongs to the receiver once it is posted. Without a target, or when the post fails,
  // it is taken back here so that it does not leak.
  if (!to || !::PostMessageW(to, WM_PLAYER_STOPPED, kind, reinterpret_cast<LPARAM>(text))) {
    TakeCameraIdText(reinterpret_cast<LPARAM>(text));
  }
}

// ---- libvlc ------------------------------------------------------------------------------------

bool CWrapperVlcWnd::vlc_Play(const ResourceInfo& res, const std::string& sName) {
  if (Bar) {
    // A Dahua playback hides this button, so the other kinds bring it back.
    if (CControlUI* replayButton = Bar->PaintManager().FindControl(L"btn_replay")) replayButton->SetVisible(true);
  }
  // False means refused: a cell that loads or plays has to be stopped before it takes another
  // recording.
  if (IsPlaying) return false;
  // The address may carry an account or a token: only its safe part reaches the log.
  CommonTools::GetLog().write(CommonTools::kLogInfo,
                              "[CWrapperVlcWnd::vlc_Play(const ResourceInfo &res, string sName)]:%s\n",
                              ("普通录像回放：" + CommonTools::RedactUrl(res.HttpUrl)).c_str());
  if (res.HttpUrl.empty()) {
    ShowPrompt(m_hWnd, L"播放失败，路径为空！");
    return false;
  }
  if (VlcPlayer) {
    if (Bar) Bar->SetMuted(true);
  } else {
    VlcPlayer = std::make_unique<CVlcPlayer>(m_hWnd);
  }
  // libvlc takes UTF-8, which the program's texts already are.
  const std::string& address = res.HttpUrl;
  // The text before the first colon is compared with Schemes, letter case included. Without a
  // colon, or with a beginning that is not listed, the address is played as a file path.
  const size_t colon = address.find(':');
  bool network = false;
  if (colon != std::string::npos) {
    const std::string scheme = address.substr(0, colon);
    for (const std::string& s : Schemes) network |= scheme == s;
  }
  if (network) {
    VlcPlayer->PlayLocation(address, m_hWnd);
  } else {
    VlcPlayer->PlayPath(address);
  }
  VlcPlayer->SetVolume(0);  // also the volume of a play that starts once libvlc is ready
  SetStatus(L"isLoading");
  Record = res;
  VideoName = CommonTools::StringToCString(sName);
  ShowBarAfterPlay();
  // The media player can still be missing while the play waits for libvlc to be ready.
  if (VlcPlayer->MediaPlayer) VlcPlayer->SetRate(1.0f);
  if (Bar) {
    Bar->SetRateLabel(L"1");
    // Buttons and slider stay disabled until OnVlcPlaying, as there is no position or length to
    // work with yet.
    if (CControlUI* c = Bar->PaintManager().FindControl(L"hz_layout")) c->SetEnabled(false);
    if (CControlUI* c = Bar->PaintManager().FindControl(L"hz_slider")) c->SetEnabled(false);
  }
  // Cleared by OnVlcPlaying or a stop. If neither comes before the timer runs out, OnTimer closes
  // the cell and shows the failure.
  m_vlcLoading = true;
  ::SetTimer(m_hWnd, kTimerVlcLoad, kVlcLoadMs, nullptr);
  return true;
}

void CWrapperVlcWnd::OnVlcPlaying() {
  m_vlcLoading = false;
  ::KillTimer(m_hWnd, kTimerVlcLoad);
  SetStatus(L"isPlaying");
  // Asked for only now, because libvlc does not know the length before it plays.
  const int64_t length = VlcPlayer ? VlcPlayer->Length() : 0;
  if (!Bar) return;
  if (CControlUI* c = Bar->PaintManager().FindControl(L"hz_layout")) c->SetEnabled(true);
  if (CControlUI* c = Bar->PaintManager().FindControl(L"hz_slider")) c->SetEnabled(true);
  // Gives the bar its length before the first time report, which is measured against it.
  Bar->StartProgress(length);
  if (CControlUI* name = Bar->PaintManager().FindControl(L"lab_videoName")) name->SetText(VideoName.c_str());
}

void CWrapperVlcWnd::vlc_Stop() {
  if (!VlcPlayer) return;
  // Has to come before SetStatus: ExitFullScreen does nothing once IsPlaying is false, and the
  // cell would stay in full screen. The recorders' stops keep the same order.
  if (IsFullScreen) ExitFullScreen();
  // Also drops a play still waiting for libvlc.
  VlcPlayer->Stop();
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
  ::KillTimer(m_hWnd, kTimerVlcLoad);
  m_vlcLoading = false;
  // Read now, because the next line clears it.
  const bool wasPlaying = IsPlaying;
  SetStatus(L"isClose");
  if (Bar) Bar->ShowWindow(false, false);
  // A stop that libvlc and the bar both see (its end, then its stopped report) is told once.
  if (wasPlaying) ReportStopped(1, RecordingKey());
}

void CWrapperVlcWnd::vlc_SwitchMute() {
  if (!VlcPlayer) return;
  // Any volume above zero counts as sound on, so 30 goes to 0 and the next call goes to 100.
  VlcPlayer->SetVolume(VlcPlayer->Volume == 0 ? 100 : 0);
}

void CWrapperVlcWnd::vlc_Capture() {
  std::wstring folder, failure;
  if (!PictureFolder(&folder, &failure)) return Toast(failure);
  const HWND window = m_hWnd;
  // The worker holds the player it was asked of: the next play here replaces the cell's player
  // while the snapshot may still be under way. The snapshot is libvlc's, from its own threads;
  // the worker only waits for it.
  libvlc_media_player_t* player = VlcPlayer ? VlcPlayer->SharePlayer() : nullptr;
  if (!player) return;
  StartCapture([player, folder, window] {
    const bool taken = CVlcPlayer::SnapshotOf(player, folder);
    // Gives back the hold that SharePlayer took, once the snapshot no longer needs the player.
    libvlc_media_player_release(player);
    if (taken) ToastFrom(window, L"操作成功，照片保存路径: " + folder);
  });
}

// ---- Hikvision -----------------------------------------------------------------------------------

bool CWrapperVlcWnd::HaiKang_Play(const ResourceInfo& res, const std::string& sName) {
  if (Bar) {
    if (CControlUI* replayButton = Bar->PaintManager().FindControl(L"btn_replay")) replayButton->SetVisible(true);
  }
  if (IsPlaying) return false;
  CommonTools::GetLog().write(CommonTools::kLogInfo,
                              "[CWrapperVlcWnd::HaiKang_Play(const ResourceInfo &res, string sName))]:%s\n",
                              ("海康录像句柄:" + std::to_string(res.LoginId) + "和海康摄像头:" + sName).c_str());
  // Until the recorder answers there is no length, so a seek is ignored and the five-minute window
  // is refused.
  TotalSeconds = 0;
  // The cell is taken and shows it loading while the recorder answers; a close meanwhile finds
  // the record to stop and report.
  Record = res;
  FileName = sName;
  SetStatus(L"isLoading");
  const HWND window = m_hWnd;
  StartPlaybackLater(
      kHikvisionBrand, res.LoginId,
      [res, sName, window](StartedPlayback* p) {
        // Playback by name gets its length from the SDK; playback by time gets it from the span
        // asked for.
        if (res.HikPlayMode != 1) {
          p->handle = NET_DVR_PlayBackByName(res.LoginId, sName.c_str(), window);
          DWORD total = 0;
          if (p->handle != -1 &&
              NET_DVR_PlayBackControl(static_cast<LONG>(p->handle), NET_DVR_GETTOTALTIME, 0, &total)) {
            // When the SDK gives no length it stays 0: the bar then shows "--" and SetPlayTime
            // does not seek.
            p->totalSeconds = static_cast<int>(total);
          }
        } else {
          NET_DVR_TIME start{}, end{};
          if (ShiftedRecordTime(res.StartTime, -kHikStartEarlierSeconds, &start) &&
              ShiftedRecordTime(res.EndTime, kHikEndLaterSeconds, &end)) {
            p->handle = NET_DVR_PlayBackByTime(res.LoginId, res.Channel, &start, &end, window);
          }
          if (p->handle != -1) {
            // This is the widened span: a record of five minutes gives 300 + 30 + 10 = 340
            // seconds.
            p->totalSeconds = static_cast<int>(SecondsBetween(FromVendorTime(start), FromVendorTime(end)));
          }
        }
        // Also reached when one of the record's times could not be read, as the handle then keeps
        // its first value. OnHikStarted reports the failure.
        if (p->handle == -1) return;
        // Opening the playback does not run it; this command does.
        p->started = NET_DVR_PlayBackControl_V40(static_cast<LONG>(p->handle), NET_DVR_PLAYSTART, nullptr, 0, nullptr,
                                                 nullptr) != FALSE;
      },
      [this, res, sName](StartedPlayback* p) { OnHikStarted(res, sName, p); });
  return true;
}

// Runs on the window's thread, and only for the cell's latest start. On failure it undoes the
// loading state, and the wall is told just as after a stop.
void CWrapperVlcWnd::OnHikStarted(const ResourceInfo& res, const std::string& sName, StartedPlayback* p) {
  if (!p->Valid()) {
    SetStatus(L"isClose");
    if (Bar) Bar->ShowWindow(false, false);
    ReportStopped(2, RecordingKey());
    ShowPrompt(m_hWnd, L"回放失败!");
    return;
  }
  // With the handle stored the playback is the cell's own, and stopping it is now up to
  // HaiKang_Stop or the destructor.
  PlayHandle = p->handle;
  TotalSeconds = p->totalSeconds;
  // The cell now holds the login open, until a stop passes the hold on.
  LoginUse = std::move(p->use);
  if (Bar) {
    if (res.HikPlayMode != 1) {
      Bar->OfferDownload(true, L"下载录像");
    } else {
      Bar->OfferDownload(false, L"暂不支持下载该录像");
    }
  }
  // A refused start changes only the log line: the cell goes on as playing, and a failing poll
  // closes it later.
  if (p->started) {
    CommonTools::GetLog().write(CommonTools::kLogInfo, "[用户]:%s，回看海康录像%s\n", CurrentUserName.get().c_str(),
                                sName.c_str());
  } else {
    CommonTools::GetLog().write(CommonTools::kLogError, "%s录像回放启动失败\n", res.CameraName.c_str());
  }
  SetStatus(L"isPlaying");
  SoundOn = false;
  Record = res;
  // The copied record dates from before the start, so the new handle is written in after the copy.
  Record.HikHandle = static_cast<int>(PlayHandle);
  FileName = sName;
  StartText = CommonTools::StringToCString(res.StartTime);
  ShowBarAfterPlay();
  ::SetTimer(m_hWnd, kTimerHikFirst, kSdkPollMs, nullptr);
}

// Raising the counter puts a start still under way out of date.
void CWrapperVlcWnd::EndStart() {
  ++m_starts;
  m_starting = false;
}

void CWrapperVlcWnd::HaiKang_Stop() {
  // A second stop ends here, so the wall hears of it once. A start that has no handle yet still
  // counts, or a close while loading would do nothing.
  if (PlayHandle < 0 && !m_starting) return;
  ::KillTimer(m_hWnd, kTimerHikFirst);
  ::KillTimer(m_hWnd, kTimerHikTime);
  if (IsFullScreen) ExitFullScreen();
  // A start still on its way stops its own playback when it arrives.
  EndStart();
  // Hands over the handle and the login's hold before the next lines clear them. The call returns
  // without waiting for the recorder.
  if (PlayHandle >= 0) StopPlaybackLater(kHikvisionBrand, Record.LoginId, PlayHandle, std::move(LoginUse));
  PlayHandle = -1;
  LoginUse.Reset();
  IsPlaying = false;
  IsPaused = 0;
  SpeedChanged = false;
  SetStatus(L"isClose");
  if (Bar) Bar->ShowWindow(false, false);
  // Record outlives the stop, so the key still names the recording that ended.
  ReportStopped(2, RecordingKey());
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CWrapperVlcWnd::HaiKang_PlayPause() {
  const LONG handle = static_cast<LONG>(PlayHandle);
  // Each click first brings a changed speed back to normal, so the playback goes on at the rate
  // the label shows.
  if (SpeedChanged) {
    NET_DVR_PlayBackControl(handle, NET_DVR_PLAYNORMAL, 0, nullptr);
    if (Bar) Bar->SetRateLabel(L"1");
    SpeedChanged = false;
  }
  if (IsPaused) {
    NET_DVR_PlayBackControl(handle, NET_DVR_PLAYRESTART, 0, nullptr);
    IsPaused = 0;
  } else if (PlayHandle >= 0) {
    NET_DVR_PlayBackControl(handle, NET_DVR_PLAYPAUSE, 0, nullptr);
    IsPaused = 1;
  }
}

void CWrapperVlcWnd::HaiKang_SetVolume(int percent) {
  const LONG handle = static_cast<LONG>(PlayHandle);
  // Sound has to be opened before its volume can be set. Without a playback this fails and the
  // method returns with no message.
  if (!NET_DVR_PlayBackControl(handle, NET_DVR_PLAYSTARTAUDIO, 0, nullptr)) return;
  bool ok = false;
  if (PlayHandle != -1) {
    // The SDK takes a 16-bit volume: 30 percent becomes 19650 and 100 percent 65500, which still
    // fits below 65535.
    ok = NET_DVR_PlayBackControl(handle, NET_DVR_PLAYAUDIOVOLUME, static_cast<uint16_t>(percent * 655), nullptr);
  }
  if (ok) {
    SoundOn = percent != 0;
  } else {
    SoundOn = false;
    ::MessageBoxW(m_hWnd, L"", L"音量设置失败!", MB_OK);
  }
}

void CWrapperVlcWnd::HaiKang_Capture() {
  std::wstring folder, failure;
  if (!PictureFolder(&folder, &failure)) return Toast(failure);
  const HWND window = m_hWnd;
  // The worker gets copies: the cell's own fields change on this thread while it runs.
  const LONG handle = static_cast<LONG>(PlayHandle);
  const std::string name = SafeFileName(FileName);
  // Read only to choose the failure text, as a paused playback gets a message of its own.
  const bool paused = IsPaused != 0;
  StartCapture([folder, window, handle, name, paused] {
    DWORD played = 0;
    // The played seconds become part of the name: file "a" at 75 seconds is saved as a_75.bmp.
    // When the call fails the 0 is used.
    NET_DVR_PlayBackControl(handle, NET_DVR_PLAYGETTIME, 0, &played);
    // The recorder's file name becomes one file name inside the folder.
    const std::string path = CommonTools::WStringToString(
        CommonTools::FreeSavePath(folder, CommonTools::StringToWString(name + "_" + std::to_string(played)), L".bmp"));
    if (!NET_DVR_PlayBackCaptureFile(handle, path.c_str())) {
      ToastFrom(window, paused ? L"抓图失败,暂停状态下不支持抓图!"
                               : CommonTools::SaveFailureText(L"抓图失败!", CommonTools::StringToWString(path),
                                                              L"录像机未能抓图"));
    } else {
      ToastFrom(window, L"操作成功，照片保存路径: " + folder);
    }
  });
}

// ---- Dahua -------------------------------------------------------------------------------------

void CWrapperVlcWnd::DahuaPlaybackPosCallback(LLONG, DWORD, DWORD position, LDWORD user) {
  // The SDK's thread: the cell handles the position on its own thread.
  const HWND cell = reinterpret_cast<HWND>(static_cast<uintptr_t>(user));
  // The SDK's end mark is passed on as -1, which UpdatePlayProgress takes as the end.
  const LPARAM seconds = position == 0xFFFFFFFFu ? -1 : static_cast<LPARAM>(position);
  // Posted and not sent, so the SDK's thread does not wait for the window's.
  if (cell) ::PostMessageW(cell, WM_DAHUA_PLAYPOS, 0, seconds);
}

bool CWrapperVlcWnd::DaHua_Play(const ResourceInfo& res, const std::string& sName) {
  if (Bar) {
    if (CControlUI* replayButton = Bar->PaintManager().FindControl(L"btn_replay")) replayButton->SetVisible(false);
  }
  if (IsPlaying) return false;
  CommonTools::GetLog().write(CommonTools::kLogInfo,
                              "[CWrapperVlcWnd::HaiKang_Play(const ResourceInfo &res, string sName))]:%s\n",
                              ("大华录像句柄:" + std::to_string(res.DahuaLoginId) + "和大华摄像头:" + sName).c_str());
  // Stored before the answer, so that a close while loading finds the brand, the login and the key
  // it needs.
  Record = res;
  FileName = sName;
  SetStatus(L"isLoading");
  const HWND window = m_hWnd;
  StartPlaybackLater(
      kDahuaBrand, res.DahuaLoginId,
      [res, window](StartedPlayback* p) {
        // The span and the channel come from the SDK's own file record, not from the record's time
        // texts.
        const NET_RECORDFILE_INFO file = RecordFileOf(res);
        NET_IN_PLAY_BACK_BY_TIME_INFO in{};
        in.stStartTime = file.starttime;
        in.stStopTime = file.endtime;
        in.hWnd = window;
        in.cbDownLoadPos = &CWrapperVlcWnd::DahuaPlaybackPosCallback;
        // The callback gets the window handle and not the cell's address, so one that comes late
        // posts a message and touches no object.
        in.dwPosUser = static_cast<LDWORD>(reinterpret_cast<uintptr_t>(window));
        in.nPlayDirection = 0;
        in.nWaittime = kDahuaWaitMs;
        NET_OUT_PLAY_BACK_BY_TIME_INFO out{};
        auto play = CommonTools::DahuaSdkFunction<CLIENT_PlayBackByTimeEx2_Fn>(DH_ORDINAL_PLAYBACK_BY_TIME_EX2);
        // A missing SDK function gives 0, which Valid counts as a failed Dahua start.
        p->handle = play ? play(res.DahuaLoginId, static_cast<int>(file.ch), &in, &out) : 0;
        // The length is worked out from the file's own start and end times, with no margins added.
        p->totalSeconds =
            static_cast<int>(SecondsBetween(FromVendorTime(file.starttime), FromVendorTime(file.endtime)));
      },
      [this, res, sName](StartedPlayback* p) { OnDahuaStarted(res, sName, p); });
  return true;
}

void CWrapperVlcWnd::OnDahuaStarted(const ResourceInfo& res, const std::string& sName, StartedPlayback* p) {
  // Undoes the loading state set by DaHua_Play; the wall is told before the message box, which
  // blocks until it is closed.
  if (!p->Valid()) {
    SetStatus(L"isClose");
    if (Bar) Bar->ShowWindow(false, false);
    ReportStopped(3, RecordingKey());
    ::MessageBoxW(m_hWnd, L"", L"回放失败！", MB_OK);
    return;
  }
  PlayHandle = p->handle;
  LoginUse = std::move(p->use);
  TotalSeconds = p->totalSeconds;
  SetStatus(L"isPlaying");
  SoundOn = false;
  Record = res;
  FileName = sName;
  StartText = CommonTools::StringToCString(res.StartTime);
  CommonTools::GetLog().write(CommonTools::kLogInfo, "[用户]:%s，回看大华录像%s\n", CurrentUserName.get().c_str(),
                              FileName.c_str());
  // From here on positions arrive through the SDK's callback, so Dahua needs no poll. The single
  // timer set next only fills in the length and enables the controls.
  ShowBarAfterPlay();
  ::SetTimer(m_hWnd, kTimerDahuaFirst, kSdkPollMs, nullptr);
}

void CWrapperVlcWnd::DaHua_Stop() {
  // A start under way counts as something to stop. After a full stop neither test holds, so a
  // repeated call does nothing.
  if (!HasDahuaHandle() && !m_starting) return;
  if (IsFullScreen) ExitFullScreen();
  // A start still on its way stops its own playback when it arrives.
  EndStart();
  // Must come before the handle is cleared; the hold on the login moves to the stop with it.
  if (HasDahuaHandle()) StopPlaybackLater(kDahuaBrand, Record.DahuaLoginId, PlayHandle, std::move(LoginUse));
  PlayHandle = -1;
  LoginUse.Reset();
  IsPlaying = false;
  IsPaused = 0;
  SpeedChanged = false;
  ::KillTimer(m_hWnd, kTimerDahuaFirst);
  SetStatus(L"isClose");
  if (Bar) Bar->ShowWindow(false, false);
  ReportStopped(3, RecordingKey());
  ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CWrapperVlcWnd::DaHua_PlayPause() {
  if (SpeedChanged) {
    auto normal = CommonTools::DahuaSdkFunction<CLIENT_PlayBackControl_Fn>(DH_ORDINAL_NORMAL_PLAYBACK);
    // The flag is cleared only when the SDK agreed, so after a failure the next click tries again.
    if (normal && normal(PlayHandle)) {
      if (Bar) Bar->SetRateLabel(L"1");
      SpeedChanged = false;
    }
  }
  if (!HasDahuaHandle()) return;
  auto pause = CommonTools::DahuaSdkFunction<CLIENT_PausePlayBack_Fn>(DH_ORDINAL_PAUSE_PLAYBACK);
  // The paused state flips only when the call succeeds, so it keeps in step with the playback.
  if (pause && pause(PlayHandle, IsPaused ? FALSE : TRUE)) IsPaused = IsPaused ? 0 : 1;
}

void CWrapperVlcWnd::DaHua_Capture() {
  std::wstring folder, failure;
  if (!PictureFolder(&folder, &failure)) return Toast(failure);
  const HWND window = m_hWnd;
  // Taken on this thread: the bar's time label belongs to it.
  const std::wstring digits = Bar ? Bar->CurrentTimeDigits() : std::wstring();
  // The name and handle are read here, where the record and the playback change.
  const NET_RECORDFILE_INFO file = RecordFileOf(Record);
  // With a four-digit year the text has twelve characters, which leaves room to spare.
  char start[32];
  // Zero-padded, so that 01:15 and 11:05 do not give the same name.
  std::snprintf(start, sizeof start, "%04u%02u%02u%02u%02u", file.starttime.dwYear, file.starttime.dwMonth,
                file.starttime.dwDay, file.starttime.dwHour, file.starttime.dwMinute);
  // The digits of the played time come last: at 02:05 the name ends in _0205. Characters that a
  // file name cannot hold are dealt with for the whole name at once.
  const std::string name = SafeFileName(Record.DahuaCameraName + "_" + start + "_" + CommonTools::WStringToString(digits));
  // A paused cell shows one time: a second picture gets its own name.
  const std::string path =
      CommonTools::WStringToString(CommonTools::FreeSavePath(folder, CommonTools::StringToWString(name), L".bmp"));
  // The worker gets the handle's value, since a stop may reset the field while the capture waits
  // for its turn.
  const LLONG handle = PlayHandle;
  StartCapture([folder, window, path, handle] {
    auto capture = CommonTools::DahuaSdkFunction<CLIENT_CapturePictureEx_Fn>(DH_ORDINAL_CAPTURE_PICTURE_EX);
    if (!capture || !capture(handle, path.c_str(), 0)) {
      ToastFrom(window,
                CommonTools::SaveFailureText(L"抓图失败!", CommonTools::StringToWString(path), L"录像机未能抓图"));
    } else {
      ToastFrom(window, L"操作成功，照片保存路径: " + folder);
    }
  });
}

// ---- Seek ----------------------------------------------------------------------------------------

void CWrapperVlcWnd::SetPlayTime(int value) {
  if (Record.HostKind == kHikvisionBrand && !Record.HikKey.empty()) {
    // Without the playback's length the position in percent cannot be known: no seek.
    if (PlayHandle == -1 || TotalSeconds <= 0) return;
    // Turns seconds into whole percent, rounded down: 150 of 400 seconds gives 37. Multiplying
    // first keeps the fraction from being lost before the scaling.
    const DWORD percent = static_cast<DWORD>(value) * 100u / static_cast<DWORD>(TotalSeconds);
    NET_DVR_PlayBackControl(static_cast<LONG>(PlayHandle), NET_DVR_PLAYSETPOS, percent, nullptr);
    // Shows the new place at once instead of at the next poll. The same call checks for the end,
    // so a seek to the end can stop the playback right here.
    if (Bar) Bar->OnHikTime(value);
  } else if (Record.HostKind == kDahuaBrand && !Record.DahuaKey.empty()) {
    if (PlayHandle == -1) return;
    auto seek = CommonTools::DahuaSdkFunction<CLIENT_SeekPlayBack_Fn>(DH_ORDINAL_SEEK_PLAYBACK);
    // Dahua takes the slider's seconds as they are. The bar is not told, as the position callback
    // goes on reporting.
    if (seek) seek(PlayHandle, static_cast<unsigned int>(value), 0xFFFFFFFFu);
  } else if (VlcPlayer && VlcPlayer->MediaPlayer) {
    // The libvlc slider counts in milliseconds, so the value needs no conversion.
    VlcPlayer->SetTime(value);
  }
}

// ---- Timers --------------------------------------------------------------------------------------

void CWrapperVlcWnd::OnTimer(UINT_PTR id) {
  switch (id) {
    case kTimerVlcLoad:
      vlc_Stop();
      ::KillTimer(m_hWnd, kTimerVlcLoad);
      ::KillTimer(m_hWnd, kTimerVlcLoadSecond);
      // Comes after vlc_Stop, which shows the cell as closed; in the other order the failure text
      // would be overwritten.
      SetStatus(L"isPlayingFalse");
      break;
    case kTimerHikFirst:
    case kTimerDahuaFirst:
      ::KillTimer(m_hWnd, id);
      if (Bar) {
        if (CControlUI* c = Bar->PaintManager().FindControl(L"hz_layout")) c->SetEnabled(true);
        if (CControlUI* c = Bar->PaintManager().FindControl(L"hz_slider")) c->SetEnabled(true);
        // A length of 0 shows as "--". By this time OnHikStarted or OnDahuaStarted has stored the
        // value.
        Bar->StartProgress(TotalSeconds);
        if (CControlUI* name = Bar->PaintManager().FindControl(L"lab_videoName")) name->SetText(StartText.c_str());
      }
      // The played-time poll begins half a second after the first report.
      if (id == kTimerHikFirst) ::SetTimer(m_hWnd, kTimerHikTime, kSdkPollMs, nullptr);
      break;
    case kTimerHikTime: {
      DWORD seconds = 0;
      // A failed question means that the playback is broken: the poll ends first, so the user is
      // told once and not at each tick.
      if (NET_DVR_PlayBackControl(static_cast<LONG>(PlayHandle), NET_DVR_PLAYGETTIME, 0, &seconds)) {
        if (Bar) Bar->OnHikTime(static_cast<int>(seconds));
      } else {
        ::KillTimer(m_hWnd, kTimerHikTime);
        CommonTools::GetLog().write(CommonTools::kLogError, "%s录像回放失败\n", Record.CameraName.c_str());
        ShowPrompt(m_hWnd, L"回放失败!");
        // Goes through the bar so that a cell in full screen leaves it first and is stopped a
        // little later.
        if (Bar) Bar->Close();
      }
      break;
    }
    default:
      break;
  }
}

// ---- Full screen ---------------------------------------------------------------------------------

void CWrapperVlcWnd::EnterFullScreen() {
  if (IsFullScreen) return;
  // Looked up while the cell still has its parent, as the main window is found through it.
  if (HWND main = MainWindow()) ::ShowWindow(main, SW_HIDE);
  IsFullScreen = true;
  // Has to run before the cell leaves its parent, because it sends the wall its state through
  // GetParent.
  ShowFullScreenState();
  // Parent and placement are saved before the cell is cut loose; ExitFullScreen needs both to put
  // it back.
  SavedParent = ::GetParent(m_hWnd);
  SavedPlacement = WINDOWPLACEMENT{};
  ::GetWindowPlacement(m_hWnd, &SavedPlacement);
  ::SetParent(m_hWnd, nullptr);
  const SIZE screen = monitor::FullScreenSize();
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, screen.cx, screen.cy, SWP_NOZORDER | SWP_SHOWWINDOW);
  ::PostMessageW(SavedParent, WM_PLAYER_DBLCLICK, 0, 1);
  // Comes last, so the bar is placed over a cell that already fills the screen.
  if (Bar) Bar->SetFullScreenLayout(true);
}

void CWrapperVlcWnd::ExitFullScreen() {
  // Also needs IsPlaying, which is why each stop leaves full screen before it clears that flag.
  if (!IsPlaying || !IsFullScreen) return;
  IsFullScreen = false;
  // The flag is changed first because this call acts on it. The cell has no parent yet at this
  // point, so the way out works with SavedParent.
  ShowFullScreenState();
  ::SetParent(m_hWnd, SavedParent);
  ::SetWindowPlacement(m_hWnd, &SavedPlacement);
  ::SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (Bar) Bar->SetFullScreenLayout(false);
  ::PostMessageW(SavedParent, WM_PLAYER_DBLCLICK, 0, 0);
}

void CWrapperVlcWnd::ShowFullScreenState() {
  // Escape is a hot key while the cell fills the screen, so it reaches the cell even when the bar
  // has the focus. It is given up on the way out, or it would stay taken from other programs.
  if (IsFullScreen) {
    if (WallFullScreen) ::SendMessageW(::GetParent(m_hWnd), WM_PLAYER_FULLSCREEN_STATE, 0, 0);
    ::RegisterHotKey(m_hWnd, kHotKeyEscape, 0, VK_ESCAPE);
    if (HWND main = MainWindow()) ::ShowWindow(main, SW_HIDE);
  } else {
    ::UnregisterHotKey(m_hWnd, kHotKeyEscape);
    // With WallFullScreen set the wall is told and shown again; otherwise the main window hidden
    // on the way in comes back.
    if (WallFullScreen) {
      ::SendMessageW(SavedParent, WM_PLAYER_FULLSCREEN_STATE, 0, 1);
      ::ShowWindow(SavedParent, SW_SHOW);
    } else if (HWND main = MainWindow()) {
      ::ShowWindow(main, SW_SHOW);
    }
  }
}

// ---- Messages ------------------------------------------------------------------------------------

void CWrapperVlcWnd::TrackHover() {
  // Windows drops the request once the hover has been reported, so each mouse move asks again.
  TRACKMOUSEEVENT track{};
  track.cbSize = sizeof track;
  track.dwFlags = TME_HOVER | TME_LEAVE;
  track.hwndTrack = m_hWnd;
  track.dwHoverTime = HOVER_DEFAULT;
  ::TrackMouseEvent(&track);
}

LRESULT CWrapperVlcWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg >= WM_VLC_FIRST && uMsg <= WM_VLC_LAST) {
    // Only the current playback's events count.
    if (!VlcPlayer || static_cast<uint32_t>(wParam) != VlcPlayer->Generation()) return 0;
    if (uMsg == WM_VLC_PLAYING) {
      OnVlcPlaying();
    } else if (uMsg == WM_VLC_STOPPED || uMsg == WM_VLC_ENDREACHED || uMsg == WM_VLC_ERROR) {
      // A recording that never started playing is reported by the load watchdog ("加载失败").
      if (IsPlaying && !m_vlcLoading) vlc_Stop();
    } else if (uMsg == WM_VLC_TIMECHANGED) {
      // The time comes as 32 unsigned bits. Reading it that way keeps one above 2147483647 from
      // turning negative where LPARAM has 32 bits.
      if (Bar && IsPlaying) Bar->OnVlcTime(static_cast<uint32_t>(lParam));
    }
    return 0;
  }
  switch (uMsg) {
    case WM_DAHUA_PLAYPOS:
      // A position can still be waiting in the queue when the playback has stopped or the cell
      // plays another brand; such a late one is dropped.
      if (Bar && IsPlaying && Record.HostKind == kDahuaBrand) Bar->UpdatePlayProgress(static_cast<int>(lParam));
      return 0;
    case WM_TIMER:
      if (wParam == kTimerHideControls) {
        ::KillTimer(m_hWnd, kTimerHideControls);
        if (Bar) Bar->ShowControls(false);
      } else {
        OnTimer(wParam);
      }
      break;
    case WM_MOUSEMOVE:
      TrackHover();
      break;
    case WM_MOUSEHOVER:
      ::SetTimer(m_hWnd, kTimerHideControls, kHoverControlsMs, nullptr);
      // A pointer at rest over the picture brings the strip back, and the timer set just before
      // hides it again.
      if (Bar) Bar->ShowControls(true);
      break;
    case WM_HOTKEY:
      if (wParam == static_cast<WPARAM>(kHotKeyEscape)) ExitFullScreen();
      break;
    case WM_DESTROY:
      // libvlc stops drawing before the window goes.
      if (VlcPlayer) VlcPlayer->Stop();
      break;
    default:
      break;
  }
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}
