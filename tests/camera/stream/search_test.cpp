// Device search datagrams and command bodies, and the argument checks of the search exports
// (none of these sends anything).
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>

#include "camera/stream/pellium.h"
#include "camera/stream/search/netsearch.h"
#include "testing/fakedevice/FakeDevice.h"

using namespace pellium;
using fakedevice::Frame;

namespace {

Json::Value Parse(const std::string& text) {
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string errs;
  std::unique_ptr<Json::CharReader> r(b.newCharReader());
  EXPECT_TRUE(r->parse(text.data(), text.data() + text.size(), &v, &errs)) << text;
  return v;
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

}  // namespace

TEST(SearchId, LowHalfFirstInUpperCaseHex) {
  EXPECT_EQ(avm_search_id(0x0000018C12345678ull), "123456780000018C");
  EXPECT_EQ(avm_search_id(0), "0000000000000000");
  EXPECT_EQ(avm_search_id(0xFFFFFFFF00000001ull), "00000001FFFFFFFF");
}

TEST(SearchReply, AcceptsOnlyWholeFramesWithTheMagic) {
  std::string good = Frame("CAM-7", "{\"a\":1}");
  std::string wrong_magic = good;
  wrong_magic[0] = 0x03;
  struct Case {
    const char* name;
    std::string datagram;
    bool taken;
    std::string body;
  } cases[] = {
      {"exact", good, true, "{\"a\":1}"},
      {"111 bytes", Frame("CAM-7", "").substr(0, 111), false, ""},
      {"header only", Frame("CAM-7", ""), true, ""},
      {"announces 500, 300 arrived", Frame("CAM-7", std::string(300, 'x'), 500), false, ""},
      {"announces less than arrived", Frame("CAM-7", "{\"a\":1}trailing", 7), true, "{\"a\":1}"},
      {"wrong magic", wrong_magic, false, ""},
      {"empty", "", false, ""},
  };
  for (const auto& c : cases) {
    avm_search_reply r;
    EXPECT_EQ(avm_search_parse_reply(Bytes(c.datagram), c.datagram.size(), &r), c.taken) << c.name;
    if (c.taken) {
      EXPECT_EQ(r.devid, "CAM-7") << c.name;
      EXPECT_EQ(r.body, c.body) << c.name;
    }
  }
  // A device-id field without a NUL is cut to its 31 characters.
  std::string full = Frame(std::string(31, 'd'), "{}");
  full[80 + 31] = 'e';
  avm_search_reply r;
  ASSERT_TRUE(avm_search_parse_reply(Bytes(full), full.size(), &r));
  EXPECT_EQ(r.devid, std::string(31, 'd'));
}

TEST(UpdateReport, CopiesNoMoreThanArrivedNorThanTheBufferHolds) {
  char out[AVMC_UPDATE_REPORT_BYTES];
  std::string big = Frame("D", std::string(1000, 'p'));
  ASSERT_TRUE(avm_update_parse_report(Bytes(big), big.size(), out, sizeof out));
  EXPECT_EQ(std::string(out), std::string(911, 'p'));

  std::string lying = Frame("D", "{\"nProgress\":50}", 800);
  ASSERT_TRUE(avm_update_parse_report(Bytes(lying), lying.size(), out, sizeof out));
  EXPECT_STREQ(out, "{\"nProgress\":50}");

  std::string short_one = Frame("D", "").substr(0, 100);
  EXPECT_FALSE(avm_update_parse_report(Bytes(short_one), short_one.size(), out, sizeof out));
  std::string bad = big;
  bad[3] = 0;
  EXPECT_FALSE(avm_update_parse_report(Bytes(bad), bad.size(), out, sizeof out));
}

TEST(SearchBodies, KeepTheDevicesFormatAndEscapeEveryText) {
  std::string body;
  ASSERT_TRUE(avm_search_body("123456780000018C", &body));
  EXPECT_EQ(body, "{\"NetSearch\":{\"SapSearch\":{\"id\":\"123456780000018C\"}}}");

  ASSERT_TRUE(avm_control_body("CAM-1", "SapReboot", &body));
  EXPECT_EQ(body, "{\"NetSearch\":{\"SapReboot\":{\"szDeviceID\":\"CAM-1\"}}}");
  EXPECT_FALSE(avm_control_body("CAM-1", "sapreboot", &body));
  EXPECT_FALSE(avm_control_body("CAM-1", "SapShutdown", &body));

  ASSERT_TRUE(avm_setparam_body("CAM-1", "{\"nBright\":40}", &body));
  EXPECT_EQ(body, "{\"NetSearch\":{\"SetParam\":{\"szDeviceID\":\"CAM-1\", \"szCmd\":{\"nBright\":40}}}}");
  EXPECT_FALSE(avm_setparam_body("CAM-1", "{\"a\":1}}}, \"x\":{", &body));
  EXPECT_FALSE(avm_setparam_body("CAM-1", "", &body));

  ASSERT_TRUE(avm_update_body("10.0.0.5", 21, "fw", "up", "pw", "cam.bin", &body));
  EXPECT_EQ(body,
            "{\"NetSearch\":{\"FtpUpdate\":{\"szFtpIP\":\"10.0.0.5\", \"wFtpPort\":21, \t\t\"szFtpDir\":\"fw\", "
            "\"szFtpName\":\"up\", \"szFtpPsw\":\"pw\", \"szFileName\":\"cam.bin\"}}}");

  // Quotes and backslashes stay inside their own values.
  const char* nasty = "a\", \"szFileName\":\"evil\\";
  ASSERT_TRUE(avm_update_body("h", 2121, "d", "u", nasty, "f.bin", &body));
  Json::Value v = Parse(body)["NetSearch"]["FtpUpdate"];
  EXPECT_EQ(v["szFtpPsw"].asString(), nasty);
  EXPECT_EQ(v["szFileName"].asString(), "f.bin");
  ASSERT_TRUE(avm_setparam_body(nasty, "[1,2]", &body));
  EXPECT_EQ(Parse(body)["NetSearch"]["SetParam"]["szDeviceID"].asString(), nasty);
  EXPECT_FALSE(avm_update_body("h", 1, "d", "u", "\xff\xfe", "f", &body));  // not UTF-8
}

TEST(SearchExports, RefuseBadArguments) {
  EXPECT_EQ(libavmc_netsearch_start(nullptr, 100, nullptr, nullptr), AVM_ERR_ARG);
  EXPECT_EQ(libavmc_netsearch_setparam("CAM-1", nullptr), AVM_ERR_ARG);
  EXPECT_EQ(libavmc_netsearch_setparam("CAM-1", "{not json"), AVM_ERR_ARG);
  EXPECT_EQ(libavmc_netsearch_control("CAM-1", nullptr), AVM_ERR_ARG);
  EXPECT_EQ(libavmc_netsearch_control("CAM-1", "sapdefault"), AVM_ERR_ARG);
  EXPECT_EQ(libavmc_netsearch_sendcmd(nullptr, 5), AVM_ERR_ARG);
  EXPECT_EQ(libavmc_netsearch_sendcmd("{}", 0), AVM_ERR_ARG);
  EXPECT_EQ(libavmc_netsearch_sendcmd("{}", -1), AVM_ERR_ARG);
  EXPECT_EQ(libavmc_netsearch_sendcmd(std::string(70000, 'x').c_str(), 70000), AVM_ERR_ARG);
  EXPECT_EQ(libavmc_netsearch_fptupdate("h", 21, "d", "u", nullptr, "f"), AVM_ERR_ARG);
  // Handles the library did not open are neither read nor closed.
  char out[AVMC_UPDATE_REPORT_BYTES];
  EXPECT_EQ(libavmc_netsearch_fptupdatedevice(0, out), -1);
  EXPECT_EQ(libavmc_netsearch_fptupdatedevicestop(0), AVM_ERR_HANDLE);
}
