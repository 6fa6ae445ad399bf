/*
 * Runs the camera side panel: it looks up the skin's controls when the window is set up, keeps the
 * map of playing cameras in step with the tree's check boxes and moves the drag ghost with the
 * pointer. Stop and load-failure reports arrive as window messages and both end in OnCellReport,
 * which unchecks the box, drops the map entry and then calls OnPlayingChanged. A patrol start
 * empties the map in one go. The control pointers are borrowed from the paint manager, while the
 * ghost belongs to the page.
 */
#include "live/panel/LoadingCameraWnd.h"

#include "CommonTools/Log.h"
#include "ui/windows/MessageBox.h"
#include "live/player/LiveMessages.h"
#include "live/windows/HelperWindows.h"
#include "platform/win32/input.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"

using namespace DuiLib;

namespace {

constexpr wchar_t kFailedMark[] = L"file='课巡/左侧/加载失败_39.png' dest='175,3,235,22' ";
constexpr DWORD kGhostStyle = 0x80000000;  // WS_POPUP

}  // namespace

CLoadingCameraWnd::CLoadingCameraWnd() = default;

CLoadingCameraWnd::~CLoadingCameraWnd() = default;

void CLoadingCameraWnd::InitWindow() {
  ::SetWindowPos(m_hWnd, nullptr, m_rcPage.left, m_rcPage.top, m_rcPage.right - m_rcPage.left,
                 m_rcPage.bottom - m_rcPage.top - 25, SWP_FRAMECHANGED | SWP_NOZORDER);
  // A lookup yields null when the skin has no control of that name, so test these pointers before
  // use, as the posted task below does.
  m_pTree = static_cast<CTreeViewUI*>(m_PaintManager.FindControl(L"treePlaylist"));
  m_pLoading = m_PaintManager.FindControl(L"vtc_loading");
  m_pPlanTree = static_cast<CTreeViewUI*>(m_PaintManager.FindControl(L"MonitorPlantreePlaylist"));
  m_pPlanBox = m_PaintManager.FindControl(L"MonitorPlanVtc");
  m_pPreview = m_PaintManager.FindControl(L"PreviewVtc");
  // Created once and hidden; ShowDragGhost later gives it its text, size and place.
  if (!m_ghost) {
    m_ghost = std::make_unique<CMouseMoveWindow>();
    m_ghost->Create(m_hWnd, L"拖动摄像头", kGhostStyle, 0);
    m_ghost->ShowWindow(false, false);
  }
  // The indicator goes once the page's first message turn is done.
  win32::PostTask(m_hWnd, [this] {
    if (m_pLoading) m_pLoading->SetVisible(false);
  });
}

void CLoadingCameraWnd::ShowPage(bool show) { ShowWindow(show, false); }

void CLoadingCameraWnd::SetCpuAndTime(const std::wstring&, const std::wstring&) {}

RECT CLoadingCameraWnd::GetHolderRect() const {
  // The right edge is the page's width. For m_rcPage {0, 80, 1600, 900} the result is {265, 80,
  // 1600, 900}.
  return RECT{kHolderLeft, kHolderTop, m_rcPage.right - m_rcPage.left, m_rcPage.bottom};
}

void CLoadingCameraWnd::ShowMessage(const wchar_t* text, const wchar_t* caption) {
  CMessageBox box;
  box.Show(m_hWnd, text, caption);
}

LRESULT CLoadingCameraWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_PLAYER_STOPPED:
      // The report's text is taken over in the call, so the message ends here and is not passed to
      // the base class with a used-up pointer.
      _HandleStopPlayEvent(reinterpret_cast<char*>(lParam));
      return 0;
    case WM_PLAYER_LOADFAILED:
      SetCheckStatus(reinterpret_cast<char*>(lParam));
      return 0;
    case WM_AUTOSPLIT_START:
      // The patrol takes the cells over: no camera of the trees plays any more.
      for (auto& entry : m_playing) {
        if (entry.second.CheckBox) entry.second.CheckBox->Selected(false);
      }
      m_playing.clear();
      // Unlike the two reports, this message still goes on to the base class.
      break;
    default:
      break;
  }
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void CLoadingCameraWnd::OnCellReport(char* cameraId, bool failed) {
  // Takes the text over first; from here on use id, not cameraId.
  const std::string id = TakeCameraIdText(reinterpret_cast<LPARAM>(cameraId));
  auto found = m_playing.find(id);
  // A camera may be absent from the map, for example after a patrol start cleared it. Then no box
  // is touched, but the page is still told and the report still logged.
  if (found != m_playing.end()) {
    if (CCheckBoxUI* box = found->second.CheckBox) {
      box->Selected(false);
      if (failed) box->SetForeImage(kFailedMark);
    }
    m_playing.erase(found);
  }
  // Called after the erase, so an override sees the map without this camera.
  OnPlayingChanged();
  if (failed) {
    CommonTools::GetLog().write(CommonTools::kLogInfo, "[CLoadingCameraWnd::SetCheckStatus(LPARAM lParam)]:%s\n",
                                ("加载失败关闭摄像头:" + id).c_str());
  } else {
    CommonTools::GetLog().write(CommonTools::kLogInfo, "[CLoadingCameraWnd::_HandleStopPlayEvent(LPARAM lParam)]:%s\n",
                                ("结束播放关闭摄像头:" + id).c_str());
  }
}

void CLoadingCameraWnd::SetCheckStatus(char* cameraId) {
  if (cameraId) OnCellReport(cameraId, true);
}

void CLoadingCameraWnd::_HandleStopPlayEvent(char* cameraId) {
  if (cameraId) OnCellReport(cameraId, false);
}

void CLoadingCameraWnd::ShowDragGhost(const std::wstring& text) {
  if (!m_ghost || !::IsWindow(m_ghost->GetHWND())) return;
  // The window is sized from its text: a name of 8 characters gives 120 by 12 pixels. It is shown
  // without activation, so the focus stays where it was during the drag.
  m_ghost->SetText(text);
  POINT pt{};
  ::GetCursorPos(&pt);
  ::SetWindowPos(m_ghost->GetHWND(), HWND_TOPMOST, pt.x, pt.y, static_cast<int>(text.size()) * kGhostCharWidth,
                 kGhostHeight, SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void CLoadingCameraWnd::Notify(TNotifyUI& msg) {
  // A missing sender gives an empty name, which fails the "cam_" test below, so GetText is reached
  // only with a real sender.
  const std::wstring name = msg.pSender ? msg.pSender->GetName().str() : std::wstring();
  if (msg.sType == L"BtnMove" && name.compare(0, 4, L"cam_") == 0) ShowDragGhost(msg.pSender->GetText().str());
  // The drag ends with the button's release wherever it happens; the ghost goes with it.
  if (m_ghost) m_ghost->OnDragNotify(msg);
  WindowImplBase::Notify(msg);
}
