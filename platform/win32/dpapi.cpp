#include "platform/win32/dpapi.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <mbedtls/gcm.h>
#include <mbedtls/platform_util.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win32/module.h"
#include "platform/win32/text.h"

namespace win32 {
namespace {

constexpr BYTE kVersion = 1;
constexpr size_t kKeyBytes = 32;
constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;
constexpr size_t kOverhead = 1 + kNonceBytes + kTagBytes;

// A key that wipes itself.
struct Key {
  unsigned char bytes[kKeyBytes];
  ~Key() { mbedtls_platform_zeroize(bytes, sizeof(bytes)); }
};

struct Wiped : std::vector<unsigned char> {
  using std::vector<unsigned char>::vector;
  ~Wiped() {
    if (!empty()) mbedtls_platform_zeroize(data(), size());
  }
};

bool Random(unsigned char* out, size_t n) {
  while (n > 0) {
    ssize_t got = ::getrandom(out, n, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

bool ReadAll(int fd, unsigned char* out, size_t n) {
  while (n > 0) {
    ssize_t got = ::read(fd, out, n);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

bool WriteAll(int fd, const unsigned char* in, size_t n) {
  while (n > 0) {
    ssize_t put = ::write(fd, in, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    in += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

// The key file must be ours, a plain file, private, and exactly one key long: a key others
// could read protects nothing.
DWORD LoadKey(const std::string& path, Key* key) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
  struct stat st {};
  DWORD result = ERROR_SUCCESS;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0 ||
      st.st_size != static_cast<off_t>(kKeyBytes) || !ReadAll(fd, key->bytes, kKeyBytes)) {
    result = ERROR_ACCESS_DENIED;
  }
  ::close(fd);
  return result;
}

// Makes the key on first use. The new key is written completely under a temporary name
// and then linked into place, so a process racing us either sees no key or a whole one,
// and the first link wins.
DWORD LoadOrCreateKey(Key* key) {
  const std::string path = ProtectionKeyPath();
  if (path.empty()) return ERROR_PATH_NOT_FOUND;
  DWORD r = LoadKey(path, key);
  if (r != ERROR_FILE_NOT_FOUND) return r;
  Key fresh;
  if (!Random(fresh.bytes, kKeyBytes)) return ERROR_NOT_ENOUGH_MEMORY;
  std::string tmp = path + ".newXXXXXX";
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);  // created 0600
  if (fd < 0) return ERROR_ACCESS_DENIED;
  const bool written = ::fchmod(fd, 0600) == 0 && WriteAll(fd, fresh.bytes, kKeyBytes) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  const bool linked = written && closed && (::link(tmp.c_str(), path.c_str()) == 0 || errno == EEXIST);
  ::unlink(tmp.c_str());
  if (!linked) return ERROR_ACCESS_DENIED;
  return LoadKey(path, key);
}

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

Wiped AdditionalData(const DATA_BLOB* entropy) {
  const size_t extra = entropy != nullptr && entropy->pbData != nullptr ? entropy->cbData : 0;
  Wiped aad(1 + extra);
  aad[0] = kVersion;
  if (extra > 0) std::memcpy(aad.data() + 1, entropy->pbData, extra);
  return aad;
}

bool BlobValid(const DATA_BLOB* b) { return b == nullptr || b->cbData == 0 || b->pbData != nullptr; }

}  // namespace

std::string ProtectionKeyPath() {
  const std::string dir = UserConfigDir();
  return dir.empty() ? std::string() : dir + "/protect.key";
}

}  // namespace win32

using win32::Fail;

BOOL CryptProtectData(DATA_BLOB* in, LPCWSTR description, DATA_BLOB* entropy, void*, CRYPTPROTECT_PROMPTSTRUCT*,
                      DWORD flags, DATA_BLOB* out) {
  if (in == nullptr || out == nullptr || !win32::BlobValid(in) || !win32::BlobValid(entropy)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if (flags & CRYPTPROTECT_LOCAL_MACHINE) return Fail(ERROR_NOT_SUPPORTED);
  out->cbData = 0;
  out->pbData = nullptr;
  const std::string desc = description ? win32::WideToUtf8(description) : std::string();
  const uint64_t plainSize = 4ull + desc.size() + in->cbData;
  if (desc.size() > 0xFFFFFFFFull || plainSize + win32::kOverhead > 0xFFFFFFFFull) return Fail(ERROR_INVALID_PARAMETER);

  win32::Key key;
  if (DWORD r = win32::LoadOrCreateKey(&key); r != ERROR_SUCCESS) return Fail(r);

  win32::Wiped plain(static_cast<size_t>(plainSize));
  const uint32_t descLen = static_cast<uint32_t>(desc.size());
  for (int i = 0; i < 4; ++i) plain[static_cast<size_t>(i)] = static_cast<unsigned char>(descLen >> (8 * i));
  std::memcpy(plain.data() + 4, desc.data(), desc.size());
  if (in->cbData > 0) std::memcpy(plain.data() + 4 + desc.size(), in->pbData, in->cbData);

  const size_t total = static_cast<size_t>(plainSize) + win32::kOverhead;
  auto* blob = static_cast<unsigned char*>(std::malloc(total));
  if (blob == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  blob[0] = win32::kVersion;
  unsigned char* nonce = blob + 1;
  unsigned char* cipher = nonce + win32::kNonceBytes;
  unsigned char* tag = cipher + plain.size();
  if (!win32::Random(nonce, win32::kNonceBytes)) {
    std::free(blob);
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  const win32::Wiped aad = win32::AdditionalData(entropy);
  mbedtls_gcm_context gcm;
  mbedtls_gcm_init(&gcm);
  int rc = mbedtls_gcm_setkey(&gcm, MBEDTLS_CIPHER_ID_AES, key.bytes, 256);
  if (rc == 0) {
    rc = mbedtls_gcm_crypt_and_tag(&gcm, MBEDTLS_GCM_ENCRYPT, plain.size(), nonce, win32::kNonceBytes, aad.data(),
                                   aad.size(), plain.data(), cipher, win32::kTagBytes, tag);
  }
  mbedtls_gcm_free(&gcm);
  if (rc != 0) {
    mbedtls_platform_zeroize(blob, total);
    std::free(blob);
    return Fail(ERROR_INVALID_DATA);
  }
  out->pbData = blob;
  out->cbData = static_cast<DWORD>(total);
  return TRUE;
}

BOOL CryptUnprotectData(DATA_BLOB* in, LPWSTR* description, DATA_BLOB* entropy, void*, CRYPTPROTECT_PROMPTSTRUCT*,
                        DWORD flags, DATA_BLOB* out) {
  if (description != nullptr) *description = nullptr;
  if (in == nullptr || out == nullptr || !win32::BlobValid(in) || !win32::BlobValid(entropy)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  if (flags & CRYPTPROTECT_LOCAL_MACHINE) return Fail(ERROR_NOT_SUPPORTED);
  out->cbData = 0;
  out->pbData = nullptr;
  if (in->cbData < win32::kOverhead + 4 || in->pbData[0] != win32::kVersion) return Fail(ERROR_INVALID_DATA);

  win32::Key key;
  const std::string keyPath = win32::ProtectionKeyPath();
  if (keyPath.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  if (DWORD r = win32::LoadKey(keyPath, &key); r != ERROR_SUCCESS) {
    // Without this user's key nothing made with it can exist: the data does not open.
    return Fail(r == ERROR_FILE_NOT_FOUND ? ERROR_INVALID_DATA : r);
  }

  const unsigned char* nonce = in->pbData + 1;
  const unsigned char* cipher = nonce + win32::kNonceBytes;
  const size_t cipherSize = in->cbData - win32::kOverhead;
  const unsigned char* tag = cipher + cipherSize;
  win32::Wiped plain(cipherSize);
  const win32::Wiped aad = win32::AdditionalData(entropy);
  mbedtls_gcm_context gcm;
  mbedtls_gcm_init(&gcm);
  int rc = mbedtls_gcm_setkey(&gcm, MBEDTLS_CIPHER_ID_AES, key.bytes, 256);
  if (rc == 0) {
    rc = mbedtls_gcm_auth_decrypt(&gcm, cipherSize, nonce, win32::kNonceBytes, aad.data(), aad.size(), tag,
                                  win32::kTagBytes, cipher, plain.data());
  }
  mbedtls_gcm_free(&gcm);
  if (rc != 0) return Fail(ERROR_INVALID_DATA);

  uint32_t descLen = 0;
  for (int i = 0; i < 4; ++i) descLen |= static_cast<uint32_t>(plain[static_cast<size_t>(i)]) << (8 * i);
  if (descLen > plain.size() - 4) return Fail(ERROR_INVALID_DATA);
  const size_t dataSize = plain.size() - 4 - descLen;

  wchar_t* descOut = nullptr;
  if (description != nullptr) {
    const std::wstring wide = win32::Utf8ToWide(
        std::string_view(reinterpret_cast<const char*>(plain.data() + 4), descLen));
    descOut = static_cast<wchar_t*>(std::malloc((wide.size() + 1) * sizeof(wchar_t)));
    if (descOut == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    std::wmemcpy(descOut, wide.c_str(), wide.size() + 1);
  }
  // One byte at least, so a successful result never carries a null pointer.
  auto* data = static_cast<BYTE*>(std::malloc(dataSize > 0 ? dataSize : 1));
  if (data == nullptr) {
    std::free(descOut);
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  if (dataSize > 0) std::memcpy(data, plain.data() + 4 + descLen, dataSize);
  out->pbData = data;
  out->cbData = static_cast<DWORD>(dataSize);
  if (description != nullptr) *description = descOut;
  return TRUE;
}

HLOCAL LocalFree(HLOCAL memory) {
  std::free(memory);
  return nullptr;
}
