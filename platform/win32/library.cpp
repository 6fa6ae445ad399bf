#include "platform/win32/library.h"

#include <cstring>
#include <map>
#include <mutex>

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win32/module.h"
#include "platform/win32/text.h"

namespace win32 {
namespace {

std::mutex g_mutex;
// Handles this layer gave out, with the number of loads each still owes a FreeLibrary.
std::map<void*, unsigned> g_handles;
thread_local std::string g_lastError;

void* ProgramHandle() {
  static void* const handle = ::dlopen(nullptr, RTLD_NOW);
  return handle;
}

void Remember(void* handle, bool counted) {
  std::lock_guard<std::mutex> lock(g_mutex);
  unsigned& refs = g_handles[handle];
  if (counted) ++refs;
}

bool Known(void* handle) {
  if (handle == nullptr) return false;
  if (handle == ProgramHandle()) return true;
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_handles.count(handle) != 0;
}

link_map* LinkMapOf(void* handle) {
  link_map* map = nullptr;
  return ::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 ? map : nullptr;
}

// dlsym on a handle also searches the libraries it depends on; a module's exports are only
// its own.
void* OwnSymbol(void* handle, const char* name) {
  void* sym = ::dlsym(handle, name);
  if (sym == nullptr) return nullptr;
  Dl_info info{};
  link_map* owner = nullptr;
  if (::dladdr1(sym, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0) return nullptr;
  return owner != nullptr && owner == LinkMapOf(handle) ? sym : nullptr;
}

const ORDINAL_EXPORT* OrdinalTable(void* handle, size_t* count) {
  *count = 0;
  auto fn = reinterpret_cast<ORDINAL_EXPORT_TABLE_FN>(OwnSymbol(handle, WIN32_ORDINAL_TABLE_SYMBOL));
  if (fn == nullptr) return nullptr;
  const ORDINAL_EXPORT* table = fn(count);
  if (table == nullptr) *count = 0;
  return table;
}

std::string ProgramFolder() {
  std::string path = WideToUtf8(ProgramPath());
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

HMODULE Load(std::string file) {
  if (file.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    g_lastError = "empty library name";
    return nullptr;
  }
  if (file.find('/') == std::string::npos) {
    const std::string beside = ProgramFolder() + "/" + file;
    struct stat st {};
    if (::stat(beside.c_str(), &st) == 0 && S_ISREG(st.st_mode)) file = beside;
  } else if (file[0] != '/') {
    // Keep the file name absolute, so the module's path stays right if the folder changes.
    char cwd[4096];
    if (::getcwd(cwd, sizeof(cwd)) != nullptr) file = std::string(cwd) + "/" + file;
  }
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    g_lastError = why ? why : "cannot load " + file;
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  Remember(handle, true);
  return static_cast<HMODULE>(handle);
}

}  // namespace

bool ModuleFilePath(HMODULE module, std::wstring* path) {
  void* handle = module;
  if (!Known(handle)) return false;
  link_map* map = LinkMapOf(handle);
  if (map == nullptr) return false;
  if (map->l_name == nullptr || map->l_name[0] == '\0') {
    *path = ProgramPath();
  } else {
    *path = Utf8ToWide(map->l_name);
  }
  return true;
}

std::string LastLibraryError() { return g_lastError; }

}  // namespace win32

HMODULE LoadLibraryW(LPCWSTR file) { return win32::Load(file ? win32::WideToUtf8(file) : std::string()); }

HMODULE LoadLibraryA(LPCSTR file) { return win32::Load(file ? std::string(file) : std::string()); }

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  void* handle = module;
  if (!win32::Known(handle) || procName == nullptr) {
    SetLastError(win32::Known(handle) ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  size_t count = 0;
  if (IS_INTRESOURCE(procName)) {
    const WORD ordinal = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(procName));
    const ORDINAL_EXPORT* table = win32::OrdinalTable(handle, &count);
    for (size_t i = 0; i < count; ++i) {
      if (table[i].ordinal == ordinal && ordinal != 0) return table[i].function;
    }
  } else {
    if (void* sym = win32::OwnSymbol(handle, procName)) return reinterpret_cast<FARPROC>(sym);
    const ORDINAL_EXPORT* table = win32::OrdinalTable(handle, &count);
    for (size_t i = 0; i < count; ++i) {
      if (table[i].name != nullptr && std::strcmp(table[i].name, procName) == 0) return table[i].function;
    }
  }
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
  void* handle = module;
  {
    std::lock_guard<std::mutex> lock(win32::g_mutex);
    auto it = win32::g_handles.find(handle);
    if (it == win32::g_handles.end() || it->second == 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (--it->second == 0) win32::g_handles.erase(it);
  }
  ::dlclose(handle);
  return TRUE;
}

HMODULE GetModuleHandleW(LPCWSTR name) {
  if (name == nullptr) return static_cast<HMODULE>(win32::ProgramHandle());
  const std::string file = win32::WideToUtf8(name);
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  ::dlclose(handle);  // only looked up: the library stays as loaded as it was
  win32::Remember(handle, false);
  return static_cast<HMODULE>(handle);
}

BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* module) {
  if (module == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *module = nullptr;
  const bool counted = (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) == 0;
  void* handle = nullptr;
  if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
    Dl_info info{};
    link_map* owner = nullptr;
    if (::dladdr1(reinterpret_cast<const void*>(name), &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) ==
            0 ||
        owner == nullptr) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return FALSE;
    }
    if (owner->l_name == nullptr || owner->l_name[0] == '\0') {
      *module = static_cast<HMODULE>(win32::ProgramHandle());
      return TRUE;
    }
    handle = ::dlopen(owner->l_name, RTLD_NOW | RTLD_NOLOAD);
  } else if (name == nullptr) {
    *module = static_cast<HMODULE>(win32::ProgramHandle());
    return TRUE;
  } else {
    handle = ::dlopen(win32::WideToUtf8(name).c_str(), RTLD_NOW | RTLD_NOLOAD);
  }
  if (handle == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  if (!counted) ::dlclose(handle);
  win32::Remember(handle, counted);
  *module = static_cast<HMODULE>(handle);
  return TRUE;
}
