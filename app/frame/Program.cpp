#include "app/frame/Program.h"

#include <new>

#include "CommonTools/Log.h"
#include "CommonTools/SaveFolders.h"
#include "CommonTools/TimeText.h"
#include "app/core/Lifecycle.h"
#include "app/core/SignIn.h"
#include "app/core/Tunables.h"
#include "session/global_singleton.h"
#include "app/frame/MainFrameWnd.h"
#include "ui/windows/MessageBox.h"
#include "app/frame/SignInWindows.h"
#include "hosts/windows/SetAlarmEvents.h"
#include "platform/duilib/combo.h"
#include "platform/duilib/chooser.h"
#include "platform/duilib/msgbox.h"
#include "playback/alarm/AlarmVideo.h"
#include "webapi/HostRecords.h"
#include "ui/alarms/AlarmWindows.h"
#include "platform/win32/timer.h"

namespace app {

namespace {

constexpr DWORD kDialogStyle = 0x96C80000;

StageObserver& Observer() {
  static StageObserver observer;
  return observer;
}

void Notify(Stage stage, HWND window) {
  if (Observer()) Observer()(stage, window);
}

global_singleton& Session() { return boost::serialization::singleton<global_singleton>::get_mutable_instance(); }

// The sign-in roads' windows.
class WindowSignInUi : public SignInUi {
 public:
  int RunLoginWindow(tagUSER_INFO& info) override {
    CLoginWnd login(info);
    if (!login.Create(nullptr, L"哨望-登录", kDialogStyle, 0x100)) return 0;
    login.CenterWindow();
    Notify(Stage::kLoginWindow, login.GetHWND());
    return static_cast<int>(login.ShowModal());
  }
  int RunAddressWindow() override {
    CInputTZBaseAddrWndUI address;
    if (!address.Create(nullptr, L"InputTZBaseAddrWnd", kDialogStyle, 0x110)) return 0;
    address.CenterWindow();
    Notify(Stage::kAddressWindow, address.GetHWND());
    return static_cast<int>(address.ShowModal());
  }
  void ShowMessage(const std::wstring& text) override {
    CMessageBox box(0);
    box.Show(static_cast<HWND>(nullptr), text.c_str(), L"提示");
  }
};

bool SignInUser(tagUSER_INFO& user, const std::wstring& commandLine) {
  WindowSignInUi ui;
  if (!commandLine.empty()) {
    if (Login(user, commandLine, ui)) return true;
    win32::ClockSleep(tunables::kFailedStartWaitMs);
    return false;
  }
  if (!LoadBaseAddresses(ui)) return false;
  if (LoginFromLocalMachine_Sch(user, ui)) return true;
  CommonTools::GetLog().write(CommonTools::kLogError, "登陆失败！\n");
  return false;
}

void RunMainWindow(tagUSER_INFO& user) {
  const std::string startTime = CommonTools::FormatNow();
  // The main window's thread owns the map of recording hosts while the window lives.
  GiveRecorderHostMapToThisThread();
  CMainFrameWnd* main = new (std::nothrow) CMainFrameWnd(&user);
  if (!main) return;
  Session().MainFrame = main;
  // Made hidden and shown by its modal run once its start-up is done: the desktop never gets a
  // half-made main window (unpainted, or with the captions before the edition's).
  constexpr DWORD kMainStyle = 0x10CF0000;
  if (main->Create(nullptr, kMainWindowTitle, kMainStyle & ~WS_VISIBLE, 0x100)) {
    main->StartUp();
    main->CenterWindow();
    Notify(Stage::kMainWindow, main->GetHWND());
    main->ShowModal();
  }
  SendEndReports(startTime);
  CommonTools::GetLog().write(CommonTools::kLogInfo, "[程序运行结束时间]:%s\n", CommonTools::FormatNow().c_str());
  Session().MainFrame = nullptr;
  delete main;
  GiveRecorderHostMapToThisThread(false);
  ReleaseOnExit();
}

}  // namespace

void SetStageObserver(StageObserver observer) { Observer() = std::move(observer); }

void UseDesktopDialogs(const std::string& backend) {
  DuiLib::UseSkinnedMessageBoxes(backend == "sdl");
  DuiLib::UseSkinnedChoosers(backend == "sdl");
}

int SentrellaMain(const std::wstring& commandLine) {
  if (IsAlreadyRunning()) {
    // The logger is not running yet, so this entry goes nowhere: a second start leaves no trace.
    CommonTools::GetLog().write(CommonTools::kLogError, "哨望正在运行已退出，时间:%s\n", CommonTools::FormatNow().c_str());
    return 0;
  }
  InstallCrashReports();
  // The device alarm tab opens the recording hosts' alarm-event dialog and recorded video's alarm
  // recording player through its hooks.
  SetAlarmEventSettingsWindow(&OpenSetAlarmEvents);
  SetAlarmPlayerWindow(&RunAlarmVideo);
  DuiLib::CPaintManagerUI::SetInstance(nullptr);
  DuiLib::CPaintManagerUI::SetResourcePath((DuiLib::CPaintManagerUI::GetInstancePath() + L"skin").GetData());
  // Every combo box's drop list scrolls with the system-settings pop-up's scroll bar.
  DuiLib::CComboUI::SetDropScrollBarImages(L".\\Sentrasafeskin\\系统设置\\弹出框\\滚动条beijng.png",
                                           L".\\Sentrasafeskin\\系统设置\\弹出框\\滚动条原始.png");
  CommandLineText = commandLine;
  CommonTools::StartLogger();
  RecordStartValues();
  // Whichever road signs in, snapshots and downloads have a folder that exists.
  CommonTools::FillEmptySaveFolders();
  tagUSER_INFO user;
  InitUserInfo(user);
  if (SignInUser(user, commandLine)) {
    LogSignedInUser(user);
    ReadPlayOptions();
    RunMainWindow(user);
  }
  ClearUserInfo(user);
  return 0;
}

}  // namespace app
