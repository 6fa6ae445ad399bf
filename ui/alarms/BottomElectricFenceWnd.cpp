/*
 * Places the strip on the screen, fills it one page at a time and turns clicks into page changes
 * or a message to the owner. InitWindow sets the position and readies the skin's controls;
 * LoadPage matches the alarm's channel numbers against the recorder's cameras; Notify moves
 * m_currentPage and calls LoadPage again with the stored alarm. The channel count given at
 * construction decides width, page count and slide buttons, while the thumbnails come from the
 * alarm's own list, so PageSlice limits every range to that list.
 */
#include "ui/alarms/BottomElectricFenceWnd.h"

#include <algorithm>
#include <cwchar>
#include <vector>

#include "CommonTools/Text.h"
#include "ui/windows/SmallWindows.h"
#include "webapi/HostRecords.h"

using namespace DuiLib;

namespace {

// The shared group name makes the thumbnails exclusive: selecting one clears the one selected
// before.
constexpr const wchar_t* kThumbnailLook =
    L"padding=\"7,15,0,21\" text=\"摄像头\" textcolor=\"0xffffff00\" font=\"1\" textpadding=\"5,30,5,5\" "
    L"endellipsis=\"true\" normalimage=\"file='哨望屏/分屏和全屏/分屏后原始.png'\" "
    L"hotimage=\"file='哨望屏/分屏和全屏/分屏效果.png'\" selectedimage=\"file='哨望屏/分屏和全屏/分屏选中.png'\" "
    L"group=\"autoMnt\"";

// The screen's usable size, read once per process.
int FullScreenWidth() {
  static const int cx = ::GetSystemMetrics(SM_CXFULLSCREEN);
  return cx;
}

int FullScreenHeight() {
  static const int cy = ::GetSystemMetrics(SM_CYFULLSCREEN);
  return cy;
}

}  // namespace

namespace fence {

// One channel gives 193 and six give 693; seven would give 793 and are cut to 700, since a page
// never shows more than six positions.
int StripWidth(int channelCount) { return std::min(100 * channelCount + 93, 700); }

// Rounds up: 12 channels give 2 pages, 13 give 3, and none give 0.
int PageCount(int channelCount) { return channelCount / kPerPage + (channelCount % kPerPage != 0 ? 1 : 0); }

// With 8 channels, page 2 starts at 6 and takes 2, giving [6, 8); if the list has only 7 entries
// the end drops to 7. With no channels, page 1 is not the last page (0), so the count stays 6 and
// only the list size brings the range down to [0, 0).
void PageSlice(int page, int channelCount, int listSize, int* first, int* end) {
  int count = kPerPage;
  if (page == PageCount(channelCount)) {
    count = channelCount % kPerPage;
    // A remainder of 0 means the last page is full: for 12 channels, page 2 shows six, not none.
    if (count == 0 && channelCount != 0) count = kPerPage;
  }
  // Pages count from 1, list positions from 0.
  const int from = kPerPage * (page - 1);
  *first = std::max(0, std::min(from, listSize));
  *end = std::max(*first, std::min(from + count, listSize));
}

}  // namespace fence

CBottomElectricFenceWnd::CBottomElectricFenceWnd(RECT area, int channelCount)
    : m_area(area), m_channelCount(channelCount), m_pageCount(fence::PageCount(channelCount)) {}

CBottomElectricFenceWnd::~CBottomElectricFenceWnd() = default;

// The width follows the channel count and is centred on the screen, not on the player. For a
// usable height of 1040 and an area bottom of 800, top is 520 + 400 - 130 = 790 and the window
// sits at 770.
void CBottomElectricFenceWnd::InitWindow() {
  // The strip's line on the screen is fixed by the first strip of the process.
  static const int top = FullScreenHeight() / 2 + m_area.bottom / 2 - 130;
  const int width = fence::StripWidth(m_channelCount);
  const int left = (FullScreenWidth() - width) / 2;
  ::SetWindowPos(m_hWnd, HWND_TOP, left, top - 20, width, fence::kHeight, SWP_FRAMECHANGED);
  PrepareControls();
}

// Without the content or title control nothing is changed. The slide buttons work only when there
// is more than one page.
void CBottomElectricFenceWnd::PrepareControls() {
  CControlUI* content = m_PaintManager.FindControl(L"hz_control");
  auto* title = dynamic_cast<CContainerUI*>(m_PaintManager.FindControl(L"hz_title"));
  CControlUI* loading = m_PaintManager.FindControl(L"hz_gif");
  if (!content || !title) return;
  CControlUI* left = m_PaintManager.FindControl(L"btn_slideLeft");
  CControlUI* right = m_PaintManager.FindControl(L"btn_slideRight");
  if (left && right) {
    left->SetEnabled(m_channelCount > fence::kPerPage);
    right->SetEnabled(m_channelCount > fence::kPerPage);
  }
  if (loading) title->Remove(loading);
  content->SetVisible(true);
}

// The alarm is taken by value because Notify passes m_alarm itself: the argument is a separate
// copy before it is moved back into the member.
bool CBottomElectricFenceWnd::LoadPage(AlarmInfo alarm, int page) {
  m_alarm = std::move(alarm);
  auto* list = dynamic_cast<CContainerUI*>(m_PaintManager.FindControl(L"ctn_ImageList"));
  if (!list) return false;
  list->RemoveAll();
  const RecorderHostMap& hosts = GetRecorderHostMap();
  auto host = hosts.find(m_alarm.hostId);
  // An unknown recorder leaves the strip empty but still counts as success; false is kept for a
  // missing container.
  if (host == hosts.end()) return true;
  // Copied into a vector because the page range is given as positions.
  const std::vector<int> channels(m_alarm.channels.begin(), m_alarm.channels.end());
  int first = 0, end = 0;
  fence::PageSlice(page, m_channelCount, static_cast<int>(channels.size()), &first, &end);
  for (int i = first; i < end; ++i) {
    const int channel = channels[static_cast<size_t>(i)];
    // Thumbnails follow the order of the alarm's list. A channel with no matching camera adds
    // nothing, so a page can show fewer than six.
    for (const CameraInfo& camera : host->second.ChannelList) {
      if (camera.Channel == channel) AddThumbnail(list, camera, channel == m_alarm.channel);
    }
  }
  return true;
}

void CBottomElectricFenceWnd::AddThumbnail(CContainerUI* list, const CameraInfo& camera, bool selected) {
  auto* thumbnail = new COptionUI;
  thumbnail->SetFixedWidth(90);
  thumbnail->SetFixedHeight(60);
  thumbnail->ApplyAttributeList(kThumbnailLook);
  const std::wstring name = CommonTools::StringToCString(camera.CameraName);
  thumbnail->SetName(L"ElectricFenceCam");
  thumbnail->SetText(name.c_str());
  thumbnail->SetToolTip(name.c_str());
  // Notify reads the channel number back from this text when the thumbnail is clicked.
  thumbnail->SetUserData(std::to_wstring(camera.Channel).c_str());
  if (selected) thumbnail->Selected(true);  // not yet in the window: no notification
  // A disabled thumbnail raises no click, so an offline camera cannot be chosen; this tooltip
  // replaces the name set above.
  if (camera.Online == 0) {
    thumbnail->SetEnabled(false);
    thumbnail->SetToolTip(L"摄像头不在线!");
  }
  // The list owns the thumbnail from here and destroys it at the next RemoveAll.
  list->Add(thumbnail);
}

void CBottomElectricFenceWnd::Notify(TNotifyUI& msg) {
  if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
  const CDuiString name = msg.pSender->GetName();
  if (name == L"ElectricFenceCam") {
    // Checked before the allocation, because only a live receiver can delete the int.
    if (!::IsWindow(m_hOwner)) return;
    int* channel = new int(static_cast<int>(std::wcstol(msg.pSender->GetUserData().GetData(), nullptr, 10)));
    ::SendMessageW(m_hOwner, WM_ALARM_CHANNEL_SELECTED, reinterpret_cast<WPARAM>(this),
                   reinterpret_cast<LPARAM>(channel));
  } else if (name == L"btn_slideLeft") {
    // The page is checked before it moves, so m_currentPage stays put at either end; LoadPage
    // never changes it.
    if (m_currentPage == 1) {
      ShowFeedbackToast(L"已到第一页!", 3);
      return;
    }
    --m_currentPage;
    LoadPage(m_alarm, m_currentPage);
  } else if (name == L"btn_slideRight") {
    if (m_currentPage == m_pageCount) {
      ShowFeedbackToast(L"已到最后一页!", 3);
      return;
    }
    ++m_currentPage;
    LoadPage(m_alarm, m_currentPage);
  }
}
