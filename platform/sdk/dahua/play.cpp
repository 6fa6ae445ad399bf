// Live view and playback by time: the device's real media through platform/media into the
// program's windows. A playback keeps its own clock of the time played (paused, at a rate), so
// positions follow the recordings' times even where a recording's media is shorter than the
// recording (it plays in a loop over it); every second the SDK's thread reports the position,
// hands the recording's bytes to the data callback, and moves on to the next recording.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/devsim/transfer.h"
#include "platform/media/player.h"
#include "platform/sdk/dahua/dhnetsdk.h"
#include "platform/sdk/dahua/recordings.h"
#include "platform/sdk/dahua/sdk_state.h"
#include "platform/sdk/dahua/tunables.h"

using namespace dhsdk;

namespace {

using Clock = std::chrono::steady_clock;

// One recording's part of a playback, in seconds of the device's clock.
struct Segment {
  // The file is opened twice over: by the player for the picture, and by DataDueLocked to read the
  // bytes for the data callback.
  std::string media;
  // The recording's own bounds, not clipped: offsets into the media and shares of its bytes are
  // measured from here, while start and end decide which segment is shown.
  int64_t recordingStart = 0;
  int64_t recordingEnd = 0;
  int64_t start = 0;  // clipped to the playback's time
  int64_t end = 0;
  int64_t mediaMs = 0;  // the media's length once the player knew it
};

// The table holds one reference and a running call takes another, so a play removed from the table
// lives until the last call using it returns.
struct Play {
  LLONG handle = 0;
  LLONG login = 0;
  std::string device;
  bool live = true;
  media::Player player;

  // Halt and Report both take this lock and callbackMu: Report holds callbackMu while it takes mu,
  // so code that holds mu must not wait for callbackMu.
  std::mutex mu;  // everything below
  bool stopped = false;
  std::string source;  // live
  media::OpenOptions options;
  std::vector<Segment> segments;  // playback
  int64_t begin = 0;
  int64_t finish = 0;
  int current = -1;  // the segment shown, -1 between recordings
  int64_t baseMs = 0;  // time played when `since` was taken
  Clock::time_point since;
  bool paused = false;
  double rate = 1.0;
  // Freezes the clock at baseMs and ends the chain of ticks; a seek clears it and starts both
  // again.
  bool ended = false;
  // The pending Tick, or 0 when none waits; Halt takes it from here to cancel it.
  TaskId tick = 0;
  int64_t dataSent = 0;  // bytes of the current segment's media handed to the data callback
  fDownLoadPosCallBack position = nullptr;
  LDWORD positionUser = 0;
  fDataCallBack data = nullptr;
  LDWORD dataUser = 0;

  std::mutex callbackMu;  // held while a callback of this play runs

  // The caller holds mu. Time since `since` counts at the present rate: with baseMs 10000 and rate
  // 2, 3 seconds later this gives 10000 + 3000 * 2 = 16000.
  int64_t PlayedMsLocked() const {
    if (paused || ended) return baseMs;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
    return baseMs + static_cast<int64_t>(static_cast<double>(ms) * rate);
  }
  // Folds the time played so far into baseMs under the old rate and pause state, so it must run
  // before either changes. After 4 s at rate 1 and then 3 s at rate 2 the result is 4000 + 6000 =
  // 10000 ms; without the fold all 7 s would count double, as 14000.
  void RestartClockLocked() {
    baseMs = PlayedMsLocked();
    since = Clock::now();
  }
};

struct Plays {
  std::mutex mu;
  std::map<LLONG, std::shared_ptr<Play>> table;
};

// Never deleted, so the SDK's thread can still look plays up while the process destroys its
// statics.
Plays& P() {
  static Plays* plays = new Plays();
  return *plays;
}

// A handle of the other kind counts as unknown, so pausing a live view ends in NET_INVALID_HANDLE.
// The returned pointer keeps the play alive after the table's lock is released.
std::shared_ptr<Play> Find(LLONG handle, bool live) {
  std::lock_guard<std::mutex> lock(P().mu);
  auto it = P().table.find(handle);
  if (it == P().table.end() || it->second->live != live) return nullptr;
  return it->second;
}

std::shared_ptr<Play> FindAny(LLONG handle) {
  std::lock_guard<std::mutex> lock(P().mu);
  auto it = P().table.find(handle);
  return it == P().table.end() ? nullptr : it->second;
}

bool IsStream(const std::string& source) { return source.find("://") != std::string::npos; }

void OnMediaEnded(LLONG handle);

// The player of a play, its ended event handed to the SDK's thread (a player's events must not
// wait for the thread that stops it).
void PreparePlayer(Play* p, HWND window) {
  // The event captures the handle, not the play: it may run after the play has left the table, and
  // OnMediaEnded then finds nothing and returns.
  const LLONG handle = p->handle;
  media::PlayerEvents events;
  events.ended = [handle] { Post([handle] { OnMediaEnded(handle); }); };
  p->player.SetEvents(events);
  p->player.SetWindow(window);
  // A play starts silent; CLIENT_SetVolume raises it.
  p->player.SetVolume(0);
}

// The handle is set before the play becomes visible in the table. CountPlays takes the SDK state's
// lock inside the table's lock, so code that holds the state's lock must not come back for the
// table.
std::shared_ptr<Play> Register(std::shared_ptr<Play> p) {
  p->handle = NewHandle();
  std::lock_guard<std::mutex> lock(P().mu);
  P().table[p->handle] = p;
  CountPlays(1);
  return p;
}

// Ends a play: no callback of it runs afterwards (unless the caller is that callback), and its
// window loses the picture.
void Halt(const std::shared_ptr<Play>& p) {
  TaskId tick = 0;
  {
    // The flag goes up before the tick is cancelled: a Tick that holds mu first leaves its new
    // task id here to cancel, and one that comes later sees stopped and schedules nothing.
    std::lock_guard<std::mutex> lock(p->mu);
    p->stopped = true;
    tick = p->tick;
    p->tick = 0;
  }
  if (tick) Cancel(tick);
  // On the SDK's thread this may be a callback stopping its own play. Report then already holds
  // callbackMu further up the same stack, and locking it again would hang the thread.
  if (!OnSdkThread()) {
    std::lock_guard<std::mutex> wait(p->callbackMu);  // a callback running now ends first
  }
  p->player.Stop();
}

// Finding and erasing under one lock lets just one of two simultaneous stops get the play. The
// caller then owns ending it with Halt.
bool Remove(LLONG handle, bool live, std::shared_ptr<Play>* out) {
  std::lock_guard<std::mutex> lock(P().mu);
  auto it = P().table.find(handle);
  if (it == P().table.end() || it->second->live != live) return false;
  *out = it->second;
  P().table.erase(it);
  CountPlays(-1);
  return true;
}

// ---- live -----------------------------------------------------------------------------------

void OpenLive(Play* p) {
  // Serves both the first opening and the reopening when the media ends. The check under mu keeps
  // an ended event that was already queued from reopening a play after Halt marked it stopped.
  std::lock_guard<std::mutex> lock(p->mu);
  if (!p->stopped) p->player.Open(p->source, p->options);
}

// ---- playback -------------------------------------------------------------------------------

int SegmentAt(const Play& p, int64_t t) {
  // Ends are exclusive, so with segments 100-160 and 160-200 the second 160 belongs to the later
  // one. Where segments overlap the earlier index wins; a time in a gap gives -1.
  for (size_t i = 0; i < p.segments.size(); ++i) {
    if (p.segments[i].start <= t && t < p.segments[i].end) return static_cast<int>(i);
  }
  return -1;
}

int64_t MediaSize(const std::string& media) { return std::max<int64_t>(0, devsim::MediaFileSize(media)); }

// Shows what belongs at `played` ms: the segment's media at its offset, or the last picture
// held between recordings.
void ShowLocked(Play* p, int64_t playedMs) {
  const int64_t t = p->begin + playedMs / 1000;
  const int index = SegmentAt(*p, t);
  if (index < 0) {
    // With -1 here, the first tick that reaches the next recording sees a different index and
    // opens it.
    p->current = -1;
    p->player.Pause();
    return;
  }
  const Segment& s = p->segments[static_cast<size_t>(index)];
  // Milliseconds from the recording's true start. With begin 1000, recordingStart 940 and 5000 ms
  // played, the offset is 60 * 1000 + 5000 = 65000; media of 20000 ms then wraps it to 5000. Until
  // the length is known the offset is used unwrapped.
  int64_t offsetMs = (p->begin - s.recordingStart) * 1000 + playedMs;
  if (s.mediaMs > 0) offsetMs %= s.mediaMs;
  // A move inside the segment already shown keeps the media open. The pause state and rate are
  // handed over again with newly opened media, so a seek while paused does not set it running.
  if (index != p->current) {
    media::OpenOptions o = p->options;
    o.startPaused = p->paused;
    p->player.Open(s.media, o);
    p->player.SetRate(p->rate);
    p->current = index;
  }
  if (offsetMs > 0) p->player.Seek(offsetMs);
  const int64_t span = std::max<int64_t>(1, s.recordingEnd - s.recordingStart);
  // The data callback continues from the new position, in proportion to the recording's time: 900
  // s into a 3600 s recording with 7200000 bytes of media starts at byte 1800000. The span is at
  // least 1 to keep the division defined.
  p->dataSent = MediaSize(s.media) * std::min(span, t - s.recordingStart) / span;
  // Also needed within the same segment: at the end of the playback Tick pauses the player but
  // leaves current as it was, so a seek back must set it running.
  if (!p->paused) p->player.Resume();
}

void ScheduleTickLocked(Play* p);

// The recording's bytes up to where it is played, to the data callback.
std::vector<char> DataDueLocked(Play* p, int64_t t) {
  std::vector<char> bytes;
  // Between recordings no media is current, so there is nothing to read and no valid index into
  // segments.
  if (!p->data || p->current < 0) return bytes;
  const Segment& s = p->segments[static_cast<size_t>(p->current)];
  const int64_t span = std::max<int64_t>(1, s.recordingEnd - s.recordingStart);
  const int64_t due = MediaSize(s.media) * std::min(span, std::max<int64_t>(0, t - s.recordingStart)) / span;
  // At most kMaxDataPerTick bytes go out at once. What is left over stays between dataSent and the
  // next tick's due amount, and follows then.
  const int64_t n = std::min(due - p->dataSent, tun::kMaxDataPerTick);
  if (n <= 0) return bytes;
  std::ifstream in(s.media, std::ios::binary);
  in.seekg(p->dataSent);
  bytes.resize(static_cast<size_t>(n));
  // A failed or short read delivers nothing and leaves dataSent alone, so the next tick tries
  // again from the same byte.
  if (!in.read(bytes.data(), n)) return {};
  p->dataSent += n;
  return bytes;
}

// One report to the program, unless the play was stopped meanwhile.
void Report(const std::shared_ptr<Play>& p, DWORD total, DWORD played, std::vector<char> bytes) {
  // Held through both callbacks, so that Halt on another thread can wait until they have returned.
  std::lock_guard<std::mutex> callback(p->callbackMu);
  fDownLoadPosCallBack position = nullptr;
  fDataCallBack data = nullptr;
  LDWORD positionUser = 0, dataUser = 0;
  {
    // The callbacks are copied and mu is released before they run, so the program may pause, seek
    // or stop this play from inside one.
    std::lock_guard<std::mutex> lock(p->mu);
    if (p->stopped) return;
    position = p->position;
    positionUser = p->positionUser;
    data = p->data;
    dataUser = p->dataUser;
  }
  if (data && !bytes.empty()) {
    // The buffer belongs to this call and is freed when Report returns; the program must copy what
    // it wants to keep.
    data(p->handle, 0, reinterpret_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), dataUser);
  }
  if (position) position(p->handle, total, played, positionUser);
}

void Tick(LLONG handle) {
  // The task carries a handle, so a tick that was already taken off the queue when its play was
  // removed ends here.
  std::shared_ptr<Play> p = Find(handle, false);
  if (!p) return;
  DWORD total = 0, played = 0;
  std::vector<char> bytes;
  {
    std::lock_guard<std::mutex> lock(p->mu);
    p->tick = 0;
    if (p->stopped || p->ended) return;
    const int64_t totalMs = (p->finish - p->begin) * 1000;
    const int64_t playedMs = p->PlayedMsLocked();
    total = static_cast<DWORD>(p->finish - p->begin);
    if (playedMs >= totalMs) {
      // The clock is pinned to the exact total, since a tick usually comes a little late. No
      // further tick is scheduled, and DH_PLAY_END goes out in place of the seconds played.
      p->baseMs = totalMs;
      p->ended = true;
      p->player.Pause();
      played = DH_PLAY_END;
    } else {
      const int64_t t = p->begin + playedMs / 1000;
      // The length is stored before ShowLocked may change current, so it lands on the segment
      // whose media the player has open.
      if (p->current >= 0 && p->player.DurationMs() > 0) {
        p->segments[static_cast<size_t>(p->current)].mediaMs = p->player.DurationMs();
      }
      // The media is touched just when the segment changes, into a recording or into a gap.
      // Otherwise it runs on by itself, without a seek every tick.
      if (SegmentAt(*p, t) != p->current) ShowLocked(p.get(), playedMs);
      bytes = DataDueLocked(p.get(), t);
      played = static_cast<DWORD>(playedMs / 1000);
      ScheduleTickLocked(p.get());
    }
  }
  // Called after mu is released, because Report takes callbackMu first and then mu.
  Report(p, total, played, std::move(bytes));
}

void ScheduleTickLocked(Play* p) {
  const LLONG handle = p->handle;
  // The next tick is timed from now, so ticks may drift, but positions come from the play's clock
  // and do not. Ticks go on during a pause and report the same second again.
  p->tick = PostAt(Clock::now() + std::chrono::milliseconds(tun::kPositionTickMs), [handle] { Tick(handle); });
}

void OnMediaEnded(LLONG handle) {
  std::shared_ptr<Play> p = FindAny(handle);
  if (!p) return;
  // Live media that ends is opened again from its source, which is what makes a file loop.
  if (p->live) return OpenLive(p.get());
  // A recording's media shorter than the recording starts again until the recording's time is
  // played; the tick moves on to the next recording.
  std::lock_guard<std::mutex> lock(p->mu);
  // The event was queued and may be late: the play may have stopped, reached its end or entered a
  // gap meanwhile.
  if (p->stopped || p->ended || p->current < 0) return;
  Segment& s = p->segments[static_cast<size_t>(p->current)];
  if (p->player.DurationMs() > 0) s.mediaMs = p->player.DurationMs();
  // Starts the same segment over; current and dataSent stay as they are, because the bytes follow
  // the recording's time and not the number of loops.
  media::OpenOptions o = p->options;
  o.startPaused = p->paused;
  p->player.Open(s.media, o);
  p->player.SetRate(p->rate);
}

LLONG StartPlayback(LLONG login, int channel, const NET_TIME* start, const NET_TIME* stop, HWND window,
                    fDownLoadPosCallBack position, LDWORD positionUser, fDataCallBack data, LDWORD dataUser,
                    int waitMs, Trace* trace) {
  devsim::DateTime from, to;
  // An empty span is refused along with a reversed one, as from must be earlier than to.
  if (!start || !stop || !ToDateTime(*start, &from) || !ToDateTime(*stop, &to) || !(from < to)) {
    Fail(NET_ILLEGAL_PARAM);
    return 0;
  }
  trace->Detail("channel=" + std::to_string(channel) + " from=" + devsim::Format(from) + " to=" + devsim::Format(to));
  auto p = std::make_shared<Play>();
  p->live = false;
  const int64_t lo = devsim::ToSeconds(from), hi = devsim::ToSeconds(to);
  const bool ok = UseDevice(login, waitMs, [&](devsim::Device& d) {
    if (channel < 0 || channel >= ChannelCount(d)) return devsim::Status::kNoChannel;
    for (const devsim::Recording* r : RecordingsIn(d, channel, from, to, DH_RECORD_ALL)) {
      // A recording without media becomes a gap in the playback, or is left out if it lies at
      // either edge.
      if (r->media.empty()) continue;
      Segment s;
      s.media = r->media;
      s.recordingStart = devsim::ToSeconds(r->start);
      s.recordingEnd = devsim::ToSeconds(r->end);
      // Asked for 10:00-11:00, a recording of 9:50-10:20 gives a segment of 10:00-10:20. Its
      // recordingStart stays 9:50, so its media is entered at the offset for ten minutes.
      s.start = std::max(lo, s.recordingStart);
      s.end = std::min(hi, s.recordingEnd);
      if (s.start < s.end) p->segments.push_back(s);
    }
    // No segment ends the call with NET_NO_RECORD_FOUND, which also makes front() and back() below
    // valid.
    return p->segments.empty() ? devsim::Status::kNoSuchFile : devsim::Status::kOk;
  }, trace);
  if (!ok) return 0;
  Login l;
  FindLogin(login, &l);
  p->login = login;
  p->device = l.key;
  // Position 0 is the first picture there is, not the time asked for: asked from 10:00 with a
  // first recording at 10:05, seconds played and seek offsets count from 10:05.
  p->begin = p->segments.front().start;
  p->finish = p->segments.back().end;
  p->position = position;
  p->positionUser = positionUser;
  p->data = data;
  p->dataUser = dataUser;
  p->options.timeoutMs = tun::kOpenTimeoutMs;
  // Register comes first because PreparePlayer captures the handle it assigns.
  Register(p);
  PreparePlayer(p.get(), window);
  {
    std::lock_guard<std::mutex> lock(p->mu);
    // The clock starts here, so the wait for the device's answer does not count as time played.
    p->since = Clock::now();
    ShowLocked(p.get(), 0);
    ScheduleTickLocked(p.get());
  }
  trace->Detail("channel=" + std::to_string(channel) + " handle=" + std::to_string(p->handle));
  Ok();
  return p->handle;
}

// Applies fn to a running playback under its lock.
BOOL Control(const char* function, LLONG handle, const std::function<DWORD(Play*)>& fn) {
  Trace trace(function);
  trace.Detail("handle=" + std::to_string(handle));
  if (!Ready()) return FALSE;
  std::shared_ptr<Play> p = Find(handle, false);
  if (!p) return Fail(NET_INVALID_HANDLE);
  trace.Device(p->device);
  std::lock_guard<std::mutex> lock(p->mu);
  // LoginEnded leaves halted plays in the table, so their handles are still known but can no
  // longer be controlled.
  if (p->stopped) return Fail(NET_NETWORK_ERROR);
  // fn runs with mu held: it must not lock mu itself or call Halt or Report, which do.
  const DWORD error = fn(p.get());
  return error == NET_NOERROR ? Ok() : Fail(error);
}

DWORD SetRateLocked(Play* p, double rate) {
  // Checked before anything changes, so a refused rate leaves the playback running as it was.
  if (rate < tun::kMinRate || rate > tun::kMaxRate) return NET_ILLEGAL_PARAM;
  p->RestartClockLocked();
  p->rate = rate;
  p->player.SetRate(rate);
  return NET_NOERROR;
}

// ---- both -----------------------------------------------------------------------------------

void LoginEnded(LLONG login) {
  // Collected under the table's lock but halted after it: Halt can wait for a callback, and that
  // callback may itself need the table, so holding the lock would deadlock.
  std::vector<std::shared_ptr<Play>> ended;
  {
    std::lock_guard<std::mutex> lock(P().mu);
    for (auto& entry : P().table) {
      if (entry.second->login == login) ended.push_back(entry.second);
    }
  }
  // The handles stay for the program to stop; nothing plays or reports any more.
  for (const auto& p : ended) Halt(p);
}

void StopAll() {
  std::map<LLONG, std::shared_ptr<Play>> all;
  {
    std::lock_guard<std::mutex> lock(P().mu);
    // Emptying the table first makes the old handles unknown at once, and lets Halt wait for
    // callbacks without the table's lock.
    all.swap(P().table);
    CountPlays(-static_cast<int>(all.size()));
  }
  for (auto& entry : all) Halt(entry.second);
}

// Registers the two hooks while the program's statics are initialised, before any login can exist
// to be ended.
const bool kWatching = [] {
  LoginWatcher w;
  w.loginEnded = &LoginEnded;
  w.cleanup = &StopAll;
  return Watch(w);
}();

// The picture format a file name asks for: ".png", ".jpg", ".jpeg", ".bmp" (any case), else
// the SDK's own BMP.
media::ImageFormat FormatOfName(const char* path) {
  std::string name = path ? path : "";
  // The text from the last dot on decides: "a.b.JPG" gives JPEG, while a null path or a name
  // without a dot gives BMP.
  const size_t dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ext == ".png") return media::ImageFormat::kPng;
  if (ext == ".jpg" || ext == ".jpeg") return media::ImageFormat::kJpeg;
  return media::ImageFormat::kBmp;
}

BOOL Capture(const char* function, LLONG handle, const char* path, media::ImageFormat format) {
  Trace trace(function);
  trace.Detail("handle=" + std::to_string(handle));
  if (!Ready()) return FALSE;
  if (!path || !*path) return Fail(NET_ILLEGAL_PARAM);
  std::shared_ptr<Play> p = FindAny(handle);
  if (!p) return Fail(NET_INVALID_HANDLE);
  trace.Device(p->device);
  // Works for live views and playbacks, without the play's lock. On failure the decoded frame
  // count tells the cases apart: with none there was no picture to take, otherwise the capture
  // itself failed.
  if (p->player.Snapshot(path, format)) return Ok();
  return Fail(p->player.Stats().framesDecoded == 0 ? NET_ERROR_CAPTURE : NET_SYSTEM_ERROR);
}

}  // namespace

DH_NET_API LLONG CLIENT_RealPlayEx(LLONG lLoginID, int nChannelID, HWND hWnd, int rType) {
  Trace trace("CLIENT_RealPlayEx");
  trace.Detail("channel=" + std::to_string(nChannelID) + " type=" + std::to_string(rType));
  if (!Ready()) return 0;
  if (rType != DH_RType_Realplay && rType != DH_RType_Realplay_0 && rType != DH_RType_Realplay_1) {
    Fail(NET_ILLEGAL_PARAM);
    return 0;
  }
  auto p = std::make_shared<Play>();
  const bool ok = UseDevice(lLoginID, tun::kOpenTimeoutMs, [&](devsim::Device& d) {
    if (nChannelID < 0 || nChannelID >= ChannelCount(d)) return devsim::Status::kNoChannel;
    const devsim::Channel* c = ChannelAt(d, nChannelID);
    // ChannelCount includes slots that hold no channel, so an index within range can still find
    // none.
    if (!c || !c->online || c->video.empty()) return devsim::Status::kUnsupported;
    p->source = c->video;
    return devsim::Status::kOk;
  }, &trace);
  if (!ok) {
    // UseDevice turned the lambda's kUnsupported into NET_UNSUPPORTED; for a live view that means
    // the channel has no picture, so the program gets the open-channel error.
    if (Error() == NET_UNSUPPORTED) SetError(NET_OPEN_CHANNEL_ERROR);
    return 0;
  }
  Login l;
  FindLogin(lLoginID, &l);
  p->login = lLoginID;
  p->device = l.key;
  p->live = true;
  // A stream address is a camera's live source; a file plays at its pace, in a loop.
  p->options.live = IsStream(p->source);
  p->options.timeoutMs = tun::kOpenTimeoutMs;
  Register(p);
  PreparePlayer(p.get(), hWnd);
  OpenLive(p.get());
  trace.Detail("channel=" + std::to_string(nChannelID) + " handle=" + std::to_string(p->handle));
  Ok();
  return p->handle;
}

DH_NET_API BOOL CLIENT_StopRealPlayEx(LLONG lRealHandle) {
  Trace trace("CLIENT_StopRealPlayEx");
  trace.Detail("handle=" + std::to_string(lRealHandle));
  if (!Ready()) return FALSE;
  std::shared_ptr<Play> p;
  // Taken out of the table before Halt, so other calls stop finding the handle. A play already
  // halted by LoginEnded is still there and can be stopped normally.
  if (!Remove(lRealHandle, true, &p)) return Fail(NET_INVALID_HANDLE);
  trace.Device(p->device);
  Halt(p);
  return Ok();
}

DH_NET_API BOOL CLIENT_SetVolume(LLONG lPlayHandle, int nVolume) {
  Trace trace("CLIENT_SetVolume");
  trace.Detail("handle=" + std::to_string(lPlayHandle) + " volume=" + std::to_string(nVolume));
  if (!Ready()) return FALSE;
  if (nVolume < 0) return Fail(NET_ILLEGAL_PARAM);
  std::shared_ptr<Play> p = FindAny(lPlayHandle);
  if (!p) return Fail(NET_INVALID_HANDLE);
  trace.Device(p->device);
  // Values above 100 are accepted and lowered, so 150 sets 100, while negative ones were refused
  // above.
  p->player.SetVolume(std::min(nVolume, 100));
  return Ok();
}

DH_NET_API BOOL CLIENT_CapturePicture(LLONG hPlayHandle, const char* pchPicFileName) {
  return Capture("CLIENT_CapturePicture", hPlayHandle, pchPicFileName, FormatOfName(pchPicFileName));
}

DH_NET_API BOOL CLIENT_CapturePictureEx(LLONG hPlayHandle, const char* pchPicFileName, int eFormat) {
  // A refused format gets a trace here because Capture, which records its own, is not reached; one
  // trace for both paths would record a good call twice.
  if (eFormat != NET_CAPTURE_BMP && eFormat != NET_CAPTURE_JPEG) {
    Trace trace("CLIENT_CapturePictureEx");
    return Ready() ? Fail(NET_ILLEGAL_PARAM) : FALSE;
  }
  return Capture("CLIENT_CapturePictureEx", hPlayHandle, pchPicFileName,
                 eFormat == NET_CAPTURE_JPEG ? media::ImageFormat::kJpeg : media::ImageFormat::kBmp);
}

DH_NET_API LLONG CLIENT_PlayBackByTimeEx(LLONG lLoginID, int nChannelID, NET_TIME* lpStartTime, NET_TIME* lpStopTime,
                                         HWND hWnd, fDownLoadPosCallBack cbDownLoadPos, LDWORD dwPosUser,
                                         fDataCallBack fDownLoadDataCallBack, LDWORD dwDataUser) {
  Trace trace("CLIENT_PlayBackByTimeEx");
  if (!Ready()) return 0;
  return StartPlayback(lLoginID, nChannelID, lpStartTime, lpStopTime, hWnd, cbDownLoadPos, dwPosUser,
                       fDownLoadDataCallBack, dwDataUser, tun::kOpenTimeoutMs, &trace);
}

DH_NET_API LLONG CLIENT_PlayBackByTimeEx2(LLONG lLoginID, int nChannelID, NET_IN_PLAY_BACK_BY_TIME_INFO* pstNetIn,
                                          NET_OUT_PLAY_BACK_BY_TIME_INFO* pstNetOut) {
  Trace trace("CLIENT_PlayBackByTimeEx2");
  if (!Ready()) return 0;
  if (!pstNetIn || !pstNetOut) {
    Fail(NET_ILLEGAL_PARAM);
    return 0;
  }
  if (pstNetIn->nPlayDirection != 0) {
    Fail(NET_UNSUPPORTED);
    return 0;
  }
  // Bounds the wait for the device's answer. Opening the media has its own fixed limit in the
  // play's options.
  const int wait = pstNetIn->nWaittime > 0 ? pstNetIn->nWaittime : tun::kOpenTimeoutMs;
  return StartPlayback(lLoginID, nChannelID, &pstNetIn->stStartTime, &pstNetIn->stStopTime, pstNetIn->hWnd,
                       pstNetIn->cbDownLoadPos, pstNetIn->dwPosUser, pstNetIn->fDownLoadDataCallBack,
                       pstNetIn->dwDataUser, wait, &trace);
}

DH_NET_API BOOL CLIENT_PausePlayBack(LLONG lPlayHandle, BOOL bPause) {
  return Control("CLIENT_PausePlayBack", lPlayHandle, [&](Play* p) {
    // After the end there is nothing to pause, and the call succeeds without changing the state a
    // later seek starts from.
    if (p->ended) return NET_NOERROR;
    // Pausing keeps the time played up to now. Resuming takes a new `since`, so a pause of 60 s at
    // position 20 s continues from 20 s and not from 80 s.
    p->RestartClockLocked();
    p->paused = bPause != FALSE;
    if (p->paused) {
      p->player.Pause();
    } else if (p->current >= 0) {
      p->player.Resume();
    }
    return NET_NOERROR;
  });
}

DH_NET_API BOOL CLIENT_SeekPlayBack(LLONG lPlayHandle, unsigned int offsettime, unsigned int offsetbyte) {
  return Control("CLIENT_SeekPlayBack", lPlayHandle, [&](Play* p) -> DWORD {
    // Seeking works by time alone: offsetbyte must be 0xFFFFFFFF, and offsettime must not be.
    if (offsettime == 0xFFFFFFFFu || offsetbyte != 0xFFFFFFFFu) return NET_UNSUPPORTED;
    // Offsets are seconds from begin and the end itself is excluded: a playback of 600 s takes 0
    // to 599.
    if (static_cast<int64_t>(offsettime) >= p->finish - p->begin) return NET_ILLEGAL_PARAM;
    p->baseMs = static_cast<int64_t>(offsettime) * 1000;
    p->since = Clock::now();
    // A running playback already has a tick pending, and a second one would start a second chain
    // of reports. After the end none is left, so one is started.
    if (p->ended) {
      p->ended = false;
      ScheduleTickLocked(p);
    }
    ShowLocked(p, p->baseMs);
    return NET_NOERROR;
  });
}

DH_NET_API BOOL CLIENT_StopPlayBack(LLONG lPlayHandle) {
  Trace trace("CLIENT_StopPlayBack");
  trace.Detail("handle=" + std::to_string(lPlayHandle));
  if (!Ready()) return FALSE;
  std::shared_ptr<Play> p;
  if (!Remove(lPlayHandle, false, &p)) return Fail(NET_INVALID_HANDLE);
  trace.Device(p->device);
  Halt(p);
  return Ok();
}

DH_NET_API BOOL CLIENT_FastPlayBack(LLONG lPlayHandle) {
  // Doubles the present rate, 1 to 2 to 4, until the next step would pass kMaxRate and is refused.
  return Control("CLIENT_FastPlayBack", lPlayHandle, [](Play* p) { return SetRateLocked(p, p->rate * 2); });
}

DH_NET_API BOOL CLIENT_SlowPlayBack(LLONG lPlayHandle) {
  // Halves the present rate, so it first undoes earlier doublings: from 4 it goes to 2, not below
  // 1.
  return Control("CLIENT_SlowPlayBack", lPlayHandle, [](Play* p) { return SetRateLocked(p, p->rate / 2); });
}

DH_NET_API BOOL CLIENT_NormalPlayBack(LLONG lPlayHandle) {
  return Control("CLIENT_NormalPlayBack", lPlayHandle, [](Play* p) { return SetRateLocked(p, 1.0); });
}
