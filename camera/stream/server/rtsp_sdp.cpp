#include "camera/stream/server/rtsp_sdp.h"

#include <cstdio>

extern "C" {
#include <libavutil/base64.h>
}

#include "camera/stream/rtp/aac.h"
#include "camera/stream/rtp/nal.h"

namespace pellium::rtsp {
namespace {

std::string Base64(const uint8_t* d, size_t n) {
  std::string out(AV_BASE64_SIZE(n), '\0');
  if (av_base64_encode(&out[0], static_cast<int>(out.size()), d, static_cast<int>(n)) == nullptr) return "";
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

std::string Hex(const uint8_t* d, size_t n, bool upper = false) {
  static const char kLower[] = "0123456789abcdef";
  static const char kUpper[] = "0123456789ABCDEF";
  const char* digits = upper ? kUpper : kLower;
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[d[i] >> 4];
    s += digits[d[i] & 15];
  }
  return s;
}

using Nal = std::vector<uint8_t>;

// Parameter sets from extra data, which is either Annex B or a decoder configuration
// record (avcC / hvcC); lengths in a record are checked against what remains.
std::vector<Nal> ParameterSets(const std::vector<uint8_t>& x, bool hevc) {
  std::vector<Nal> sets;
  if (x.size() >= 4 && x[0] == 0 && x[1] == 0 && (x[2] == 1 || (x[2] == 0 && x[3] == 1))) {
    for (const auto& u : rtp::split_nal_units(x.data(), x.size())) sets.emplace_back(u.data, u.data + u.size);
    return sets;
  }
  if (x.empty() || x[0] != 1) return sets;
  size_t p = 0;
  auto take = [&]() {
    if (p + 2 > x.size()) return false;
    size_t n = static_cast<size_t>(x[p]) << 8 | x[p + 1];
    p += 2;
    if (p + n > x.size()) return false;
    sets.emplace_back(x.begin() + static_cast<long>(p), x.begin() + static_cast<long>(p + n));
    p += n;
    return true;
  };
  if (!hevc) {
    if (x.size() < 7) return sets;
    int sps = x[5] & 0x1f;
    p = 6;
    for (int i = 0; i < sps; ++i)
      if (!take()) return sets;
    if (p >= x.size()) return sets;
    int pps = x[p++];
    for (int i = 0; i < pps; ++i)
      if (!take()) return sets;
    return sets;
  }
  if (x.size() < 23) return sets;
  int arrays = x[22];
  p = 23;
  for (int a = 0; a < arrays; ++a) {
    if (p + 3 > x.size()) return sets;
    size_t count = static_cast<size_t>(x[p + 1]) << 8 | x[p + 2];
    p += 3;
    for (size_t i = 0; i < count; ++i)
      if (!take()) return sets;
  }
  return sets;
}

std::string H264Fmtp(const std::vector<uint8_t>& extradata) {
  std::string f = "packetization-mode=1";
  std::string sprop, profile;
  for (const Nal& n : ParameterSets(extradata, false)) {
    if (n.empty()) continue;
    int type = n[0] & 0x1f;
    if (type != 7 && type != 8) continue;
    if (!sprop.empty()) sprop += ",";
    sprop += Base64(n.data(), n.size());
    if (type == 7 && n.size() >= 4 && profile.empty()) profile = Hex(n.data() + 1, 3);
  }
  if (!sprop.empty()) f += "; sprop-parameter-sets=" + sprop;
  if (!profile.empty()) f += "; profile-level-id=" + profile;
  return f;
}

std::string H265Fmtp(const std::vector<uint8_t>& extradata) {
  std::string vps, sps, pps;
  for (const Nal& n : ParameterSets(extradata, true)) {
    if (n.size() < 2) continue;
    std::string* into = nullptr;
    switch ((n[0] >> 1) & 0x3f) {
      case 32: into = &vps; break;
      case 33: into = &sps; break;
      case 34: into = &pps; break;
      default: break;
    }
    if (into == nullptr) continue;
    if (!into->empty()) *into += ",";
    *into += Base64(n.data(), n.size());
  }
  std::string f;
  if (!vps.empty()) f += "sprop-vps=" + vps;
  if (!sps.empty()) f += std::string(f.empty() ? "" : "; ") + "sprop-sps=" + sps;
  if (!pps.empty()) f += std::string(f.empty() ? "" : "; ") + "sprop-pps=" + pps;
  return f;
}

const char* EncodingName(const rtp::TrackInfo& t, char* scratch, size_t scratch_size) {
  if (t.codec_type == 1) {
    switch (t.codec_id) {
      case 1: return "JPEG";
      case 4: return "MP4V-ES";
      case 5: return "H264";
      case 6: return "H263-1998";
      case 7: return "H265";
      default: return nullptr;
    }
  }
  switch (t.codec_id) {
    case 0: return "L16";
    case 2: return "PCMA";
    case 3: return "PCMU";
    case 4: return "G722";
    case 5:
      std::snprintf(scratch, scratch_size, "G726-%d", t.sample_bits * 8);
      return scratch;
    case 6: return "MPA";
    case 7: return "MPEG4-GENERIC";
    case 8: return "AMR";
    case 9: return "AMR-WB";
    case 10: return "G723";
    case 11: return "G729";
    default: return nullptr;
  }
}

}  // namespace

bool write_sdp(const std::vector<SdpTrack>& tracks, std::string* out, size_t max_bytes) {
  std::string s =
      "v=0\r\n"
      "o=- 0 0 IN IP4 127.0.0.1\r\n"
      "s=No Name\r\n"
      "c=IN IP4 0.0.0.0\r\n"
      "t=0 0\r\n";
  char line[256];
  for (size_t i = 0; i < tracks.size(); ++i) {
    const rtp::TrackInfo& t = tracks[i].info;
    if (t.codec_type != 1 && t.codec_type != 2) continue;  // not described; the indexes stay
    int pt = rtp::track_payload_type(t);
    bool video = t.codec_type == 1;
    std::snprintf(line, sizeof line, "m=%s 0 RTP/AVP %d\r\n", video ? "video" : "audio", pt);
    s += line;
    if (tracks[i].bit_rate > 0) {
      std::snprintf(line, sizeof line, "b=AS:%d\r\n", tracks[i].bit_rate / 1000);
      s += line;
    }
    char scratch[32];
    const char* name = EncodingName(t, scratch, sizeof scratch);
    if (name != nullptr) {
      int clock = rtp::track_clock_rate(t);
      if (video || t.codec_id == 6)
        std::snprintf(line, sizeof line, "a=rtpmap:%d %s/%d\r\n", pt, name, clock);
      else
        std::snprintf(line, sizeof line, "a=rtpmap:%d %s/%d/%d\r\n", pt, name, clock, t.channels > 0 ? t.channels : 1);
      s += line;
    }
    const std::vector<uint8_t>& x = tracks[i].extradata;
    std::string fmtp;
    if (video && t.codec_id == 5) fmtp = H264Fmtp(x);
    if (video && t.codec_id == 7) fmtp = H265Fmtp(x);
    if (video && t.codec_id == 4) fmtp = "profile-level-id=1" + (x.empty() ? "" : "; config=" + Hex(x.data(), x.size()));
    if (!video && t.codec_id == 7) {
      std::vector<uint8_t> asc = rtp::aac_track_config(x.data(), x.size(), t.sample_rate, t.channels);
      if (asc.empty()) return false;  // a receiver cannot decode AAC without its configuration
      fmtp = "profile-level-id=1;mode=AAC-hbr;sizelength=13;indexlength=3;indexdeltalength=3; config=" +
             Hex(asc.data(), asc.size());
    }
    if (!fmtp.empty()) s += "a=fmtp:" + std::to_string(pt) + " " + fmtp + "\r\n";
    s += "a=control:streamid=" + std::to_string(i) + "\r\n";
  }
  if (s.size() > max_bytes) return false;
  *out = std::move(s);
  return true;
}

}  // namespace pellium::rtsp
