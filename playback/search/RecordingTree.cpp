/*
 * Builds the tree controls for a finished search and leads from a control back to its recording.
 * AddToTree creates a folder node per camera, a node per recording and a check box inside it, and
 * files each record under its key. The box carries that key in its name, so KeyOfBox can recover
 * it later and the caller can look the record up in the same map.
 */
#include "playback/search/RecordingTree.h"

#include "CommonTools/Text.h"

using namespace DuiLib;

namespace recsearch {

namespace {

CTreeNodeUI* FolderNode(const CameraFolder& folder) {
  auto* node = new CTreeNodeUI;
  node->SetItemText(folder.Text.c_str());
  node->SetToolTip(folder.ToolTip.c_str());
  node->SetAttribute(L"height", L"35");
  node->SetAttribute(L"padding", L"5,15,0,0");
  node->SetBkColor(0xFF274747);
  node->SetAttribute(L"itemattr", L"padding=\"32,7,0,0\" align=\"left\" font=\"0\"");
  node->SetAttribute(L"folderattr",
                     L"padding=\"5,5,10,0\" width=\"26\" height=\"26\" "
                     L"normalimage=\"file='系统设置/减.png' source='0,0,26,26'\" "
                     L"selectedimage=\"file='系统设置/加.png' source='0,0,26,26'\"");
  node->SetAttribute(L"itemtextcolor", L"0xffffffff");
  node->SetAttribute(L"itemhottextcolor", L"0xffff7200");
  node->SetAttribute(L"selitemtextcolor", L"0xffff7200");
  // The camera's icon between the +/- box (5 to 31, then 10 of space) and the name (from 73).
  node->SetAttribute(L"bkimage", L"file='系统设置/摄像头3.png' dest='48,10,64,26'");
  return node;
}

// This node is only the row around the check box: it gets no text of its own, and its item width
// is 2 so that the box has the room.
CTreeNodeUI* RecordingNode() {
  auto* node = new CTreeNodeUI;
  node->SetAttribute(L"height", L"35");
  node->SetAttribute(L"folderattr", L"padding=\"5,10,0,0\" width=\"10\" height=\"10\"");
  node->SetAttribute(L"itemattr",
                     L"padding=\"2,8,0,0\" itemendellipsis=\"true\" width=\"2\" align=\"left\" font=\"0\"");
  node->SetAttribute(L"itemtextcolor", L"0xffffffff");
  node->SetAttribute(L"itemhottextcolor", L"0xff00ff00");
  node->SetAttribute(L"selitemtextcolor", L"0xff00ff00");
  node->SetAttribute(L"bkimage", L"file='系统设置/摄像头选中.png' dest='25,8,45,28'");
  return node;
}

CCheckBoxUI* RecordingBox(const RecordingItem& item, bool playing) {
  auto* box = new CCheckBoxUI;
  box->ApplyAttributeList(
      L"height=\"35\" width=\"195\" font=\"0\" align=\"left\" endellipsis=\"true\" textpadding=\"5, 5, 0, 0\" "
      L"textcolor=\"0xffffffff\" padding=\"6,2,6,5\" "
      L"selectedimage=\"file='哨望屏/左侧/播放中.png' dest='155,6,196,25'\"");
  box->SetName(item.BoxName.c_str());
  box->SetText(item.Text.c_str());
  box->SetToolTip(item.ToolTip.c_str());
  // The user data is the full box name with its prefix, not the bare key.
  if (item.NameAsUserData) box->SetUserData(item.BoxName.c_str());
  box->Selected(playing);
  return box;
}

}  // namespace

void AddToTree(CTreeViewUI* tree, const SearchResult& result, const std::set<std::string>& playing,
               RecordingMap& recordings) {
  // Without a tree nothing is recorded either, so the map never gains recordings that have no box.
  if (!tree) return;
  for (const CameraFolder& folder : result.Folders) {
    CTreeNodeUI* folderNode = FolderNode(folder);
    tree->Add(folderNode);
    for (const RecordingItem& item : folder.Recordings) {
      CTreeNodeUI* node = RecordingNode();
      folderNode->AddChildNode(node);
      node->Add(RecordingBox(item, playing.count(item.Key) != 0));
      // emplace leaves an existing entry alone, so when a key comes twice both boxes appear in the
      // tree but lead to the first record.
      recordings.emplace(item.Key, item.Record);
    }
  }
}

// The prefixes are compared at the start of the name only, so "HaiKangcam_abc" is not mistaken for
// a "cam_" box and gives "abc". The order of the three does not matter, since none begins with
// another.
std::string KeyOfBox(const std::wstring& name) {
  for (const wchar_t* prefix : {kHikPrefix, kDahuaPrefix, kOwnPrefix}) {
    const std::wstring p(prefix);
    if (name.compare(0, p.size(), p) == 0) return CommonTools::WStringToString(name.substr(p.size()));
  }
  return "";
}

}  // namespace recsearch
