/*
 * Reacts to what the wall's cells report through window messages, and starts patrols.
 * HandleMessage relays hover and leave reports to the page and hands a double-click to
 * OnPlayerDblClick, which picks the vendor player, the PTZ panel or the switch strip from the
 * decoder setting, the camera's brand and the full-screen flag. The helper windows are made when
 * first needed and then told what happened by posted messages that carry the cell's pointer. The
 * panel has to exist before the switch strip, because the strip is given a plain pointer to it.
 */
#include "monitor/wall/HoldMonitorPlayerWnd.h"

#include <set>

#include "CommonTools/Camera.h"
#include "CommonTools/Log.h"
#include "CommonTools/PlaySettings.h"
#include "CommonTools/Text.h"
#include "session/global_singleton.h"
#include "live/patrol/FullScreenPlayDlg.h"
#include "live/player/LiveMessages.h"
#include "platform/win32/input.h"
#include "platform/win32/window.h"

using namespace DuiLib;

namespace {


const global_singleton& Session() { return boost::serialization::singleton<global_singleton>::get_const_instance(); }

std::set<std::string> CameraIdsOf(const PlayingMap& map) {
  std::set<std::string> ids;
  for (const auto& entry : map) ids.insert(entry.first);
  return ids;
}

}  // namespace

// The strip's window is destroyed by hand; the object itself goes afterwards with its unique_ptr.
CHoldMonitorPlayerWnd::~CHoldMonitorPlayerWnd() {
  m_ptz.reset();
  if (m_switchStrip && ::IsWindow(m_switchStrip->GetHWND())) ::DestroyWindow(m_switchStrip->GetHWND());
}

CSmartPlayerWndEx* CHoldMonitorPlayerWnd::CreatePlayer(const RECT& rc) { return CreatePlayerIn(m_hWnd, rc); }

// Returns null when the window cannot be created, after freeing the object. WS_VISIBLE is masked
// out so the new cell does not show before its owner places it.
CSmartPlayerWndEx* CHoldMonitorPlayerWnd::CreatePlayerIn(HWND parent, const RECT& rc) {
  auto* cell = new CMonitorPlayer(rc.left, rc.top, rc.right, rc.bottom);
  if (!cell->Create(parent, L"巡视播放器", DuiLib::UI_WNDSTYLE_CHILD & ~WS_VISIBLE, 0, rc)) {
    delete cell;
    return nullptr;
  }
  cell->ShowWindow(false, false);
  return cell;
}

// With decoder "1", a Dahua or Hikvision camera opens the vendor player or, when the wall is
// already full screen, is passed to the patrol strip; a 朔光 camera gets the PTZ panel and other
// brands get nothing. With any other decoder value the panel and the switch strip follow the cell,
// except in the wall's full screen, where there is no switch strip and the panel follows 朔光
// cameras alone.
void CHoldMonitorPlayerWnd::OnPlayerDblClick(CSmartPlayerWndEx* cell, bool entering) {
  const std::wstring decoder = CommonTools::ReadCamPlayDecoderType();
  if (!cell) return;
  // Copied before any branch, since VendorFullScreen takes its camera from m_current and not from
  // the cell.
  m_current = cell->GetPlayerUrl();
  const int brand = m_current.Brand;
  if (decoder == L"1") {
    if (brand == CommonTools::kBrandDahua || brand == CommonTools::kBrandHikvision) {
      if (!m_fullScreen) {
        VendorFullScreen();
      } else if (m_patrolStrip && ::IsWindow(m_patrolStrip->GetHWND())) {
        ::PostMessageW(m_patrolStrip->GetHWND(), WM_PATROL_FULLSCREEN, reinterpret_cast<WPARAM>(cell), 1);
      }
    } else if (brand == CommonTools::kBrandShuoguang) {
      PtzFor(cell, entering);
    }
    return;
  }
  if (m_fullScreen) {
    if (brand == CommonTools::kBrandShuoguang) PtzFor(cell, entering);
    return;
  }
  // The panel comes first: SwitchStripFor passes m_ptz.get() on, which would be null before PtzFor
  // has run once.
  PtzFor(cell, entering);
  SwitchStripFor(cell, entering);
}

// Leaving full screen never creates the window, so a leave without an earlier enter posts nothing.
void CHoldMonitorPlayerWnd::PtzFor(CSmartPlayerWndEx* cell, bool entering) {
  if (!m_ptz) m_ptz = std::make_unique<CPanTiltCameraWnd>();
  m_ptzActive = true;
  // Made hidden: the panel shows itself once it knows the camera is one it can steer.
  if (entering && !::IsWindow(m_ptz->GetHWND())) m_ptz->Create(m_hWnd, L"云台窗口", WS_POPUP, 0);
  if (::IsWindow(m_ptz->GetHWND())) {
    ::PostMessageW(m_ptz->GetHWND(), WM_PTZ_SHOW, reinterpret_cast<WPARAM>(cell), entering ? 1 : 0);
  }
}

void CHoldMonitorPlayerWnd::VendorFullScreen() {
  CommonTools::GetLog().write(CommonTools::kLogInfo, "[play(PlayerUrl url)]全屏播放,摄像头名称:%s,摄像头ID:%s\n",
                              m_current.url[kCameraName].c_str(), m_current.url[kCameraId].c_str());
  // The modal loop below goes on handling messages, so SetPlayingMap may replace m_playing
  // meanwhile; this copy is what is put back.
  const PlayingMap kept = m_playing;
  const bool closeCells = Session().FullScreenPlay.load() == 1;
  if (closeCells) CloseAllCells();
  {
    CFullScreenPlayDlg dialog(m_current, m_hWnd);
    if (dialog.Create(m_hWnd, L"全屏播放", 0, 0)) {
      dialog.CenterWindow();
      dialog.CreateSwitchStrip(CameraIdsOf(kept));
      // The view starts here: the strip fills only once its cameras' records come, and its
      // selection then leaves the camera on show as it is.
      CMonitorSwitchCameraWnd* strip = dialog.SwitchStrip();
      if (!strip || strip->CurrentCamera() != m_current.url[kCameraId]) dialog.play();
      dialog.ShowModal();
    }
  }
  // Runs even when the dialog could not be created, so cells closed above still come back. The map
  // is restored before the page is asked to replay it.
  m_playing = kept;
  if (closeCells && m_hPage) ::PostMessageW(m_hPage, WM_RESTORE_PLAYING, 0, 0);
}

// The camera ids are handed over just before the window is created, so a strip that is still open
// keeps the set it was made with.
void CHoldMonitorPlayerWnd::SwitchStripFor(CSmartPlayerWndEx* cell, bool entering) {
  if (!m_switchStrip) m_switchStrip = std::make_unique<CMonitorSwitchCameraWnd>();
  if (entering && !::IsWindow(m_switchStrip->GetHWND())) {
    m_switchStrip->SetCameraMap(CameraIdsOf(m_playing));
    m_switchStrip->SetPtzPanel(m_ptz.get());
    m_switchStrip->Create(m_hWnd, L"切换摄像头窗口", WS_POPUP | WS_VISIBLE, 0);
  }
  if (::IsWindow(m_switchStrip->GetHWND())) {
    ::PostMessageW(m_switchStrip->GetHWND(), WM_PLAYER_DBLCLICK, reinterpret_cast<WPARAM>(cell), entering ? 1 : 0);
  }
}

// Each move calls ShowForAWhile again, which sets the panel's hide timer anew, so the panel stays
// while the pointer keeps moving.
void CHoldMonitorPlayerWnd::OnCellMouseMove() {
  if (!m_fullScreen && m_switchStrip && ::IsWindow(m_switchStrip->GetHWND())) {
    m_switchStrip->ShowStrip(m_switchStrip->GetHWND());
  }
  if (m_ptz && m_ptzActive && ::IsWindow(m_ptz->GetHWND())) m_ptz->ShowForAWhile();
}

// Takes ownership at once, so every return below frees the record.
void CHoldMonitorPlayerWnd::StartPatrol(MonitorPlan* heap) {
  std::unique_ptr<MonitorPlan> plan(heap);
  if (!plan) return;
  if (!m_patrolStrip) m_patrolStrip = std::make_unique<CMonitorAutoSpliteWnd>();
  // A plan without cameras starts nothing: the wall, its cells and the page stay as they were.
  if (!::IsWindow(m_patrolStrip->GetHWND()) && !m_patrolStrip->LoadPlan(plan->ID, m_hWnd)) {
    CancelPatrol();
    CMonitorAutoSpliteWnd::WarnEmptyPlan();
    return;
  }
  if (m_hPage) ::PostMessageW(m_hPage, WM_AUTOSPLIT_START, 0, 0);
  // The patrol's split first: the strip's first page goes into the cells of that split.
  m_splitBeforePatrol = m_split;
  // The option is found by name: a plan with SpliteCounts 9 selects "op_9". If the skin has no
  // such option, the split stays as it is.
  const std::wstring split = L"op_" + std::to_wstring(plan->SpliteCounts);
  if (auto* option = static_cast<COptionUI*>(m_PaintManager.FindControl(split.c_str()))) option->Selected(true);
  // The strip's fields are filled before Create, so they are in place while its window is being
  // set up.
  m_patrolStrip->m_wall = this;
  m_patrolStrip->m_planId = plan->ID;
  m_patrolStrip->m_stayTime = plan->Duration;
  m_patrolStrip->m_splitCount = plan->SpliteCounts;
  m_patrolStrip->m_hPlayerWnd = m_hWnd;
  if (!::IsWindow(m_patrolStrip->GetHWND())) m_patrolStrip->Create(m_hWnd, L"自动分屏列表", WS_POPUP | WS_VISIBLE, 0);
  m_hPatrolStrip = m_patrolStrip->GetHWND();
  if (m_patrolStrip->m_hasCameras && m_patrolStrip->m_wall) ShowPlanName(CommonTools::StringToCString(plan->Name));
}

LRESULT CHoldMonitorPlayerWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_PLAYER_MOUSEHOVER:
      if (!m_fullScreen) {
        if (m_hPage) ::PostMessageW(m_hPage, uMsg, wParam, lParam);
      } else {
        // In full screen the hover shows the patrol strip again; an unmoved pointer ends here.
        POINT pt{};
        ::GetCursorPos(&pt);
        // Returning here also keeps the report from the base class; other hover reports go on to
        // it.
        if (pt.x == m_hoverCursor.x && pt.y == m_hoverCursor.y) return 0;
        m_hoverCursor = pt;
        if (m_patrolStrip && ::IsWindow(m_patrolStrip->GetHWND())) m_patrolStrip->ShowWindow(true, false);
      }
      break;
    case WM_PLAYER_MOUSELEAVE:
      if (!m_fullScreen && m_hPage) ::PostMessageW(m_hPage, uMsg, wParam, lParam);
      break;
    case WM_PLAYER_DBLCLICK:
      // The flag travels by value: 1 the cell asks for or entered full screen, 0 it left it.
      OnPlayerDblClick(reinterpret_cast<CSmartPlayerWndEx*>(wParam), lParam != 0);
      break;
    case WM_FULLSCREEN_CURSORMOVE:
      OnCellMouseMove();
      break;
    case WM_AUTOSPLIT_START:
      // wParam carries a heap record whose ownership passes to StartPatrol, so the message is
      // consumed here and must not be handled a second time.
      StartPatrol(reinterpret_cast<MonitorPlan*>(wParam));
      return 0;
    default:
      break;
  }
  return CHoldPlayerWndEx::HandleMessage(uMsg, wParam, lParam);
}
