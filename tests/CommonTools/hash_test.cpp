#include <gtest/gtest.h>

#include "CommonTools/Hash.h"
#include "CommonTools/Text.h"

TEST(Hash, Md5KnownDigests) {
  struct Case {
    std::string in;
    const char* hex;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},  // padding fits one block
      {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},  // padding needs a second block
  };
  for (const auto& c : cases) EXPECT_EQ(CommonTools::Md5Hex(c.in), c.hex) << c.in.size();
  CommonTools::Md5 open;
  open.Update("abc", 3);
  EXPECT_EQ(open.HexDigest(), "") << "not finalised";
}

TEST(Hash, ReversedMd5Hex) {
  EXPECT_EQ(CommonTools::ReversedMd5Hex("abc"), "27f71e82d7f3696d0bf42dc389051009");
  // The platform hashes UTF-8 bytes: a Chinese text hashes as its UTF-8 form.
  std::string md5 = CommonTools::Md5Hex("膳安");
  EXPECT_EQ(CommonTools::ReversedMd5Hex("膳安"), std::string(md5.rbegin(), md5.rend()));
  EXPECT_NE(CommonTools::Md5Hex(CommonTools::FromUtf8("膳安", "gbk")), md5);
}

TEST(Hash, Base64WithoutPadding) {
  struct Case {
    std::string plain;
    std::string text;
  } cases[] = {{"a", "YQ"}, {"ab", "YWI"}, {"abc", "YWJj"}, {"\xFF\xFE", "//4"}, {"膳", "6Iaz"}};
  for (const auto& c : cases) {
    std::string out;
    EXPECT_TRUE(CommonTools::Base64Encode(out, c.plain));
    EXPECT_EQ(out, c.text);
    std::string back;
    EXPECT_TRUE(CommonTools::Base64Decode(back, c.text));
    EXPECT_EQ(back, c.plain);
  }
  std::string out = "unchanged";
  EXPECT_FALSE(CommonTools::Base64Encode(out, ""));
  EXPECT_EQ(out, "");
  for (const char* bad : {"YWI=", "YW I", "YWI\n", "Y", "YW*"}) {
    std::string keep = "keep";
    EXPECT_FALSE(CommonTools::Base64Decode(keep, bad)) << bad;
    EXPECT_EQ(keep, "keep");
  }
}

TEST(Hash, DecodeServerInfo) {
  std::string encoded;
  CommonTools::Base64Encode(encoded, "http://10.1.2.3:8080/");
  EXPECT_EQ(CommonTools::DecodeServerInfo(encoded + "  "), "http://10.1.2.3:8080/");
  EXPECT_EQ(CommonTools::DecodeServerInfo(encoded + "=="), "http://10.1.2.3:8080/");
  CommonTools::Base64Encode(encoded, "ftp://x/");
  EXPECT_EQ(CommonTools::DecodeServerInfo(encoded), "");
  CommonTools::Base64Encode(encoded, "http://a b/");
  EXPECT_EQ(CommonTools::DecodeServerInfo(encoded), "");
  EXPECT_EQ(CommonTools::DecodeServerInfo("   "), "");
  EXPECT_EQ(CommonTools::DecodeServerInfo("not base64!"), "");
}
