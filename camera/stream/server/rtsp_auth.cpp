#include "camera/stream/server/rtsp_auth.h"

#include <strings.h>
#include <sys/random.h>

#include <chrono>
#include <cstdint>
#include <cstdio>

extern "C" {
#include <libavutil/md5.h>
}

namespace pellium::rtsp {
namespace {

bool IsSep(char c) { return c == ' ' || c == '\t' || c == ','; }

// Compares without stopping at the first difference, so the time taken does not tell an
// attacker how much of a guessed response was right.
bool SameSecret(const std::string& given, const std::string& expected) {
  if (given.size() != expected.size()) return false;  // the length of an MD5 text is no secret
  unsigned diff = 0;
  for (size_t i = 0; i < given.size(); ++i) diff |= static_cast<unsigned>(given[i] ^ expected[i]);
  return diff == 0;
}

}  // namespace

std::string make_nonce() {
  uint32_t v[2] = {0, 0};
  if (getrandom(v, sizeof v, 0) != static_cast<ssize_t>(sizeof v)) {
    // getrandom does not fail for 8 bytes once the pool is ready; mix the clock in anyway.
    auto t = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    v[0] ^= static_cast<uint32_t>(t * 0x9E3779B97F4A7C15ull >> 32);
    v[1] ^= static_cast<uint32_t>(t);
  }
  char buf[17];
  std::snprintf(buf, sizeof buf, "%08x%08x", v[0], v[1]);
  return buf;
}

std::string md5_hex(const std::string& text) {
  uint8_t d[16];
  av_md5_sum(d, reinterpret_cast<const uint8_t*>(text.data()), static_cast<size_t>(text.size()));
  static const char kHex[] = "0123456789abcdef";
  std::string out(32, '0');
  for (int i = 0; i < 16; ++i) {
    out[2 * i] = kHex[d[i] >> 4];
    out[2 * i + 1] = kHex[d[i] & 15];
  }
  return out;
}

bool parse_digest(const std::string& authorization, DigestResponse* out) {
  *out = DigestResponse{};
  const std::string& a = authorization;
  if (a.size() < 6 || strncasecmp(a.c_str(), "Digest", 6) != 0 || (a.size() > 6 && !IsSep(a[6]))) return false;
  size_t p = 6;
  while (p < a.size()) {
    while (p < a.size() && IsSep(a[p])) ++p;
    size_t name_start = p;
    while (p < a.size() && a[p] != '=' && !IsSep(a[p])) ++p;
    std::string name = a.substr(name_start, p - name_start);
    if (p >= a.size() || a[p] != '=') continue;  // a word without a value
    ++p;
    std::string value;
    if (p < a.size() && a[p] == '"') {
      size_t close = a.find('"', p + 1);
      if (close == std::string::npos) return true;  // unterminated: the rest is not a pair
      value = a.substr(p + 1, close - p - 1);
      p = close + 1;
    } else {
      size_t b = p;
      while (p < a.size() && !IsSep(a[p])) ++p;
      value = a.substr(b, p - b);
    }
    if (strcasecmp(name.c_str(), "username") == 0) out->username = value;
    else if (strcasecmp(name.c_str(), "realm") == 0) out->realm = value;
    else if (strcasecmp(name.c_str(), "nonce") == 0) out->nonce = value;
    else if (strcasecmp(name.c_str(), "uri") == 0) out->uri = value, out->has_uri = true;
    else if (strcasecmp(name.c_str(), "response") == 0) out->response = value, out->has_response = true;
  }
  return true;
}

bool digest_valid(const std::string& authorization, const std::string& method, const std::string& realm,
                  const std::string& nonce, const std::string& user, const std::string& password) {
  DigestResponse r;
  if (!parse_digest(authorization, &r)) return false;
  if (!r.has_uri || !r.has_response || r.realm != realm || r.nonce != nonce || r.username != user) return false;
  std::string ha1 = md5_hex(user + ":" + realm + ":" + password);
  std::string ha2 = md5_hex(method + ":" + r.uri);
  return SameSecret(r.response, md5_hex(ha1 + ":" + nonce + ":" + ha2));
}

}  // namespace pellium::rtsp
