// What a recorded-video cell and its wall ask of the cell's control strip. The strip drives the
// cell it lies over; the cell reaches the strip only through this face, so neither is built on
// the other's whole class.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/duilib/UIlib.h"

class CWrapperVlcWnd;

class ReplayBar {
 public:
  virtual HWND GetHWND() const = 0;
  virtual void ShowWindow(bool show = true, bool takeFocus = true) = 0;
  virtual DuiLib::CPaintManagerUI& PaintManager() = 0;
  // Over the cell; shown (with its controls for a while) only when asked and the cell plays.
  virtual void PlaceOverCell(bool show) = 0;
  // A playback's length: seconds for a recorder's recording, ms for libvlc; 0 shows "--".
  virtual void StartProgress(int64_t total) = 0;
  virtual void OnVlcTime(int64_t ms) = 0;
  virtual void OnHikTime(int seconds) = 0;
  // A Dahua playback's position in seconds; -1 is its end.
  virtual void UpdatePlayProgress(int seconds) = 0;
  virtual void SetRateLabel(const std::wstring& text) = 0;
  virtual void SetMuted(bool muted) = 0;
  // The volume slider's value to the playback.
  virtual void ApplyVolume() = 0;
  virtual void ShowMutedByWall() = 0;
  virtual void SetFullScreenLayout(bool fullScreen) = 0;
  virtual std::wstring CurrentTimeDigits() const = 0;
  // The download button's state and tip; nothing when the strip has none.
  virtual void OfferDownload(bool enabled, const wchar_t* tip) = 0;
  virtual void Close() = 0;
  // Shows the bar, records the cursor and starts the timer that hides the controls.
  virtual void ShowWithControls() = 0;
  virtual void ShowControls(bool show) = 0;

 protected:
  ~ReplayBar() = default;
};

// The control strip of the cell, made as a pop-up over the cell's window.
std::shared_ptr<ReplayBar> MakeReplayBar(CWrapperVlcWnd* cell, HWND cellWnd);
