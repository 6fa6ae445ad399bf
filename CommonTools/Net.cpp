#include "CommonTools/Net.h"

#include <mutex>
#include <regex>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "CommonTools/Text.h"

namespace CommonTools {
namespace {

std::mutex g_resolverMutex;
HostResolver g_resolver;

std::vector<std::string> SystemResolve(const std::string& host) {
  std::vector<std::string> out;
  if (host.empty()) return out;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || res == nullptr) return out;
  for (addrinfo* p = res; p; p = p->ai_next) {
    if (p->ai_family != AF_INET) continue;
    char buf[INET_ADDRSTRLEN];
    auto* sin = reinterpret_cast<sockaddr_in*>(p->ai_addr);
    if (::inet_ntop(AF_INET, &sin->sin_addr, buf, sizeof(buf))) {
      std::string s(buf);
      // getaddrinfo lists an address once per socket type; keep each once, in order.
      bool seen = false;
      for (const auto& o : out) seen = seen || o == s;
      if (!seen) out.push_back(s);
    }
  }
  ::freeaddrinfo(res);
  return out;
}

std::vector<std::string> Resolve(const std::string& host) {
  HostResolver r;
  {
    std::lock_guard<std::mutex> lock(g_resolverMutex);
    r = g_resolver;
  }
  return r ? r(host) : SystemResolve(host);
}

}  // namespace

void SetHostResolverForTesting(HostResolver resolver) {
  std::lock_guard<std::mutex> lock(g_resolverMutex);
  g_resolver = std::move(resolver);
}

bool IsIPv4(const std::string& text) {
  static const std::regex re(
      "(25[0-5]|2[0-4]\\d|[0-1]\\d{2}|[1-9]?\\d)\\.(25[0-5]|2[0-4]\\d|[0-1]\\d{2}|[1-9]?\\d)\\."
      "(25[0-5]|2[0-4]\\d|[0-1]\\d{2}|[1-9]?\\d)\\.(25[0-5]|2[0-4]\\d|[0-1]\\d{2}|[1-9]?\\d)",
      std::regex::ECMAScript);
  return std::regex_match(text, re);
}

bool IsDigits(const std::string& text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string LookupHostIp(const std::string& host) {
  auto all = Resolve(host);
  return all.empty() ? std::string() : all.back();
}

bool ResolveUrlHost(std::string& address) {
  std::string prefix;
  std::string rest = address;
  for (const char* scheme : {"http://", "https://"}) {
    if (rest.rfind(scheme, 0) == 0) {
      prefix = scheme;
      rest = rest.substr(prefix.size());
      break;
    }
  }
  const size_t cut = rest.find_first_of(":/");
  const std::string host = cut == std::string::npos ? rest : rest.substr(0, cut);
  const std::string tail = cut == std::string::npos ? std::string() : rest.substr(cut);
  if (IsIPv4(host)) return true;
  const std::string ip = LookupHostIp(host);
  if (ip.empty()) return false;
  address = prefix + ip + tail;
  return true;
}

std::wstring GetLocalIp() {
  char name[256] = {};
  if (::gethostname(name, sizeof(name) - 1) != 0) return {};
  return StringToCString(LookupHostIp(name));
}

}  // namespace CommonTools
