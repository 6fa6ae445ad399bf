// Digests and encodings of texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace CommonTools {

// MD5 (RFC 1321) in the classic three steps.
class Md5 {
 public:
  Md5();
  void Update(const void* data, size_t size);
  void Final();
  // 32 lower-case hex characters; empty until Final() ran.
  std::string HexDigest() const;

 private:
  void Transform(const uint8_t block[64]);
  uint32_t state_[4];
  uint64_t bitCount_ = 0;
  uint8_t buffer_[64];
  uint8_t digest_[16];
  bool finished_ = false;
};

std::string Md5Hex(const std::string& text);
// The MD5 hex of the text's UTF-8 bytes, its 32 characters in reverse order: the security
// codes the base platform expects in its query strings.
std::string ReversedMd5Hex(const std::string& text);

// Base64 with the standard alphabet and no "=" padding (the remembered account's stored form).
// Encode: true when out is not empty. Decode: a text holding "=" or any other character
// outside the alphabet gives false and leaves out untouched.
bool Base64Encode(std::string& out, const std::string& in);
bool Base64Decode(std::string& out, const std::string& in);

// The address text in a sub-system discovery reply from outside the school is encoded as
// the Base64 of the address ("http://host:port/"), padding optional. Trailing blanks are
// dropped. Anything that does not decode to an "http://" or "https://" address made of
// printable characters gives the empty text.
std::string DecodeServerInfo(const std::string& text);

}  // namespace CommonTools
