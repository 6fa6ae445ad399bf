// The Dahua network SDK as the program binds it: the library loaded once for the process and
// its functions looked up by ordinal, as the vendor's import library binds them.
#pragma once

#include "platform/win32/library.h"

namespace CommonTools {

// The loaded library, or null when it cannot be loaded (the loader's reason is logged once).
// It stays loaded until the process ends.
HMODULE DahuaSdkLibrary();

// The function of that ordinal cast to its type (the `*_Fn` types of dhnetsdk.h), or null when
// the library or the ordinal is missing.
template <class Fn>
Fn DahuaSdkFunction(int ordinal) {
  HMODULE library = DahuaSdkLibrary();
  return library ? reinterpret_cast<Fn>(GetProcAddress(library, MAKEINTRESOURCEA(ordinal))) : nullptr;
}

}  // namespace CommonTools
