// Data protection for the current user. Protected data is sealed with AES-256-GCM under a
// random key of the user's own, kept in "protect.key" (readable by the user only) in the
// stand-ins' configuration folder; it opens only with that key, the same entropy, and
// unchanged bytes. Nothing falls back to a weaker form: when the key cannot be made or
// read, protecting fails.
//
// Protected blob: one version byte (1), a 12-byte random nonce, the ciphertext, and the
// 16-byte tag. The plaintext is the description (32-bit little-endian byte count, then
// UTF-8) followed by the data. The version byte and the entropy are bound as additional
// authenticated data.
#pragma once

#include <string>

#include "platform/win32/types.h"

struct DATA_BLOB {
  DWORD cbData = 0;
  BYTE* pbData = nullptr;
};
using CRYPT_INTEGER_BLOB = DATA_BLOB;
struct CRYPTPROTECT_PROMPTSTRUCT;  // accepted and ignored: nothing is ever asked
using HLOCAL = void*;

constexpr DWORD CRYPTPROTECT_UI_FORBIDDEN = 0x1;
constexpr DWORD CRYPTPROTECT_LOCAL_MACHINE = 0x4;  // not supported: fails with ERROR_NOT_SUPPORTED

// `out->pbData` is allocated here; free it with LocalFree. `entropy` may be nullptr (the
// same as empty). The description may be nullptr.
BOOL CryptProtectData(DATA_BLOB* in, LPCWSTR description, DATA_BLOB* entropy, void* reserved,
                      CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags, DATA_BLOB* out);
// FALSE with ERROR_INVALID_DATA when the blob was changed, made with another key or other
// entropy, or is not a blob at all. `description`, when not nullptr, receives the stored
// description (free it with LocalFree).
BOOL CryptUnprotectData(DATA_BLOB* in, LPWSTR* description, DATA_BLOB* entropy, void* reserved,
                        CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags, DATA_BLOB* out);
HLOCAL LocalFree(HLOCAL memory);

namespace win32 {

// Where the current user's protection key lives (it may not exist yet).
std::string ProtectionKeyPath();

}  // namespace win32
