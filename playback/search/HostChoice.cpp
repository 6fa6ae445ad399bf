/*
 * Looks recording hosts up in the shared host map by list position, name or ID. The pointers
 * handed out lead into that map, so they are good only while their entries stay in it.
 */
#include "playback/search/HostChoice.h"

#include <cwctype>

namespace recsearch {

std::vector<const OtherVideoServer*> HostsInListOrder() {
  std::vector<const OtherVideoServer*> hosts;
  const RecorderHostMap& map = GetRecorderHostMap();
  for (auto it = map.rbegin(); it != map.rend(); ++it) hosts.push_back(&it->second);
  return hosts;
}

std::string HostIdByName(const std::string& name) {
  for (const OtherVideoServer* host : HostsInListOrder()) {
    if (host->Name == name) return host->ID;
  }
  return "";
}

const OtherVideoServer* HostById(const std::string& id) {
  const RecorderHostMap& map = GetRecorderHostMap();
  auto it = map.find(id);
  return it == map.end() ? nullptr : &it->second;
}

bool SameHostName(const std::wstring& a, const std::wstring& b) {
  // Unequal lengths settle it at once, which also keeps b[i] in range below; "Host1" and "HOST1"
  // match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
  }
  return true;
}

}  // namespace recsearch
