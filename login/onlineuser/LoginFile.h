// The login file beside the library: one record at offset 0, little-endian 16-bit lengths,
// texts in the system code page:
//   u16 N1, N1 bytes user id, u16 N2, N2 bytes already transformed password, u16 reserved.
// The library writes the password text always empty: it never stores a password. The file is
// never truncated; bytes after the record are left alone.
#pragma once

#include <cstdint>
#include <string>

namespace login {

struct LoginFileRecord {
  std::wstring userId;
  std::wstring secPwd;
  uint16_t reserved = 0;
};

// Opens (creating it empty when missing) and reads the record. A file that ends early gives
// empty texts and 0 for what is missing. False when the file cannot be opened.
bool ReadLoginFile(const std::string& path, LoginFileRecord* record);
// Writes the record at offset 0. False when the file cannot be opened or written, or a text
// is longer than 65535 bytes.
bool WriteLoginFile(const std::string& path, const LoginFileRecord& record);

}  // namespace login
