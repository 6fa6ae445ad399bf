#include "startclient/launch/PortavoLaunch.h"

#include <filesystem>

#include "platform/win32/module.h"
#include "platform/win32/shell.h"
#include "platform/win32/text.h"

std::wstring PortavoPath() {
  const std::wstring program = win32::ProgramPath();
  const size_t slash = program.rfind(L'/');
  return (slash == std::wstring::npos ? std::wstring(L".") : program.substr(0, slash)) + L"/portavo";
}

bool LaunchPortavo(const std::wstring& path, const std::string& parameters) {
  std::error_code ec;
  // An absolute path: a bare name would make the starter search PATH for some other program.
  const std::filesystem::path file = std::filesystem::absolute(win32::WideToUtf8(path), ec);
  if (ec || !std::filesystem::is_regular_file(file, ec)) return false;
  return win32::SpawnDetached({file.string(), parameters});
}

bool LaunchPortavo(const std::string& parameters) { return LaunchPortavo(PortavoPath(), parameters); }
