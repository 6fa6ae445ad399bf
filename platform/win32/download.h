// Downloading an address into a file. Only "http://" and "https://" addresses are
// fetched (redirects included: an https download never continues over plain http), the
// body is capped, TLS certificates and host names are verified, and the file appears
// complete or not at all: the body goes to a temporary file beside the target, which
// replaces the target only after a 2xx answer.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/winerror.h"
#include "platform/win32/sys_tunables.h"
#include "platform/win32/types.h"

constexpr HRESULT INET_E_DOWNLOAD_FAILURE = static_cast<HRESULT>(0x800C0008u);

// S_OK when the file holds the body; E_INVALIDARG for a missing argument or an address
// that is not http(s); INET_E_DOWNLOAD_FAILURE for every failed transfer (network, non-2xx
// status, body over the cap, file not writable). `caller`, `reserved` and `callback` are
// accepted and ignored.
HRESULT URLDownloadToFileW(void* caller, LPCWSTR url, LPCWSTR file, DWORD reserved, void* callback);

namespace win32 {

struct DownloadResult {
  bool ok = false;
  long httpStatus = 0;  // the last status received, 0 when none
  std::string error;    // why it failed, without the address (it may carry a token)
};

DownloadResult DownloadToFile(const std::string& url, const std::string& path,
                              uint64_t maxBytes = tunables::kDownloadMaxBytes);

}  // namespace win32
