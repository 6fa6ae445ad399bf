#include <gtest/gtest.h>

#include "CommonTools/Net.h"

TEST(Net, IsIPv4AndIsDigits) {
  struct Case {
    const char* text;
    bool ip;
  } cases[] = {{"192.168.1.1", true}, {"0.0.0.0", true},     {"255.255.255.255", true}, {"010.2.3.4", true},
               {"001.2.3.4", true},   {"192.168.1.256", false}, {"01.2.3.4", false},     {" 1.2.3.4", false},
               {"1.2.3", false},      {"1.2.3.4.5", false},   {"1.2.3.4 ", false},       {"a.b.c.d", false}};
  for (const auto& c : cases) EXPECT_EQ(CommonTools::IsIPv4(c.text), c.ip) << c.text;

  EXPECT_TRUE(CommonTools::IsDigits(""));
  EXPECT_TRUE(CommonTools::IsDigits("0123"));
  EXPECT_FALSE(CommonTools::IsDigits("12a"));
  EXPECT_FALSE(CommonTools::IsDigits("-1"));
}

class Resolver : public ::testing::Test {
 protected:
  void SetUp() override {
    CommonTools::SetHostResolverForTesting([](const std::string& host) -> std::vector<std::string> {
      if (host == "platform.school") return {"10.0.0.7", "10.0.0.8"};
      return {};
    });
  }
  void TearDown() override { CommonTools::SetHostResolverForTesting(nullptr); }
};

TEST_F(Resolver, ResolveUrlHost) {
  struct Case {
    std::string in;
    bool ok;
    std::string out;
  } cases[] = {
      {"http://192.168.1.5:8080/", true, "http://192.168.1.5:8080/"},
      {"http://platform.school:8080/", true, "http://10.0.0.8:8080/"},  // the last address
      {"http://10.0.0.5/", true, "http://10.0.0.5/"},                    // no port, a path
      {"http://platform.school/base/", true, "http://10.0.0.8/base/"},
      {"https://platform.school:443/", true, "https://10.0.0.8:443/"},
      {"platform.school:81", true, "10.0.0.8:81"},
      {"http://unknown.invalid:80/", false, "http://unknown.invalid:80/"},
  };
  for (auto c : cases) {
    std::string addr = c.in;
    EXPECT_EQ(CommonTools::ResolveUrlHost(addr), c.ok) << c.in;
    EXPECT_EQ(addr, c.out) << c.in;
  }
  EXPECT_EQ(CommonTools::LookupHostIp("platform.school"), "10.0.0.8");
  EXPECT_EQ(CommonTools::LookupHostIp("nothing"), "");
}

TEST(Net, SystemResolverAndLocalAddress) {
  EXPECT_EQ(CommonTools::LookupHostIp("localhost"), "127.0.0.1");
  // A name with an empty label fails inside the resolver library: a well-formed unknown name
  // would be sent to the machine's name server, off this host.
  EXPECT_EQ(CommonTools::LookupHostIp("no-such-host..invalid"), "");
  // The host name may not resolve in a bare container; when it does, the answer is an address.
  const std::wstring local = CommonTools::GetLocalIp();
  if (!local.empty()) {
    EXPECT_TRUE(CommonTools::IsIPv4(std::string(local.begin(), local.end())));
  }
}
