#include "platform/win32/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win32/text.h"

namespace win32 {
namespace {

std::string Native(LPCWSTR path) { return path ? NativePath(path) : std::string(); }

DWORD ErrorOf(int err) {
  switch (err) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:
    case ENAMETOOLONG: return ERROR_INVALID_PARAMETER;
    default: return ERROR_ACCESS_DENIED;
  }
}

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

std::string Parent(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  auto slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : p.substr(0, slash);
}

bool IsDir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

FILETIME ToFileTime(const timespec& ts) {
  // 100-nanosecond steps since 1601-01-01.
  const uint64_t v = (static_cast<uint64_t>(ts.tv_sec) + 11644473600ull) * 10000000ull +
                     static_cast<uint64_t>(ts.tv_nsec) / 100;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(v);
  ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
  return ft;
}

DWORD AttributesOf(const struct stat& st, const std::string& name) {
  DWORD a = 0;
  if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
  if ((st.st_mode & S_IWUSR) == 0) a |= FILE_ATTRIBUTE_READONLY;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") a |= FILE_ATTRIBUTE_HIDDEN;
  return a == 0 ? FILE_ATTRIBUTE_NORMAL : a;
}

std::string BaseName(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  auto slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

wchar_t Fold(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// "*" any run, "?" one character; ASCII letters compared without case.
bool Matches(std::wstring_view mask, std::wstring_view name) {
  size_t m = 0, n = 0, starM = std::wstring_view::npos, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == L'*') {
      starM = m++;
      starN = n;
    } else if (m < mask.size() && (mask[m] == L'?' || Fold(mask[m]) == Fold(name[n]))) {
      ++m;
      ++n;
    } else if (starM != std::wstring_view::npos) {
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == L'*') ++m;
  return m == mask.size();
}

struct FindState {
  std::vector<WIN32_FIND_DATAW> entries;
  size_t next = 0;
};

std::mutex g_findMutex;
std::set<FindState*> g_finds;

bool FillEntry(const std::string& path, const std::string& name, WIN32_FIND_DATAW* out) {
  const std::wstring wide = Utf8ToWide(name);
  if (wide.size() >= MAX_PATH) return false;  // a cut name would name another file
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 && ::lstat(path.c_str(), &st) != 0) return false;
  *out = WIN32_FIND_DATAW();
  out->dwFileAttributes = AttributesOf(st, name);
  out->ftCreationTime = ToFileTime(st.st_ctim);
  out->ftLastAccessTime = ToFileTime(st.st_atim);
  out->ftLastWriteTime = ToFileTime(st.st_mtim);
  if (!S_ISDIR(st.st_mode)) {
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    out->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    out->nFileSizeLow = static_cast<DWORD>(size);
  }
  std::wmemcpy(out->cFileName, wide.c_str(), wide.size() + 1);
  return true;
}

}  // namespace

std::string NativePath(std::wstring_view path) {
  std::string out = WideToUtf8(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

}  // namespace win32

using win32::Fail;

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES) {
  const std::string p = win32::Native(path);
  if (p.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  if (::mkdir(p.c_str(), 0777) == 0) return TRUE;
  const int err = errno;
  if (err == ENOENT || err == ENOTDIR) return Fail(ERROR_PATH_NOT_FOUND);
  return Fail(win32::ErrorOf(err));
}

int SHCreateDirectoryExW(HWND, LPCWSTR path, const SECURITY_ATTRIBUTES*) {
  const std::string p = win32::Native(path);
  if (p.empty()) return ERROR_INVALID_PARAMETER;
  struct stat st {};
  if (::stat(p.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS;
  const std::string parent = win32::Parent(p);
  if (parent != p && !win32::IsDir(parent)) {
    int r = SHCreateDirectoryExW(nullptr, win32::Utf8ToWide(parent).c_str(), nullptr);
    if (r != ERROR_SUCCESS && r != ERROR_ALREADY_EXISTS) return r;
  }
  if (::mkdir(p.c_str(), 0777) == 0 || (errno == EEXIST && win32::IsDir(p))) return ERROR_SUCCESS;
  return static_cast<int>(win32::ErrorOf(errno));
}

DWORD GetFileAttributesW(LPCWSTR path) {
  const std::string p = win32::Native(path);
  struct stat st {};
  if (p.empty() || ::stat(p.c_str(), &st) != 0) {
    SetLastError(p.empty() ? ERROR_FILE_NOT_FOUND : win32::ErrorOf(errno));
    return INVALID_FILE_ATTRIBUTES;
  }
  return win32::AttributesOf(st, win32::BaseName(p));
}

BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes) {
  const std::string p = win32::Native(path);
  struct stat st {};
  if (p.empty() || ::stat(p.c_str(), &st) != 0) return Fail(p.empty() ? ERROR_FILE_NOT_FOUND : win32::ErrorOf(errno));
  mode_t mode = st.st_mode & 07777;
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  } else {
    mode |= S_IWUSR;
  }
  if (mode != (st.st_mode & 07777) && ::chmod(p.c_str(), mode) != 0) return Fail(win32::ErrorOf(errno));
  return TRUE;
}

BOOL PathFileExistsW(LPCWSTR path) {
  const std::string p = win32::Native(path);
  struct stat st {};
  return !p.empty() && ::stat(p.c_str(), &st) == 0 ? TRUE : FALSE;
}

BOOL DeleteFileW(LPCWSTR path) {
  const std::string p = win32::Native(path);
  struct stat st {};
  if (p.empty() || ::lstat(p.c_str(), &st) != 0) return Fail(p.empty() ? ERROR_FILE_NOT_FOUND : win32::ErrorOf(errno));
  if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0) return Fail(ERROR_ACCESS_DENIED);
  if (::unlink(p.c_str()) != 0) return Fail(win32::ErrorOf(errno));
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR path) {
  const std::string p = win32::Native(path);
  if (p.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  if (::rmdir(p.c_str()) != 0) {
    const int err = errno;
    return Fail(err == EEXIST ? ERROR_DIR_NOT_EMPTY : err == ENOTDIR ? ERROR_DIRECTORY : win32::ErrorOf(err));
  }
  return TRUE;
}

BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists) {
  const std::string src = win32::Native(from);
  const std::string dst = win32::Native(to);
  if (src.empty() || dst.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail(win32::ErrorOf(errno));
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return Fail(ERROR_ACCESS_DENIED);
  }
  struct stat dstSt {};
  if (::stat(dst.c_str(), &dstSt) == 0) {
    if (failIfExists || S_ISDIR(dstSt.st_mode) || (dstSt.st_mode & S_IWUSR) == 0) {
      ::close(in);
      return Fail(failIfExists ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
    }
  }
  // Written beside the target and moved over it, so a failed copy leaves no half file.
  std::string tmp = dst + ".copyXXXXXX";
  int out = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (out < 0) {
    const DWORD err = errno == ENOENT ? ERROR_PATH_NOT_FOUND : win32::ErrorOf(errno);
    ::close(in);
    return Fail(err);
  }
  bool ok = true;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof(buf));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    for (ssize_t off = 0; off < n && ok;) {
      ssize_t w = ::write(out, buf + off, static_cast<size_t>(n - off));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) ok = false;
      else off += w;
    }
    if (!ok) break;
  }
  int err = ok ? 0 : errno;
  ::close(in);
  auto step = [&](bool done) {
    if (ok && !done) {
      ok = false;
      err = errno;
    }
  };
  step(::fchmod(out, st.st_mode & 07777) == 0);
  step(::close(out) == 0);
  // link() refuses an existing name, so with failIfExists a file that appeared meanwhile
  // is kept; rename() replaces the target in one step.
  if (ok) step(failIfExists ? ::link(tmp.c_str(), dst.c_str()) == 0 : ::rename(tmp.c_str(), dst.c_str()) == 0);
  ::unlink(tmp.c_str());
  if (!ok) return Fail(err == EEXIST ? ERROR_FILE_EXISTS : win32::ErrorOf(err));
  return TRUE;
}

HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data) {
  const std::string p = win32::Native(pattern);
  if (p.empty() || data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto slash = p.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
  const std::string maskText = slash == std::string::npos ? p : p.substr(slash + 1);
  auto state = std::make_unique<win32::FindState>();

  if (maskText.find_first_of("*?") == std::string::npos) {
    WIN32_FIND_DATAW entry;
    if (maskText.empty() || !win32::FillEntry(p, maskText, &entry)) {
      SetLastError(win32::IsDir(dir) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    state->entries.push_back(entry);
  } else {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) {
      SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : win32::ErrorOf(errno));
      return INVALID_HANDLE_VALUE;
    }
    std::wstring mask = win32::Utf8ToWide(maskText);
    if (mask == L"*.*") mask = L"*";
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
      if (win32::Matches(mask, win32::Utf8ToWide(e->d_name))) names.emplace_back(e->d_name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
      WIN32_FIND_DATAW entry;
      if (win32::FillEntry(dir + "/" + name, name, &entry)) state->entries.push_back(entry);
    }
    if (state->entries.empty()) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
  }
  *data = state->entries[0];
  state->next = 1;
  std::lock_guard<std::mutex> lock(win32::g_findMutex);
  win32::g_finds.insert(state.get());
  return state.release();
}

BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data) {
  std::lock_guard<std::mutex> lock(win32::g_findMutex);
  auto* state = static_cast<win32::FindState*>(find);
  if (!win32::g_finds.count(state) || data == nullptr) return Fail(ERROR_INVALID_HANDLE);
  if (state->next >= state->entries.size()) return Fail(ERROR_NO_MORE_FILES);
  *data = state->entries[state->next++];
  return TRUE;
}

BOOL FindClose(HANDLE find) {
  auto* state = static_cast<win32::FindState*>(find);
  {
    std::lock_guard<std::mutex> lock(win32::g_findMutex);
    if (!win32::g_finds.erase(state)) return Fail(ERROR_INVALID_HANDLE);
  }
  delete state;
  return TRUE;
}
