// Fuzzes opening protected blobs: the input is tried as a blob as it stands, and sealed
// with the user's real key so that what lies behind the authentication (the description
// length) is reached too.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <mbedtls/gcm.h>

#include "platform/win32/dpapi.h"

namespace {

std::string g_configDir;

void RemoveConfigDir() {
  std::error_code ec;
  std::filesystem::remove_all(g_configDir, ec);
}

// A private configuration folder with a key made the ordinary way; returns the key.
std::string Setup() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "sentrella-fuzz-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
  g_configDir = tmpl;
  std::atexit(RemoveConfigDir);
  ::setenv("XDG_CONFIG_HOME", g_configDir.c_str(), 1);
  BYTE one = 1;
  DATA_BLOB in{1, &one};
  DATA_BLOB out;
  if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out)) std::abort();
  LocalFree(out.pbData);
  std::ifstream f(win32::ProtectionKeyPath(), std::ios::binary);
  std::string key((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (key.size() != 32) std::abort();
  return key;
}

bool Open(std::vector<BYTE>& blob) {
  DATA_BLOB in{static_cast<DWORD>(blob.size()), blob.data()};
  DATA_BLOB out;
  LPWSTR description = nullptr;
  if (!CryptUnprotectData(&in, &description, nullptr, nullptr, nullptr, 0, &out)) return false;
  LocalFree(out.pbData);
  LocalFree(description);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string key = Setup();
  std::vector<BYTE> raw(data, data + size);
  Open(raw);

  std::vector<BYTE> sealed(1 + 12 + size + 16, 0);
  sealed[0] = 1;
  mbedtls_gcm_context gcm;
  mbedtls_gcm_init(&gcm);
  mbedtls_gcm_setkey(&gcm, MBEDTLS_CIPHER_ID_AES, reinterpret_cast<const unsigned char*>(key.data()), 256);
  mbedtls_gcm_crypt_and_tag(&gcm, MBEDTLS_GCM_ENCRYPT, size, sealed.data() + 1, 12, sealed.data(), 1, data,
                            sealed.data() + 13, 16, sealed.data() + 13 + size);
  mbedtls_gcm_free(&gcm);
  // It opens exactly when the description length fits in what follows it.
  uint32_t descLen = 0;
  for (size_t i = 0; i < 4 && i < size; ++i) descLen |= static_cast<uint32_t>(data[i]) << (8 * i);
  const bool fits = size >= 4 && descLen <= size - 4;
  if (Open(sealed) != fits) std::abort();
  return 0;
}
