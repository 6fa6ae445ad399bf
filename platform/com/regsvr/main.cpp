// sentrella-regsvr: registers in-process COM servers for the current user by calling their
// DllRegisterServer (or, with /u, DllUnregisterServer), as an installer does.
//
//   sentrella-regsvr [/u] library...
//
// Exit code 0 when every library was handled, 1 for a usage error, 2 when a library could
// not be loaded or lacks the entry point, 3 when its entry point reported a failure.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/win32/winerror.h"

int main(int argc, char** argv) {
  bool unregister = false;
  int first = 1;
  if (argc > 1 && (std::strcmp(argv[1], "/u") == 0 || std::strcmp(argv[1], "-u") == 0)) {
    unregister = true;
    first = 2;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: sentrella-regsvr [/u] library...\n");
    return 1;
  }
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  int rc = 0;
  for (int i = first; i < argc; ++i) {
    // The library records the path it was loaded from: load it by its absolute path.
    std::error_code ec;
    const std::string path = std::filesystem::absolute(argv[i], ec).string();
    void* lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
      std::fprintf(stderr, "sentrella-regsvr: cannot load %s: %s\n", argv[i], ::dlerror());
      rc = rc ? rc : 2;
      continue;
    }
    auto fn = reinterpret_cast<HRESULT (*)()>(::dlsym(lib, entry));
    if (fn == nullptr) {
      std::fprintf(stderr, "sentrella-regsvr: %s has no %s\n", argv[i], entry);
      rc = rc ? rc : 2;
    } else if (const HRESULT hr = fn(); FAILED(hr)) {
      std::fprintf(stderr, "sentrella-regsvr: %s of %s failed: 0x%08X\n", entry, argv[i], static_cast<unsigned>(hr));
      rc = rc ? rc : 3;
    } else {
      std::printf("%s: %s succeeded\n", argv[i], entry);
    }
    ::dlclose(lib);
  }
  return rc;
}
