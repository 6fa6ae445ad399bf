// The search model as tree controls: folders, recording nodes and their boxes with the names,
// texts and user data the page reads back, boxes of playing recordings selected, and the first
// record of a key kept.
#include <gtest/gtest.h>

#include <cwchar>
#include <memory>

#include "playback/search/RecordingTree.h"

namespace {

using namespace recsearch;
using namespace DuiLib;

RecordingItem Item(const wchar_t* prefix, const std::string& key, const std::wstring& text, bool userData) {
  RecordingItem item;
  item.Key = key;
  item.BoxName = prefix + std::wstring(key.begin(), key.end());
  item.Text = text;
  item.ToolTip = L"tip " + text;
  item.NameAsUserData = userData;
  item.Record.ResID = key;
  item.Record.HikKey = text == L"again" ? "second" : "first";
  return item;
}

// The recording's own box in its row (the row's folder button and check box have no name).
CCheckBoxUI* BoxOf(CTreeNodeUI* folder, int i) {
  CTreeNodeUI* row = folder->GetChildNode(i);
  for (int k = 0; k < row->GetCount(); ++k) {
    CControlUI* c = row->GetItemAt(k);
    if (!c->GetName().IsEmpty()) return static_cast<CCheckBoxUI*>(c->GetInterface(DUI_CTR_CHECKBOX));
  }
  return nullptr;
}

TEST(RecordingTree, FoldersRecordingsAndTheirBoxes) {
  SearchResult result;
  CameraFolder hik;
  hik.Text = L"售卖口-一食堂";
  hik.ToolTip = L"名字:售卖口";
  hik.Recordings = {Item(kHikPrefix, "7#a", L"08:00-08:30", true), Item(kHikPrefix, "7#b", L"08:30-09:00", true)};
  CameraFolder own;
  own.Text = L"三年一班";
  own.Recordings = {Item(kOwnPrefix, "R1", L"08:00~08:45", false), Item(kOwnPrefix, "7#a", L"again", false)};
  CameraFolder empty;  // the search ended at this camera
  empty.Text = L"后门-一食堂";
  result.Folders = {hik, own, empty};

  auto tree = std::make_unique<CTreeViewUI>();
  RecordingMap recordings;
  AddToTree(tree.get(), result, {"7#b"}, recordings);

  ASSERT_EQ(tree->GetCount(), 3 + 4);  // three folders, four recording rows
  auto* first = static_cast<CTreeNodeUI*>(tree->GetItemAt(0));
  EXPECT_EQ(std::wstring(first->GetItemText().str()), L"售卖口-一食堂");
  EXPECT_EQ(first->GetCountChild(), 2);
  EXPECT_EQ(first->GetFixedHeight(), 35);
  CCheckBoxUI* a = BoxOf(first, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(std::wstring(a->GetName().str()), L"HaiKangcam_7#a");
  EXPECT_EQ(std::wstring(a->GetUserData().str()), L"HaiKangcam_7#a");
  EXPECT_EQ(std::wstring(a->GetText().str()), L"08:00-08:30");
  EXPECT_EQ(std::wstring(a->GetToolTip().str()), L"tip 08:00-08:30");
  EXPECT_FALSE(a->IsSelected());
  EXPECT_TRUE(BoxOf(first, 1)->IsSelected());  // plays now
  auto* second = static_cast<CTreeNodeUI*>(tree->GetItemAt(3));
  EXPECT_EQ(std::wstring(BoxOf(second, 0)->GetName().str()), L"cam_R1");
  EXPECT_TRUE(BoxOf(second, 0)->GetUserData().IsEmpty());
  auto* last = static_cast<CTreeNodeUI*>(tree->GetItemAt(6));
  EXPECT_EQ(std::wstring(last->GetItemText().str()), L"后门-一食堂");
  EXPECT_EQ(last->GetCountChild(), 0);

  // One record per key: the first one found stays.
  ASSERT_EQ(recordings.size(), 3u);
  EXPECT_EQ(recordings["7#a"].HikKey, "first");
  EXPECT_EQ(KeyOfBox(L"HaiKangcam_7#a"), "7#a");
  EXPECT_EQ(KeyOfBox(L"DaHuacam_9#d.dav"), "9#d.dav");
  EXPECT_EQ(KeyOfBox(L"cam_R1"), "R1");
  EXPECT_EQ(KeyOfBox(L"btn_Replayfind"), "");
}

}  // namespace

namespace {

// The icon's place in the node ("dest='l,t,r,b'" of its background image).
RECT IconOf(CControlUI* node) {
  const std::wstring image = node->GetBkImage();
  int l = 0, t = 0, r = 0, b = 0;
  const size_t at = image.find(L"dest='");
  if (at != std::wstring::npos) std::swscanf(image.c_str() + at + 6, L"%d,%d,%d,%d", &l, &t, &r, &b);
  const RECT pos = node->GetPos();
  return RECT{pos.left + l, pos.top + t, pos.left + r, pos.top + b};
}

// A camera folder's icon stands between its +/- box and its name, never under the box.
TEST(RecordingTree, AFoldersIconSitsBetweenItsBoxAndItsName) {
  SearchResult result;
  CameraFolder folder;
  folder.Text = L"售卖口-一食堂";
  folder.Recordings = {Item(kHikPrefix, "7#a", L"08:00-08:30", true)};
  result.Folders = {folder};
  auto tree = std::make_unique<CTreeViewUI>();
  RecordingMap recordings;
  AddToTree(tree.get(), result, {}, recordings);
  tree->SetPos(RECT{0, 0, 300, 400});
  auto* node = static_cast<CTreeNodeUI*>(tree->GetItemAt(0));
  const RECT icon = IconOf(node);
  const RECT box = node->GetFolderButton()->GetPos();
  const RECT name = node->GetItemButton()->GetPos();
  ASSERT_LT(box.left, box.right);
  EXPECT_GE(icon.left, box.right);
  EXPECT_LE(icon.right, name.left + node->GetItemButton()->GetTextPadding().left);
}

}  // namespace
