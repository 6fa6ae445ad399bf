// The control strip of one recorded-video cell: a pop-up laid over the cell with the title,
// the played time and length, progress and volume sliders, mute, the rate and the buttons for
// play/pause, slower, faster, capture, replay, download, full screen and close. Clicks go by
// the cell's host kind to the libvlc, Hikvision or Dahua handling. It also owns the progress
// display and the end detection of all three kinds.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/duilib/UIlib.h"
#include "playback/player/ReplayBar.h"

class CWrapperVlcWnd;

class CTranslateWrapperWnd : public DuiLib::WindowImplBase, public ReplayBar {
 public:
  explicit CTranslateWrapperWnd(HWND cellWnd);
  ~CTranslateWrapperWnd() override;

  void SetCell(CWrapperVlcWnd* cell) { Cell = cell; }
  // Over the cell; shown (with its controls for a while) only when asked and the cell plays.
  void PlaceOverCell(bool show) override;
  // A playback's length: seconds for a recorder's recording, ms for libvlc; 0 shows "--".
  void StartProgress(int64_t total) override;
  void OnVlcTime(int64_t ms) override;
  void OnHikTime(int seconds) override;
  // A Dahua playback's position in seconds; -1 is its end.
  void UpdatePlayProgress(int seconds) override;
  void SetRateLabel(const std::wstring& text) override;
  void SetMuted(bool muted) override;
  void ApplyVolume() override;
  void ShowMutedByWall() override;
  void SetFullScreenLayout(bool fullScreen) override;
  std::wstring CurrentTimeDigits() const override;
  void Close() override;
  // Shows the bar, records the cursor and starts the timer that hides the controls.
  void ShowWithControls() override;
  // Shows or hides the control strip. The window covers the whole cell but shows only its
  // strip: its region is the strip while it shows and nothing otherwise, so the cell's picture
  // stays in sight where no desktop composes see-through windows, and the pointer over the
  // picture reaches the cell.
  void ShowControls(bool show) override;
  // The rate steps (also the five-minute window's): "0.5" <-> "1" <-> ... <-> "8".
  void Slower();
  void Faster();

  bool IsMuted() const { return Muted; }
  DuiLib::CPaintManagerUI& PaintManager() override { return m_PaintManager; }
  HWND GetHWND() const override { return WindowImplBase::GetHWND(); }
  void ShowWindow(bool show = true, bool takeFocus = true) override { WindowImplBase::ShowWindow(show, takeFocus); }
  void OfferDownload(bool enabled, const wchar_t* tip) override;
  int64_t GetTotalLength() const { return TotalLength; }

  HWND CellWnd = nullptr;
  CWrapperVlcWnd* Cell = nullptr;
  POINT CursorPos{0, 0};
  WINDOWPLACEMENT SavedPlacement{};
  DuiLib::CSliderUI* ProgressSlider = nullptr;
  DuiLib::CLabelUI* BeginTimeLabel = nullptr;
  DuiLib::CLabelUI* LengthLabel = nullptr;
  DuiLib::CLabelUI* DownloadLabel = nullptr;
  bool Muted = true;
  DuiLib::CButtonUI* AudioButton = nullptr;
  DuiLib::CLabelUI* RateLabel = nullptr;
  DuiLib::CSliderUI* VolumeSlider = nullptr;
  DuiLib::CButtonUI* DownloadButton = nullptr;
  int64_t TotalLength = 0;

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CTranslateWrapperWnd"; }
  DuiLib::CDuiString GetSkinFile() override { return L"大华主机模式录像回放xml/translateWrapperWndDouble.xml"; }
  void InitWindow() override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  void OnFinalMessage(HWND hWnd) override;

 private:
  // A click routed by the cell's kind: libvlc (1), Hikvision (2) or Dahua (3); others none.
  void OnButton(const std::wstring& name);
  void ToggleMute();
  void ToggleFullScreen();
  void SeekToSlider();
  void Download();
  void OpenFiveMinuteReplay();
  void ShowMuteLook(bool muted);
  void EndProgressDisplay();
  void FinishClose();
  void SetEnabled(const wchar_t* name, bool enabled);
  // The playback takes one rate step (the label is set already).
  void ApplyRateStep(double rate, bool faster);
  DuiLib::CControlUI* Find(const wchar_t* name);
  bool m_vlcEndPending = false;
};
