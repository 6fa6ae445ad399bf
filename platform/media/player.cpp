#include "platform/media/player.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
}

#include "platform/display/video.h"
#include "platform/media/codec_open.h"
#include "platform/media/convert.h"
#include "platform/media/errors.h"
#include "platform/media/live_lag.h"
#include "platform/win32/window.h"

namespace media {

namespace {

int64_t RealNowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool StartsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

bool IsRtsp(const std::string& url) { return StartsWith(url, "rtsp://") || StartsWith(url, "rtsps://"); }

bool IsNetwork(const std::string& url) { return url.find("://") != std::string::npos && !StartsWith(url, "file:"); }

// Received bytes in buckets of 100 ms of real time, for the speed over the last second.
class SpeedMeter {
 public:
  void Add(uint64_t bytes) {
    int64_t slot = RealNowUs() / 100000;
    Advance(slot);
    buckets_[static_cast<size_t>(slot % kSlots)] += bytes;
  }
  int PerSecond() {
    Advance(RealNowUs() / 100000);
    uint64_t sum = 0;
    for (uint64_t b : buckets_) sum += b;
    return static_cast<int>(std::min<uint64_t>(sum, INT32_MAX));
  }
  void Reset() {
    buckets_.fill(0);
    last_ = 0;
  }

 private:
  static constexpr int kSlots = tun::kSpeedWindowMs / 100;
  void Advance(int64_t slot) {
    if (last_ == 0 || slot - last_ >= kSlots) {
      buckets_.fill(0);
    } else {
      for (int64_t s = last_ + 1; s <= slot; ++s) buckets_[static_cast<size_t>(s % kSlots)] = 0;
    }
    last_ = std::max(last_, slot);
  }
  std::array<uint64_t, kSlots> buckets_{};
  int64_t last_ = 0;
};

// Every player's picture counts together (ProcessPictureStats).
std::atomic<uint64_t> g_decoded{0}, g_shown{0}, g_skipped{0}, g_fast{0}, g_damaged{0};

struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

}  // namespace

struct Player::Impl {
  explicit Impl(std::shared_ptr<Clock> c, AudioOutput* a)
      : clock(std::move(c)), audioOut(a), waiter(clock, &mu, &cv) {}

  std::shared_ptr<Clock> clock;
  AudioOutput* audioOut;  // null: the shared output, opened with the first sound
  mutable std::mutex mu;
  std::condition_variable cv;
  ClockWaiter waiter;

  // Settings (mu).
  PlayerEvents events;
  HWND hwnd = nullptr;
  int volume = 100;
  bool muted = false;

  // Open and Stop from several threads at once take turns: two callers joining one worker
  // would reap whatever thread took its place next, such as a frame thread of the next
  // source's decoder. The worker never takes this lock, so its turn may join the worker.
  std::mutex runMu;

  // The running source.
  std::thread worker;  // the handle (mu); joined outside mu
  std::atomic<bool> abort{false};  // ends blocking FFmpeg calls of the worker
  std::string url;
  OpenOptions opt;

  // Requests to the worker (mu).
  bool stopReq = false;
  bool paused = false;
  bool stepReq = false;
  bool showOne = false;      // show the next picture even though paused (after a seek, at start)
  int64_t seekReqUs = -1;    // position asked for
  double rate = 1.0;
  bool resync = true;        // the next paced picture restarts the pacing

  // What the worker reports (mu).
  PlayerState state = PlayerState::kIdle;
  PlayerError error = PlayerError::kNone;
  int64_t positionUs = 0;
  int64_t durationUs = 0;
  PlayerStats stats;
  SpeedMeter speed;
  std::unique_ptr<AudioStream> audio;

  // The last decoded picture and what draws it (renderMu).
  mutable std::mutex renderMu;
  FramePtr last;
  Scaler scaler;

  void StopWorker();
  void Run();
  bool Render(const AVFrame* frame);
};

// One run of the worker over one source.
class PlayerSession {
 public:
  explicit PlayerSession(Player::Impl& p) : p_(p), opt_(p.opt), url_(p.url) {}
  ~PlayerSession() {
    av_packet_free(&pkt_);
    av_frame_free(&frame_);
    avcodec_free_context(&video_);
    avcodec_free_context(&audio_);
    swr_free(&swr_);
    if (fc_) avformat_close_input(&fc_);
  }
  void Run();

 private:
  enum class Wait { kShow, kLate, kDrop };

  static int Interrupt(void* opaque) {
    auto* s = static_cast<PlayerSession*>(opaque);
    if (s->p_.abort.load()) return 1;
    if (s->deadlineUs_ > 0 && RealNowUs() > s->deadlineUs_) {
      s->deadlineHit_ = true;
      return 1;
    }
    return 0;
  }
  void Deadline(int ms) {
    deadlineHit_ = false;
    deadlineUs_ = ms > 0 ? RealNowUs() + int64_t(ms) * 1000 : 0;
  }

  int OpenInput(RtspTransport transport);
  bool Open();
  bool OpenDecoders();
  // Opens the decoder of stream i when the source has none of its kind yet; false when the
  // stream is not used.
  bool Adopt(unsigned i);
  bool TakeFirstPacket();
  void Fail(int rc);
  void Fail(PlayerError e);
  bool Stopping();
  bool Control();
  void DoSeek(int64_t targetUs);
  bool SeekFile(int64_t ts);
  bool KeySought();
  void SeekBack();
  bool ReadLoop();
  void Decode(AVCodecContext* ctx, const AVPacket* pkt, bool video);
  void OnVideo(AVFrame* f);
  void OnAudio(AVFrame* f);
  Wait WaitDue(int64_t ptsUs, bool video, int64_t* lateUs = nullptr);
  bool LiveDraw(int64_t ptsUs);
  int64_t FramePts(const AVFrame* f, const AVStream* st);
  void Ended();

  Player::Impl& p_;
  const OpenOptions opt_;
  const std::string url_;
  AVFormatContext* fc_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  int vIndex_ = -1, aIndex_ = -1;
  SwrContext* swr_ = nullptr;
  std::vector<float> pcm_;
  AVPacket* pkt_ = nullptr;
  AVFrame* frame_ = nullptr;
  int64_t deadlineUs_ = 0;
  bool deadlineHit_ = false;
  bool network_ = false;
  bool remotePaused_ = false;
  int64_t startUs_ = 0;        // the source's first timestamp
  int64_t seekTargetUs_ = -1;  // pictures before this are decoded, not shown
  bool keyWanted_ = false;     // after a seek in a file: video waits for a key frame at or before the target
  int64_t seekBackUs_ = 0;     // how far before the target the last try landed
  bool seekFloor_ = false;     // that try went back to the file's start
  int64_t refClockUs_ = 0, refPtsUs_ = 0;
  int64_t lastVideoPts_ = AV_NOPTS_VALUE;
  bool firstShown_ = false;
  bool held_ = false;  // pkt_ holds a packet read while opening
  bool jumpToKey_ = false;
  LiveLag lag_;
  // Streams that begin after the open (a live FLV source announces none) are taken up as they
  // come, the first of each kind.
  bool lateStreams_ = false;
  unsigned knownStreams_ = 0;  // streams seen so far
  int timeoutMs_ = tun::kDefaultTimeoutMs;
  int channels_ = 2;
};

int PlayerSession::OpenInput(RtspTransport transport) {
  fc_ = avformat_alloc_context();
  if (!fc_) return AVERROR(ENOMEM);
  fc_->interrupt_callback.callback = &PlayerSession::Interrupt;
  fc_->interrupt_callback.opaque = this;
  AVDictionary* o = nullptr;
  const std::string timeoutUs = std::to_string(int64_t(timeoutMs_) * 1000);
  const bool rtsp = IsRtsp(url_);
  if (rtsp) {
    av_dict_set(&o, "rtsp_transport", transport == RtspTransport::kTcp ? "tcp" : "udp", 0);
    av_dict_set(&o, "timeout", timeoutUs.c_str(), 0);
    av_dict_set(&o, "buffer_size", "2097152", 0);  // a key frame arrives in one burst
    av_dict_set_int(&o, "reorder_queue_size", tun::kRtpReorderPackets, 0);
  } else if (network_) {
    av_dict_set(&o, "rw_timeout", timeoutUs.c_str(), 0);
    // RTMP's start is a run of small commands, each waiting on the last: held back for the
    // server's delayed acknowledgement, they would cost tens of milliseconds apiece.
    if (StartsWith(url_, "rtmp://")) av_dict_set(&o, "tcp_nodelay", "1", 0);
  }
  if (opt_.live) {
    av_dict_set_int(&o, "probesize", opt_.fastStartup ? tun::kFastProbeBytes : tun::kProbeBytes, 0);
    av_dict_set_int(&o, "analyzeduration", opt_.fastStartup ? tun::kFastAnalyzeUs : tun::kAnalyzeUs, 0);
  }
  Deadline(timeoutMs_);
  int rc = avformat_open_input(&fc_, url_.c_str(), nullptr, &o);
  av_dict_free(&o);
  if (rc < 0) return rc;  // fc_ is freed
  // Over UDP with TCP to fall back on, packets must come soon or TCP is tried.
  const bool udpTrial = rtsp && transport == RtspTransport::kUdp && opt_.rtspTransport == RtspTransport::kAuto;
  Deadline(udpTrial ? std::min(timeoutMs_, tun::kUdpTrialMs) : timeoutMs_);
  // An RTSP description names every codec; probing packets on top only delays the first picture.
  bool described = rtsp && opt_.live && opt_.fastStartup && fc_->nb_streams > 0;
  for (unsigned i = 0; described && i < fc_->nb_streams; ++i)
    described = fc_->streams[i]->codecpar->codec_id != AV_CODEC_ID_NONE;
  // A live FLV source announces no streams: probing would read up to the probe limits (half a
  // second of stream, or more on a slow network) waiting for ones that may never come. The
  // first packet names its stream's codec, and its configuration came before it; later
  // streams are taken up when their first packet comes.
  const bool flv = !rtsp && opt_.live && opt_.fastStartup && fc_->iformat && (fc_->ctx_flags & AVFMTCTX_NOHEADER) &&
                   std::string(fc_->iformat->name).find("flv") != std::string::npos;
  if (flv && TakeFirstPacket()) {
    described = true;
    lateStreams_ = true;
  }
  if (!described) rc = avformat_find_stream_info(fc_, nullptr);
  if (rc >= 0 && udpTrial) {
    rc = av_read_frame(fc_, pkt_);
    held_ = rc >= 0;
  }
  if (rc < 0) avformat_close_input(&fc_);
  return rc;
}

// Reads the source's first packet into pkt_ (held for the read loop); true when it is pictures,
// or sound that is played, of a known codec, so probing can be left out.
bool PlayerSession::TakeFirstPacket() {
  if (av_read_frame(fc_, pkt_) < 0) return false;  // probing meets the same end and reports it
  held_ = true;
  const AVCodecParameters* par = fc_->streams[pkt_->stream_index]->codecpar;
  return (par->codec_type == AVMEDIA_TYPE_VIDEO || (par->codec_type == AVMEDIA_TYPE_AUDIO && opt_.audio)) &&
         par->codec_id != AV_CODEC_ID_NONE;
}

bool PlayerSession::Open() {
  network_ = IsNetwork(url_);
  timeoutMs_ = std::clamp(opt_.timeoutMs, tun::kMinTimeoutMs, tun::kMaxTimeoutMs);
  pkt_ = av_packet_alloc();
  frame_ = av_frame_alloc();
  if (!pkt_ || !frame_) {
    Fail(PlayerError::kOther);
    return false;
  }
  RtspTransport transport = opt_.rtspTransport == RtspTransport::kTcp ? RtspTransport::kTcp : RtspTransport::kUdp;
  int rc = OpenInput(transport);
  if (rc < 0 && IsRtsp(url_) && opt_.rtspTransport == RtspTransport::kAuto && !p_.abort.load()) {
    // UDP brought nothing, or the server takes no UDP: the same address over TCP.
    // Not when the server itself said no (refused, credentials, no such stream).
    PlayerError e = ErrorFromAv(rc, deadlineHit_);
    if (e == PlayerError::kTimeout || e == PlayerError::kOther || e == PlayerError::kUnsupported ||
        rc == AVERROR_HTTP_OTHER_4XX)  // 461: no such transport
      rc = OpenInput(RtspTransport::kTcp);
  }
  if (rc < 0) {
    Fail(rc);
    return false;
  }
  if (!OpenDecoders()) {
    Fail(PlayerError::kUnsupported);
    return false;
  }
  // Positions count from the first picture (sound may start a little earlier).
  startUs_ = fc_->start_time != AV_NOPTS_VALUE ? fc_->start_time : 0;
  if (vIndex_ >= 0 && fc_->streams[vIndex_]->start_time != AV_NOPTS_VALUE)
    startUs_ = av_rescale_q(fc_->streams[vIndex_]->start_time, fc_->streams[vIndex_]->time_base, AVRational{1, 1000000});
  std::lock_guard<std::mutex> lock(p_.mu);
  if (!opt_.live && fc_->duration > 0) p_.durationUs = fc_->duration;
  return true;
}

bool PlayerSession::OpenDecoders() {
  const int v = av_find_best_stream(fc_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (v >= 0) Adopt(static_cast<unsigned>(v));
  if (opt_.audio) {
    const int a = av_find_best_stream(fc_, AVMEDIA_TYPE_AUDIO, -1, vIndex_, nullptr, 0);
    if (a >= 0) Adopt(static_cast<unsigned>(a));
  }
  for (unsigned i = 0; i < fc_->nb_streams; ++i)
    if (static_cast<int>(i) != vIndex_ && static_cast<int>(i) != aIndex_) fc_->streams[i]->discard = AVDISCARD_ALL;
  knownStreams_ = fc_->nb_streams;
  return video_ || audio_;
}

bool PlayerSession::Adopt(unsigned i) {
  const AVCodecParameters* par = fc_->streams[i]->codecpar;
  if (par->codec_type == AVMEDIA_TYPE_VIDEO && !video_) {
    int threads = opt_.decoderThreads > 0 ? opt_.decoderThreads : (opt_.live ? 1 : 0);
    video_ = OpenDecoder(par, AV_CODEC_ID_NONE, nullptr, 0, threads, opt_.live);
    if (video_) vIndex_ = static_cast<int>(i);
    return video_ != nullptr;
  }
  if (par->codec_type == AVMEDIA_TYPE_AUDIO && opt_.audio && !audio_) {
    audio_ = OpenDecoder(par, AV_CODEC_ID_NONE, nullptr, 0, 1, false);
    if (audio_) aIndex_ = static_cast<int>(i);
    return audio_ != nullptr;
  }
  return false;
}

void PlayerSession::Fail(int rc) { Fail(ErrorFromAv(rc, deadlineHit_)); }

void PlayerSession::Fail(PlayerError e) {
  std::function<void(PlayerError)> cb;
  {
    std::lock_guard<std::mutex> lock(p_.mu);
    if (p_.stopReq) return;  // a stop, not a failure
    p_.state = PlayerState::kFailed;
    p_.error = e;
    cb = p_.events.failed;
  }
  if (cb) cb(e);
}

bool PlayerSession::Stopping() {
  std::lock_guard<std::mutex> lock(p_.mu);
  return p_.stopReq;
}

// Handles what was asked before the next packet; false when the worker is to end.
bool PlayerSession::Control() {
  std::unique_lock<std::mutex> lock(p_.mu);
  for (;;) {
    if (p_.stopReq) return false;
    if (p_.seekReqUs >= 0) {
      int64_t target = p_.seekReqUs;
      p_.seekReqUs = -1;
      lock.unlock();
      DoSeek(target);
      lock.lock();
      continue;
    }
    // A paused live source keeps being read (its server keeps sending); other sources wait.
    bool wait = p_.paused && !p_.stepReq && !p_.showOne && !opt_.live;
    if (!wait) break;
    if (network_ && !remotePaused_) {
      lock.unlock();
      av_read_pause(fc_);
      lock.lock();
      remotePaused_ = true;
      continue;
    }
    p_.cv.wait(lock);
    p_.resync = true;
  }
  if (remotePaused_) {
    remotePaused_ = false;
    lock.unlock();
    av_read_play(fc_);
  }
  return true;
}

bool PlayerSession::SeekFile(int64_t ts) {
  Deadline(network_ ? timeoutMs_ : 0);
  if (avformat_seek_file(fc_, -1, INT64_MIN, ts, ts, 0) < 0 && av_seek_frame(fc_, -1, ts, AVSEEK_FLAG_BACKWARD) < 0)
    return false;
  if (video_) avcodec_flush_buffers(video_);
  if (audio_) avcodec_flush_buffers(audio_);
  if (held_) av_packet_unref(pkt_);
  held_ = false;
  return true;
}

void PlayerSession::DoSeek(int64_t targetUs) {
  if (!SeekFile(startUs_ + targetUs)) return;
  seekTargetUs_ = targetUs;
  // Demuxers place a seek by decoding times, and a transport stream at any picture, not only a
  // key frame: decoded from there, a picture misses its references (B-frames even at the very
  // start, whose decoding times run ahead of the first picture's time). In a file the seek goes
  // back until it finds the key frame the target's picture needs.
  keyWanted_ = video_ && !network_;
  seekBackUs_ = 0;
  seekFloor_ = false;
  std::unique_lock<std::mutex> lock(p_.mu);
  if (p_.audio) p_.audio->Flush();
  p_.resync = true;
  if (p_.paused) p_.showOne = true;
  if (p_.state == PlayerState::kEnded) p_.state = p_.paused ? PlayerState::kPaused : PlayerState::kPlaying;
}

// Whether the video packet read after a seek starts the decoding; false when it is dropped.
bool PlayerSession::KeySought() {
  if (!keyWanted_) return true;
  const AVStream* st = fc_->streams[vIndex_];
  const int64_t pts = pkt_->pts != AV_NOPTS_VALUE ? pkt_->pts : pkt_->dts;
  const int64_t dts = pkt_->dts != AV_NOPTS_VALUE ? pkt_->dts : pkt_->pts;
  auto us = [&](int64_t t) {
    return t == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(t, st->time_base, AVRational{1, 1000000}) - startUs_;
  };
  const int64_t ptsUs = us(pts), dtsUs = us(dts);
  const bool key = (pkt_->flags & AV_PKT_FLAG_KEY) != 0;
  // From the file's start there is nothing earlier to go back to: it plays as it stands.
  if (seekFloor_ || (key && (ptsUs == AV_NOPTS_VALUE || ptsUs <= seekTargetUs_ + 20000))) {
    keyWanted_ = false;
    return true;
  }
  // A key frame after the target, or pictures past it, and the landing was too late.
  if (key || (dtsUs != AV_NOPTS_VALUE && dtsUs > seekTargetUs_)) SeekBack();
  return false;
}

// Tries again further before the target: twice as far each time, at last from the file's start.
void PlayerSession::SeekBack() {
  seekBackUs_ = seekBackUs_ > 0 ? seekBackUs_ * 2 : tun::kSeekBackUs;
  const int64_t first = fc_->start_time != AV_NOPTS_VALUE ? std::min(fc_->start_time, startUs_) : startUs_;
  int64_t ts = startUs_ + seekTargetUs_ - seekBackUs_;
  if (ts <= first) {
    ts = first - tun::kSeekBackUs;  // before the first decoding time too
    seekFloor_ = true;
  }
  if (!SeekFile(ts)) seekFloor_ = true;  // play on from where it is
}

int64_t PlayerSession::FramePts(const AVFrame* f, const AVStream* st) {
  int64_t ts = f->best_effort_timestamp;
  if (ts == AV_NOPTS_VALUE) ts = f->pts;
  if (ts == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
  return av_rescale_q(ts, st->time_base, AVRational{1, 1000000}) - startUs_;
}

// Waits until the frame at ptsUs is due. kLate: a file's picture that is already too late.
PlayerSession::Wait PlayerSession::WaitDue(int64_t ptsUs, bool video, int64_t* lateUs) {
  std::unique_lock<std::mutex> lock(p_.mu);
  if (lateUs) *lateUs = 0;
  for (;;) {
    if (p_.stopReq || p_.seekReqUs >= 0) return Wait::kDrop;
    if (p_.paused) {
      if (p_.showOne || p_.stepReq) return video ? Wait::kShow : Wait::kDrop;
      if (opt_.live) return Wait::kDrop;  // read on, show nothing
      p_.cv.wait(lock);
      p_.resync = true;
      continue;
    }
    if (ptsUs == AV_NOPTS_VALUE || (opt_.live && opt_.bufferMs <= 0)) return Wait::kShow;
    if (!video && p_.rate != 1.0) return Wait::kDrop;
    const int64_t now = p_.clock->NowUs();
    const double rate = opt_.live ? 1.0 : p_.rate;
    if (p_.resync) {
      if (!video && vIndex_ >= 0) return Wait::kShow;  // pictures set the pace; sound before them plays at once
      p_.resync = false;
      refClockUs_ = now + (opt_.live && !opt_.fastStartup ? int64_t(opt_.bufferMs) * 1000 : 0);
      refPtsUs_ = ptsUs;
    }
    const int64_t due = refClockUs_ + static_cast<int64_t>(static_cast<double>(ptsUs - refPtsUs_) / rate);
    if (due - now > tun::kResyncUs || refPtsUs_ - ptsUs > tun::kResyncUs) {
      p_.resync = true;  // the timestamps jumped
      continue;
    }
    // Sound goes to the output's queue ahead of its time: the device plays it in order, so
    // only its start has to be on time.
    const int64_t wake = video ? due : due - tun::kAudioLeadUs;
    if (now >= wake) {
      if (lateUs) *lateUs = now - due;
      if (opt_.live) {
        if (now - due > int64_t(opt_.bufferMs) * 1000) p_.resync = true;  // fell behind: catch up
        return Wait::kShow;
      }
      if (video) return now - due > tun::kLateUs ? Wait::kLate : Wait::kShow;
      return now - due > tun::kAudioLateUs ? Wait::kLate : Wait::kShow;
    }
    p_.clock->WaitUntil(lock, p_.cv, wake, [this] { return p_.stopReq || p_.seekReqUs >= 0 || p_.paused || p_.resync; });
  }
}

// A live source follows its lag (LiveLag): without the deblocking filter while behind, to the
// next key frame when far behind, and while behind not every picture is drawn.
bool PlayerSession::LiveDraw(int64_t ptsUs) {
  if (ptsUs == AV_NOPTS_VALUE) return true;
  const LiveLag::Step s = lag_.Picture(p_.clock->NowUs(), ptsUs);
  video_->skip_loop_filter = s.fast ? AVDISCARD_ALL : AVDISCARD_DEFAULT;
  if (s.jumpToKey) jumpToKey_ = true;
  return s.draw;
}

void PlayerSession::OnVideo(AVFrame* f) {
  int64_t pts = FramePts(f, fc_->streams[vIndex_]);
  if (pts == AV_NOPTS_VALUE && lastVideoPts_ != AV_NOPTS_VALUE) pts = lastVideoPts_ + 40000;
  lastVideoPts_ = pts;
  // With one decoder thread a picture comes out of the packet just sent, so the filter's
  // setting now is the one it was decoded with.
  const bool fast = video_->skip_loop_filter == AVDISCARD_ALL;
  const bool damaged = f->decode_error_flags != 0 || (f->flags & AV_FRAME_FLAG_CORRUPT);
  {
    std::lock_guard<std::mutex> lock(p_.mu);
    ++p_.stats.framesDecoded;
    if (fast) ++p_.stats.framesFast;
    if (damaged) ++p_.stats.framesDamaged;
  }
  g_decoded.fetch_add(1, std::memory_order_relaxed);
  if (fast) g_fast.fetch_add(1, std::memory_order_relaxed);
  if (damaged) g_damaged.fetch_add(1, std::memory_order_relaxed);
  if (seekTargetUs_ >= 0 && pts != AV_NOPTS_VALUE && pts + 20000 < seekTargetUs_) return;  // before the target
  seekTargetUs_ = -1;
  Wait w = WaitDue(pts, true);
  if (w == Wait::kDrop) return;
  if (opt_.live && w == Wait::kShow && !LiveDraw(pts)) w = Wait::kLate;
  bool drawn = false;
  {
    std::lock_guard<std::mutex> lock(p_.renderMu);
    if (!p_.last) p_.last.reset(av_frame_alloc());
    av_frame_unref(p_.last.get());
    av_frame_ref(p_.last.get(), f);
    if (w == Wait::kShow) drawn = p_.Render(f);
  }
  std::function<void(int, int)> first;
  std::function<void(int64_t)> shown;
  int64_t positionMs = 0;
  {
    std::lock_guard<std::mutex> lock(p_.mu);
    if (w == Wait::kLate) ++p_.stats.framesSkipped;
    if (drawn) ++p_.stats.framesShown;
    if (w == Wait::kLate) g_skipped.fetch_add(1, std::memory_order_relaxed);
    if (drawn) g_shown.fetch_add(1, std::memory_order_relaxed);
    if (pts != AV_NOPTS_VALUE) p_.positionUs = std::max<int64_t>(pts, 0);
    if (p_.stepReq) p_.stepReq = false;
    if (p_.showOne) p_.showOne = false;
    if (p_.state == PlayerState::kOpening) p_.state = p_.paused ? PlayerState::kPaused : PlayerState::kPlaying;
    if (!firstShown_) {
      firstShown_ = true;
      first = p_.events.firstPicture;
    }
    if (w == Wait::kShow) shown = p_.events.picture;
    positionMs = p_.positionUs / 1000;
  }
  if (first) first(f->width, f->height);
  if (shown) shown(positionMs);
}

void PlayerSession::OnAudio(AVFrame* f) {
  if (!swr_) {
    AVChannelLayout out;
    int channels = f->ch_layout.nb_channels;
    av_channel_layout_default(&out, channels >= 1 && channels <= 8 ? channels : 2);
    int rc = swr_alloc_set_opts2(&swr_, &out, AV_SAMPLE_FMT_FLT, f->sample_rate, &f->ch_layout,
                                 static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
    AudioFormat fmt;
    fmt.rate = f->sample_rate;
    fmt.channels = out.nb_channels;
    fmt.format = SampleFormat::kF32;
    av_channel_layout_uninit(&out);
    if (rc < 0 || swr_init(swr_) < 0) {
      swr_free(&swr_);
      aIndex_ = -1;  // sound this pipeline cannot convert: play without it
      return;
    }
    AudioOutput& output = p_.audioOut ? *p_.audioOut : AudioOutput::Shared();
    std::unique_ptr<AudioStream> stream = output.Open(fmt);
    std::lock_guard<std::mutex> lock(p_.mu);
    p_.audio = std::move(stream);
    if (p_.audio) {
      p_.audio->SetVolume(p_.volume);
      p_.audio->SetMute(p_.muted);
    }
    channels_ = fmt.channels;
  }
  int64_t pts = FramePts(f, fc_->streams[aIndex_]);
  if (seekTargetUs_ >= 0 && pts != AV_NOPTS_VALUE && pts < seekTargetUs_) return;
  int64_t lateUs = 0;
  Wait w = WaitDue(pts, false, &lateUs);
  if (w == Wait::kDrop) return;
  int out = swr_get_out_samples(swr_, f->nb_samples);
  if (out <= 0) return;
  pcm_.resize(static_cast<size_t>(out) * channels_);
  uint8_t* dst = reinterpret_cast<uint8_t*>(pcm_.data());
  int got = swr_convert(swr_, &dst, out, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
  if (got <= 0) return;
  std::lock_guard<std::mutex> lock(p_.mu);
  if (p_.audio) {
    bool starved = p_.audio->QueuedFrames() == 0;
    if (starved && w == Wait::kLate) return;  // too late to be heard with its pictures
    if (starved && lateUs < 0) {
      // The queue ran dry: keep the sound's start on time with silence in front of it.
      std::vector<float> gap(static_cast<size_t>(-lateUs * f->sample_rate / 1000000) * channels_, 0.0f);
      if (!gap.empty()) p_.audio->Write(gap.data(), gap.size() / channels_);
    }
    p_.audio->Write(pcm_.data(), static_cast<size_t>(got));
  }
  if (vIndex_ < 0 && pts != AV_NOPTS_VALUE) p_.positionUs = std::max<int64_t>(pts, 0);
  if (vIndex_ < 0 && p_.state == PlayerState::kOpening) p_.state = p_.paused ? PlayerState::kPaused : PlayerState::kPlaying;
}

void PlayerSession::Decode(AVCodecContext* ctx, const AVPacket* pkt, bool video) {
  if (avcodec_send_packet(ctx, pkt) < 0 && pkt) return;  // damaged data: the next unit decodes as usual
  while (avcodec_receive_frame(ctx, frame_) >= 0) {
    if (video) {
      OnVideo(frame_);
    } else if (aIndex_ >= 0) {
      OnAudio(frame_);
    }
    av_frame_unref(frame_);
    if (Stopping()) return;
  }
}

void PlayerSession::Ended() {
  std::function<void()> cb;
  {
    std::lock_guard<std::mutex> lock(p_.mu);
    if (p_.stopReq) return;
    p_.state = PlayerState::kEnded;
    if (p_.durationUs > 0) p_.positionUs = p_.durationUs;
    cb = p_.events.ended;
  }
  if (cb) cb();
  // An ended file waits: a seek plays it again, a stop ends the worker.
  std::unique_lock<std::mutex> lock(p_.mu);
  p_.cv.wait(lock, [this] { return p_.stopReq || p_.seekReqUs >= 0; });
}

bool PlayerSession::ReadLoop() {
  for (;;) {
    if (!Control()) return false;
    int rc = 0;
    if (held_) {
      held_ = false;
    } else {
      Deadline(network_ ? timeoutMs_ : 0);
      rc = av_read_frame(fc_, pkt_);
    }
    if (rc < 0) {
      if (Stopping()) return false;
      if (rc == AVERROR_EOF && keyWanted_ && !seekFloor_) {
        SeekBack();  // the seek landed after the file's last key frame
        continue;
      }
      if (rc == AVERROR_EOF && !opt_.live && !deadlineHit_) {
        if (video_) Decode(video_, nullptr, true);
        if (audio_ && aIndex_ >= 0) Decode(audio_, nullptr, false);
        if (video_) avcodec_flush_buffers(video_);
        if (audio_) avcodec_flush_buffers(audio_);
        Ended();
        continue;
      }
      // Once playing, a network source that breaks off in any other way has lost its connection.
      PlayerError e = rc == AVERROR_EOF ? PlayerError::kLost : ErrorFromAv(rc, deadlineHit_);
      if (e == PlayerError::kOther && network_) e = PlayerError::kLost;
      Fail(e);
      return false;
    }
    {
      std::lock_guard<std::mutex> lock(p_.mu);
      p_.stats.bytes += static_cast<uint64_t>(pkt_->size);
      p_.speed.Add(static_cast<uint64_t>(pkt_->size));
    }
    if (lateStreams_ && static_cast<unsigned>(pkt_->stream_index) >= knownStreams_) {
      for (; knownStreams_ < fc_->nb_streams; ++knownStreams_) {
        if (!Adopt(knownStreams_)) fc_->streams[knownStreams_]->discard = AVDISCARD_ALL;
      }
    }
    if (keyWanted_ && pkt_->stream_index != vIndex_) {
      av_packet_unref(pkt_);  // read again after the key frame is found, or before the target
      continue;
    }
    if (pkt_->stream_index == vIndex_ && video_) {
      if (!KeySought()) {
        av_packet_unref(pkt_);
        continue;
      }
      if (jumpToKey_ && !(pkt_->flags & AV_PKT_FLAG_KEY)) {
        av_packet_unref(pkt_);
        continue;
      }
      if (jumpToKey_) {
        jumpToKey_ = false;
        avcodec_flush_buffers(video_);
      }
      Decode(video_, pkt_, true);
    } else if (pkt_->stream_index == aIndex_ && audio_) {
      Decode(audio_, pkt_, false);
    }
    av_packet_unref(pkt_);
  }
}

void PlayerSession::Run() {
  if (!Open()) return;
  ReadLoop();
}

bool Player::Impl::Render(const AVFrame* frame) {
  HWND target;
  {
    std::lock_guard<std::mutex> lock(mu);
    target = hwnd;
  }
  if (!target) return false;
  RECT rc{};
  if (!GetClientRect(target, &rc)) return false;
  int w = rc.right - rc.left, h = rc.bottom - rc.top;
  if (w <= 0 || h <= 0 || w > display::VideoSurface::kMaxSide || h > display::VideoSurface::kMaxSide) return false;
  auto surface = display::VideoSurfaceFor(target);
  if (!surface) return false;
  if (!display::PresentsYuv()) {
    // Every picture shown is converted anyway: here, scaled straight into the surface's buffer.
    return surface->Draw(w, h, [&](uint8_t* bgrx, int rowBytes) {
      uint8_t* dst[4] = {bgrx, nullptr, nullptr, nullptr};
      int stride[4] = {rowBytes, 0, 0, 0};
      return scaler.Convert(frame, AV_PIX_FMT_BGR0, w, h, dst, stride);
    });
  }
  // The display takes the decoder's planes. A cell as large as the picture shows the decoded
  // frame itself, enlarged by the display; a smaller one gets it scaled down, so the display
  // moves no more than the cell shows.
  if (frame->format == AV_PIX_FMT_YUV420P && w >= frame->width && h >= frame->height) {
    AVFrame* ref = av_frame_clone(frame);
    if (!ref) return false;
    std::shared_ptr<const void> lent(ref, [](const void* f) {
      AVFrame* owned = static_cast<AVFrame*>(const_cast<void*>(f));
      av_frame_free(&owned);
    });
    const uint8_t* const planes[3] = {ref->data[0], ref->data[1], ref->data[2]};
    const int strides[3] = {ref->linesize[0], ref->linesize[1], ref->linesize[2]};
    return surface->PutI420(w, h, ref->width, ref->height, planes, strides, std::move(lent));
  }
  return surface->DrawI420(w, h, [&](uint8_t* const planes[3], const int strides[3]) {
    uint8_t* dst[4] = {planes[0], planes[1], planes[2], nullptr};
    int stride[4] = {strides[0], strides[1], strides[2], 0};
    return scaler.Convert(frame, AV_PIX_FMT_YUV420P, w, h, dst, stride);
  });
}

void Player::Impl::Run() {
  PlayerSession session(*this);
  session.Run();
}

// Called in a turn of runMu.
void Player::Impl::StopWorker() {
  std::thread ending;
  {
    std::lock_guard<std::mutex> lock(mu);
    stopReq = true;
    ending.swap(worker);
  }
  abort = true;
  cv.notify_all();
  if (ending.joinable()) ending.join();
  std::lock_guard<std::mutex> lock(mu);
  stopReq = false;
  abort = false;
  if (audio) {
    stats.audioPlayed = audio->PlayedFrames();
    stats.audioAudible = audio->AudibleFrames();
  }
  audio.reset();
}

Player::Player(std::shared_ptr<Clock> clock, AudioOutput* audio)
    : impl_(std::make_unique<Impl>(clock ? std::move(clock) : SystemClock(), audio)) {}

Player::~Player() { Stop(); }

void Player::SetEvents(PlayerEvents events) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->events = std::move(events);
}

void Player::SetWindow(HWND hwnd) {
  HWND old;
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    old = impl_->hwnd;
    impl_->hwnd = hwnd;
  }
  if (old && old != hwnd) {
    if (auto s = display::FindVideoSurface(old)) s->Clear();
  }
  if (hwnd) Redraw();
}

HWND Player::Window() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->hwnd;
}

bool Player::Open(const std::string& url, const OpenOptions& options) {
  if (url.empty()) return false;
  std::lock_guard<std::mutex> turn(impl_->runMu);
  impl_->StopWorker();
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->url = url;
    impl_->opt = options;
    impl_->paused = options.startPaused;
    impl_->showOne = options.startPaused;
    impl_->stepReq = false;
    impl_->seekReqUs = -1;
    impl_->rate = 1.0;
    impl_->resync = true;
    impl_->state = PlayerState::kOpening;
    impl_->error = PlayerError::kNone;
    impl_->positionUs = 0;
    impl_->durationUs = 0;
    impl_->stats = PlayerStats();
    impl_->speed.Reset();
    impl_->worker = std::thread([this] { impl_->Run(); });
  }
  return true;
}

void Player::Stop() {
  std::lock_guard<std::mutex> turn(impl_->runMu);
  impl_->StopWorker();
  HWND hwnd;
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->state = PlayerState::kIdle;
    impl_->speed.Reset();
    hwnd = impl_->hwnd;
  }
  {
    std::lock_guard<std::mutex> lock(impl_->renderMu);
    impl_->last.reset();
  }
  if (hwnd) {
    if (auto s = display::FindVideoSurface(hwnd)) s->Clear();
  }
}

void Player::Pause() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->paused = true;
  if (impl_->state == PlayerState::kPlaying) impl_->state = PlayerState::kPaused;
  impl_->cv.notify_all();
}

void Player::Resume() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->paused = false;
  impl_->showOne = false;
  impl_->resync = true;
  if (impl_->state == PlayerState::kPaused) impl_->state = PlayerState::kPlaying;
  impl_->cv.notify_all();
}

bool Player::Seek(int64_t ms) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (impl_->opt.live || ms < 0 || !impl_->worker.joinable() || impl_->state == PlayerState::kFailed) return false;
  impl_->seekReqUs = ms * 1000;
  impl_->cv.notify_all();
  return true;
}

bool Player::SetRate(double rate) {
  if (!(rate >= 1.0 / 16 && rate <= 16.0)) return false;
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (impl_->opt.live && impl_->worker.joinable()) return false;
  if (impl_->rate != rate) {
    impl_->rate = rate;
    impl_->resync = true;
    if (impl_->audio) impl_->audio->Flush();
    impl_->cv.notify_all();
  }
  return true;
}

double Player::Rate() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->rate;
}

void Player::Step() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  if (!impl_->paused) return;
  impl_->stepReq = true;
  impl_->cv.notify_all();
}

void Player::SetVolume(int percent) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->volume = std::clamp(percent, 0, 100);
  if (impl_->audio) impl_->audio->SetVolume(impl_->volume);
}

int Player::Volume() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->volume;
}

void Player::SetMute(bool mute) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->muted = mute;
  if (impl_->audio) impl_->audio->SetMute(mute);
}

bool Player::Muted() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->muted;
}

bool Player::Snapshot(const std::string& path, ImageFormat format, int quality) const {
  FramePtr copy(av_frame_alloc());
  {
    std::lock_guard<std::mutex> lock(impl_->renderMu);
    if (!impl_->last || !copy || av_frame_ref(copy.get(), impl_->last.get()) < 0) return false;
  }
  const int w = copy->width, h = copy->height;
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  uint8_t* dst[4] = {rgb.data(), nullptr, nullptr, nullptr};
  int stride[4] = {w * 3, 0, 0, 0};
  Scaler scaler;
  if (!scaler.Convert(copy.get(), AV_PIX_FMT_RGB24, w, h, dst, stride)) return false;
  return SaveRgbImage(rgb.data(), w, h, w * 3, path, format, quality);
}

void Player::Redraw() {
  std::lock_guard<std::mutex> lock(impl_->renderMu);
  if (impl_->last) impl_->Render(impl_->last.get());
}

PlayerState Player::State() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->state;
}

PlayerError Player::Error() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->error;
}

int Player::BytesPerSecond() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->speed.PerSecond();
}

int64_t Player::PositionMs() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->positionUs / 1000;
}

int64_t Player::DurationMs() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->durationUs / 1000;
}

// The size of the last picture itself: it is kept before the picture can be seen, so whoever
// sees it may ask for its size at once, and it goes when the player stops.
void Player::VideoSize(int* width, int* height) const {
  std::lock_guard<std::mutex> lock(impl_->renderMu);
  if (width) *width = impl_->last ? impl_->last->width : 0;
  if (height) *height = impl_->last ? impl_->last->height : 0;
}

PlayerStats Player::Stats() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  PlayerStats s = impl_->stats;
  if (impl_->audio) {
    s.audioPlayed = impl_->audio->PlayedFrames();
    s.audioAudible = impl_->audio->AudibleFrames();
  }
  return s;
}

PlayerStats ProcessPictureStats() {
  PlayerStats s;
  s.framesDecoded = g_decoded.load(std::memory_order_relaxed);
  s.framesShown = g_shown.load(std::memory_order_relaxed);
  s.framesSkipped = g_skipped.load(std::memory_order_relaxed);
  s.framesFast = g_fast.load(std::memory_order_relaxed);
  s.framesDamaged = g_damaged.load(std::memory_order_relaxed);
  return s;
}

}  // namespace media
