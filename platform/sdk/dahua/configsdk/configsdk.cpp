/*
 * Puts the configuration codec behind two C functions and an ordinal table. Each function finds
 * the layout by name, insists that the caller's size equals the layout's, and leaves the
 * conversion to Parse or Pack. A refusal is a plain FALSE, and no state is kept between calls.
 */
#include <cstddef>
#include <cstring>
#include <string>

#include "platform/sdk/dahua/configsdk/codec.h"
#include "platform/sdk/dahua/configsdk/dhconfigsdk.h"
#include "platform/win32/library.h"

DH_CFG_API BOOL CLIENT_ParseData(const char* szCommand, const char* szInBuffer, void* lpOutBuffer, DWORD dwOutSize,
                                 DWORD* pReturned) {
  const dhcfg::Layout* layout = dhcfg::FindLayout(szCommand);
  if (!layout || !szInBuffer || !lpOutBuffer || dwOutSize != layout->size) return FALSE;
  // The text ends at its zero; a text without one within the longest accepted length is refused.
  const size_t length = strnlen(szInBuffer, dhcfg::kMaxText + 1);
  if (length > dhcfg::kMaxText) return FALSE;
  const std::string text(szInBuffer, length);
  // The null last argument drops the reason. Parse fills the record only when the whole text is
  // good, so after a failure the caller's record and *pReturned are untouched.
  if (!dhcfg::Parse(*layout, text, lpOutBuffer, nullptr)) return FALSE;
  if (pReturned) *pReturned = static_cast<DWORD>(layout->size);
  return TRUE;
}

DH_CFG_API BOOL CLIENT_PacketData(const char* szCommand, const void* lpInBuffer, DWORD dwInBufferSize,
                                  char* szOutBuffer, DWORD dwOutBufferSize) {
  const dhcfg::Layout* layout = dhcfg::FindLayout(szCommand);
  if (!layout || !lpInBuffer || !szOutBuffer || dwInBufferSize != layout->size) return FALSE;
  const std::string text = dhcfg::Pack(*layout, lpInBuffer);
  // The 1 is the ending zero: 99 characters need 100 bytes. A smaller buffer gets nothing, not a
  // cut text.
  if (text.size() + 1 > dwOutBufferSize) return FALSE;
  std::memcpy(szOutBuffer, text.c_str(), text.size() + 1);
  return TRUE;
}

// The ordinals the program binds.
extern "C" __attribute__((visibility("default"))) const ORDINAL_EXPORT* Win32OrdinalExports(size_t* count) {
  static const ORDINAL_EXPORT table[] = {
      {kDahuaConfigOrdinalParse, "CLIENT_ParseData", reinterpret_cast<FARPROC>(&CLIENT_ParseData)},
      {kDahuaConfigOrdinalPack, "CLIENT_PacketData", reinterpret_cast<FARPROC>(&CLIENT_PacketData)},
  };
  *count = sizeof(table) / sizeof(table[0]);
  return table;
}
