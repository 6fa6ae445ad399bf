// The uses that keep a given-up recorder login open: when its logout runs, and for which logins.
#include <gtest/gtest.h>

#include <vector>

#include "webapi/RecorderLoginUses.h"

namespace {

TEST(RecorderLoginUses, ALoginGivenUpIsLoggedOutByItsLastUseAndNotBefore) {
  std::vector<long long> out;
  auto logout = [&out](long long login) { return [&out, login] { out.push_back(login); }; };

  // Nobody uses it: out at once.
  RetireRecorderLogin(2, 11, logout(11));
  EXPECT_EQ(out, std::vector<long long>{11});

  // Two uses, one taken after the login was given up: the second end logs it out.
  out.clear();
  RecorderLoginUse first(2, 12);
  RetireRecorderLogin(2, 12, logout(12));
  RecorderLoginUse late(2, 12);
  first.Reset();
  EXPECT_TRUE(out.empty());
  RecorderLoginUse moved = std::move(late);
  EXPECT_FALSE(late.Holds());
  late.Reset();  // a moved-from use ends nothing
  EXPECT_TRUE(out.empty());
  moved.Reset();
  EXPECT_EQ(out, std::vector<long long>{12});
  moved.Reset();
  EXPECT_EQ(out.size(), 1u);

  // The two SDKs count their handles apart: a Dahua use of 13 keeps no Hikvision 13.
  out.clear();
  RecorderLoginUse dahua(3, 13);
  RetireRecorderLogin(2, 13, logout(13));
  EXPECT_EQ(out, std::vector<long long>{13});

  // No login is no use: a Dahua 0 or a -1 hold nothing back.
  out.clear();
  EXPECT_FALSE(RecorderLoginUse(3, 0).Holds());
  EXPECT_FALSE(RecorderLoginUse(2, -1).Holds());
  EXPECT_TRUE(RecorderLoginUse(2, 0).Holds());
  RecorderLoginUse none(3, 0);
  RetireRecorderLogin(3, 0, logout(0));
  EXPECT_EQ(out, std::vector<long long>{0});
}

}  // namespace
