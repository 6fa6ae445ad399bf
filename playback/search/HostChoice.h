// Which recording host the playback page offers and searches: the hosts of the map of recording
// hosts in the order of the page's host list, and the host a chosen name stands for.
#pragma once

#include <string>
#include <vector>

#include "webapi/HostRecords.h"

namespace recsearch {

// The hosts in the host list's order: descending by ID, as the map orders IDs.
std::vector<const OtherVideoServer*> HostsInListOrder();

// The ID of the first host in list order with that name (so of two hosts with one name, the
// one with the greater ID); "" when none has it.
std::string HostIdByName(const std::string& name);

// The host of the map with that ID, or nullptr.
const OtherVideoServer* HostById(const std::string& id);

// Whether a chosen name is the one chosen before: letter case does not count.
bool SameHostName(const std::wstring& a, const std::wstring& b);

}  // namespace recsearch
