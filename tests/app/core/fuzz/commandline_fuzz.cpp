// The command line the platform starts the program with and the user JSON of the login
// plug-in: both readers take text from outside the program.
#include <cstddef>
#include <cstdint>
#include <string>

#include "CommonTools/LogHelper.h"
#include "CommonTools/Text.h"
#include "app/core/CommandLine.h"
#include "app/core/LoginBackend.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Refused texts are logged; the log stays in memory here.
  static const bool quiet =
      (CommonTools::log_helper::instance().SetCaptureForTesting([](int, const std::string&) {}), true);
  (void)quiet;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::wstring line = CommonTools::StringToWString(text);
  app::CommandLineFields fields;
  const std::wstring stripped = app::StripScheme(line);
  if (app::SplitCommandLine(stripped, &fields)) {
    app::StartModuleOf(fields.module);
    app::ModuleIsRecorded(fields.module);
  }
  // The logged form never holds what stands before the first "$" after the scheme.
  const std::wstring logged = app::CommandLineForLog(line);
  if (logged.size() > line.size()) __builtin_trap();
  tagUSER_INFO info;
  EDU_ParseJsonData_UserInfo(text.c_str(), &info);
  UserJsonForLog(text);
  return 0;
}
