/*
 * Splits a plan's cameras into pages and plays the chosen page in the player's cells. FillPage
 * lays out the thumbnails once it has the camera list, which comes from LoadPlan or from ReadPlan
 * and OnPlanRead. Selecting a thumbnail raises a notification, whether the user, FillPage or
 * NextPage did it, and Notify answers with LoadPage. LoadPage's job posts BeginLoad, one task per
 * camera and then EndLoad, which on the wall arms the page timer that calls NextPage.
 */
#include "live/patrol/PatrolStrip.h"

#include <cwchar>
#include <memory>

#include "CommonTools/Text.h"
#include "session/global_singleton.h"
#include "ui/forms/LoadingWork.h"
#include "ui/windows/MessageBox.h"
#include "live/cell/PlayMethod.h"
#include "live/cell/SmartPlayerWndEx.h"
#include "live/patrol/FullScreenPlayDlg.h"
#include "live/patrol/PatrolCells.h"
#include "live/player/LiveMessages.h"
#include "live/player/Tunables.h"
#include "platform/win32/message.h"
#include "platform/win32/timer.h"
#include "platform/win32/window.h"
#include "webapi/PlatformApi.h"

using namespace DuiLib;

namespace {

const global_singleton& Session() { return boost::serialization::singleton<global_singleton>::get_const_instance(); }

HWND MainWindowOf() { return ::FindWindowW(L"CMainFrameWnd", nullptr); }

}  // namespace

void CAutoSpliteBaseClass::InitWindow() {
  // A group's strip gets no auto-hide timer, so it is not hidden by this route.
  if (m_mode != kGroupMode) ::SetTimer(m_hWnd, kTimerAutoHide, monitor::tun::kStripHideMs, nullptr);
  CBottomSwitchCameraWnd::InitWindow();
}

CMonitorAutoSpliteWnd::~CMonitorAutoSpliteWnd() {
  // The window goes while this class is still whole, so its own OnDestroy runs. The worker is
  // stopped after that, because a running job still uses this object and its loader.
  if (::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
  m_loader.Stop();
}

int CMonitorAutoSpliteWnd::PerPage() const {
  // The split is the number of cells along one side: 3 gives 9 cameras a page. An unset split
  // gives 0, which callers must check before dividing.
  const int n = m_mode == kGroupMode ? m_groupPlan.SpliteCounts : m_splitCount;
  return n * n;
}

void CMonitorAutoSpliteWnd::AddPageThumbnail(int page) {
  CContainerUI* list = Thumbnails();
  const std::wstring text = L"第" + std::to_wstring(page) + L"页";
  COptionUI* thumb = MakeThumbnail(text, text, std::to_wstring(page), L"0,70,0,5", false);
  // Marks the chosen page again when a slide rebuilds the thumbnails. On the first layout the
  // names are still empty, and FillPage selects the first thumbnail itself.
  if (text == L"第" + m_selectedPage + L"页" && !m_names.empty()) thumb->Selected(true);
  list->Add(thumb);
}

int CMonitorAutoSpliteWnd::FillPage(int stripPage) {
  CContainerUI* list = Thumbnails();
  if (!list) return 0;
  list->RemoveAll();
  // Set before ReadPlan, which copies m_planId into its job.
  if (m_mode == kGroupMode) m_planId = m_groupPlan.ID;
  if (!m_planRead) {
    // A group's strip shows no page until its group's cameras are read on the worker; the
    // answer lays the strip out again.
    ReadPlan();
    return 0;
  }
  m_hasCameras = m_planCameras.empty() ? 0 : 1;
  if (!m_hasCameras) {
    WarnEmptyPlan();
    // No page will load: the player waiting for one leaves its loading state.
    if (m_hPlayerWnd) ::SendMessageW(m_hPlayerWnd, WM_PATROL_LOADING, 0, 0);
    Close(0);
  }
  const int perPage = PerPage();
  const int size = static_cast<int>(m_planCameras.size());
  int pages = 1;
  // Rounds up: 10 cameras at 4 a page give 2 full pages and a third with 2. Fewer cameras than a
  // page holds leave the count at 1.
  if (perPage > 0 && size >= perPage) pages = size / perPage + (size % perPage != 0 ? 1 : 0);
  for (int p = 1; p <= pages; ++p) {
    // Keeps only the pages of this strip page: with six to a strip page, the second one shows 7 to
    // 12.
    if (p >= stripPage * kPerStripPage - (kPerStripPage - 1) && p <= stripPage * kPerStripPage) AddPageThumbnail(p);
  }
  // Names present mean that the pages were built by an earlier layout. A slide therefore stops
  // here; going on would append every camera to m_pages a second time.
  if (!m_names.empty()) return 0;
  BuildPages(m_planCameras);
  // Selected only after BuildPages, since the selection leads through Notify to LoadPage, which
  // looks the page up in m_pages.
  if (list->GetCount() > 0) {
    if (auto* first = static_cast<COptionUI*>(list->GetItemAt(0)->GetInterface(DUI_CTR_OPTION))) first->Selected(true);
  }
  return perPage > 0 ? (size + perPage - 1) / perPage : 0;
}

void CMonitorAutoSpliteWnd::ReadPlan() {
  // FillPage may run again before the answer is back; the flag keeps that from queueing a second
  // read.
  if (m_planReading) return;
  m_planReading = true;
  // The read goes on the strip's own worker, before any page load; the answer comes back as a
  // task of the strip's window and is dropped with the window.
  const int planId = m_planId;
  const HWND strip = m_hWnd;
  m_loader.Post([this, strip, planId] {
    auto cameras = std::make_shared<std::list<PlanCamera>>();
    CPlatformApi().PlanCam_Get(planId, *cameras);
    win32::PostTask(strip, [this, cameras] { OnPlanRead(std::move(*cameras)); });
  });
}

void CMonitorAutoSpliteWnd::OnPlanRead(std::list<PlanCamera> cameras) {
  // Both flags change before LayoutStrip, which comes back into FillPage; with m_planRead still
  // false that would start another read.
  m_planReading = false;
  m_planCameras = std::move(cameras);
  m_planRead = true;
  // The thumbnails, the first page's load, or the warning of an empty group and the strip's end.
  LayoutStrip();
}

bool CMonitorAutoSpliteWnd::LoadPlan(int planId, HWND owner) {
  // Asked under the loading sign over the owner: the player keeps painting and running its
  // timers while the platform is slow, and what follows the answer still follows it.
  std::list<PlanCamera> cameras;
  settings::RunUnderLoadingWindowOrHere(owner, settings::LoadingWindow{monitor::tun::kGroupLoadTimeoutMs, "", 80, 80},
                                        [planId, &cameras] { CPlatformApi().PlanCam_Get(planId, cameras); });
  m_planCameras = std::move(cameras);
  // Lets FillPage lay out the pages at once instead of queueing ReadPlan.
  m_planRead = true;
  m_hasCameras = m_planCameras.empty() ? 0 : 1;
  return m_hasCameras != 0;
}

void CMonitorAutoSpliteWnd::WarnEmptyPlan() {
  CMessageBox box;
  box.Show(MainWindowOf(), L"当前计划未添加摄像头，请先添加摄像头!", L"提示");
}

void CMonitorAutoSpliteWnd::BuildPages(const std::list<PlanCamera>& cameras) {
  const int perPage = PerPage();
  if (perPage <= 0) return;
  // In the plan's order, n x n to a page; a camera named twice keeps its first name.
  int k = 0;
  for (const PlanCamera& camera : cameras) {
    m_names.emplace(camera.CamID, camera.CamName);
    // Pages count from 1: at 4 a page, cameras 0 to 3 go to page 1 and camera 4 opens page 2. A
    // repeated camera still takes a cell each time.
    m_pages[k / perPage + 1].push_back(camera.CamID);
    ++k;
  }
}

// The page timer stops here and EndLoad arms it again, so a slow load does not use up the page's
// stay time. A number without a page still runs BeginLoad and EndLoad: the cells stop and nothing
// plays.
void CMonitorAutoSpliteWnd::LoadPage(const std::wstring& page) {
  ::KillTimer(m_hWnd, kTimerPage);
  // What the load needs is copied here: the worker reads nothing the UI thread changes.
  const int number = static_cast<int>(std::wcstol(page.c_str(), nullptr, 10));
  auto at = m_pages.find(number);
  const bool found = at != m_pages.end();
  std::vector<std::pair<std::string, std::string>> cameras;
  if (found) {
    for (const std::string& id : at->second) {
      auto name = m_names.find(id);
      cameras.emplace_back(id, name == m_names.end() ? std::string() : name->second);
    }
  }
  const bool group = m_mode == kGroupMode;
  const HWND strip = m_hWnd;
  m_loader.Post([this, strip, page, found, cameras, group] {
    win32::PostTask(strip, [this, page, found] { BeginLoad(page, found); });
    // One camera list serves every camera of the page.
    std::shared_ptr<const std::list<AreaCameras>> areas;
    // Skipped for an empty page, whose loop never reads the list. The shared pointer keeps the
    // list alive until the last cell's task has run.
    if (!cameras.empty()) areas = std::make_shared<const std::list<AreaCameras>>(CPlatformApi().GetAllCameras());
    for (size_t i = 0; i < cameras.size(); ++i) {
      // Spaces out the starts of a group's cells, the first included. Pause fails only when the
      // loader stops, which happens after the window is gone; OnDestroy has then already ended the
      // player's loading state, so EndLoad is not needed.
      if (group && !m_loader.Pause(monitor::tun::kGroupCellStaggerMs)) return;
      const std::string id = cameras[i].first;
      const std::string name = cameras[i].second;
      win32::PostTask(strip, [this, i, id, name, areas] {
        PatrolCells* cells = Cells();
        // Looked up when the task runs, not when it is posted, because the shown cells can change
        // in between. A missing cell skips just this camera.
        CSmartPlayerWndEx* cell = cells ? cells->GetShownCell(static_cast<int>(i)) : nullptr;
        if (!cell) return;
        cell->SetCameraName(CommonTools::StringToCString(name));
        CSmartPlayerPlayMethod().Play(*areas, id, cell, name);
      });
    }
    win32::PostTask(strip, [this] { EndLoad(); });
  });
}

void CMonitorAutoSpliteWnd::BeginLoad(const std::wstring& page, bool found) {
  m_loadOpen = true;
  if (m_hPlayerWnd) ::SendMessageW(m_hPlayerWnd, WM_PATROL_LOADING, 1, 0);
  if (PatrolCells* cells = Cells()) cells->StopCellsFrom(0);
  // An unknown page leaves the old value, so the reload after full screen returns to a page that
  // exists.
  if (found) m_loadedPage = page;
}

void CMonitorAutoSpliteWnd::EndLoad() {
  // Also while paused: a page chosen by hand starts the paging again.
  if (m_mode != kGroupMode) ::SetTimer(m_hWnd, kTimerPage, static_cast<UINT>(m_stayTime) * 1000u, nullptr);
  m_loadOpen = false;
  if (m_hPlayerWnd) ::SendMessageW(m_hPlayerWnd, WM_PATROL_LOADING, 0, 0);
}

void CMonitorAutoSpliteWnd::NextPage() {
  CContainerUI* list = Thumbnails();
  if (!list) return;
  const int count = list->GetCount();
  // A lone thumbnail has no successor, so the timer ends and its page keeps playing.
  if (count == 1) {
    ::KillTimer(m_hWnd, kTimerPage);
    return;
  }
  for (int i = 0; i < count; ++i) {
    auto* option = static_cast<COptionUI*>(list->GetItemAt(i)->GetInterface(DUI_CTR_OPTION));
    if (!option || !option->IsSelected()) continue;
    // Wraps within the thumbnails on show: of 6, index 5 is followed by index 0.
    auto* next = static_cast<COptionUI*>(list->GetItemAt(i + 1 < count ? i + 1 : 0)->GetInterface(DUI_CTR_OPTION));
    if (next) next->Selected(true);
    return;
  }
}

// Letting go starts a whole stay time, not the rest of the interrupted one.
void CMonitorAutoSpliteWnd::SetPagingHeld(CSmartPlayerWndEx* cell, bool hold) {
  m_heldCell = cell;
  if (hold) {
    ::KillTimer(m_hWnd, kTimerPage);
  } else {
    ::SetTimer(m_hWnd, kTimerPage, static_cast<UINT>(m_stayTime) * 1000u, nullptr);
  }
}

void CMonitorAutoSpliteWnd::FullScreenFrom(CSmartPlayerWndEx* cell, bool wall) {
  if (!cell) return;
  const PlayerUrl url = cell->GetPlayerUrl();
  // ShowModal pumps messages, so a running page timer would change the page behind the full-screen
  // view. A paused wall has no timer to hold.
  if (wall && !m_paused) ::KillTimer(m_hWnd, kTimerPage);
  if (Session().FullScreenPlay.load() == 1) {
    if (PatrolCells* cells = wall ? m_wall : m_groupPlayer) cells->StopCellsFrom(0);
    win32::ClockSleep(monitor::tun::kFullScreenSettleMs);
  }
  {
    CFullScreenPlayDlg dialog(url, m_hWnd);
    if (dialog.Create(m_hPlayerWnd, L"全屏播放", 0, 0)) {
      dialog.play();
      dialog.CenterWindow();
      dialog.ShowModal();
    }
  }
  // Runs even when the dialog could not be created, since the cells may have been stopped above.
  LoadPage(m_loadedPage);
  // Must follow LoadPage, which kills this timer. m_paused is read again because the pause can
  // change while the dialog is open.
  if (wall && !m_paused) ::SetTimer(m_hWnd, kTimerPage, static_cast<UINT>(m_stayTime) * 1000u, nullptr);
}

LRESULT CMonitorAutoSpliteWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_TIMER:
      if (wParam == kTimerPage) {
        NextPage();
        return 0;
      }
      if (wParam == kTimerAutoHide) {
        HideUnlessHovered();
        return 0;
      }
      break;
    case WM_PATROL_PLAYPAUSE:
      // 1 resumes and 0 pauses; other values change nothing here. The message still goes on to the
      // base class.
      if (lParam == 1) {
        m_paused = false;
        ::SetTimer(m_hWnd, kTimerPage, static_cast<UINT>(m_stayTime) * 1000u, nullptr);
      } else if (lParam == 0) {
        m_paused = true;
        ::KillTimer(m_hWnd, kTimerPage);
      }
      break;
    case WM_PATROL_FULLSCREEN:
      if (lParam != 0) FullScreenFrom(reinterpret_cast<CSmartPlayerWndEx*>(wParam), true);
      break;
    case WM_GROUP_PATROL_FULLSCREEN:
      if (lParam != 0) FullScreenFrom(reinterpret_cast<CSmartPlayerWndEx*>(wParam), false);
      break;
    default:
      break;
  }
  return CBottomSwitchCameraWnd::HandleMessage(uMsg, wParam, lParam);
}

void CMonitorAutoSpliteWnd::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && msg.pSender) {
    // The thumbnail's user data holds the bare page number, which LoadPage parses; the visible
    // text would not parse.
    const std::wstring page = msg.pSender->GetUserData().str();
    if (CControlUI* count = m_PaintManager.FindControl(L"curpage_count")) {
      count->SetText((page + L"/" + std::to_wstring(m_itemCount)).c_str());
    }
    m_selectedPage = page;
    LoadPage(page);
  } else if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender) {
    SlidePage(msg.pSender->GetName().str());
  }
  WindowImplBase::Notify(msg);
}

LRESULT CMonitorAutoSpliteWnd::OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // Empty names and a cleared m_planRead make the next FillPage read the cameras and build the
  // pages anew.
  m_pages.clear();
  m_names.clear();
  m_planCameras.clear();
  m_planRead = false;
  m_planId = 0;
  m_stayTime = 0;
  ::KillTimer(m_hWnd, kTimerPage);
  // The steps of a load still under way are dropped with the window: the player must not stay
  // in its loading state.
  if ((m_loadOpen || m_planReading) && m_hPlayerWnd) ::SendMessageW(m_hPlayerWnd, WM_PATROL_LOADING, 0, 0);
  m_loadOpen = false;
  m_planReading = false;
  // Does not wait for the running job, so closing the strip does not block on the network; the
  // destructor does that wait.
  m_loader.DropQueued();
  return CAutoSpliteBaseClass::OnDestroy(uMsg, wParam, lParam, bHandled);
}
