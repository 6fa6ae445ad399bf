#include "platform/win32/profile.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include <unistd.h>

#include "platform/win32/text.h"

namespace fs = std::filesystem;

namespace win32::profile {
namespace {

std::mutex g_mutex;  // one writer at a time per process; files are replaced atomically

std::wstring Trim(std::wstring_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == L' ' || s[b] == L'\t' || s[b] == L'\r')) ++b;
  while (e > b && (s[e - 1] == L' ' || s[e - 1] == L'\t' || s[e - 1] == L'\r')) --e;
  return std::wstring(s.substr(b, e - b));
}

std::string PathBytes(const std::wstring& file) { return WideToUtf8(file); }

std::vector<std::wstring> LoadLines(const std::wstring& file) {
  std::ifstream in(PathBytes(file), std::ios::binary);
  std::vector<std::wstring> lines;
  if (!in) return lines;
  std::stringstream ss;
  ss << in.rdbuf();
  std::string bytes = ss.str();
  if (bytes.size() >= 3 && std::memcmp(bytes.data(), "\xEF\xBB\xBF", 3) == 0) bytes.erase(0, 3);
  std::wstring text = Utf8ToWide(bytes);
  size_t start = 0;
  while (start <= text.size()) {
    size_t nl = text.find(L'\n', start);
    if (nl == std::wstring::npos) {
      if (start < text.size()) lines.push_back(text.substr(start));
      break;
    }
    std::wstring line = text.substr(start, nl - start);
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    lines.push_back(line);
    start = nl + 1;
  }
  return lines;
}

bool StoreLines(const std::wstring& file, const std::vector<std::wstring>& lines) {
  std::string out;
  for (const auto& l : lines) {
    out += WideToUtf8(l);
    out += "\r\n";
  }
  const std::string path = PathBytes(file);
  const std::string tmp = path + ".tmp." + std::to_string(::getpid());
  {
    std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
    if (!o) return false;
    o.write(out.data(), static_cast<std::streamsize>(out.size()));
    o.flush();
    if (!o) {
      o.close();
      std::remove(tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

bool IsSectionLine(const std::wstring& line, std::wstring* name) {
  std::wstring t = Trim(line);
  if (t.size() < 2 || t.front() != L'[') return false;
  size_t close = t.find(L']');
  if (close == std::wstring::npos) return false;
  if (name) *name = Trim(std::wstring_view(t).substr(1, close - 1));
  return true;
}

bool IsKeyLine(const std::wstring& line, std::wstring* key, std::wstring* value) {
  std::wstring t = Trim(line);
  if (t.empty() || t[0] == L';' || t[0] == L'#' || t[0] == L'[') return false;
  size_t eq = t.find(L'=');
  if (eq == std::wstring::npos) return false;
  if (key) *key = Trim(std::wstring_view(t).substr(0, eq));
  if (value) {
    std::wstring v = Trim(std::wstring_view(t).substr(eq + 1));
    // A value in matching double quotes is read without them, as the system's reader does.
    if (v.size() >= 2 && v.front() == L'"' && v.back() == L'"') v = v.substr(1, v.size() - 2);
    *value = v;
  }
  return true;
}

bool SameName(const std::wstring& a, const std::wstring& b) { return AsciiLower(a) == AsciiLower(b); }

// Index range [begin, end) of a section's body; begin == npos when the section is absent.
struct SectionRange {
  size_t header = std::wstring::npos;
  size_t end = 0;
};

SectionRange FindSection(const std::vector<std::wstring>& lines, const std::wstring& section) {
  SectionRange r;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::wstring name;
    if (!IsSectionLine(lines[i], &name)) continue;
    if (r.header != std::wstring::npos) {
      r.end = i;
      return r;
    }
    if (SameName(name, section)) r.header = i;
  }
  if (r.header != std::wstring::npos) r.end = lines.size();
  return r;
}

}  // namespace

std::optional<std::wstring> Read(const std::wstring& file, const std::wstring& section, const std::wstring& key) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto lines = LoadLines(file);
  SectionRange r = FindSection(lines, Trim(section));
  if (r.header == std::wstring::npos) return std::nullopt;
  for (size_t i = r.header + 1; i < r.end; ++i) {
    std::wstring k, v;
    if (IsKeyLine(lines[i], &k, &v) && SameName(k, Trim(key))) return v;
  }
  return std::nullopt;
}

std::vector<std::wstring> Keys(const std::wstring& file, const std::wstring& section) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto lines = LoadLines(file);
  std::vector<std::wstring> keys;
  SectionRange r = FindSection(lines, Trim(section));
  if (r.header == std::wstring::npos) return keys;
  for (size_t i = r.header + 1; i < r.end; ++i) {
    std::wstring k;
    if (IsKeyLine(lines[i], &k, nullptr)) keys.push_back(k);
  }
  return keys;
}

std::vector<std::wstring> Sections(const std::wstring& file) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<std::wstring> out;
  for (const auto& l : LoadLines(file)) {
    std::wstring name;
    if (IsSectionLine(l, &name)) out.push_back(name);
  }
  return out;
}

bool Write(const std::wstring& file, const std::wstring& sectionIn, const std::wstring* keyIn,
           const std::wstring* value) {
  const std::wstring section = Trim(sectionIn);
  if (section.empty()) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto lines = LoadLines(file);
  SectionRange r = FindSection(lines, section);

  if (keyIn == nullptr) {  // delete the section
    if (r.header == std::wstring::npos) return true;
    lines.erase(lines.begin() + static_cast<long>(r.header), lines.begin() + static_cast<long>(r.end));
    return StoreLines(file, lines);
  }
  const std::wstring key = Trim(*keyIn);
  if (key.empty() || key.find(L'=') != std::wstring::npos) return false;
  if (value && value->find_first_of(L"\r\n") != std::wstring::npos) return false;

  if (r.header == std::wstring::npos) {
    if (value == nullptr) return true;  // nothing to delete
    if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
    lines.push_back(L"[" + section + L"]");
    lines.push_back(key + L"=" + *value);
    return StoreLines(file, lines);
  }
  for (size_t i = r.header + 1; i < r.end; ++i) {
    std::wstring k;
    if (IsKeyLine(lines[i], &k, nullptr) && SameName(k, key)) {
      if (value == nullptr) {
        lines.erase(lines.begin() + static_cast<long>(i));
      } else {
        lines[i] = k + L"=" + *value;
      }
      return StoreLines(file, lines);
    }
  }
  if (value == nullptr) return true;
  // Append after the last non-blank line of the section.
  size_t at = r.end;
  while (at > r.header + 1 && Trim(lines[at - 1]).empty()) --at;
  lines.insert(lines.begin() + static_cast<long>(at), key + L"=" + *value);
  return StoreLines(file, lines);
}

}  // namespace win32::profile

namespace {

DWORD CopyOut(const std::wstring& s, LPWSTR buf, DWORD size) {
  if (buf == nullptr || size == 0) return 0;
  size_t n = s.size() < size - 1 ? s.size() : size - 1;
  std::wmemcpy(buf, s.data(), n);
  buf[n] = L'\0';
  return static_cast<DWORD>(n);
}

// Lists are NUL-separated and end with a second NUL.
DWORD CopyList(const std::vector<std::wstring>& items, LPWSTR buf, DWORD size) {
  if (buf == nullptr || size < 2) return 0;
  DWORD pos = 0;
  for (const auto& it : items) {
    if (pos + it.size() + 2 > size) break;
    std::wmemcpy(buf + pos, it.data(), it.size());
    pos += static_cast<DWORD>(it.size());
    buf[pos++] = L'\0';
  }
  buf[pos] = L'\0';
  return pos;
}

}  // namespace

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buf, DWORD size,
                               LPCWSTR file) {
  if (file == nullptr) return CopyOut(defaultValue ? defaultValue : L"", buf, size);
  if (section == nullptr) return CopyList(win32::profile::Sections(file), buf, size);
  if (key == nullptr) return CopyList(win32::profile::Keys(file, section), buf, size);
  auto v = win32::profile::Read(file, section, key);
  return CopyOut(v ? *v : std::wstring(defaultValue ? defaultValue : L""), buf, size);
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR file) {
  if (file == nullptr || section == nullptr || key == nullptr) return static_cast<UINT>(defaultValue);
  auto v = win32::profile::Read(file, section, key);
  if (!v || v->empty()) return static_cast<UINT>(defaultValue);
  return static_cast<UINT>(std::wcstol(v->c_str(), nullptr, 10));
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file) {
  if (section == nullptr || file == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::wstring k = key ? key : L"";
  std::wstring v = value ? value : L"";
  bool ok = win32::profile::Write(file, section, key ? &k : nullptr, value ? &v : nullptr);
  if (!ok) SetLastError(ERROR_ACCESS_DENIED);
  return ok ? TRUE : FALSE;
}
