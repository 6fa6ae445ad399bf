// The body of a PTZ request as the camera reads it.
#pragma once

#include <cstdint>
#include <string>

#include "camera/net/quorvane.h"

namespace quorvane {

// {"SysCtrl":{"PtzCtrl":{...}}} with one blank after each comma; "3dlocate" carries its
// rectangle after four tabs and the text then closes with " }}}". Texts are written as JSON
// strings (quotes, backslashes and control characters escaped; other bytes as they are).
std::string PtzBody(const char* devid, int channel, const char* command, uint8_t value, const KqNSDK_3DLocate* rect);

// A JSON string literal of the bytes.
std::string JsonText(const char* text);

}  // namespace quorvane
