// Device search and firmware update: datagrams of the message-channel frame (112-byte
// header, JSON body) multicast to the devices' group, and the readers of their answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pellium {

// Search id: the time in ms since 1970 as "%08X%08X", low 32 bits first.
std::string avm_search_id(uint64_t epoch_ms);

// A search reply is taken when it has a whole header with the magic and the body its header
// announces arrived; the device id is the header's device-id text.
struct avm_search_reply {
  std::string devid;
  std::string body;
};
bool avm_search_parse_reply(const uint8_t* d, size_t n, avm_search_reply* out);

// An update report: the body after the header, no more than arrived and no more than
// out_size - 1 bytes, NUL-terminated. False when shorter than a header or without the magic.
bool avm_update_parse_report(const uint8_t* d, size_t n, char* out, size_t out_size);

// The command bodies. The texts are inserted as JSON strings (escaped), so no text can change
// the command. False when a text is not valid UTF-8 or szCmd is not JSON.
bool avm_search_body(const std::string& id, std::string* body);
bool avm_setparam_body(const char* devid, const char* cmd_json, std::string* body);
bool avm_control_body(const char* devid, const char* command, std::string* body);
bool avm_update_body(const char* host, uint16_t port, const char* dir, const char* user, const char* password,
                     const char* file, std::string* body);

// Header (type 0, code 0, empty texts) and body as one datagram.
std::string avm_search_datagram(const std::string& body);

}  // namespace pellium
