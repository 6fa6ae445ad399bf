// The thumbnail strip along the bottom of the screen that the patrol strip (pages of a plan)
// and the camera-switch strip (cameras to switch to in full screen) share: a topmost popup as
// wide as its thumbnails (six to a strip page, two slide buttons), which hides itself when the
// pointer has not rested on it for a while. User-interface thread only.
#pragma once

#include <string>

#include "live/address/PlayerUrl.h"
#include "platform/duilib/UIlib.h"

class CSmartPlayerWndEx;
class CFullScreenPlayDlg;

class CBottomSwitchCameraWnd : public DuiLib::WindowImplBase {
 public:
  static constexpr UINT_PTR kTimerHide = 100010;
  static constexpr int kPerStripPage = 6;
  static constexpr int kHeight = 141;

  CBottomSwitchCameraWnd() = default;

  // Brings `window` to the top and shows the strip; on the stream road the strip hides again
  // 3 s later unless the pointer rests on it (timer on `window`).
  virtual void ShowStrip(HWND window);
  // The thumbnails of one strip page (1-based); the number of items the strip offers.
  virtual int FillPage(int stripPage) = 0;
  // The strip page that holds the camera (the current one when none does).
  virtual int FindPageOf(const std::string& cameraId) = 0;
  // A thumbnail became selected.
  virtual void OnItemSelected(DuiLib::TNotifyUI& msg) = 0;
  // A full screen begins (entering) or ends: w is the full-screen cell (stream road) or the
  // vendor player (vendor road).
  virtual void __ReceiveSwitchCamMsg(WPARAM w, bool entering);

  // Fills strip page 1, counts the strip pages, enables the slide buttons from six items on
  // and places the strip centred at the bottom of the work area.
  void LayoutStrip();
  // "btn_slideLeft" / "btn_slideRight": the neighbouring strip page, or a toast at either end.
  void SlidePage(const std::wstring& name);
  // Selects the camera's thumbnail (a change starts its camera) and rests the pointer on the
  // strip.
  void SelectCameraThumbnail(const std::string& cameraId);

  int StripPageCount() const { return m_stripPages; }
  int CurrentStripPage() const { return m_currentStripPage; }
  int ItemCount() const { return m_itemCount; }
  DuiLib::CContainerUI* Thumbnails();

 protected:
  LPCTSTR GetWindowClassName() const override { return L"BottomWnd"; }
  DuiLib::CDuiString GetSkinFile() override { return L"BottomSwitchCameraWnd.xml"; }
  void InitWindow() override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND) override {}

  // A 160 x 90 thumbnail of the option group "autoMnt".
  DuiLib::COptionUI* MakeThumbnail(const std::wstring& name, const std::wstring& text, const std::wstring& userData,
                                   const wchar_t* textPadding, bool endEllipsis);
  bool CursorInside() const;
  // Hides the strip unless the pointer rests on it.
  void HideUnlessHovered();

  int m_stripPages = 1;
  int m_currentStripPage = 1;
  int m_itemCount = 0;
  CSmartPlayerWndEx* m_streamCell = nullptr;
  CFullScreenPlayDlg* m_vendorDialog = nullptr;
  PlayerUrl m_savedUrl;
  std::string m_savedAddress;
  HWND m_hCellWindow = nullptr;
};
