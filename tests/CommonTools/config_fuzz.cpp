// Fuzz target for "Config.ini": the input is the file as found beside the program. Every
// section and key in it is read, then one value is written, which must read back as written
// (or be refused), while the file's other text is kept.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "CommonTools/Config.h"
#include "platform/win32/module.h"
#include "platform/win32/profile.h"
#include "platform/win32/text.h"

namespace {

std::string g_dir;

void RemoveDir() {
  std::error_code ec;
  std::filesystem::remove_all(g_dir, ec);
}

bool Setup() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "sentrella-fuzz-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
  g_dir = tmpl;
  std::atexit(RemoveDir);
  win32::SetProgramDirForTesting(win32::Utf8ToWide(g_dir));
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Setup();
  (void)ready;
  if (size > 100000) return 0;
  const std::wstring file = CommonTools::ConfigFilePath();
  {
    std::ofstream out(win32::WideToUtf8(file), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  for (const std::wstring& section : win32::profile::Sections(file)) {
    for (const std::wstring& key : win32::profile::Keys(file, section)) {
      CommonTools::ReadConfigValue(section, key);
    }
  }
  // The last line of the input is the value written: any text, blanks and quotes included.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t cut = text.find_last_of('\n');
  const std::wstring value = win32::Utf8ToWide(cut == std::string::npos ? text : text.substr(cut + 1));
  const std::wstring before = CommonTools::ReadConfigValue(L"Other", L"Kept");
  if (CommonTools::WriteConfigValue(L"Login", L"UserId", value)) {
    if (CommonTools::ReadConfigValue(L"Login", L"UserId") != value) std::abort();
    if (CommonTools::ReadConfigValue(L"Other", L"Kept") != before) std::abort();
  }
  return 0;
}
