/*
 * Runs the video wall, a window whose grid of camera cells can be split from 1 x 1 to 5 x 5, put
 * in full screen or given to a patrol. The cells are created once in InitWindow; after that they
 * are only placed, shown, suspended or stopped, and m_split * m_split says how many of them are in
 * use. Buttons, the ESC key and messages lead to these changes, largely through posted tasks and
 * short timers, so that the kit's notification returns before windows move. m_wallMutex guards the
 * cell list against patrol workers.
 */
#include "live/wall/HoldPlayerWndEx.h"

#include <cwchar>
#include <exception>
#include <sstream>

#include "CommonTools/Camera.h"
#include "CommonTools/Config.h"
#include "CommonTools/Log.h"
#include "CommonTools/Text.h"
#include "ui/windows/SmallWindows.h"
#include "live/cell/CellWindows.h"
#include "live/patrol/AutoMonitorDlg.h"
#include "live/player/Tunables.h"
#include "live/player/LiveMessages.h"
#include "live/windows/HelperWindows.h"
#include "live/windows/Screen.h"
#include "live/windows/TopWindow.h"
#include "platform/win32/input.h"
#include "platform/win32/message.h"
#include "platform/win32/timer.h"
#include "platform/win32/window.h"
#include "downloads/DownLoadByTimeDlg.h"
#include "downloads/DownloadMessages.h"

using namespace DuiLib;

namespace {

constexpr int kMaxSplit = 5;  // 5 x 5 = the 25 cells
constexpr int kLoadAlarm = 80;
constexpr DWORD kLoadNormalColour = 0xFFFFFFFF;
constexpr DWORD kLoadAlarmColour = 0xFFFF0000;
constexpr DWORD kCoverStyle = WS_POPUP;
constexpr int kChooserWidth = 420;
constexpr int kChooserHeight = 401;

// The number at the start of a text, as the C library reads one ("2abc" is 2); 0 without one.
long LeadingNumber(const std::wstring& text) {
  const wchar_t* begin = text.c_str();
  wchar_t* end = nullptr;
  const long value = std::wcstol(begin, &end, 10);
  return end == begin ? 0 : value;
}

}  // namespace

// A patrol worker may be waiting for this lock in CellAt while the wall goes; the cells are
// deleted first so that nothing reaches them afterwards.
CHoldPlayerWndEx::CHoldPlayerWndEx() = default;

CHoldPlayerWndEx::~CHoldPlayerWndEx() {
  // The strip's worker may still post to the strip: it goes (and waits for its worker) first.
  m_patrolStrip.reset();
  // The top window is shared, so it is released only while it still follows this wall.
  if (m_fullScreen && TopWindowInstance && TopWindowInstance->GetTarget() == m_hWnd) TopWindowInstance->Release();
  DeleteCells();
}

void CHoldPlayerWndEx::DeleteCells() {
  // Held over the deletes and the clear together, so that CellAt cannot hand out a cell already
  // deleted.
  std::lock_guard<std::mutex> lock(m_wallMutex);
  for (CSmartPlayerWndEx* cell : m_cells) delete cell;
  m_cells.clear();
}

void CHoldPlayerWndEx::InitWindow() {
  const RECT& rc = m_rcPlacement;
  ::SetWindowPos(m_hWnd, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                 SWP_FRAMECHANGED | SWP_NOZORDER);
  // The cover lies over the wall on the screen.
  RECT screen{};
  ::GetWindowRect(m_hWnd, &screen);
  if (!m_cover) {
    m_cover = std::make_unique<CCoverWndEx>(screen.left, screen.top, screen.right, screen.bottom);
    m_cover->Create(m_hWnd, L"掩饰窗口", kCoverStyle, 0);
    m_cover->ShowWindow(false, false);
  }
  m_selection = std::make_shared<CHoldPlayerSelectedWnd>(rc.left, rc.top, rc.right, rc.bottom);
  m_pSplitBar = m_PaintManager.FindControl(L"hz_spliteUI");
  m_pLoad = static_cast<CLabelUI*>(m_PaintManager.FindControl(L"lb_cpu_utilization"));
  m_pTime = static_cast<CLabelUI*>(m_PaintManager.FindControl(L"CurrentTime"));
  CreatePlayers();
  // Needs the cells: selecting the option leads through Notify and RequestSplit to SetSplit, which
  // places them.
  LoadSplitScreen();
}

// In full screen the wall is detached, and GetParent would no longer answer the main window.
HWND CHoldPlayerWndEx::MainWindow() const { return m_fullScreen ? m_hSavedParent : ::GetParent(m_hWnd); }

SIZE CHoldPlayerWndEx::WallSize() const {
  RECT rc{};
  ::GetClientRect(m_hWnd, &rc);
  return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

// Runs the work from the message loop, once the handler that asked for it has returned.
void CHoldPlayerWndEx::Later(std::function<void()> work) { win32::PostTask(m_hWnd, std::move(work)); }

int CHoldPlayerWndEx::CellIndex(const CSmartPlayerWndEx* cell) const {
  for (size_t i = 0; i < m_cells.size(); ++i) {
    if (m_cells[i] == cell) return static_cast<int>(i);
  }
  return -1;
}

// ---- Cells and splits ------------------------------------------------------------------------

void CHoldPlayerWndEx::CreatePlayers() {
  const SIZE size = WallSize();
  for (int i = 1; i <= kCellCount; ++i) {
    // The grid function counts places from 1, while m_cells counts from 0.
    const RECT rc = CommonTools::CalcGridCellRect(i, size.cx, size.cy - kBottomBand, kMaxSplit);
    CSmartPlayerWndEx* cell = CreatePlayer(rc);
    // A cell that could not be created is left out, so loops over the split must also stop at the
    // list's real size.
    if (!cell) continue;
    // Taken for the insertion only; a worker in CellAt does not wait while a cell's window is
    // created.
    std::lock_guard<std::mutex> lock(m_wallMutex);
    m_cells.push_back(cell);
  }
}

void CHoldPlayerWndEx::LoadSplitScreen() {
  try {
    long n = LeadingNumber(CommonTools::ReadConfigValue(L"SystemSetting", L"SplitScreen"));
    // The setting may name 1 to 3 only, although the wall can split further: "2abc" gives 2, while
    // "4", "0" or an empty text give the default.
    if (n < 1 || n > 3) n = kDefaultSplit;
    const std::wstring name = L"op_" + std::to_wstring(n);
    // The option's "selectchanged" applies the split; an option already selected sends none.
    if (auto* option = static_cast<COptionUI*>(m_PaintManager.FindControl(name.c_str()))) option->Selected(true);
  } catch (const std::exception& e) {
    CommonTools::GetLog().write(CommonTools::kLogError, m_splitErrorFormat, e.what());
  }
}

void CHoldPlayerWndEx::RequestSplit(int n) {
  if (n == m_split || n < 1 || n > kMaxSplit) return;
  // The first request is applied on the spot, as part of setting the wall up. Later ones are
  // posted, so that the kit's notification is over before cells move and plays start or end.
  if (m_firstSplitPending) {
    m_firstSplitPending = false;
    SetSplit(n);
    return;
  }
  Later([this, n] { SetSplit(n); });
}

void CHoldPlayerWndEx::SetSplit(int n) {
  if (n < 1 || n > kMaxSplit) return;
  ShowCover(true);
  m_split = n;
  const SIZE size = WallSize();
  // With n = 2, cells 0 to 3 take places 1 to 4 and the cells from 4 on are hidden. The cover lies
  // over the wall meanwhile, so the steps in between are not seen.
  for (int i = 0; i < WallCellCount(); ++i) {
    if (i < n * n) {
      const RECT rc = CommonTools::CalcGridCellRect(i + 1, size.cx, size.cy - kBottomBand, n);
      ShowCellAt(i, rc.left, rc.top, rc.right, rc.bottom);
    } else {
      HideCellAt(i);
    }
  }
  ShowCover(false);
}

void CHoldPlayerWndEx::ShowCell(CSmartPlayerWndEx* cell, int left, int top, int right, int bottom) {
  if (!cell) return;
  // Left and bottom both 0 mean "keep the place", which is how ShowPlayers calls. A cell at the
  // wall's left edge has left 0 too, but a bottom above 0, and is still moved.
  if (left != 0 || bottom != 0) {
    cell->Place(left, top, right, bottom);
    cell->OnResize(left, top, right, bottom);
  }
  // An address without a play is what HideCell leaves behind; the camera starts again from the
  // record the cell kept.
  if (!cell->GetCurrentAddress().empty() && !cell->IsPlaying()) cell->Play(cell->GetPlayerUrl());
  cell->ShowWindow(true, false);
  // The overlay is a window of its own and has to be shown separately. IsWindowVisible also looks
  // at the parents, so the overlay stays hidden while the wall itself is.
  if (cell->IsPlaying() && cell->GetOverlay() && ::IsWindow(cell->GetOverlay()->GetHWND())) {
    cell->GetOverlay()->ShowWindow(::IsWindowVisible(cell->GetHWND()) != FALSE, false);
  }
}

void CHoldPlayerWndEx::HideCell(CSmartPlayerWndEx* cell) {
  if (!cell) return;
  // Suspended rather than stopped, since ShowCell needs the address to start the camera again.
  if (!cell->GetCurrentAddress().empty()) cell->Suspend();
  cell->ShowWindow(false, false);
  if (cell->GetOverlay() && ::IsWindow(cell->GetOverlay()->GetHWND())) cell->GetOverlay()->ShowWindow(false, false);
}

void CHoldPlayerWndEx::MoveCell(CSmartPlayerWndEx* cell, int left, int top, int right, int bottom) {
  if (!cell) return;
  // Set before the placing, so that OnResize already meets the new mode.
  cell->SetWallFullScreen(m_fullScreen);
  cell->Place(left, top, right, bottom);
  cell->OnResize(left, top, right, bottom);
}

void CHoldPlayerWndEx::ShowPlayers(bool show) {
  ShowWindow(show, false);
  // Posted, so the cells follow after the wall itself has been shown or hidden.
  Later([this, show] {
    ShowCover(true);
    ShowCover(false);
    for (int i = 0; i < m_split * m_split && i < WallCellCount(); ++i) {
      if (show) {
        ShowCellAt(i, 0, 0, 0, 0);
      } else {
        HideCellAt(i);
      }
    }
    ShowCover(false);
  });
}

void CHoldPlayerWndEx::CloseAllCells() {
  for (int i = 0; i < m_split * m_split && i < static_cast<int>(m_cells.size()); ++i) {
    CSmartPlayerWndEx* cell = m_cells[static_cast<size_t>(i)];
    if (cell->IsPlaying()) cell->Stop(true);
  }
}

CSmartPlayerWndEx* CHoldPlayerWndEx::CellUnderCursor() {
  POINT pt{};
  ::GetCursorPos(&pt);
  // Only shown cells: a hidden cell keeps its last place, which a shown one of the new split may
  // not cover, and a camera started there would play where nobody sees it.
  for (int i = 0; i < m_split * m_split && i < static_cast<int>(m_cells.size()); ++i) {
    CSmartPlayerWndEx* cell = m_cells[static_cast<size_t>(i)];
    RECT rc{};
    ::GetWindowRect(cell->GetHWND(), &rc);
    // PtInRect leaves out the right and bottom edges, so a pointer on the line between two
    // touching cells hits only one of them.
    if (::PtInRect(&rc, pt)) return cell;
  }
  return nullptr;
}

// The cell under the pointer wins even when it is playing; otherwise the lowest idle cell of the
// split is taken. Null means that all shown cells are busy.
CSmartPlayerWndEx* CHoldPlayerWndEx::FirstFreeCell() {
  if (CSmartPlayerWndEx* under = CellUnderCursor()) return under;
  for (int i = 0; i < m_split * m_split && i < static_cast<int>(m_cells.size()); ++i) {
    CSmartPlayerWndEx* cell = m_cells[static_cast<size_t>(i)];
    if (!cell->IsPlaying()) return cell;
  }
  return nullptr;
}

// With a split of 3 the valid indexes are 0 to 8. The lock covers the look-up only, not what the
// caller then does with the cell.
CSmartPlayerWndEx* CHoldPlayerWndEx::CellAt(int index) {
  std::lock_guard<std::mutex> lock(m_wallMutex);
  if (index < 0 || index >= m_split * m_split || index >= static_cast<int>(m_cells.size())) return nullptr;
  return m_cells[static_cast<size_t>(index)];
}

// Walks the whole list and not just the split, so cells beyond a smaller split are stopped as
// well; a negative index starts at 0. The mutex is not recursive and stays held during the stops,
// so Stop must not come back to CellAt on this thread.
void CHoldPlayerWndEx::StopCellsFrom(int index) {
  std::lock_guard<std::mutex> lock(m_wallMutex);
  for (int i = index < 0 ? 0 : index; i < static_cast<int>(m_cells.size()); ++i) {
    CSmartPlayerWndEx* cell = m_cells[static_cast<size_t>(i)];
    if (cell->IsPlaying()) cell->Stop(false);
  }
}

void CHoldPlayerWndEx::SetCpuAndTime(const std::wstring& cpu, const std::wstring& time) {
  if (m_pLoad) {
    m_pLoad->SetText((cpu + L"%").c_str());
    // 79 is still shown in the normal colour, 80 already in the alarm colour.
    m_pLoad->SetTextColor(LeadingNumber(cpu) < kLoadAlarm ? kLoadNormalColour : kLoadAlarmColour);
  }
  if (m_pTime) m_pTime->SetText(time.c_str());
}

void CHoldPlayerWndEx::SetPlanName(const std::wstring& name) {
  if (CControlUI* label = m_PaintManager.FindControl(L"lb_current_plan_name")) {
    label->SetText(name.c_str());
    label->SetToolTip(name.c_str());
  }
}

void CHoldPlayerWndEx::ShowTransitionBriefly() { ShowTransitionWindow(); }

void CHoldPlayerWndEx::ShowCover(bool show) {
  if (!m_cover || !::IsWindow(m_cover->GetHWND())) return;
  if (show) {
    // The place is read at each showing, because the wall moves between its parent and the whole
    // screen. The cover does not take the activation.
    RECT rc{};
    ::GetWindowRect(m_hWnd, &rc);
    ::SetWindowPos(m_cover->GetHWND(), HWND_TOPMOST, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                   SWP_NOACTIVATE | SWP_SHOWWINDOW);
  } else {
    m_cover->ShowWindow(false, false);
  }
}

// ---- Full screen -----------------------------------------------------------------------------

void CHoldPlayerWndEx::EnterFullScreen() {
  if (m_fullScreen) return;
  // Set before the layout, because MoveCell passes this flag on to each cell.
  m_fullScreen = true;
  if (m_pSplitBar) m_pSplitBar->SetVisible(false);
  // Parent and placement have to be saved before SetParent detaches the wall; ExitFullScreen has
  // nothing else to go back to.
  m_hSavedParent = ::GetParent(m_hWnd);
  m_savedPlacement = WINDOWPLACEMENT{};
  ::GetWindowPlacement(m_hWnd, &m_savedPlacement);
  ::RegisterHotKey(m_hWnd, kHotKeyEscape, 0, VK_ESCAPE);
  ::SetParent(m_hWnd, nullptr);
  const SIZE screen = monitor::FullScreenSize();
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, screen.cx, screen.cy, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_SHOWWINDOW);
  // Comes after the resizing, since the layout is computed from the wall's current client area.
  LayoutCells(true);
  // Possible only now that the wall is detached: hiding a parent hides its children with it.
  if (HWND main = m_hSavedParent) ::ShowWindow(main, SW_HIDE);
  if (TopWindowInstance && ::IsWindow(TopWindowInstance->GetHWND())) {
    TopWindowInstance->SetVideoName(L"");
    TopWindowInstance->FollowPointerFor(m_hWnd);
  }
}

void CHoldPlayerWndEx::ExitFullScreen() {
  if (!m_fullScreen) return;
  // The way back keeps an order too: first the parent, then the placement, whose coordinates count
  // from that parent, and last the cells, which are laid out in the restored size.
  m_fullScreen = false;
  if (m_pSplitBar) m_pSplitBar->SetVisible(true);
  ::UnregisterHotKey(m_hWnd, kHotKeyEscape);
  ::SetParent(m_hWnd, m_hSavedParent);
  ::SetWindowPlacement(m_hWnd, &m_savedPlacement);
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
  LayoutCells(false);
  if (m_hSavedParent) ::ShowWindow(m_hSavedParent, SW_SHOW);
  if (TopWindowInstance && ::IsWindow(TopWindowInstance->GetHWND()) && TopWindowInstance->GetTarget() == m_hWnd) {
    TopWindowInstance->Release();
  }
}

void CHoldPlayerWndEx::LayoutCells(bool tight) {
  const SIZE size = WallSize();
  for (int i = 0; i < m_split * m_split && i < WallCellCount(); ++i) {
    // The tight grid gives the cells the full height; the normal one leaves kBottomBand free below
    // them.
    const RECT rc = tight ? CommonTools::CalcGridCellRectTight(i + 1, size.cx, size.cy, m_split)
                          : CommonTools::CalcGridCellRect(i + 1, size.cx, size.cy - kBottomBand, m_split);
    MoveCellAt(i, rc.left, rc.top, rc.right, rc.bottom);
  }
}

void CHoldPlayerWndEx::OnPlayerFullScreen(bool show) {
  // The main window returns only when a cell comes back to a wall that is not in full screen
  // itself. With the wall in full screen it stays hidden both ways.
  if (HWND main = MainWindow()) ::ShowWindow(main, !m_fullScreen && show ? SW_SHOW : SW_HIDE);
  ShowWindow(show, false);
  // Windows grants a hot key combination to one window at a time, so the wall gives ESC up while a
  // cell has its own full screen.
  if (show) {
    ::RegisterHotKey(m_hWnd, kHotKeyEscape, 0, VK_ESCAPE);
  } else {
    ::UnregisterHotKey(m_hWnd, kHotKeyEscape);
  }
}

// ---- Messages and notifications ------------------------------------------------------------

void CHoldPlayerWndEx::OnPlayerRect(LPARAM lParam) {
  // Takes over the sender's array, so it is freed on each way out, the early return included.
  std::unique_ptr<wchar_t[]> text(reinterpret_cast<wchar_t*>(lParam));
  if (!text || !m_selection) return;
  // Left, right, top and bottom of the cell; read, nothing more is done with them yet.
  std::wstringstream in(text.get());
  std::wstring part;
  int values[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4 && std::getline(in, part, L'|'); ++i) values[i] = static_cast<int>(LeadingNumber(part));
  (void)values;
}

LRESULT CHoldPlayerWndEx::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CHAR:
      if (wParam == VK_ESCAPE && m_fullScreen) {
        // The change itself waits for the timer, which lets the transition window come up first.
        // Setting a timer that is already running restarts it, so repeated presses lead to one
        // change.
        ShowTransitionWindow();
        ::SetTimer(m_hWnd, kTimerFullScreen, kFullScreenDelayMs, nullptr);
      }
      break;
    case WM_HOTKEY:
      if (m_fullScreen) {
        ShowTransitionWindow();
        ::SetTimer(m_hWnd, kTimerFullScreen, kFullScreenDelayMs, nullptr);
      }
      break;
    case WM_TIMER:
      if (wParam == kTimerPatrolLayout) {
        ::KillTimer(m_hWnd, kTimerPatrolLayout);
        PlacePatrolCells();
        return 0;
      }
      // One timer serves both directions: the flag at the time it fires decides. Windows timers
      // repeat, hence the KillTimer before the work.
      if (wParam == kTimerFullScreen) {
        ::KillTimer(m_hWnd, kTimerFullScreen);
        if (m_fullScreen) {
          ExitFullScreen();
        } else {
          EnterFullScreen();
        }
        return 0;
      }
      break;
    case WM_MOUSEMOVE: {
      // The casts to short keep coordinates negative: -10 arrives as 65526 in the low word and
      // becomes -10 again.
      const POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      // Windows also sends this message when the pointer has not moved, for instance after a
      // window under it changed. Without this test a hidden strip would come back by itself.
      if (pt.x == m_lastCursor.x && pt.y == m_lastCursor.y) return 0;
      m_lastCursor = pt;
      if (m_patrolActive && m_patrolStrip && ::IsWindow(m_patrolStrip->GetHWND())) {
        m_patrolStrip->ShowWindow(true, false);
      }
      break;
    }
    case WM_FULLSCREEN_MOUSEMOVE:
      // A patrol cell went into (1) or came back from (0) its own full screen.
      if (m_patrolStrip) m_patrolStrip->SetPagingHeld(reinterpret_cast<CSmartPlayerWndEx*>(wParam), lParam != 0);
      return 0;
    case WM_PLAYER_FULLSCREEN_STATE:
      // The flag travels by value: 1 the cell came back, 0 it went to its own full screen.
      OnPlayerFullScreen(lParam != 0);
      break;
    case WM_PLAYER_STOPPED:
    case WM_PLAYER_LOADFAILED:
      // The page takes the camera id text over; without a page it is freed here.
      if (!m_hPage || !::IsWindow(m_hPage) || !::PostMessageW(m_hPage, uMsg, wParam, lParam)) TakeCameraIdText(lParam);
      return 0;
    case WM_PLAYER_RECT:
      OnPlayerRect(lParam);
      return 0;
    case WM_PATROL_LOADING:
      m_camerasLoading = wParam == 1 ? 1 : 0;
      return 0;
    case WM_DOWNLOAD_ADDTASK:
      // A wall without a download list takes the sender's heap copy and frees it.
      delete reinterpret_cast<ResourceInfo*>(lParam);
      return 0;
    default:
      break;
  }
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void CHoldPlayerWndEx::OnPlayPause(CControlUI* button) {
  auto* option = static_cast<COptionUI*>(button->GetInterface(DUI_CTR_OPTION));
  if (!option || !m_hPatrolStrip) return;
  // The kit flips the option after this notification: its state now is the one before the click.
  if (option->IsSelected()) {
    // Selected before the click means the patrol was paused. The click resumes it, so the text now
    // offers the pause and the strip is sent 1; the other branch pauses with 0.
    option->SetText(L"暂停播放");
    ::PostMessageW(m_hPatrolStrip, WM_PATROL_PLAYPAUSE, 0, 1);
  } else {
    option->SetText(L"开始播放");
    ::PostMessageW(m_hPatrolStrip, WM_PATROL_PLAYPAUSE, 0, 0);
  }
}

void CHoldPlayerWndEx::OpenDownloadByTime() {
  CDownLoadByTimeDlg dialog(m_recordingHost);
  dialog.m_hTarget = m_hWnd;
  if (!dialog.Create(m_hWnd, L"按时间下载", 0, 0)) return;
  dialog.CenterWindow();
  dialog.ShowModal();
}

void CHoldPlayerWndEx::Notify(TNotifyUI& msg) {
  const std::wstring name = msg.pSender ? msg.pSender->GetName().str() : std::wstring();
  if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && name.compare(0, 3, L"op_") == 0 && name.size() > 3) {
    // Only the last character counts, so "op_2" asks for 2. RequestSplit turns down 0 and 6 to 9.
    const wchar_t last = name.back();
    if (last >= L'0' && last <= L'9') RequestSplit(last - L'0');
  } else if (msg.sType == DUI_MSGTYPE_CLICK) {
    if (name == L"btn_fullscreen") {
      ShowTransitionWindow();
      ::SetTimer(m_hWnd, kTimerFullScreen, kFullScreenDelayMs, nullptr);
    } else if (name == L"btn_CloseAllCam") {
      Later([this] { CloseAllCells(); });
    } else if (name == L"btn_play_pause") {
      OnPlayPause(msg.pSender);
    } else if (name == L"btn_DownloadByTime") {
      OpenDownloadByTime();
    } else if (name == L"ckb-AutoSpliteScreen") {
      ToggleAutoSplit(msg.pSender);
    }
  }
  WindowImplBase::Notify(msg);
}

// ---- Patrols -----------------------------------------------------------------------------------

void CHoldPlayerWndEx::ToggleAutoSplit(CControlUI* control) {
  auto* box = static_cast<CCheckBoxUI*>(control->GetInterface(DUI_CTR_CHECKBOX));
  if (!box) return;
  // The box still has its state from before the click: ticked means the patrol is being left,
  // unticked that one is to be chosen.
  if (box->IsSelected()) {
    if (m_camerasLoading && FeedbackWindow) {
      ShowFeedbackToast(L"摄像头正在加载，请加载完成后再进行退出...", monitor::tun::kToastSeconds);
      // The kit's flip after this notification leaves the box ticked.
      box->Selected(false);
      return;
    }
    // Posted ahead of the split change requested below, so the stops still cover the patrol's own
    // split. ForgetIdleCells runs at once, before those stops, and so reaches only cells that are
    // idle already.
    Later([this] { CloseAllCells(); });
    ForgetIdleCells();
    m_patrolActive = false;
    box->SetText(PatrolBoxText());
    if (m_patrolStrip && ::IsWindow(m_patrolStrip->GetHWND())) m_patrolStrip->Close(1);
    m_hPatrolStrip = nullptr;
    const std::wstring split = L"op_" + std::to_wstring(m_splitBeforePatrol);
    if (auto* option = static_cast<COptionUI*>(m_PaintManager.FindControl(split.c_str()))) option->Selected(true);
  } else {
    RECT rc = box->GetPos();
    CAutoMonitorDlg chooser(m_hWnd);
    chooser.m_planType = m_mode;
    // Below and to the right of the box, over the wall.
    POINT at{rc.left + 167, rc.top + 125};
    ::ClientToScreen(m_hWnd, &at);
    if (!chooser.Create(m_hWnd, L"添加新区域", 0x96C80000, 0, at.x, at.y, kChooserWidth, kChooserHeight)) {
      box->Selected(true);
      return;
    }
    // Cleared before the chooser runs, because CancelPatrol can set it from a message handled
    // inside ShowModal.
    m_patrolRefused = false;
    // The chosen plan may start (or be refused) while the chooser's run ends.
    if (chooser.ShowModal() != 1 || m_patrolRefused) {
      m_patrolRefused = false;
      // The kit's flip after this notification leaves the box unticked.
      box->Selected(true);
      return;
    }
    // Must precede both calls that follow, as the box's text and the layout are chosen by this
    // flag.
    m_patrolActive = true;
    box->SetText(PatrolBoxText());
  }
  SetPatrolLayout();
}

const wchar_t* CHoldPlayerWndEx::PatrolBoxText() const {
  // The text names what a click would do next, not the present state.
  if (m_patrolActive) return m_mode == 1 ? L"退出分屏监视" : L"退出分屏巡视";
  return m_mode == 1 ? L"自动分屏监视" : L"自动分屏巡视";
}

void CHoldPlayerWndEx::CancelPatrol() {
  if (!m_patrolActive) {
    // Refused before the chooser's run ended: the patrol does not begin.
    m_patrolRefused = true;
    return;
  }
  m_patrolActive = false;
  m_hPatrolStrip = nullptr;
  if (auto* box = static_cast<CCheckBoxUI*>(m_PaintManager.FindControl(L"ckb-AutoSpliteScreen"))) {
    // No click is under way here and no flip follows, so the box is given its final state
    // directly.
    box->Selected(false);
    box->SetText(PatrolBoxText());
  }
  SetPatrolLayout();
}

void CHoldPlayerWndEx::ForgetIdleCells() {
  for (CSmartPlayerWndEx* cell : m_cells) {
    // An idle cell that kept its address would be started again by ShowCell at the next split.
    if (!cell->IsPlaying()) cell->Forget();
  }
}

void CHoldPlayerWndEx::SetPatrolLayout() {
  // The wall is resized right here, but its cells are placed only when the timer calls
  // PlacePatrolCells, which measures the wall in its new size.
  ShowTransitionWindow();
  ::SetTimer(m_hWnd, kTimerPatrolLayout, kPatrolLayoutDelayMs, nullptr);
  const auto show = [this](const wchar_t* name, bool visible) {
    if (CControlUI* control = m_PaintManager.FindControl(name)) control->SetVisible(visible);
  };
  if (m_patrolActive) {
    // Kept apart from the values saved for full screen, so that neither mode overwrites the way
    // back of the other.
    m_hPatrolSavedParent = ::GetParent(m_hWnd);
    m_patrolPlacement = WINDOWPLACEMENT{};
    ::GetWindowPlacement(m_hWnd, &m_patrolPlacement);
    show(L"hz-splite", false);
    show(L"btn_fullscreen", false);
    show(L"btn_CloseAllCam", false);
    show(L"lb_current_plan", true);
    show(L"lb_current_plan_name", true);
    show(L"btn_play_pause", true);
    // The button offers what can be done: the patrol pages, so it pauses.
    if (auto* playPause = static_cast<COptionUI*>(m_PaintManager.FindControl(L"btn_play_pause"))) {
      // Unselected is the running state that OnPlayPause expects; a selection left over from an
      // earlier patrol would turn the first click round.
      if (playPause->IsSelected()) playPause->Selected(false);
      playPause->SetText(L"暂停播放");
    }
    ::SetParent(m_hWnd, nullptr);
    const SIZE screen = monitor::FullScreenSize();
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, screen.cx, screen.cy - 2, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_SHOWWINDOW);
    if (m_hPatrolSavedParent) ::ShowWindow(m_hPatrolSavedParent, SW_HIDE);
  } else {
    ::SetParent(m_hWnd, m_hPatrolSavedParent);
    ::SetWindowPlacement(m_hWnd, &m_patrolPlacement);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
    // Reverses the six switches made at the patrol's start; a control added to one list belongs in
    // the other too.
    show(L"hz-splite", true);
    show(L"btn_fullscreen", true);
    show(L"btn_CloseAllCam", true);
    show(L"lb_current_plan", false);
    show(L"lb_current_plan_name", false);
    show(L"btn_play_pause", false);
    if (m_hPatrolSavedParent) ::ShowWindow(m_hPatrolSavedParent, SW_SHOW);
  }
}

// Serves the start and the end of a patrol alike: m_split and m_patrolActive are read when the
// timer fires, so the same pass puts the cells into the patrol or takes them out. The bottom band
// stays free in both cases.
void CHoldPlayerWndEx::PlacePatrolCells() {
  const SIZE size = WallSize();
  for (int i = 0; i < m_split * m_split && i < static_cast<int>(m_cells.size()); ++i) {
    const RECT rc = CommonTools::CalcGridCellRect(i + 1, size.cx, size.cy - kBottomBand, m_split);
    CSmartPlayerWndEx* cell = m_cells[static_cast<size_t>(i)];
    cell->Place(rc.left, rc.top, rc.right, rc.bottom);
    cell->OnResize(rc.left, rc.top, rc.right, rc.bottom);
    cell->SetPatrol(m_patrolActive);
  }
}
