#include "camera/stream/server/livestream.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "camera/stream/runtime/library.h"
#include "camera/stream/runtime/tunables.h"
#include "camera/stream/server/core.h"
#include "platform/sdk/recfile/recfile.h"

namespace pellium {

struct avms_fanout;

// A helper of a distributor with many viewers: it hands each frame to its part of the
// viewers while the distributor's thread serves another part, so the last viewer of a
// frame no longer waits for every other viewer's write.
struct avms_lane {
  avms_fanout* fanout = nullptr;
  size_t number = 0;  // 1.. (the distributor's own thread is part 0)
  WorkerHandle worker;
};

struct avms_fanout {
  avms_stream* stream = nullptr;
  frame_ring* ring = nullptr;  // freed with the distributor: a sender may still hold it
  bool shared = false;
  std::mutex list_mutex;  // held while the thread walks the viewers
  std::vector<avms_viewer*> viewers;
  // Viewers attached since the last frame began: they join the list when the next frame
  // begins, so attaching never waits for a walk (a walk of many viewers is long, and the
  // server thread attaches every player that asks to play).
  std::mutex join_mutex;
  std::vector<avms_viewer*> joining;  // newest last
  std::atomic<int> members{0};        // viewers + joining
  std::atomic<int> lockstep{0};       // members whose frames must keep in step with the others'
  std::atomic<int> state{1};  // 1 starting, 2 running, 0 stop requested
  WorkerHandle worker;
  // The helpers and the frame they walk. Every part of a frame is done before the next
  // frame starts, so each viewer gets its frames in order and the viewers of one frame
  // share what is built from its block (chunks, packets) as with one thread.
  std::vector<std::unique_ptr<avms_lane>> lanes;  // touched by the distributor's thread only
  std::mutex lane_mutex;
  std::condition_variable lane_go;
  std::condition_variable lane_done;
  uint64_t lane_round = 0;
  size_t lane_parts = 0;
  size_t lane_pending = 0;
  bool lane_stop = false;
  const avms_frame* lane_frames = nullptr;
  size_t lane_count = 0;
  // Stream indexes whose video lost a frame to the full ring: the frames after it refer to
  // the lost one and would decode as damaged pictures, so that index's video is held back
  // up to its next key frame. Touched by senders only, under the stream's producer_mutex.
  uint32_t key_gap = 0;
  ~avms_fanout() { frame_ring_free(ring); }
};

namespace {

std::mutex g_registry_mutex;
// The distributor whose viewers this thread is walking (a frame callback runs).
thread_local avms_fanout* t_walking = nullptr;
std::vector<avms_stream_ref>& Registry() {
  static auto* r = new std::vector<avms_stream_ref>;
  return *r;
}

// Hands the frames, in order, to the viewers [begin, end) of the list (the list lock is held).
void Walk(avms_fanout* f, const avms_frame* frames, size_t count, size_t begin, size_t end) {
  t_walking = f;
  for (size_t k = 0; k < count; ++k) {
    const avms_frame& fr = frames[k];
    const uint32_t bit = 1u << (fr.stream_index % 32);
    for (size_t i = begin; i < end; ++i) {
      avms_viewer* v = f->viewers[i];
      if (v->paused.load()) continue;
      // A viewer waiting on a stream index skips that index's video up to its key frame;
      // audio always passes.
      if (fr.media_type != AVM_MEDIA_VIDEO || (v->key_wait.load() & bit) == 0 || fr.frame_kind == AVM_FRAME_KEY) {
        v->key_wait.fetch_and(~bit);
        if (v->frame_cb != nullptr) v->frame_cb(v, fr);
      }
    }
  }
  t_walking = nullptr;
}

// Part `part` of `parts` of a list of n viewers.
size_t PartBegin(size_t n, size_t parts, size_t part) { return n * part / parts; }

void LaneThread(void* arg) {
  auto* lane = static_cast<avms_lane*>(arg);
  avms_fanout* f = lane->fanout;
  uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(f->lane_mutex);
  for (;;) {
    f->lane_go.wait(lock, [&] { return f->lane_stop || f->lane_round != seen; });
    if (f->lane_stop) return;
    seen = f->lane_round;
    if (lane->number >= f->lane_parts) continue;
    const avms_frame* frames = f->lane_frames;
    size_t count = f->lane_count;
    size_t parts = f->lane_parts;
    lock.unlock();
    // The distributor holds the list lock for the whole round.
    size_t n = f->viewers.size();
    Walk(f, frames, count, PartBegin(n, parts, lane->number), PartBegin(n, parts, lane->number + 1));
    lock.lock();
    if (--f->lane_pending == 0) f->lane_done.notify_one();
  }
}

// How many parts a frame is split into for n viewers; helpers start when first needed.
size_t LaneParts(avms_fanout* f, size_t n) {
  size_t want = std::min(tun::kFanoutMaxParts, (n + tun::kFanoutPartViewers - 1) / tun::kFanoutPartViewers);
  while (f->lanes.size() + 1 < want) {
    auto lane = std::make_unique<avms_lane>();
    lane->fanout = f;
    lane->number = f->lanes.size() + 1;
    if (!avm_worker_start(&lane->worker, LaneThread, lane.get())) break;  // fewer parts then
    f->lanes.push_back(std::move(lane));
  }
  return std::max<size_t>(1, std::min(want, f->lanes.size() + 1));
}

void StopLanes(avms_fanout* f) {
  {
    std::lock_guard<std::mutex> lock(f->lane_mutex);
    f->lane_stop = true;
  }
  f->lane_go.notify_all();
  for (auto& lane : f->lanes) avm_worker_join(&lane->worker);
  f->lanes.clear();
}

avms_frame FrameOf(avms_block block) {
  const uint8_t* b = block.get();
  avms_frame fr;
  fr.stream_index = frame_block_stream(b);
  fr.media_type = frame_block_media(b);
  fr.frame_kind = frame_block_kind(b);
  fr.timestamp = frame_block_timestamp(b);
  fr.size = frame_block_length(b);
  fr.data = b + tun::kRingBlockHead;
  fr.block = std::move(block);
  return fr;
}

// One round: the frames go to every viewer, split in parts over the helpers; the round
// ends when every part is done.
void Round(avms_fanout* f, const avms_frame* frames, size_t count, size_t n, size_t parts) {
  if (parts == 1) {
    Walk(f, frames, count, 0, n);
    return;
  }
  {
    std::lock_guard<std::mutex> lanes(f->lane_mutex);
    f->lane_frames = frames;
    f->lane_count = count;
    f->lane_parts = parts;
    f->lane_pending = parts - 1;
    ++f->lane_round;
  }
  f->lane_go.notify_all();
  Walk(f, frames, count, 0, PartBegin(n, parts, 1));
  std::unique_lock<std::mutex> lanes(f->lane_mutex);
  f->lane_done.wait(lanes, [f] { return f->lane_pending == 0; });
  f->lane_frames = nullptr;
}

void Deliver(avms_fanout* f, std::vector<avms_frame>& frames) {
  std::lock_guard<std::mutex> lock(f->list_mutex);
  {
    std::lock_guard<std::mutex> join(f->join_mutex);
    // Newest first, as the list keeps them.
    f->viewers.insert(f->viewers.begin(), f->joining.rbegin(), f->joining.rend());
    f->joining.clear();
  }
  size_t n = f->viewers.size();
  size_t parts = LaneParts(f, n);
  // Frames that waited go out in one round when no viewer needs the others in step with
  // it: a part that fell behind (its thread waited for a processor) then catches up
  // without waiting at every frame for the other parts to catch up too.
  if (f->lockstep.load() == 0) {
    Round(f, frames.data(), frames.size(), n, parts);
    return;
  }
  for (const avms_frame& fr : frames) Round(f, &fr, 1, n, parts);
}

void FanoutThread(void* arg) {
  auto* f = static_cast<avms_fanout*>(arg);
  int starting = 1;
  f->state.compare_exchange_strong(starting, 2);  // a stop may have come first
  while (f->state.load() != 0) {
    // Senders wake the wait with a frame, a stop with frame_ring_wake.
    uint8_t* raw = frame_ring_pop_wait(f->ring, -1);
    if (raw == nullptr || f->state.load() == 0) {
      free(raw);
      continue;
    }
    std::vector<avms_frame> frames;
    frames.push_back(FrameOf(avms_block(raw, free)));
    while (frames.size() < tun::kFanoutRoundFrames) {
      uint8_t* more = frame_ring_pop(f->ring);
      if (more == nullptr) break;
      frames.push_back(FrameOf(avms_block(more, free)));
    }
    Deliver(f, frames);
  }
  StopLanes(f);
}

// A distributor with the viewer as its first member, its thread running.
std::shared_ptr<avms_fanout> MakeFanout(avms_stream* s, avms_viewer* v, bool shared) {
  auto f = std::make_shared<avms_fanout>();
  f->stream = s;
  f->shared = shared;
  if (frame_ring_create(&f->ring, s->slots) != 0) return nullptr;
  f->viewers.push_back(v);
  f->members.store(1);
  f->lockstep.store(v->walks_alone ? 0 : 1);
  v->fanout.store(f.get());
  if (!avm_worker_start(&f->worker, FanoutThread, f.get())) {
    v->fanout.store(nullptr);
    return nullptr;
  }
  return f;
}

// Stops the thread and hands every remaining viewer its detach callback.
void DestroyFanout(const std::shared_ptr<avms_fanout>& f) {
  if (f == nullptr) return;
  f->state.store(0);
  frame_ring_close(f->ring);  // a sender waiting for room gives up
  frame_ring_wake(f->ring);
  avm_worker_join(&f->worker);
  std::vector<avms_viewer*> left;
  {
    std::lock_guard<std::mutex> lock(f->list_mutex);
    std::lock_guard<std::mutex> join(f->join_mutex);
    left.swap(f->viewers);
    left.insert(left.end(), f->joining.begin(), f->joining.end());
    f->joining.clear();
    f->members.store(0);
    f->lockstep.store(0);
  }
  for (avms_viewer* v : left) {
    v->fanout.store(nullptr);
    if (v->detach_cb != nullptr) v->detach_cb(v);
  }
}

// Calls fn for every viewer of the distributor, joined or joining; waits for a walk.
template <typename Fn>
void EachViewer(avms_fanout* f, Fn fn) {
  std::lock_guard<std::mutex> lock(f->list_mutex);
  std::lock_guard<std::mutex> join(f->join_mutex);
  for (avms_viewer* v : f->viewers) fn(v);
  for (avms_viewer* v : f->joining) fn(v);
}

// Viewer counts; the stream's send mutex is held. The count of all of them does not wait
// for a walk.
int CountLocked(avms_stream* s, bool all) {
  int n = 0;
  auto count = [&](const std::shared_ptr<avms_fanout>& f) {
    if (all) {
      n += f->members.load();
      return;
    }
    EachViewer(f.get(), [&](avms_viewer* v) {
      if (v->paused.load() == 0) ++n;
    });
  };
  if (s->shared) count(s->shared);
  for (auto& f : s->privates) count(f);
  return n;
}

int Attach(avms_stream* s, avms_viewer* v, bool shared) {
  if (s == nullptr || v == nullptr || v->fanout.load() != nullptr) return AVM_ERR_ARG;
  {
    std::lock_guard<std::mutex> lock(s->send_mutex);
    if (s->deleted.load()) return AVM_ERR_ARG;
    if (s->limit > 0 && CountLocked(s, true) >= s->limit) return AVM_ERR_VIEWERLIMIT;
    v->stream.store(s);
    if (shared && s->shared != nullptr) {
      std::lock_guard<std::mutex> join(s->shared->join_mutex);
      s->shared->joining.push_back(v);
      s->shared->members.fetch_add(1);
      if (!v->walks_alone) s->shared->lockstep.fetch_add(1);
      v->fanout.store(s->shared.get());
    } else {
      auto f = MakeFanout(s, v, shared);
      if (f == nullptr) return AVM_ERR_RINGFULL;
      if (shared) {
        s->shared = f;
      } else {
        s->privates.insert(s->privates.begin(), f);
      }
    }
  }
  const avms_config& cfg = avms_cfg();
  if (cfg.viewer_presence != nullptr) cfg.viewer_presence(s->name.c_str(), s->tag, 1);
  return 0;
}

void FillTrack(avms_track* t, const avmc_strminfo& si) {
  t->codec_type = si.codec_type;
  t->codec_id = si.codec_id;
  t->width = si.width;
  t->height = si.height;
  t->frame_rate = si.frame_rate;
  t->bit_rate = si.bit_rate;
  t->sample_rate = si.sample_rate;
  t->sample_bits = si.sample_bits;
  t->channels = si.channels;
  t->extradata.clear();
  if (si.extradata != nullptr && si.extradata_size > 0) {
    t->extradata.assign(si.extradata, si.extradata + si.extradata_size);
  }
  t->time_base_den = si.codec_type == AVM_MEDIA_AUDIO && si.codec_id == AVM_CODEC_AAC && si.sample_rate > 0
                         ? si.sample_rate
                         : 90000;
}

void RefreshTracks(avms_stream* s) {
  const avms_config& cfg = avms_cfg();
  if (cfg.stream_info == nullptr) return;  // the descriptions stay as they are
  std::lock_guard<std::mutex> lock(s->info_mutex);
  for (avms_track& t : s->tracks) {
    avmc_strminfo si{};
    if (cfg.stream_info(s->name.c_str(), s->tag, t.index, &si) != 0) break;
    FillTrack(&t, si);
  }
}

int PushAll(avms_stream* s, uint8_t index, uint8_t type, uint8_t kind, uint32_t ts, const uint8_t* data, int len,
            int timeout_ms) {
  // Senders take turns (each ring has one producer); the distributor list is only read
  // here, so attaching and detaching never wait for a sender that waits for room.
  std::lock_guard<std::mutex> turn(s->producer_mutex);
  std::vector<std::shared_ptr<avms_fanout>> targets;
  {
    std::lock_guard<std::mutex> lock(s->send_mutex);
    if (s->shared) targets.push_back(s->shared);
    targets.insert(targets.end(), s->privates.begin(), s->privates.end());
  }
  const bool video = type == AVM_MEDIA_VIDEO;
  const uint32_t bit = 1u << (index % 32);
  for (auto& f : targets) {
    if (video && (f->key_gap & bit) != 0 && kind != AVM_FRAME_KEY) {
      s->drops.fetch_add(1);
      continue;
    }
    if (frame_ring_push_wait(f->ring, index, type, kind, ts, data, len, timeout_ms) != 0) {
      s->drops.fetch_add(1);
      if (video) f->key_gap |= bit;
    } else if (video) {
      f->key_gap &= ~bit;
    }
  }
  return 0;
}

}  // namespace

avms_stream_ref avms_stream_lookup(const char* name) {
  if (name == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(g_registry_mutex);
  for (auto& s : Registry()) {
    if (s->name == name) return s;
  }
  return nullptr;
}

avms_stream_ref avms_stream_find(const avms_stream* p) {
  if (p == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(g_registry_mutex);
  for (auto& s : Registry()) {
    if (s.get() == p) return s;
  }
  return nullptr;
}

avms_stream_ref avms_stream_lookup_for_client(const char* name) {
  avms_stream_ref s = avms_stream_lookup(name);
  if (s != nullptr) RefreshTracks(s.get());
  return s;
}

avms_stream_ref avms_stream_lookup_or_open(const char* name, const char* peer_addr, const char* peer_name,
                                           const char* user, const char* password, const char* devid) {
  avms_stream_ref s = avms_stream_lookup_for_client(name);
  if (s != nullptr) return s;
  const avms_config& cfg = avms_cfg();
  if (cfg.open_on_demand == nullptr) return nullptr;
  if (cfg.open_on_demand(name, peer_addr, peer_name, user, password, devid) != 0) return nullptr;
  return avms_stream_lookup_for_client(name);
}

int avms_stream_open_recorded(const char* path, avms_stream_ref* out) {
  out->reset();
  recfile::RecFile* rf = nullptr;
  if (path == nullptr || recfile::Open(&rf, path, 1) != 0 || rf == nullptr) return -1;
  auto s = std::shared_ptr<avms_stream>(new (std::nothrow) avms_stream);
  if (s == nullptr) {
    recfile::Close(rf);
    return AVM_ERR_RINGFULL;
  }
  s->name = path;
  s->kind = 1;
  s->rec = rf;
  int n = std::min(recfile::StreamCount(rf), tun::kMaxStreams);
  for (int i = 0; i < n; ++i) {
    recfile::StreamInfo ri{};
    if (recfile::GetStreamInfo(rf, i, &ri) != 0) continue;
    if (ri.codec_type != AVM_MEDIA_VIDEO && ri.codec_type != AVM_MEDIA_AUDIO) continue;
    avmc_strminfo si{};
    si.codec_type = ri.codec_type;
    si.codec_id = ri.codec_id;
    si.width = ri.width;
    si.height = ri.height;
    si.frame_rate = ri.frame_rate;
    si.bit_rate = ri.bit_rate;
    si.sample_rate = ri.sample_rate;
    si.sample_bits = ri.sample_bits;
    si.channels = ri.channels;
    si.extradata = const_cast<uint8_t*>(ri.extradata);
    si.extradata_size = ri.extradata_size;
    avms_track t;
    t.index = i;
    FillTrack(&t, si);
    t.duration = ri.duration / 1000;
    s->tracks.push_back(std::move(t));
  }
  *out = std::move(s);
  return 0;
}

std::vector<avms_track> avms_stream_tracks(avms_stream* s) {
  std::lock_guard<std::mutex> lock(s->info_mutex);
  return s->tracks;
}

int avms_attach_shared(avms_stream* s, avms_viewer* v) { return Attach(s, v, true); }
int avms_attach_private(avms_stream* s, avms_viewer* v) { return Attach(s, v, false); }

int avms_detach(avms_viewer* v) {
  if (v == nullptr) return -1;
  avms_fanout* f = v->fanout.load();
  if (f == nullptr) return -1;
  // From a frame callback of its own distributor the walk holds the list: refused.
  if (t_walking == f) return -1;
  avms_stream* s = v->stream.load();
  if (s == nullptr) return -1;
  std::shared_ptr<avms_fanout> gone;
  int all = 0;
  int active = 0;
  {
    std::lock_guard<std::mutex> lock(s->send_mutex);
    f = v->fanout.load();  // a stream deletion may have taken it meanwhile
    if (f == nullptr) return -1;
    bool was_joining = false;
    {
      // A viewer that has not joined yet has had no frame: it leaves without a wait.
      std::lock_guard<std::mutex> join(f->join_mutex);
      auto it = std::find(f->joining.begin(), f->joining.end(), v);
      if (it != f->joining.end()) {
        f->joining.erase(it);
        was_joining = true;
      }
    }
    if (!was_joining) {
      // Taking the list lock waits for a frame walk that may be calling this viewer.
      std::lock_guard<std::mutex> fl(f->list_mutex);
      auto it = std::find(f->viewers.begin(), f->viewers.end(), v);
      if (it != f->viewers.end()) f->viewers.erase(it);
    }
    v->fanout.store(nullptr);
    f->members.fetch_sub(1);
    if (!v->walks_alone) f->lockstep.fetch_sub(1);
    if (!f->shared) {
      for (auto it = s->privates.begin(); it != s->privates.end(); ++it) {
        if (it->get() == f) {
          gone = *it;
          s->privates.erase(it);
          break;
        }
      }
    }
    all = CountLocked(s, true);
    active = CountLocked(s, false);
  }
  DestroyFanout(gone);
  if (v->detach_cb != nullptr) v->detach_cb(v);
  const avms_config& cfg = avms_cfg();
  if (cfg.viewer_presence != nullptr && active == 0) cfg.viewer_presence(s->name.c_str(), s->tag, 0);
  if (cfg.viewer_count != nullptr) cfg.viewer_count(s->name.c_str(), s->tag, all);
  return 0;
}

void avms_viewer_pause(avms_stream* s, avms_viewer* v, int paused) {
  int on = paused != 0 ? 1 : 0;
  if (v->paused.load() == on) return;
  if (on == 0) v->key_wait.store(0xffffff);  // every index 0..23 resumes at a key frame
  v->paused.store(on);
  const avms_config& cfg = avms_cfg();
  if (cfg.pause_notice == nullptr || s == nullptr) return;
  if (on == 0) {
    cfg.pause_notice(s->name.c_str(), s->tag, 0);
  } else if (avms_stream_viewers(s, false) == 0) {
    cfg.pause_notice(s->name.c_str(), s->tag, 1);
  }
}

int avms_stream_viewers(avms_stream* s, bool all) {
  std::lock_guard<std::mutex> lock(s->send_mutex);
  return CountLocked(s, all);
}

int avms_reader_start(avms_stream* s, void (*fn)(void* arg), void* arg) {
  s->reader_stop.reset();
  if (!avm_worker_start(&s->reader, fn, arg)) return -40;
  return 0;
}

void avms_reader_stop(avms_stream* s) {
  s->reader_stop.request();
  avm_worker_join(&s->reader);
}

void avms_stream_free(const avms_stream_ref& s) {
  if (s == nullptr) return;
  if (s->kind == 0) {
    std::lock_guard<std::mutex> lock(g_registry_mutex);
    auto& r = Registry();
    auto it = std::find(r.begin(), r.end(), s);
    if (it == r.end()) return;  // freed already
    r.erase(it);
    avm_handle_remove(s.get());
  }
  if (s->deleted.exchange(true)) return;
  // The sessions that serve it close; their viewers leave with the distributors below.
  avms_session_each([&](const avms_session_ref& sess) {
    if (sess->handler != nullptr && sess->handler->uses_stream(sess.get(), s.get())) {
      sess->flags.fetch_or(kSessionClose);
    }
  });
  avms_server_wake();
  {
    // Under the send lock, so that a detach running meanwhile waits until every viewer
    // has had its detach callback and then finds it detached.
    std::lock_guard<std::mutex> lock(s->send_mutex);
    DestroyFanout(s->shared);
    s->shared.reset();
    for (auto& f : s->privates) DestroyFanout(f);
    s->privates.clear();
  }
  avms_reader_stop(s.get());
  if (s->rec != nullptr) {
    recfile::Close(s->rec);
    s->rec = nullptr;
  }
  s->magic = 0;
}

void avms_streams_free_all() {
  std::vector<avms_stream_ref> all;
  {
    std::lock_guard<std::mutex> lock(g_registry_mutex);
    all = Registry();
  }
  for (auto& s : all) avms_stream_free(s);
}

uint64_t avms_stream_drops(avms_stream* s) { return s->drops.load(); }

bool avms_stream_sender_waiting(avms_stream* s) {
  std::lock_guard<std::mutex> lock(s->send_mutex);
  bool waiting = s->shared != nullptr && s->shared->ring->producer_waiting.load();
  for (auto& f : s->privates) waiting = waiting || f->ring->producer_waiting.load();
  return waiting;
}

}  // namespace pellium

using namespace pellium;

extern "C" {

PELLIUM_API avms_stream* libavms_addlivestream(const char* name, int tag, int tracks, int slots, int limit) {
  if (name == nullptr || *name == '\0' || tracks < 0 || tracks > tun::kMaxStreams) return nullptr;
  auto s = std::shared_ptr<avms_stream>(new (std::nothrow) avms_stream);
  if (s == nullptr) return nullptr;
  s->name = name;
  s->tag = tag;
  s->slots = slots;
  s->limit = limit;
  for (int i = 0; i < tracks; ++i) {
    avms_track t;
    t.index = i;
    s->tracks.push_back(t);
  }
  std::lock_guard<std::mutex> lock(g_registry_mutex);
  for (auto& other : Registry()) {
    if (other->name == s->name) return nullptr;
  }
  Registry().insert(Registry().begin(), s);
  avm_handle_add(s.get(), kMagicServerStream);
  return s.get();
}

PELLIUM_API avms_stream* libavms_getstream_byname(const char* name) { return avms_stream_lookup(name).get(); }

PELLIUM_API int libavms_stream_users(avms_stream* p, int all) {
  avms_stream_ref s = avms_stream_find(p);
  return s != nullptr ? avms_stream_viewers(s.get(), all != 0) : 0;
}

PELLIUM_API int libavms_stream_pause(avms_stream* p, int flag) {
  avms_stream_ref s = avms_stream_find(p);
  if (s == nullptr) return -1;
  s->pause_flag.store(flag);
  return 0;
}

PELLIUM_API int libavms_stream_del(avms_stream* p) {
  avms_stream_ref s = avms_stream_find(p);
  if (s == nullptr) return -1;
  avms_stream_free(s);
  return 0;
}

PELLIUM_API int libavms_stream_reset(avms_stream* p) {
  avms_stream_ref s = avms_stream_find(p);
  if (s == nullptr) return 0;
  std::vector<avms_session*> flagged;
  {
    std::lock_guard<std::mutex> lock(s->send_mutex);
    auto collect = [&](const std::shared_ptr<avms_fanout>& f) {
      EachViewer(f.get(), [&](avms_viewer* v) {
        if (v->session != nullptr) flagged.push_back(v->session);
      });
    };
    if (s->shared) collect(s->shared);
    for (auto& f : s->privates) collect(f);
  }
  for (avms_session* sess : flagged) avms_session_close(sess);
  return 0;
}

PELLIUM_API int libavms_stream_sendframe(avms_stream* p, uint8_t index, uint8_t type, uint8_t kind, uint32_t ts,
                                         const uint8_t* data, int len) {
  return libavms_stream_sendframe_timeout(p, index, type, kind, ts, data, len, 0);
}

PELLIUM_API int libavms_stream_sendframe_timeout(avms_stream* p, uint8_t index, uint8_t type, uint8_t kind,
                                                 uint32_t ts, const uint8_t* data, int len, int timeout_ms) {
  avms_stream_ref s = avms_stream_find(p);
  if (s == nullptr) return -1;
  if (len < 0 || (len > 0 && data == nullptr) || static_cast<uint32_t>(len) > tun::kMaxFrameBytes) return -1;
  return PushAll(s.get(), index, type, kind, ts, data, len, timeout_ms);
}

PELLIUM_API int libavms_stream_sendavframe(avms_stream* p, const avmc_avframe* f) {
  return libavms_stream_sendavframe_timeout(p, f, 0);
}

PELLIUM_API int libavms_stream_sendavframe_timeout(avms_stream* p, const avmc_avframe* f, int timeout_ms) {
  if (f == nullptr) return -1;
  return libavms_stream_sendframe_timeout(p, static_cast<uint8_t>(f->stream_index), static_cast<uint8_t>(f->media_type),
                                          static_cast<uint8_t>(f->frame_kind), f->timestamp, f->data, f->size,
                                          timeout_ms);
}

}  // extern "C"
