#include "app/core/Lifecycle.h"

#include <memory>
#include <mutex>

#include "CommonTools/Config.h"
#include "CommonTools/Log.h"
#include "CommonTools/LogHelper.h"
#include "CommonTools/Text.h"
#include "CommonTools/TimeText.h"
#include "platform/win32/crash.h"
#include "platform/win32/instance.h"
#include "platform/win32/message.h"
#include "platform/win32/module.h"
#include "platform/win32/shell.h"
#include "platform/win32/window.h"
#include "webapi/BasePlatform.h"
#include "webapi/OperationEvents.h"
#include "webapi/PlatformApi.h"
#include "webapi/Tunables.h"

namespace app {

namespace {

global_singleton& Session() { return boost::serialization::singleton<global_singleton>::get_mutable_instance(); }

std::mutex g_instanceMutex;
std::unique_ptr<win32::SingleInstance> g_instance;
std::string g_instanceFolder;

}  // namespace

bool IsAlreadyRunning() {
  std::lock_guard<std::mutex> lock(g_instanceMutex);
  if (g_instance && g_instance->held()) return false;
  g_instance = std::make_unique<win32::SingleInstance>("sentrella", g_instanceFolder);
  const auto result = g_instance->Acquire([] {
    // On the listener thread: the window is restored by its own thread.
    HWND main = FindWindowW(nullptr, kMainWindowTitle);
    if (main) win32::PostTask(main, [main] { RestoreOverWorkArea(main); });
  });
  return result == win32::SingleInstance::Result::AlreadyRunning;
}

void ReleaseInstance() {
  std::lock_guard<std::mutex> lock(g_instanceMutex);
  if (g_instance) g_instance->Release();
}

void SetInstanceFolderForTesting(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_instanceMutex);
  g_instance.reset();
  g_instanceFolder = folder;
}

void RestoreOverWorkArea(HWND hwnd) {
  if (!IsWindow(hwnd)) return;
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  ShowWindow(hwnd, SW_RESTORE);
  MoveWindow(hwnd, work.left, work.top, work.right - work.left, work.bottom - work.top, FALSE);
}

void InstallCrashReports() { win32::InstallCrashReporter("Sentrella"); }

int FlagOf(const std::wstring& value) { return !value.empty() && value != L"0" ? 1 : 0; }

void RecordStartValues() {
  CommonTools::WriteConfigValue(L"ZEPH_Sentrella", L"SoftUpdateTime", L"2022-02-28");
  global_singleton& s = Session();
  s.OutsideSchool = FlagOf(CommonTools::ReadConfigValue(L"LoginInfo", L"bIsOutSideSchool")) != 0;
  s.StartModule = 4;
  const std::wstring mode = CommonTools::ReadConfigValue(L"ZEPH_Sentrella", L"LoginMode");
  s.LoginMode = static_cast<int32_t>(std::wcstol(mode.c_str(), nullptr, 10));
}

void ReadPlayOptions() {
  global_singleton& s = Session();
  s.PlaySound = FlagOf(CommonTools::ReadConfigValue(L"LoginInfo", L"CamPlaySound"));
  s.FullScreenPlay = FlagOf(CommonTools::ReadConfigValue(L"LoginInfo", L"FullScreenPlayMode"));
}

void LogSignedInUser(const tagUSER_INFO& user) {
  const global_singleton& s = Session();
  const std::string text = "[基础平台地址:]\n" + s.BaseAddr.get() + "\n[数据库的地址:]\n" + s.ServerAddr.get() +
                           "\n[用户名:]\n" + user.UserName + "\n[用户身份:]\n" + s.IdentityCode.get() +
                           "\n[用户ID:]\n" + user.UserID + "\n";
  CommonTools::GetLog().write(CommonTools::kLogInfo, "%s", text.c_str());
}

void SendEndReports(const std::string& startTime) {
  SendOperationLog(webapi::events::kProgramEnd);
  // The logs of the last clicks and of the end go out before the program does, within a bound.
  FlushOperationLogs(webapi::kOperationLogFlushMs);
  const char* module = Session().StartModule == 1 ? "M10002" : "M10004";
  SendLoginMegToBigDate(module, startTime, CommonTools::FormatNow());
}

void ReleaseOnExit() {
  CommonTools::log_helper::instance().Stop();
  CommonTools::GetLog().Stop();
}

bool RestartProgram() {
  // The running executable: the program folder (SENTRELLA_PROGRAM_DIR) holds the settings and
  // logs, not necessarily the program itself.
  const std::string program = win32::ExecutablePath();
  return !program.empty() && win32::SpawnDetached({program}, {}, win32::SpawnOutput::kInherit);
}

}  // namespace app
