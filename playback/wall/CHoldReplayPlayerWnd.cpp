/*
 * Runs the playback wall: it creates the recorded-video cells as child windows, lays them out
 * through the base wall's show, hide and move hooks, and routes download requests to the hosted
 * list. The cells live in m_replayCells, which owns them; the current split decides how many from
 * the front count as shown. Cells and the list talk back through posted or sent window messages,
 * which HandleMessage turns into calls of the methods above it. InitWindow has to run before
 * downloads can be queued, because it makes the list, and the running count on the button follows
 * queued and finished tasks.
 */
#include "playback/wall/CHoldReplayPlayerWnd.h"

#include <cwchar>
#include <exception>

#include "CommonTools/Camera.h"
#include "CommonTools/Config.h"
#include "CommonTools/Log.h"
#include "ui/windows/SmallWindows.h"
#include "live/player/LiveMessages.h"
#include "live/windows/TopWindow.h"
#include "platform/sdk/hik/HCNetSDK.h"
#include "platform/win32/input.h"
#include "downloads/DownloadList.h"
#include "downloads/DownloadMessages.h"
#include "playback/player/ReplayBar.h"
#include "playback/player/ReplayMessages.h"
#include "webapi/PlatformApi.h"

using namespace DuiLib;

namespace {

constexpr int kGridColumns = 5;

// The year, month, day, hour and minute digits of "YYYY/MM/DD/hh:mm" (or the dashed form).
std::string StartDigits(const std::string& start) {
  // Picks fixed positions, so the separators may be any character: "2024/03/05/14:30" gives
  // "202403051430". Positions past the end of a shorter text are skipped.
  std::string digits;
  for (size_t at : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u, 11u, 12u, 14u, 15u}) {
    if (at < start.size()) digits += start[at];
  }
  return digits;
}

}  // namespace

CHoldReplayPlayerWnd::CHoldReplayPlayerWnd() {
  m_splitErrorFormat = "[CPageMonitorWnd::LoadSplitScreen()]出错, 错误信息为:%s\n";
}

CHoldReplayPlayerWnd::~CHoldReplayPlayerWnd() {
  for (CReplayPlayer* cell : m_replayCells) {
    // Destroying the wall's window takes its child windows with it, so a cell's window may be gone
    // already. One that still exists must go before its C++ object is deleted.
    if (::IsWindow(cell->GetHWND())) ::DestroyWindow(cell->GetHWND());
    delete cell;
  }
  m_replayCells.clear();
  if (m_downloadList && ::IsWindow(m_downloadList->ListWindow())) ::DestroyWindow(m_downloadList->ListWindow());
  m_downloadList.reset();
}

void CHoldReplayPlayerWnd::InitWindow() {
  CHoldPlayerWndEx::InitWindow();
  if (!m_downloadList) {
    // The list is owned by the wall's window, so it can only be made once m_hWnd exists. The check
    // on m_downloadList keeps a repeated call from making a second one.
    if (DownloadListFactory make = GetDownloadListFactory()) m_downloadList = make(m_hWnd);
  }
  ShowRunningDownloads();
}

CReplayPlayer* CHoldReplayPlayerWnd::CreateReplayPlayer(const RECT& rc) {
  auto* cell = new CReplayPlayer(rc.left, rc.top, rc.right, rc.bottom);
  cell->Create(m_hWnd, L"录像播放器", WS_CHILD | WS_VISIBLE, 0);
  return cell;
}

void CHoldReplayPlayerWnd::CreatePlayers() {
  RECT wall{};
  ::GetWindowRect(m_hWnd, &wall);
  const int width = wall.right - wall.left, height = wall.bottom - wall.top;
  for (int i = 1; i <= kReplayCellCount; ++i) {
    // Cell numbers start at 1 here while the vector starts at 0, so number 1 becomes
    // m_replayCells[0]. The height passed leaves out kBottomBand, which keeps the cells off the
    // bottom strip.
    const RECT rc = CommonTools::CalcGridCellRect(i, width, height - kBottomBand, kGridColumns);
    m_replayCells.push_back(CreateReplayPlayer(rc));
  }
}

// ---- Cells on the grid ---------------------------------------------------------------------------

void CHoldReplayPlayerWnd::PlaceCell(CReplayPlayer* cell, int left, int top, int right, int bottom) {
  ::SetWindowPos(cell->GetHWND(), HWND_TOP, left, top, right - left, bottom - top, SWP_FRAMECHANGED);
}

void CHoldReplayPlayerWnd::ShowCellAt(int index, int left, int top, int right, int bottom) {
  CReplayPlayer* cell = m_replayCells[static_cast<size_t>(index)];
  if (!cell) return;
  // An empty width, such as left 0 and right 0, means the cell is shown where it already stands.
  if (left != right) PlaceCell(cell, left, top, right, bottom);
  cell->ShowWindow(true, false);
  if (cell->Bar) cell->Bar->PlaceOverCell(true);
  // A libvlc playback paused when the cell was hidden goes on where it stood.
  CVlcPlayer* vlc = cell->VlcPlayer.get();
  if (cell->IsPlaying && vlc && vlc->PauseToggle != 1 && vlc->MediaPlayer) {
    vlc->SetPause(false);
    vlc->PauseToggle = 1;
  }
}

void CHoldReplayPlayerWnd::HideCellAt(int index) {
  CReplayPlayer* cell = m_replayCells[static_cast<size_t>(index)];
  if (!cell) return;
  cell->ShowWindow(false, false);
  if (cell->Bar) cell->Bar->PlaceOverCell(false);
  // Recorder playbacks of a hidden cell go on; libvlc's waits.
  CVlcPlayer* vlc = cell->VlcPlayer.get();
  // PauseToggle 1 means the playback is running, so one that is already paused is left alone. The
  // 0 set below is what ShowCellAt looks for when it resumes.
  if (cell->IsPlaying && vlc && vlc->PauseToggle == 1 && vlc->MediaPlayer) {
    vlc->SetPause(true);
    vlc->PauseToggle = 0;
  }
}

void CHoldReplayPlayerWnd::MoveCellAt(int index, int left, int top, int right, int bottom) {
  CReplayPlayer* cell = m_replayCells[static_cast<size_t>(index)];
  if (!cell) return;
  PlaceCell(cell, left, top, right, bottom);
  cell->ShowWindow(true, false);
  if (cell->Bar) cell->Bar->PlaceOverCell(true);
  // The cell keeps its own copy of the wall's full-screen state, refreshed on each move.
  cell->WallFullScreen = m_fullScreen;
}

std::vector<CReplayPlayer*> CHoldReplayPlayerWnd::ShownCells() const {
  std::vector<CReplayPlayer*> shown;
  // A split of 2 gives cells 0 to 3 and a split of 3 gives 0 to 8. The size check covers a wall
  // whose cells are not made yet.
  for (int i = 0; i < m_split * m_split && i < static_cast<int>(m_replayCells.size()); ++i) {
    shown.push_back(m_replayCells[static_cast<size_t>(i)]);
  }
  return shown;
}

// ---- For the page --------------------------------------------------------------------------------

CReplayPlayer* CHoldReplayPlayerWnd::FirstFreeReplayCell() {
  for (CReplayPlayer* cell : ShownCells()) {
    if (!cell->IsPlaying) return cell;
  }
  return nullptr;
}

void CHoldReplayPlayerWnd::StopRecording(const std::string& key) {
  // Searches hidden cells too, since a recorder playback goes on while its cell is out of sight.
  // Only the first match is handled.
  for (CReplayPlayer* cell : m_replayCells) {
    if (cell->IsPlaying && cell->RecordingKey() == key) {
      if (cell->Bar) cell->Bar->Close();
      return;
    }
  }
}

void CHoldReplayPlayerWnd::StopAllRecordings() {
  for (CReplayPlayer* cell : m_replayCells) {
    if (cell->IsPlaying && cell->Bar) cell->Bar->Close();
  }
}

void CHoldReplayPlayerWnd::ShowCellsForFullScreen(bool entered) {
  for (CReplayPlayer* cell : ShownCells()) {
    // The cell that is itself full screen keeps its bar; idle cells have no playback controls to
    // hide or bring back.
    if (!cell->IsPlaying || cell->IsFullScreen || !cell->Bar) continue;
    if (entered) {
      cell->Bar->ShowWindow(false, false);
      ::KillTimer(cell->Bar->GetHWND(), replay::kTimerHideControls);
    } else {
      cell->Bar->ShowWithControls();
    }
  }
  if (m_fullScreen && TopWindowInstance && ::IsWindow(TopWindowInstance->GetHWND())) {
    TopWindowInstance->ShowWindow(!entered, false);
  }
  ShowWindow(!entered, false);
}

void CHoldReplayPlayerWnd::MuteOtherCells(CWrapperVlcWnd* sender) {
  for (CReplayPlayer* cell : ShownCells()) {
    if (cell == sender || !cell->IsPlaying || !cell->SoundOn) continue;
    // Only Hikvision playbacks are silenced here: another kind's handle could be a number that
    // a Hikvision playback of another cell also has.
    if (cell->Record.HostKind != kHikvisionBrand) continue;
    const LONG handle = static_cast<LONG>(cell->PlayHandle);
    // When the recorder library refuses the call, SoundOn stays true, so the next volume message
    // tries this cell again.
    if (!NET_DVR_PlayBackControl(handle, NET_DVR_PLAYSTARTAUDIO, 0, nullptr) || cell->PlayHandle == -1) continue;
    NET_DVR_PlayBackControl(handle, NET_DVR_PLAYAUDIOVOLUME, 0, nullptr);
    if (cell->Bar) cell->Bar->ShowMutedByWall();
    cell->SoundOn = false;
  }
  // The sender's volume comes last, after the other cells have been silenced.
  if (sender && sender->Bar) sender->Bar->ApplyVolume();
}

void CHoldReplayPlayerWnd::AddDownloadTask(const ResourceInfo& record) {
  if (!m_downloadList) return;
  if (m_downloadList->HasTask(record)) {
    ShowFeedbackToast(L"该任务已存在，请打开下载列表查看详情!", replay::kToastSeconds);
    return;
  }
  ++m_runningDownloads;
  ShowRunningDownloads();
  // For a recorder with area "A", camera "B" and start "2024/03/05/14:30" the text is
  // "下载录像:A-B时间-202403051430".
  const std::string event =
      record.HostKind == kOwnServerBrand
          ? "下载录像:" + record.CameraName + "-时间:" + record.CreatedTime
          : "下载录像:" + record.AreaName + "-" + record.CameraName + "时间-" + StartDigits(record.StartTime);
  // The list gets a copy of its own, which it frees; the log tells of a task the list got.
  auto* copy = new ResourceInfo(record);
  if (!::PostMessageW(m_downloadList->ListWindow(), WM_DOWNLOAD_ADDTASK, 0, reinterpret_cast<LPARAM>(copy))) {
    delete copy;
    return;
  }
  SendOperationLog(event);
}

void CHoldReplayPlayerWnd::ClearDownloads() {
  if (m_downloadList) {
    // List() is null for a link without a real list behind it; the count is still reset then.
    if (CDownloadList* list = m_downloadList->List()) list->RemoveAllTasks();
  }
  m_runningDownloads = 0;
  ShowRunningDownloads();
}

void CHoldReplayPlayerWnd::ShowRunningDownloads() {
  if (CControlUI* button = m_PaintManager.FindControl(L"btn_DownloadList")) {
    button->SetText(std::to_wstring(m_runningDownloads).c_str());
  }
}

// ---- Messages ------------------------------------------------------------------------------------

void CHoldReplayPlayerWnd::OnClick(TNotifyUI& msg) {
  const std::wstring name = msg.pSender ? msg.pSender->GetName().str() : std::wstring();
  if (name == L"btn_DownloadList") {
    if (m_downloadList) m_downloadList->Toggle();
  } else if (name == L"btn_CloseAllCamReplay") {
    StopAllRecordings();
  }
  // The base wall gets every click, including the two handled above.
  CHoldPlayerWndEx::OnClick(msg);
}

LRESULT CHoldReplayPlayerWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_PLAYER_DBLCLICK:
      // Leaves the switch with break, unlike the other cases, so the base wall handles the message
      // as well.
      ShowCellsForFullScreen(lParam == 1);
      break;
    case WM_DOWNLOAD_ADDTASK: {
      // The sender's copy is ours to free.
      std::unique_ptr<ResourceInfo> record(reinterpret_cast<ResourceInfo*>(lParam));
      // AddDownloadTask makes its own copy for the list, so freeing this one on return is harmless
      // to the queued task.
      if (record) AddDownloadTask(*record);
      return 0;
    }
    case WM_DOWNLOAD_FINISHED: {
      // A finish message still in the queue when ClearDownloads resets the count would otherwise
      // take it to -1.
      if (m_runningDownloads > 0) --m_runningDownloads;
      ShowRunningDownloads();
      return 0;
    }
    case WM_REPLAY_VOLUME:
      MuteOtherCells(reinterpret_cast<CWrapperVlcWnd*>(lParam));
      return 0;
    default:
      break;
  }
  return CHoldPlayerWndEx::HandleMessage(uMsg, wParam, lParam);
}
