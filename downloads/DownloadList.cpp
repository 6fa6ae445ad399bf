/*
 * Keeps the set of download rows and reacts to the messages that name them by id. AddTask makes a
 * row; once prepared, the row posts WM_DOWNLOAD_START, and the scheduler decides whether it starts
 * now or waits. Finished, cancelled and removed rows all leave through Drop, which takes them out
 * of the row map, the task map, the reserved names and the scheduler together, then starts the
 * rows that may follow. These four must stay in step, so a new way of leaving should go through
 * Drop too. The sliding of the window is separate and uses only m_shown, m_height and two timers.
 */
#include "downloads/DownloadList.h"

#include "CommonTools/Text.h"
#include "ui/windows/MessageBox.h"
#include "ui/windows/SmallWindows.h"
#include "platform/win32/window.h"
#include "downloads/DownloadMessages.h"
#include "downloads/DownloadProgressUI.h"
#include "downloads/RecordKeys.h"

using namespace DuiLib;

namespace {

constexpr int kToastSeconds = 3;
// A row's delayed start runs on a timer of its own: this base plus the row's id.
constexpr UINT_PTR kStartTimerBase = 0x10000;
// Screens up to this wide show the list further left.
constexpr int kNarrowScreen = 1440;
constexpr int kLeftNarrow = 1080;
constexpr int kLeftWide = 1280;

void Fit(CControlUI* row) {
  row->SetFixedHeight(CDownloadList::kRowHeight);
  row->SetFixedWidth(CDownloadList::kRowWidth);
  row->SetPadding(RECT{0, 2, 0, 0});
}

}  // namespace

CDownloadList::CDownloadList() = default;

CDownloadList::~CDownloadList() {
  // AddTask makes no row without this container, so a null pointer means there is nothing to
  // remove.
  if (m_pProgressList) RemoveAllTasks();
}

HWND CDownloadList::CreateList(HWND owner) {
  m_hOwner = owner;
  return Create(owner, kTitle, WS_POPUP, WS_EX_TOOLWINDOW);
}

void CDownloadList::InitWindow() {
  m_pProgressList = static_cast<CContainerUI*>(m_PaintManager.FindControl(L"vtc_ProgressList"));
  m_pCompleted = static_cast<CContainerUI*>(m_PaintManager.FindControl(L"vtc_CompletedTask"));
}

CControlUI* CDownloadList::CreateControl(LPCTSTR) { return nullptr; }

void CDownloadList::Notify(TNotifyUI& msg) {
  const std::wstring name = msg.pSender ? msg.pSender->GetName().str() : L"";
  if (msg.sType == DUI_MSGTYPE_CLICK && name == L"Btn_Cancel") {
    // A pull-up clears m_shown at once, so a second click during the slide is ignored instead of
    // pulling the list down again.
    if (m_shown) Toggle();
    return;
  }
  if (msg.sType == DUI_MSGTYPE_SELECTCHANGED) {
    auto* tabs = static_cast<CTabLayoutUI*>(m_PaintManager.FindControl(L"tab_switch"));
    if (tabs) tabs->SelectItem(name == L"opt_cur_task" ? 0 : 1);
    return;
  }
  WindowImplBase::Notify(msg);
}

// Handled messages return early; falling out of the switch resets bHandled, so the rest gets its
// default treatment. For the row messages lParam is an id, and each handler looks it up before
// use.
LRESULT CDownloadList::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  bHandled = TRUE;
  const int id = static_cast<int>(lParam);
  switch (uMsg) {
    case WM_DOWNLOAD_ADDTASK: {
      // The sender's heap copy is ours: copied, then freed.
      std::unique_ptr<ResourceInfo> record(reinterpret_cast<ResourceInfo*>(lParam));
      if (record) AddTask(*record);
      return 0;
    }
    case WM_DOWNLOAD_START:
      OnStart(id);
      return 0;
    case WM_DOWNLOAD_DONE:
      OnDone(id);
      return 0;
    case WM_DOWNLOAD_FAILED:
      OnFailed(id);
      return 0;
    case WM_DOWNLOAD_CANCEL:
      OnCancel(id);
      return 0;
    case WM_DOWNLOAD_REMOVE:
      OnRemove(id);
      return 0;
    case WM_DOWNLOAD_PAUSE:
      OnPause(id);
      return 0;
    case WM_DOWNLOAD_RESUME:
      OnResume(id);
      return 0;
    case WM_DOWNLOADLIST_TOGGLE:
      Toggle();
      return 0;
    case WM_TIMER:
      if (wParam == kTimerPullDown || wParam == kTimerPullUp) {
        OnSlide(wParam);
        return 0;
      }
      // Row ids begin at 1, so the test is strict: row 5 waits on timer 0x10005 and gives 5 back.
      // Killing the timer first makes it fire once.
      if (wParam > kStartTimerBase) {
        ::KillTimer(m_hWnd, wParam);
        StartRow(static_cast<int>(wParam - kStartTimerBase));
        return 0;
      }
      break;
    default:
      break;
  }
  bHandled = FALSE;
  return 0;
}

void CDownloadList::Toggle() {
  // An explicit toggle settles the state, so SetTabVisible(true) has nothing left to bring back.
  m_hiddenWithTab = false;
  if (m_shown) {
    m_shown = 0;
    m_height = kFullHeight;
    ::KillTimer(m_hWnd, kTimerPullDown);
    ::SetTimer(m_hWnd, kTimerPullUp, kSlideMs, nullptr);
  } else {
    m_shown = 1;
    m_height = 10;
    ::KillTimer(m_hWnd, kTimerPullUp);
    // Placed before it is shown, so the window appears at its starting height and not at the last
    // one.
    Place();
    ShowWindow(true, false);
    ::SetTimer(m_hWnd, kTimerPullDown, kSlideMs, nullptr);
  }
}

// A pull-up goes 300, 270 and so on to 0 in ten ticks; the eleventh finds 0, kills the timer and
// hides the window.
void CDownloadList::OnSlide(UINT_PTR timer) {
  if (timer == kTimerPullDown) {
    if (m_height >= kFullHeight) {
      ::KillTimer(m_hWnd, kTimerPullDown);
      return;
    }
    m_height += kSlideStep;
  } else {
    if (m_height <= 0) {
      ::KillTimer(m_hWnd, kTimerPullUp);
      ShowWindow(false, false);
      return;
    }
    m_height = std::max(0, m_height - kSlideStep);
  }
  Place();
}

void CDownloadList::Place() {
  // A 1440 wide screen gets 1080, so the 300 wide list ends at 1380; a 1920 wide one gets 1280.
  const int left = ::GetSystemMetrics(SM_CXSCREEN) <= kNarrowScreen ? kLeftNarrow : kLeftWide;
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, left, kTop, kWidth, m_height, SWP_NOACTIVATE);
}

bool CDownloadList::HasTask(const ResourceInfo& record) const {
  // Other kinds are answered without building a key.
  if (record.HostKind < 1 || record.HostKind > 3) return false;
  return m_tasks.count(TaskKey(record)) != 0;
}

void CDownloadList::AddTask(const ResourceInfo& record) {
  const std::string key = TaskKey(record);
  // Checked before an id is taken or a row made, so a duplicate changes nothing.
  if (m_tasks.count(key)) {
    ShowFeedbackToast(L"该任务已存在，请打开下载列表查看详情!", kToastSeconds);
    return;
  }
  if (!m_pProgressList) return;
  // Ids only count up, and completed rows draw from the same counter, so a late message cannot hit
  // a newer row.
  const int id = m_nextId++;
  auto* row = new CDownloadProgressUI(m_hWnd, id, &m_names);
  Fit(row);
  m_pProgressList->Add(row);
  m_rows[id] = row;
  m_tasks[key] = record;
  // If preparing fails, the row stays listed with its failure text and its key stays taken until
  // it is cancelled.
  if (IsSdkTransfer(record)) {
    row->PrepareSdk(record);
  } else {
    row->PrepareFtp(record);
  }
}

CDownloadProgressUI* CDownloadList::Row(int id) const {
  auto it = m_rows.find(id);
  return it == m_rows.end() ? nullptr : it->second;
}

void CDownloadList::OnStart(int id) {
  CDownloadProgressUI* row = Row(id);
  if (!row) return;
  ShowFeedbackToast(L"已创建下载任务，请打开下载列表查看详情!", kToastSeconds);
  // When the scheduler says no, the row waits until a later Launch names it.
  if (m_scheduler.Ready(id, row->IsSdk() ? TransferFamily::Sdk : TransferFamily::Ftp)) StartRow(id);
}

void CDownloadList::StartRow(int id) {
  // Looked up again because a timer message already queued can arrive after the row has gone.
  if (CDownloadProgressUI* row = Row(id)) row->Start();
}

void CDownloadList::Launch(const std::vector<DownloadScheduler::Start>& starts) {
  for (const DownloadScheduler::Start& s : starts) {
    if (s.delayMs > 0) {
      ::SetTimer(m_hWnd, kStartTimerBase + static_cast<UINT_PTR>(s.row), static_cast<UINT>(s.delayMs), nullptr);
    } else {
      StartRow(s.row);
    }
  }
}

void CDownloadList::OnDone(int id) {
  CDownloadProgressUI* row = Row(id);
  if (!row || !m_scheduler.IsRunning(id)) return;
  if (m_pCompleted) {
    // The completed tab gets a copy under a new id that is not entered in m_rows, so row messages
    // carrying that id find nothing.
    auto* done = new CDownloadProgressUI(*row, m_nextId++);
    Fit(done);
    m_pCompleted->Add(done);
  }
  const std::string& file = row->LocalPath();
  // "/home/u/a.mp4" gives "/home/u"; a path without a slash gives an empty folder.
  const std::string folder = file.substr(0, file.rfind('/') == std::string::npos ? 0 : file.rfind('/'));
  ShowFeedbackToast(row->DisplayName() + L" 下载完毕! 保存在:" + CommonTools::StringToWString(folder), kToastSeconds);
  // Comes last because Drop destroys the row that the copy and the toast read from.
  Drop(row);
}

void CDownloadList::OnFailed(int id) {
  // The row stays with its failure text until it is cancelled; its slot is free at once.
  if (!Row(id)) return;
  Launch(m_scheduler.Ended(id));
}

void CDownloadList::OnCancel(int id) {
  CDownloadProgressUI* row = Row(id);
  if (!row) return;
  row->Stop();
  Drop(row);
}

void CDownloadList::OnRemove(int id) {
  CDownloadProgressUI* row = Row(id);
  if (!row || row->IsSdk()) return;
  Drop(row);
}

void CDownloadList::OnPause(int id) {
  CDownloadProgressUI* row = Row(id);
  // The scheduler must agree before the row stops. SDK rows stop and start in their own click
  // handler and never pass through here.
  if (row && !row->IsSdk() && m_scheduler.Pause(id)) row->Stop();
}

void CDownloadList::OnResume(int id) {
  CDownloadProgressUI* row = Row(id);
  if (!row || row->IsSdk()) return;
  switch (m_scheduler.Resume(id)) {
    case DownloadScheduler::ResumeResult::Resumed:
      row->Start();
      break;
    case DownloadScheduler::ResumeResult::Full: {
      // The row's click handler has already switched the button to stop, so a refusal switches it
      // back.
      row->Window()->SetAction(L"下载");
      CMessageBox box(0);
      box.Show(m_hOwner ? ::GetAncestor(m_hOwner, GA_ROOT) : nullptr, L"最多允许两个任务同时下载！", L"提示");
      break;
    }
    case DownloadScheduler::ResumeResult::NotWaiting:
      break;
  }
}

void CDownloadList::Drop(CDownloadProgressUI* row) {
  // The id is read first, since Remove below destroys the row.
  const int id = row->Id();
  ::KillTimer(m_hWnd, kStartTimerBase + static_cast<UINT_PTR>(id));
  // The key comes from the row itself, never from a text a message carried.
  m_tasks.erase(row->Key());
  m_names.Release(row->LocalPath());
  m_rows.erase(id);
  // The successors are collected here but launched only after Remove, so the old transfer has
  // stopped before a new one starts.
  std::vector<DownloadScheduler::Start> starts = m_scheduler.Ended(id);
  m_pProgressList->Remove(row);
  Launch(starts);
  Finished();
}

void CDownloadList::Finished() {
  if (m_hOwner) ::PostMessageW(m_hOwner, WM_DOWNLOAD_FINISHED, 0, 0);
}

// Unlike Drop, this launches no waiting row and posts nothing to the owner. The completed tab is
// left as it is.
void CDownloadList::RemoveAllTasks() {
  for (const auto& entry : m_rows) {
    ::KillTimer(m_hWnd, kStartTimerBase + static_cast<UINT_PTR>(entry.first));
    if (m_pProgressList) m_pProgressList->Remove(entry.second);
  }
  m_rows.clear();
  m_tasks.clear();
  m_names.Clear();
  m_scheduler.Clear();
}

// Works without a slide, and a list left halfway down comes back at full height. A list already
// sliding up counts as hidden and is not brought back.
void CDownloadList::SetTabVisible(bool visible) {
  if (!visible && m_shown) {
    ::KillTimer(m_hWnd, kTimerPullDown);
    ::KillTimer(m_hWnd, kTimerPullUp);
    m_shown = 0;
    m_hiddenWithTab = true;
    ShowWindow(false, false);
  } else if (visible && m_hiddenWithTab) {
    m_hiddenWithTab = false;
    m_shown = 1;
    m_height = kFullHeight;
    Place();
    ShowWindow(true, false);
  }
}

std::vector<CDownloadProgressUI*> CDownloadList::CurrentRows() const {
  std::vector<CDownloadProgressUI*> rows;
  for (int i = 0; m_pProgressList && i < m_pProgressList->GetCount(); ++i) {
    rows.push_back(static_cast<CDownloadProgressUI*>(m_pProgressList->GetItemAt(i)));
  }
  return rows;
}

std::vector<CDownloadProgressUI*> CDownloadList::CompletedRows() const {
  std::vector<CDownloadProgressUI*> rows;
  for (int i = 0; m_pCompleted && i < m_pCompleted->GetCount(); ++i) {
    rows.push_back(static_cast<CDownloadProgressUI*>(m_pCompleted->GetItemAt(i)));
  }
  return rows;
}
