// Shared by the parser's tests: a temporary folder for workbooks, a fixed clock, the plug-in's
// log entries, and a way to make the spreadsheet application fail at a chosen member.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "examparser/TabulonExports.h"
#include "platform/com/com.h"
#include "testing/support/TempDir.h"
#include "testing/xlsxfixture/XlsxBuilder.h"

using testing_xlsx::Cell;
using testing_xlsx::XlsxBuilder;

struct LogEntry {
  int level;
  std::string text;
};

class TabulonTest : public ::testing::Test {
 protected:
  // "Now" in the tests: 2024-05-10 08:00:00 local time.
  static constexpr int kNow[6] = {2024, 5, 10, 8, 0, 0};

  void SetUp() override;
  void TearDown() override;

  std::string Path(const std::string& name) const { return dir_.file(name); }
  void SetNow(int year, int month, int day, int hour, int minute, int second);
  std::vector<LogEntry> Logs();
  bool Logged(int level, const std::string& text);
  bool LogsContain(const std::string& fragment);

  testing_support::TempDir dir_;
  long liveObjects_ = 0;

 private:
  std::mutex mutex_;
  std::vector<LogEntry> logs_;
};

// While alive, "Excel.Application" creates the real application wrapped in objects that fail
// the given member (DISP_E_EXCEPTION) from its `nth` call on (1 = the first call).
class FailingApplication {
 public:
  FailingApplication(DISPID member, int nth = 1);
  ~FailingApplication();
};
