// The library's exports other than the play channel's (channel_exports.cpp); the ordinal
// table is in ordinals.cpp. Every export checks its handle against the table of live handles
// before anything else and lets no exception out.
#include <exception>
#include <memory>
#include <new>

#include "camera/playback/audio/audio_codecs.h"
#include "camera/playback/audio/audio_player.h"
#include "camera/playback/channel/play_channel.h"
#include "camera/playback/guarded.h"
#include "camera/playback/library.h"
#include "camera/playback/view/video_view.h"
#include "camera/playback/vidrosa.h"
#include "platform/win32/library.h"

using namespace vidrosa;

VIDROSA_API int KqPSDK_Init(void) {
  return Guarded(KQPSDK_ERR_EXCEPTION, [] { return Init(); });
}

// Reports 0 even when the clean-up throws, so callers cannot tell the two apart.
VIDROSA_API int KqPSDK_Cleanup(void) {
  return Guarded(0, [] {
    Cleanup();
    return 0;
  });
}

VIDROSA_API int KqPSDK_GetVersion(void) { return KQPSDK_VERSION; }

// The codec library is checked first: when it is not ok, the result is -1 and none of the output
// addresses is written here.
VIDROSA_API int KqPSDK_GetAudioInfo(int codec, const unsigned char* data, int length, int* rate, int* bits,
                                    int* channels, int* fourth) {
  return Guarded(-1, [&] {
    const AudioCodecs& codecs = AudioCodecLibrary();
    if (!codecs.ok()) return -1;
    return codecs.info(codec, data, length, rate, bits, channels, fourth);
  });
}

// One export serves two handle kinds. The channel kinds are tried first, then the audio player; a
// view's handle matches neither and is refused.
VIDROSA_API int KqPSDK_Chn_GetVolume(KQPSDK_HANDLE handle) {
  return Guarded(AVM_ERR_HANDLE, [&] {
    if (auto channel = Handles().FindAs<CKqPlayChannel>(handle, IsChannel)) return channel->Volume();
    auto player = Handles().FindAs<CKqAudioPlayer>(handle, IsAudioPlayer);
    if (!player) return AVM_ERR_HANDLE;
    return player->GetVolume();
  });
}

// The success value depends on the kind: 0 for a channel, 1 for an audio player. Callers must not
// take a non-zero result for an error.
VIDROSA_API int KqPSDK_Chn_SetVolume(KQPSDK_HANDLE handle, int volume) {
  return Guarded(AVM_ERR_HANDLE, [&] {
    if (auto channel = Handles().FindAs<CKqPlayChannel>(handle, IsChannel)) {
      channel->SetVolume(volume);
      return 0;
    }
    auto player = Handles().FindAs<CKqAudioPlayer>(handle, IsAudioPlayer);
    if (!player) return AVM_ERR_HANDLE;
    player->SetVolume(volume);
    return 1;
  });
}

// The output handle is cleared before any work, so each later failure leaves it null.
VIDROSA_API int KqPSDK_AudioPlay_Start(KQPSDK_HANDLE* out, int codec, int rate, int bits, int channels) {
  if (!out) return AVM_ERR_ARG;
  *out = nullptr;
  std::shared_ptr<CKqAudioPlayer> player;
  // Made outside Guarded so that a failure here gives AVM_ERR_NOMEM, while one during set-up gives
  // AVM_FAIL.
  try {
    player = std::make_shared<CKqAudioPlayer>();
  } catch (...) {
    return AVM_ERR_NOMEM;
  }
  return Guarded(AVM_FAIL, [&] {
    // The player enters the handle table only once it is configured. On failure no handle exists
    // and the local pointer frees it on return.
    if (player->Configure(codec, rate, bits, channels) != 0) return AVM_FAIL;
    *out = Handles().Add(player);
    return 0;
  });
}

VIDROSA_API int KqPSDK_AudioPlay_PutData(KQPSDK_HANDLE handle, const unsigned char* data, unsigned int timestamp,
                                         int length) {
  return Guarded(AVM_ERR_HANDLE, [&] {
    auto player = Handles().FindAs<CKqAudioPlayer>(handle, IsAudioPlayer);
    if (!player) return AVM_ERR_HANDLE;
    // The order changes here: the export takes the timestamp before the length, Put takes the
    // length before the timestamp. Both are integers, so the compiler would not notice a swap.
    return player->Put(data, length, timestamp);
  });
}

// Take removes the handle from the table, so later calls with it are refused, while a call that
// already found the player can finish with it.
VIDROSA_API int KqPSDK_AudioPlay_Stop(KQPSDK_HANDLE handle) {
  return Guarded(AVM_ERR_HANDLE, [&] {
    auto player = Handles().Take(handle, IsAudioPlayer);
    if (!player) return AVM_ERR_HANDLE;
    return 0;  // freed when the last call using it returns
  });
}

// Follows the same steps as KqPSDK_AudioPlay_Start: clear the output, make the object, open it,
// and only then publish a handle.
VIDROSA_API int KqPSDK_VideoView_OpenChn(KQPSDK_HANDLE* out, HWND window, int width, int height) {
  if (!out) return AVM_ERR_ARG;
  *out = nullptr;
  std::shared_ptr<CKqVideoView> view;
  try {
    view = std::make_shared<CKqVideoView>();
  } catch (...) {
    return AVM_ERR_NOMEM;
  }
  return Guarded(KQPSDK_ERR_NOVIEW, [&] {
    if (view->view->Open(window, width, height) != 0) return KQPSDK_ERR_NOVIEW;
    *out = Handles().Add(view);
    return 0;
  });
}

VIDROSA_API int KqPSDK_VideoView_CloseChn(KQPSDK_HANDLE handle) {
  return Guarded(AVM_ERR_HANDLE, [&] {
    // The kind check keeps this call from closing a channel or player whose handle is passed by
    // mistake.
    if (!Handles().Take(handle, IsVideoView)) return AVM_ERR_HANDLE;
    return 0;
  });
}

VIDROSA_API int KqPSDK_VideoView_ChnShow(KQPSDK_HANDLE handle, const unsigned char* y, const unsigned char* u,
                                         const unsigned char* v, int width, int height, int yStride, int uvStride) {
  return Guarded(AVM_ERR_HANDLE, [&] {
    auto view = Handles().FindAs<CKqVideoView>(handle, IsVideoView);
    if (!view) return AVM_ERR_HANDLE;
    // A live handle with no view behind it gets its own code, distinct from a refused handle.
    if (!view->view) return KQPSDK_ERR_NOTREADY;
    return view->view->Draw(y, u, v, width, height, yStride, uvStride);
  });
}
