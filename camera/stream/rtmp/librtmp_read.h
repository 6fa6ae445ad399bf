// Messages read from a librtmp connection one at a time, for callers that hand them to
// librtmp's own handling (RTMP_ClientPacket) afterwards.
//
// librtmp's handling decodes the AMF of commands and data messages (also of the data tags
// inside an aggregate) with a decoder that recurses without a limit and, when a decode
// fails halfway, leaves what it had made behind. A message whose AMF is not well formed
// (rtmp/amf0.h) is therefore dropped here, never given to librtmp.
#pragma once

#include <librtmp/rtmp.h>

namespace pellium {

// One whole message into OUT (its body then belongs to the caller, to free with
// RTMPPacket_Free), or false when the connection failed or closed; a message cut short,
// or one librtmp may not decode, is freed here.
bool avm_rtmp_read_message(RTMP* r, RTMPPacket* out);

// True when librtmp may decode every AMF value the message carries.
bool avm_rtmp_amf_safe(const RTMPPacket& p);

}  // namespace pellium
