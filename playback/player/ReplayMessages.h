// Messages and timers of the recorded-video cells, their control bars and the replay wall.
#pragma once

#include "platform/win32/message.h"

// A control bar's volume slider moved: the wall keeps one recorder playback audible.
// lparam: the cell (CWrapperVlcWnd*).
constexpr UINT WM_REPLAY_VOLUME = 30003;
// The five-minute replay's player started a playback (wparam 0, lparam 0).
constexpr UINT WM_REPLAY5MIN_STARTED = 100066;
// A Dahua playback's position, handed from the SDK's thread to the cell: lparam the played
// seconds, -1 at the end.
constexpr UINT WM_DAHUA_PLAYPOS = WM_APP + 0x0480;

namespace replay {

// Timers of a cell.
constexpr UINT_PTR kTimerHideControls = 100011;
constexpr UINT_PTR kTimerVlcLoad = 10004;
constexpr UINT_PTR kTimerVlcLoadSecond = 10005;
constexpr UINT_PTR kTimerHikFirst = 30001;
constexpr UINT_PTR kTimerHikTime = 30002;
constexpr UINT_PTR kTimerDahuaFirst = 300010;
// The bar: a libvlc playback that reached its end stops a moment later.
constexpr UINT_PTR kTimerVlcEnd = 100012;
// The bar: the rest of a close in full screen, after the cell is back in its wall.
constexpr UINT_PTR kTimerCloseLater = 100013;

constexpr UINT kVlcLoadMs = 8000;
constexpr UINT kSdkPollMs = 500;
constexpr UINT kBarShowMs = 3000;
constexpr UINT kCellControlsMs = 5000;
constexpr UINT kHoverControlsMs = 8000;
constexpr UINT kBarMouseMoveMs = 20000;
constexpr UINT kVlcEndDelayMs = 500;
constexpr UINT kCloseLaterMs = 100;
constexpr int kToastSeconds = 3;
constexpr int kHotKeyEscape = 48878;

}  // namespace replay
