// The message-channel frame header: 112 bytes, little-endian.
//   0 u32 magic 0xbb01bb02   4 u32 body length (bits 0-23) | type << 24   8 i32 code
//  12 u32 attached length   16 char[32] user   48 char[32] password   80 char[32] device id
// The body (JSON, no NUL) follows the header, the attached bytes follow the body.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pellium {

constexpr uint32_t kMsgMagic = 0xbb01bb02;
constexpr size_t kMsgHeadSize = 112;
constexpr size_t kMsgNameSize = 32;

enum avm_msgtype : uint8_t {
  AVM_MSG_JSON = 0,
  AVM_MSG_KEEPALIVE = 1,
  AVM_MSG_LIVE = 2,
  AVM_MSG_RECORDED = 3,
  AVM_MSG_INDEX = 4,
  AVM_MSG_START = 5,
  AVM_MSG_PAUSE = 6,
  AVM_MSG_SEEK = 7,
  AVM_MSG_PUBLISH = 8,
  AVM_MSG_SUBSCRIBE = 9,
  AVM_MSG_DATAPORT = 10,
  AVM_MSG_MSGPORT = 11,
};

struct avmc_msghead {
  uint32_t magic = kMsgMagic;
  uint32_t length = 0;  // body bytes, at most 0xFFFFFF
  uint8_t type = 0;
  int32_t code = 0;
  uint32_t attached = 0;
  char user[kMsgNameSize] = {};
  char password[kMsgNameSize] = {};
  char devid[kMsgNameSize] = {};
};

// Fills the three texts, each cut to 31 characters; a missing one is the empty text.
void avm_msg_fill_names(avmc_msghead* h, const char* user, const char* password, const char* devid);
void avm_msghead_encode(const avmc_msghead& h, uint8_t out[kMsgHeadSize]);
// Decodes; false when the magic is wrong. The texts are always NUL-terminated.
bool avm_msghead_decode(const uint8_t in[kMsgHeadSize], avmc_msghead* h);

}  // namespace pellium
