// A search's model as nodes of the playback page's tree: a folder per camera at the tree's top,
// under it a node per recording holding the recording's check box, with the looks the page's
// tree gives them. User-interface thread only.
#pragma once

#include <map>
#include <set>
#include <string>

#include "platform/duilib/UIlib.h"
#include "playback/search/RecordingSearch.h"

namespace recsearch {

// The recordings shown in the tree, by key.
using RecordingMap = std::map<std::string, ResourceInfo>;

// Adds the result's folders in order (a folder without recordings too: the search ended at
// it); a recording's box is selected when its key is in `playing`. Each record goes into
// `recordings` under its key; a key already there keeps its earlier record.
void AddToTree(DuiLib::CTreeViewUI* tree, const SearchResult& result, const std::set<std::string>& playing,
               RecordingMap& recordings);

// The key a recording's box names: the box's name after its kind's prefix; "" for another name.
std::string KeyOfBox(const std::wstring& boxName);

}  // namespace recsearch
