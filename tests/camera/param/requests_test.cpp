// The requests on the wire, the results of every failure, and the library's start and end.
#include <atomic>
#include <functional>
#include <thread>

#include "camera/stream/pellium.h"
#include "tests/camera/param/fixture.h"

using namespace dovetta_test;
using fakecamera::Reply;
using fakecamera::Request;

using Requests = DovettaTest;

// Five calls run in a fixed order and Bodies() is then read by position, so bodies[i] belongs to
// the i-th call. A call added in between shifts the indexes below and changes the expected number
// of bodies and connections.
TEST_F(Requests, BodiesNamesAndCredentials) {
  // The value is stored under the same short key that travels in bodies[0], not under the full
  // SysAttr.
  cam_.Config().Set("Sys", ParseJson(R"({"szDevName":"Hall","nLanguage":3})"));
  cam_.Config().Set("QueryVersion", ParseJson(R"({"dwCamVersion":1})"));

  // A leading part of a name picks the first entry that begins with it, and is the key sent.
  Record attr(104);
  ASSERT_EQ(Get("Sys", attr), 0);
  EXPECT_EQ(attr.Text(0, 64), "Hall");
  EXPECT_EQ(attr.Int(100), 3);
  Record version(28);
  ASSERT_EQ(Query("QueryVersion", version), 0);
  EXPECT_EQ(version.Byte(0), 1);
  ASSERT_EQ(Control("Reboot", 999, nullptr), 0) << "a command without a record takes any size";
  // The quotes inside the text must be escaped in the body. 200 lies above 127, so a value taken
  // as a signed byte would come out as -56.
  rmconfc_PtzCtrl ptz{3, "zoom_in \"fast\"", 200};
  ASSERT_EQ(Control("PtzCtrl", sizeof ptz, &ptz), 0);
  rmconfc_WifiConnect wifi{};
  wifi.byValid = 1;
  strcpy(wifi.szSSID, "校园");
  strcpy(wifi.szPsw, "wifi-secret");
  // The filler makes a leak visible: if the reserved bytes were sent, the comparison with
  // bodies[4] would fail.
  memset(wifi.reserved, 'z', sizeof wifi.reserved);
  ASSERT_EQ(Control("WifiConnect", sizeof wifi, &wifi), 0);

  const auto bodies = Bodies();
  ASSERT_EQ(bodies.size(), 5u);
  // The first three bodies are compared as exact text, spaces included, so a change of formatting
  // fails here. Bodies 3 and 4 are parsed first, so key order and spacing do not count for them.
  EXPECT_EQ(bodies[0], R"({"GetEnv":{"Sys":{"nChannel":-1}}})");
  EXPECT_EQ(bodies[1], R"({"QueryState":{"QueryVersion":{}}})");
  EXPECT_EQ(bodies[2], R"({"SysCtrl": {"Reboot": {}}})");
  EXPECT_EQ(ParseJson(bodies[3]), ParseJson(R"({"SysCtrl":{"PtzCtrl":{"nChanel":3,"szPtzCmd":"zoom_in \"fast\"",
                                                  "byValue":200}}})"));
  EXPECT_EQ(ParseJson(bodies[4]), ParseJson(R"({"SysCtrl":{"WifiConnect":{"byValid":1,"szIPAddr":"","szSubMask":"",
                                                  "szGateway":"","szSSID":"校园","szPsw":"wifi-secret",
                                                  "bEncryption":0}}})"));
  for (const auto& r : cam_.Requests()) {
    EXPECT_EQ(r.user, kUser);
    EXPECT_EQ(r.password, kPassword);
    EXPECT_EQ(r.devid, kDevice);
  }
  EXPECT_EQ(cam_.Connections(), 5) << "one connection per call";
}

// Each row runs its before step, then one call, and checks the result, whether a request went out
// and what became of the record. The order of the rows matters: a script stays installed for the
// rows after it, so those that need the camera's own configuration come first.
TEST_F(Requests, FailuresAndTheirResults) {
  // SysAttr is the one section configured, so the SysTime rows ask for something this camera was
  // not given and expect the code 11.
  cam_.Config().Set("SysAttr", ParseJson(R"({"szDevName":"Hall"})"));
  std::string reply;  // what a scripted camera answers to anything
  int code = 0;
  bool answer = true;
  // The handler reads reply, code and answer by reference when a request arrives, after script has
  // returned. They therefore live in the test body, and the parameters are copied into them.
  auto script = [&](std::string body, int c = 0, bool send = true) {
    reply = std::move(body);
    code = c;
    answer = send;
    cam_.OnJson([&](const Request&) { return Reply{code, reply, "", answer}; });
  };
  libkqavparam_set_timeout(300);
  // The null text serves two rows: with size 12 the call must give RMCONFC_ERR_SIZE, with the full
  // size RMCONFC_ERR_NAME. The size is thus judged before the text.
  rmconfc_PtzCtrl ptz{0, nullptr, 1};
  rmconfc_SysAttr bad{};
  bad.szDevName[0] = '\xff';  // not UTF-8: cannot travel in JSON

  struct Case {
    const char* what;
    std::function<void()> before;
    std::function<int(Record&)> call;
    int rc;
    // False means the call must fail, or return 0 for an unknown state, before any request reaches
    // the camera.
    bool sends;
    bool zeroed;  // the record (preset with 0x5A) is zeroed; else untouched
  } cases[] = {
      {"unknown section", [] {}, [&](Record& r) { return Get("Nope", r); }, int(RMCONFC_ERR_NAME), false, false},
      {"unknown section to set", [] {}, [&](Record& r) { return Set("Nope", r); }, int(RMCONFC_ERR_NAME), false,
       false},
      {"unknown state", [] {}, [&](Record& r) { return Query("Nope", r); }, 0, false, false},
      {"unknown command", [] {}, [&](Record&) { return Control("Nope", 0, nullptr); }, int(RMCONFC_ERR_NAME), false,
       false},
      {"record too small", [] {}, [&](Record& r) { return librmconfc_env_get("127.0.0.1", cam_.port(), kUser,
                                                                            kPassword, kDevice, "SysAttr", 103,
                                                                            r.data()); },
       int(RMCONFC_ERR_SIZE), false, false},
      {"no record", [] {}, [&](Record&) { return librmconfc_env_get("127.0.0.1", cam_.port(), kUser, kPassword,
                                                                  kDevice, "SysAttr", 104, nullptr); },
       int(RMCONFC_ERR_SIZE), false, false},
      {"state record too small", [] {}, [&](Record& r) { return librmconfc_state_query("127.0.0.1", cam_.port(),
                                                                                     kUser, kPassword, kDevice,
                                                                                     "QueryWifiNode", 447, r.data()); },
       int(RMCONFC_ERR_SIZE), false, false},
      {"command record of another size", [] {}, [&](Record&) { return Control("SetTime", 24, &ptz); },
       int(RMCONFC_ERR_SIZE), false, false},
      {"the 32-bit PtzCtrl layout", [] {}, [&](Record&) { return Control("PtzCtrl", 12, &ptz); },
       int(RMCONFC_ERR_SIZE), false, false},
      {"command without its text", [] {}, [&](Record&) { return Control("PtzCtrl", sizeof ptz, &ptz); },
       int(RMCONFC_ERR_NAME), false, false},
      {"text that is not UTF-8", [] {}, [&](Record&) { return librmconfc_env_set("127.0.0.1", cam_.port(), kUser,
                                                                               kPassword, kDevice, "SysAttr",
                                                                               sizeof bad, &bad); },
       int(RMCONFC_ERR_SIZE), false, false},
      {"camera refuses", [] {}, [&](Record& r) { return Get("SysTime", r); }, 11, true, false},
      {"camera refuses a change", [] {}, [&](Record& r) { return Set("SysTime", r); }, 11, true, false},
      {"reply is not JSON", [&] { script("oops"); }, [&](Record& r) { return Get("SysAttr", r); },
       int(RMCONFC_ERR_REPLY), true, true},
      {"reply without stValue", [&] { script(R"({"nRetVal":0})"); }, [&](Record& r) { return Get("SysAttr", r); },
       int(RMCONFC_ERR_REPLY), true, true},
      {"state reply without stValue", [&] { script(R"({"nRetVal":0,"szMsg":"x"})"); },
       [&](Record& r) { return Query("GetDevAttr", r); }, int(RMCONFC_ERR_REPLY), true, true},
      {"SetEnv does not read the reply", [&] { script("not even JSON"); },
       [&](Record& r) { return Set("SysAttr", r); }, 0, true, false},
      {"camera's code in the header", [&] { script(R"({"nRetVal":0})", -3); },
       [&](Record& r) { return Get("SysAttr", r); }, -3, true, false},
      {"empty reply", [&] { script(""); }, [&](Record& r) { return Get("SysAttr", r); }, int(AVM_ERR_NOREPLY), true,
       false},
      {"silent camera", [&] { script("", 0, false); }, [&](Record&) { return Control("Reboot", 0, nullptr); },
       int(AVM_ERR_NOREPLY), true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.before();
    // Requests pile up over the rows, so each row counts from where the previous one ended.
    const size_t before = Bodies().size();
    // 448 bytes is one whole QueryWifiNode record, which makes 447 in the table short by one. The
    // preset byte 0x5A is the letter Z, so the rows that send this record still send valid UTF-8.
    Record r(448, 0x5A);
    EXPECT_EQ(c.call(r), c.rc);
    EXPECT_EQ(Bodies().size(), before + (c.sends ? 1 : 0));
    // The record is cleared once a reply with code 0 turns out to be unusable. A code other than
    // 0, or no reply, leaves the caller's bytes as they were.
    if (c.zeroed) {
      EXPECT_TRUE(r.Zero());
    } else {
      EXPECT_EQ(r.Bytes(), Record(448, 0x5A).Bytes());
    }
    EXPECT_TRUE(r.GuardIntact());
  }
}

// A camera that cannot be reached costs the call its time-out and nothing else.
TEST_F(Requests, UnreachableCameraTimesOut) {
  libkqavparam_set_timeout(300);
  SilentPort silent;
  uint16_t closed;
  {
    // The inner block ends the life of this port and keeps its number, which gives a port where
    // nothing listens. The other port stays open but silent for the whole test, and both must give
    // the same result.
    SilentPort gone;
    closed = gone.port();
  }
  for (uint16_t port : {silent.port(), closed}) {
    SCOPED_TRACE(port);
    Record r(104, 0x5A);
    EXPECT_EQ(librmconfc_env_get("127.0.0.1", port, kUser, kPassword, kDevice, "SysAttr", 104, r.data()),
              RMCONFC_ERR_UNREACHABLE);
    EXPECT_EQ(r.Bytes(), Record(104, 0x5A).Bytes());
    EXPECT_EQ(librmconfc_env_set("127.0.0.1", port, kUser, kPassword, kDevice, "SysAttr", 104, r.data()),
              RMCONFC_ERR_UNREACHABLE);
    EXPECT_EQ(librmconfc_syscontrol("127.0.0.1", port, kUser, kPassword, kDevice, "Reboot", 0, nullptr),
              RMCONFC_ERR_UNREACHABLE);
  }
  // The port is the working camera's, so the null address alone causes the failure, and it has a
  // result of its own.
  EXPECT_EQ(librmconfc_syscontrol(nullptr, cam_.port(), kUser, kPassword, kDevice, "Reboot", 0, nullptr),
            RMCONFC_FAIL);
}

// The PTZ panel starts and ends the library once per camera, from any thread, in any
// interleaving; none of it may disturb calls elsewhere.
TEST_F(Requests, StartAndEndAreAlwaysSafe) {
  cam_.Config().Set("SysAttr", ParseJson(R"({"szDevName":"Hall"})"));
  EXPECT_EQ(libkqavparam_cleanup(), 0);
  EXPECT_EQ(libkqavparam_cleanup(), 0) << "more ends than starts";
  Record r(104);
  EXPECT_EQ(Get("SysAttr", r), 0) << "calls need no start";

  // The threads count their failures in an atomic, and the test reads the total after all of them
  // have joined.
  std::atomic<bool> stop{false};
  std::atomic<int> failures{0};
  std::thread caller([&] {
    while (!stop) {
      Record mine(104);
      if (Get("SysAttr", mine) != 0 || mine.Text(0, 64) != "Hall") ++failures;
    }
  });
  std::vector<std::thread> panels;
  // Each thread makes 200 pairs and one surplus end. With the two ends above, that is 806 ends
  // against 800 starts.
  for (int i = 0; i < 4; ++i) {
    panels.emplace_back([&] {
      for (int k = 0; k < 200; ++k) {
        if (libkqavparam_init() != 0) ++failures;
        if (libkqavparam_cleanup() != 0) ++failures;
      }
      if (libkqavparam_cleanup() != 0) ++failures;
    });
  }
  for (auto& t : panels) t.join();
  // One connection came from the read above, so five show that the caller thread has made at least
  // four calls before it is stopped.
  ASSERT_TRUE(cam_.WaitFor([&] { return cam_.Connections() >= 5; }, 10000));
  stop = true;
  caller.join();
  EXPECT_EQ(failures.load(), 0);
  // After all the surplus ends, a start must still succeed.
  EXPECT_EQ(libkqavparam_init(), 0);
}

// Three paths are covered while the output is captured: calls that succeed, a reply that cannot be
// read and a camera that does not answer. Both the login password and a password inside the record
// are searched for.
TEST_F(Requests, CredentialsNeverReachTheConsole) {
  cam_.Config().Set("SysUser", ParseJson(R"({"stUsers":[{"nUserType":0,"szUserName":"root","szPassword":"Sup3r"}]})"));
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Record users(404);
  EXPECT_EQ(Get("SysUser", users), 0);
  EXPECT_EQ(Set("SysUser", users), 0);
  // From here on the script answers in place of the configuration, so the same read that succeeded
  // above now fails.
  cam_.OnJson([](const Request&) { return Reply{0, "garbage", "", true}; });
  EXPECT_EQ(Get("SysUser", users), RMCONFC_ERR_REPLY);
  libkqavparam_set_timeout(200);
  SilentPort silent;
  EXPECT_EQ(librmconfc_env_set("127.0.0.1", silent.port(), kUser, kPassword, kDevice, "SysUser", 404, users.data()),
            RMCONFC_ERR_UNREACHABLE);
  const std::string printed = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  for (const char* secret : {kPassword, "Sup3r"}) EXPECT_EQ(printed.find(secret), std::string::npos) << secret;
}
