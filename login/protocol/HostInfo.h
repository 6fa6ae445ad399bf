// What the client tells the login service about the machine: the adapter address, the local
// IP address and the operating-system text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace login {

using AdapterAddress = std::vector<uint8_t>;  // as many bytes as the adapter reports (at most 8 are used)

// "XX-XX-..." in upper-case hex.
std::wstring AdapterAddressText(const AdapterAddress& address);
// The first adapter whose text is neither empty nor all zeros; when none qualifies, the text
// of the last adapter (empty, or all zeros); empty for an empty list.
std::wstring SelectAdapterAddress(const std::vector<AdapterAddress>& adapters);
// True for "" and for texts made of zero bytes only ("00-00-00-00-00-00"): such a text names
// no machine and must never key a machine login.
bool IsNoAdapterAddress(const std::wstring& text);

// The machine's adapter address (the network interfaces but loopback, in index order).
std::wstring GetMacAddress();
// The machine's primary IPv4 address, dotted (the first non-loopback address of an interface
// that is up); empty when there is none.
std::wstring QueryLocalIp();
// The values of the environment variables "OS" and "PROCESSOR_ARCHITECTURE", joined.
std::wstring OperatingSystemText();

struct HostSnapshot {
  std::vector<AdapterAddress> adapters;
  std::wstring localIp;
};
// Tests give the machine's adapters and address; nullptr restores the real ones.
void SetHostForTesting(std::function<HostSnapshot()> host);

}  // namespace login
