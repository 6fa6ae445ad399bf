#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include "platform/win32/sysinfo.h"
#include "platform/win32/text.h"

namespace {

uint64_t U64(const FILETIME& ft) { return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

struct Sample {
  uint64_t idle, kernel, user;
};

bool Take(const std::string& line, Sample* s) {
  win32::SetProcStatReaderForTesting([line] { return line; });
  FILETIME i, k, u;
  const BOOL ok = GetSystemTimes(&i, &k, &u);
  win32::SetProcStatReaderForTesting(nullptr);
  *s = {U64(i), U64(k), U64(u)};
  return ok != FALSE;
}

}  // namespace

TEST(SystemTimes, DeltasOfProcStatInWindowsTerms) {
  const uint64_t unit = 10000000ull / static_cast<uint64_t>(::sysconf(_SC_CLK_TCK));  // 100 ns per tick
  //               user nice system idle iowait irq softirq steal
  Sample a, b;
  ASSERT_TRUE(Take("cpu  100 10 50 1000 20 5 5 7 0 0", &a));
  ASSERT_TRUE(Take("cpu  130 20 70 1060 30 5 15 9 0 0", &b));
  EXPECT_EQ(b.idle - a.idle, (60u + 10u) * unit);
  EXPECT_EQ(b.kernel - a.kernel, (20u + 0u + 10u + 60u + 10u) * unit);  // kernel time includes idle time
  EXPECT_EQ(b.user - a.user, (30u + 10u) * unit);

  // Years of processor time summed over many processors stay exact.
  ASSERT_TRUE(Take("cpu  0 0 0 9000000000000", &a));
  EXPECT_EQ(a.idle, 9000000000000ull * unit);

  for (const char* bad : {"", "intr 1 2 3 4", "cpu 1 2 3", "cpu a b c d", "cpu 1 2 -3 4"}) {
    EXPECT_FALSE(Take(bad, &a)) << bad;
  }
  FILETIME i, k, u;
  ASSERT_TRUE(GetSystemTimes(&i, &k, &u));
  EXPECT_GE(U64(k), U64(i));
}

TEST(UserName, ReportsTheSizeNeededThenTheName) {
  passwd* pw = ::getpwuid(::geteuid());
  const std::wstring expected = win32::Utf8ToWide(pw ? pw->pw_name : std::to_string(::geteuid()));
  DWORD size = 1;
  wchar_t tiny[1];
  EXPECT_FALSE(GetUserNameW(tiny, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(size, expected.size() + 1);
  std::wstring buf(size, L'\0');
  ASSERT_TRUE(GetUserNameW(buf.data(), &size));
  EXPECT_EQ(std::wstring(buf.c_str()), expected);
}
