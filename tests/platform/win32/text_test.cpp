#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/text.h"

TEST(Text, Utf8RoundTripAndInvalidBytes) {
  const std::wstring wide = L"膳安 camera 😀";
  EXPECT_EQ(win32::Utf8ToWide(win32::WideToUtf8(wide)), wide);
  struct Case {
    std::string in;
    std::wstring out;
  } cases[] = {
      {"a\xFF" "b", L"a\uFFFDb"},            // stray byte
      {"\xE8\x86", L"\uFFFD\uFFFD"},         // truncated sequence
      {"\xC0\xAF", L"\uFFFD\uFFFD"},         // overlong form of "/"
      {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},  // surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(win32::Utf8ToWide(c.in), c.out) << c.in;
}

TEST(Text, GbkOnRequest) {
  // "膳" is 0xC9 0xC5 in GBK.
  EXPECT_EQ(win32::ConvertCharset("\xE8\x86\xB3", "UTF-8", "GBK"), "\xC9\xC5");
  EXPECT_EQ(win32::ConvertCharset("\xC9\xC5", "GBK", "UTF-8"), "\xE8\x86\xB3");
  bool ok = true;
  EXPECT_EQ(win32::ConvertCharset("x", "UTF-8", "NO-SUCH-SET", &ok), "");
  EXPECT_FALSE(ok);
}

TEST(Text, Win32EntryPointsReportSizesAndRefuseSmallBuffers) {
  const char* utf8 = "膳安";
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, utf8, -1, nullptr, 0), 3);  // two characters and the terminator
  std::vector<wchar_t> w(3);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, w.data(), 3), 3);
  EXPECT_EQ(std::wstring(w.data()), L"膳安");
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, w.data(), 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  EXPECT_EQ(WideCharToMultiByte(CP_GBK, 0, L"膳安", 2, nullptr, 0, nullptr, nullptr), 4);
  char gbk[4];
  EXPECT_EQ(WideCharToMultiByte(CP_GBK, 0, L"膳安", 2, gbk, 4, nullptr, nullptr), 4);
  EXPECT_EQ(std::string(gbk, 2), "\xC9\xC5");
}
