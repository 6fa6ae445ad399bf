// Playbacks of recordings, by name or by time, drawn into the given window through the media
// pipeline. A playback by time runs through the parts of the channel's recordings that fall
// into the time, one after the other; its played time counts from the start of the time asked
// for. A playback starts with NET_DVR_PlayBackControl(NET_DVR_PLAYSTART) and plays without sound
// until NET_DVR_PLAYSTARTAUDIO.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/media/player.h"
#include "platform/sdk/hik/HCNetSDK.h"
#include "platform/sdk/hik/blocks.h"
#include "platform/sdk/hik/handles.h"

using namespace hiksdk;

namespace {

// Two is a power of both limits' ratio, so doubling and halving from 1 land on them exactly: four
// steps up reach 16, four steps down reach 1/16, and a further step stays there.
constexpr double kMinRate = 1.0 / 16;
constexpr double kMaxRate = 16;

// One recording's part of a playback.
struct Part {
  // By example, asked for 10:00 to 11:00 with a recording from 09:50 to 10:20, the part has at 0,
  // offset 600 and length 1200. The three fields are whole seconds, while positions told to or by
  // the player are milliseconds of the media.
  std::string media;
  int64_t at = 0;      // seconds from the playback's start
  int64_t offset = 0;  // seconds into the media
  int64_t length = 0;  // seconds
};

// The flags and the position are changed under mu, which the player's event handlers take as well.
// An action therefore runs in two halves: an Order is filled in under mu, then Do carries it out
// with mu released. broken is not cleared again once set, while ended is cleared when a part is
// opened.
struct Playback : PlayerEntry {
  HWND window = nullptr;
  std::vector<Part> parts;
  int64_t total = 0;  // seconds
  size_t current = 0;
  int generation = 0;  // of the part's player: events of an earlier one are not acted on
  bool advancing = false;  // the end of the current part is being handled
  bool started = false;
  bool paused = false;
  bool ended = false;
  bool broken = false;
  double rate = 1;
  bool sound = false;
  int volume = 100;
  int64_t positionMs = 0;  // in the current part's media, of the last picture

  // The player's events use this object's members: it stops before they go.
  ~Playback() {
    if (player) player->Stop();
  }

  // What the player is told: decided under mu, done after it (the player's events take mu).
  struct Order {
    std::string open;  // a part to open, in a player of its own
    int generation = 0;
    int64_t seekMs = -1;
    bool stop = false, pause = false, resume = false, apply = false;
    double rate = 1;
    bool mute = true;
    int volume = 100;
  };

  // Part i at `into` seconds of it (under mu).
  Order PlayPart(size_t i, int64_t into) {
    // Raising the generation here makes events still on their way from the earlier player count as
    // old. Position is in the media, not in the part: with offset 600 and into 5 the player seeks
    // to 605000 ms. The order repeats pause, rate and sound because a new player knows none of
    // them.
    const Part& p = parts[i];
    current = i;
    ended = false;
    advancing = false;
    positionMs = (p.offset + into) * 1000;
    Order o;
    o.open = p.media;
    o.generation = ++generation;
    o.seekMs = positionMs;
    o.pause = paused;
    return Settings(o);
  }
  Order Settings(Order o) const {
    o.apply = true;
    o.rate = rate;
    o.mute = !sound;
    o.volume = volume;
    return o;
  }
  // Each part plays in a player of its own, so that what its events report belongs to it.
  std::unique_ptr<media::Player> MakePlayer(int gen);
  void Do(const Order& o) {
    // Built before Command is entered and only when there is a media to open; an empty open leaves
    // the present player in place.
    std::unique_ptr<media::Player> fresh = o.open.empty() ? nullptr : MakePlayer(o.generation);
    Command([&](media::Player& old) {
      if (o.stop) old.Stop();
      if (fresh) {
        // The earlier player is stopped before the new one opens, as both are given the same
        // window. After the swap, fresh holds the earlier player until Do returns, so the
        // reference old stays valid but no longer names the playing one; the steps below go
        // through player for that reason.
        old.Stop();
        fresh->Open(o.open);
        player.swap(fresh);
      }
      if (o.seekMs >= 0) player->Seek(o.seekMs);
      if (o.apply) {
        player->SetRate(o.rate);
        player->SetMute(o.mute);
        player->SetVolume(o.volume);
      }
      if (o.pause) player->Pause();
      if (o.resume) player->Resume();
    });
  }

  // Seconds played (under mu).
  int64_t Played() const {
    // Time between recordings is not played, so the result jumps from the end of one part to the
    // at of the next. With at 1800, offset 600 and a picture at 720000 ms, 120 seconds of the part
    // are played and the result is 1920. A picture before the offset counts as 0 seconds, one past
    // the part's end as its full length.
    if (ended) return total;
    if (!started) return 0;
    const Part& p = parts[current];
    const int64_t into = std::max<int64_t>(0, positionMs / 1000 - p.offset);
    return std::min(total, p.at + std::min(into, p.length));
  }

  void OnPicture(int gen, int64_t ms);
  void Advance(int gen);
};

HandleTable<Playback>& Playbacks() {
  static auto* playbacks = new HandleTable<Playback>();
  return *playbacks;
}

// The end of a part: the next one plays, or the playback is over (on the SDK's thread).
void PostAdvance(LONG handle, int gen) {
  // Advance replaces the player whose event led here, so it is queued and not run inside that
  // event. The handle is looked up only when the task runs: a playback taken from the table by
  // then is skipped, and one that is found is kept alive by the shared pointer until Advance is
  // done.
  S().worker.Post([handle, gen] {
    if (std::shared_ptr<Playback> p = Playbacks().Find(handle)) p->Advance(gen);
  });
}

std::unique_ptr<media::Player> Playback::MakePlayer(int gen) {
  auto made = std::make_unique<media::Player>();
  made->SetWindow(window);
  media::PlayerEvents events;
  events.picture = [this, gen](int64_t ms) { OnPicture(gen, ms); };
  // The handle is read when the event fires, not when the handler is made. Start relies on this,
  // as it makes its player before the playback has a handle.
  events.ended = [this, gen] { PostAdvance(handle, gen); };
  made->SetEvents(events);
  return made;
}

void Playback::OnPicture(int gen, int64_t ms) {
  {
    std::lock_guard<std::mutex> lock(mu);
    // A late event of a replaced player must not overwrite the position of the part now playing.
    if (gen != generation || stopping || ended || broken) return;
    positionMs = ms;
    const Part& p = parts[current];
    // The media may go on after the part does, so the end is found from the pictures: with offset
    // 600 and length 1200 the first one at or past 1800000 ms ends the part. advancing keeps the
    // pictures that follow from queueing the same step again.
    if (advancing || ms < (p.offset + p.length) * 1000) return;
    advancing = true;
  }
  PostAdvance(handle, gen);
}

void Playback::Advance(int gen) {
  Order o;
  {
    std::lock_guard<std::mutex> lock(mu);
    // A part can report its end twice, by its pictures and by the player's ended event. The first
    // report to get here raises the generation or sets ended, so the second one stops at this
    // check.
    if (gen != generation || stopping || ended || broken || !started) return;
    if (current + 1 < parts.size()) {
      o = PlayPart(current + 1, 0);
    } else {
      // After the last part the player is paused, not replaced. Played gives the whole total from
      // now on, even when the recordings stop short of the time asked for.
      ended = true;
      o.pause = true;
    }
  }
  Do(o);
}

void PlaybacksLost(LONG login, bool notify) {
  for (auto& entry : Playbacks().OfLogin(login)) {
    Playback* p = entry.second.get();
    {
      std::lock_guard<std::mutex> lock(p->mu);
      // A playback that had already ended loses nothing and is not reported. Setting broken before
      // the player is stopped makes its remaining events void and limits the report to one for
      // each playback.
      if (p->broken || p->ended) continue;
      p->broken = true;
    }
    p->Command([](media::Player& player) { player.Stop(); });
    if (notify) PostException(EXCEPTION_PLAYBACK, login, p->handle);
  }
}

void StopAllPlaybacks() {
  for (auto& entry : Playbacks().TakeAll()) entry.second->Retire();
}

bool Output(void* out, DWORD* outLen, int64_t value) {
  // A null outLen or a length of 0 is taken as no size given, and the value is still written; a
  // length from 1 to 3 is refused. On success outLen receives the size written.
  if (!out || (outLen && *outLen != 0 && *outLen < sizeof(DWORD))) return false;
  const DWORD v = static_cast<DWORD>(std::max<int64_t>(0, value));
  std::memcpy(out, &v, sizeof v);
  if (outLen) *outLen = sizeof v;
  return true;
}

bool Input(const void* in, DWORD inLen, DWORD* value) {
  if (!in || inLen < sizeof(DWORD)) return false;
  std::memcpy(value, in, sizeof *value);
  return true;
}

// The return value tells only whether the handle belongs to a playback, so that ControlHandle can
// ask the next owner; success or failure goes to *result and the last error. Each refusal returns
// before Do, so a refused code gives the player no order.
bool PlaybackControl(LONG handle, DWORD code, const void* in, DWORD inLen, void* out, DWORD* outLen, BOOL* result) {
  std::shared_ptr<Playback> p = Playbacks().Find(handle);
  if (!p) return false;
  *result = FALSE;
  Playback::Order order;
  {
    std::lock_guard<std::mutex> lock(p->mu);
    if (p->broken) {
      Fail(NET_DVR_NETWORK_EXCEPTION);
      return true;
    }
    DWORD value = 0;
    switch (code) {
      case NET_DVR_PLAYSTART:
        if (p->started) return Fail(NET_DVR_ORDER_ERROR), true;
        p->started = true;
        order = p->PlayPart(0, 0);
        break;
      case NET_DVR_PLAYSTOP:
        p->ended = true;
        order.stop = true;
        break;
      case NET_DVR_GETTOTALTIME:
        if (!Output(out, outLen, p->total)) return Fail(NET_DVR_PARAMETER_ERROR), true;
        break;
      case NET_DVR_PLAYGETTIME:
        if (!Output(out, outLen, p->Played())) return Fail(NET_DVR_PARAMETER_ERROR), true;
        break;
      case NET_DVR_PLAYGETPOS:
        if (!Output(out, outLen, p->ended ? 100 : p->total > 0 ? p->Played() * 100 / p->total : 0)) {
          return Fail(NET_DVR_PARAMETER_ERROR), true;
        }
        break;
      case NET_DVR_PLAYSTARTAUDIO:
      case NET_DVR_PLAYSTOPAUDIO:
        p->sound = code == NET_DVR_PLAYSTARTAUDIO;
        // Before the start the setting is only stored; PlayPart hands it to the first player.
        if (p->started) order = p->Settings(order);
        break;
      case NET_DVR_PLAYAUDIOVOLUME:
        if (!Input(in, inLen, &value) || value > 0xffff) return Fail(NET_DVR_PARAMETER_ERROR), true;
        p->volume = VolumePercent(value);
        if (p->started) order = p->Settings(order);
        break;
      default:
        // The rest moves a running playback; an ended one can only be placed again.
        if (!p->started || (p->ended && code != NET_DVR_PLAYSETPOS)) return Fail(NET_DVR_ORDER_ERROR), true;
        switch (code) {
          case NET_DVR_PLAYPAUSE:
            // Kept as state besides the order, so that a playback placed elsewhere while paused
            // opens its new part paused.
            p->paused = true;
            order.pause = true;
            break;
          case NET_DVR_PLAYRESTART:
            p->paused = false;
            order.resume = true;
            break;
          case NET_DVR_PLAYFAST:
          case NET_DVR_PLAYSLOW:
          case NET_DVR_PLAYNORMAL:
            p->rate = code == NET_DVR_PLAYNORMAL ? 1
                      : code == NET_DVR_PLAYFAST ? std::min(kMaxRate, p->rate * 2)
                                                 : std::max(kMinRate, p->rate / 2);
            order = p->Settings(order);
            break;
          case NET_DVR_PLAYSETPOS: {
            if (!Input(in, inLen, &value) || value > 100) return Fail(NET_DVR_PARAMETER_ERROR), true;
            // With a total of 3600 seconds, 25 gives second 900. The loop takes the last part that
            // begins at or before the target, which needs the parts in order of time. A target in
            // a gap is held at that part's end: with parts at 0 (length 600) and at 1200, second
            // 900 becomes second 600 of the first part, whose next picture then leads on to the
            // second.
            const int64_t target = p->total * value / 100;
            size_t i = 0;
            while (i + 1 < p->parts.size() && p->parts[i + 1].at <= target) ++i;
            const Part& part = p->parts[i];
            const int64_t into = std::min(std::max<int64_t>(0, target - part.at), part.length);
            // A fresh player for the part: nothing the earlier one reported moves it on.
            order = p->PlayPart(i, into);
            break;
          }
          default:
            return Fail(NET_DVR_NOSUPPORT), true;
        }
    }
  }
  p->Do(order);
  *result = Ok();
  return true;
}

// No resumed handler is given: a playback broken by a lost connection stays broken after the login
// is back, and the program has to start a new one.
const bool kRegistered = RegisterOwner({&PlaybacksLost, nullptr, &StopAllPlaybacks, &PlaybackControl});

// Needs at least one part, because PlayPart and Played index the list unchecked; both callers fail
// with kNoSuchFile before they would pass an empty one. The entry goes into the table only when it
// is filled in, as other threads can find it from then on.
LONG Start(Trace& trace, LONG login, std::vector<Part> parts, int64_t total, HWND window) {
  auto p = std::make_shared<Playback>();
  p->login = login;
  p->device = trace.device;
  p->window = window;
  p->parts = std::move(parts);
  p->total = total;
  // This player has no media and gives Command something to work on before the start. Its
  // generation 0 is outdated by the first PlayPart, which makes it 1.
  p->player = p->MakePlayer(0);
  p->port = OpenPort();
  p->handle = NewPlaybackHandle();
  Playbacks().Put(p->handle, p);
  trace.detail += " handle=" + std::to_string(p->handle);
  Ok();
  return p->handle;
}

}  // namespace

NET_DVR_API LONG NET_DVR_PlayBackByName(LONG lUserID, const char* sPlayBackFileName, HWND hWnd) {
  Trace trace("NET_DVR_PlayBackByName");
  if (!Ready()) return -1;
  if (!sPlayBackFileName) return FailHandle(NET_DVR_PARAMETER_ERROR);
  const std::string name = FieldText(sPlayBackFileName, 100);
  trace.detail = "file=" + name;
  std::vector<Part> parts;
  int64_t total = 0;
  if (!OnDevice(
          lUserID,
          [&](devsim::Device& d) {
            for (const devsim::Recording& r : d.recordings) {
              // A recording without media is treated like an unknown name and ends in
              // NET_DVR_RECORD_NOFIND.
              if (r.file != name || r.media.empty()) continue;
              total = devsim::ToSeconds(r.end) - devsim::ToSeconds(r.start);
              parts.push_back({r.media, 0, 0, total});
              return devsim::Status::kOk;
            }
            return devsim::Status::kNoSuchFile;
          },
          &trace.device)) {
    return -1;
  }
  return Start(trace, lUserID, std::move(parts), total, hWnd);
}

NET_DVR_API LONG NET_DVR_PlayBackByTime(LONG lUserID, LONG lChannel, NET_DVR_TIME* lpStartTime,
                                        NET_DVR_TIME* lpStopTime, HWND hWnd) {
  Trace trace("NET_DVR_PlayBackByTime");
  if (!Ready()) return -1;
  devsim::DateTime from, to;
  if (!lpStartTime || !lpStopTime || !ReadTime(*lpStartTime, &from) || !ReadTime(*lpStopTime, &to) || !(from < to)) {
    return FailHandle(NET_DVR_PARAMETER_ERROR);
  }
  trace.detail = "channel=" + std::to_string(lChannel) + " from=" + devsim::Format(from) + " to=" + devsim::Format(to);
  std::vector<Part> parts;
  const int64_t lo = devsim::ToSeconds(from), hi = devsim::ToSeconds(to);
  if (!OnDevice(
          lUserID,
          [&](devsim::Device& d) {
            if (!FindChannel(d, lChannel)) {
              return devsim::Status::kNoChannel;
            }
            for (const devsim::Recording& r : d.recordings) {
              const int64_t s = devsim::ToSeconds(r.start), e = devsim::ToSeconds(r.end);
              // A recording that only touches the span at one end is left out, so no part has
              // length 0.
              if (r.channel != lChannel || r.media.empty() || e <= lo || s >= hi) continue;
              const int64_t a = std::max(lo, s), b = std::min(hi, e);
              parts.push_back({r.media, a - lo, a - s, b - a});
            }
            if (parts.empty()) return devsim::Status::kNoSuchFile;
            // Advance goes to the next index and NET_DVR_PLAYSETPOS searches by at; both need this
            // order, whatever order the device lists its recordings in.
            std::sort(parts.begin(), parts.end(), [](const Part& x, const Part& y) { return x.at < y.at; });
            return devsim::Status::kOk;
          },
          &trace.device)) {
    return -1;
  }
  // The total is the span asked for, gaps included, so percentages refer to the clock time and not
  // to the recorded seconds.
  return Start(trace, lUserID, std::move(parts), hi - lo, hWnd);
}

NET_DVR_API BOOL NET_DVR_StopPlayBack(LONG lPlayHandle) {
  Trace trace("NET_DVR_StopPlayBack");
  return StopEntry(Playbacks(), trace, lPlayHandle);
}

NET_DVR_API int NET_DVR_GetPlayBackPlayerIndex(LONG lPlayHandle) {
  Trace trace("NET_DVR_GetPlayBackPlayerIndex");
  std::shared_ptr<Playback> p = EntryFor(Playbacks(), trace, lPlayHandle);
  if (!p) return -1;
  Ok();
  return p->port;
}

NET_DVR_API BOOL NET_DVR_PlayBackCaptureFile(LONG lPlayHandle, const char* sFileName) {
  Trace trace("NET_DVR_PlayBackCaptureFile");
  std::shared_ptr<Playback> p = EntryFor(Playbacks(), trace, lPlayHandle);
  return p ? Capture(*p, sFileName, media::ImageFormat::kBmp) : FALSE;
}

NET_DVR_API BOOL NET_DVR_RefreshPlay(LONG lPlayHandle) {
  Trace trace("NET_DVR_RefreshPlay");
  std::shared_ptr<Playback> p = EntryFor(Playbacks(), trace, lPlayHandle);
  if (!p) return FALSE;
  p->Use([](media::Player& player) { player.Redraw(); });
  return Ok();
}
