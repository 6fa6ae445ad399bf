/*
 * Runs one download and shows it in a small child window laid over the row. Preparing picks a file
 * name and, for FTP, connects; the row then asks the list for a start, and the list calls Start
 * when a slot is free. Progress and endings arrive as messages or timer ticks at the child window,
 * which passes them to the row. Data goes to a part file: Complete checks it and gives it the
 * final name, while Failed deletes it. Both post the row's id to the list. m_failed, m_paused,
 * m_prepared and the window's completed flag decide which late events still count.
 */
#include "downloads/DownloadProgressUI.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "CommonTools/Config.h"
#include "CommonTools/DahuaSdk.h"
#include "CommonTools/Log.h"
#include "CommonTools/SaveFolders.h"
#include "CommonTools/Text.h"
#include "ui/windows/MessageBox.h"
#include "platform/sdk/dahua/dhnetsdk.h"
#include "platform/sdk/hik/HCNetSDK.h"
#include "platform/win32/input.h"
#include "platform/win32/timer.h"
#include "downloads/DownloadMessages.h"
#include "downloads/DownloadOpen.h"

using namespace DuiLib;

namespace {

constexpr const wchar_t* kWaiting = L"等待中...";
constexpr const wchar_t* kCompleted = L"下载完成";
constexpr const wchar_t* kFtpSetupFailed = L"无法建立连接，下载失败!";
constexpr const wchar_t* kTransferFailed = L"下载失败!";
constexpr const wchar_t* kPaused = L"已暂停";
constexpr const wchar_t* kActionStop = L"停止";
constexpr const wchar_t* kActionGo = L"下载";
constexpr const wchar_t* kActionOpen = L"打开";

constexpr const wchar_t* kImagePause = L"下载列表/暂停.png";
constexpr const wchar_t* kImagePauseHot = L"下载列表/暂停_hot.png";
constexpr const wchar_t* kImageGo = L"下载列表/下载.png";
constexpr const wchar_t* kImageGoHot = L"下载列表/下载_hot.png";

// The menu opens left of the pointer this close to the screen's right edge, above it this
// close to the bottom.
constexpr int kMenuRightMargin = 130;
constexpr int kMenuBottomMargin = 190;

constexpr int64_t kMegabyte = 1048576;

std::wstring W(const std::string& s) { return CommonTools::StringToWString(s); }

// An empty key gets the user's downloads folder, made when missing.
std::string SaveFolder() {
  return CommonTools::WStringToString(CommonTools::SaveFolder(CommonTools::SaveFolderKind::Downloads));
}

// Leaves out untouched when the text does not parse, so Start checks both times before it calls
// the SDK.
bool ToHikTime(const std::string& text, NET_DVR_TIME* out) {
  RecordTime t;
  if (!ParseRecordTime(text, &t)) return false;
  *out = NET_DVR_TIME{static_cast<DWORD>(t.Year),  static_cast<DWORD>(t.Month),  static_cast<DWORD>(t.Day),
                      static_cast<DWORD>(t.Hour),  static_cast<DWORD>(t.Minute), static_cast<DWORD>(t.Second)};
  return true;
}

bool ToDahuaTime(const std::string& text, NET_TIME* out) {
  RecordTime t;
  if (!ParseRecordTime(text, &t)) return false;
  *out = NET_TIME{static_cast<DWORD>(t.Year),  static_cast<DWORD>(t.Month),  static_cast<DWORD>(t.Day),
                  static_cast<DWORD>(t.Hour),  static_cast<DWORD>(t.Minute), static_cast<DWORD>(t.Second)};
  return true;
}

// The SDK's progress reaches the row's window as a posted message; the user data is that
// window's handle, so nothing here can name a row that is gone.
void PostDahuaProgress(LDWORD user, DWORD total, DWORD received) {
  // Both counts start as 32-bit values and are cut back to 32 bits on arrival, so DH_PLAY_END
  // still compares equal in OnDahuaProgress.
  PostMessageW(reinterpret_cast<HWND>(user), WM_DAHUA_PROGRESS, static_cast<WPARAM>(total),
               static_cast<LPARAM>(received));
}

void DahuaFileProgress(LLONG, DWORD total, DWORD received, LDWORD user) { PostDahuaProgress(user, total, received); }

void DahuaTimeProgress(LLONG, DWORD total, DWORD received, int, NET_RECORDFILE_INFO, LDWORD user) {
  PostDahuaProgress(user, total, received);
}

// Why the Hikvision SDK refused a download, by its last error.
DownloadFailure HikFailure(DWORD error) {
  switch (error) {
    case NET_DVR_RECORD_NOFIND:
      return DownloadFailure::NotFound;
    case NET_DVR_NETWORK_FAIL_CONNECT:
    case NET_DVR_NETWORK_RECV_TIMEOUT:
    case NET_DVR_NETWORK_EXCEPTION:
    // A login the SDK no longer knows is reported like a lost connection.
    case NET_DVR_USERNOTEXIST:
      return DownloadFailure::PeerGone;
    case NET_DVR_CREATEFILE_ERROR:
      return DownloadFailure::LocalFile;
    default:
      return DownloadFailure::Refused;
  }
}

}  // namespace


// ---- The row's window ----

void CDownloadProgressWnd::InitWindow() {
  m_pSlider = static_cast<CSliderUI*>(m_PaintManager.FindControl(L"sli_Progress"));
  m_pAction = static_cast<CCheckBoxUI*>(m_PaintManager.FindControl(L"btn_Cancel"));
  m_pProgress = static_cast<CLabelUI*>(m_PaintManager.FindControl(L"lb_Progress"));
  m_pName = static_cast<CLabelUI*>(m_PaintManager.FindControl(L"lb_ResName"));
  m_pCancel = static_cast<CButtonUI*>(m_PaintManager.FindControl(L"Btn_CancelDownLoad"));
  // During the row's construction the record is still empty for a new task; the Prepare methods
  // set the name again once they have it.
  if (m_pName) m_pName->SetText(m_pRow->DisplayName().c_str());
  if (m_pName) m_pName->SetToolTip(m_pRow->DisplayName().c_str());
}

void CDownloadProgressWnd::SetProgressText(const std::wstring& text) {
  if (m_pProgress) m_pProgress->SetText(text.c_str());
}

std::wstring CDownloadProgressWnd::ProgressText() const { return m_pProgress ? m_pProgress->GetText().str() : L""; }

void CDownloadProgressWnd::SetTotal(int64_t total) {
  m_total = total;
  // The slider holds an int, so larger values are capped. The unit is the caller's: percent for
  // SDK rows, whole megabytes for FTP rows, and SetPosition must use the same one.
  if (m_pSlider) m_pSlider->SetMaxValue(static_cast<int>(std::min<int64_t>(total, INT32_MAX)));
}

void CDownloadProgressWnd::SetPosition(int64_t value) {
  if (m_pSlider) m_pSlider->SetValue(static_cast<int>(std::min<int64_t>(value, INT32_MAX)));
}

void CDownloadProgressWnd::SetName(const std::wstring& name) {
  if (!m_pName) return;
  m_pName->SetText(name.c_str());
  m_pName->SetToolTip(name.c_str());
}

// The tooltip is also the button's state: Action reads it back and OnActionClick branches on it.
// The list passes the same word for go as a literal, so a change of wording has to cover both
// places.
void CDownloadProgressWnd::SetAction(const std::wstring& action) {
  if (!m_pAction) return;
  m_pAction->SetToolTip(action.c_str());
  if (m_bComplete) return;
  // Waiting for its first start the button does nothing; from then on it stops and goes on.
  m_pAction->SetEnabled(true);
  // The kit flips the box after a click: both states show the action's picture.
  const bool stop = action == kActionStop;
  m_pAction->SetNormalImage(stop ? kImagePause : kImageGo);
  m_pAction->SetHotImage(stop ? kImagePauseHot : kImageGoHot);
  m_pAction->SetSelectedImage(stop ? kImagePause : kImageGo);
}

std::wstring CDownloadProgressWnd::Action() const { return m_pAction ? m_pAction->GetToolTip().str() : L""; }

void CDownloadProgressWnd::ShowCompleted() {
  SetProgressText(kCompleted);
  if (m_pSlider) m_pSlider->SetVisible(false);
  if (m_pCancel) m_pCancel->SetVisible(false);
  if (m_pAction) {
    m_pAction->SetText(kActionOpen);
    m_pAction->SetToolTip(kActionOpen);
    m_pAction->SetFixedWidth(25);
    // The pictures are cleared so that the button shows as plain text.
    m_pAction->SetNormalImage(L"");
    m_pAction->SetHotImage(L"");
    m_pAction->SetPushedImage(L"");
    m_pAction->SetFocusedImage(L"");
    m_pAction->SetSelectedImage(L"");
    // The copy in the completed tab was never started, so SetAction has not enabled its button; it
    // has to happen here.
    m_pAction->SetEnabled(true);
    m_pAction->SetVisible(true);
  }
  // From here on SetAction changes nothing but the tooltip, and the row drops late progress
  // messages.
  m_bComplete = true;
}

void CDownloadProgressWnd::ShowFailed(const std::wstring& text) {
  SetProgressText(text);
  // The cancel button stays, since cancelling is how a failed row leaves the list.
  if (m_pAction) m_pAction->SetVisible(false);
}

void CDownloadProgressWnd::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender) {
    const std::wstring name = msg.pSender->GetName().str();
    // The two names are easily confused: this one is the stop, go and open button, the one below
    // cancels the download.
    if (name == L"btn_Cancel") {
      m_pRow->OnActionClick();
      return;
    }
    if (name == L"Btn_CancelDownLoad") {
      m_pRow->OnCancelClick();
      return;
    }
  }
  WindowImplBase::Notify(msg);
}

LRESULT CDownloadProgressWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  bHandled = TRUE;
  switch (uMsg) {
    case WM_FTP_TOTAL:
      m_pRow->OnFtpTotal(static_cast<int64_t>(lParam));
      return 0;
    case WM_FTP_PROGRESS:
      m_pRow->OnFtpProgress(static_cast<int64_t>(lParam));
      return 0;
    // Here the message comes from the FTP worker. The row posts the same message number to the
    // list from Complete, with its id, once the file has its final name.
    case WM_DOWNLOAD_DONE:
      m_pRow->OnFtpDone();
      return 0;
    case WM_FTP_FAILED:
      m_pRow->OnFtpFailed();
      return 0;
    case WM_DAHUA_PROGRESS:
      m_pRow->OnDahuaProgress(static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam));
      return 0;
    case WM_TIMER:
      if (wParam == kHikPollTimer) {
        m_pRow->OnHikPoll();
        return 0;
      }
      break;
    case WM_CONTEXTMENU:
      m_pRow->OnContextMenu();
      return 0;
    case WM_MENUCLICK:
      m_pRow->OnMenuClick();
      return 0;
    default:
      break;
  }
  bHandled = FALSE;
  return 0;
}

// ---- The row ----

CDownloadProgressUI::CDownloadProgressUI(HWND list, int id, DownloadNames* names)
    : m_hList(list), m_id(id), m_names(names) {
  // Needs the members above to be set, because the window asks the row for its name while it is
  // being created.
  MakeWindow();
  m_wnd->SetProgressText(kWaiting);
}

// Makes the entry of the completed tab: it shares the record and path but has no transfer and no
// name register. Copying m_committed keeps its destructor from deleting anything.
CDownloadProgressUI::CDownloadProgressUI(const CDownloadProgressUI& done, int id)
    : CContainerUI(), m_hList(done.m_hList), m_id(id), m_record(done.m_record), m_localPath(done.m_localPath),
      m_committed(done.m_committed) {
  m_record.TaskId = 0;
  MakeWindow();
  m_wnd->SetName(DisplayName());
  m_wnd->ShowCompleted();
}

CDownloadProgressUI::~CDownloadProgressUI() {
  if (m_wnd && ::IsWindow(m_wnd->GetHWND())) {
    ::KillTimer(m_wnd->GetHWND(), CDownloadProgressWnd::kHikPollTimer);
  }
  // The transfer stops before the window goes: no progress can name the row afterwards.
  StopSdk(false);
  // The worker goes before the part file is deleted and before the window it posts to is
  // destroyed.
  m_ftp.reset();
  // An unfinished file cannot be resumed by anyone: it goes with its row.
  if (!m_committed && !m_localPath.empty()) unlink(PartFile().c_str());
  if (m_wnd && ::IsWindow(m_wnd->GetHWND())) ::DestroyWindow(m_wnd->GetHWND());
}

LPVOID CDownloadProgressUI::GetInterface(LPCTSTR pstrName) {
  if (std::wcscmp(pstrName, L"DownloadProgress") == 0) return this;
  return CContainerUI::GetInterface(pstrName);
}

void CDownloadProgressUI::MakeWindow() {
  m_wnd = std::make_unique<CDownloadProgressWnd>(this);
  m_wnd->Create(m_hList, L"Progress", WS_CHILD | WS_VISIBLE, 0);
}

// A real child window does not follow the layout by itself. This and the two overrides below let
// the base class settle first, then PlaceWindow applies the result.
void CDownloadProgressUI::SetPos(RECT rc, bool bNeedInvalidate) {
  CContainerUI::SetPos(rc, bNeedInvalidate);
  PlaceWindow();
}

void CDownloadProgressUI::SetVisible(bool bVisible) {
  CContainerUI::SetVisible(bVisible);
  PlaceWindow();
}

void CDownloadProgressUI::SetInternVisible(bool bVisible) {
  CContainerUI::SetInternVisible(bVisible);
  PlaceWindow();
}

void CDownloadProgressUI::PlaceWindow() {
  // Layout calls can come while there is no window yet or none any more.
  if (!m_wnd || !::IsWindow(m_wnd->GetHWND())) return;
  HWND hwnd = m_wnd->GetHWND();
  RECT row = GetPos();
  RECT area = GetParent() ? GetParent()->GetPos() : row;
  // The child window would paint over the list's edges, so it is clipped by hand. With an area
  // from 100 to 400, a row from 80 to 155 is shown from 120 to 155, and one from 350 to 425 is cut
  // at 400. A row from 20 to 95 ends above its clipped top and is hidden.
  int top = row.top < area.top ? area.top + 20 : row.top;
  int bottom = std::min(row.bottom, area.bottom);
  const bool shown = IsVisible() && bottom > top && row.right > row.left;
  if (shown) ::MoveWindow(hwnd, row.left, top, row.right - row.left, bottom - top, TRUE);
  ::ShowWindow(hwnd, shown ? SW_SHOW : SW_HIDE);
}

std::wstring CDownloadProgressUI::DisplayName() const {
  // Recorder files found by key are named by their start time, with the camera in front for Dahua;
  // everything else uses the record's own name.
  if (m_record.HostKind == kHikvisionBrand && !m_record.HikKey.empty()) return W(m_record.StartTime);
  if (m_record.HostKind == kDahuaBrand && !m_record.DahuaKey.empty()) {
    return W(m_record.DahuaCameraName + "_" + m_record.StartTime);
  }
  return W(m_record.ResName);
}

// Posted rather than sent, because the list may destroy the row in answer, and the calling method
// must have returned by then.
void CDownloadProgressUI::Post(UINT message) { PostMessageW(m_hList, message, 0, static_cast<LPARAM>(m_id)); }

void CDownloadProgressUI::ChooseName(const std::string& wanted) {
  // Without a name register the wanted path is used as it is.
  m_localPath = m_names ? m_names->Reserve(wanted) : wanted;
}

void CDownloadProgressUI::PrepareSdk(const ResourceInfo& record) {
  m_record = record;
  // Picks the login that Start will pass to the SDK: the Dahua one for a Dahua download by file,
  // LoginId in the other cases.
  m_loginUse = RecorderLoginUse(m_record.HostKind,
                                m_record.HostKind == kDahuaBrand && m_record.RequestType != 1 ? m_record.DahuaLoginId
                                                                                    : m_record.LoginId);
  // SDK rows show percent, so the slider runs to 100.
  m_wnd->SetTotal(100);
  m_wnd->SetName(DisplayName());
  const std::string wanted = DownloadLocalPath(SaveFolder(), m_record, "");
  if (wanted.empty()) {
    // Times no recorder could be asked for.
    m_failed = true;
    m_wnd->ShowFailed(kTransferFailed);
    return;
  }
  ChooseName(wanted);
  // There is no server answer to wait for, so the start is requested at once; an FTP row does this
  // in OnFtpTotal.
  Post(WM_DOWNLOAD_START);
}

bool CDownloadProgressUI::PrepareFtp(const ResourceInfo& record) {
  m_record = record;
  m_wnd->SetName(DisplayName());
  FtpAddress ftp;
  // A bad address ends here, before a name is reserved or a worker made.
  if (!ReadFtpUrl(m_record.FtpUrl, &ftp)) {
    CommonTools::GetLog().write(CommonTools::kLogError, "[CDownloadProgressUI]录像%s的FTP地址不完整\n",
                                m_record.ResID.c_str());
    m_failed = true;
    m_wnd->ShowFailed(kFtpSetupFailed);
    return false;
  }
  ChooseName(DownloadLocalPath(SaveFolder(), m_record, ftp.path));
  m_ftp = std::make_unique<CMyFtpDownloadEx>();
  // Nothing waits on the server here: the worker answers with WM_FTP_TOTAL or WM_FTP_FAILED.
  const int rc = m_ftp->Start(ftp.host, ftp.port, ftp.user, ftp.password, m_wnd->GetHWND(), ftp.path, PartFile());
  // The password is blanked as soon as Start has returned, whether it succeeded or not.
  std::fill(ftp.password.begin(), ftp.password.end(), '\0');
  if (rc != 0) {
    // The failure reason is read before the call, because SetupFailed destroys the worker.
    SetupFailed(m_ftp->Failure());
    return false;
  }
  m_taskId = m_id;
  m_record.TaskId = m_id;
  return true;
}

// For failures before the row was ready to start. The list's scheduler has not heard of the row
// yet, so no message is posted and no slot needs freeing.
void CDownloadProgressUI::SetupFailed(DownloadFailure why) {
  CommonTools::GetLog().write(CommonTools::kLogError, "[CDownloadProgressUI]下载失败:%s\n",
                              m_ftp ? m_ftp->Error().c_str() : "");
  m_ftp.reset();
  m_failed = true;
  m_wnd->ShowFailed(kFtpSetupFailed + DownloadFailureText(why));
}

// Serves the first start and every resume. An FTP row lets its prepared worker go on, while an SDK
// row requests the recording anew and starts again at 0%.
void CDownloadProgressUI::Start() {
  if (m_failed) return;
  m_started = true;
  if (!IsSdk()) {
    if (!m_ftp) return;
    // Cleared before ShowProgress, which chooses its wording by this flag.
    m_paused = false;
    m_wnd->SetAction(kActionStop);
    ShowProgress(m_received);
    m_ftp->Resume();
    return;
  }
  m_paused = false;
  m_wnd->SetProgressText(L"下载中:0%/100%");
  const bool byTime = m_record.RequestType == 1;
  const std::string part = PartFile();
  // The SDK functions take a non-const char pointer; the local string keeps the text alive during
  // the calls.
  char* path = const_cast<char*>(part.c_str());
  if (m_record.HostKind == kHikvisionBrand) {
    // Hikvision reports failure as -1, and 0 is a valid handle. Dahua, further down, reports
    // failure as 0.
    LONG handle = -1;
    if (byTime) {
      NET_DVR_TIME from{}, to{};
      if (ToHikTime(m_record.StartTime, &from) && ToHikTime(m_record.EndTime, &to)) {
        handle = NET_DVR_GetFileByTime(m_record.LoginId, m_record.Channel, &from, &to, path);
      }
    } else {
      handle = NET_DVR_GetFileByName(m_record.LoginId, m_record.HikKey.c_str(), path);
    }
    if (handle < 0) {
      Failed(kTransferFailed, HikFailure(NET_DVR_GetLastError()));
      return;
    }
    // Stored before the play command, so that a refusal there lets Failed stop this handle.
    m_sdkHandle = handle;
    if (m_firstSdkHandle == -1) m_firstSdkHandle = handle;
    if (!NET_DVR_PlayBackControl(handle, NET_DVR_PLAYSTART, 0, nullptr)) {
      Failed(kTransferFailed, DownloadFailure::Refused);
      return;
    }
    // No progress callback is registered for Hikvision, so a timer on the row's window asks for
    // the position.
    m_wnd->SetAction(kActionStop);
    ::SetTimer(m_wnd->GetHWND(), CDownloadProgressWnd::kHikPollTimer, CDownloadProgressWnd::kHikPollMs, nullptr);
    return;
  }
  LLONG handle = 0;
  const LDWORD user = reinterpret_cast<LDWORD>(m_wnd->GetHWND());
  if (byTime) {
    // The function is looked up at run time. If it is missing, or a time does not parse, handle
    // stays 0 and the row fails as refused.
    auto download = CommonTools::DahuaSdkFunction<CLIENT_DownloadByTime_Fn>(DH_ORDINAL_DOWNLOAD_BY_TIME);
    NET_TIME from{}, to{};
    if (download && ToDahuaTime(m_record.StartTime, &from) && ToDahuaTime(m_record.EndTime, &to)) {
      handle = download(m_record.LoginId, m_record.Channel, 0, &from, &to, path, &DahuaTimeProgress, user);
    }
  } else {
    auto download = CommonTools::DahuaSdkFunction<CLIENT_DownloadByRecordFile_Fn>(DH_ORDINAL_DOWNLOAD_BY_FILE);
    NET_RECORDFILE_INFO file;
    static_assert(sizeof file == sizeof m_record.RecordFile, "the record keeps the SDK's file record whole");
    // The record carries the SDK's file structure as raw bytes; copying them into a real one
    // avoids reading them through a cast pointer.
    std::memcpy(&file, m_record.RecordFile.data(), sizeof file);
    if (download) handle = download(m_record.DahuaLoginId, &file, path, &DahuaFileProgress, user);
  }
  if (handle == 0) {
    Failed(kTransferFailed, DownloadFailure::Refused);
    return;
  }
  m_sdkHandle = handle;
  if (m_firstSdkHandle == -1 && handle > 0) m_firstSdkHandle = handle;
  m_wnd->SetAction(kActionStop);
}

void CDownloadProgressUI::StopSdk(bool showStopped) {
  // Handle 0 is stopped for Hikvision but means no download for Dahua. A second call finds -1 and
  // returns, so it may be called more than once.
  if (m_sdkHandle < 0 || (m_record.HostKind == kDahuaBrand && m_sdkHandle == 0)) return;
  bool stopped = false;
  if (m_record.HostKind == kHikvisionBrand) {
    stopped = NET_DVR_StopGetFile(static_cast<LONG>(m_sdkHandle));
  } else {
    auto stop = CommonTools::DahuaSdkFunction<CLIENT_StopDownload_Fn>(DH_ORDINAL_STOP_DOWNLOAD);
    stopped = stop && stop(m_sdkHandle);
  }
  // A handle the SDK refused to stop is gone already; it is never asked about again.
  m_sdkHandle = -1;
  if (stopped && showStopped && m_wnd && !m_wnd->IsComplete()) m_wnd->SetAction(kActionGo);
}

// Pauses in a way that Start can undo. The FTP worker is kept, while an SDK transfer is ended and
// its handle given up.
void CDownloadProgressUI::Stop() {
  if (IsSdk()) {
    if (m_wnd && ::IsWindow(m_wnd->GetHWND())) {
      ::KillTimer(m_wnd->GetHWND(), CDownloadProgressWnd::kHikPollTimer);
    }
    // Read before StopSdk clears the handle. A row that was not running keeps its text instead of
    // turning to paused.
    const bool running = m_sdkHandle >= 0 && !m_failed;
    StopSdk();
    if (running) {
      m_paused = true;
      m_wnd->SetProgressText(kPaused);
    }
    return;
  }
  if (!m_ftp) return;
  // Set first so that ShowProgress writes the paused wording.
  m_paused = true;
  m_wnd->SetAction(kActionGo);
  ShowProgress(m_received);
  m_ftp->Pause();
}

// Turns the part file into the finished recording. announced is the least size in bytes it must
// have; 0 accepts any size.
void CDownloadProgressUI::Complete(int64_t announced) {
  const std::string part = PartFile();
  struct stat st {};
  if (stat(part.c_str(), &st) != 0) {
    Failed(kTransferFailed, LocalFailure(errno));
    return;
  }
  if (st.st_size < announced) {
    CommonTools::GetLog().write(CommonTools::kLogError, "[CDownloadProgressUI]录像不完整:%lld/%lld\n",
                                static_cast<long long>(st.st_size), static_cast<long long>(announced));
    Failed(kTransferFailed, DownloadFailure::Incomplete);
    return;
  }
  // A file that took the name meanwhile stays as it is: this one takes the next free name.
  while (!RenameNoReplace(part, m_localPath)) {
    // Saved at once, before another call can change errno.
    const int error = errno;
    // Only a name that is already taken is worth another try; any other error would repeat
    // forever.
    if (error != EEXIST || !m_names) {
      Failed(kTransferFailed, LocalFailure(error));
      return;
    }
    const std::string taken = m_localPath;
    // The new name is reserved while the old one is still held, so the register cannot hand out
    // the same name again.
    m_localPath = m_names->Reserve(taken);
    m_names->Release(taken);
  }
  // Set before the list is told, because the completed copy takes the flag over and this row's
  // destructor reads it.
  m_committed = true;
  m_loginUse.Reset();
  m_wnd->ShowCompleted();
  Post(WM_DOWNLOAD_DONE);
}

void CDownloadProgressUI::Failed(const std::wstring& text, DownloadFailure why) {
  ::KillTimer(m_wnd->GetHWND(), CDownloadProgressWnd::kHikPollTimer);
  // The writers are halted before the part file is deleted below.
  StopSdk(false);
  if (m_ftp) m_ftp->Pause();
  // Only these two vague reasons are looked into again; a clear one such as a lost peer is kept.
  if ((why == DownloadFailure::Refused || why == DownloadFailure::LocalFile) && IsSdk()) {
    // A recorder that would not write: the folder may be why.
    const DownloadFailure local = FolderFailure(m_localPath);
    if (local != DownloadFailure::None) why = local;
  }
  unlink(PartFile().c_str());
  m_loginUse.Reset();
  // From now on Start, clicks on the action button and late transfer messages do nothing.
  m_failed = true;
  m_paused = false;
  m_wnd->ShowFailed(text + DownloadFailureText(why));
  // Lets the list free the slot; the row itself stays until it is cancelled.
  Post(WM_DOWNLOAD_FAILED);
}

void CDownloadProgressUI::OnHikPoll() {
  // A timer message queued before the transfer stopped can still arrive, and then finds no handle.
  if (m_sdkHandle < 0) return;
  const int pos = NET_DVR_GetDownloadPos(static_cast<LONG>(m_sdkHandle));
  // 0 to 99 is progress, 100 is the end, and every other value counts as a broken transfer.
  if (pos >= 0 && pos < 100) {
    wchar_t text[64];
    std::swprintf(text, 64, L"下载中:%d%%/%lld%%", pos, 100LL);
    m_wnd->SetProgressText(text);
    m_wnd->SetPosition(pos);
  } else if (pos == 100) {
    ::KillTimer(m_wnd->GetHWND(), CDownloadProgressWnd::kHikPollTimer);
    // The SDK lets go of the file before it takes its name.
    StopSdk(false);
    Complete();
  } else {
    // The recorder broke the transfer off (lost connection, disk error): it never ends.
    CommonTools::GetLog().write(CommonTools::kLogError, "[CDownloadProgressUI]海康下载中断:%d\n", pos);
    // A fault of the local folder explains more than a lost peer, so it is looked for first.
    const DownloadFailure local = FolderFailure(m_localPath);
    Failed(kTransferFailed, local != DownloadFailure::None ? local : DownloadFailure::PeerGone);
  }
}

void CDownloadProgressUI::OnDahuaProgress(uint32_t total, uint32_t received) {
  if (m_failed || m_wnd->IsComplete()) return;
  // The last total above 0 is kept for the size check at the end.
  if (total > 0) m_dahuaTotalKb = total;
  // With 500 KB remembered, the file must hold at least 499 * 1024 + 1 = 510977 bytes. If no total
  // was seen the bound is 0 and any size passes.
  if (received == DH_PLAY_END) {
    m_wnd->SetProgressText(L"下载中:100%/100%");
    StopSdk(false);
    // The SDK counts in kilobytes, the last one partly filled.
    Complete(static_cast<int64_t>(m_dahuaTotalKb > 0 ? m_dahuaTotalKb - 1 : 0) * 1024 + (m_dahuaTotalKb > 0));
  } else if (received < total) {
    // received is below total here, so total cannot be 0. The product is made in 64 bits, since
    // 50000000 KB times 100 no longer fits in 32.
    const int64_t percent = static_cast<int64_t>(received) * 100 / total;
    wchar_t text[64];
    std::swprintf(text, 64, L"下载中:%lld%%/100%%", static_cast<long long>(percent));
    m_wnd->SetProgressText(text);
    m_wnd->SetPosition(percent);
  }
}

void CDownloadProgressUI::OnFtpTotal(int64_t bytes) {
  m_wnd->SetTotal(bytes / kMegabyte);
  // Only the first total asks for a start; a repeated one just sets the slider's range again.
  if (m_prepared || m_failed) return;
  // The server answered: the task is ready to start.
  m_prepared = true;
  Post(WM_DOWNLOAD_START);
}

void CDownloadProgressUI::ShowProgress(int64_t received) {
  wchar_t text[96];
  // Whole megabytes, rounded down: 5500000 bytes show as 5MB, and a file below 1 MB as 0MB/0MB.
  std::swprintf(text, 96, L"%ls:%lldMB/%lldMB", m_paused ? kPaused : L"下载中",
                static_cast<long long>(received / kMegabyte),
                static_cast<long long>(m_ftp ? m_ftp->Size() / kMegabyte : 0));
  m_wnd->SetProgressText(text);
  m_wnd->SetPosition(received / kMegabyte);
}

void CDownloadProgressUI::OnFtpProgress(int64_t received) {
  if (m_failed || m_wnd->IsComplete()) return;
  // Kept so that Start and Stop can redraw the text without a new message from the worker.
  m_received = received;
  ShowProgress(received);
}

void CDownloadProgressUI::OnFtpDone() {
  if (m_failed || m_wnd->IsComplete()) return;
  // The part file must reach the size the worker learned from the server.
  Complete(m_ftp ? m_ftp->Size() : 0);
}

void CDownloadProgressUI::OnFtpFailed() {
  if (!m_ftp || m_failed) return;
  // Before the first total the row has not asked for a slot, so the failure stays within the row.
  // Later ones go through Failed, which tells the list.
  if (!m_prepared) {
    SetupFailed(m_ftp->Failure());
    return;
  }
  CommonTools::GetLog().write(CommonTools::kLogError, "[CDownloadProgressUI]下载失败:%s\n", m_ftp->Error().c_str());
  Failed(kTransferFailed, m_ftp->Failure());
}

void CDownloadProgressUI::OnActionClick() {
  const std::wstring action = m_wnd->Action();
  if (action == kActionOpen) {
    std::wstring why;
    if (!OpenDownloadedFile(m_localPath, &why)) {
      CommonTools::GetLog().write(CommonTools::kLogError, "[CDownloadProgressUI]%s\n",
                                  CommonTools::WStringToString(why).c_str());
      CMessageBox box(0);
      box.Show(::GetAncestor(m_hList, GA_ROOT), why.c_str(), L"提示");
      return;
    }
    // Once the recording has opened, the list is pulled up out of the way.
    Post(WM_DOWNLOADLIST_TOGGLE);
    return;
  }
  // A row still waiting for its first start must not start itself past the scheduler.
  if (m_failed || !m_started) return;
  if (action == kActionStop) {
    if (IsSdk()) {
      Stop();
    } else {
      // FTP pauses and resumes go through the list, because the scheduler has to count the slot;
      // SDK rows act directly.
      Post(WM_DOWNLOAD_PAUSE);
    }
    // The button changes before the list has handled the request; if a resume finds no room, the
    // list sets it back.
    m_wnd->SetAction(kActionGo);
  } else {
    if (IsSdk()) {
      Start();
    } else {
      Post(WM_DOWNLOAD_RESUME);
    }
    // Start can fail within the call, and then the button is already hidden.
    if (!m_failed) m_wnd->SetAction(kActionStop);
  }
}

void CDownloadProgressUI::OnCancelClick() {
  // The SDK transfer ends at once, while an FTP worker is paused when the list handles the
  // message.
  if (IsSdk()) Stop();
  Post(WM_DOWNLOAD_CANCEL);
}

void CDownloadProgressUI::OnContextMenu() {
  if (m_wnd->IsComplete()) return;
  POINT pt{};
  ::GetCursorPos(&pt);
  DWORD align = 0;
  // On a 1920 wide area a pointer beyond 1790 gets the right-aligned menu.
  align |= pt.x > ::GetSystemMetrics(SM_CXFULLSCREEN) - kMenuRightMargin ? eMenuAlignment_Right : eMenuAlignment_Left;
  align |= pt.y > ::GetSystemMetrics(SM_CYFULLSCREEN) - kMenuBottomMargin ? eMenuAlignment_Bottom : eMenuAlignment_Top;
  CMenuWnd::CreateMenu(L"DownloadPopMenu.xml", pt, &m_wnd->PaintManager(), align);
}

void CDownloadProgressUI::OnMenuClick() {
  // Without a worker, as in SDK rows or after a failed setup, the menu click does nothing.
  if (m_ftp) Post(WM_DOWNLOAD_REMOVE);
}
