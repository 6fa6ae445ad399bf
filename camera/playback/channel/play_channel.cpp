// The play channel's core: streams, start, stop and close, putting frames, the master
// thread with its pacing.
#include "camera/playback/channel/play_channel.h"

#include <cstdlib>
#include <cstring>

#include "camera/playback/channel/sub_stream.h"
#include "camera/playback/channel/thread_keep.h"
#include "camera/playback/tunables.h"
#include "platform/win32/message.h"
#include "platform/win32/systime.h"

namespace vidrosa {

namespace {

void JoinOrDetach(std::thread& t) {
  if (!t.joinable()) return;
  if (t.get_id() == std::this_thread::get_id()) {
    t.detach();  // a callback of this thread closed the channel
  } else {
    t.join();
  }
}

bool IsVideo(const avmc_strminfo& s) { return s.codec_type == AVM_MEDIA_VIDEO; }

}  // namespace

CKqPlayChannel::CKqPlayChannel(uint32_t kind) : kind_(kind) {}

CKqPlayChannel::~CKqPlayChannel() {
  Close();
  std::free(indexData_);
}

bool CKqPlayChannel::MakeQueue(int capacity) {
  try {
    fifo_ = std::make_unique<CKqFrameFifo>(capacity);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

int CKqPlayChannel::SetStreams(int n, const avmc_strminfo* info) {
  if (n <= 0 || !info) return -1;
  // Runs before streamsMu_ is taken, because TearDown locks that mutex itself and it is not
  // recursive.
  TearDown(true);
  std::lock_guard<std::mutex> lock(streamsMu_);
  auto undo = [this] {
    for (auto& s : subs_) s.reset();
    streams_.clear();
    extradata_.clear();
    audioIndex_ = -1;
    mainIndex_ = -1;
    return -1;
  };
  try {
    streams_.assign(info, info + n);
    // Sized once before the loop, so the data() pointers put into streams_ below stay valid.
    extradata_.assign(static_cast<size_t>(n), {});
    for (int i = 0; i < n; ++i) {
      avmc_strminfo& s = streams_[static_cast<size_t>(i)];
      // The channel's copy does not point into the caller's memory.
      if (s.extradata && s.extradata_size > 0) {
        extradata_[static_cast<size_t>(i)].assign(s.extradata, s.extradata + s.extradata_size);
        s.extradata = extradata_[static_cast<size_t>(i)].data();
      } else {
        s.extradata = nullptr;
        s.extradata_size = 0;
      }
      // With several streams of a type the last one wins: video, audio, video gives audioIndex_ 1
      // and mainIndex_ 2.
      if (s.codec_type == AVM_MEDIA_AUDIO) audioIndex_ = i;
      if (IsVideo(s)) mainIndex_ = i;
    }
    // Sub-streams have 32 slots; a video stream beyond them is never shown.
    for (int i = 0; i < n && i < kMaxSubStreams; ++i) {
      const avmc_strminfo& s = streams_[static_cast<size_t>(i)];
      if (IsVideo(s))
        subs_[static_cast<size_t>(i)] = std::make_shared<CKqSubStream>(this, i, s.codec_id, s.width, s.height);
    }
  } catch (const std::bad_alloc&) {
    return undo();
  }
  return 0;
}

int CKqPlayChannel::Start() {
  std::lock_guard<std::mutex> life(lifeMu_);
  {
    std::lock_guard<std::mutex> lock(streamsMu_);
    if (!fifo_ || streams_.empty()) return -1;
  }
  if (state_.load() == kRunning) {
    if (mode_.exchange(kModeNormal) != kModeNormal) resync_ = true;
    auto player = Player();
    const int audio = audioIndex_.load();
    if (player && audio >= 0) {
      avmc_strminfo s{};
      GetStream(audio, &s);
      player->Configure(s.codec_id, s.sample_rate, s.sample_bits, s.channels);
    }
    return 0;
  }
  // Has to come before kStarting, which Running() counts as running: an old thread that had not
  // yet seen the stop would carry on. Assigning to a std::thread that is still joinable would also
  // terminate the process.
  JoinThreads();  // threads of an earlier run end at their next check
  state_ = kStarting;
  {
    std::lock_guard<std::mutex> lock(streamsMu_);
    for (auto& s : subs_)
      if (s) s->StartThread();
  }
  if (delay_.load() <= 0 && IsPlaybackChannel(kind_)) delay_ = tun::kPlaybackDelayMs;
  mode_ = kModeNormal;
  // Taken before the master thread exists, so that thread reads clock_ without a lock; a later
  // SetPaceClock takes effect at the next start.
  clock_ = CurrentPaceClock();
  try {
    master_ = std::thread([this] {
      ThreadKeep keep;
      MasterThread();
    });
    if (kind_ == kKindFileChannel) {
      reader_ = std::thread([this] {
        ThreadKeep keep;
        ReaderThread();
      });
    }
  } catch (const std::system_error&) {
    state_ = kStopped;
    return -1;
  }
  while (state_.load() == kStarting) Sleep(1);
  return 0;
}

void CKqPlayChannel::Stop() { state_ = kStopped; }

void CKqPlayChannel::JoinThreads() {
  state_ = kStopped;
  JoinOrDetach(reader_);
  if (fifo_) fifo_->Wake();
  JoinOrDetach(master_);
}

void CKqPlayChannel::Close() { TearDown(false); }

bool CKqPlayChannel::OnOwnThread() {
  const std::thread::id me = std::this_thread::get_id();
  if (master_.get_id() == me || reader_.get_id() == me) return true;
  std::lock_guard<std::mutex> lock(streamsMu_);
  for (auto& s : subs_)
    if (s && s->OnItsThread()) return true;
  return false;
}

void CKqPlayChannel::TearDown(bool keepQueueAndCallbacks) {
  std::lock_guard<std::mutex> life(lifeMu_);
  // From a callback on one of the channel's threads (the closing call then drops the last
  // reference when it returns): that thread keeps the channel until it has returned.
  if (OnOwnThread()) ThreadKeep::Hold(weak_from_this().lock());
  state_ = kStopped;
  if (auto player = Player()) player->Stop();
  JoinThreads();
  if (file_ && !keepQueueAndCallbacks) {
    RecFileLib().close(file_);
    file_ = nullptr;
  }
  std::array<std::shared_ptr<CKqSubStream>, kMaxSubStreams> subs;
  {
    std::lock_guard<std::mutex> lock(streamsMu_);
    // Swapped out under the lock and stopped outside it, so other threads asking for a sub-stream
    // meanwhile get null instead of waiting for a decode thread to end.
    subs.swap(subs_);
  }
  for (auto& s : subs)
    if (s) s->StopThread();
  subs = {};
  {
    std::lock_guard<std::mutex> lock(soundMu_);
    player_.reset();
  }
  {
    std::lock_guard<std::mutex> lock(zoomMu_);
    zoomView_.reset();
    zoomOn_ = false;
    zoomIndex_ = -1;
    zoomWindow_ = nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(streamsMu_);
    streams_.clear();
    extradata_.clear();
  }
  audioIndex_ = -1;
  mainIndex_ = -1;
  if (!keepQueueAndCallbacks) {
    std::lock_guard<std::mutex> lock(callbackMu_);
    callbacks_ = ChannelCallbacks{};
  }
}

// Without copy, a return of 0 means the block is no longer the caller's: it is queued, or freed
// when it was sound and no player is open. On any other result the caller still owns it. With copy
// it stays the caller's throughout.
int CKqPlayChannel::PutFrame(bool copy, const avmc_avframe* f, bool wait) {
  if (!showVideo_.load() || !fifo_ || !f) return -1;
  if (f->stream_index < 0 || f->stream_index >= StreamCount()) return -1;
  // After a gap, frames are refused until a key frame of the main stream arrives; sound and key
  // frames of other streams do not end the wait. With mainIndex_ 0, a key frame on stream 1 gets
  // -1 and one on stream 0 goes through.
  if (waitKey_.load()) {
    if (f->frame_kind != AVM_FRAME_KEY || f->stream_index != mainIndex_.load()) return -1;
    waitKey_ = false;
  }
  if (f->frame_kind == AVM_FRAME_AUDIO && !SoundIsOpen()) {
    if (!copy) std::free(f->data);
    return 0;
  }
  FifoEntry e;
  e.data = f->data;
  e.size = f->size;
  e.stream = static_cast<uint8_t>(f->stream_index);
  e.media = static_cast<uint8_t>(f->media_type);
  e.kind = static_cast<uint8_t>(f->frame_kind);
  e.timestamp = f->timestamp;
  e.number = f->frame_number;
  while (fifo_->Put(copy, e) != 0) {
    if (!wait || !Running()) return AVM_ERR_TCPCONNECT;
    Sleep(1);
  }
  return 0;
}

int CKqPlayChannel::StreamCount() const {
  std::lock_guard<std::mutex> lock(streamsMu_);
  return static_cast<int>(streams_.size());
}

int CKqPlayChannel::VideoStreamCount() const {
  std::lock_guard<std::mutex> lock(streamsMu_);
  int n = 0;
  for (const auto& s : streams_) n += IsVideo(s) ? 1 : 0;
  return n;
}

int CKqPlayChannel::GetStream(int index, avmc_strminfo* out) const {
  std::lock_guard<std::mutex> lock(streamsMu_);
  if (!out || index < 0 || index >= static_cast<int>(streams_.size())) return -1;
  *out = streams_[static_cast<size_t>(index)];
  return 0;
}

std::shared_ptr<CKqSubStream> CKqPlayChannel::SubStream(int index) const {
  std::lock_guard<std::mutex> lock(streamsMu_);
  if (index < 0 || index >= kMaxSubStreams) return nullptr;
  return subs_[static_cast<size_t>(index)];
}

void CKqPlayChannel::FifoState(int* queued, int* free) const {
  const int count = fifo_ ? fifo_->Count() : 0;
  if (queued) *queued = count;
  // One place of the ring stays empty: capacity 100 with 40 frames queued gives 59 free.
  if (free) *free = fifo_ ? fifo_->Capacity() - 1 - count : 0;
}

int CKqPlayChannel::StreamQueued(int index) const {
  auto sub = SubStream(index);
  return sub ? sub->Queue().Count() : -1;
}

ChannelCallbacks CKqPlayChannel::Callbacks() const {
  std::lock_guard<std::mutex> lock(callbackMu_);
  // Handing out a copy lets the callbacks run without the lock, so one of them can call Register
  // without a deadlock.
  return callbacks_;
}

void CKqPlayChannel::RegisterEndMessage(HWND window, UINT message) {
  endWindow_ = window;
  endMessage_ = message;
}

void CKqPlayChannel::MasterThread() {
  resync_ = true;
  firstFrame_ = true;
  // This releases Start, which waits for the state to leave kStarting.
  state_ = kRunning;
  const bool live = kind_ == kKindLiveChannel;
  while (Running()) {
    // Looked at before the mode, so a clean request is served in pause too; setting clean_ back to
    // 0 releases RequestClean.
    if (clean_.load() == 3) {
      std::lock_guard<std::mutex> lock(streamsMu_);
      for (auto& s : subs_) {
        if (!s) continue;
        s->Queue().Clear();
        s->WaitForKey();
      }
      clean_ = 0;
    }
    const int mode = mode_.load();
    if (mode == kModePause || (mode == kModeStep && request_.load() != 1)) {
      Sleep(10);
      continue;
    }
    FifoEntry e;
    if (!fifo_->Take(&e, 10)) {
      int end = 1;
      // The exchange from 1 to 2 lets the end message go out once per end, and not before the
      // channel queue has run dry.
      if (eof_.compare_exchange_strong(end, 2)) {
        const HWND window = endWindow_.load();
        if (window) PostMessage(window, endMessage_.load(), reinterpret_cast<WPARAM>(handle_), 0);
      }
      if (eof_.load() != 0) {
        Sleep(10);
        continue;
      }
      const int delay = delay_.load();
      // A live queue that ran dry is filled again before play goes on: with a delay of 500 the
      // wait ends when the queue spans 500 ms, or when 500 plus the extra time has passed. The
      // reference is then taken anew, because the clock ran on.
      if (live && delay > 0 && mode != kModeKeyOnly) {
        const uint32_t start = clock_->Now();
        clock_->Wait(delay + tun::kLiveFillExtraMs, [&] {
          return !Running() || static_cast<int>(fifo_->Span()) >= delay ||
                 static_cast<int>(clock_->Now() - start) >= delay + tun::kLiveFillExtraMs;
        });
        resync_ = true;
      } else if (!live && (delay <= 0 || mode == kModeKeyOnly)) {
        // Playback with a delay keeps its reference over a dry queue, so pictures that come late
        // pass without a wait until they have caught up.
        resync_ = true;
      }
      continue;
    }
    if (mode == kModeKeyOnly && e.kind != AVM_FRAME_KEY) {
      std::free(e.data);
      continue;
    }
    const bool main = e.stream == mainIndex_.load() && e.kind != AVM_FRAME_AUDIO;
    if (main && mode == kModeStep) {
      // The step is spent before its picture goes to the decoder: a step asked for as soon as
      // the picture shows is the next one, not this one.
      int step = 1;
      // Exchanged only from 1, so a seek request (2) that came in meanwhile is not wiped out.
      request_.compare_exchange_strong(step, 0);
    }
    if (e.kind == AVM_FRAME_AUDIO) {
      HandAudio(e);
      std::free(e.data);
    } else if (auto sub = SubStream(e.stream)) {
      // A live channel must not stall: a full sub-stream queue costs this frame, and the
      // sub-stream is told to wait for a key frame, as later frames may build on the lost one.
      // Playback instead holds the master thread until there is room or the channel stops.
      if (live) {
        if (sub->Queue().Put(false, e) != 0) {
          std::free(e.data);
          sub->WaitForKey();
        }
      } else {
        bool handed = false;
        while (Running() && !(handed = sub->Queue().Put(false, e) == 0)) Sleep(1);
        if (!handed) std::free(e.data);
      }
    } else {
      std::free(e.data);
    }
    if (firstFrame_.exchange(false)) firstTs_ = e.timestamp;
    // Pacing comes after the hand-over, so the wait holds back the next frame rather than this
    // one. Other streams and sound share the queue and are slowed along with it.
    if (main && delay_.load() > 0 && mode != kModeStep) Pace(e);
    // Whole seconds since the first frame: a timestamp of 12500 with a first one of 5000 gives 7.
    currentTime_ = (e.timestamp - firstTs_.load()) / 1000u;
    currentFrame_ = e.number;
  }
}

void CKqPlayChannel::Pace(const FifoEntry& e) {
  const uint32_t now = clock_->Now();
  if (resync_.exchange(false)) {
    refClock_ = now;
    refTs_ = e.timestamp;
    return;
  }
  const int mode = mode_.load();
  int64_t wait = 0;
  if (mode == kModeNormal) {
    if (e.timestamp < refTs_ || now < refClock_) {
      resync_ = true;
      return;
    }
    if (kind_ == kKindLiveChannel) {
      const int64_t span = fifo_->Span();
      const int delay = delay_.load();
      // A backlog beyond the delay is played at once.
      if (span >= delay + tun::kLiveCatchUpMs) refTs_ += static_cast<uint32_t>(span - delay);
    }
    // Time due minus time passed: with reference 5000 at clock 1000, a timestamp of 5080 at clock
    // 1050 gives 80 - 50 = 30 ms. The signed cast keeps the result negative when refTs_ has just
    // moved past the timestamp, where an unsigned difference would be huge.
    wait = static_cast<int32_t>(e.timestamp - refTs_) - static_cast<int64_t>(static_cast<int32_t>(now - refClock_));
    if (wait >= tun::kResyncJumpMs) {
      resync_ = true;
      return;
    }
  } else if ((mode >= kModeSlow2 && mode <= kModeSlow16) || (mode >= kModeFast2 && mode <= kModeFast6)) {
    // Each picture is due one interval after the one before it: the reference moves to the
    // end of this wait (moving it to the start would let every second picture through at once).
    wait = interval_.load() - static_cast<int64_t>(now - refClock_);
    // With interval 80 and the reference at 1000, a picture at 1030 waits 50 and moves the
    // reference to 1080. One that then comes at 1200 is late, passes at once and sets 1200, so
    // lost time is not made up.
    refClock_ = now + static_cast<uint32_t>(wait > 0 ? wait : 0);
  } else if (mode == kModeKeyOnly) {
    wait = interval_.load();
  }
  // A stop ends the wait early, so JoinThreads is not held up by it.
  if (wait > 0) clock_->Wait(static_cast<int>(wait), [this] { return !Running(); });
}

}  // namespace vidrosa
