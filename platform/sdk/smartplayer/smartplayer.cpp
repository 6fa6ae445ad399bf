// The kit's players over the media pipeline.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/media/player.h"
#include "platform/sdk/smartplayer/SmartPlayerSDK.h"
#include "platform/win32/window.h"

namespace {

// The kit's limits on settings.
constexpr NT_INT32 kMaxBufferMs = 5000;
// Both bounds are accepted: 1 and 60 pass SetRtspTimeout, 0 and 61 are refused.
constexpr NT_INT32 kMinTimeoutS = 1;
constexpr NT_INT32 kMaxTimeoutS = 60;
constexpr NT_INT32 kDefaultTimeoutS = 10;

// Its address is the handle the caller holds. The table below and each running call share
// ownership, so a player closed on one thread lives until the calls using it on others have
// returned.
struct KitPlayer {
  std::mutex mu;  // settings and the play
  std::string url;
  NT_INT32 bufferMs = 0;
  NT_INT32 timeoutS = kDefaultTimeoutS;
  bool tcp = false;
  bool autoSwitch = false;
  bool fastStartup = false;
  bool lowLatency = false;
  // The video-size callback has a lock of its own: the player's thread reads it while a stop or
  // a switch, holding `mu`, waits for that thread to end.
  std::mutex cbMu;
  NT_SP_SDKVideoSizeCallBack sizeCb = nullptr;
  NT_PVOID sizeUser = nullptr;
  // Set by a successful StartPlay and cleared by StopPlay alone. A stream that fails by itself
  // leaves it true, so StopPlay must come before the next StartPlay.
  bool playing = false;
  media::Player player;

  media::OpenOptions Options() {
    media::OpenOptions o;
    o.live = true;
    o.fastStartup = fastStartup;
    // Low latency overrides the buffer without overwriting it: with bufferMs 800 the stream gets 0
    // while the flag is on and 800 at the next start after it is off.
    o.bufferMs = lowLatency ? 0 : bufferMs;
    o.timeoutMs = timeoutS * 1000;
    // TCP wins over the automatic choice: tcp and autoSwitch both on give kTcp, autoSwitch alone
    // gives kAuto, neither gives kUdp.
    o.rtspTransport = tcp ? media::RtspTransport::kTcp
                          : (autoSwitch ? media::RtspTransport::kAuto : media::RtspTransport::kUdp);
    return o;
  }
};

// The player whose video-size callback runs on this thread, if any: it cannot stop itself there.
thread_local KitPlayer* t_inCallback = nullptr;

// Guards g_inits and the player table. It is released before a player is stopped, because a
// callback on that player's thread may need it in Find.
std::mutex g_mu;
int g_inits = 0;
std::map<NT_HANDLE, std::shared_ptr<KitPlayer>>& Players() {
  // Allocated once and never deleted, so no destructor runs over players still open when the
  // process exits. Callers hold g_mu.
  static auto* m = new std::map<NT_HANDLE, std::shared_ptr<KitPlayer>>;
  return *m;
}

std::shared_ptr<KitPlayer> Find(NT_HANDLE h) {
  std::lock_guard<std::mutex> lock(g_mu);
  auto it = Players().find(h);
  return it == Players().end() ? nullptr : it->second;
}

void Close(const std::shared_ptr<KitPlayer>& p) {
  p->player.Stop();
  p->player.SetWindow(nullptr);
}

NT_UINT32 Init(NT_UINT32, NT_PVOID) {
  std::lock_guard<std::mutex> lock(g_mu);
  ++g_inits;
  return NT_ERC_OK;
}

NT_UINT32 UnInit() {
  std::map<NT_HANDLE, std::shared_ptr<KitPlayer>> closing;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    if (g_inits == 0) return NT_ERC_SP_NOT_INIT;
    // Two Inits need two UnInits: 2 to 1 closes nothing, 1 to 0 empties the table in one step, so
    // the handles are refused before the stops begin.
    if (--g_inits == 0) closing.swap(Players());
  }
  for (auto& [h, p] : closing) Close(p);
  return NT_ERC_OK;
}

NT_UINT32 Open(NT_PHANDLE handle, HWND hwnd, NT_UINT32, NT_PVOID) {
  if (!handle) return NT_ERC_SP_INVALID_PARAMETER;
  *handle = nullptr;
  auto p = std::make_shared<KitPlayer>();
  // The event handler is kept by the player that `p` owns; a shared pointer in it would make the
  // player keep itself alive.
  std::weak_ptr<KitPlayer> weak = p;
  media::PlayerEvents events;
  events.firstPicture = [weak, raw = p.get()](int w, int h) {
    auto self = weak.lock();
    if (!self) return;
    NT_SP_SDKVideoSizeCallBack cb;
    NT_PVOID user;
    {
      // Callback and user data are copied as a pair and the lock is let go before the call, so the
      // callback may itself call SetVideoSizeCallBack.
      std::lock_guard<std::mutex> lock(self->cbMu);
      cb = self->sizeCb;
      user = self->sizeUser;
    }
    if (!cb) return;
    // Marks this thread so that start, stop, switch and close refuse this player during the
    // callback; otherwise the thread would wait for its own end.
    t_inCallback = raw;
    cb(static_cast<NT_HANDLE>(raw), user, w, h);
    t_inCallback = nullptr;
  };
  p->player.SetEvents(std::move(events));
  if (hwnd) p->player.SetWindow(hwnd);
  std::lock_guard<std::mutex> lock(g_mu);
  // Checked under the same lock as the insertion, so a last UnInit cannot come between them and
  // leave a player in a table already emptied.
  if (g_inits == 0) return NT_ERC_SP_NOT_INIT;
  Players()[p.get()] = p;
  *handle = p.get();
  return NT_ERC_OK;
}

NT_UINT32 CloseHandle(NT_HANDLE h) {
  std::shared_ptr<KitPlayer> p;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    auto it = Players().find(h);
    if (it == Players().end()) return NT_ERC_SP_INVALID_HANDLE;
    // Refused before the erase, so the handle stays valid and can be closed once the callback has
    // returned.
    if (t_inCallback == it->second.get()) return NT_ERC_FAILED;
    p = it->second;
    Players().erase(it);
  }
  Close(p);
  return NT_ERC_OK;
}

// Runs fn on the player under its settings lock.
template <typename Fn>
NT_UINT32 With(NT_HANDLE h, Fn fn) {
  // The setters check ranges before this, so a bad value is reported ahead of a bad handle. fn
  // must not lock `mu` again, as std::mutex is not recursive.
  auto p = Find(h);
  if (!p) return NT_ERC_SP_INVALID_HANDLE;
  std::lock_guard<std::mutex> lock(p->mu);
  return fn(*p);
}

NT_UINT32 SetBuffer(NT_HANDLE h, NT_INT32 ms) {
  if (ms < 0 || ms > kMaxBufferMs) return NT_ERC_SP_INVALID_PARAMETER;
  return With(h, [&](KitPlayer& p) {
    p.bufferMs = ms;
    return NT_ERC_OK;
  });
}

NT_UINT32 SetRtspTimeout(NT_HANDLE h, NT_INT32 s) {
  if (s < kMinTimeoutS || s > kMaxTimeoutS) return NT_ERC_SP_INVALID_PARAMETER;
  return With(h, [&](KitPlayer& p) {
    p.timeoutS = s;
    return NT_ERC_OK;
  });
}

// The on/off settings: any non-zero value is on.
template <bool KitPlayer::*Flag>
NT_UINT32 SetFlag(NT_HANDLE h, NT_INT32 on) {
  return With(h, [&](KitPlayer& p) {
    p.*Flag = on != 0;
    return NT_ERC_OK;
  });
}

NT_UINT32 SetUrl(NT_HANDLE h, NT_PCSTR url) {
  if (!url || !*url) return NT_ERC_SP_INVALID_PARAMETER;
  return With(h, [&](KitPlayer& p) {
    p.url = url;
    return NT_ERC_OK;
  });
}

NT_UINT32 SetVideoSizeCallBack(NT_HANDLE h, NT_PVOID user, NT_SP_SDKVideoSizeCallBack cb) {
  // Does not go through With: `mu` may be held by a stop that waits for the very thread calling
  // this. A callback already under way keeps the old pair, so its user data must outlive that
  // call.
  auto p = Find(h);
  if (!p) return NT_ERC_SP_INVALID_HANDLE;
  std::lock_guard<std::mutex> lock(p->cbMu);
  p->sizeCb = cb;
  p->sizeUser = user;
  return NT_ERC_OK;
}

NT_UINT32 IsSupportD3DRender(NT_HANDLE h, HWND hwnd, NT_INT32* supported) {
  if (!supported) return NT_ERC_SP_INVALID_PARAMETER;
  if (!Find(h)) return NT_ERC_SP_INVALID_HANDLE;
  *supported = IsWindow(hwnd) ? 1 : 0;
  return NT_ERC_OK;
}

NT_UINT32 SetRenderWindow(NT_HANDLE h, HWND hwnd) {
  auto p = Find(h);
  if (!p) return NT_ERC_SP_INVALID_HANDLE;
  if (hwnd && !IsWindow(hwnd)) return NT_ERC_SP_INVALID_PARAMETER;
  p->player.SetWindow(hwnd);
  return NT_ERC_OK;
}

NT_UINT32 OnWindowSize(NT_HANDLE h, NT_INT32 w, NT_INT32 hgt) {
  if (w < 0 || hgt < 0) return NT_ERC_SP_INVALID_PARAMETER;
  auto p = Find(h);
  if (!p) return NT_ERC_SP_INVALID_HANDLE;
  // Pictures follow the window's size by themselves; the last one is drawn again at once.
  p->player.Redraw();
  return NT_ERC_OK;
}

NT_UINT32 SetMute(NT_HANDLE h, NT_INT32 mute) {
  auto p = Find(h);
  if (!p) return NT_ERC_SP_INVALID_HANDLE;
  p->player.SetMute(mute != 0);
  return NT_ERC_OK;
}

NT_UINT32 StartPlay(NT_HANDLE h) {
  auto p = Find(h);
  if (!p) return NT_ERC_SP_INVALID_HANDLE;
  // Tested before locking `mu`: another thread may hold it while waiting for this one to end, and
  // both would then hang.
  if (t_inCallback == p.get()) return NT_ERC_FAILED;
  std::lock_guard<std::mutex> lock(p->mu);
  if (p->url.empty()) return NT_ERC_SP_NO_URL;
  if (p->playing) return NT_ERC_SP_PLAYING;
  if (!p->player.Open(p->url, p->Options())) return NT_ERC_FAILED;
  p->playing = true;
  return NT_ERC_OK;
}

NT_UINT32 StopPlay(NT_HANDLE h) {
  auto p = Find(h);
  if (!p) return NT_ERC_SP_INVALID_HANDLE;
  if (t_inCallback == p.get()) return NT_ERC_FAILED;
  std::lock_guard<std::mutex> lock(p->mu);
  p->player.Stop();
  p->playing = false;
  return NT_ERC_OK;
}

NT_UINT32 GetDownloadSpeed(NT_HANDLE h, NT_INT32* speed) {
  if (!speed) return NT_ERC_SP_INVALID_PARAMETER;
  auto p = Find(h);
  if (!p) return NT_ERC_SP_INVALID_HANDLE;
  *speed = p->player.State() == media::PlayerState::kFailed ? 0 : p->player.BytesPerSecond();
  return NT_ERC_OK;
}

NT_UINT32 SwitchUrl(NT_HANDLE h, NT_PCSTR url, NT_INT32, NT_INT32, NT_INT32) {
  if (!url || !*url) return NT_ERC_SP_INVALID_PARAMETER;
  auto p = Find(h);
  if (!p) return NT_ERC_SP_INVALID_HANDLE;
  if (t_inCallback == p.get()) return NT_ERC_FAILED;
  std::lock_guard<std::mutex> lock(p->mu);
  if (!p->playing) return NT_ERC_SP_NOT_PLAYING;
  // Stored before the open, so a later stop and start use the new address even when this open
  // fails.
  p->url = url;
  return p->player.Open(p->url, p->Options()) ? NT_ERC_OK : NT_ERC_FAILED;
}

NT_UINT32 CaptureImage(NT_HANDLE h, NT_PCSTR path, NT_PVOID, NT_PVOID) {
  if (!path || !*path) return NT_ERC_SP_INVALID_PARAMETER;
  auto p = Find(h);
  if (!p) return NT_ERC_SP_INVALID_HANDLE;
  int w = 0, hgt = 0;
  p->player.VideoSize(&w, &hgt);
  if (w == 0) return NT_ERC_SP_NO_PICTURE;
  return p->player.Snapshot(path, media::ImageFormat::kPng) ? NT_ERC_OK : NT_ERC_FAILED;
}

}  // namespace

NT_SP_API NT_UINT32 GetSmartPlayerSDKAPI(NT_SmartPlayerSDKAPI* api) {
  if (!api) return NT_ERC_SP_INVALID_PARAMETER;
  // The table is not cleared first, so an entry without a line here would keep whatever the
  // caller's memory held.
  api->NT_SP_Init = Init;
  api->NT_SP_UnInit = UnInit;
  api->NT_SP_Open = Open;
  api->NT_SP_Close = CloseHandle;
  api->NT_SP_SetBuffer = SetBuffer;
  api->NT_SP_SetRtspTimeout = SetRtspTimeout;
  api->NT_SP_SetRTSPTcpMode = SetFlag<&KitPlayer::tcp>;
  api->NT_SP_SetRtspAutoSwitchTcpUdp = SetFlag<&KitPlayer::autoSwitch>;
  api->NT_SP_SetFastStartup = SetFlag<&KitPlayer::fastStartup>;
  api->NT_SP_SetLowLatencyMode = SetFlag<&KitPlayer::lowLatency>;
  api->NT_SP_SetURL = SetUrl;
  api->NT_SP_SetVideoSizeCallBack = SetVideoSizeCallBack;
  api->NT_SP_IsSupportD3DRender = IsSupportD3DRender;
  api->NT_SP_SetRenderWindow = SetRenderWindow;
  api->NT_SP_OnWindowSize = OnWindowSize;
  api->NT_SP_SetMute = SetMute;
  api->NT_SP_StartPlay = StartPlay;
  api->NT_SP_StopPlay = StopPlay;
  api->NT_SP_GetDownloadSpeed = GetDownloadSpeed;
  api->NT_SP_SwitchURL = SwitchUrl;
  api->NT_SP_CaptureImage = CaptureImage;
  return NT_ERC_OK;
}
