/*
 * Works the strip through two background reads, each numbered by a counter so that a late answer
 * can be told from the current one. Entering full screen clears m_offered and starts the first
 * read; OnOfferedRead stores the result, and the base class does its entering step only then.
 * Choosing a thumbnail starts the second read, whose answer goes to the vendor dialog or, through
 * SwitchTo, to the stream cell, depending on the decoder setting. Leaving raises both counters, so
 * answers still on their way fall through.
 */
#include "live/patrol/SwitchCameraWnd.h"

#include <cstdlib>
#include <memory>

#include "CommonTools/Camera.h"
#include "CommonTools/PlaySettings.h"
#include "CommonTools/Text.h"
#include "ui/windows/SmallWindows.h"
#include "live/address/PlayerAddresses.h"
#include "live/cell/SmartPlayerWndEx.h"
#include "live/patrol/FullScreenPlayDlg.h"
#include "live/player/Tunables.h"
#include "live/ptz/PanTiltCameraWnd.h"
#include "platform/win32/window.h"
#include "webapi/PlatformApi.h"

using namespace DuiLib;

namespace {

constexpr wchar_t kLoadingTitle[] = L"SwitchUrlLoadGift";
constexpr DWORD kLoadingStyle = 0x96C80000;
constexpr DWORD kLoadingExStyle = 0x110;

}  // namespace

void CMonitorSwitchCameraWnd::ReadOffered(WPARAM w) {
  const unsigned ask = ++m_offerAsk;
  m_enterPending = true;
  // The wall's cameras as they are now: until they come the strip offers none.
  m_offered.clear();
  // The worker gets its own copy of the ids, and the decoder setting is read once here, so one
  // read works on one state whatever the window changes meanwhile.
  const std::set<std::string> cameras = m_cameras;
  const bool vendorRoad = CommonTools::ReadCamPlayDecoderType() == L"1";
  // Shared by both functions below: the first fills it off the window's thread, the second moves
  // it out once the reading is over.
  auto offered = std::make_shared<std::vector<Offered>>();
  ReadOffWindow(
      m_hWnd,
      [cameras, vendorRoad, offered] {
        for (const std::string& id : cameras) {
          const CameraInfo camera = CPlatformApi().GetCamerasByID(id);
          if (vendorRoad && camera.Brand == CommonTools::kBrandShuoguang) continue;
          // A camera the platform does not give back still counts, as the empty record.
          offered->push_back(Offered{camera.CameraID.empty() ? "0" : camera.CameraID, camera.CameraName, camera.AreaID});
        }
      },
      [this, ask, w, offered] { OnOfferedRead(ask, w, std::move(*offered)); });
}

void CMonitorSwitchCameraWnd::OnOfferedRead(unsigned ask, WPARAM w, std::vector<Offered> offered) {
  // Entering twice gives the numbers 1 and 2; the answer to 1 finds m_offerAsk at 2 and leaves the
  // list and the pending flag to the answer still due.
  if (ask != m_offerAsk) return;
  m_enterPending = false;
  // Must be in place before the base class step, because FillPage and FindPageOf work from this
  // list.
  m_offered = std::move(offered);
  LayoutStrip();
  // The full screen begins on the strip now: its page, its camera selected, the strip shown.
  CBottomSwitchCameraWnd::__ReceiveSwitchCamMsg(w, true);
}

// Rebuilds the thumbnails of one page and returns the number of all cameras offered, not of those
// on the page; 0 when the list control is missing.
int CMonitorSwitchCameraWnd::FillPage(int stripPage) {
  CContainerUI* list = Thumbnails();
  if (!list) return 0;
  list->RemoveAll();
  m_thumbnailIndex.clear();
  const std::vector<Offered>& offered = OfferedCameras();
  int i = 0;
  int place = 1;
  for (const Offered& camera : offered) {
    ++i;
    // Pages count from 1 and so does i. With a page size of 5, page 2 keeps i from 2 * 5 - 4 = 6
    // to 10.
    if (i < stripPage * kPerStripPage - (kPerStripPage - 1) || i > stripPage * kPerStripPage) continue;
    // The place within the page, from 1; OnItemSelected adds the pages before it.
    m_thumbnailIndex[camera.id] = place++;
    const std::wstring name = CommonTools::StringToCString(camera.id);
    COptionUI* thumb = MakeThumbnail(name, CommonTools::StringToCString(camera.name), std::to_wstring(camera.areaId),
                                     L"5,70,5,5", true);
    thumb->SetToolTip(thumb->GetText().str().c_str());
    if (camera.id == m_current) thumb->Selected(true);
    list->Add(thumb);
  }
  return i;
}

// Also moves m_currentStripPage to the page found; a camera that is not offered leaves the page as
// it was.
int CMonitorSwitchCameraWnd::FindPageOf(const std::string& cameraId) {
  // The strip page is counted in the list the strip shows, so that the camera's thumbnail is
  // on it.
  int count = 0;
  for (const Offered& camera : OfferedCameras()) {
    ++count;
    if (camera.id == cameraId) {
      // Division rounded up: with a page size of 5, the 5th camera gives 9 / 5 = 1 and the 6th
      // gives 10 / 5 = 2.
      m_currentStripPage = (count + kPerStripPage - 1) / kPerStripPage;
      break;
    }
  }
  return m_currentStripPage;
}

std::vector<std::string> CMonitorSwitchCameraWnd::ShownCameras() {
  std::vector<std::string> ids;
  if (CContainerUI* list = Thumbnails()) {
    for (int i = 0; i < list->GetCount(); ++i) ids.push_back(CommonTools::CStringToString(list->GetItemAt(i)->GetName().str()));
  }
  return ids;
}

void CMonitorSwitchCameraWnd::__ReceiveSwitchCamMsg(WPARAM w, bool entering) {
  if (entering) {
    ReadOffered(w);
    return;
  }
  // Whatever is still being read belongs to the full screen that ends.
  ++m_offerAsk;
  ++m_choiceAsk;
  // Cleared here because a stale answer returns before it reaches the flag, and Reading() would
  // stay true.
  m_choicePending = false;
  if (m_enterPending) {
    // The strip never filled for this full screen, so nothing was switched to go back from.
    m_enterPending = false;
    ShowWindow(false, false);
    ::KillTimer(m_hWnd, kTimerHide);
  } else {
    CBottomSwitchCameraWnd::__ReceiveSwitchCamMsg(w, false);
  }
  Close(1);
}

void CMonitorSwitchCameraWnd::OnItemSelected(TNotifyUI& msg) {
  // SwitchTo shows its loading window modally, so a new choice can arrive while that window is up;
  // it is found by its title and closed first.
  if (HWND loading = ::FindWindowW(nullptr, kLoadingTitle)) ::SendMessageW(loading, WM_CLOSE, 0, 0);
  if (!msg.pSender) return;
  const std::string id = CommonTools::CStringToString(msg.pSender->GetName().str());
  const int area = std::atoi(CommonTools::CStringToString(msg.pSender->GetUserData().str()).c_str());
  m_current = id;
  auto place = m_thumbnailIndex.find(id);
  CControlUI* count = m_PaintManager.FindControl(L"curpage_count");
  if (place != m_thumbnailIndex.end() && count) {
    // Place 2 on page 3 with a page size of 5 shows as 2 + 2 * 5 = 12.
    const int shown = place->second + (m_currentStripPage - 1) * kPerStripPage;
    count->SetText((std::to_wstring(shown) + L"/" + std::to_wstring(m_itemCount)).c_str());
  }
  const std::string name = CommonTools::CStringToString(msg.pSender->GetText().str());
  if (CommonTools::ReadCamPlayDecoderType() == L"1") {
    if (!m_vendorDialog) return;
    // The strip filled after its creator started the view: the camera on show stays as it is.
    if (m_vendorDialog->GetUrl().url[kCameraId] == id &&
        (m_vendorDialog->PlayHandle() >= 0 || m_vendorDialog->Connecting())) {
      return;
    }
  } else if (!m_streamCell) {
    return;
  }
  const unsigned ask = ++m_choiceAsk;
  m_choicePending = true;
  ReadCameraListFor(m_hWnd, [this, ask, id, area, name](const std::list<AreaCameras>& areas) {
    if (ask != m_choiceAsk) return;  // a later choice, or the full screen ended
    m_choicePending = false;
    PlayerUrl url = PlayerUrlFromAreaCamera(areas, std::atoi(id.c_str()), area);
    // The setting, the dialog and the cell are looked at again, since each may have changed while
    // the list was being read.
    if (CommonTools::ReadCamPlayDecoderType() == L"1") {
      url.url[kCameraName] = name;
      if (m_vendorDialog) m_vendorDialog->play(url);
      return;
    }
    if (!m_streamCell) return;
    // Told before IsDevice is cleared for the stream cell, so the panel sees the flag as the
    // camera list gave it.
    if (m_ptz) m_ptz->SetPlayerUrl(url);
    url.url[kCameraName] = name;
    url.IsDevice = false;
    SwitchTo(url);
  });
}

// The caller must have checked m_streamCell. The switch is asked for first, because ShowModal
// returns only when the loading window has closed; if that window cannot be created, the switch
// still stands.
void CMonitorSwitchCameraWnd::SwitchTo(const PlayerUrl& url) {
  m_streamCell->SwitchUrl(url, false);
  CLoadingGifNobackgroundWndUI loading(monitor::tun::kSwitchLoadingTimeoutMs, 0, "");
  HWND parent = ::GetParent(m_hWnd);
  if (!loading.Create(parent ? parent : m_hWnd, kLoadingTitle, kLoadingStyle, kLoadingExStyle)) return;
  ::SetWindowPos(loading.GetHWND(), HWND_TOPMOST, 0, 0, 100, 200, SWP_SHOWWINDOW);
  loading.ResizeClient(80, 80);
  loading.CenterWindow();
  loading.ShowModal();
}

void CMonitorSwitchCameraWnd::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_SELECTCHANGED) {
    OnItemSelected(msg);
  } else if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender) {
    SlidePage(msg.pSender->GetName().str());
  }
  WindowImplBase::Notify(msg);
}
