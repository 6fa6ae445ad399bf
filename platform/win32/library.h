// Loading libraries at run time and binding their functions, by name or by ordinal.
//
// Ordinals. ELF has no export ordinals, so a library that is bound by ordinal lists its
// exports in a table and exports one well-known function that returns it:
//
//   extern "C" __attribute__((visibility("default")))
//   const ORDINAL_EXPORT* Win32OrdinalExports(size_t* count) {
//     static const ORDINAL_EXPORT table[] = {
//         {1, "KqPSDK_Init", reinterpret_cast<FARPROC>(&KqPSDK_Init)},
//         {2, "_KqPSDK_Chn_BackKeyFrame@4", reinterpret_cast<FARPROC>(&KqPSDK_Chn_BackKeyFrame)},
//     };
//     *count = sizeof(table) / sizeof(table[0]);
//     return table;
//   }
//
// GetProcAddress(h, MAKEINTRESOURCEA(n)) returns the function of ordinal n from that table.
// A name that the library does not export as a symbol (a decorated name such as the one
// above, which ELF cannot carry) is also looked up among the table's names. Ordinals are
// 1..65535 and unique within a table; the table lives as long as the library is loaded.
// Only the library's own table counts, never one of a library it depends on.
#pragma once

#include <cstddef>
#include <string>

#include "platform/win32/types.h"

// Bound functions are cast to their real type before the call. A function type without
// parameters or result is the one compilers accept casting from and to without a warning.
using FARPROC = void (*)();

struct ORDINAL_EXPORT {
  WORD ordinal;
  const char* name;  // may be nullptr for an entry bound only by ordinal
  FARPROC function;
};
using ORDINAL_EXPORT_TABLE_FN = const ORDINAL_EXPORT* (*)(size_t* count);
#define WIN32_ORDINAL_TABLE_SYMBOL "Win32OrdinalExports"

#ifndef MAKEINTRESOURCEA
#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#endif
#ifndef IS_INTRESOURCE
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)
#endif

constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_PIN = 0x1;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x2;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x4;

// A name without "/" is looked for beside the program first, then where the dynamic
// loader looks. nullptr with GetLastError() == ERROR_MOD_NOT_FOUND when it cannot be loaded
// (win32::LastLibraryError() has the loader's reason).
HMODULE LoadLibraryW(LPCWSTR file);
HMODULE LoadLibraryA(LPCSTR file);
// A name, or an ordinal made with MAKEINTRESOURCEA. nullptr with ERROR_PROC_NOT_FOUND
// when the module has no such export.
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
// Each successful LoadLibrary needs one FreeLibrary; the last one unloads the library.
BOOL FreeLibrary(HMODULE module);
// nullptr names the program; otherwise an already loaded library by file name or path
// (nothing is loaded). The handle needs no FreeLibrary.
HMODULE GetModuleHandleW(LPCWSTR name);
// With GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, `name` is an address inside the module
// wanted (how a library finds its own file). Without UNCHANGED_REFCOUNT the handle counts as
// a LoadLibrary and needs a FreeLibrary.
BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* module);

namespace win32 {

// The file of a module handle (the program's path for the program's handle). False for a
// handle that no call of this layer gave out.
bool ModuleFilePath(HMODULE module, std::wstring* path);

// The dynamic loader's message for the last failed LoadLibrary of this thread.
std::string LastLibraryError();

}  // namespace win32
