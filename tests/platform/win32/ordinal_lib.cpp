// A library bound by ordinal, for the module tests.
#include <cstddef>

#include "platform/win32/library.h"
#include "platform/win32/module.h"

namespace {

int Multiply(int a, int b) { return a * b; }
int Subtract(int a, int b) { return a - b; }

}  // namespace

extern "C" __attribute__((visibility("default"))) int Add(int a, int b) { return a + b; }

extern "C" __attribute__((visibility("default"))) const ORDINAL_EXPORT* Win32OrdinalExports(size_t* count) {
  static const ORDINAL_EXPORT table[] = {
      {1, "Add", reinterpret_cast<FARPROC>(&Add)},
      {7, "_Multiply@8", reinterpret_cast<FARPROC>(&Multiply)},
      {300, nullptr, reinterpret_cast<FARPROC>(&Subtract)},
  };
  *count = sizeof(table) / sizeof(table[0]);
  return table;
}

// The library's own file, found the way a library finds itself.
extern "C" __attribute__((visibility("default"))) const wchar_t* OwnPath() {
  static wchar_t path[4096];
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&OwnPath), &self) ||
      GetModuleFileNameW(self, path, 4096) == 0) {
    return L"";
  }
  return path;
}
