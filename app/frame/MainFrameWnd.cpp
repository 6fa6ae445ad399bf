#include "app/frame/MainFrameWnd.h"

#include <filesystem>
#include <functional>
#include <thread>

#include "CommonTools/Config.h"
#include "CommonTools/Log.h"
#include "CommonTools/LogCommon.h"
#include "CommonTools/Text.h"
#include "CommonTools/TimeText.h"
#include "app/core/Lifecycle.h"
#include "app/core/LoginBackend.h"
#include "app/core/Tunables.h"
#include "ui/windows/MessageBox.h"
#include "ui/windows/SmallWindows.h"
#include "hosts/RecorderHosts.h"
#include "ui/forms/LoadingWork.h"
#include "webapi/BasePlatform.h"
#include "webapi/OperationEvents.h"
#include "webapi/PlatformApi.h"
#include "webapi/Tunables.h"

using namespace DuiLib;

namespace {

global_singleton& Session() { return boost::serialization::singleton<global_singleton>::get_mutable_instance(); }

constexpr DWORD kPageStyle = 0x56000000;  // WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN
constexpr DWORD kPopupStyle = 0x90880000;  // WS_POPUP | WS_VISIBLE | WS_BORDER | WS_SYSMENU
constexpr DWORD kDialogStyle = 0x96C80000;

bool FileExists(const std::wstring& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(std::filesystem::path(path), ec);
}

std::wstring ImageFile(const std::wstring& path, const wchar_t* dest = nullptr) {
  std::wstring image = L"file='" + path + L"'";
  if (dest) image += std::wstring(L" dest='") + dest + L"'";
  return image;
}

}  // namespace

CMainFrameWnd::CMainFrameWnd(tagUSER_INFO* user) : m_user(user) {}

CMainFrameWnd::~CMainFrameWnd() {
  CurrentMainWindowPages() = MainWindowPages();
  delete m_monitorPage;
  delete m_replayPage;
  delete m_settingsPage;
  delete TopWindowInstance;
  TopWindowInstance = nullptr;
  // The transition window is owned by ours: its native window may already be gone with ours, and
  // the object goes either way, so a main window made later makes a new one.
  delete TransitionWindowInstance;
  TransitionWindowInstance = nullptr;
}

void CMainFrameWnd::InitWindow() {
  RECT work{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, work.right, work.bottom, SWP_FRAMECHANGED);
  PageRect = work;
  PageRect.top += 79;
  app::TakeCpuSample(&m_cpu);
  ::SetTimer(m_hWnd, app::tunables::kClockTimerId, app::tunables::kClockPeriodMs, nullptr);
  ::SetTimer(m_hWnd, app::tunables::kTokenTimerId, app::tunables::kTokenCheckPeriodMs, nullptr);
  CreateMonitorPage();
  ShowUser();
  if (!FeedbackWindow) {
    FeedbackWindow = new PhotoFeedBackWindow;  // lives to the end of the process
    FeedbackWindow->Create(::GetDesktopWindow(), L"MyFeedBackWnd", kPopupStyle, 0);
    FeedbackWindow->ShowWindow(false, false);
  }
}

void CMainFrameWnd::CreateMonitorPage() {
  if (m_monitorPage) return;
  m_monitorPage = new CLoadingMonitorCameraWnd;
  m_monitorPage->m_rcPage = PageRect;
  m_monitorPage->Create(m_hWnd, L"岚盾", kPageStyle, 0x100);
  CurrentMainWindowPages().Monitor = m_monitorPage;
}

void CMainFrameWnd::StartUp() {
  ::SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, PageRect.right, PageRect.bottom, SWP_FRAMECHANGED);
  if (m_monitorPage) m_monitorPage->ReloadMonitorGroups();
  if (!TransitionWindowInstance) {
    // Owned by the main window but not its child: it must show while the main window is hidden
    // around a full screen.
    TransitionWindowInstance = new CFullScreenTransitionWnd;
    TransitionWindowInstance->Create(m_hWnd, L"TransitionWindow", WS_POPUP, 0);
  }
  LoadRecordingHosts();
  ApplyTabRights();
  CommonTools::GetLog().write(CommonTools::kLogInfo, "[创建岚盾时间]:%s\n", CommonTools::FormatNow().c_str());
  SendOperationLog(webapi::events::kProgramStart);

  CControlUI* playback = m_PaintManager.FindControl(L"tabVideoPlayBack");
  CControlUI* settings = m_PaintManager.FindControl(L"tabSystemManager");
  CControlUI* dividing = m_PaintManager.FindControl(L"control_DividingLine");
  CControlUI* column = m_PaintManager.FindControl(L"lab_ColumnLine");
  CControlUI* labDividing = m_PaintManager.FindControl(L"lab_DividingLine");
  CControlUI* qr = m_PaintManager.FindControl(L"btn_qr_code");
  CanteenServerAddr = GetSubSystemInfo(kSysCanteen);
  if (!CanteenServerAddr.empty()) LoadCanteenPhotos();
  if (playback && settings && dividing && column && labDividing && qr) {
    playback->SetText(L"食堂录像");
    settings->SetText(L"食堂管理");
    dividing->SetVisible(true);
    column->SetVisible(false);
    labDividing->SetVisible(false);
    qr->SetVisible(false);
  }
  ApplyEditionImages();
  if (!TopWindowInstance) {
    TopWindowInstance = new CTopWindow;
    TopWindowInstance->Create(m_hWnd, L"TopWindow", kPopupStyle, 0);
    TopWindowInstance->ShowWindow(false, false);
  }
  if (auto* options = static_cast<CContainerUI*>(m_PaintManager.FindControl(L"MainFrameOptions"))) {
    options->SetChildPadding(1);
  }
  SelectTab(1);
}

void CMainFrameWnd::LoadRecordingHosts() {
  // The worker asks the platform for its own recording servers and for the recorders; the map,
  // which belongs to this thread, takes what it found, the platform's servers first.
  std::list<VideoServer> servers;
  RecorderHostLists lists;
  if (!RunUnderLoadingWindow([&servers, &lists] {
        servers = CPlatformApi().VideoServer_Get();
        lists = FetchRecorderHosts();
      })) {
    // Without a worker the vendor hosts are not loaded; the program goes on without them.
    CommonTools::GetLog().write(CommonTools::kLogError, "[LoadRecordingHosts]无法启动加载线程\n");
    app::PutPlatformRecordingServers();
    return;
  }
  app::PutPlatformRecordingServers(servers);
  InsertRecorderHosts(lists);
}

bool CMainFrameWnd::RunUnderLoadingWindow(std::function<void()> work) {
  CLoadingGifNobackgroundWndUI loading(app::tunables::kHostLoadTimeoutMs, 0, "资源加载中,请稍等...");
  if (!loading.Create(m_hWnd, L"LoadGift", kDialogStyle, 0x110)) return true;
  loading.CenterWindow();
  const HWND loadingWindow = loading.GetHWND();
  std::thread worker;
  auto done = std::make_shared<std::atomic<bool>>(false);
  const HWND owner = m_hWnd;
  const bool started = CommonTools::TryStartThread(worker, [loadingWindow, owner, done, work = std::move(work)] {
    work();
    // Ends the loading window's modal run from here; a posted close is safe from any thread.
    if (::IsWindow(loadingWindow)) ::PostMessageW(loadingWindow, WM_CLOSE, 2, 0);
    done->store(true);
    ::PostMessageW(owner, WM_NULL, 0, 0);  // wakes a wait that outlived the window
  });
  if (!started) return false;
  loading.ShowModal();
  settings::JoinHandlingMessages(worker, *done, owner);
  return true;
}

void CMainFrameWnd::ApplyTabRights() {
  const global_singleton& s = Session();
  const bool all = s.AllRights == 1;
  if (CControlUI* playback = m_PaintManager.FindControl(L"tabVideoPlayBack")) {
    playback->SetVisible(all || s.Rights.Contains(10));
  }
  CControlUI* settings = m_PaintManager.FindControl(L"tabSystemManager");
  if (!settings) return;
  bool anySetting = all;
  for (int right = 1; right <= 9 && !anySetting; ++right) anySetting = s.Rights.Contains(right);
  if (anySetting) {
    if (!m_settingsPage) settings->SetVisible(true);
  } else {
    settings->SetVisible(false);
  }
}

void CMainFrameWnd::ApplyEditionImages() {
  if (CControlUI* icon = m_PaintManager.FindControl(L"Con_ProductIcon")) {
    icon->SetBkImage(L"版本号/产品图标.png");
    icon->ApplyAttributeList(L"width=\"43\" height=\"56\" padding=\"10,15,0,0\"");
  }
  if (CControlUI* name = m_PaintManager.FindControl(L"Con_ProductName")) {
    name->SetBkImage(L"版本号/哨望_96.png");
    name->ApplyAttributeList(L"width=\"121\" height=\"46\" padding=\"8,20,0,0\"");
  }
  if (CControlUI* edition = m_PaintManager.FindControl(L"Label_VersionImage")) {
    edition->SetBkImage(L"版本号/膳安版.png");
    edition->SetFixedWidth(72);
    edition->SetVisible(true);
  }
  if (CControlUI* tab = m_PaintManager.FindControl(L"tabSchoolMonitor")) tab->SetText(L"膳盾");
}

void CMainFrameWnd::SelectTab(int tab) {
  if (tab == 2 && !m_replayPage) {
    m_replayPage = new CLoadingReplayCameraWnd;
    m_replayPage->m_rcPage = PageRect;
    m_replayPage->Create(m_hWnd, L"录像回放", kPageStyle, 0x100);
    CurrentMainWindowPages().Replay = m_replayPage;
    m_replayPage->LoadWithLoadingGif();
  }
  if (tab == 3 && !m_settingsPage) {
    m_settingsPage = new CPageSystemSetting(PageRect);
    m_settingsPage->Create(m_hWnd, L"系统设置", kPageStyle, 0x100);
    CurrentMainWindowPages().Settings = m_settingsPage->GetHWND();
    m_settingsPage->LoadWithLoadingGif();
    m_settingsPage->ShowWindow(true, false);
  }
  if (m_monitorPage) m_monitorPage->ShowPage(tab == 1);
  if (m_replayPage) m_replayPage->ShowPage(tab == 2);
  if (m_settingsPage) {
    auto* device = static_cast<COptionUI*>(m_settingsPage->m_PaintManager.FindControl(L"op_MonitorDeviceManager"));
    if (tab == 3 && device && device->IsSelected()) {
      if (CControlUI* add = m_settingsPage->m_PaintManager.FindControl(L"btn_addCameraManual")) add->SetFocus();
    }
    m_settingsPage->ShowWindow(tab == 3, false);
  }
  m_currentTab = tab;
}

int CMainFrameWnd::ProcessorLoad() {
  app::CpuSample now;
  if (!app::TakeCpuSample(&now)) return m_load;
  m_load = app::ProcessorLoad(m_cpu, now, m_load);
  m_cpu = now;
  return m_load;
}

void CMainFrameWnd::OnClockTimer() {
  const std::wstring load = std::to_wstring(ProcessorLoad());
  const std::wstring time = app::FormatNowChinese();
  if (m_currentTab == 1 && m_monitorPage) m_monitorPage->SetCpuAndTime(load, time);
  if (m_currentTab == 2 && m_replayPage) m_replayPage->SetCpuAndTime(load, time);
}

void CMainFrameWnd::OnTokenTimer() {
  if (GetUsersAuthority()) return;
  // The timers keep running in the message box's loop: the note is shown once.
  if (m_tokenFailShown) return;
  m_tokenFailShown = 1;
  CMessageBox box(0);
  box.Show(static_cast<HWND>(nullptr), L"系统检测到当前用户登录认证失效!", L"提示");
  Close(1);
}

bool CMainFrameWnd::ConfirmClose(bool clearThroughPage) {
  CMessageBox ask(0);
  if (ask.Show(this, L"您确定要关闭程序吗？", L"提示") != 1) return false;
  if (m_replayPage && m_replayPage->DownloadTaskCount() > 0) {
    CMessageBox downloads(0);
    if (downloads.Show(this, L"有任务在下载，确定要退出吗?", L"提示") != 1) return false;
    if (clearThroughPage) {
      m_replayPage->ClearDownloadList();
    } else if (CDownloadList* list = m_replayPage->GetDownloadList()) {
      list->RemoveAllTasks();
    }
  }
  return true;
}

void CMainFrameWnd::AskClose() {
  if (!ConfirmClose(false)) return;
  if (app::LaunchModeForgetsAddresses()) app::ForgetStoredAddresses();
  LoginBackend::Instance().FreeEduPlugin();
  Close(1);
}

void CMainFrameWnd::Logout() {
  const std::wstring examora = CommonTools::ReadConfigValue(L"LoginInfo", L"Examora");
  const int loginMode = Session().LoginMode;
  if (examora != L"1" && app::LaunchModeForgetsAddresses()) {
    if (!ConfirmClose(true)) return;
    LoginBackend::Instance().FreeEduPlugin();
    app::ForgetStoredAddresses();
    Close(1);
    return;
  }
  if (examora == L"1" && loginMode == 4) {
    CMessageBox ask(0);
    if (ask.Show(this, L"您确定要关闭程序吗？", L"提示") != 1) return;
    LoginBackend::Instance().FreeEduPlugin();
    Close(1);
    return;
  }
  CMessageBox ask(0);
  if (ask.Show(this, L"您确定要退出当前账号重新登录吗？", L"提示") != 1) return;
  // The account's last operation logs go out under its session, within a bound.
  FlushOperationLogs(webapi::kOperationLogFlushMs);
  LoginBackend& backend = LoginBackend::Instance();
  if (loginMode == 4) {
    backend.EduLogout();
    backend.FreeEduPlugin();
  } else {
    backend.ComLogout();
    backend.ReleaseCom();
  }
  // The new process must find no running instance; this one closes right after.
  app::ReleaseInstance();
  app::RestartProgram();
  Close(1);
}

void CMainFrameWnd::OpenHelp() {
  const global_singleton& s = Session();
  const std::wstring url = app::HelpPageUrl(s.StartModule, s.ServerAddr.get(), m_user ? m_user->Token : std::string());
  if (!url.empty()) OpenWebPageOrTell(m_hWnd, url);
}

void CMainFrameWnd::OpenPersonalPage() {
  if (!m_user) return;
  const global_singleton& s = Session();
  OpenWebPageOrTell(m_hWnd,
                    app::PersonalPageUrl(s.LoginMode, s.BaseAddr.get(), m_user->Token, s.IdentityCode.get()));
}

void CMainFrameWnd::ShowQRCode() {
  CQRCodeWnd qr;
  if (!qr.Create(m_hWnd, L"下载APP", kDialogStyle, 0x100)) return;
  ::SetWindowPos(qr.GetHWND(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  qr.CenterWindow();
  qr.ShowModal();
}

CDuiString CMainFrameWnd::FetchUserPhoto() {
  return m_user ? CDuiString(app::FetchUserPhoto(*m_user).c_str()) : CDuiString();
}

void CMainFrameWnd::ShowUser() {
  if (!m_user) return;
  const std::wstring photo = FetchUserPhoto().str();
  // A photo that could not be fetched leaves the skin's own picture.
  if (CControlUI* button = m_PaintManager.FindControl(L"btn_userPhoto"); button && FileExists(photo)) {
    button->SetBkImage(ImageFile(photo).c_str());
  }
  const std::wstring name = CommonTools::StringToCString(m_user->UserName);
  if (CControlUI* button = m_PaintManager.FindControl(L"btn_userName")) {
    button->SetText(name.c_str());
    button->SetToolTip(name.c_str());
  }
  CControlUI* identity = m_PaintManager.FindControl(L"btn_userIdentityCode");
  if (!identity) return;
  const global_singleton& s = Session();
  const std::wstring icon = app::IdentityIconPath(s.IdentityCode.get());
  if (FileExists(icon)) {
    identity->SetBkImage(ImageFile(icon, L"0,0,28,28").c_str());
  } else {
    identity->SetBkImage(L"file='哨望屏/IC0006.png' dest='0,0,28,28'");
  }
  if (s.IdentityCode.get() == "IC1001") identity->SetText(CommonTools::StringToCString(s.IdentityName.get()).c_str());
}

void CMainFrameWnd::LoadCanteenPhotos() {
  // The folder's settle time and the downloads run on a worker behind the loading window, so
  // the user-interface thread keeps painting and the captions follow as soon as they are done.
  if (!RunUnderLoadingWindow([] { app::LoadCanteenPhotos(); })) app::LoadCanteenPhotos();
}

void CMainFrameWnd::Notify(TNotifyUI& msg) {
  const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
  if (msg.sType == DUI_MSGTYPE_CLICK) {
    if (name == L"btn_close") {
      AskClose();
    } else if (name == L"btn_min") {
      SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else if (name == L"btn_logout") {
      Logout();
    } else if (name == L"btn_userPhoto" || name == L"btn_userName") {
      OpenPersonalPage();
    } else if (name == L"btn_help") {
      OpenHelp();
    } else if (name == L"btn_qr_code") {
      ShowQRCode();
    }
    return;
  }
  if (msg.sType == DUI_MSGTYPE_SELECTCHANGED) {
    if (name == L"tabSchoolMonitor") SelectTab(1);
    if (name == L"tabVideoPlayBack") SelectTab(2);
    if (name == L"tabSystemManager") SelectTab(3);
  }
}

LRESULT CMainFrameWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_TIMER) {
    if (wParam == app::tunables::kClockTimerId) {
      OnClockTimer();
      return 0;
    }
    if (wParam == app::tunables::kTokenTimerId) {
      OnTokenTimer();
      return 0;
    }
  }
  if (uMsg == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_RESTORE) SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}
