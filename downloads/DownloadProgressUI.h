// One row of the download list: a control of the list that carries a small child window with
// the task's name, a progress text, a progress slider, a stop/go button and a cancel button.
// The row owns its task: a copy of the record, the local file and the transfer, which is a
// vendor SDK download (Hikvision polled by a timer, Dahua reported by the SDK's progress
// callback) or an FTP download (CMyFtpDownloadEx). It tells the list by posted messages
// (DownloadMessages.h), naming itself by its id, when it is ready, done, failed, paused,
// resumed, cancelled or removed. Everything but the Dahua callback runs on the UI thread.
//
// A transfer writes "<LocalPath>.part"; the complete, closed file takes the name LocalPath
// (never replacing a file that appeared meanwhile: it then takes the next free name). A row
// that failed, was cancelled or removed deletes its part file: nothing can resume it.
#pragma once

#include <memory>
#include <string>

#include "platform/duilib/UIlib.h"
#include "downloads/CMyFtpDownloadEx.h"
#include "downloads/DownloadFiles.h"
#include "downloads/RecordKeys.h"
#include "webapi/RecorderLoginUses.h"

class CDownloadProgressUI;

class CDownloadProgressWnd : public DuiLib::WindowImplBase {
 public:
  static constexpr UINT_PTR kHikPollTimer = 30006;
  static constexpr UINT kHikPollMs = 100;

  explicit CDownloadProgressWnd(CDownloadProgressUI* row) : m_pRow(row) {}

  // "lb_Progress".
  void SetProgressText(const std::wstring& text);
  std::wstring ProgressText() const;
  // The slider's maximum (100 for SDK rows, megabytes for FTP rows) and value.
  void SetTotal(int64_t total);
  void SetPosition(int64_t value);
  // "打开" instead of the transfer's buttons; the row is complete.
  void ShowCompleted();
  // The stop/go button's tooltip names what a click does: "停止", "下载" or "打开".
  void SetAction(const std::wstring& action);
  std::wstring Action() const;
  void SetName(const std::wstring& name);
  // A transfer that broke off: its text, and only the cancel button stays.
  void ShowFailed(const std::wstring& text);
  bool IsComplete() const { return m_bComplete; }

  DuiLib::CPaintManagerUI& PaintManager() { return m_PaintManager; }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"DownloadProgressWnd"; }
  DuiLib::CDuiString GetSkinFile() override { return L"DownloadProgress.xml"; }
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void OnFinalMessage(HWND) override {}

 private:
  CDownloadProgressUI* m_pRow;
  int64_t m_total = 0;
  DuiLib::CSliderUI* m_pSlider = nullptr;
  DuiLib::CCheckBoxUI* m_pAction = nullptr;
  DuiLib::CLabelUI* m_pProgress = nullptr;
  DuiLib::CLabelUI* m_pName = nullptr;
  DuiLib::CButtonUI* m_pCancel = nullptr;
  bool m_bComplete = false;
};

class CDownloadProgressUI : public DuiLib::CContainerUI {
 public:
  // A waiting row ("等待中...") whose window is a child of the list's window; its final
  // file name is reserved in names (the list's), which outlives the row's place in the list.
  CDownloadProgressUI(HWND list, int id, DownloadNames* names = nullptr);
  // The completed copy of a finished row for the completed tab: its record and file, its own
  // window in the completed look, no transfer.
  CDownloadProgressUI(const CDownloadProgressUI& done, int id);
  // Closes the window, stops a running SDK transfer and destroys the FTP worker.
  ~CDownloadProgressUI() override;
  CDownloadProgressUI& operator=(const CDownloadProgressUI&) = delete;

  LPCTSTR GetClass() const override { return L"DownloadProgressUI"; }
  LPVOID GetInterface(LPCTSTR pstrName) override;
  // The row's window follows the row's place and visibility in the list.
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void SetVisible(bool bVisible = true) override;
  void SetInternVisible(bool bVisible = true) override;

  // Preparations the list runs after making a row; a prepared row posts WM_DOWNLOAD_START.
  void PrepareSdk(const ResourceInfo& record);
  // The FTP worker logs in and asks the size on its own thread; the row posts
  // WM_DOWNLOAD_START once the server answered. False when the transfer cannot be set up
  // (the row then shows why and posts nothing, as it does when the server's answer fails).
  bool PrepareFtp(const ResourceInfo& record);

  // Starts or resumes, stops or pauses the transfer.
  void Start();
  void Stop();

  int Id() const { return m_id; }
  bool IsSdk() const { return IsSdkTransfer(m_record); }
  bool IsStarted() const { return m_started; }
  ResourceInfo GetResource() const { return m_record; }
  std::string GetKey() const { return m_record.ResID; }
  std::string Key() const { return TaskKey(m_record); }
  // The final name (reserved; the file has it only once complete) and the part file.
  const std::string& LocalPath() const { return m_localPath; }
  std::string PartFile() const { return PartPath(m_localPath); }
  bool IsFailed() const { return m_failed; }
  bool IsPaused() const { return m_paused; }
  int TaskId() const { return m_taskId; }
  // The current and first vendor download handles (-1 none).
  int64_t SdkHandle() const { return m_sdkHandle; }
  int64_t FirstSdkHandle() const { return m_firstSdkHandle; }
  // The name shown: the start time of a Hikvision task, camera and start of a Dahua task,
  // the recording's name otherwise.
  std::wstring DisplayName() const;
  CDownloadProgressWnd* Window() { return m_wnd.get(); }

  // From the row's window.
  void OnHikPoll();
  void OnDahuaProgress(uint32_t total, uint32_t received);
  void OnFtpTotal(int64_t bytes);
  void OnFtpProgress(int64_t received);
  void OnFtpDone();
  void OnFtpFailed();
  void OnActionClick();
  void OnCancelClick();
  void OnContextMenu();
  void OnMenuClick();

 private:
  void MakeWindow();
  void PlaceWindow();
  // The transfer is complete and closed: the part file takes its final name (announced: the
  // size it must have, 0 when none was), the completed look, and the list hears of it.
  void Complete(int64_t announced = 0);
  // The transfer broke off: it is stopped, its part file goes, the row says so, and the list
  // frees its slot.
  void Failed(const std::wstring& text, DownloadFailure why);
  // The FTP worker's answer to the login failed: the row says so and never starts.
  void SetupFailed(DownloadFailure why);
  // Reserves the final name for the path the record's name forms ask for.
  void ChooseName(const std::string& wanted);
  void ShowProgress(int64_t received);
  void StopSdk(bool showStopped = true);
  void Post(UINT message);

  std::unique_ptr<CDownloadProgressWnd> m_wnd;
  HWND m_hList;
  int m_id;
  DownloadNames* m_names = nullptr;
  std::unique_ptr<CMyFtpDownloadEx> m_ftp;
  ResourceInfo m_record;
  int m_taskId = 0;
  std::string m_localPath;
  int64_t m_sdkHandle = -1;
  // A recorder's login stays open from the task's set-up until its transfer has ended.
  RecorderLoginUse m_loginUse;
  int64_t m_firstSdkHandle = -1;
  bool m_started = false;
  bool m_failed = false;
  bool m_prepared = false;   // an FTP row: the server answered with the size
  bool m_paused = false;
  bool m_committed = false;  // the file has its final name
  int64_t m_received = 0;
  uint32_t m_dahuaTotalKb = 0;
};
