#include "camera/stream/wire/msghead.h"

#include <cstring>

namespace pellium {
namespace {

void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

void CopyName(char dst[kMsgNameSize], const char* src) {
  memset(dst, 0, kMsgNameSize);
  if (src != nullptr) memcpy(dst, src, strnlen(src, kMsgNameSize - 1));
}

}  // namespace

void avm_msg_fill_names(avmc_msghead* h, const char* user, const char* password, const char* devid) {
  CopyName(h->user, user);
  CopyName(h->password, password);
  CopyName(h->devid, devid);
}

void avm_msghead_encode(const avmc_msghead& h, uint8_t out[kMsgHeadSize]) {
  Put32(out, h.magic);
  Put32(out + 4, (h.length & 0xFFFFFFu) | static_cast<uint32_t>(h.type) << 24);
  Put32(out + 8, static_cast<uint32_t>(h.code));
  Put32(out + 12, h.attached);
  memcpy(out + 16, h.user, kMsgNameSize);
  memcpy(out + 48, h.password, kMsgNameSize);
  memcpy(out + 80, h.devid, kMsgNameSize);
  out[16 + kMsgNameSize - 1] = 0;
  out[48 + kMsgNameSize - 1] = 0;
  out[80 + kMsgNameSize - 1] = 0;
}

bool avm_msghead_decode(const uint8_t in[kMsgHeadSize], avmc_msghead* h) {
  h->magic = Get32(in);
  uint32_t lt = Get32(in + 4);
  h->length = lt & 0xFFFFFFu;
  h->type = static_cast<uint8_t>(lt >> 24);
  h->code = static_cast<int32_t>(Get32(in + 8));
  h->attached = Get32(in + 12);
  memcpy(h->user, in + 16, kMsgNameSize);
  memcpy(h->password, in + 48, kMsgNameSize);
  memcpy(h->devid, in + 80, kMsgNameSize);
  h->user[kMsgNameSize - 1] = 0;
  h->password[kMsgNameSize - 1] = 0;
  h->devid[kMsgNameSize - 1] = 0;
  return h->magic == kMsgMagic;
}

}  // namespace pellium
