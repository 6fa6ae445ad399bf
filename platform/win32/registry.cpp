#include "platform/win32/registry.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win32/module.h"
#include "platform/win32/text.h"

namespace {

// On disk: one line per key ("K<TAB>path") followed by its values
// ("V<TAB>name<TAB>type<TAB>hex bytes"). Names compare without regard to ASCII case.
struct Value {
  std::wstring name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};
struct Key {
  std::wstring path;
  std::vector<Value> values;
};

std::mutex g_mutex;

struct OpenKey {
  std::wstring path;
  REGSAM access = 0;
};
std::map<uintptr_t, OpenKey> g_open;
uintptr_t g_nextHandle = 0x1000;

std::string StoreFile(const std::string& dir) { return dir + "/registry"; }

std::string Hex(const std::vector<BYTE>& b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (BYTE c : b) {
    s.push_back(d[c >> 4]);
    s.push_back(d[c & 15]);
  }
  return s;
}

bool Unhex(const std::string& s, std::vector<BYTE>* out) {
  if (s.size() % 2) return false;
  auto nib = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  out->clear();
  for (size_t i = 0; i < s.size(); i += 2) {
    int h = nib(s[i]), l = nib(s[i + 1]);
    if (h < 0 || l < 0) return false;
    out->push_back(static_cast<BYTE>(h * 16 + l));
  }
  return true;
}

// The store must be this user's plain file and private, as the data-protection key is: it
// names the program started at log-in. A file of ours that others may read is tightened
// first; anything else is refused (false), and so is every call that needs it.
bool Load(const std::string& dir, std::vector<Key>* keys) {
  keys->clear();
  const int fd = ::open(StoreFile(dir).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno == ENOENT;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ((st.st_mode & 077) == 0 || ::fchmod(fd, 0600) == 0);
  std::string text;
  char buf[65536];
  for (ssize_t n; ok && (n = ::read(fd, buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    else text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  if (!ok) return false;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() < 2 || line[1] != '\t') continue;
    if (line[0] == 'K') {
      keys->push_back({win32::Utf8ToWide(line.substr(2)), {}});
    } else if (line[0] == 'V' && !keys->empty()) {
      std::istringstream f(line.substr(2));
      std::string name, type, hex;
      if (!std::getline(f, name, '\t') || !std::getline(f, type, '\t')) continue;
      std::getline(f, hex);
      Value v;
      v.name = win32::Utf8ToWide(name);
      v.type = static_cast<DWORD>(std::strtoul(type.c_str(), nullptr, 10));
      if (!Unhex(hex, &v.data)) continue;
      keys->back().values.push_back(std::move(v));
    }
  }
  return true;
}

bool Save(const std::string& dir, const std::vector<Key>& keys) {
  std::string text;
  for (const auto& k : keys) {
    text += "K\t" + win32::WideToUtf8(k.path) + "\n";
    for (const auto& v : k.values) {
      text += "V\t" + win32::WideToUtf8(v.name) + "\t" + std::to_string(v.type) + "\t" + Hex(v.data) + "\n";
    }
  }
  const std::string path = StoreFile(dir);
  const std::string tmp = path + ".tmp." + std::to_string(::getpid());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, 0600) == 0;
  for (size_t at = 0; ok && at < text.size();) {
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else at += static_cast<size_t>(n);
  }
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok && std::rename(tmp.c_str(), path.c_str()) == 0) return true;
  ::unlink(tmp.c_str());
  return false;
}

bool Same(const std::wstring& a, const std::wstring& b) { return win32::AsciiLower(a) == win32::AsciiLower(b); }

Key* Find(std::vector<Key>& keys, const std::wstring& path) {
  for (auto& k : keys) {
    if (Same(k.path, path)) return &k;
  }
  return nullptr;
}

std::wstring Normalise(const std::wstring& p) {
  std::wstring s = p;
  while (!s.empty() && s.back() == L'\\') s.pop_back();
  while (!s.empty() && s.front() == L'\\') s.erase(0, 1);
  return s;
}

bool IsRunKey(const std::wstring& path) { return Same(path, REG_RUN_KEY); }

// The open key behind a handle, or the root for HKEY_CURRENT_USER.
bool Resolve(HKEY h, std::wstring* path, REGSAM* access) {
  if (h == HKEY_CURRENT_USER) {
    *path = L"";
    *access = KEY_ALL_ACCESS;
    return true;
  }
  auto it = g_open.find(reinterpret_cast<uintptr_t>(h));
  if (it == g_open.end()) return false;
  *path = it->second.path;
  *access = it->second.access;
  return true;
}

std::wstring Join(const std::wstring& a, const std::wstring& b) {
  if (a.empty()) return Normalise(b);
  if (b.empty()) return a;
  return a + L"\\" + Normalise(b);
}

HKEY NewHandle(const std::wstring& path, REGSAM access) {
  uintptr_t h = g_nextHandle++;
  g_open[h] = {path, access};
  return reinterpret_cast<HKEY>(h);
}

std::string DesktopFileFor(const std::wstring& name) {
  std::string safe;
  for (char c : win32::WideToUtf8(name)) safe.push_back((c == '/' || c == '\0') ? '_' : c);
  return win32::XdgConfigHome() + "/autostart/" + safe + ".desktop";
}

// Desktop entry Exec= quoting: the path in double quotes with ", `, $ and \ escaped.
std::string QuoteExec(const std::string& s) {
  std::string q = "\"";
  for (char c : s) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') q.push_back('\\');
    q.push_back(c);
  }
  q += "\"";
  // In a desktop file a backslash inside a string value is itself escaped once more.
  std::string out;
  for (char c : q) {
    if (c == '\\') out += "\\\\";
    else out.push_back(c);
  }
  return out;
}

// Writes (v a text) or removes (v null or not a text) the desktop entry that mirrors a Run
// value. False when the entry could not be made so: the caller then leaves the value as it was.
bool MirrorAutostart(const std::wstring& name, const Value* v) {
  const std::string file = DesktopFileFor(name);
  std::error_code ec;
  if (v == nullptr || v->type != REG_SZ) {
    std::filesystem::remove(file, ec);
    return !ec;
  }
  std::wstring cmd(reinterpret_cast<const wchar_t*>(v->data.data()), v->data.size() / sizeof(wchar_t));
  while (!cmd.empty() && cmd.back() == L'\0') cmd.pop_back();
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
  // Whole or not at all: written beside the entry and renamed over it.
  const std::string tmp = file + ".tmp." + std::to_string(::getpid());
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << "[Desktop Entry]\nType=Application\nName=" << win32::WideToUtf8(name)
        << "\nExec=" << QuoteExec(win32::WideToUtf8(cmd)) << "\nX-GNOME-Autostart-enabled=true\n";
    out.close();
    if (out && std::rename(tmp.c_str(), file.c_str()) == 0) return true;
  }
  ::unlink(tmp.c_str());
  return false;
}

// The Run value `name` as the store holds it, for putting its entry back.
const Value* FindValue(const Key* k, const std::wstring& name) {
  if (k == nullptr) return nullptr;
  for (const auto& v : k->values) {
    if (Same(v.name, name)) return &v;
  }
  return nullptr;
}

}  // namespace

LONG RegOpenKeyExW(HKEY parent, LPCWSTR subKey, DWORD, REGSAM access, PHKEY result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(g_mutex);
  std::wstring base;
  REGSAM baseAccess = 0;
  if (!Resolve(parent, &base, &baseAccess)) return ERROR_INVALID_HANDLE;
  const std::wstring path = Join(base, subKey ? subKey : L"");
  const std::string dir = win32::UserConfigDir();
  if (dir.empty()) return ERROR_ACCESS_DENIED;
  if (access & KEY_SET_VALUE) {
    if (::access(dir.c_str(), W_OK) != 0) return ERROR_ACCESS_DENIED;
  }
  std::vector<Key> keys;
  if (!Load(dir, &keys)) return ERROR_ACCESS_DENIED;
  if (!IsRunKey(path) && !path.empty() && Find(keys, path) == nullptr) return ERROR_FILE_NOT_FOUND;
  *result = NewHandle(path, access);
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY parent, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM access, void*, PHKEY result,
                     LPDWORD disposition) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(g_mutex);
  std::wstring base;
  REGSAM baseAccess = 0;
  if (!Resolve(parent, &base, &baseAccess)) return ERROR_INVALID_HANDLE;
  const std::wstring path = Join(base, subKey ? subKey : L"");
  const std::string dir = win32::UserConfigDir();
  if (dir.empty()) return ERROR_ACCESS_DENIED;
  std::vector<Key> keys;
  if (!Load(dir, &keys)) return ERROR_ACCESS_DENIED;
  DWORD disp = REG_OPENED_EXISTING_KEY;
  if (!path.empty() && Find(keys, path) == nullptr) {
    keys.push_back({path, {}});
    if (!Save(dir, keys)) return ERROR_ACCESS_DENIED;
    disp = IsRunKey(path) ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  }
  if (disposition) *disposition = disp;
  *result = NewHandle(path, access);
  return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD cbData) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::wstring path;
  REGSAM access = 0;
  if (!Resolve(key, &path, &access)) return ERROR_INVALID_HANDLE;
  const std::string dir = win32::UserConfigDir();
  if (dir.empty()) return ERROR_ACCESS_DENIED;
  std::vector<Key> keys;
  if (!Load(dir, &keys)) return ERROR_ACCESS_DENIED;
  Key* k = Find(keys, path);
  if (k == nullptr) return ERROR_FILE_NOT_FOUND;
  const std::wstring want = name ? name : L"";
  for (const auto& v : k->values) {
    if (!Same(v.name, want)) continue;
    if (type) *type = v.type;
    if (data == nullptr) {
      if (cbData) *cbData = static_cast<DWORD>(v.data.size());
      return ERROR_SUCCESS;
    }
    if (cbData == nullptr) return ERROR_INVALID_PARAMETER;
    if (*cbData < v.data.size()) {
      *cbData = static_cast<DWORD>(v.data.size());
      return ERROR_MORE_DATA;
    }
    if (!v.data.empty()) std::memcpy(data, v.data.data(), v.data.size());  // an empty value may have no buffer
    *cbData = static_cast<DWORD>(v.data.size());
    return ERROR_SUCCESS;
  }
  return ERROR_FILE_NOT_FOUND;
}

LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD cbData) {
  if (data == nullptr && cbData != 0) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(g_mutex);
  std::wstring path;
  REGSAM access = 0;
  if (!Resolve(key, &path, &access)) return ERROR_INVALID_HANDLE;
  if (!(access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  const std::string dir = win32::UserConfigDir();
  if (dir.empty()) return ERROR_ACCESS_DENIED;
  std::vector<Key> keys;
  if (!Load(dir, &keys)) return ERROR_ACCESS_DENIED;
  Key* k = Find(keys, path);
  if (k == nullptr) {
    keys.push_back({path, {}});
    k = &keys.back();
  }
  Value nv{name ? name : L"", type, std::vector<BYTE>(data, data + cbData)};
  // A Run value is only as good as its desktop entry: the entry goes first, and a value whose
  // entry cannot be written is not stored.
  const bool run = IsRunKey(path);
  std::optional<Value> old;
  if (const Value* before = FindValue(k, nv.name)) old = *before;
  if (run && !MirrorAutostart(nv.name, &nv)) {
    MirrorAutostart(nv.name, old ? &*old : nullptr);
    return ERROR_WRITE_FAULT;
  }
  bool replaced = false;
  for (auto& v : k->values) {
    if (Same(v.name, nv.name)) {
      v = nv;
      replaced = true;
    }
  }
  if (!replaced) k->values.push_back(nv);
  if (!Save(dir, keys)) {
    if (run) MirrorAutostart(nv.name, old ? &*old : nullptr);
    return ERROR_ACCESS_DENIED;
  }
  return ERROR_SUCCESS;
}

LONG RegDeleteValueW(HKEY key, LPCWSTR name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::wstring path;
  REGSAM access = 0;
  if (!Resolve(key, &path, &access)) return ERROR_INVALID_HANDLE;
  if (!(access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  const std::string dir = win32::UserConfigDir();
  if (dir.empty()) return ERROR_ACCESS_DENIED;
  std::vector<Key> keys;
  if (!Load(dir, &keys)) return ERROR_ACCESS_DENIED;
  Key* k = Find(keys, path);
  const std::wstring want = name ? name : L"";
  if (k == nullptr) return ERROR_FILE_NOT_FOUND;
  for (auto it = k->values.begin(); it != k->values.end(); ++it) {
    if (Same(it->name, want)) {
      const Value old = *it;
      const bool run = IsRunKey(path);
      // The entry goes first: a value whose entry stays would still start the program.
      if (run && !MirrorAutostart(want, nullptr)) return ERROR_WRITE_FAULT;
      k->values.erase(it);
      if (!Save(dir, keys)) {
        if (run) MirrorAutostart(want, &old);
        return ERROR_ACCESS_DENIED;
      }
      return ERROR_SUCCESS;
    }
  }
  return ERROR_FILE_NOT_FOUND;
}

LONG RegCloseKey(HKEY key) {
  if (key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_open.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
