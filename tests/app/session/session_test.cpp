#include <gtest/gtest.h>

#include <thread>

#include "session/global_singleton.h"

namespace {
global_singleton& Session() { return boost::serialization::singleton<global_singleton>::get_mutable_instance(); }
}  // namespace

TEST(Session, DefaultsLetEveryRightsAndAreaTestPass) {
  global_singleton& s = Session();
  EXPECT_EQ(&s, &boost::serialization::singleton<global_singleton>::get_mutable_instance());
  EXPECT_EQ(&s, &boost::serialization::singleton<global_singleton>::get_const_instance());
  EXPECT_EQ(s.StartModule, 4);
  EXPECT_EQ(s.LoginMode, 0);
  EXPECT_EQ(s.KeepStreamUrl, 1);
  EXPECT_EQ(s.RecorderSdk, 1);
  EXPECT_EQ(s.AllRights, 1);
  EXPECT_EQ(s.AllAreas, 1);
  EXPECT_EQ(s.PlaySound, 0);
  EXPECT_EQ(s.FullScreenPlay, 0);
  EXPECT_FALSE(s.OutsideSchool);
  EXPECT_FALSE(s.ComLoginReady);
  EXPECT_TRUE(s.Rights.Empty());
  EXPECT_TRUE(s.Areas.Empty());
  EXPECT_TRUE(s.Token.empty());
  EXPECT_TRUE(s.ServerAddr.empty());
}

TEST(Session, SignedInTokenOfEitherRoad) {
  global_singleton& s = Session();
  s.Token.clear();
  CurrentToken = "interactive-token";
  EXPECT_EQ(SignedInToken(), "interactive-token");
  s.Token = "command-line-token";
  EXPECT_EQ(SignedInToken(), "command-line-token");
  s.Token.clear();
  CurrentToken.clear();
  EXPECT_EQ(SignedInToken(), "");
}

TEST(Session, TextsAreReadWholeWhileAnotherThreadWrites) {
  SessionText text;
  const std::string a(1000, 'a'), b(2000, 'b');
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) text = (i % 2) ? a : b;
  });
  for (int i = 0; i < 2000; ++i) {
    std::string seen = text;
    EXPECT_TRUE(seen.empty() || seen == a || seen == b);
  }
  writer.join();
}

TEST(Session, AreaMapLookUps) {
  SessionIdMap areas;
  areas.Assign({{3, 1}, {5, 1}});
  EXPECT_TRUE(areas.Contains(3));
  EXPECT_FALSE(areas.Contains(4));
  areas.Set(4, 1);
  EXPECT_EQ(areas.Snapshot().size(), 3u);
  areas.Clear();
  EXPECT_TRUE(areas.Empty());
}

TEST(Session, UserRecordInitialisedAndCleared) {
  tagUSER_INFO user;
  user.UserType = 1;
  user.UserID = "u";
  user.Token = "t";
  ClearUserInfo(user);
  EXPECT_EQ(user.UserType, 1);  // clearing keeps the type
  EXPECT_TRUE(user.UserID.empty());
  EXPECT_TRUE(user.Token.empty());
  user.GroupName = "g";
  InitUserInfo(user);
  EXPECT_EQ(user.UserType, -1);
  EXPECT_TRUE(user.GroupName.empty());
}
