// Digest authorization of RTSP requests (RFC 2617 without qop).
#pragma once

#include <string>

namespace pellium::rtsp {

constexpr const char* kDigestRealm = "IP Camera";

// 16 lowercase hexadecimal digits from the system's random source.
std::string make_nonce();
std::string md5_hex(const std::string& text);

struct DigestResponse {
  std::string username, realm, nonce, uri, response;
  bool has_uri = false;
  bool has_response = false;
};

// Reads the name="value" pairs of an Authorization header value that starts with
// "Digest"; false when the scheme is another one.
bool parse_digest(const std::string& authorization, DigestResponse* out);

// True when the header answers this connection's challenge for the configured account:
// realm and nonce are ours, the user is the configured one, and the response is
// MD5(HA1:nonce:HA2) with HA1 = MD5(user:realm:password) and HA2 = MD5(method:uri).
bool digest_valid(const std::string& authorization, const std::string& method, const std::string& realm,
                  const std::string& nonce, const std::string& user, const std::string& password);

}  // namespace pellium::rtsp
