#include "tests/webapi/PlatformFixture.h"

#include <json/json.h>

#include "webapi/PlatformApi.h"

namespace {

constexpr int kFlushMs = 20000;

}  // namespace

void PlatformTest::SetUp() {
  fakeplatform::RegisterSchoolRoutes(server, school);
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  base = server.BaseUrl();
  global_singleton& s = Session();
  s.BaseAddr = base;
  s.ServerAddr = base + "m10/";
  s.LiveServerAddr = base + "d63/";
  s.StartModule = 4;
  s.LoginMode = 0;
  s.AllAreas = 1;
  s.Areas.Clear();
  s.Token.clear();
  s.OutsideSchool = false;
  CurrentUserName = "张校长";
  CurrentUserID = "admin01";
  CurrentToken = "tk-admin01-7f3a9c";
  CanteenServerAddr = base + "e54/";
  logs = std::make_unique<LogCapture>();
}

void PlatformTest::TearDown() {
  // No log of this test goes to the next one's platform.
  FlushOperationLogs(kFlushMs);
  logs.reset();
  server.Stop();
  global_singleton& s = Session();
  for (SessionText* t : {&s.BaseAddr, &s.ServerAddr, &s.LiveServerAddr, &s.Token}) t->clear();
  s.StartModule = 4;
  s.LoginMode = 0;
  s.AllAreas = 1;
  s.Areas.Clear();
  s.OutsideSchool = false;
  for (SessionText* t : {&CurrentUserName, &CurrentUserID, &CurrentToken, &CanteenServerAddr}) t->clear();
}

void PlatformTest::MakeApiUnreachable() {
  Session().ServerAddr = "http://127.0.0.1:" + std::to_string(fakeplatform::UnusedLoopbackPort()) + "/m10/";
}

// Operation logs go out on a worker of their own: what a test reads of the platform includes
// the logs its calls queued.
std::vector<fakeplatform::Request> PlatformTest::Sent(const std::string& method, const std::string& path) const {
  FlushOperationLogs(kFlushMs);
  return server.Requests(method, path);
}

std::vector<std::string> PlatformTest::SentLines() const {
  FlushOperationLogs(kFlushMs);
  std::vector<std::string> lines;
  for (const fakeplatform::Request& r : server.Journal()) lines.push_back(r.method + " " + r.path);
  return lines;
}

std::vector<std::string> PlatformTest::LoggedEvents() const {
  FlushOperationLogs(kFlushMs);
  std::vector<std::string> events;
  for (const fakeplatform::Request& r : server.Requests("POST", "/m10/api/Log/Add")) {
    Json::Value v;
    Json::Reader().parse(r.body, v);
    events.push_back(v["strEvent"].asString());
  }
  return events;
}
