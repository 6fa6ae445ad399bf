// RTMP messages of the stream server and the push: control messages, commands and status
// objects, stream metadata, play names and push addresses. Pure builders and parsers; the
// sessions decide when each goes out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "camera/stream/rtmp/amf0.h"
#include "camera/stream/rtmp/chunk.h"

namespace pellium::rtmp {

constexpr uint32_t kWindowAckSize = 2500000;
constexpr uint32_t kPeerBandwidth = 2500000;
constexpr uint8_t kPeerBandwidthLimitDynamic = 2;
constexpr uint32_t kOutChunkSize = 1460;
constexpr const char* kClientId = "LAVICLIENT";

// Chunk streams the server uses.
constexpr uint32_t kCsidControl = 2;
constexpr uint32_t kCsidCommand = 3;
constexpr uint32_t kCsidPlayReset = 4;
constexpr uint32_t kCsidStatus = 5;

// Bodies of the protocol control messages.
std::string body_u32(uint32_t v);  // Set Chunk Size, Acknowledgement, Window Ack Size
std::string body_peer_bandwidth(uint32_t size, uint8_t limit_type);
std::string body_user_control(uint16_t event, uint32_t stream_id);
std::string body_user_control(uint16_t event, uint32_t stream_id, uint32_t value);

// A command or data message read from its body: values[0] is the name, values[1] the
// transaction id of a command, and so on, as the peer sent them.
struct Command {
  std::string name;
  std::vector<AmfValue> values;
  double transaction() const { return values.size() > 1 && values[1].is_number() ? values[1].number : 0; }
  const AmfValue* arg(size_t i) const { return i < values.size() ? &values[i] : nullptr; }
  // The text of argument i, or "" when it is not a string.
  std::string text(size_t i) const;
  double number(size_t i, double fallback = 0) const;
};
// Commands of type 20 start at body byte 0, AMF3 commands (type 17) at byte 1. False when
// the body does not begin with a string or any value fails to decode.
bool parse_command(uint8_t type, const std::string& body, Command* out);

// Command bodies the server sends.
std::string cmd_connect_result(double transaction, bool success, double object_encoding);
std::string cmd_on_bw_done();
std::string cmd_bw_check_answer(uint32_t tick);
std::string cmd_result(double transaction, double value);  // "_result", id, null, value
// "onStatus", id, null, {level, code, description, details, clientid}; empty texts are left out.
std::string cmd_on_status(double transaction, const char* level, const char* code, const char* description,
                          const std::string& details);
std::string data_sample_access();

// Codec ids in FLV terms; 0 when FLV has none for the codec.
int flv_video_codec_id(int codec_id);
int flv_audio_codec_id(int codec_id);

struct MetaVideo {
  bool present = false;
  int codec_id = 0;  // library numbering
  int width = 0, height = 0, frame_rate = 0, bit_rate = 0;
};
struct MetaAudio {
  bool present = false;
  int codec_id = 0;
  int sample_rate = 0, sample_bits = 0, channels = 0, bit_rate = 0;
};
// "@setDataFrame", "onMetaData", ECMA array. Bit rates are in bit/s and go out in kbit/s.
std::string data_metadata(double duration, const MetaVideo& video, const MetaAudio& audio);

// A play name "name?un=...&pw=...&vp=..." split into its parts; the values are
// percent-decoded and vp ends with "/".
struct PlayName {
  std::string name;
  std::string user;
  std::string password;
  std::string vpath;
};
PlayName parse_play_name(std::string_view s);

// Where a push goes: the connect address, application and stream name to publish.
struct PushTarget {
  std::string host;
  uint16_t port = 1935;
  std::string app;
  std::string stream;  // the name published inside the application
  std::string tc_url;
  std::string url;
};
// host_text is a host, or "rtmp://host[:port]/app..." with an application path. port 0
// takes the address's port, else 1935. False when no host or publish path remains.
bool push_target(std::string_view host_text, uint16_t port, std::string_view publish_name, PushTarget* out);

// The push's own connect command.
std::string cmd_push_connect(double transaction, const PushTarget& t, const char* flash_ver);

}  // namespace pellium::rtmp
