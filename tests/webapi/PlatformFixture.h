// A fake platform serving the demo school, with the session pointed at it and every log of
// the client caught.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CommonTools/Session.h"
#include "testing/fakeplatform/DemoSchool.h"
#include "testing/fakeplatform/FakePlatform.h"
#include "tests/webapi/LogCapture.h"

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static global_singleton& Session() {
    return boost::serialization::singleton<global_singleton>::get_mutable_instance();
  }
  // Points the monitoring API at a port where nothing listens.
  void MakeApiUnreachable();
  // The bodies of requests of a method and path (after the operation logs queued so far).
  std::vector<fakeplatform::Request> Sent(const std::string& method, const std::string& path) const;
  // The journal's paths in order, e.g. "GET /m10/api/Plan/Get".
  std::vector<std::string> SentLines() const;
  // The operation-log events the platform received, in order.
  std::vector<std::string> LoggedEvents() const;

  fakeplatform::Server server;
  std::shared_ptr<fakeplatform::DemoSchool> school = std::make_shared<fakeplatform::DemoSchool>();
  std::unique_ptr<LogCapture> logs;
  std::string base;  // "http://127.0.0.1:<port>/"
};
