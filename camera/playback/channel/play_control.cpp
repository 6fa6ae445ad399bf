// What a caller does with a running channel: play, pause, step, speeds, seek, delay and
// clean-up, the video switch, sound, the streams' windows, zoom, refresh and snapshots.
#include <algorithm>
#include <cstdlib>

#include "camera/playback/channel/play_channel.h"
#include "camera/playback/channel/sub_stream.h"
#include "camera/playback/tunables.h"
#include "platform/win32/gdi.h"
#include "platform/win32/message.h"
#include "platform/win32/systime.h"
#include "platform/win32/window.h"

namespace vidrosa {

namespace {

// Frame interval (ms) of a slow or fast mode at frame rate f.
int IntervalOf(int mode, int f) {
  // The slow modes stretch the frame time 1000 / f by 2, 4, 8 and 16, the fast ones divide it by
  // 2, 4 and 6. At 25 frames a second that is 80 to 640 ms and 20, 10 and 6 ms, the same as the
  // values used when the rate is unknown.
  switch (mode) {
    case 3:
      return f > 0 ? 2000 / f : 80;
    case 4:
      return f > 0 ? 4000 / f : 160;
    case 5:
      return f > 0 ? 8000 / f : 320;
    case 6:
      return f > 0 ? 16000 / f : 640;
    case 8:
      return f > 0 ? (1000 / f) / 2 : 20;
    case 9:
      return f > 0 ? (1000 / f) / 4 : 10;
    case 10:
      return f > 0 ? (1000 / f) / 6 : 6;
    default:
      return 50;  // key frames only
  }
}

}  // namespace

/* ---- play control ---- */

int CKqPlayChannel::MainFrameRate() const {
  avmc_strminfo s{};
  return GetStream(mainIndex_.load(), &s) == 0 ? s.frame_rate : 0;
}

int CKqPlayChannel::Play() {
  if (!IsPlaybackChannel(kind_) || !Running()) return -1;
  if (eof_.load() != 0 && kind_ == kKindFileChannel) SeekAndWait(0);
  if (mode_.load() == kModeNormal) return 0;
  // A pause lets the clock run on, and the slow and fast modes do not move refTs_, so the old
  // reference no longer fits and Pace must take a new one.
  resync_ = true;
  mode_ = kModeNormal;
  PauseSound(false);
  return 0;
}

int CKqPlayChannel::Pause() {
  if (!IsPlaybackChannel(kind_) || !Running()) return -1;
  mode_ = kModePause;
  PauseSound(true);
  return 0;
}

int CKqPlayChannel::Step() {
  if (!IsPlaybackChannel(kind_) || !Running()) return -1;
  if (mode_.load() != kModeStep) {
    PauseSound(true);
    mode_ = kModeStep;
    // The master thread reads the mode once a turn, so a turn under way still runs in the old one;
    // this leaves it time to end before the step is asked for.
    Sleep(10);
  }
  // A flag, not a count: a second call before the step is served adds nothing.
  request_ = 1;
  return 0;
}

int CKqPlayChannel::Slow(int mode) { return SetSpeed(mode, kModeSlow2, kModeSlow16); }

int CKqPlayChannel::Fast(int mode) { return SetSpeed(mode, kModeFast2, kModeKeyOnly); }

int CKqPlayChannel::SetSpeed(int mode, int lowest, int highest) {
  if (!IsPlaybackChannel(kind_) || !Running()) return -1;
  if (mode < lowest || mode > highest) mode = lowest;
  // Set before the mode, so that a master thread that sees the new mode also finds its interval.
  interval_ = IntervalOf(mode, MainFrameRate());
  mode_ = mode;
  PauseSound(true);
  return 0;
}

int CKqPlayChannel::Seek(int seconds) {
  if (!IsPlaybackChannel(kind_) || !Running()) return -1;
  SeekAndWait(seconds);
  return 0;
}

int CKqPlayChannel::SeekAndWait(int seconds) {
  // Stored before the request, so the thread that serves request 2 finds the new target.
  seekTarget_ = seconds;
  currentTime_ = static_cast<uint32_t>(seconds);
  request_ = 2;
  // Not served in time is not reported.
  WaitReal(tun::kSeekWaitMs, [this] { return request_.load() != 2 || !Running(); });
  return 0;
}

void CKqPlayChannel::SetDelay(int ms) {
  ms = std::clamp(ms, 0, tun::kMaxDelayMs);
  if (delay_.exchange(ms) == ms) return;
  ClearChannelQueue();
}

void CKqPlayChannel::ClearChannelQueue() {
  const int mode = mode_.exchange(kModePause);
  if (fifo_) fifo_->Clear();
  // Frames after the gap may build on ones just dropped, so PutFrame lets nothing in until a key
  // frame. Both flags are set before the old mode comes back.
  waitKey_ = true;
  resync_ = true;
  mode_ = mode;
}

void CKqPlayChannel::RequestClean() {
  // If the wait runs out, or the channel is stopped, clean_ stays 3 and the master thread serves
  // it on its next turn.
  clean_ = 3;
  WaitReal(tun::kCleanWaitMs, [this] { return clean_.load() != 3 || !Running(); });
}

void CKqPlayChannel::CleanQueues() {
  const bool normal = mode_.load() == kModeNormal;
  if (normal) PauseSound(true);
  // The channel queue goes first; the other way round, its old frames could flow into the emptied
  // sub-stream queues.
  ClearChannelQueue();
  RequestClean();
  // Lets the master thread leave its end state, so that a later end can post its message again.
  eof_ = 0;
  resync_ = true;
  if (normal) PauseSound(false);
}

void CKqPlayChannel::ShowVideo(bool on) {
  if (showVideo_.load() == on) return;
  if (on) {
    showVideo_ = true;
    waitKey_ = true;
    return;
  }
  // PutFrame now refuses sound as well as video; frames already queued are still taken by the
  // master thread.
  showVideo_ = false;
  if (auto player = Player()) player->Stop();
}

/* ---- sound ---- */

std::shared_ptr<CKqAudioPlayer> CKqPlayChannel::Player() const {
  std::lock_guard<std::mutex> lock(soundMu_);
  return player_;
}

void CKqPlayChannel::PauseSound(bool pause) {
  if (auto player = Player()) player->Pause(pause);
}

void CKqPlayChannel::HandAudio(const FifoEntry& e) {
  if (auto player = Player()) player->Put(e.data, e.size, e.timestamp);
}

bool CKqPlayChannel::SoundIsOpen() const { return Player() != nullptr; }

int CKqPlayChannel::SoundOn() {
  const int audio = audioIndex_.load();
  if (audio < 0) return -1;
  std::lock_guard<std::mutex> lock(soundMu_);
  if (!player_) {
    avmc_strminfo s{};
    // Takes streamsMu_ with soundMu_ held, so code that holds streamsMu_ must not call Player() or
    // anything else that locks soundMu_.
    GetStream(audio, &s);
    try {
      player_ = std::make_shared<CKqAudioPlayer>();
    } catch (...) {
      return -1;
    }
    // A configuration that fails is not reported: the player plays nothing until a later
    // one succeeds.
    player_->Configure(s.codec_id, s.sample_rate, s.sample_bits, s.channels);
    player_->SetVolume(volume_.load());
    if (mode_.load() != kModeNormal) player_->Pause(true);
  } else if (mode_.load() == kModeNormal) {
    player_->Pause(false);
  }
  return 0;
}

int CKqPlayChannel::SoundOff() {
  if (audioIndex_.load() < 0) return -1;
  std::shared_ptr<CKqAudioPlayer> player;
  {
    std::lock_guard<std::mutex> lock(soundMu_);
    player.swap(player_);
  }
  if (player) player->Stop();
  return 0;  // freed when the threads feeding it let go
}

void CKqPlayChannel::SetVolume(int volume) {
  // Only the low 16 bits count: 65536 gives 0, and -1 gives 65535, which is held to 100.
  const int v = std::min(volume & 0xFFFF, 100);
  volume_ = v;
  if (auto player = Player()) player->SetVolume(v);
}

/* ---- windows ---- */

int CKqPlayChannel::SetVideoWindow(int index, HWND window) {
  auto sub = SubStream(index);
  if (!sub || !window) return -1;
  if (sub->Window() == window) return 0;
  avmc_strminfo s{};
  GetStream(index, &s);
  sub->SetWindow(window, s.width, s.height);
  return 0;
}

int CKqPlayChannel::SetAllVideoWindows(int count, const HWND* windows) {
  // The indexes are gathered first because SetVideoWindow locks streamsMu_ itself.
  std::vector<int> video;
  {
    std::lock_guard<std::mutex> lock(streamsMu_);
    for (size_t i = 0; i < streams_.size(); ++i)
      if (streams_[i].codec_type == AVM_MEDIA_VIDEO) video.push_back(static_cast<int>(i));
  }
  // An empty entry leaves its stream without a window and the walk stays on it, so every
  // later stream meets the same empty entry.
  int at = 0, given = 0;
  for (int index : video) {
    if (at >= count) break;
    if (!windows[at]) continue;
    const int rc = SetVideoWindow(index, windows[at]);
    if (rc != 0) return rc;
    ++at;
    ++given;
  }
  return given;
}

int CKqPlayChannel::Zoom(HWND window, int index, int left, int top, int width, int height) {
  std::lock_guard<std::mutex> lock(zoomMu_);
  if (!window || width == 0 || height == 0) {
    zoomOn_ = false;
    zoomView_.reset();
    return 0;
  }
  // Off while the rectangle changes, so a failure below leaves the zoom off.
  zoomOn_ = false;
  avmc_strminfo s{};
  if (GetStream(index, &s) != 0) return AVM_ERR_ARG;
  // Percent of the picture size, held to 0 ... 100: left 50 and width 50 on 1920 give 960 and 960,
  // a right edge of 1920.
  auto pixels = [](int percent, int size) { return static_cast<int>(std::clamp(percent, 0, 100) * size * 0.01); };
  const int l = pixels(left, s.width), t = pixels(top, s.height);
  const int w = pixels(width, s.width), h = pixels(height, s.height);
  if (!zoomView_) {
    auto view = std::make_unique<CKqD3DView>();
    if (view->Open(window, s.width, s.height) != 0) return -1;
    zoomView_ = std::move(view);
    zoomWindow_ = window;
  }
  zoomView_->SetSourceRect(l, t, l + w, t + h);
  zoomIndex_ = index;
  zoomOn_ = true;
  return 0;
}

int CKqPlayChannel::Refresh(int index) {
  auto refresh = [this](const std::shared_ptr<CKqSubStream>& sub) {
    if (sub->View().Refresh() == D3D_OK) CallDraw(sub->Index(), sub->Window());
  };
  if (index != -1) {
    auto sub = SubStream(index);
    if (!sub || index >= StreamCount() || !sub->Window()) return -1;
    refresh(sub);
    return 0;
  }
  // Gathered under the lock and refreshed outside it, so a draw callback that asks the channel for
  // its streams does not deadlock.
  std::vector<std::shared_ptr<CKqSubStream>> all;
  {
    std::lock_guard<std::mutex> lock(streamsMu_);
    for (auto& s : subs_)
      if (s && s->Window()) all.push_back(s);
  }
  for (auto& s : all) refresh(s);
  return 0;
}

void CKqPlayChannel::CallDraw(int stream, HWND window) {
  if (!window || !Callbacks().draw) return;
  // The window's device context belongs to the window's thread: the callback runs there.
  auto call = [weak = weak_from_this(), stream, window] {
    // The task may run after the channel is gone, so it holds a weak pointer; the callbacks are
    // read again because they may have been switched off since.
    auto channel = weak.lock();
    if (!channel) return;
    const ChannelCallbacks cb = channel->Callbacks();
    if (!cb.draw) return;
    HDC dc = GetWindowDC(window);
    if (!dc) return;
    cb.draw(channel->Handle(), stream, dc, cb.drawUser);
    ReleaseDC(window, dc);
  };
  if (GetWindowThreadProcessId(window, nullptr) == win32::CurrentThreadId()) {
    call();
  } else {
    win32::PostTask(window, call);
  }
}

int CKqPlayChannel::CaptureJpeg(int index, int quality, const char* path) {
  if (!path || !*path || index < 0 || index >= StreamCount()) return -1;
  auto sub = SubStream(index);
  if (!sub || !sub->HasDecoder()) return -1;
  // SnapshotJpeg answers 1 for success, which becomes 0 here.
  return sub->Decoder()->SnapshotJpeg(quality, path) == 1 ? 0 : -1;
}

}  // namespace vidrosa
