#include "camera/stream/rtmp/protocol.h"

#include <algorithm>
#include <cctype>

#include "camera/stream/rtmp/bytes.h"

namespace pellium::rtmp {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

}  // namespace

std::string body_u32(uint32_t v) {
  std::string out;
  put_be32(out, v);
  return out;
}

std::string body_peer_bandwidth(uint32_t size, uint8_t limit_type) {
  std::string out = body_u32(size);
  out.push_back(static_cast<char>(limit_type));
  return out;
}

std::string body_user_control(uint16_t event, uint32_t stream_id) {
  std::string out;
  put_be16(out, event);
  put_be32(out, stream_id);
  return out;
}

std::string body_user_control(uint16_t event, uint32_t stream_id, uint32_t value) {
  std::string out = body_user_control(event, stream_id);
  put_be32(out, value);
  return out;
}

std::string Command::text(size_t i) const {
  const AmfValue* v = arg(i);
  return v != nullptr && v->is_string() ? v->text : std::string();
}

double Command::number(size_t i, double fallback) const {
  const AmfValue* v = arg(i);
  return v != nullptr && v->is_number() ? v->number : fallback;
}

bool parse_command(uint8_t type, const std::string& body, Command* out) {
  size_t skip = type == kMsgCommandAmf3 || type == kMsgDataAmf3 ? 1 : 0;
  if (body.size() <= skip) return false;
  const auto* data = reinterpret_cast<const uint8_t*>(body.data()) + skip;
  size_t len = body.size() - skip;
  if (data[0] != 0x02 && data[0] != 0x0C) return false;
  out->values.clear();
  if (!amf_decode_all(data, len, &out->values) || out->values.empty()) return false;
  out->name = out->values[0].text;
  return true;
}

std::string cmd_connect_result(double transaction, bool success, double object_encoding) {
  std::string out;
  amf_put_string(out, "_result");
  amf_put_number(out, transaction);
  amf_encode(out, AmfValue::Object()
                      .set("fmsVer", AmfValue::String("FMS/3,5,1,1"))
                      .set("capabilities", AmfValue::Number(31))
                      .set("mode", AmfValue::Number(1)));
  amf_encode(out, AmfValue::Object()
                      .set("level", AmfValue::String("status"))
                      .set("code", AmfValue::String(success ? "NetConnection.Connect.Success"
                                                            : "NetConnection.Connect.UnSuccess"))
                      .set("description", AmfValue::String(success ? "Connection succeeded."
                                                                   : "Connection UnSuccessed."))
                      .set("objectEncoding", AmfValue::Number(object_encoding))
                      .set("data", AmfValue::Ecma().set("version", AmfValue::String("3,5,1,1"))));
  return out;
}

std::string cmd_on_bw_done() {
  std::string out;
  amf_put_string(out, "onBWDone");
  amf_put_number(out, 0);
  amf_put_null(out);
  return out;
}

std::string cmd_bw_check_answer(uint32_t tick) {
  std::string out;
  amf_put_string(out, "_onbwcheck");
  amf_put_number(out, tick);
  amf_put_null(out);
  amf_put_string(out, "");
  amf_put_number(out, 0);
  return out;
}

std::string cmd_result(double transaction, double value) {
  std::string out;
  amf_put_string(out, "_result");
  amf_put_number(out, transaction);
  amf_put_null(out);
  amf_put_number(out, value);
  return out;
}

std::string cmd_on_status(double transaction, const char* level, const char* code, const char* description,
                          const std::string& details) {
  std::string out;
  amf_put_string(out, "onStatus");
  amf_put_number(out, transaction);
  amf_put_null(out);
  AmfValue info = AmfValue::Object();
  if (level != nullptr && *level != 0) info.set("level", AmfValue::String(level));
  info.set("code", AmfValue::String(code));
  if (description != nullptr && *description != 0) info.set("description", AmfValue::String(description));
  info.set("details", AmfValue::String(details));
  info.set("clientid", AmfValue::String(kClientId));
  amf_encode(out, info);
  return out;
}

std::string data_sample_access() {
  std::string out;
  amf_put_string(out, "|RtmpSampleAccess");
  amf_put_bool(out, false);
  amf_put_bool(out, false);
  return out;
}

int flv_video_codec_id(int codec_id) { return codec_id == 5 ? 7 : 0; }

int flv_audio_codec_id(int codec_id) {
  switch (codec_id) {
    case 6:
      return 2;
    case 7:
      return 10;
    case 2:
      return 7;
    case 3:
      return 8;
    default:
      return 0;
  }
}

std::string data_metadata(double duration, const MetaVideo& video, const MetaAudio& audio) {
  AmfValue md = AmfValue::Ecma();
  if (duration >= 1) {
    md.set("duration", AmfValue::Number(duration));
    md.set("hasMetadata", AmfValue::Bool(true));
  }
  md.set("hasVideo", AmfValue::Bool(video.present));
  if (video.present) {
    if (video.width != 0) md.set("width", AmfValue::Number(video.width));
    if (video.height != 0) md.set("height", AmfValue::Number(video.height));
    if (video.frame_rate != 0) md.set("framerate", AmfValue::Number(video.frame_rate));
    if (int id = flv_video_codec_id(video.codec_id); id != 0) md.set("videocodecid", AmfValue::Number(id));
    if (video.bit_rate != 0) md.set("videodatarate", AmfValue::Number(video.bit_rate / 1000.0));
  }
  bool has_audio = audio.present && audio.sample_rate != 0;
  md.set("hasAudio", AmfValue::Bool(has_audio));
  if (audio.present) {
    if (audio.bit_rate != 0) md.set("audiodatarate", AmfValue::Number(audio.bit_rate / 1000.0));
    if (audio.sample_rate != 0) md.set("audiosamplerate", AmfValue::Number(audio.sample_rate));
    if (audio.sample_bits != 0) md.set("audiosamplesize", AmfValue::Number(audio.sample_bits));
    md.set("stereo", AmfValue::Bool(audio.channels == 2));
    if (int id = flv_audio_codec_id(audio.codec_id); id != 0) md.set("audiocodecid", AmfValue::Number(id));
  }
  if (duration >= 1) md.set("canSeekToEnd", AmfValue::Bool(true));
  std::string out;
  amf_put_string(out, "@setDataFrame");
  amf_put_string(out, "onMetaData");
  amf_encode(out, md);
  return out;
}

PlayName parse_play_name(std::string_view s) {
  PlayName p;
  size_t q = s.find('?');
  p.name = std::string(s.substr(0, q));
  if (q == std::string_view::npos) return p;
  std::string_view query = s.substr(q + 1);
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    size_t eq = pair.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = pair.substr(0, eq);
    std::string value = PercentDecode(pair.substr(eq + 1));
    if (key == "un") {
      p.user = value;
    } else if (key == "pw") {
      p.password = value;
    } else if (key == "vp") {
      p.vpath = value;
      if (p.vpath.empty() || p.vpath.back() != '/') p.vpath += '/';
    }
  }
  return p;
}

bool push_target(std::string_view host_text, uint16_t port, std::string_view publish_name, PushTarget* out) {
  *out = PushTarget();
  std::string path;  // application path and stream name, as one path
  uint16_t url_port = 0;
  size_t scheme = host_text.find("rtmp://");
  if (scheme != std::string_view::npos) {
    std::string_view rest = host_text.substr(scheme + 7);
    size_t end = rest.find_first_of(":/");
    out->host = std::string(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    if (!rest.empty() && rest[0] == ':') {
      size_t slash = rest.find('/');
      std::string digits(rest.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1));
      if (!digits.empty() && digits.size() <= 5 && std::all_of(digits.begin(), digits.end(), ::isdigit)) {
        unsigned long v = std::stoul(digits);
        if (v <= 0xFFFF) url_port = static_cast<uint16_t>(v);
      }
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    std::string app = rest.empty() ? std::string() : std::string(rest.substr(1));
    path = app.find('/') != std::string::npos ? app + std::string(publish_name) : app + "/" + std::string(publish_name);
  } else {
    out->host = std::string(host_text);
    path = std::string(publish_name);
  }
  out->port = port != 0 ? port : url_port != 0 ? url_port : 1935;
  // The application is the path up to its last "/", the stream the rest.
  size_t last = path.rfind('/');
  if (last == std::string::npos) return false;
  out->app = path.substr(0, last);
  out->stream = path.substr(last + 1);
  if (out->host.empty() || out->app.empty() || out->stream.empty()) return false;
  out->tc_url = "rtmp://" + out->host + ":" + std::to_string(out->port) + "/" + out->app;
  out->url = out->tc_url + "/" + out->stream;
  return true;
}

std::string cmd_push_connect(double transaction, const PushTarget& t, const char* flash_ver) {
  std::string out;
  amf_put_string(out, "connect");
  amf_put_number(out, transaction);
  amf_encode(out, AmfValue::Object()
                      .set("app", AmfValue::String(t.app))
                      .set("type", AmfValue::String("nonprivate"))
                      .set("flashVer", AmfValue::String(flash_ver))
                      .set("tcUrl", AmfValue::String(t.tc_url)));
  return out;
}

}  // namespace pellium::rtmp
