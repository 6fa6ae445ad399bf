#include <gtest/gtest.h>

#include <filesystem>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win32/module.h"
#include "platform/win32/registry.h"
#include "platform/win32/text.h"
#include "testing/support/TempDir.h"

using testing_support::ReadFile;
using testing_support::ScopedEnv;
using testing_support::TempDir;

namespace {

std::wstring QueryString(HKEY key, const wchar_t* name, LONG* rc) {
  DWORD type = 0, size = 0;
  *rc = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
  if (*rc != ERROR_SUCCESS) return {};
  std::wstring buf(size / sizeof(wchar_t), L'\0');
  *rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size);
  EXPECT_EQ(type, REG_SZ);
  while (!buf.empty() && buf.back() == L'\0') buf.pop_back();
  return buf;
}

}  // namespace

TEST(Registry, RunValuePersistsAndMirrorsAnAutostartEntry) {
  TempDir dir;
  ScopedEnv env("XDG_CONFIG_HOME", dir.path());
  HKEY run = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, REG_RUN_KEY, 0, KEY_ALL_ACCESS, &run), ERROR_SUCCESS);
  const std::wstring path = L"/opt/sentrella dir/sentrella";
  ASSERT_EQ(RegSetValueExW(run, L"Sentrella", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                           static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  RegCloseKey(run);

  HKEY again = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"software\\microsoft\\windows\\currentversion\\run", 0, KEY_READ,
                          &again),
            ERROR_SUCCESS);
  LONG rc = 0;
  EXPECT_EQ(QueryString(again, L"SENTRELLA", &rc), path);
  EXPECT_EQ(rc, ERROR_SUCCESS);

  const std::string desktop = ReadFile(dir.file("autostart/Sentrella.desktop"));
  EXPECT_NE(desktop.find("Exec=\"/opt/sentrella dir/sentrella\""), std::string::npos) << desktop;

  EXPECT_EQ(RegSetValueExW(again, L"x", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"y"), 8), ERROR_ACCESS_DENIED)
      << "a key opened for reading takes no values";
  RegCloseKey(again);

  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, REG_RUN_KEY, 0, KEY_ALL_ACCESS, &run), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(run, L"Sentrella"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(run, L"Sentrella"), ERROR_FILE_NOT_FOUND);
  QueryString(run, L"Sentrella", &rc);
  EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
  RegCloseKey(run);
  EXPECT_FALSE(std::filesystem::exists(dir.file("autostart/Sentrella.desktop")));
}

TEST(Registry, OtherKeysMustBeCreatedBeforeTheyOpen) {
  TempDir dir;
  ScopedEnv env("XDG_CONFIG_HOME", dir.path());
  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Sentrella", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
  DWORD disp = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Sentrella", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                            &disp),
            ERROR_SUCCESS);
  EXPECT_EQ(disp, REG_CREATED_NEW_KEY);
  DWORD v = 7;
  EXPECT_EQ(RegSetValueExW(k, L"n", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_SUCCESS);
  DWORD out = 0, type = 0, size = 2;
  EXPECT_EQ(RegQueryValueExW(k, L"n", nullptr, &type, reinterpret_cast<BYTE*>(&out), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(RegQueryValueExW(k, L"n", nullptr, &type, reinterpret_cast<BYTE*>(&out), &size), ERROR_SUCCESS);
  EXPECT_EQ(out, 7u);
  EXPECT_EQ(type, REG_DWORD);
  RegCloseKey(k);
  EXPECT_EQ(RegCloseKey(k), ERROR_INVALID_HANDLE);
}

TEST(Registry, UnusableStoreRefusesToOpen) {
  TempDir dir;
  testing_support::WriteFile(dir.file("blocker"), "x");
  // The configuration folder would have to live under a plain file: it cannot be made.
  ScopedEnv env("XDG_CONFIG_HOME", dir.file("blocker"));
  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, REG_RUN_KEY, 0, KEY_ALL_ACCESS, &k), ERROR_ACCESS_DENIED);
}

// The configuration folder holds the data-protection key, the registry and the class table.
TEST(UserConfig, WithoutAHomeInTheEnvironmentThePasswordDatabaseNamesIt) {
  const passwd* pw = ::getpwuid(::geteuid());
  ASSERT_NE(pw, nullptr);
  for (const char* home : {"", "relative/home"}) {
    ScopedEnv h("HOME", home);
    ScopedEnv x("XDG_CONFIG_HOME", "");
    EXPECT_EQ(win32::HomeDir(), pw->pw_dir) << home;
    EXPECT_EQ(win32::XdgConfigHome(), std::string(pw->pw_dir) + "/.config") << home;
  }
}

TEST(UserConfig, FolderIsMadePrivateAndAnotherUsersIsRefused) {
  TempDir dir;
  ScopedEnv x("XDG_CONFIG_HOME", dir.path());
  const std::string folder = dir.file("sentrella");
  auto mode = [&] {
    struct stat st {};
    ::stat(folder.c_str(), &st);
    return st.st_mode & 07777;
  };
  EXPECT_EQ(win32::UserConfigDir(), folder);
  EXPECT_EQ(mode(), 0700u);
  ::chmod(folder.c_str(), 0755);
  EXPECT_EQ(win32::UserConfigDir(), folder) << "a folder of ours that others can read is tightened";
  EXPECT_EQ(mode(), 0700u);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_EQ(win32::UserConfigDir(), "") << "another user's folder";
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, REG_RUN_KEY, 0, KEY_ALL_ACCESS, &k), ERROR_ACCESS_DENIED);
  }
  std::filesystem::remove_all(folder);
  testing_support::WriteFile(folder, "not a folder");
  EXPECT_EQ(win32::UserConfigDir(), "");
}

TEST(Registry, StoreIsThisUsersPrivateFile) {
  TempDir dir;
  ScopedEnv env("XDG_CONFIG_HOME", dir.path());
  HKEY k = nullptr;
  DWORD disp = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Sentrella", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                            &disp),
            ERROR_SUCCESS);
  const DWORD seven = 7;
  ASSERT_EQ(RegSetValueExW(k, L"n", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seven), 4), ERROR_SUCCESS);
  const std::string store = dir.file("sentrella/registry");
  auto mode = [&] {
    struct stat st {};
    ::lstat(store.c_str(), &st);
    return st.st_mode & 07777;
  };
  auto query = [&] {
    DWORD out = 0, size = 4;
    return RegQueryValueExW(k, L"n", nullptr, nullptr, reinterpret_cast<BYTE*>(&out), &size);
  };
  EXPECT_EQ(mode(), 0600u);
  ::chmod(store.c_str(), 0644);
  EXPECT_EQ(query(), ERROR_SUCCESS) << "a store of ours that others can read is tightened";
  EXPECT_EQ(mode(), 0600u);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(store.c_str(), 65534, 65534), 0);
    EXPECT_EQ(query(), ERROR_ACCESS_DENIED) << "another user's store";
    EXPECT_EQ(RegSetValueExW(k, L"n", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seven), 4), ERROR_ACCESS_DENIED);
    ASSERT_EQ(::chown(store.c_str(), 0, 0), 0);
  }
  const std::string elsewhere = dir.file("elsewhere");
  std::filesystem::rename(store, elsewhere);
  std::filesystem::create_symlink(elsewhere, store);
  EXPECT_EQ(query(), ERROR_ACCESS_DENIED) << "a link in the store's place";
  RegCloseKey(k);
}
