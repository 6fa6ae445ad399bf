// Optiveil: a handful of plain calls for one camera of the family, over Quorvane and
// Dovetta: set up, log in (open its live stream), show the video in a window, take a
// picture, turn the camera, clean up. The functions keep their C++ (decorated) names.
#pragma once

#include "platform/win32/types.h"

#define OPTIVEIL_API __attribute__((visibility("default")))

// Carries nothing; it is offered for callers that expect an object.
class OPTIVEIL_API COptiveil {
 public:
  COptiveil();
  COptiveil& operator=(const COptiveil& other);
  COptiveil& operator=(COptiveil&& other);
};

// Sets both libraries up. Always true.
OPTIVEIL_API bool OptiveilInit();
// Cleans both libraries up (stopping every stream still open). Always 0.
OPTIVEIL_API int OptiveilUninit();
// Opens the camera's live stream (see KqNSDK_LiveSingle): its result, the handle in *handle.
OPTIVEIL_API int OptiveilLogin(long* handle, const char* host, unsigned short port, int protocol, const char* user,
                               const char* password, const char* devid, const char* streamName, int timeoutMs);
// Shows the first video stream in the window and starts the stream. 0; failures are not told.
OPTIVEIL_API int OptiveilShowVideo(long handle, HWND window);
// A JPEG of the stream's next picture (see KqNSDK_Stream_CapJpeg).
OPTIVEIL_API int OptiveilCapJpeg(long handle, int stream, int quality, const char* path);
// Sends a PTZ command; "left_start" and "right_start" are followed by their stop at once, so
// the camera turns by one step. 0 always (the camera's answers are not read).
OPTIVEIL_API int OptiveilRotation(const char* host, unsigned short port, const char* user, const char* password,
                                  const char* devid, int timeoutMs, int channel, const char* command,
                                  unsigned char value, int unused, void* rect);
