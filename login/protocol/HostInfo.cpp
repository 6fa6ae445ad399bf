#include "login/protocol/HostInfo.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/win32/text.h"

namespace login {
namespace {

std::mutex g_hostMutex;
std::function<HostSnapshot()> g_host;

std::function<HostSnapshot()> TestHost() {
  std::lock_guard<std::mutex> lock(g_hostMutex);
  return g_host;
}

std::vector<AdapterAddress> ReadAdapters() {
  std::map<unsigned, AdapterAddress> byIndex;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {};
  for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_PACKET || (a->ifa_flags & IFF_LOOPBACK)) continue;
    const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
    const size_t n = ll->sll_halen > 8 ? 8 : ll->sll_halen;
    byIndex[static_cast<unsigned>(ll->sll_ifindex)] = AdapterAddress(ll->sll_addr, ll->sll_addr + n);
  }
  ::freeifaddrs(list);
  std::vector<AdapterAddress> out;
  for (auto& entry : byIndex) out.push_back(std::move(entry.second));
  return out;
}

std::wstring ReadLocalIp() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {};
  std::wstring ip;
  for (ifaddrs* a = list; a != nullptr && ip.empty(); a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK) ||
        !(a->ifa_flags & IFF_UP)) {
      continue;
    }
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
    if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text)) != nullptr) ip = win32::Utf8ToWide(text);
  }
  ::freeifaddrs(list);
  return ip;
}

std::wstring Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? win32::Utf8ToWide(v) : std::wstring();
}

}  // namespace

std::wstring AdapterAddressText(const AdapterAddress& address) {
  static const wchar_t kHex[] = L"0123456789ABCDEF";
  std::wstring text;
  const size_t n = address.size() > 8 ? 8 : address.size();
  for (size_t i = 0; i < n; ++i) {
    if (i) text.push_back(L'-');
    text.push_back(kHex[address[i] >> 4]);
    text.push_back(kHex[address[i] & 0xF]);
  }
  return text;
}

bool IsNoAdapterAddress(const std::wstring& text) { return text.find_first_not_of(L"0-") == std::wstring::npos; }

std::wstring SelectAdapterAddress(const std::vector<AdapterAddress>& adapters) {
  std::wstring text;
  for (const AdapterAddress& a : adapters) {
    text = AdapterAddressText(a);
    if (!text.empty() && text != L"00-00-00-00-00-00") return text;
  }
  return text;
}

std::wstring GetMacAddress() {
  if (auto host = TestHost()) return SelectAdapterAddress(host().adapters);
  return SelectAdapterAddress(ReadAdapters());
}

std::wstring QueryLocalIp() {
  if (auto host = TestHost()) return host().localIp;
  return ReadLocalIp();
}

std::wstring OperatingSystemText() { return Env("OS") + Env("PROCESSOR_ARCHITECTURE"); }

void SetHostForTesting(std::function<HostSnapshot()> host) {
  std::lock_guard<std::mutex> lock(g_hostMutex);
  g_host = std::move(host);
}

}  // namespace login
