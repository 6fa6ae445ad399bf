#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

#include "platform/win32/files.h"
#include "platform/win32/shellfolders.h"
#include "testing/support/TempDir.h"

using testing_support::ReadFile;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

struct Found {
  std::wstring name;
  DWORD attributes;
  DWORD size;
};

std::vector<Found> Find(const std::wstring& pattern, DWORD* error) {
  std::vector<Found> out;
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(pattern.c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    return out;
  }
  do {
    out.push_back({data.cFileName, data.dwFileAttributes, data.nFileSizeLow});
  } while (FindNextFileW(h, &data));
  *error = GetLastError();
  EXPECT_TRUE(FindClose(h));
  return out;
}

}  // namespace

TEST(Files, CreatesFoldersOneAtATimeOrWithParents) {
  TempDir dir;
  const std::wstring root = dir.wpath();
  EXPECT_FALSE(CreateDirectoryW((root + L"/a/b").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_TRUE(CreateDirectoryW((root + L"/a").c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryW((root + L"/a").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

  // Backslashes separate folders as slashes do.
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, (root + L"\\log\\Sentrasafelog\\2024-05-01").c_str(), nullptr),
            ERROR_SUCCESS);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "/log/Sentrasafelog/2024-05-01"));
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, (root + L"/log").c_str(), nullptr), ERROR_ALREADY_EXISTS);
  WriteFile(dir.file("file"), "x");
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, (root + L"/file").c_str(), nullptr), ERROR_FILE_EXISTS);
  EXPECT_NE(SHCreateDirectoryExW(nullptr, (root + L"/file/below").c_str(), nullptr), ERROR_SUCCESS);
}

TEST(Files, ReadOnlyFilesAndFoldersResistDeletionUntilCleared) {
  TempDir dir;
  WriteFile(dir.file("sub/f.txt"), "x");
  const std::wstring file = dir.wpath() + L"/sub/f.txt";
  const std::wstring sub = dir.wpath() + L"/sub";

  EXPECT_EQ(GetFileAttributesW(file.c_str()), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesW(sub.c_str()), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesW((dir.wpath() + L"/none").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(PathFileExistsW((dir.wpath() + L"/none").c_str()));

  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesW(file.c_str()), FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(DeleteFileW(file.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(DeleteFileW(sub.c_str()));
  EXPECT_FALSE(RemoveDirectoryW(sub.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));

  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileW(file.c_str()));
  EXPECT_FALSE(DeleteFileW(file.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(RemoveDirectoryW(sub.c_str()));
  EXPECT_FALSE(PathFileExistsW(sub.c_str()));
}

TEST(Files, FindListsMatchingEntriesSortedWithDotsAndAttributes) {
  TempDir dir;
  WriteFile(dir.file("c.jpg"), "123");
  WriteFile(dir.file("a.JPG"), "1");
  WriteFile(dir.file("b.png"), "12");
  WriteFile(dir.file(".hidden"), "");
  WriteFile(dir.file("sub/x"), "");
  const std::wstring root = dir.wpath();

  DWORD error = 0;
  auto all = Find(root + L"\\*.*", &error);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_NO_MORE_FILES));
  std::vector<std::wstring> names;
  for (const auto& f : all) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::wstring>{L".", L"..", L".hidden", L"a.JPG", L"b.png", L"c.jpg", L"sub"}));
  EXPECT_EQ(all[0].attributes & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(all[2].attributes, FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(all[5].size, 3u);
  EXPECT_EQ(all[6].attributes, FILE_ATTRIBUTE_DIRECTORY);

  const struct {
    std::wstring pattern;
    std::vector<std::wstring> names;
    DWORD error;  // when nothing is found
  } cases[] = {
      {root + L"/*.jpg", {L"a.JPG", L"c.jpg"}, 0},
      {root + L"/?.png", {L"b.png"}, 0},
      {root + L"/b.png", {L"b.png"}, 0},
      {root + L"/sub", {L"sub"}, 0},
      {root + L"/*.gif", {}, static_cast<DWORD>(ERROR_FILE_NOT_FOUND)},
      {root + L"/b.gif", {}, static_cast<DWORD>(ERROR_FILE_NOT_FOUND)},
      {root + L"/missing/*", {}, static_cast<DWORD>(ERROR_PATH_NOT_FOUND)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern.begin(), c.pattern.end()));
    auto found = Find(c.pattern, &error);
    std::vector<std::wstring> got;
    for (const auto& f : found) got.push_back(f.name);
    EXPECT_EQ(got, c.names);
    if (c.names.empty()) {
      EXPECT_EQ(error, c.error);
    }
  }
  WIN32_FIND_DATAW data;
  EXPECT_FALSE(FindNextFileW(reinterpret_cast<HANDLE>(0x10), &data));
  EXPECT_FALSE(FindClose(reinterpret_cast<HANDLE>(0x10)));
}

TEST(Files, CopyIsCompleteOrAbsentAndHonoursFailIfExists) {
  TempDir dir;
  WriteFile(dir.file("src"), std::string(200000, 'a'));
  ::chmod(dir.file("src").c_str(), 0640);
  WriteFile(dir.file("old.bak"), "old");
  const auto path = [&](const char* name) { return dir.wpath() + L"/" + W(name); };

  EXPECT_FALSE(CopyFileW(path("src").c_str(), path("old.bak").c_str(), TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(ReadFile(dir.file("old.bak")), "old");

  EXPECT_TRUE(CopyFileW(path("src").c_str(), path("old.bak").c_str(), FALSE));
  EXPECT_EQ(ReadFile(dir.file("old.bak")), std::string(200000, 'a'));
  EXPECT_TRUE(CopyFileW(path("src").c_str(), path("new").c_str(), TRUE));
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  EXPECT_FALSE(CopyFileW(path("none").c_str(), path("x").c_str(), FALSE));
  EXPECT_FALSE(CopyFileW(path("src").c_str(), path("nofolder/x").c_str(), FALSE));
  EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"new", "old.bak", "src"}));
}

TEST(UserFolders, FollowTheXdgSettingsAndFallBackToTheHomeFolder) {
  TempDir home;
  ScopedEnv h("HOME", home.path());
  ScopedEnv x("XDG_CONFIG_HOME", home.path() + "/.config");
  WriteFile(home.file(".config/user-dirs.dirs"),
            "# written by xdg-user-dirs-update\n"
            "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n"
            "XDG_PICTURES_DIR=\"/srv/pictures/\"\n"
            "XDG_DOWNLOAD_DIR=\"Downloads-relative\"\n");

  wchar_t buf[MAX_PATH];
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, buf, CSIDL_DESKTOPDIRECTORY, FALSE));
  EXPECT_EQ(std::wstring(buf), home.wpath() + L"/桌面");
  EXPECT_FALSE(std::filesystem::exists(home.path() + "/桌面"));
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, buf, CSIDL_DESKTOPDIRECTORY, TRUE));
  EXPECT_TRUE(std::filesystem::is_directory(home.path() + "/桌面"));
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, buf, CSIDL_MYPICTURES, FALSE));
  EXPECT_EQ(std::wstring(buf), L"/srv/pictures");
  EXPECT_EQ(win32::UserFolderPath(win32::UserFolder::Downloads), home.wpath() + L"/Downloads");
  EXPECT_EQ(win32::UserFolderPath(win32::UserFolder::Documents), home.wpath() + L"/Documents");
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, buf, 0x1234, FALSE));
}

TEST(UserFolders, ParsesEntriesAsTheShellWouldReadThem) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"XDG_DESKTOP_DIR=\"$HOME/Desk top\"", "/home/u/Desk top"},
      {"XDG_DESKTOP_DIR=\"$HOME\"", "/home/u"},
      {"XDG_DESKTOP_DIR=\"/a/\\\"q\\\"\"", "/a/\"q\""},
      {"XDG_DESKTOP_DIR=\"/first\"\nXDG_DESKTOP_DIR=\"/second\"", "/second"},
      {"  XDG_DESKTOP_DIR=\"/indented\"", "/indented"},
      {"XDG_DESKTOP_DIR=\"$HOMEX/d\"", ""},
      {"XDG_DESKTOP_DIR=/unquoted", ""},
      {"XDG_DESKTOP_DIR=\"/unterminated", ""},
      {"XDG_DESKTOP_DIRX=\"/other\"", ""},
      {"#XDG_DESKTOP_DIR=\"/comment\"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(win32::ParseUserDirsEntry(c.text, "XDG_DESKTOP_DIR", "/home/u"), c.expected) << c.text;
  }
}
