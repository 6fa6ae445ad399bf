// A live cell: a child window of the video wall that plays one camera. It chooses the stream
// address of the camera's record by `LoginInfo`/`StreamType` and its full screen, drives its
// back-end CSmartPlayer, watches on its window's timers that a first picture comes (and that a
// switched stream delivers), shows its state in its status label ("…加载中", "该窗口已关闭",
// "…加载失败") and tells its parent when it stops (WM_PLAYER_STOPPED) or fails to load
// (WM_PLAYER_LOADFAILED), with the camera id.
//
// Its own full screen (double click, a key, the menu): the cell leaves its wall, covers the
// screen topmost with a top bar of its own and plays the camera's high-definition stream; on
// leaving it goes back to its place and to the lower stream. Its menu (right click or its tool
// button) closes it, toggles full screen and sound and takes a snapshot.
//
// The cell lives on the user-interface thread and is used there. Its lock guards the play and
// switch operations and the playing flag; while holding it the cell calls its back-end, which
// takes its own lock (always the cell's first). Stops and the message handlers take no lock:
// a vendor play's outcome may arrive while the lock is held by PlayDevice (a brand without an
// SDK fails there at once).
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "live/address/PlayerUrl.h"
#include "live/cell/AddressChoice.h"
#include "live/player/SmartPlayer.h"
#include "platform/duilib/UIlib.h"

class CSmartToolWnd;
class CPlayerWindow;
class CTopWindow;

class CSmartPlayerWndEx : public DuiLib::WindowImplBase {
 public:
  // The cell's rectangle in its parent; the wall creates the window as its child.
  CSmartPlayerWndEx(int left, int top, int right, int bottom);
  // Deletes the back-end, which ends what it plays.
  ~CSmartPlayerWndEx() override;

  // Starts a camera on an idle cell (false on a playing one, nothing changes): the address of
  // the record chosen by the way of playing, the loading display and the first-picture
  // watchdog. A record without that address fails at once (false) and is reported as a
  // failed load when the watchdog ends.
  virtual bool Play(const PlayerUrl& url);
  virtual bool PlayByStreamType(const PlayerUrl& url);
  virtual bool RTSPPlay(const PlayerUrl& url);
  // A patrol's camera; camInfo is kept for the patrol while the cell plays.
  virtual bool DistantPlay(const PlayerUrl& url, const std::wstring& camInfo);
  // A Hikvision or Dahua camera through its SDK: the cell shows it loading while the login and
  // the view start on a worker, then playing or failed ("加载失败"). True when the start is
  // under way; a stop or another play before the outcome drops it.
  virtual bool PlayDevice(PlayerUrl url);
  // A playing cell takes another camera's stream in place; with tellParent the parent hears
  // first that the camera being replaced stopped.
  virtual bool SwitchUrl(const PlayerUrl& url, bool tellParent);
  // A playing cell takes another camera's stream in place; its record stays as it was.
  virtual bool SwitchCamera(const PlayerUrl& url);
  // Stops and shows the closed (or failed) display; with report the parent is told. Nothing
  // happens on a cell that is not playing.
  virtual void Stop(bool report);
  // Lays the status label out for a cell of that size.
  virtual void OnResize(int left, int top, int right, int bottom);
  virtual void ShowClosed(bool report);
  // "isPlaying", "isLoading", "isClose", "isPlayingFalse"; any other text changes nothing.
  virtual void SetStatus(const std::wstring& state);

  // ---- Full screen, menu, snapshot, sound ----
  // A double click: a vendor camera asks its parent (WM_PLAYER_DBLCLICK, lParam 1); another
  // playing cell enters or leaves its own full screen after the toggle delay.
  virtual void OnDblClick();
  // Leaves the wall and covers the screen topmost, on the high-definition stream.
  virtual void _FullScreen();
  // Back into the wall at the saved placement, on the lower stream. Refused while the camera
  // switch's loading window shows.
  virtual void _ExitFullScreen();
  // Tells a wall in full screen to hide (entering) or show itself again (leaving) and holds
  // the ESC hot key while in full screen.
  virtual void NotifyFullScreen();
  virtual void ShowTopWindow();
  // The menu at the pointer, while playing.
  virtual void ShowMenu();
  virtual void OnMenu(const std::wstring& entry);
  virtual void OnLButtonDown();
  // The cell's screen rectangle to the parent (WM_PLAYER_RECT).
  virtual void PostRect();
  virtual void OnMouseHover();
  virtual void OnMouseLeave();
  virtual void OnMouseMove(POINT screen);
  // A picture of what plays into the configured picture folder (the desktop when none is
  // set), with a toast.
  virtual bool TakePhoto();
  bool CaptureDevice(const std::wstring& folder);
  virtual void ToggleSound();
  void SetDeviceSound(bool old);
  // The name overlay and the tool button follow the play state.
  virtual void ShowOverlay(bool show);
  CPlayerWindow* GetOverlay() const { return m_overlay.get(); }
  CSmartToolWnd* GetToolWindow() const { return m_toolWnd.get(); }
  CTopWindow* GetTopWindow() const { return m_topWnd.get(); }

  // Stops the back-end and plays the record anew.
  bool Replay(PlayerUrl url);
  // Stops the vendor play and plays the record's camera through its SDK, loading meanwhile.
  bool SwitchDeviceUrl(PlayerUrl url);
  bool IsPlaying();
  // A camera whose record is still being read off the window's thread: an idle cell shows it
  // loading under the cell's camera name and counts as playing, so that a stop closes it and
  // tells the parent. Returns the order's number; a stop or a later order makes it stale.
  unsigned AwaitRecord(const std::string& cameraId);
  // The record of that order came: true, with an awaiting cell idle again to play it, unless
  // the order went stale.
  bool RecordCame(unsigned order);
  bool AwaitingRecord() const { return m_awaiting; }
  // The wall hid the cell: the back-end stops and the cell no longer plays, but it keeps its
  // camera's record and address, so showing it again plays the camera anew.
  void Suspend();
  // An idle cell holds no camera any more: the record it kept and its last failure go, and it
  // shows the closed display. A playing cell is left alone.
  void Forget();
  // Moves the cell within its parent and gives the back-end the new size.
  void Place(int left, int top, int right, int bottom);
  void SetCameraName(const std::wstring& name) { m_cameraName = name; }
  const std::wstring& GetCameraName() const { return m_cameraName; }
  PlayerUrl GetPlayerUrl() const { return m_url; }
  // The stream address handed to the back-end (empty until the cell plays).
  const std::string& GetCurrentAddress() const { return m_currentAddress; }
  CSmartPlayer* GetPlayer() const { return m_player.get(); }
  bool IsFailed() const { return m_failed; }
  bool IsFullScreen() const { return m_fullScreen; }
  // Set by the wall while it is in full screen itself, and while a patrol runs.
  void SetWallFullScreen(bool on) { m_wallFullScreen = on; }
  void SetPatrol(bool on) { m_patrol = on; }
  const std::wstring& GetPatrolInformation() const { return m_patrolInfo; }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CSmartPlayerWndEx"; }
  DuiLib::CDuiString GetSkinFile() override { return L"CSmartPlayerWnd.xml"; }
  void InitWindow() override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

  virtual void OnTimer(UINT_PTR id);
  virtual void _HandlePlaySuccessfulEvent(int width, int height);
  virtual void OnDevicePlayOk();
  virtual void OnDevicePlayFailed();
  using WindowImplBase::OnLButtonDown;
  using WindowImplBase::OnMouseMove;

  HWND m_hParent = nullptr;
  std::unique_ptr<CSmartPlayer> m_player;
  std::unique_ptr<CSmartToolWnd> m_toolWnd;
  RECT m_rect;
  bool m_playing = false;
  bool m_failed = false;
  std::string m_currentAddress;
  PlayerUrl m_url;
  std::unique_ptr<CPlayerWindow> m_overlay;
  bool m_wallFullScreen = false;
  bool m_fullScreen = false;
  POINT m_cursor{0, 0};
  HWND m_hFullScreenParent = nullptr;
  WINDOWPLACEMENT m_placement{};
  std::unique_ptr<CTopWindow> m_topWnd;
  std::mutex m_mutex;
  DuiLib::CGifAnimUI* m_pLoading = nullptr;
  std::wstring m_patrolInfo;
  int m_switchTicks = 0;
  bool m_patrol = false;
  std::wstring m_cameraName;
  unsigned m_order = 0;     // the last order for the cell's camera (AwaitRecord, a stop)
  bool m_awaiting = false;  // loading a camera whose record is still being read

 private:
  bool StartPlay(CellPlay way, const PlayerUrl& url, const std::wstring* camInfo);
  void StartSwitchWatchdog(const AddressChoice& choice);
  // Ends the camera-switch strip's loading animation when it shows.
  static void CloseSwitchLoading();
  // A full-screen request of a key or the menu: the toggle follows after a short delay.
  void RequestFullScreenToggle();
  // The kit play takes `address` in place (nothing when it is empty or already playing).
  void SwitchStreamInPlace(const std::string& address, const char* where, const char* what, const char* to);
  // The full screen's high-definition stream delivered nothing: the user is told and the cell
  // plays the stream it played before again.
  void FallBackFromFailedSwitch();
  // The stream played before full screen switched to the high-definition one, while that
  // switch is being checked.
  std::string m_streamBefore;
  // The messages of full screen, the menu and the mouse; true when handled.
  bool HandleFullScreenMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* result);
  // Keeps the pointer's hover and leave reports coming.
  void TrackMouse();
  DuiLib::CLabelUI* StatusLabel();
  // The label shows `shown`; when `whole` is wider than the label's 200 pixels the text ends in
  // an ellipsis, `whole` is the tooltip and the inset is the one for that case.
  void ShowStatusText(DuiLib::CLabelUI* label, const std::wstring& shown, const std::wstring& whole, RECT inset,
                      RECT wideInset);
};
