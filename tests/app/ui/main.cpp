// The test program's entry. A logout starts the running executable anew with an empty command
// line; when a test asks for that through the environment, the started copy reports its
// command line to the test and ends instead of running the tests again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/app/ui/UiDriver.h"

int main(int argc, char** argv) {
  if (const char* report = std::getenv(apptest::kRestartReportVariable); report && *report) {
    const int fd = ::open(report, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return 1;
    std::string line = "started with " + std::to_string(argc - 1) + " arguments\n";
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    return written ? 0 : 1;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
