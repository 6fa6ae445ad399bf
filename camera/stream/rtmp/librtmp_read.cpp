#include "camera/stream/rtmp/librtmp_read.h"

#include <cstdint>

#include "camera/stream/rtmp/amf0.h"
#include "camera/stream/rtmp/bytes.h"
#include "camera/stream/rtmp/chunk.h"

namespace pellium {

bool avm_rtmp_amf_safe(const RTMPPacket& p) {
  const auto* body = reinterpret_cast<const uint8_t*>(p.m_body);
  const size_t size = p.m_nBodySize;
  switch (p.m_packetType) {
    case rtmp::kMsgCommandAmf0:
    case rtmp::kMsgDataAmf0:
      return rtmp::amf_well_formed(body, size);
    case rtmp::kMsgCommandAmf3:
    case rtmp::kMsgDataAmf3:  // one byte ahead of AMF0 values
      return size >= 1 && rtmp::amf_well_formed(body + 1, size - 1);
    case rtmp::kMsgAggregate: {
      // FLV tags: type, 24-bit size, time, stream id, data, back-pointer.
      constexpr size_t kTagHeader = 11;
      for (size_t pos = 0; size - pos > kTagHeader;) {
        const size_t data = rtmp::be24(body + pos + 1);
        if (data > size - pos - kTagHeader) break;  // librtmp stops at a tag that runs past the end
        if (body[pos] == rtmp::kMsgDataAmf0 && !rtmp::amf_well_formed(body + pos + kTagHeader, data)) return false;
        pos += kTagHeader + data;
        pos += size - pos < 4 ? size - pos : 4;
      }
      return true;
    }
    default:
      return true;
  }
}

bool avm_rtmp_read_message(RTMP* r, RTMPPacket* out) {
  for (;;) {
    RTMPPacket p{};
    if (!RTMP_IsConnected(r) || !RTMP_ReadPacket(r, &p)) {
      // A message whose first chunk failed leaves a body only this packet holds. A body
      // continued from earlier chunks (some bytes already read) belongs to librtmp's table
      // of channels, which frees it when the connection closes.
      if (p.m_body != nullptr && p.m_nBytesRead == 0) RTMPPacket_Free(&p);
      return false;
    }
    if (!RTMPPacket_IsReady(&p)) continue;  // the body so far stays with librtmp's channel
    if (p.m_nBodySize == 0 || !avm_rtmp_amf_safe(p)) {
      RTMPPacket_Free(&p);
      continue;
    }
    *out = p;
    return true;
  }
}

}  // namespace pellium
