#include <gtest/gtest.h>

#include <cstring>

#include <mbedtls/gcm.h>
#include <sys/stat.h>

#include "platform/win32/dpapi.h"
#include "testing/support/TempDir.h"

using testing_support::ReadFile;
using testing_support::ScopedEnv;
using testing_support::TempDir;

namespace {

using Bytes = std::vector<BYTE>;

Bytes Of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Protects or unprotects; false and the error code when the call fails.
bool Protect(const Bytes& data, const std::string& entropy, Bytes* out, const wchar_t* description = nullptr) {
  Bytes copy = data;
  Bytes ent = Of(entropy);
  DATA_BLOB in{static_cast<DWORD>(copy.size()), copy.data()};
  DATA_BLOB e{static_cast<DWORD>(ent.size()), ent.data()};
  DATA_BLOB result;
  if (!CryptProtectData(&in, description, entropy.empty() ? nullptr : &e, nullptr, nullptr,
                        CRYPTPROTECT_UI_FORBIDDEN, &result)) {
    return false;
  }
  out->assign(result.pbData, result.pbData + result.cbData);
  LocalFree(result.pbData);
  return true;
}

bool Unprotect(const Bytes& blob, const std::string& entropy, Bytes* out, std::wstring* description = nullptr) {
  Bytes copy = blob;
  Bytes ent = Of(entropy);
  DATA_BLOB in{static_cast<DWORD>(copy.size()), copy.data()};
  DATA_BLOB e{static_cast<DWORD>(ent.size()), ent.data()};
  DATA_BLOB result;
  LPWSTR desc = nullptr;
  if (!CryptUnprotectData(&in, description ? &desc : nullptr, entropy.empty() ? nullptr : &e, nullptr, nullptr, 0,
                          &result)) {
    return false;
  }
  out->assign(result.pbData, result.pbData + result.cbData);
  LocalFree(result.pbData);
  if (description) *description = desc;
  LocalFree(desc);
  return true;
}

bool Contains(const Bytes& hay, const std::string& needle) {
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// Seals a chosen plaintext with the user's real key, as only this code could.
Bytes Forge(const Bytes& plain, const std::string& entropy, const std::string& keyPath) {
  const std::string key = ReadFile(keyPath);
  Bytes blob(1 + 12 + plain.size() + 16, 0);
  blob[0] = 1;
  Bytes aad = Of("\x01" + entropy);
  mbedtls_gcm_context gcm;
  mbedtls_gcm_init(&gcm);
  mbedtls_gcm_setkey(&gcm, MBEDTLS_CIPHER_ID_AES, reinterpret_cast<const unsigned char*>(key.data()), 256);
  mbedtls_gcm_crypt_and_tag(&gcm, MBEDTLS_GCM_ENCRYPT, plain.size(), blob.data() + 1, 12, aad.data(), aad.size(),
                            plain.data(), blob.data() + 13, 16, blob.data() + 13 + plain.size());
  mbedtls_gcm_free(&gcm);
  return blob;
}

class DataProtection : public ::testing::Test {
 protected:
  TempDir config_;
  ScopedEnv env_{"XDG_CONFIG_HOME", config_.path()};
};

}  // namespace

TEST_F(DataProtection, RoundTripKeepsDataAndDescriptionAndNeverShowsThePlainText) {
  const std::string secret = "密码 p@ss-0123456789";
  Bytes blob, again, plain;
  ASSERT_TRUE(Protect(Of(secret), "entropy", &blob, L"登录密码"));
  ASSERT_TRUE(Protect(Of(secret), "entropy", &again));
  EXPECT_FALSE(Contains(blob, "p@ss-0123456789"));
  EXPECT_NE(blob, again);  // a fresh nonce each time
  EXPECT_EQ(blob.size(), 1 + 12 + 4 + std::strlen("登录密码") + secret.size() + 16);
  EXPECT_EQ(blob[0], 1);

  std::wstring description;
  ASSERT_TRUE(Unprotect(blob, "entropy", &plain, &description));
  EXPECT_EQ(plain, Of(secret));
  EXPECT_EQ(description, L"登录密码");
  ASSERT_TRUE(Unprotect(again, "entropy", &plain, &description));
  EXPECT_EQ(description, L"");

  ASSERT_TRUE(Protect({}, "", &blob));
  ASSERT_TRUE(Unprotect(blob, "", &plain));
  EXPECT_TRUE(plain.empty());

  struct stat st {};
  ASSERT_EQ(::stat(win32::ProtectionKeyPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
}

TEST_F(DataProtection, ChangedOrForeignBlobsDoNotOpen) {
  Bytes blob, plain;
  ASSERT_TRUE(Protect(Of("remember me"), "entropy", &blob));
  auto flipped = [&](size_t at) {
    Bytes b = blob;
    b[at] ^= 0x01;
    return b;
  };
  Bytes badLength(4 + 3, 0);
  badLength[0] = 200;  // a description longer than what follows
  const struct {
    const char* what;
    Bytes blob;
    std::string entropy;
  } cases[] = {
      {"version byte", flipped(0), "entropy"},
      {"nonce", flipped(5), "entropy"},
      {"ciphertext", flipped(20), "entropy"},
      {"tag", flipped(blob.size() - 1), "entropy"},
      {"truncated", Bytes(blob.begin(), blob.end() - 1), "entropy"},
      {"too short to be a blob", Bytes(10, 1), "entropy"},
      {"other entropy", blob, "entropx"},
      {"entropy left out", blob, ""},
      {"sealed with the key but malformed inside", Forge(badLength, "entropy", win32::ProtectionKeyPath()), "entropy"},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_FALSE(Unprotect(c.blob, c.entropy, &plain)) << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA)) << c.what;
  }
  EXPECT_TRUE(Unprotect(blob, "entropy", &plain));
  // The forger itself is sound: a well-formed inside opens.
  Bytes wellFormed = {0, 0, 0, 0, 'o', 'k'};
  ASSERT_TRUE(Unprotect(Forge(wellFormed, "entropy", win32::ProtectionKeyPath()), "entropy", &plain));
  EXPECT_EQ(plain, Of("ok"));
}

TEST_F(DataProtection, AnotherUsersKeyOrAnExposedKeyFileRefuses) {
  Bytes blob, plain;
  ASSERT_TRUE(Protect(Of("remember me"), "", &blob));
  {
    TempDir other;
    ScopedEnv otherUser("XDG_CONFIG_HOME", other.path());
    EXPECT_FALSE(Unprotect(blob, "", &plain));
    Bytes theirs;
    ASSERT_TRUE(Protect(Of("theirs"), "", &theirs));  // makes that user's own key
    EXPECT_FALSE(Unprotect(blob, "", &plain));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  }
  ::chmod(win32::ProtectionKeyPath().c_str(), 0644);
  EXPECT_FALSE(Unprotect(blob, "", &plain));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(Protect(Of("x"), "", &blob));
}
