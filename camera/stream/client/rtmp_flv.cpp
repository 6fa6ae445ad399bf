/*
 * Reads RTMP messages one by one through librtmp and writes the media among them as FLV tags into
 * a byte vector. Each message goes into a packet that lives for one loop pass and is freed at its
 * end. librtmp gets to act on commands first, and the playing wait comes before media reading,
 * since media that arrives during the wait is discarded. The FLV header is appended separately and
 * has to precede the first tag.
 */
#include "camera/stream/client/rtmp_flv.h"

#include <algorithm>

namespace pellium {
namespace {

constexpr size_t kTagHeader = 11;
constexpr size_t kBackPointer = 4;

void Put24(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v >> 16));
  out->push_back(static_cast<uint8_t>(v >> 8));
  out->push_back(static_cast<uint8_t>(v));
}

void Put32(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v >> 24));
  Put24(out, v);
}

uint32_t Get24(const uint8_t* p) { return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]; }

// The size field counts the body alone, while the trailing back-pointer adds the header: a
// 100-byte body writes 100 in front and 111 behind.
void PutTag(std::vector<uint8_t>* out, uint8_t type, uint32_t time, const uint8_t* data, uint32_t size) {
  out->push_back(type);
  Put24(out, size);
  // The low 24 bits go first and the top byte follows, so 0x01020304 is stored as 02 03 04 01.
  Put24(out, time & 0xFFFFFFu);
  out->push_back(static_cast<uint8_t>(time >> 24));
  Put24(out, 0);  // stream id
  out->insert(out->end(), data, data + size);
  Put32(out, static_cast<uint32_t>(kTagHeader) + size);
}

bool IsMedia(uint8_t type) {
  return type == RTMP_PACKET_TYPE_AUDIO || type == RTMP_PACKET_TYPE_VIDEO || type == RTMP_PACKET_TYPE_INFO ||
         type == RTMP_PACKET_TYPE_FLASH_VIDEO;
}

}  // namespace

bool avm_rtmp_wait_playing(RTMP* r) {
  r->m_mediaChannel = 0;
  while (!r->m_bPlaying) {
    RTMPPacket p{};
    if (!avm_rtmp_read_message(r, &p)) return false;
    // RTMP_ClientPacket is what sets m_bPlaying when the play status arrives, so skipping it would
    // leave this loop running.
    if (!IsMedia(p.m_packetType)) RTMP_ClientPacket(r, &p);
    RTMPPacket_Free(&p);
  }
  return true;
}

void avm_flv_header(std::vector<uint8_t>* out) {
  static const uint8_t kHeader[] = {'F', 'L', 'V', 1, 0x05, 0, 0, 0, 9, 0, 0, 0, 0};
  out->insert(out->end(), kHeader, kHeader + sizeof kHeader);
}

void avm_flv_append(std::vector<uint8_t>* out, const RTMPPacket& packet) {
  const auto* body = reinterpret_cast<const uint8_t*>(packet.m_body);
  const uint32_t size = packet.m_nBodySize;
  if (body == nullptr || size == 0) return;
  if (packet.m_packetType != RTMP_PACKET_TYPE_FLASH_VIDEO) {
    PutTag(out, packet.m_packetType, packet.m_nTimeStamp, body, size);
    return;
  }
  // An aggregate holds FLV tags whose times count from the first one.
  bool first = true;
  uint32_t base = 0;
  size_t pos = 0;
  // The subtraction cannot wrap, because the size check and the clamped back-pointer step keep pos
  // at or below size.
  while (size - pos >= kTagHeader) {
    const uint8_t* tag = body + pos;
    const uint32_t data_size = Get24(tag + 1);
    if (data_size > size - pos - kTagHeader) break;
    const uint32_t time = Get24(tag + 4) | (uint32_t{tag[7]} << 24);
    if (first) {
      base = time;
      first = false;
    }
    // With a message time of 5000, inner times 200 and 240 come out as 5000 and 5040.
    PutTag(out, tag[0], packet.m_nTimeStamp + (time - base), tag + kTagHeader, data_size);
    pos += kTagHeader + data_size;
    pos += std::min<size_t>(kBackPointer, size - pos);
  }
}

bool avm_rtmp_read_flv(RTMP* r, std::vector<uint8_t>* out) {
  while (out->empty()) {
    RTMPPacket p{};
    if (!avm_rtmp_read_message(r, &p)) return false;
    const int kind = RTMP_ClientPacket(r, &p);
    // An aggregate without one whole tag adds nothing, and the loop then reads the next message.
    if (kind == 1 && IsMedia(p.m_packetType)) avm_flv_append(out, p);
    RTMPPacket_Free(&p);
    if (kind == 2) return !out->empty();  // the server says the stream is over
  }
  return true;
}

}  // namespace pellium
