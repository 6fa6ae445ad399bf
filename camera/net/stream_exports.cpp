// The stream exports: opening, information, windows, running, and the calls of live and of
// recorded streams.
#include <new>

#include "camera/net/netstream.h"
#include "camera/playback/vidrosa.h"

using namespace quorvane;

namespace {

// Opens first and registers second, so a stream that fails to open is never given a handle, and
// *out is written on success alone.
int OpenStream(uint32_t kind, long* out, int protocol, const avmc_stream_param& param) {
  std::shared_ptr<CKqNetStream> s(new (std::nothrow) CKqNetStream(kind));
  if (!s) return AVM_ERR_NOMEM;
  int rc = s->Open(protocol, param);
  if (rc != 0) return rc;
  // The handle is known before the first frame can come: frames flow only after a start.
  long h = ToHandle(Handles().Add(s));
  s->set_handle(h);
  *out = h;
  return 0;
}

// The play channel's call when the stream has a channel, else `none`.
template <class F>
int WithChannel(long h, int refused, int none, F&& call) {
  // Two failures stay apart: an unknown handle gives `refused`, a stream without a channel gives
  // `none`. CapJpeg, for example, answers AVM_ERR_HANDLE for the first and AVM_FAIL for the
  // second. The local reference keeps the stream alive during the call, even if another thread
  // stops it meanwhile.
  return Guarded(refused, [&] {
    auto s = FindStream(h);
    if (!s) return refused;
    void* ch = s->channel();
    return ch != nullptr ? call(ch) : none;
  });
}

}  // namespace

QUORVANE_API int KqNSDK_LiveSingle(long* out, const char* host, uint16_t port, int protocol, const char* user,
                                   const char* password, const char* devid, const char* streamName, int timeoutMs) {
  // devid is not part of this check, so a null one is passed on in the parameters.
  if (out == nullptr || host == nullptr || user == nullptr || password == nullptr || streamName == nullptr)
    return AVM_ERR_ARG;
  return Guarded(AVM_ERR_NOMEM, [&] {
    avmc_stream_param p{};
    p.host = host;
    p.port = port;
    p.stream_name = streamName;
    p.user = user;
    p.password = password;
    p.devid = devid;
    p.timeout_ms = timeoutMs;
    return OpenStream(kKindLive, out, protocol, p);
  });
}

// The unnamed int arguments have no effect. The recording's name travels in stream_name, the field
// that carries the live stream's name, and kKindVod is what marks the stream as playback.
QUORVANE_API int KqNSDK_NetVod(long* out, const char* host, uint16_t port, int protocol, const char* recording, int,
                               int, const char* user, const char* password, int, int timeoutMs) {
  if (out == nullptr || host == nullptr || user == nullptr || password == nullptr || recording == nullptr)
    return AVM_ERR_ARG;
  return Guarded(AVM_ERR_NOMEM, [&] {
    // The braces matter: devid is not set below and would otherwise be indeterminate.
    avmc_stream_param p{};
    p.host = host;
    p.port = port;
    p.stream_name = recording;
    p.user = user;
    p.password = password;
    p.timeout_ms = timeoutMs;
    return OpenStream(kKindVod, out, protocol, p);
  });
}

// Refuses without touching the out pointer, so the caller's variable keeps its old value.
QUORVANE_API int KqNSDK_LiveMultiCast(long*, const char*, uint16_t, int, const char*, const char*, const char*,
                                      const char*, int) {
  return AVM_ERR_NOTSUPPORTED;
}

// Zero also stands for an unknown handle, so it does not prove that the stream exists.
QUORVANE_API int KqNSDK_Stream_GetNums(long h) {
  return Guarded(0, [&] {
    auto s = FindStream(h);
    return s ? s->count() : 0;
  });
}

QUORVANE_API int KqNSDK_Stream_GetVideoNums(long h) {
  return Guarded(0, [&] {
    auto s = FindStream(h);
    int n = 0;
    avmc_strminfo info;
    // Indexes run from 0 until Info refuses one. Testing s first makes an unknown handle count 0,
    // and info is read only after Info has accepted the index. Video, audio, video gives 2.
    for (int i = 0; s && s->Info(i, &info); ++i) n += info.codec_type == AVM_MEDIA_VIDEO;
    return n;
  });
}

QUORVANE_API int KqNSDK_Stream_GetStream(long h, int index, avmc_strminfo* out) {
  return Guarded(AVM_ERR_HANDLE, [&] {
    auto s = FindStream(h);
    if (!s) return AVM_ERR_HANDLE;
    // The null test comes before Info, which writes through the pointer. A bad index is reported
    // as an argument error, distinct from a bad handle.
    if (out == nullptr || !s->Info(index, out)) return AVM_ERR_ARG;
    return 0;
  });
}

// Either output may be null when the caller wants just one dimension. On failure neither is
// written, and an index that is not video counts as a failure.
QUORVANE_API int KqNSDK_Stream_GetImageSize(long h, int index, int* width, int* height) {
  return Guarded(AVM_ERR_HANDLE, [&] {
    auto s = FindStream(h);
    if (!s) return AVM_ERR_HANDLE;
    avmc_strminfo info;
    if (!s->Info(index, &info) || info.codec_type != AVM_MEDIA_VIDEO) return AVM_FAIL;
    if (width != nullptr) *width = info.width;
    if (height != nullptr) *height = info.height;
    return 0;
  });
}

QUORVANE_API int KqNSDK_Stream_SoundExist(long h) {
  return Guarded(0, [&] {
    auto s = FindStream(h);
    avmc_strminfo info;
    // Stops at the first audio stream; an unknown handle reads as no sound.
    for (int i = 0; s && s->Info(i, &info); ++i)
      if (info.codec_type == AVM_MEDIA_AUDIO) return 1;
    return 0;
  });
}

// Refuses whatever handle it is given, without looking it up.
QUORVANE_API int KqNSDK_Stream_SetStream(long, int, const avmc_strminfo*) { return AVM_ERR_HANDLE; }

QUORVANE_API int KqNSDK_Stream_SetVideoWnd(long h, int index, HWND window) {
  return Guarded(AVM_ERR_HANDLE, [&] {
    auto s = FindStream(h);
    if (!s) return AVM_ERR_HANDLE;
    avmc_strminfo info;
    // The index has to name a video stream before a channel is asked for, so a wrong index returns
    // without reaching EnsureChannel.
    if (!s->Info(index, &info) || info.codec_type != AVM_MEDIA_VIDEO) return AVM_FAIL;
    int rc = s->EnsureChannel();
    if (rc != 0) return rc;
    return KqPSDK_Chn_SetVideoWnd(s->channel(), index, window);
  });
}

QUORVANE_API int KqNSDK_Stream_SetAllVideoWnd(long h, int count, const HWND* windows) {
  return Guarded(AVM_ERR_HANDLE, [&] {
    auto s = FindStream(h);
    if (!s) return AVM_ERR_HANDLE;
    // Here and in the single-window call the channel is ensured; the other exports use one if it
    // is there. Calls that need a channel therefore belong after a window has been set.
    int rc = s->EnsureChannel();
    if (rc != 0) return rc;
    return KqPSDK_Chn_SetAllVideoWnd(s->channel(), count, windows);
  });
}

QUORVANE_API int KqNSDK_Stream_ShowVideo(long h, int on) {
  return Guarded(AVM_ERR_HANDLE, [&] {
    auto s = FindStream(h);
    if (!s) return AVM_ERR_HANDLE;
    s->ShowVideo(on != 0);
    return 0;
  });
}

QUORVANE_API int KqNSDK_Stream_RefrenshWnd(long h, int stream) {
  // Both failure values are the same here, so a caller cannot tell a missing channel from a bad
  // handle.
  return WithChannel(h, AVM_ERR_HANDLE, AVM_ERR_HANDLE, [&](void* ch) { return KqPSDK_Chn_RefrenshWnd(ch, stream); });
}

QUORVANE_API int KqNSDK_Stream_CapJpeg(long h, int stream, int quality, const char* path) {
  return WithChannel(h, AVM_ERR_HANDLE, AVM_FAIL,
                     [&](void* ch) { return KqPSDK_Chn_CaptureJpeg(ch, stream, quality, path); });
}

QUORVANE_API int KqNSDK_ZoomInPicture(long h, HWND window, int stream, int left, int top, int width, int height) {
  return WithChannel(h, AVM_ERR_HANDLE, AVM_FAIL, [&](void* ch) {
    return KqPSDK_Chn_ZoomPicture(ch, window, stream, left, top, width, height);
  });
}

QUORVANE_API int KqNSDK_Stream_SoundPlay(long h, int on) {
  return WithChannel(h, AVM_ERR_HANDLE, AVM_FAIL, [&](void* ch) { return KqPSDK_Chn_SoundPlay(ch, on); });
}

QUORVANE_API int KqNSDK_Stream_SoundIsOpen(long h) {
  // Zero covers closed sound, no channel and an unknown handle alike.
  return WithChannel(h, 0, 0, [&](void* ch) { return KqPSDK_Chn_SoundIsOpen(ch); });
}

// The result is the channel's address as a number, not an entry of the handle table, so it must
// not be passed to the exports that expect a stream handle. Zero means an unknown handle or no
// channel yet.
QUORVANE_API long KqNSDK_Stream_GetPlayHandle(long h) {
  return Guarded(0L, [&] {
    auto s = FindStream(h);
    return s ? static_cast<long>(reinterpret_cast<intptr_t>(s->channel())) : 0L;
  });
}

QUORVANE_API int KqNSDK_Stream_SetPlayHandle(long, long) { return AVM_ERR_NOTSUPPORTED; }

QUORVANE_API int KqNSDK_Stream_RegGetData(long h, KqNSDK_DataCallback cb, void* user) {
  return Guarded(AVM_ERR_HANDLE, [&] {
    auto s = FindStream(h);
    if (!s) return AVM_ERR_HANDLE;
    s->SetDataCallback(cb, user);
    return 0;
  });
}

QUORVANE_API int KqNSDK_Stream_RegGetDecFrame(long h, KqNSDK_DecFrameCallback cb, void* user) {
  return Guarded(AVM_ERR_HANDLE, [&] {
    auto s = FindStream(h);
    if (!s) return AVM_ERR_HANDLE;
    s->SetDecFrameCallback(cb, user);
    return 0;
  });
}

QUORVANE_API int KqNSDK_Stream_RegDrawDC(long h, KqNSDK_DrawDCCallback cb, void* user) {
  return Guarded(AVM_ERR_HANDLE, [&] {
    auto s = FindStream(h);
    if (!s) return AVM_ERR_HANDLE;
    s->SetDrawCallback(cb, user);
    return 0;
  });
}

// Opening and starting are separate calls, which leaves the caller room to set windows and
// callbacks before the first frame arrives.
QUORVANE_API int KqNSDK_Stream_Start(long h) {
  return Guarded(AVM_ERR_HANDLE, [&] {
    auto s = FindStream(h);
    return s ? s->Start() : AVM_ERR_HANDLE;
  });
}

QUORVANE_API int KqNSDK_Stream_Stop(long h) {
  return Guarded(AVM_ERR_HANDLE, [&] {
    // Taking the entry out is what makes the handle invalid: later lookups fail, and a second stop
    // returns AVM_ERR_HANDLE. The kind test leaves handles of other kinds in place.
    auto s = Handles().Take(FromHandle(h), [](uint32_t k) { return k == kKindLive || k == kKindVod; });
    if (!s) return AVM_ERR_HANDLE;
    s.reset();  // the last reference ends the stream (a call still using it ends it after)
    return 0;
  });
}

QUORVANE_API int KqNSDK_Live_RegRelinkCallback(long h, KqNSDK_RelinkCallback cb, void* user) {
  return Guarded(AVM_ERR_HANDLE, [&] {
    // FindLive narrows the lookup to live streams, so a playback handle is refused like an unknown
    // one.
    auto s = FindLive(h);
    if (!s) return AVM_ERR_HANDLE;
    s->SetRelinkCallback(cb, user);
    return 0;
  });
}

QUORVANE_API int KqNSDK_Live_Pause(long h, int on) {
  return Guarded(AVM_ERR_HANDLE, [&] {
    // The lookup is by FindStream, not FindLive, and the pause goes to the stream itself, whereas
    // KqNSDK_Vod_Pause acts on the play channel.
    auto s = FindStream(h);
    if (!s) return AVM_ERR_HANDLE;
    return s->Pause(on != 0);
  });
}

QUORVANE_API int KqNSDK_Live_SetDelayMs(long h, int ms) {
  return Guarded(AVM_ERR_HANDLE, [&] {
    auto s = FindLive(h);
    if (!s) return AVM_ERR_HANDLE;
    // Without a channel the call still returns 0 but the delay is not kept here, so it has to be
    // set once the channel exists.
    if (void* ch = s->channel()) KqPSDK_Chn_SetDelay(ch, ms);
    return 0;
  });
}

QUORVANE_API int KqNSDK_Live_SetRecvTimeout(long h, int seconds) {
  return Guarded(AVM_ERR_HANDLE, [&] {
    auto s = FindLive(h);
    // A live stream that has no pellium object yet is answered like a bad handle, because the
    // timeout is set on that object.
    if (!s || s->pellium() == nullptr) return AVM_ERR_HANDLE;
    return libavmc_stream_settimeout(s->pellium(), seconds);
  });
}

QUORVANE_API int KqNSDK_Vod_GetInxData(long h, char** out) {
  return Guarded(AVM_ERR_HANDLE, [&] {
    auto s = FindVod(h);
    if (!s) return AVM_ERR_HANDLE;
    return libavmc_stream_vod_getindex(s->pellium(), out);
  });
}

QUORVANE_API int KqNSDK_Vod_SeekToTime(long h, int time) {
  return Guarded(AVM_ERR_HANDLE, [&] {
    auto s = FindVod(h);
    // Seeking goes through the stream, so unlike the pause, step and speed calls below it does not
    // require a play channel at this level.
    return s ? s->Seek(time) : AVM_ERR_HANDLE;
  });
}

namespace {

// Unlike WithChannel, one value serves both an unknown handle and a missing channel. It admits
// playback handles alone, through FindVod.
template <class F>
int VodChannel(long h, int none, F&& call) {
  return Guarded(none, [&] {
    auto s = FindVod(h);
    void* ch = s ? s->channel() : nullptr;
    return ch != nullptr ? call(ch) : none;
  });
}

}  // namespace

QUORVANE_API int KqNSDK_Vod_Pause(long h, int on) {
  return VodChannel(h, AVM_ERR_HANDLE, [&](void* ch) {
    // Any nonzero value pauses and zero resumes. The channel's own results are dropped, so 0 means
    // that a channel was found, not that it changed state.
    if (on != 0)
      KqPSDK_Chn_Pause(ch);
    else
      KqPSDK_Chn_Play(ch);
    return 0;
  });
}

QUORVANE_API int KqNSDK_Vod_Step(long h) {
  return VodChannel(h, AVM_ERR_HANDLE, [](void* ch) { return KqPSDK_Chn_Step(ch); });
}

QUORVANE_API int KqNSDK_Vod_Fast(long h, int speed) {
  return VodChannel(h, AVM_ERR_HANDLE, [&](void* ch) { return KqPSDK_Chn_Fast(ch, speed); });
}

QUORVANE_API int KqNSDK_Vod_Slow(long h, int speed) {
  return VodChannel(h, AVM_ERR_HANDLE, [&](void* ch) { return KqPSDK_Chn_Slow(ch, speed); });
}

QUORVANE_API int KqNSDK_Vod_GetPlayMode(long h) {
  return VodChannel(h, AVM_ERR_HANDLE, [](void* ch) { return KqPSDK_Chn_GetCurPlayMode(ch); });
}

QUORVANE_API int KqNSDK_Vod_GetCurTime(long h) {
  // Zero is also what a missing channel gives, so it cannot be told from a position at the very
  // start.
  return VodChannel(h, 0, [](void* ch) { return KqPSDK_Chn_GetCurTime(ch); });
}

QUORVANE_API int KqNSDK_Vod_GetTolTime(long h) {
  return Guarded(0, [&] {
    auto s = FindVod(h);
    int64_t longest = 0;
    avmc_strminfo info;
    // The longest video stream decides and audio is ignored: videos of 60000 and 90000 with audio
    // of 120000 give 90000.
    for (int i = 0; s && s->Info(i, &info); ++i)
      if (info.codec_type == AVM_MEDIA_VIDEO && info.duration > longest) longest = info.duration;
    // The low 32 bits are kept. A duration of 3000000000 comes back as -1294967296, which a caller
    // recovers by casting to uint32_t.
    return static_cast<int>(static_cast<uint32_t>(longest & 0xffffffff));
  });
}

QUORVANE_API int KqNSDK_Vod_BackKeyFrame(long) { return AVM_ERR_NOTSUPPORTED; }

QUORVANE_API int KqNSDK_Vod_GetVideosByFrames(long, int) { return 0; }

QUORVANE_API int KqNSDK_Live_SaveToFile(long h, int format, const char* path) {
  return Guarded(AVM_ERR_HANDLE, [&] {
    auto s = FindLive(h);
    return s ? s->StartRecording(format, path) : AVM_ERR_HANDLE;
  });
}

QUORVANE_API int KqNSDK_Live_SaveFileSwitch(long h, const char* path) {
  return Guarded(AVM_ERR_HANDLE, [&] {
    auto s = FindLive(h);
    // An unknown handle gives AVM_FAIL here, as in the state and stop calls, while
    // KqNSDK_Live_SaveToFile answers AVM_ERR_HANDLE.
    return s ? s->SwitchRecording(path) : AVM_FAIL;
  });
}

QUORVANE_API int KqNSDK_Live_SaveFileState(long h, uint32_t bytes[2], uint32_t* seconds) {
  return Guarded(AVM_ERR_HANDLE, [&] {
    auto s = FindLive(h);
    if (!s) return AVM_FAIL;
    uint64_t written = 0;
    uint32_t secs = 0;
    const int rc = s->RecordingState(&written, &secs);
    // The 64-bit count is split with the low word first: 5000000000 becomes 705032704 in bytes[0]
    // and 1 in bytes[1]. Either output may be null, and both are filled even when rc reports a
    // failure, so the caller must check the result.
    if (bytes != nullptr) {
      bytes[0] = static_cast<uint32_t>(written & 0xffffffffu);
      bytes[1] = static_cast<uint32_t>(written >> 32);
    }
    if (seconds != nullptr) *seconds = secs;
    return rc;
  });
}

QUORVANE_API int KqNSDK_Live_StopSaveFile(long h) {
  return Guarded(AVM_ERR_HANDLE, [&] {
    auto s = FindLive(h);
    return s ? s->StopRecording() : AVM_FAIL;
  });
}
