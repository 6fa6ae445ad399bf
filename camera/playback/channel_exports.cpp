// The play channel's exports. Each finds its channel in the table of live handles with the
// kinds it serves (a refused handle answers AVM_ERR_HANDLE, or 0 where a count or flag is
// asked) and lets no exception out.
#include <memory>

#include "camera/playback/channel/play_channel.h"
#include "camera/playback/guarded.h"
#include "camera/playback/library.h"
#include "camera/playback/vidrosa.h"

using namespace vidrosa;

namespace {

// These two filters accept exactly one kind each, so a call using them turns away handles of every
// other kind.
bool IsFileChannel(uint32_t kind) { return kind == kKindFileChannel; }
bool IsRecordedChannel(uint32_t kind) { return kind == kKindRecordedChannel; }

// The returned shared_ptr keeps the channel alive for the caller, even if the handle is closed
// meanwhile. It is null when the handle or its kind is refused.
std::shared_ptr<CKqPlayChannel> Find(KQPSDK_HANDLE handle, camlib::KindFilter accept) {
  return Handles().FindAs<CKqPlayChannel>(handle, accept);
}

// Runs `body` on the channel of `handle` when its kind is accepted, else `refused`.
template <class F>
int WithChannel(KQPSDK_HANDLE handle, camlib::KindFilter accept, int refused, F&& body) {
  // One value answers both a refused handle and an exception from the lookup or the body, so the
  // caller cannot tell the two apart.
  return Guarded(refused, [&] {
    auto channel = Find(handle, accept);
    if (!channel) return refused;
    return body(*channel);
  });
}

// Member pointers pick the slot and its user pointer, as RegDrawDC does with draw and drawUser. Cb
// is deduced from both slot and cb, so a function of the wrong type does not compile.
template <class Cb>
int RegisterCallback(KQPSDK_HANDLE handle, camlib::KindFilter accept, Cb ChannelCallbacks::*slot,
                     void* ChannelCallbacks::*userSlot, Cb cb, void* user) {
  return WithChannel(handle, accept, AVM_ERR_HANDLE, [&](CKqPlayChannel& c) {
    c.Register(slot, userSlot, cb, user);
    return 0;
  });
}

// The table makes the handle, so the channel can learn it only after Add. Sub-streams pass this
// value to the callbacks as their first argument, so it has to be set before frames are decoded.
KQPSDK_HANDLE Register(const std::shared_ptr<CKqPlayChannel>& channel) {
  KQPSDK_HANDLE handle = Handles().Add(channel);
  channel->SetHandle(handle);
  return handle;
}

}  // namespace

/* ---- channels, streams and the frame queue ---- */

VIDROSA_API int KqPSDK_Chn_LiveOpen(KQPSDK_HANDLE* out, int capacity, int live) {
  // A null out is refused before anything is made. Otherwise *out is nulled first, so a failure
  // below leaves the caller with a null handle.
  if (!out) return AVM_ERR_ARG;
  *out = nullptr;
  return Guarded(AVM_ERR_NEWHANDLE, [&] {
    // A nonzero live gives a live channel, 0 a recorded one. The kind decides which later exports
    // accept the handle: SetCurTime, for one, takes the recorded kind alone.
    auto channel = std::make_shared<CKqPlayChannel>(live ? kKindLiveChannel : kKindRecordedChannel);
    // The queue is made before the channel is registered, so a failure just drops the last
    // reference and no handle to a half-made channel gets out.
    if (!channel->MakeQueue(capacity)) return AVM_ERR_NEWHANDLE;
    *out = Register(channel);
    return 0;
  });
}

VIDROSA_API int KqPSDK_Chn_FileOpen(KQPSDK_HANDLE* out, const char* path, int param1, int param2, int param3,
                                    int param4) {
  if (!out) return AVM_ERR_ARG;
  *out = nullptr;
  // An exception here answers KQPSDK_ERR_EXCEPTION, where LiveOpen answers AVM_ERR_NEWHANDLE.
  return Guarded(KQPSDK_ERR_EXCEPTION, [&] {
    std::shared_ptr<CKqPlayChannel> channel;
    const int rc = CKqPlayChannel::OpenFile(path, param1, param2, param3, param4, &channel);
    // OpenFile's own error code goes back unchanged, with nothing registered yet and *out still
    // null.
    if (rc != 0) return rc;
    *out = Register(channel);
    return 0;
  });
}

VIDROSA_API int KqPSDK_Chn_SetStream(KQPSDK_HANDLE handle, int count, const avmc_strminfo* streams) {
  // A zero count or a null list answers AVM_ERR_HANDLE before the handle is looked up; a negative
  // count goes on to SetStreams.
  if (count == 0 || !streams) return AVM_ERR_HANDLE;
  return WithChannel(handle, IsChannel, AVM_ERR_HANDLE,
                     [&](CKqPlayChannel& c) { return c.SetStreams(count, streams); });
}

VIDROSA_API int KqPSDK_Chn_GetStreams(KQPSDK_HANDLE handle) {
  // 0 stands for a refused handle as well as for a channel without streams.
  return WithChannel(handle, IsChannel, 0, [](CKqPlayChannel& c) { return c.StreamCount(); });
}

VIDROSA_API int KqPSDK_Chn_GetVideoStreams(KQPSDK_HANDLE handle) {
  return WithChannel(handle, IsChannel, 0, [](CKqPlayChannel& c) { return c.VideoStreamCount(); });
}

VIDROSA_API int KqPSDK_Chn_GetStream(KQPSDK_HANDLE handle, int index, avmc_strminfo* out) {
  return WithChannel(handle, IsChannel, AVM_ERR_HANDLE, [&](CKqPlayChannel& c) { return c.GetStream(index, out); });
}

VIDROSA_API int KqPSDK_Chn_Start(KQPSDK_HANDLE handle) {
  // The lookup is kept apart from the start to give two answers: a lookup that fails or throws
  // gives AVM_ERR_HANDLE, an exception in the start itself KQPSDK_ERR_EXCEPTION.
  std::shared_ptr<CKqPlayChannel> channel;
  try {
    channel = Find(handle, IsChannel);
  } catch (...) {
  }
  if (!channel) return AVM_ERR_HANDLE;
  return Guarded(KQPSDK_ERR_EXCEPTION, [&] {
    const int flags = channel->FileFlags();
    // Locked means the password bit is set and the accepted bit is not. A channel without the
    // password bit, or with both, goes on to Start.
    if ((flags & kFileHasPassword) && !(flags & kFilePasswordAccepted)) return KQPSDK_ERR_LOCKED;
    return channel->Start();
  });
}

VIDROSA_API int KqPSDK_Chn_Stop(KQPSDK_HANDLE handle) {
  return WithChannel(handle, IsChannel, AVM_ERR_HANDLE, [](CKqPlayChannel& c) {
    c.Stop();
    return 0;
  });
}

VIDROSA_API int KqPSDK_Chn_Close(KQPSDK_HANDLE handle) {
  std::shared_ptr<camlib::Object> taken;
  try {
    // The handle leaves the table before Close runs, so new calls no longer find the channel,
    // while a call already under way holds its own reference from Find. A second close of the same
    // handle is refused.
    taken = Handles().Take(handle, IsChannel);
  } catch (...) {
    return AVM_ERR_HANDLE;
  }
  if (!taken) return AVM_ERR_HANDLE;
  return Guarded(KQPSDK_ERR_EXCEPTION, [&] {
    // The cast is unchecked and rests on IsChannel passing only kinds whose objects are
    // CKqPlayChannel.
    std::static_pointer_cast<CKqPlayChannel>(taken)->Close();
    return 0;  // freed when the last call using it returns
  });
}

VIDROSA_API int KqPSDK_Chn_PutData(KQPSDK_HANDLE handle, int copy, const avmc_avframe* frame, int wait) {
  return WithChannel(handle, IsChannel, AVM_ERR_HANDLE,
                     [&](CKqPlayChannel& c) { return c.PutFrame(copy != 0, frame, wait != 0); });
}

VIDROSA_API int KqPSDK_Chn_GetFifoState(KQPSDK_HANDLE handle, int* queued, int* free) {
  return WithChannel(handle, IsChannel, AVM_ERR_HANDLE, [&](CKqPlayChannel& c) {
    // Without a queue the call fails and leaves queued and free unwritten, so they are to be read
    // only after a 0.
    if (!c.HasQueue()) return KQPSDK_ERR_NOTREADY;
    c.FifoState(queued, free);
    return 0;
  });
}

VIDROSA_API int KqPSDK_Chn_CleanFifo(KQPSDK_HANDLE handle) {
  return WithChannel(handle, IsChannel, AVM_ERR_HANDLE, [](CKqPlayChannel& c) {
    c.CleanQueues();
    return 0;
  });
}

VIDROSA_API int KqPSDK_Chn_SetDelay(KQPSDK_HANDLE handle, int ms) {
  return WithChannel(handle, IsChannel, AVM_ERR_HANDLE, [&](CKqPlayChannel& c) {
    c.SetDelay(ms);
    return 0;
  });
}

/* ---- recording files ---- */

VIDROSA_API int KqPSDK_Chn_FileIsPassword(KQPSDK_HANDLE handle) {
  // The answer is a set of flag bits, not a plain yes or no: kFileHasPassword and
  // kFilePasswordAccepted are tested separately, as in Start.
  return WithChannel(handle, IsFileChannel, AVM_ERR_HANDLE, [](CKqPlayChannel& c) { return c.FileFlags(); });
}

VIDROSA_API int KqPSDK_Chn_FileCheckPassword(KQPSDK_HANDLE handle, const char* password) {
  return WithChannel(handle, IsFileChannel, AVM_ERR_HANDLE,
                     [&](CKqPlayChannel& c) { return c.CheckPassword(password); });
}

VIDROSA_API int KqPSDK_Chn_RegPlayEndMsg(KQPSDK_HANDLE handle, HWND window, UINT message) {
  return WithChannel(handle, IsFileChannel, AVM_ERR_HANDLE, [&](CKqPlayChannel& c) {
    c.RegisterEndMessage(window, message);
    return 0;
  });
}

VIDROSA_API int KqPSDK_Chn_GetFileTime(KQPSDK_HANDLE handle) {
  // Takes any kind IsChannel accepts, unlike its neighbours, which take file channels alone.
  return WithChannel(handle, IsChannel, AVM_ERR_HANDLE, [](CKqPlayChannel& c) { return c.FileSeconds(); });
}

VIDROSA_API int KqPSDK_Chn_GetInxData(KQPSDK_HANDLE handle, unsigned char** data) {
  return WithChannel(handle, IsFileChannel, AVM_ERR_HANDLE, [&](CKqPlayChannel& c) {
    // The handle is judged first: a refused handle with null data answers AVM_ERR_HANDLE, a file
    // channel with null data AVM_ERR_ARG.
    if (!data) return AVM_ERR_ARG;
    return c.ReadIndex(data);
  });
}

/* ---- windows and pictures ---- */

VIDROSA_API int KqPSDK_Chn_SetVideoWnd(KQPSDK_HANDLE handle, int stream, HWND window) {
  return WithChannel(handle, IsChannel, AVM_ERR_HANDLE,
                     [&](CKqPlayChannel& c) { return c.SetVideoWindow(stream, window); });
}

VIDROSA_API int KqPSDK_Chn_SetAllVideoWnd(KQPSDK_HANDLE handle, int count, const HWND* windows) {
  // The null test comes before the lookup and shares its answer with a refused handle; count is
  // left to SetAllVideoWindows.
  if (!windows) return AVM_ERR_HANDLE;
  return WithChannel(handle, IsChannel, AVM_ERR_HANDLE,
                     [&](CKqPlayChannel& c) { return c.SetAllVideoWindows(count, windows); });
}

VIDROSA_API int KqPSDK_Chn_ShowVideo(KQPSDK_HANDLE handle, int on) {
  return WithChannel(handle, IsChannel, AVM_ERR_HANDLE, [&](CKqPlayChannel& c) {
    c.ShowVideo(on != 0);
    return 0;
  });
}

VIDROSA_API int KqPSDK_Chn_RefrenshWnd(KQPSDK_HANDLE handle, int stream) {
  return WithChannel(handle, IsChannel, AVM_ERR_HANDLE, [&](CKqPlayChannel& c) { return c.Refresh(stream); });
}

VIDROSA_API int KqPSDK_Chn_ZoomPicture(KQPSDK_HANDLE handle, HWND window, int stream, int left, int top, int width,
                                       int height) {
  return WithChannel(handle, IsChannel, AVM_ERR_HANDLE,
                     [&](CKqPlayChannel& c) { return c.Zoom(window, stream, left, top, width, height); });
}

VIDROSA_API int KqPSDK_Chn_CaptureJpeg(KQPSDK_HANDLE handle, int stream, int quality, const char* path) {
  return WithChannel(handle, IsChannel, AVM_ERR_HANDLE,
                     [&](CKqPlayChannel& c) { return c.CaptureJpeg(stream, quality, path); });
}

VIDROSA_API int KqPSDK_Chn_RegDrawDC(KQPSDK_HANDLE handle, KQPSDK_DRAWDC_CB cb, void* user) {
  return RegisterCallback(handle, IsChannel, &ChannelCallbacks::draw, &ChannelCallbacks::drawUser, cb, user);
}

VIDROSA_API int KqPSDK_Chn_RegGetDecFrame(KQPSDK_HANDLE handle, KQPSDK_DECFRAME_CB cb, void* user) {
  return RegisterCallback(handle, IsChannel, &ChannelCallbacks::decoded, &ChannelCallbacks::decodedUser, cb, user);
}

VIDROSA_API int KqPSDK_Chn_RegSizeChange(KQPSDK_HANDLE handle, KQPSDK_SIZECHANGE_CB cb, void* user) {
  return RegisterCallback(handle, IsChannel, &ChannelCallbacks::sizeChange, &ChannelCallbacks::sizeChangeUser, cb,
                          user);
}

// The raw-frame callback is limited to playback channels, while the other three registrations use
// IsChannel.
VIDROSA_API int KqPSDK_Chn_RegGetData(KQPSDK_HANDLE handle, KQPSDK_GETDATA_CB cb, void* user) {
  return RegisterCallback(handle, IsPlaybackChannel, &ChannelCallbacks::rawFrame, &ChannelCallbacks::rawFrameUser, cb,
                          user);
}

/* ---- play control ---- */

VIDROSA_API int KqPSDK_Chn_Play(KQPSDK_HANDLE handle) {
  return WithChannel(handle, IsChannel, AVM_ERR_HANDLE, [](CKqPlayChannel& c) { return c.Play(); });
}

VIDROSA_API int KqPSDK_Chn_Pause(KQPSDK_HANDLE handle) {
  return WithChannel(handle, IsChannel, AVM_ERR_HANDLE, [](CKqPlayChannel& c) { return c.Pause(); });
}

VIDROSA_API int KqPSDK_Chn_Step(KQPSDK_HANDLE handle) {
  return WithChannel(handle, IsPlaybackChannel, AVM_ERR_HANDLE, [](CKqPlayChannel& c) { return c.Step(); });
}

// SeekTime serves file channels and SetCurTime recorded ones, so no handle is accepted by both.
VIDROSA_API int KqPSDK_Chn_SeekTime(KQPSDK_HANDLE handle, int seconds) {
  return WithChannel(handle, IsFileChannel, AVM_ERR_HANDLE, [&](CKqPlayChannel& c) { return c.Seek(seconds); });
}

namespace {

// Speeds 2, 4, 8 and 16 name the modes of a range; 0 is the next mode of the range after the
// current one, or its first from any other mode (the last included).
template <class Set>
int ChangeSpeed(KQPSDK_HANDLE handle, int speed, int first, Set set) {
  // The range must be four consecutive mode values in the order 2, 4, 8, 16, since the mode is
  // worked out by adding to first.
  return WithChannel(handle, IsPlaybackChannel, AVM_ERR_HANDLE, [&](CKqPlayChannel& c) {
    const int speeds[] = {2, 4, 8, 16};
    // Speed 8 is found at i = 2 and sets first + 2; a speed such as 3 matches nothing and ends as
    // AVM_ERR_ARG below.
    for (int i = 0; i < 4; ++i)
      if (speed == speeds[i]) return (c.*set)(first + i);
    if (speed != 0) return AVM_ERR_ARG;
    const int mode = c.Mode();
    // The test stops at first + 2 so that adding 1 stays inside the range: first + 1 gives first +
    // 2, while first + 3 goes back to first.
    return (c.*set)(mode >= first && mode < first + 3 ? mode + 1 : first);
  });
}

}  // namespace

VIDROSA_API int KqPSDK_Chn_Fast(KQPSDK_HANDLE handle, int speed) {
  return ChangeSpeed(handle, speed, kModeFast2, &CKqPlayChannel::Fast);
}

// Slow has a range of its own, so speed 0 in a mode outside that range starts at kModeSlow2.
VIDROSA_API int KqPSDK_Chn_Slow(KQPSDK_HANDLE handle, int speed) {
  return ChangeSpeed(handle, speed, kModeSlow2, &CKqPlayChannel::Slow);
}

VIDROSA_API int KqPSDK_Chn_GetCurPlayMode(KQPSDK_HANDLE handle) {
  return WithChannel(handle, IsPlaybackChannel, AVM_ERR_HANDLE, [](CKqPlayChannel& c) { return c.Mode(); });
}

VIDROSA_API int KqPSDK_Chn_GetCurTime(KQPSDK_HANDLE handle) {
  return WithChannel(handle, IsPlaybackChannel, AVM_ERR_HANDLE,
                     [](CKqPlayChannel& c) { return static_cast<int>(c.CurrentTime()); });
}

VIDROSA_API int KqPSDK_Chn_SetCurTime(KQPSDK_HANDLE handle, int seconds) {
  return WithChannel(handle, IsRecordedChannel, AVM_ERR_HANDLE, [&](CKqPlayChannel& c) {
    // No range is checked here, and the cast wraps a negative value: -1 becomes 4294967295.
    c.SetCurrentTime(static_cast<uint32_t>(seconds));
    return 0;
  });
}

// The unnamed second argument is ignored; the number is the channel's own.
VIDROSA_API int KqPSDK_Chn_GetCurFrameNo(KQPSDK_HANDLE handle, int) {
  return WithChannel(handle, IsPlaybackChannel, AVM_ERR_HANDLE,
                     [](CKqPlayChannel& c) { return static_cast<int>(c.CurrentFrameNumber()); });
}

// The answer is fixed and the table is not consulted, so even a null handle gets
// AVM_ERR_NOTSUPPORTED.
VIDROSA_API int KqPSDK_Chn_BackKeyFrame(KQPSDK_HANDLE) { return AVM_ERR_NOTSUPPORTED; }

VIDROSA_API int KqPSDK_Chn_GetVideosByTime(KQPSDK_HANDLE, int, int, int) { return 0; }
VIDROSA_API int KqPSDK_Chn_GetVideosByFrames(KQPSDK_HANDLE, int) { return 0; }
VIDROSA_API int KqPSDK_CutFileByFrame(int, int, int, int, int, int, int, int, int, int) { return 0; }
VIDROSA_API int KqPSDK_CutFileByTime(int, int, int, int, int, int, int, int, int, int) { return 0; }
VIDROSA_API int KqPSDK_CutGetState(int) { return 0; }
VIDROSA_API int KqPSDK_CutFileClose(int) { return 0; }
VIDROSA_API int KqPSDK_MargeFile(int, int, int, int, int, int, int, int, int, int, int, int, int) { return 0; }
VIDROSA_API int KqPSDK_MargeGetState(int) { return 0; }
VIDROSA_API int KqPSDK_MargeClose(int) { return 0; }

/* ---- sound ---- */

VIDROSA_API int KqPSDK_Chn_SoundPlay(KQPSDK_HANDLE handle, int on) {
  // Any nonzero value turns sound on, and the result is whatever SoundOn or SoundOff returns.
  return WithChannel(handle, IsChannel, AVM_ERR_HANDLE,
                     [&](CKqPlayChannel& c) { return on ? c.SoundOn() : c.SoundOff(); });
}

VIDROSA_API int KqPSDK_Chn_SoundIsOpen(KQPSDK_HANDLE handle) {
  // A refused handle reads as 0, the same as sound that is off, so 0 does not prove the channel
  // exists.
  return WithChannel(handle, IsChannel, 0, [](CKqPlayChannel& c) { return c.SoundIsOpen() ? 1 : 0; });
}

VIDROSA_API int KqPSDK_Chn_SoundIsExist(KQPSDK_HANDLE handle) {
  return WithChannel(handle, IsChannel, 0, [](CKqPlayChannel& c) { return c.HasAudioStream() ? 1 : 0; });
}
