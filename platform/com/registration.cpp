#include "platform/com/registration.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/win32/module.h"
#include "platform/win32/text.h"

namespace com {
namespace {

constexpr const char* kFileName = "com-classes";
constexpr const char* kHeader = "# In-process COM servers of this user: CLSID, ProgID, library, threading model, "
                                "type library, version\n";

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return fields;
}

bool ReadLine(const std::string& line, ServerRegistration* out) {
  if (line.empty() || line[0] == '#') return false;
  std::vector<std::string> f = SplitTabs(line);
  if (f.size() < 3) return false;
  ServerRegistration r;
  if (!GuidFromString(win32::Utf8ToWide(f[0]), &r.clsid)) return false;
  r.progId = win32::Utf8ToWide(f[1]);
  r.library = win32::Utf8ToWide(f[2]);
  if (r.progId.empty() || r.library.empty()) return false;
  r.threadingModel = f.size() > 3 ? win32::Utf8ToWide(f[3]) : std::wstring();
  if (f.size() > 4 && !f[4].empty() && !GuidFromString(win32::Utf8ToWide(f[4]), &r.typeLib)) r.typeLib = IID_NULL;
  r.typeLibVersion = f.size() > 5 ? win32::Utf8ToWide(f[5]) : std::wstring();
  *out = std::move(r);
  return true;
}

std::string WriteLine(const ServerRegistration& r) {
  std::string line = win32::WideToUtf8(GuidToString(r.clsid));
  line += '\t' + win32::WideToUtf8(r.progId);
  line += '\t' + win32::WideToUtf8(r.library);
  line += '\t' + win32::WideToUtf8(r.threadingModel);
  line += '\t' + (r.typeLib == IID_NULL ? std::string() : win32::WideToUtf8(GuidToString(r.typeLib)));
  line += '\t' + win32::WideToUtf8(r.typeLibVersion);
  return line + '\n';
}

bool Storable(const std::wstring& text) { return text.find_first_of(L"\t\r\n") == std::wstring::npos; }

std::vector<ServerRegistration> ReadFile(const std::string& path) {
  std::vector<ServerRegistration> out;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    ServerRegistration r;
    if (ReadLine(line, &r)) out.push_back(std::move(r));
  }
  return out;
}

// Writes the records to a fresh file and moves it over the old one, so readers always see a
// whole file.
bool WriteFile(const std::string& path, const std::vector<ServerRegistration>& entries) {
  const std::string temp = path + ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << kHeader;
    for (const ServerRegistration& r : entries) out << WriteLine(r);
    out.flush();
    if (!out) return false;
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

// Serialises changes between processes (and threads) of the same user.
class FileLock {
 public:
  explicit FileLock(const std::string& path) : fd_(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

template <class Change>
HRESULT Update(Change change) {
  const std::string path = ServerRegistrationFile();
  if (path.empty()) return SELFREG_E_CLASS;
  FileLock lock(path);
  if (!lock.ok()) return SELFREG_E_CLASS;
  std::vector<ServerRegistration> entries = ReadFile(path);
  const HRESULT hr = change(entries);
  if (hr == S_OK && !WriteFile(path, entries)) return SELFREG_E_CLASS;
  return hr;
}

class Resolver : public ClassResolver {
 public:
  bool FindProgId(std::wstring_view progId, CLSID* clsid) override {
    const std::wstring key = win32::AsciiLower(progId);
    for (const ServerRegistration& r : RegisteredServers()) {
      if (win32::AsciiLower(r.progId) == key) {
        *clsid = r.clsid;
        return true;
      }
    }
    return false;
  }

  HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** object) override {
    std::wstring library;
    for (const ServerRegistration& r : RegisteredServers()) {
      if (r.clsid == clsid) library = r.library;
    }
    if (library.empty()) return REGDB_E_CLASSNOTREG;
    // Loading runs the library's initialisers, which may use the runtime: no lock is held.
    void* handle = ::dlopen(win32::WideToUtf8(library).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    {
      // One reference per library is kept for the rest of the process; later loads give theirs back.
      std::lock_guard<std::mutex> lock(mutex_);
      if (!loaded_.emplace(library, handle).second) ::dlclose(handle);
    }
    auto entry = reinterpret_cast<LPFNGETCLASSOBJECT>(::dlsym(handle, "DllGetClassObject"));
    if (entry == nullptr) return CO_E_ERRORINDLL;
    return entry(clsid, riid, object);
  }

 private:
  std::mutex mutex_;
  std::map<std::wstring, void*> loaded_;
};

}  // namespace

std::string ServerRegistrationFile() {
  const std::string dir = win32::UserConfigDir();
  return dir.empty() ? std::string() : dir + "/" + kFileName;
}

HRESULT RegisterServer(const ServerRegistration& entry) {
  if (entry.progId.empty() || entry.library.empty() || entry.library[0] != L'/' || !Storable(entry.progId) ||
      !Storable(entry.library) || !Storable(entry.threadingModel) || !Storable(entry.typeLibVersion)) {
    return SELFREG_E_CLASS;
  }
  const std::wstring key = win32::AsciiLower(entry.progId);
  return Update([&](std::vector<ServerRegistration>& entries) {
    std::vector<ServerRegistration> kept;
    for (ServerRegistration& r : entries) {
      if (r.clsid != entry.clsid && win32::AsciiLower(r.progId) != key) kept.push_back(std::move(r));
    }
    kept.push_back(entry);
    entries = std::move(kept);
    return S_OK;
  });
}

HRESULT UnregisterServer(REFCLSID clsid) {
  return Update([&](std::vector<ServerRegistration>& entries) {
    const size_t before = entries.size();
    std::vector<ServerRegistration> kept;
    for (ServerRegistration& r : entries) {
      if (r.clsid != clsid) kept.push_back(std::move(r));
    }
    entries = std::move(kept);
    return entries.size() == before ? S_FALSE : S_OK;
  });
}

std::vector<ServerRegistration> RegisteredServers() {
  const std::string path = ServerRegistrationFile();
  return path.empty() ? std::vector<ServerRegistration>() : ReadFile(path);
}

std::shared_ptr<ClassResolver> RegisteredServersResolver() {
  static const std::shared_ptr<ClassResolver> resolver = std::make_shared<Resolver>();
  return resolver;
}

}  // namespace com
