// The control calls of playbacks and downloads, handed to whichever part owns the handle.
#include <string>

#include "platform/sdk/hik/HCNetSDK.h"
#include "platform/sdk/hik/sdk_state.h"

using namespace hiksdk;

namespace {

// Passes playback and download commands to the owner of a handle. Both exported forms bring their
// arguments into one shape, and ControlHandle offers them to the registered owners, which set the
// result and its error themselves; only a handle nobody claims is failed here.
BOOL Control(Trace& trace, LONG handle, DWORD code, const void* in, DWORD inLen, void* out, DWORD* outLen) {
  trace.detail = "handle=" + std::to_string(handle) + " code=" + std::to_string(code);
  if (!Ready()) return FALSE;
  BOOL result = FALSE;
  if (!ControlHandle(handle, code, in, inLen, out, outLen, &result)) return Fail(NET_DVR_INVALID_HANDLE);
  return result;
}

}  // namespace

NET_DVR_API BOOL NET_DVR_PlayBackControl(LONG lPlayHandle, DWORD dwControlCode, DWORD dwInValue, DWORD* lpOutValue) {
  Trace trace("NET_DVR_PlayBackControl");
  // The plain form has fixed DWORD values, so the lengths are made up here, and no output means no
  // length either.
  DWORD outLen = lpOutValue ? sizeof(DWORD) : 0;
  return Control(trace, lPlayHandle, dwControlCode, &dwInValue, sizeof dwInValue, lpOutValue,
                 lpOutValue ? &outLen : nullptr);
}

NET_DVR_API BOOL NET_DVR_PlayBackControl_V40(LONG lPlayHandle, DWORD dwControlCode, void* lpInBuffer, DWORD dwInLen,
                                             void* lpOutBuffer, DWORD* lpOutLen) {
  Trace trace("NET_DVR_PlayBackControl_V40");
  // A null input counts as length 0, whatever dwInLen says.
  return Control(trace, lPlayHandle, dwControlCode, lpInBuffer, lpInBuffer ? dwInLen : 0, lpOutBuffer, lpOutLen);
}
