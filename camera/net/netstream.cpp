/*
 * Carries a camera's frames from the stream library to the play channel, the recorder and the
 * caller's data callback, and turns the caller's controls into calls on both libraries. Open reads
 * the stream list, EnsureChannel makes the channel, and Start sets the frames going; they arrive
 * at OnFrame, which passes them to LiveFrame or RecordedFrame. Callers' threads and the receive
 * thread share the object, so the channel pointer and the flags are atomic, and separate mutexes
 * guard the channel with the stream list, the callbacks and the recorder. Open must succeed before
 * Start, while the channel may be made before or after it.
 */
#include "camera/net/netstream.h"

#include <chrono>
#include <new>
#include <condition_variable>

#include "camera/net/audio_codec.h"
#include "camera/net/recorder.h"
#include "camera/net/tunables.h"
#include "camera/playback/vidrosa.h"

namespace quorvane {

namespace {

bool IsStreamKind(uint32_t k) { return k == kKindLive || k == kKindVod; }
bool IsLiveKind(uint32_t k) { return k == kKindLive; }
bool IsVodKind(uint32_t k) { return k == kKindVod; }

// The seek's wait for the camera's first frame after it.
std::mutex g_seek_mutex;
// One pair serves every stream, so a wake-up may belong to another stream's seek: a waiter checks
// its own seek_waiting_ again before it goes on.
std::condition_variable g_seek_cv;

}  // namespace

// The shared pointer keeps the stream alive while the caller holds it, so the destructor runs only
// after the last holder lets go.
std::shared_ptr<CKqNetStream> FindStream(long h) {
  return Handles().FindAs<CKqNetStream>(FromHandle(h), IsStreamKind);
}
std::shared_ptr<CKqNetStream> FindLive(long h) { return Handles().FindAs<CKqNetStream>(FromHandle(h), IsLiveKind); }
std::shared_ptr<CKqNetStream> FindVod(long h) { return Handles().FindAs<CKqNetStream>(FromHandle(h), IsVodKind); }

CKqNetStream::CKqNetStream(uint32_t kind) : kind_(kind) {}

CKqNetStream::~CKqNetStream() {
  // The channel stops first: a recorded frame blocked on its full queue is let go, so the
  // receive thread can end when the stream stops.
  void* ch = channel_.load();
  if (ch != nullptr) KqPSDK_Chn_Stop(ch);
  if (stream_ != nullptr) libavmc_stream_stop(stream_);
  // Closed after the stream has stopped, since a frame still being handled may be using the
  // channel until then.
  if (ch != nullptr) KqPSDK_Chn_Close(ch);
  StopRecording();
}

int CKqNetStream::StartRecording(int format, const char* path) {
  if (!live() || stream_ == nullptr) return AVM_ERR_HANDLE;
  std::lock_guard<std::mutex> lock(recorder_mutex_);
  // The running recording ends first, so a failure below leaves no recording rather than the old
  // one.
  recorder_.reset();
  std::unique_ptr<Recorder> r(new (std::nothrow) Recorder(format));
  if (!r) return AVM_ERR_NOMEM;
  std::vector<avmc_strminfo> streams;
  {
    // LiveFrame may be filling in a sound format at this moment, so the list is copied under its
    // lock.
    std::lock_guard<std::mutex> info(channel_mutex_);
    streams = streams_;
  }
  if (r->Start(streams, path) != 0) return AVM_FAIL;
  recorder_ = std::move(r);
  return 0;
}

int CKqNetStream::SwitchRecording(const char* path) {
  std::lock_guard<std::mutex> lock(recorder_mutex_);
  if (!recorder_) return AVM_FAIL;
  recorder_->Switch(path);
  return 0;
}

int CKqNetStream::RecordingState(uint64_t* bytes, uint32_t* seconds) {
  std::lock_guard<std::mutex> lock(recorder_mutex_);
  if (!recorder_) return AVM_FAIL;
  return recorder_->State(bytes, seconds);
}

int CKqNetStream::StopRecording() {
  std::unique_ptr<Recorder> r;
  {
    std::lock_guard<std::mutex> lock(recorder_mutex_);
    if (!recorder_) return AVM_FAIL;
    // Only the move happens under the lock. The file is ended outside it, so the receive thread,
    // which takes the same lock for live frames, is not held up.
    r = std::move(recorder_);
  }
  r.reset();  // ends the file; no frame can reach it any more
  return 0;
}

int CKqNetStream::Open(int protocol, const avmc_stream_param& in) {
  // The parameters are copied so that the callbacks and the user value can be replaced. The
  // library hands this raw pointer back with its callbacks, which is why the destructor has to
  // stop the stream before the object goes.
  avmc_stream_param p = in;
  p.event_cb = live() ? &CKqNetStream::OnEvent : nullptr;
  p.frame_cb = &CKqNetStream::OnFrame;
  p.user_value = this;
  int rc = live() ? libavmc_stream_live_single(&stream_, protocol, &p) : libavmc_stream_vod(&stream_, protocol, &p);
  if (rc != 0) {
    // Null again, so the destructor does not stop a stream that never opened.
    stream_ = nullptr;
    return rc;
  }
  const int n = libavmc_stream_stream_nb(stream_);
  bool read = n >= 0;
  for (int i = 0; read && i < n; ++i) {
    avmc_strminfo info{};
    if (libavmc_stream_getstrminfo(stream_, i, &info) != 0) {
      read = false;
      break;
    }
    // The list grows nowhere else, so count() stays fixed once frames flow and is read without the
    // lock.
    streams_.push_back(info);
    if (first_video_ < 0 && info.codec_type == AVM_MEDIA_VIDEO) first_video_ = i;
  }
  if (!read) {
    libavmc_stream_stop(stream_);
    stream_ = nullptr;
    return AVM_FAIL;
  }
  return 0;
}

bool CKqNetStream::Info(int index, avmc_strminfo* out) {
  if (index < 0 || index >= count()) return false;
  std::lock_guard<std::mutex> lock(channel_mutex_);  // the sound's format may be learnt meanwhile
  *out = streams_[static_cast<size_t>(index)];
  return true;
}

int CKqNetStream::EnsureChannel() {
  std::lock_guard<std::mutex> lock(channel_mutex_);
  if (channel_.load() != nullptr) return 0;
  KQPSDK_HANDLE ch = nullptr;
  int rc = KqPSDK_Chn_LiveOpen(&ch, tun::kChannelSlotsPerStream * count(), live() ? 1 : 0);
  if (rc != 0) return rc;
  KqNSDK_DecFrameCallback dec;
  void* dec_user;
  KqNSDK_DrawDCCallback draw;
  void* draw_user;
  {
    // Copied under their own lock, which is let go before the channel is called. A callback set
    // meanwhile is not lost: its setter stores it first, then waits for channel_mutex_ and
    // registers it on the finished channel.
    std::lock_guard<std::mutex> cb(callback_mutex_);
    dec = dec_cb_;
    dec_user = dec_user_;
    draw = draw_cb_;
    draw_user = draw_user_;
  }
  KqPSDK_Chn_RegGetDecFrame(ch, dec, dec_user);
  rc = KqPSDK_Chn_SetStream(ch, count(), streams_.data());
  if (rc != 0) {
    KqPSDK_Chn_Close(ch);
    return rc;
  }
  // A window set after the stream started gets a channel that runs at once; otherwise its
  // frames would pile up in a channel nothing ever starts.
  if (started_.load()) {
    if (draw != nullptr) KqPSDK_Chn_RegDrawDC(ch, draw, draw_user);
    KqPSDK_Chn_Start(ch);
  }
  // Published last: the receive thread reads the pointer without the mutex and must not meet a
  // channel that has no streams yet.
  channel_.store(ch);
  return 0;
}

int CKqNetStream::Start() {
  if (stream_ == nullptr) return AVM_FAIL;
  {
    std::lock_guard<std::mutex> lock(channel_mutex_);
    void* ch = channel_.load();
    if (ch != nullptr) {
      KqNSDK_DrawDCCallback draw;
      void* draw_user;
      {
        std::lock_guard<std::mutex> cb(callback_mutex_);
        draw = draw_cb_;
        draw_user = draw_user_;
      }
      if (draw != nullptr) KqPSDK_Chn_RegDrawDC(ch, draw, draw_user);
      KqPSDK_Chn_Start(ch);
    }
    // Set under the mutex so that Start and EnsureChannel cannot miss each other: a channel made
    // earlier is started above, one made later finds the flag and is started there.
    started_.store(true);
  }
  return libavmc_stream_start(stream_);
}

void CKqNetStream::ShowVideo(bool on) {
  // The wait is set before the video is shown, or a frame between the two stores could reach the
  // channel without a key frame before it. Switching on what is already on begins no new wait.
  if (on && !show_.load()) wait_key_.store(true);
  show_.store(on);
}

int CKqNetStream::Pause(bool on) {
  if (stream_ == nullptr || !live()) return AVM_FAIL;
  if (paused_.load() == on) return 0;
  int rc = libavmc_stream_pause(stream_, on ? 1 : 0);
  if (rc == 0) {
    // What the camera sends after a resume may continue a group of pictures whose key
    // frame was never seen: every video stream starts again at its next key frame.
    if (!on) waiting_mask_.store(0xffffffffu);
    // Changed only on success, so a failed call can be repeated and is not taken for already done.
    paused_.store(on);
  }
  return rc;
}

int CKqNetStream::Seek(int time) {
  void* ch = channel_.load();
  if (stream_ == nullptr || ch == nullptr) return AVM_ERR_HANDLE;
  KqPSDK_Chn_CleanFifo(ch);
  // Raised before the request, as the camera's mark may arrive before the call returns. Raised
  // later, it would wipe out that answer and the wait would run its full time.
  seek_waiting_.store(true);
  int rc = libavmc_stream_vod_seektime(stream_, time);
  if (rc == 0) {
    std::unique_lock<std::mutex> lock(g_seek_mutex);
    // Running out of time is no error: the position is still set below and rc stays 0.
    g_seek_cv.wait_for(lock, std::chrono::milliseconds(tun::kSeekWaitMs), [this] { return !seek_waiting_.load(); });
    lock.unlock();
    KqPSDK_Chn_SetCurTime(ch, time);
    const int mode = KqPSDK_Chn_GetCurPlayMode(ch);
    if (mode == 1 || mode == 2) KqPSDK_Chn_Step(ch);
  }
  seek_waiting_.store(false);
  return rc;
}

void CKqNetStream::SetDataCallback(KqNSDK_DataCallback cb, void* user) {
  std::lock_guard<std::mutex> lock(callback_mutex_);
  data_cb_ = cb;
  data_user_ = user;
}

void CKqNetStream::SetRelinkCallback(KqNSDK_RelinkCallback cb, void* user) {
  std::lock_guard<std::mutex> lock(callback_mutex_);
  relink_cb_ = cb;
  relink_user_ = user;
}

void CKqNetStream::SetDecFrameCallback(KqNSDK_DecFrameCallback cb, void* user) {
  {
    std::lock_guard<std::mutex> lock(callback_mutex_);
    dec_cb_ = cb;
    dec_user_ = user;
  }
  std::lock_guard<std::mutex> lock(channel_mutex_);
  if (void* ch = channel_.load()) KqPSDK_Chn_RegGetDecFrame(ch, cb, user);
}

void CKqNetStream::SetDrawCallback(KqNSDK_DrawDCCallback cb, void* user) {
  {
    std::lock_guard<std::mutex> lock(callback_mutex_);
    draw_cb_ = cb;
    draw_user_ = user;
  }
  std::lock_guard<std::mutex> lock(channel_mutex_);
  if (void* ch = channel_.load()) KqPSDK_Chn_RegDrawDC(ch, cb, user);
}

int CKqNetStream::OnEvent(avmc_stream*, int event, void* user) {
  auto* self = static_cast<CKqNetStream*>(user);
  KqNSDK_RelinkCallback cb;
  void* cb_user;
  {
    std::lock_guard<std::mutex> lock(self->callback_mutex_);
    cb = self->relink_cb_;
    cb_user = self->relink_user_;
  }
  if (cb == nullptr) return 0;
  // An exception must not run through the stream library; the answer is then 0, the same as
  // without a callback.
  try {
    return cb(self->handle_, event, cb_user);
  } catch (...) {
    return 0;
  }
}

void CKqNetStream::OnFrame(avmc_stream*, void* user, const avmc_avframe* frame) {
  auto* self = static_cast<CKqNetStream*>(user);
  if (frame == nullptr) return;
  try {
    if (self->live())
      self->LiveFrame(*frame);
    else
      self->RecordedFrame(*frame);
  } catch (...) {
  }
}

// Holds everything, sound included, back from the channel until a key frame of the first video
// stream comes. That key frame itself passes; one of another video stream does not end the wait.
bool CKqNetStream::PassKeyWait(const avmc_avframe& frame) {
  if (!wait_key_.load()) return true;
  if (frame.media_type == AVM_MEDIA_VIDEO && frame.stream_index == first_video_ && frame.frame_kind == AVM_FRAME_KEY) {
    wait_key_.store(false);
    return true;
  }
  return false;
}

void CKqNetStream::DeliverData(const avmc_avframe& frame) {
  KqNSDK_DataCallback cb;
  void* cb_user;
  {
    std::lock_guard<std::mutex> lock(callback_mutex_);
    cb = data_cb_;
    cb_user = data_user_;
  }
  // Called without the lock, so the callback may set another callback without a deadlock.
  if (cb != nullptr) cb(handle_, &frame, cb_user);
}

void CKqNetStream::LiveFrame(const avmc_avframe& frame) {
  // The index comes off the wire: a frame naming no stream of the list is dropped before it
  // indexes anything.
  const int idx = frame.stream_index;
  if (idx < 0 || idx >= count() || idx >= 32) return;
  if (frame.media_type == AVM_MEDIA_AUDIO) {
    avmc_strminfo& info = streams_[static_cast<size_t>(idx)];
    // A rate of 0 means the format is not known yet. It is read from the frame itself; when that
    // yields no rate, the next sound frame is tried.
    if (info.sample_rate == 0 && (info.codec_id == AVM_CODEC_MP3 || info.codec_id == AVM_CODEC_AAC) &&
        frame.data != nullptr && frame.size > 0 && AudioCodecs().info != nullptr) {
      int rate = 0, bits = 0, channels = 0, bit_rate = 0;
      AudioCodecs().info(info.codec_id, frame.data, frame.size, &rate, &bits, &channels, &bit_rate);
      if (rate > 0) {
        std::lock_guard<std::mutex> lock(channel_mutex_);
        info.sample_bits = bits;
        info.channels = channels;
        info.bit_rate = bit_rate;
        info.sample_rate = rate;
      }
    }
  }
  // One bit a stream, hence the limit of 32 above: stream 2 has the bit value 4.
  const uint32_t bit = 1u << (static_cast<uint32_t>(idx) & 31);
  // A frame dropped here reaches neither the channel, the recorder nor the data callback.
  if (frame.media_type == AVM_MEDIA_VIDEO && (waiting_mask_.load() & bit) != 0 && frame.frame_kind != AVM_FRAME_KEY)
    return;
  waiting_mask_.fetch_and(~bit);
  void* ch = channel_.load();
  if (ch != nullptr && show_.load() && PassKeyWait(frame)) KqPSDK_Chn_PutData(ch, 1, &frame, 0);
  {
    // The recorder gets the frame even when the video is hidden or the channel still waits for its
    // key frame.
    std::lock_guard<std::mutex> lock(recorder_mutex_);
    if (recorder_) recorder_->Frame(frame);
  }
  DeliverData(frame);
}

void CKqNetStream::RecordedFrame(const avmc_avframe& frame) {
  void* ch = channel_.load();
  if (frame.size == 0) {
    // The camera's mark of the first frame after a seek.
    if (ch != nullptr) {
      // What is queued still belongs to the old position. The timestamp is divided down to the
      // seconds Seek also uses: 12500 sets the channel to 12.
      KqPSDK_Chn_CleanFifo(ch);
      const int mode = KqPSDK_Chn_GetCurPlayMode(ch);
      if (mode == 1 || mode == 2) KqPSDK_Chn_Step(ch);
      KqPSDK_Chn_SetCurTime(ch, static_cast<int>(frame.timestamp / 1000));
    }
    {
      // Cleared under the mutex: otherwise the flag could change between the waiter's check and
      // its sleep, and the wake-up would be lost.
      std::lock_guard<std::mutex> lock(g_seek_mutex);
      seek_waiting_.store(false);
    }
    g_seek_cv.notify_all();
    return;
  }
  const int idx = frame.stream_index;
  if (idx < 0 || idx >= count() || idx >= 32) return;
  // Blocks while the channel's queue is full, so a recording is read only as fast as it plays.
  if (ch != nullptr && show_.load() && PassKeyWait(frame)) KqPSDK_Chn_PutData(ch, 1, &frame, 1);
  DeliverData(frame);
}

}  // namespace quorvane
