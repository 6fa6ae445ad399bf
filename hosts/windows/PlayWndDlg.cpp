#include "hosts/windows/PlayWndDlg.h"

#include <mutex>

#include "CommonTools/ViewStops.h"
#include "hosts/DahuaSdk.h"
#include "hosts/RecorderHosts.h"
#include "platform/sdk/hik/HCNetSDK.h"
#include "platform/win32/message.h"
#include "webapi/HostBrand.h"

using namespace DuiLib;

namespace {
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

struct CPlayWndDlg::Start {
  std::mutex mutex;
  LLONG handle = 0;
  bool running = false;  // started and not yet stopped
  bool dropped = false;  // the view was closed or discarded
};

namespace {

// The SDK's stop of a running play, on the stopping worker.
void StopLater(int brand, LLONG handle) {
  CommonTools::StopViewLater([brand, handle] {
    if (brand == kDahuaBrand) {
      if (DahuaSdk().StopRealPlay) DahuaSdk().StopRealPlay(handle);
    } else {
      NET_DVR_StopRealPlay(static_cast<LONG>(handle));
    }
  });
}

// The SDK's start of a live view into the window; the handle, or the brand's failure value.
LLONG StartView(int brand, LLONG login, int channel, HWND picture) {
  if (brand == kDahuaBrand) {
    const DahuaSdkFunctions& sdk = DahuaSdk();
    return sdk.RealPlay ? sdk.RealPlay(login, channel, picture, DH_RType_Realplay) : 0;
  }
  NET_DVR_PREVIEWINFO preview{};
  preview.lChannel = channel;
  preview.dwStreamType = 0;
  preview.dwLinkMode = 0;
  preview.hPlayWnd = picture;
  preview.bBlocked = 1;
  return NET_DVR_RealPlay_V40(static_cast<LONG>(login), &preview, nullptr, nullptr);
}

}  // namespace

void CPlayWndDlg::Play(LLONG login, int channel) {
  if (m_brand != kDahuaBrand && m_brand != kHikvisionBrand) return;
  auto start = std::make_shared<Start>();
  m_start = start;
  m_starting = true;
  const HWND picture = m_picture ? m_picture : m_hWnd;
  const HWND view = m_hWnd;
  const int brand = m_brand;
  RecorderWindowWork().Post([this, start, brand, login, channel, picture, view] {
    const LLONG handle = StartView(brand, login, channel, picture);
    const bool ok = brand == kDahuaBrand ? handle != 0 : handle != -1;
    {
      std::lock_guard<std::mutex> lock(start->mutex);
      start->handle = handle;
      if (ok && start->dropped) {
        // Nobody watches it any more.
        StopLater(brand, handle);
      } else {
        start->running = ok;
      }
    }
    // The task goes with the window; the object lives at least as long as its window.
    win32::PostTask(view, [this, start, ok] {
      if (start == m_start) Started(ok);
    });
  });
}

void CPlayWndDlg::Started(bool ok) {
  m_starting = false;
  {
    std::lock_guard<std::mutex> lock(m_start->mutex);
    if (m_start->dropped) return;
    m_playHandle = m_start->handle;
  }
  if (ok) {
    ::SetTimer(m_hWnd, kPictureTimer, m_brand == kDahuaBrand ? kDahuaTickMs : kHikTickMs, nullptr);
  } else if (m_pStatus && m_pLoading) {
    m_pStatus->SetVisible(true);
    m_pLoading->SetVisible(false);
  }
}

void CPlayWndDlg::StopPlay() {
  m_starting = false;
  if (!m_start) return;
  std::lock_guard<std::mutex> lock(m_start->mutex);
  m_start->dropped = true;
  if (!m_start->running) return;
  m_start->running = false;
  StopLater(m_brand, m_start->handle);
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
