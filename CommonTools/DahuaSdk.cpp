#include "CommonTools/DahuaSdk.h"

#include "CommonTools/Log.h"

namespace CommonTools {

HMODULE DahuaSdkLibrary() {
  static const HMODULE library = [] {
    HMODULE loaded = LoadLibraryW(L"libdhnetsdk.so");
    if (!loaded) {
      GetLog().write(kLogError, "[InitDahuaSdk]大华SDK加载失败:%s\n", win32::LastLibraryError().c_str());
    }
    return loaded;
  }();
  return library;
}

}  // namespace CommonTools
