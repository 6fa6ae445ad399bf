#include <gtest/gtest.h>

#include "platform/win32/library.h"
#include "platform/win32/module.h"
#include "platform/win32/text.h"

namespace {

using BinaryFn = int (*)(int, int);

BinaryFn Bind(HMODULE module, LPCSTR name) { return reinterpret_cast<BinaryFn>(GetProcAddress(module, name)); }

std::wstring FileName(HMODULE module) {
  wchar_t buf[4096];
  DWORD n = GetModuleFileNameW(module, buf, 4096);
  return std::wstring(buf, n);
}

}  // namespace

TEST(Library, BindsByOrdinalByNameAndByTableName) {
  HMODULE lib = LoadLibraryA(ORDINAL_LIB);
  ASSERT_NE(lib, nullptr) << win32::LastLibraryError();

  const struct {
    LPCSTR proc;
    int expected;  // of f(6, 3); 0: must not bind
  } cases[] = {
      {MAKEINTRESOURCEA(1), 9},      {MAKEINTRESOURCEA(7), 18}, {MAKEINTRESOURCEA(300), 3},
      {"Add", 9},                    {"_Multiply@8", 18},       {MAKEINTRESOURCEA(2), 0},
      {"Multiply", 0},               {"Win32OrdinalExportsX", 0},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    BinaryFn f = Bind(lib, c.proc);
    if (c.expected == 0) {
      EXPECT_EQ(f, nullptr);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    } else {
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f(6, 3), c.expected);
    }
  }
  EXPECT_TRUE(FreeLibrary(lib));
}

TEST(Library, OnlyTheModulesOwnExportsAndTableCount) {
  HMODULE plain = LoadLibraryA(PLAIN_LIB);
  ASSERT_NE(plain, nullptr) << win32::LastLibraryError();
  auto twice = Bind(plain, "AddTwice");
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(twice(1, 2), 5);
  // The library it depends on exports "Add" and a table; neither is this module's.
  EXPECT_EQ(Bind(plain, "Add"), nullptr);
  EXPECT_EQ(Bind(plain, MAKEINTRESOURCEA(1)), nullptr);
  EXPECT_EQ(GetProcAddress(GetModuleHandleW(nullptr), "malloc"), nullptr);
  EXPECT_TRUE(FreeLibrary(plain));
}

TEST(Library, ModuleFileNamesOfLibrariesAndTheProgram) {
  HMODULE lib = LoadLibraryA(ORDINAL_LIB);
  ASSERT_NE(lib, nullptr);
  const std::wstring path = win32::Utf8ToWide(ORDINAL_LIB);
  EXPECT_EQ(FileName(lib), path);
  auto ownPath = reinterpret_cast<const wchar_t* (*)()>(GetProcAddress(lib, "OwnPath"));
  ASSERT_NE(ownPath, nullptr);
  EXPECT_EQ(std::wstring(ownPath()), path);
  EXPECT_EQ(FileName(GetModuleHandleW(nullptr)), win32::ProgramPath());

  HMODULE again = GetModuleHandleW(path.c_str());
  EXPECT_EQ(again, lib);
  EXPECT_TRUE(FreeLibrary(lib));
  EXPECT_FALSE(FreeLibrary(lib));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Library, ReportsWhatCannotBeLoaded) {
  EXPECT_EQ(LoadLibraryW(L"libsentrella-no-such-library.so"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_NE(win32::LastLibraryError().find("libsentrella-no-such-library.so"), std::string::npos);
  EXPECT_EQ(GetProcAddress(reinterpret_cast<HMODULE>(0x1234), "Add"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}
