#include "hosts/windows/PlayWndDlg.h"

#include "hosts/DahuaSdk.h"
#include "platform/sdk/hik/HCNetSDK.h"

using namespace DuiLib;

namespace {
constexpr int kHikvision = 2;
constexpr int kDahua = 3;
constexpr wchar_t kPictureClass[] = L"playWndPicture";

// A plain child window: it paints nothing of its own, so until the picture comes the view's
// loading animation or status shows through it.
HWND CreatePictureWindow(HWND view) {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.lpszClassName = kPictureClass;
    return ::RegisterClassW(&wc) != 0;
  }();
  if (!registered) return nullptr;
  return ::CreateWindowExW(0, kPictureClass, L"", WS_CHILD | WS_VISIBLE, CPlayWndDlg::kFrame,
                           CPlayWndDlg::kTitleHeight, CPlayWndDlg::kWidth - 2 * CPlayWndDlg::kFrame,
                           CPlayWndDlg::kHeight - CPlayWndDlg::kTitleHeight - CPlayWndDlg::kFrame, view, nullptr,
                           nullptr, nullptr);
}
}  // namespace

CPlayWndDlg::CPlayWndDlg(int left, int top, int right, int bottom, int brand)
    : m_rect{left, top, right, bottom}, m_brand(brand) {}

void CPlayWndDlg::InitWindow() {
  ::SetWindowPos(m_hWnd, nullptr, kX, kY, kWidth, kHeight, 0);
  m_picture = CreatePictureWindow(m_hWnd);
  m_pLoading = m_PaintManager.FindControl(L"gif_loading");
  m_pStatus = m_PaintManager.FindControl(L"lab_status");
}

void CPlayWndDlg::Play(LLONG login, int channel) {
  bool failed = false;
  const HWND picture = m_picture ? m_picture : m_hWnd;
  if (m_brand == kDahua) {
    const DahuaSdkFunctions& sdk = DahuaSdk();
    m_playHandle = sdk.RealPlay ? sdk.RealPlay(login, channel, picture, DH_RType_Realplay) : 0;
    if (m_playHandle != 0) {
      m_playing = true;
      ::SetTimer(m_hWnd, kPictureTimer, kDahuaTickMs, nullptr);
    } else {
      failed = true;
    }
  } else if (m_brand == kHikvision) {
    NET_DVR_PREVIEWINFO preview{};
    preview.lChannel = channel;
    preview.dwStreamType = 0;
    preview.dwLinkMode = 0;
    preview.hPlayWnd = picture;
    preview.bBlocked = 1;
    m_playHandle = NET_DVR_RealPlay_V40(static_cast<LONG>(login), &preview, nullptr, nullptr);
    if (m_playHandle != -1) {
      m_playing = true;
      ::SetTimer(m_hWnd, kPictureTimer, kHikTickMs, nullptr);
    } else {
      failed = true;
    }
  }
  if (failed && m_pStatus && m_pLoading) {
    m_pStatus->SetVisible(true);
    m_pLoading->SetVisible(false);
  }
}

void CPlayWndDlg::StopPlay() {
  if (!m_playing) return;
  m_playing = false;
  if (m_brand == kDahua) {
    if (DahuaSdk().StopRealPlay) DahuaSdk().StopRealPlay(m_playHandle);
  } else {
    NET_DVR_StopRealPlay(static_cast<LONG>(m_playHandle));
  }
}

void CPlayWndDlg::Discard(CPlayWndDlg*& view) {
  if (!view) return;
  view->StopPlay();
  // Destroyed now, not by a posted close: the object is deleted right after.
  if (view->m_hWnd && ::IsWindow(view->m_hWnd)) ::DestroyWindow(view->m_hWnd);
  delete view;
  view = nullptr;
}

void CPlayWndDlg::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == L"Btn_CloseSetAlarmEvents") {
    // Nobody watches a closed view: its play and the recorder's stream end with it. The object
    // stays the owner's, whose Discard then has no play left to stop.
    StopPlay();
    Close(1);
  }
}

LRESULT CPlayWndDlg::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_TIMER && wParam == kPictureTimer && m_pLoading) m_pLoading->SetVisible(false);
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}
