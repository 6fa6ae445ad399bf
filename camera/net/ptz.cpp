// Pan, tilt and zoom commands, and the message channel handed to callers.
#include "camera/net/ptz.h"

#include <jansson.h>
#include <string.h>

#include <cstdio>

#include "camera/net/library.h"
#include "camera/net/tunables.h"
#include "camera/stream/pellium.h"

namespace quorvane {

// Walks the bytes up to the closing zero, so text must not be null. Bytes from 0x80 up are copied
// unchanged, which keeps UTF-8 text whole.
std::string JsonText(const char* text) {
  std::string out = "\"";
  for (const char* p = text; *p != '\0'; ++p) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters
    // in the test below.
    const unsigned char c = static_cast<unsigned char>(*p);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20) {
          char esc[8];
          snprintf(esc, sizeof esc, "\\u%04x", c);
          out += esc;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string PtzBody(const char* devid, int channel, const char* command, uint8_t value, const KqNSDK_3DLocate* rect) {
  // std::to_string writes the byte value as a number: 65 gives 65, not the letter A.
  std::string body = "{\"SysCtrl\":{\"PtzCtrl\":{\"szDeviceID\":" + JsonText(devid != nullptr ? devid : "") +
                     ", \"nChanel\":" + std::to_string(channel) + ", \"szPtzCmd\":" + JsonText(command) +
                     ", \"byValue\":" + std::to_string(value);
  // The three braces close PtzCtrl, SysCtrl and the outer object.
  if (rect == nullptr) return body + "}}}";
  // The fixed text takes 103 characters and each of the seven numbers at most 11, so the longest
  // tail is 180 characters and is not cut.
  char tail[256];
  snprintf(tail, sizeof tail,
           ", \t\t\t\t\"3dlocate\":{\"bZoomIn\":%d, \"imgSrcWidth\":%d, \"imgSrcHeight\":%d, \"cWidth\":%d, "
           "\"cHeight\":%d, \"cx\":%d, \"cy\":%d} }}}",
           rect->bZoomIn, rect->imgSrcWidth, rect->imgSrcHeight, rect->cWidth, rect->cHeight, rect->cx, rect->cy);
  return body + tail;
}

}  // namespace quorvane

using namespace quorvane;

// Opens a channel for this one command and closes it again whether or not the message succeeded.
// The time limit is given to the opening and to the sending separately.
QUORVANE_API int KqNSDK_PtzControl(const char* host, uint16_t port, const char* user, const char* password,
                                   const char* devid, int timeoutMs, int channel, const char* command,
                                   uint8_t value, const KqNSDK_3DLocate* rect) {
  if (host == nullptr || user == nullptr || password == nullptr || command == nullptr) return AVM_ERR_ARG;
  const bool locate = strcmp(command, "3dlocate") == 0;
  if (locate && rect == nullptr) return AVM_ERR_ARG;
  return Guarded(AVM_ERR_ARG, [&] {
    // A rectangle that comes with any other command is left out of the body.
    const std::string body = PtzBody(devid, channel, command, value, locate ? rect : nullptr);
    // A request cut to fit would reach the camera as broken JSON: it is refused whole.
    if (body.size() > static_cast<size_t>(tun::kMaxPtzBody)) return AVM_ERR_ARG;
    avmc_msgchn* ch = nullptr;
    if (libavmc_msgchn_open(&ch, host, port, user, password, devid != nullptr ? devid : "", timeoutMs) != 0)
      return AVM_ERR_CONNECT;
    char* reply = nullptr;
    int rc = libavmc_msgchn_sendmsg(ch, body.c_str(), nullptr, &reply, nullptr, timeoutMs);
    if (rc == 0) {
      if (reply == nullptr || *reply == '\0') {
        rc = KQNSDK_ERR_NOBODY;
      } else {
        json_t* root = json_loads(reply, 0, nullptr);
        // json_object_get only lends its result, so the number is read before root is released.
        // Text that is not JSON gives a null root, which json_decref accepts. A quoted "0" is not
        // an integer and ends as KQNSDK_ERR_REPLY.
        json_t* ret = json_is_object(root) ? json_object_get(root, "nRetVal") : nullptr;
        rc = json_is_integer(ret) ? static_cast<int>(json_integer_value(ret)) : KQNSDK_ERR_REPLY;
        json_decref(root);
      }
    }
    libavmc_msgchn_close(ch);
    return rc;
  });
}

// Writes out only on success; the caller then owns the channel and ends it with
// KqNSDK_MsgPort_Close. Unlike in KqNSDK_PtzControl, a null devid is passed on as it is.
QUORVANE_API int KqNSDK_MsgPort_Open(void** out, const char* host, uint16_t port, const char* user,
                                     const char* password, const char* devid, int timeoutMs) {
  if (out == nullptr || host == nullptr || user == nullptr || password == nullptr) return AVM_ERR_ARG;
  avmc_msgchn* ch = nullptr;
  int rc = libavmc_msgchn_open(&ch, host, port, user, password, devid, timeoutMs);
  if (rc == 0) *out = ch;
  return rc;
}

// The port is cast back without a lookup in the handle table, so it must be a channel from
// KqNSDK_MsgPort_Open that has not been closed.
QUORVANE_API int KqNSDK_MsgPort_SendMsg(void* port, const char* json, const char* file, char** reply,
                                        char** recvPath, int timeoutMs) {
  return libavmc_msgchn_sendmsg(static_cast<avmc_msgchn*>(port), json, file, reply, recvPath, timeoutMs);
}

QUORVANE_API int KqNSDK_MsgPort_Close(void* port) { return libavmc_msgchn_close(static_cast<avmc_msgchn*>(port)); }
