// Live views: a channel's picture drawn into the given window through the media pipeline. A
// channel whose live picture is a media file plays it over and over; one given by a stream
// address plays the stream. The data callback, when given, receives the stream's own bytes:
// its head once, then the data as the picture advances.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/media/player.h"
#include "platform/sdk/hik/HCNetSDK.h"
#include "platform/sdk/hik/handles.h"

using namespace hiksdk;

namespace {

// These first bytes count toward sent, so the data that follows the head starts at byte 40.
constexpr DWORD kHeadBytes = 40;
// Longer stretches are split: 150000 due bytes go out as 65536, 65536 and 18928.
constexpr int64_t kMaxDataBlock = 64 * 1024;

// Two locks split the state. mu guards shown, failed and lost, while dataMu guards the file
// reading and stays held while the program's data callback runs. OnFirstPicture lets go of mu
// before it takes dataMu, so the two are not nested there.
struct LivePlay : PlayerEntry {
  std::string source;
  // True when the source has no "://". Only then does the data callback receive bytes.
  bool file = false;
  media::OpenOptions options;
  REALDATACALLBACK data = nullptr;
  void* user = nullptr;
  std::condition_variable cv;
  bool shown = false;  // a picture came since the last open
  bool failed = false;
  // While set, OnFailed posts nothing and OnEnded does not start the file again.
  bool lost = false;   // the login's connection is lost

  // The data callback's reading of the file.
  std::mutex dataMu;
  std::ifstream in;
  int64_t size = 0;
  // Offset of the next byte to hand out, not a running total: it returns to 0 when the file begins
  // again.
  int64_t sent = 0;
  // Starts below every real position, so a first picture at 0 ms is not taken for a restart.
  int64_t lastPosition = -1;

  // The player's events use this object's members: it stops before they go.
  ~LivePlay() {
    // The player is still null when NET_DVR_RealPlay_V40 gives up before creating it, for example
    // on an offline channel.
    if (player) player->Stop();
  }
  // Clears the flags before the player is told to open. In the other order a quick first picture
  // could be wiped out, and a blocked caller would wait until its timeout.
  void Open() {
    {
      std::lock_guard<std::mutex> lock(mu);
      shown = false;
      failed = false;
    }
    Command([this](media::Player& p) { p.Open(source, options); });
  }
  void OnFirstPicture();
  void OnPicture(int64_t positionMs);
  void SendData(int64_t due);  // the file's bytes up to due (under dataMu)
  void OnFailed();
  void OnEnded();
};

// Created on first use, so it does not depend on the order of static initialisation, and never
// deleted, so it can still be used while the process exits.
HandleTable<LivePlay>& Plays() {
  static auto* plays = new HandleTable<LivePlay>();
  return *plays;
}

void LivePlay::OnFirstPicture() {
  {
    std::lock_guard<std::mutex> lock(mu);
    shown = true;
  }
  cv.notify_all();
  if (!data || !file) return;
  std::lock_guard<std::mutex> lock(dataMu);
  // The file stays open when the view is reopened after a lost connection, so the head is not sent
  // a second time.
  if (!in.is_open()) {
    in.open(source, std::ios::binary);
    in.seekg(0, std::ios::end);
    size = static_cast<int64_t>(in.tellg());
    in.seekg(0);
    std::vector<char> head(kHeadBytes);
    // A file shorter than 40 bytes gives no head, and sent stays 0.
    if (in.read(head.data(), head.size())) {
      sent = kHeadBytes;
      data(handle, NET_DVR_SYSHEAD, reinterpret_cast<BYTE*>(head.data()), kHeadBytes, user);
    }
  }
}

// Turns the picture's position into a share of the file, so that the bytes keep pace with playback
// whatever the bit rate within the file is.
void LivePlay::OnPicture(int64_t positionMs) {
  if (!data || !file) return;
  const int64_t duration = player->DurationMs();
  std::lock_guard<std::mutex> lock(dataMu);
  // Covers a picture that arrives before the file is open, and keeps an unknown duration from
  // becoming a division by zero below.
  if (!in.is_open() || duration <= 0 || size <= 0) return;
  if (positionMs < lastPosition) {  // the file began again: the rest of it first
    SendData(size);
    // Drops any end-of-file or error state left by the previous round, which would make the next
    // reads fail.
    in.clear();
    sent = 0;
  }
  lastPosition = positionMs;
  // With 1000000 bytes and 10000 ms, a picture at 2500 ms makes 250000 bytes due. A position past
  // the duration is capped, so no more than the file's size is asked for.
  SendData(std::min(size, size * std::min(positionMs, duration) / duration));
}

// Sends nothing when due is not beyond sent. After a failed read sent keeps its value, so the next
// call tries the same offset again.
void LivePlay::SendData(int64_t due) {
  std::vector<char> block;
  while (sent < due) {
    const int64_t n = std::min(kMaxDataBlock, due - sent);
    block.resize(static_cast<size_t>(n));
    in.seekg(sent);
    if (!in.read(block.data(), n)) return;
    sent += n;
    data(handle, NET_DVR_STREAMDATA, reinterpret_cast<BYTE*>(block.data()), static_cast<DWORD>(n), user);
  }
}

// Wakes a blocked caller in every case, but posts the exception only for a view that is neither
// stopping nor already lost. The decision is made under mu and the posting happens after its
// release.
void LivePlay::OnFailed() {
  bool tell;
  {
    std::lock_guard<std::mutex> lock(mu);
    failed = true;
    tell = !stopping && !lost;
  }
  cv.notify_all();
  if (tell) PostException(EXCEPTION_PREVIEW, login, handle);
}

void LivePlay::OnEnded() {
  // A camera never ends: its file begins again (from the SDK's thread, not the player's).
  const LONG id = handle;
  // The task carries the handle and not the object: if the view was stopped before the worker gets
  // to it, the lookup finds nothing and the task ends.
  S().worker.Post([id] {
    std::shared_ptr<LivePlay> p = Plays().Find(id);
    if (!p) return;
    {
      std::lock_guard<std::mutex> lock(p->mu);
      if (p->lost) return;
    }
    p->Command([](media::Player& player) { player.Seek(0); });
  });
}

// The views keep their handles and stay in the table, so that LivePlaysResumed can reopen them.
void LivePlaysLost(LONG login, bool notify) {
  for (auto& entry : Plays().OfLogin(login)) {
    LivePlay* p = entry.second.get();
    {
      std::lock_guard<std::mutex> lock(p->mu);
      if (p->lost || p->stopping) continue;
      // Set before the player stops, so that a failure event during the stop is not posted as a
      // second exception.
      p->lost = true;
    }
    p->Command([](media::Player& player) { player.Stop(); });
    if (notify) PostException(EXCEPTION_PREVIEW, login, p->handle);
  }
}

// Reopens only views that LivePlaysLost marked. The success message follows the reopening without
// waiting for a picture.
void LivePlaysResumed(LONG login) {
  for (auto& entry : Plays().OfLogin(login)) {
    LivePlay* p = entry.second.get();
    {
      std::lock_guard<std::mutex> lock(p->mu);
      if (!p->lost || p->stopping) continue;
      p->lost = false;
    }
    p->Open();
    PostException(PREVIEW_RECONNECTSUCCESS, login, p->handle);
  }
}

void StopAllLivePlays() {
  for (auto& entry : Plays().TakeAll()) entry.second->Retire();
}

// Initialising this constant is what registers the handlers, before the program can start a live
// view.
const bool kRegistered = RegisterOwner({&LivePlaysLost, &LivePlaysResumed, &StopAllLivePlays, nullptr});

}  // namespace

NET_DVR_API LONG NET_DVR_RealPlay_V40(LONG lUserID, NET_DVR_PREVIEWINFO* lpPreviewInfo,
                                      REALDATACALLBACK fRealDataCallBack_V30, void* pUser) {
  Trace trace("NET_DVR_RealPlay_V40");
  if (!Ready()) return -1;
  if (!lpPreviewInfo || lpPreviewInfo->dwStreamType > 1) return FailHandle(NET_DVR_PARAMETER_ERROR);
  const NET_DVR_PREVIEWINFO info = *lpPreviewInfo;
  trace.detail = "login=" + std::to_string(lUserID) + " channel=" + std::to_string(info.lChannel) +
                 " stream=" + std::to_string(info.dwStreamType);
  auto play = std::make_shared<LivePlay>();
  bool online = false;
  if (!OnDevice(
          lUserID,
          [&](devsim::Device& d) {
            const devsim::Channel* c = FindChannel(d, info.lChannel);
            if (!c) return devsim::Status::kNoChannel;
            play->source = c->video;
            // An IP channel also needs its remote device enabled; an analogue one only has to be
            // online itself.
            online = c->online && (!c->ip || c->remote.enabled);
            return devsim::Status::kOk;
          },
          &trace.device)) {
    return -1;
  }
  if (!online) return FailHandle(NET_DVR_NETWORK_FAIL_CONNECT);
  if (play->source.empty()) return FailHandle(NET_DVR_PLAYER_ERROR);
  play->login = lUserID;
  play->device = trace.device;
  play->file = play->source.find("://") == std::string::npos;
  play->options.live = !play->file;
  play->options.timeoutMs = static_cast<int>(NET_DVR_RECV_TIMEOUT_MS);
  play->data = fRealDataCallBack_V30;
  play->user = pUser;
  play->player = std::make_unique<media::Player>();
  // Sound stays off until the program sets a volume.
  play->player->SetMute(true);
  play->player->SetWindow(info.hPlayWnd);
  // The events hold a plain pointer because a shared one would form a cycle: the view owns the
  // player, and the player keeps the events. The destructor stops the player for this reason.
  LivePlay* raw = play.get();
  media::PlayerEvents events;
  events.firstPicture = [raw](int, int) { raw->OnFirstPicture(); };
  events.picture = [raw](int64_t ms) { raw->OnPicture(ms); };
  events.failed = [raw](media::PlayerError) { raw->OnFailed(); };
  events.ended = [raw] { raw->OnEnded(); };
  play->player->SetEvents(events);
  play->port = OpenPort();
  static std::atomic<LONG> next{0};
  // Handles start at 0, so 0 is a valid view and only negative values mean failure.
  play->handle = next++;
  // Handle and table entry are in place before Open, since the events pass the handle on and
  // OnEnded looks it up.
  Plays().Put(play->handle, play);
  play->Open();
  if (info.bBlocked) {
    // Blocked: the call returns once the picture came, or fails.
    std::unique_lock<std::mutex> lock(play->mu);
    // The condition is checked before waiting too, so a picture that came already ends the wait at
    // once.
    const bool settled = play->cv.wait_for(lock, std::chrono::milliseconds(NET_DVR_RECV_TIMEOUT_MS),
                                           [&] { return play->shown || play->failed; });
    if (!settled || play->failed) {
      // mu is released before the view is retired, because player events still under way need it.
      lock.unlock();
      Plays().Take(play->handle);
      play->Retire();
      return FailHandle(settled ? NET_DVR_PLAYER_ERROR : NET_DVR_NETWORK_RECV_TIMEOUT);
    }
  }
  trace.detail += " handle=" + std::to_string(play->handle);
  Ok();
  return play->handle;
}

NET_DVR_API BOOL NET_DVR_StopRealPlay(LONG lRealHandle) {
  Trace trace("NET_DVR_StopRealPlay");
  return StopEntry(Plays(), trace, lRealHandle);
}

NET_DVR_API int NET_DVR_GetRealPlayerIndex(LONG lRealHandle) {
  Trace trace("NET_DVR_GetRealPlayerIndex");
  std::shared_ptr<LivePlay> play = EntryFor(Plays(), trace, lRealHandle);
  if (!play) return -1;
  Ok();
  return play->port;
}

NET_DVR_API BOOL NET_DVR_CapturePicture(LONG lRealHandle, const char* sPicFileName) {
  Trace trace("NET_DVR_CapturePicture");
  std::shared_ptr<LivePlay> play = EntryFor(Plays(), trace, lRealHandle);
  return play ? Capture(*play, sPicFileName, media::ImageFormat::kByExtension) : FALSE;
}

NET_DVR_API BOOL NET_DVR_Volume(LONG lRealHandle, WORD wVolume) {
  Trace trace("NET_DVR_Volume");
  std::shared_ptr<LivePlay> play = EntryFor(Plays(), trace, lRealHandle);
  if (!play) return FALSE;
  trace.detail += " volume=" + std::to_string(wVolume);
  play->Use([wVolume](media::Player& player) {
    player.SetVolume(VolumePercent(wVolume));
    // Volume 0 mutes; any other value lifts the mute set when the view was opened.
    player.SetMute(wVolume == 0);
  });
  return Ok();
}
