// PTZ commands as the camera receives them, and every way their answer comes back.
#include <gtest/gtest.h>

#include <string>

#include "camera/net/quorvane.h"
#include "testing/fakecamera/FakeCamera.h"

namespace {

constexpr const char* kUser = "admin";
constexpr const char* kPassword = "Pa55-secret";

class PtzTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KqNSDK_Init(0);
    cam_.SetAccount(kUser, kPassword);
  }
  void TearDown() override { KqNSDK_Cleanup(); }

  // Fills in the loopback address, the account and a 2 s time-out, so a test names only what it
  // varies. A null devid reaches the camera as an empty szDeviceID.
  int Send(const char* command, uint8_t value, const char* devid = nullptr, const KqNSDK_3DLocate* rect = nullptr,
           int channel = 0) {
    return KqNSDK_PtzControl("127.0.0.1", cam_.port(), kUser, kPassword, devid, 2000, channel, command, value, rect);
  }
  std::string LastBody() {
    auto r = cam_.Requests();
    return r.empty() ? "" : r.back().body;
  }
  // The body is captured by value because the handler runs later, when the caller's string may be
  // gone. With send false the camera takes the request but stays silent, which leaves the client
  // to its time-out.
  void Answer(const std::string& body, bool send = true) {
    cam_.OnJson([body, send](const fakecamera::Request&) {
      fakecamera::Reply r;
      r.body = body;
      r.send = send;
      return r;
    });
  }

  fakecamera::FakeCamera cam_;
};

TEST_F(PtzTest, BodiesAreLaidOutByteForByte) {
  // The comparisons are on raw text, so the spaces after the commas, the key order and the nChanel
  // spelling are all part of what is checked; an equivalent JSON text would fail.
  ASSERT_EQ(Send("up_start", 50), 0);
  EXPECT_EQ(LastBody(), R"({"SysCtrl":{"PtzCtrl":{"szDeviceID":"", "nChanel":0, "szPtzCmd":"up_start", "byValue":50}}})");
  EXPECT_EQ(cam_.Requests().back().devid, "");

  ASSERT_EQ(Send("preset_call", 3, "KQ-CAM-01", nullptr, 2), 0);
  EXPECT_EQ(LastBody(),
            R"({"SysCtrl":{"PtzCtrl":{"szDeviceID":"KQ-CAM-01", "nChanel":2, "szPtzCmd":"preset_call", "byValue":3}}})");
  // The device id travels twice, in the body and as a field of the request itself, and both must
  // agree.
  EXPECT_EQ(cam_.Requests().back().devid, "KQ-CAM-01");

  // The struct's order is not the body's: the last member, 1, is written first as bZoomIn,
  // followed by the source size 1920 x 1080, the rectangle's 200 x 100 and its centre values 640
  // and 360.
  const KqNSDK_3DLocate rect{1920, 1080, 200, 100, 640, 360, 1};
  ASSERT_EQ(Send("3dlocate", 0, nullptr, &rect), 0);
  EXPECT_EQ(LastBody(),
            "{\"SysCtrl\":{\"PtzCtrl\":{\"szDeviceID\":\"\", \"nChanel\":0, \"szPtzCmd\":\"3dlocate\", \"byValue\":0, "
            "\t\t\t\t\"3dlocate\":{\"bZoomIn\":1, \"imgSrcWidth\":1920, \"imgSrcHeight\":1080, \"cWidth\":200, "
            "\"cHeight\":100, \"cx\":640, \"cy\":360} }}}");

  // A rectangle given with another command is not sent.
  ASSERT_EQ(Send("up_stop", 0, nullptr, &rect), 0);
  EXPECT_EQ(LastBody(), R"({"SysCtrl":{"PtzCtrl":{"szDeviceID":"", "nChanel":0, "szPtzCmd":"up_stop", "byValue":0}}})");
}

TEST_F(PtzTest, CallerTextsStayStringsOfTheRequest) {
  // The command carries quotes that would close its string and add a second byValue of 255 if
  // copied unescaped. The expected body keeps them as text, and byValue stays 1.
  ASSERT_EQ(Send("left\",\"byValue\":255,\"x\":\"", 1, "cam\\01\n"), 0);
  EXPECT_EQ(LastBody(),
            "{\"SysCtrl\":{\"PtzCtrl\":{\"szDeviceID\":\"cam\\\\01\\n\", \"nChanel\":0, "
            "\"szPtzCmd\":\"left\\\",\\\"byValue\\\":255,\\\"x\\\":\\\"\", \"byValue\":1}}}");
}

TEST_F(PtzTest, ARequestBeyond511CharactersIsRefusedWhole) {
  // The plain body around the command is 82 characters: 429 fit, 430 do not.
  const std::string fits(429, 'a'), over(430, 'a');
  EXPECT_EQ(Send(fits.c_str(), 1), 0);
  EXPECT_EQ(LastBody().size(), 511u);
  // Taken after the request that fits, so the two refused ones must leave the count unchanged. The
  // first would be 82 + 430 = 512 characters, one too many.
  const int before = cam_.Connections();
  EXPECT_EQ(Send(over.c_str(), 1), AVM_ERR_ARG);
  // Escapes count: 215 quotes become 430 characters.
  EXPECT_EQ(Send(std::string(215, '"').c_str(), 1), AVM_ERR_ARG);
  EXPECT_EQ(cam_.Connections(), before) << "nothing was sent";
}

TEST_F(PtzTest, ArgumentsAreCheckedBeforeConnecting) {
  // This command needs a rectangle, and none is given here.
  EXPECT_EQ(Send("3dlocate", 0), AVM_ERR_ARG);
  EXPECT_EQ(KqNSDK_PtzControl(nullptr, cam_.port(), kUser, kPassword, nullptr, 500, 0, "up_start", 1, nullptr),
            AVM_ERR_ARG);
  EXPECT_EQ(KqNSDK_PtzControl("127.0.0.1", cam_.port(), nullptr, kPassword, nullptr, 500, 0, "up_start", 1, nullptr),
            AVM_ERR_ARG);
  EXPECT_EQ(KqNSDK_PtzControl("127.0.0.1", cam_.port(), kUser, nullptr, nullptr, 500, 0, "up_start", 1, nullptr),
            AVM_ERR_ARG);
  EXPECT_EQ(KqNSDK_PtzControl("127.0.0.1", cam_.port(), kUser, kPassword, nullptr, 500, 0, nullptr, 1, nullptr),
            AVM_ERR_ARG);
  // The camera is up and its port is right, so a count of 0 shows the arguments were refused
  // before any connection was made.
  EXPECT_EQ(cam_.Connections(), 0);
}

TEST_F(PtzTest, TheCamerasAnswerBecomesTheResult) {
  // An integer nRetVal is passed through whatever its sign. A reply that is no JSON, lacks nRetVal
  // or has it as the string "0" is a reply error, while an empty body counts the same as no reply.
  struct Case {
    const char* reply;
    bool send;
    int expected;
  } cases[] = {
      {R"({"nRetVal":0})", true, 0},
      {R"({"nRetVal":-1})", true, -1},
      {R"({"nRetVal":12,"szMsg":"busy"})", true, 12},
      {"", true, AVM_ERR_NOREPLY},  // a reply without body
      {"not json", true, KQNSDK_ERR_REPLY},
      {R"({"szMsg":"ok"})", true, KQNSDK_ERR_REPLY},
      {R"({"nRetVal":"0"})", true, KQNSDK_ERR_REPLY},
      {"", false, AVM_ERR_NOREPLY},  // no reply within the time-out
  };
  for (const auto& c : cases) {
    Answer(c.reply, c.send);
    // Called directly and not through Send for the shorter 300 ms time-out, which the unsent case
    // waits out in full.
    EXPECT_EQ(KqNSDK_PtzControl("127.0.0.1", cam_.port(), kUser, kPassword, nullptr, 300, 0, "up_start", 5, nullptr),
              c.expected)
        << c.reply << (c.send ? "" : " (not sent)");
  }
}

TEST_F(PtzTest, AnUnreachableCameraIsAChannelNotOpened) {
  // The initial value is overwritten in the next scope; cam_ stays reachable throughout and must
  // not be the one addressed.
  uint16_t port = cam_.port();
  { fakecamera::FakeCamera gone; port = gone.port(); }  // a port nothing listens on any more
  EXPECT_EQ(KqNSDK_PtzControl("127.0.0.1", port, kUser, kPassword, nullptr, 300, 0, "up_start", 5, nullptr),
            AVM_ERR_CONNECT);
}

}  // namespace
