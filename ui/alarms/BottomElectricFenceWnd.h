// The electric-fence strip: a small pop-up under the alarm recording player that shows the
// channels of the recorder that raised an alarm as thumbnails, six to a page. A click on a
// thumbnail tells the owner window (the player's pane) to switch to that channel; the two slide
// buttons page. The strip knows nothing of playback: it reads the alarm and the recorder's
// channels in the map of recording hosts. Its creator makes it (a visible pop-up named
// "底部窗口"), calls LoadPage(alarm, 1), sets the owner window and destroys it.
#pragma once

#include "platform/duilib/UIlib.h"
#include "ui/alarms/AlarmInfo.h"
#include "webapi/Records.h"

// The strip chose a channel: wParam the strip, lParam a heap int with the channel number, which
// the receiver deletes. Sent.
constexpr UINT WM_ALARM_CHANNEL_SELECTED = 100062;

namespace fence {

constexpr int kPerPage = 6;
constexpr int kHeight = 90;
// The strip's width for that many channels: 100 each and 93 more, at most 700.
int StripWidth(int channelCount);
int PageCount(int channelCount);
// The positions of the alarm's channel list a page shows: [*first, *end). Never beyond the
// list, whatever count the strip was made with.
void PageSlice(int page, int channelCount, int listSize, int* first, int* end);

}  // namespace fence

class CBottomElectricFenceWnd : public DuiLib::WindowImplBase {
 public:
  // `area`: the player's rectangle (only its bottom places the strip); `channelCount`: the
  // number of entries of the alarm's channel list.
  CBottomElectricFenceWnd(RECT area, int channelCount);
  ~CBottomElectricFenceWnd() override;

  // Keeps a copy of the alarm and shows the thumbnails of the page; false when the skin has no
  // thumbnail container. The current page is not changed here.
  bool LoadPage(AlarmInfo alarm, int page);

  // The window that receives WM_ALARM_CHANNEL_SELECTED.
  void SetOwnerWindow(HWND owner) { m_hOwner = owner; }
  int CurrentPage() const { return m_currentPage; }
  int PageCount() const { return m_pageCount; }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"BottomElectricFenceWnd"; }
  DuiLib::CDuiString GetSkinFile() override { return L"BottomElectricFenceWnd.xml"; }
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;

 private:
  void PrepareControls();
  void AddThumbnail(DuiLib::CContainerUI* list, const CameraInfo& camera, bool selected);

  RECT m_area;
  int m_channelCount;
  AlarmInfo m_alarm;
  HWND m_hOwner = nullptr;
  int m_currentPage = 1;
  int m_pageCount;
};
