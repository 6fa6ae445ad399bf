#include "camera/wrapper/optiveil.h"

#include <string.h>

#include "camera/net/quorvane.h"
#include "camera/param/dovetta.h"

COptiveil::COptiveil() = default;
COptiveil& COptiveil::operator=(const COptiveil&) { return *this; }
COptiveil& COptiveil::operator=(COptiveil&&) { return *this; }

bool OptiveilInit() {
  KqNSDK_Init(0);
  libkqavparam_init();
  return true;
}

int OptiveilUninit() {
  KqNSDK_Cleanup();
  libkqavparam_cleanup();
  return 0;
}

int OptiveilLogin(long* handle, const char* host, unsigned short port, int protocol, const char* user,
                  const char* password, const char* devid, const char* streamName, int timeoutMs) {
  return KqNSDK_LiveSingle(handle, host, port, protocol, user, password, devid, streamName, timeoutMs);
}

int OptiveilShowVideo(long handle, HWND window) {
  const int n = KqNSDK_Stream_GetNums(handle);
  for (int i = 0; i < n; ++i) {
    avmc_strminfo info{};
    if (KqNSDK_Stream_GetStream(handle, i, &info) == 0 && info.codec_type == AVM_MEDIA_VIDEO) {
      KqNSDK_Stream_SetVideoWnd(handle, i, window);
      break;
    }
  }
  KqNSDK_Stream_Start(handle);
  return 0;
}

int OptiveilCapJpeg(long handle, int stream, int quality, const char* path) {
  return KqNSDK_Stream_CapJpeg(handle, stream, quality, path);
}

int OptiveilRotation(const char* host, unsigned short port, const char* user, const char* password,
                     const char* devid, int timeoutMs, int channel, const char* command, unsigned char value, int,
                     void* rect) {
  const auto* locate = static_cast<const KqNSDK_3DLocate*>(rect);
  KqNSDK_PtzControl(host, port, user, password, devid, timeoutMs, channel, command, value, locate);
  const char* stop = nullptr;
  if (command != nullptr && strcmp(command, "right_start") == 0) stop = "right_stop";
  if (command != nullptr && strcmp(command, "left_start") == 0) stop = "left_stop";
  if (stop != nullptr) KqNSDK_PtzControl(host, port, user, password, devid, timeoutMs, channel, stop, value, locate);
  return 0;
}
