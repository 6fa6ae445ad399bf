// The host list's order and the host a chosen name stands for.
#include <gtest/gtest.h>

#include "playback/search/HostChoice.h"

namespace {

using namespace recsearch;

// The host map is shared by the whole process, so it is cleared before filling and again
// afterwards. Two hosts carry the same name on purpose.
class HostChoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RecorderHostMap& map = GetRecorderHostMap();
    map.clear();
    for (const auto& h : std::vector<std::pair<std::string, std::string>>{
             {"1", "录播服务器"}, {"12", "一食堂录像机"}, {"7", "一食堂录像机"}, {"9", "Dahua NVR"}}) {
      OtherVideoServer host;
      host.ID = h.first;
      host.Name = h.second;
      map[h.first] = host;
    }
  }
  void TearDown() override { GetRecorderHostMap().clear(); }
};

// Compared as text, "7" is greater than "12" because '7' follows '1'. The shared name therefore
// resolves to "7", whereas a numeric comparison would pick 12.
TEST_F(HostChoiceTest, ListOrderIsDescendingByIdAndASharedNameGoesToTheGreaterId) {
  std::vector<std::string> ids;
  for (const OtherVideoServer* h : HostsInListOrder()) ids.push_back(h->ID);
  EXPECT_EQ(ids, (std::vector<std::string>{"9", "7", "12", "1"}));  // IDs compare as the map's texts
  EXPECT_EQ(HostIdByName("一食堂录像机"), "7");
  EXPECT_EQ(HostIdByName("录播服务器"), "1");
  // An unknown name gives an empty ID.
  EXPECT_EQ(HostIdByName("二食堂"), "");
}

TEST_F(HostChoiceTest, ANameChosenAgainIgnoresLetterCase) {
  EXPECT_TRUE(SameHostName(L"Dahua NVR", L"dahua nvr"));
  EXPECT_TRUE(SameHostName(L"一食堂录像机", L"一食堂录像机"));
  // The whole name must match; a common beginning is not enough.
  EXPECT_FALSE(SameHostName(L"Dahua NVR", L"Dahua NVR2"));
  EXPECT_FALSE(SameHostName(L"", L"x"));
}

}  // namespace
