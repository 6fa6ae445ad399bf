// The small live view of one recorder channel that the smart-event tab shows beside its editor:
// the vendor SDK's live picture in the window, a loading animation until the picture comes, a
// status label when the play cannot be started.
//
// The owner makes one, creates it as a child window, calls Play and shows it. Before it replaces
// or drops the view it calls Discard, which stops the play, destroys the window and deletes the
// object. The view's own close button stops the play at once and closes the window; the object
// stays with the owner until its Discard, which then stops nothing a second time.
//
// The SDK's start waits for the recorder and its stop for the view's threads: both run on
// workers, never on the window's thread. A play whose view was closed or discarded before its
// start came back is stopped as soon as it has started.
#pragma once

#include <memory>

#include "platform/duilib/UIlib.h"
#include "platform/sdk/dahua/dhnetsdk.h"

class CPlayWndDlg : public DuiLib::WindowImplBase {
 public:
  // The rectangle is kept, not used for the placement; brand 2 Hikvision, 3 Dahua (any other
  // brand plays nothing).
  CPlayWndDlg(int left, int top, int right, int bottom, int brand);

  // Asks for the live view of the channel on the login and returns at once; once the play runs
  // the timer hides the animation, a play that cannot start shows the status label.
  void Play(LLONG login, int channel);
  // A play was asked for and its start has not come back yet.
  bool Starting() const { return m_starting; }

  int Brand() const { return m_brand; }
  // The window the SDK draws the picture into: the view below its title row, so the picture
  // never covers the close button.
  HWND PictureWindow() const { return m_picture; }
  // The SDK's play handle: 0 before the start came back, -1 (Hikvision) or 0 (Dahua) when the
  // play failed.
  LLONG PlayHandle() const { return m_playHandle; }
  RECT Rect() const { return m_rect; }

  // Stops the play by the brand's stop call, destroys the window when it is still there and
  // deletes the view; `view` becomes null. Nothing for a null view.
  static void Discard(CPlayWndDlg*& view);

  static constexpr UINT_PTR kPictureTimer = 1000001;
  static constexpr UINT kHikTickMs = 100;
  static constexpr UINT kDahuaTickMs = 500;
  // Where the view places itself in its parent.
  static constexpr int kX = 280, kY = 100, kWidth = 500, kHeight = 400;
  // The skin's title row with the close button, and its frame.
  static constexpr int kTitleHeight = 32, kFrame = 1;

 protected:
  ~CPlayWndDlg() override = default;
  LPCTSTR GetWindowClassName() const override { return L"playWnd"; }
  DuiLib::CDuiString GetSkinFile() override { return L"V5.6xml/play.xml"; }
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  // The play as the worker that starts it and the window share it.
  struct Start;

  void Started(bool ok);
  void StopPlay();

  RECT m_rect;
  int m_brand;
  HWND m_picture = nullptr;
  LLONG m_playHandle = 0;
  bool m_starting = false;
  std::shared_ptr<Start> m_start;
  DuiLib::CControlUI* m_pLoading = nullptr;
  DuiLib::CControlUI* m_pStatus = nullptr;
};
