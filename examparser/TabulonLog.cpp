#include "examparser/TabulonLog.h"

#include <cstdarg>
#include <filesystem>
#include <mutex>

#include "CommonTools/Config.h"
#include "CommonTools/Log.h"
#include "CommonTools/Text.h"

namespace tabulon {
namespace {

constexpr const char* kName = "TabulonParseDll";
constexpr int kLevel = CommonTools::kLogDebug;
constexpr int kSizeLimit = 104857600;

// Destroyed when the process ends or the plug-in is unloaded; stopping writes out what is queued.
CommonTools::Log& PluginLog() {
  static CommonTools::Log log;
  return log;
}

}  // namespace

void StartLogOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    const std::string folder = CommonTools::CStringToString(CommonTools::GetModuleDir());
    const std::string logFolder = folder + "/log";
    std::error_code ec;
    std::filesystem::create_directories(logFolder, ec);
    if (PluginLog().Init(kName, kLevel, kSizeLimit, logFolder)) {
      PluginLog().write(kLogInfo, "log path dir is: %s\n", folder.c_str());
    }
  });
}

int LogWrite(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int rc = PluginLog().vwrite(level, format, args);
  va_end(args);
  return rc;
}

void SetLogCaptureForTesting(std::function<void(int, const std::string&)> capture) {
  PluginLog().SetCaptureForTesting(std::move(capture));
}

void StopLogForTesting() { PluginLog().Stop(); }

}  // namespace tabulon
