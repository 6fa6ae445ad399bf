#include "login/onlineuser/LoginPlatform.h"

#include <filesystem>
#include <mutex>

#include "CommonTools/Log.h"
#include "login/onlineuser/LoginSession.h"
#include "login/protocol/Http.h"
#include "login/tunables/Tunables.h"
#include "platform/win32/library.h"
#include "platform/win32/message.h"
#include "platform/win32/module.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/systime.h"
#include "platform/win32/text.h"
#include "platform/win32/timer.h"
#include "platform/win32/window.h"

namespace login {
namespace {

constexpr UINT_PTR kTimerId = 1;  // Timer1
constexpr int kLogLevel = CommonTools::kLogInfo;

std::wstring TimerClassName(const BuildFlavor& flavor) {
  return win32::Utf8ToWide(flavor.logName) + L"TimerForm";
}

// The hidden window's procedure: its timer ticks run the token check on the owning thread.
LRESULT TimerFormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_TIMER && wParam == kTimerId) {
    // A tick that falls while a request of this thread waits (a sign-in in progress) is left
    // out: that request is changing what the tick would check. The next one comes a minute on.
    if (RequestInFlight()) return 0;
    const auto* flavor = reinterpret_cast<const BuildFlavor*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (flavor != nullptr) LoginSession(CurrentLoginBase(), *flavor, SystemPlatform(*flavor)).OnTimerTick();
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class SystemLoginPlatform : public LoginPlatform {
 public:
  explicit SystemLoginPlatform(const BuildFlavor& flavor) : flavor_(flavor) {}

  void Broadcast(const char* message) override {
    const UINT id = RegisterWindowMessageA(message);
    DWORD recipients = BSM_APPLICATIONS;
    if (id != 0) BroadcastSystemMessage(BSF_POSTMESSAGE, &recipients, id, 0, 0);
  }

  void SetTokenTimer(LoginBase& base, bool enabled) override {
    if (base.timerWindow == nullptr || !IsWindow(base.timerWindow)) {
      base.timerWindow = CreateTimerForm();
      if (base.timerWindow == nullptr) {
        Log(3, "[TokenTimer]无法创建计时窗口");
        return;
      }
    }
    if (enabled) {
      SetTimer(base.timerWindow, kTimerId, tunables::kTokenTimerIntervalMs, nullptr);
    } else {
      KillTimer(base.timerWindow, kTimerId);
    }
  }

  SYSTEMTIME LocalTime() override {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return t;
  }

  void ShowMessage(const std::wstring& text) override { MessageBoxW(nullptr, text.c_str(), nullptr, MB_OK); }

  std::string LibraryFolder() override {
    HMODULE self = nullptr;
    wchar_t path[4096];
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&TimerFormProc), &self) ||
        GetModuleFileNameW(self, path, sizeof(path) / sizeof(path[0])) == 0) {
      return {};
    }
    return std::filesystem::path(win32::WideToUtf8(path)).parent_path().string();
  }

  void Log(int level, const std::string& line) override {
    std::call_once(logStarted_, [this] {
      const std::string folder = LibraryFolder();
      if (folder.empty()) return;
      std::error_code ec;
      std::filesystem::create_directories(folder + "/log", ec);
      log_.Init(flavor_.logName, kLogLevel, tunables::kLogSizeLimitBytes, folder + "/log");
    });
    log_.write(level, "%s\n", line.c_str());
  }

 private:
  HWND CreateTimerForm() {
    const std::wstring cls = TimerClassName(flavor_);
    WNDCLASSEXW existing;
    if (!GetClassInfoExW(nullptr, cls.c_str(), &existing)) {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = &TimerFormProc;
      wc.lpszClassName = cls.c_str();
      RegisterClassExW(&wc);  // a second thread may have been first: creation below decides
    }
    HWND hwnd = CreateWindowExW(0, cls.c_str(), L"TimerForm", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (hwnd != nullptr) SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&flavor_));
    return hwnd;
  }

  const BuildFlavor& flavor_;
  std::once_flag logStarted_;
  CommonTools::Log log_;
};

}  // namespace

LoginPlatform& SystemPlatform(const BuildFlavor& flavor) {
  static SystemLoginPlatform keyloft(kKeyloftFlavor);
  static SystemLoginPlatform keymere(kKeymereFlavor);
  return &flavor == &kKeymereFlavor ? static_cast<LoginPlatform&>(keymere) : keyloft;
}

LoginBase& CurrentLoginBase() {
  thread_local LoginBase base;
  return base;
}

}  // namespace login
