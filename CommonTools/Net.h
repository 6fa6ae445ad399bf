// Address checks, host-name resolution and the local address.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace CommonTools {

// Whole-text match of a dotted quad of numbers 0 to 255 (a three-digit number may start
// with 0 or 1, a two-digit one may not start with 0).
bool IsIPv4(const std::string& text);
// Whole-text match of decimal digits; the empty text passes.
bool IsDigits(const std::string& text);

// Puts the IPv4 address of the host of an address in place of its name. An "http://" or
// "https://" prefix is kept aside; the host ends at the first ":" or "/" and the rest (port,
// path) is kept. A dotted IPv4 host leaves the address unchanged (true); a name that does
// not resolve leaves it unchanged and gives false.
bool ResolveUrlHost(std::string& address);
// The last IPv4 address a host name resolves to, dotted; empty when it does not resolve.
std::string LookupHostIp(const std::string& host);
// The last IPv4 address of the local host name; empty when it does not resolve.
std::wstring GetLocalIp();

// Name resolution used by the calls above: returns the IPv4 addresses of a name, dotted,
// in the resolver's order. Tests replace it; nullptr restores the system resolver.
using HostResolver = std::function<std::vector<std::string>(const std::string& host)>;
void SetHostResolverForTesting(HostResolver resolver);

}  // namespace CommonTools
