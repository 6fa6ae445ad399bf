// Window messages of the live cells, their back-end and the windows that hold them.
#pragma once

#include <string>

#include "platform/win32/message.h"

// The stream player kit's first picture of a cell (posted by the relay): width / height.
constexpr UINT WM_PLAYER_VIDEOSIZE = WM_USER + 200;  // 1224
// A cell in its own full screen asks its wall to hide (lParam 0) or show (lParam 1) itself.
// Every flag these messages carry travels by value in lParam, never as a pointer: a posted
// pointer may outlive what it points to, or see it change before it is read.
constexpr UINT WM_PLAYER_FULLSCREEN_STATE = WM_USER + 218;  // 1242
// A patrol cell enters (1) or leaves (0) its own full screen: wparam the cell.
constexpr UINT WM_FULLSCREEN_MOUSEMOVE = WM_USER + 225;  // 1249
// A cell's double click: wparam the cell; lParam 1 when the cell asks for (or enters) full
// screen, 0 when it leaves it.
constexpr UINT WM_PLAYER_DBLCLICK = WM_USER + 226;  // 1250
// The pointer moved over a cell in its own full screen.
constexpr UINT WM_FULLSCREEN_CURSORMOVE = WM_USER + 227;  // 1251
// A cell stopped (1254) or failed to load (1258): lparam a heap 8-bit text (new char[]) with
// the camera id, freed by the receiver with delete[].
constexpr UINT WM_PLAYER_STOPPED = WM_USER + 230;     // 1254
constexpr UINT WM_PLAYER_LOADFAILED = WM_USER + 234;  // 1258
// The pointer came over (1260) or left (1261) a playing cell: lparam the cell.
constexpr UINT WM_PLAYER_MOUSEHOVER = WM_USER + 236;  // 1260
constexpr UINT WM_PLAYER_MOUSELEAVE = WM_USER + 237;  // 1261
// A cell's screen rectangle: lparam a heap wide text "left|right|top|bottom".
constexpr UINT WM_PLAYER_RECT = WM_USER + 250;  // 1274
// A patrol started (the wall's chooser): the page unmarks its playing cameras, wparam 0.
constexpr UINT WM_AUTOSPLIT_START = WM_USER + 221;  // 1245
// The patrol strip's pause (lParam 0) and resume (lParam 1), posted by the wall's play button.
constexpr UINT WM_PATROL_PLAYPAUSE = WM_USER + 267;  // 1291
// A double-clicked vendor cell of a patrol shows in the full-screen vendor player: wparam the
// cell of the wall (1294) or of the monitor-group player (1295), lParam 1.
constexpr UINT WM_PATROL_FULLSCREEN = WM_USER + 270;        // 1294
constexpr UINT WM_GROUP_PATROL_FULLSCREEN = WM_USER + 271;  // 1295
// The PTZ panel follows a cell into (lParam 1) and out of (lParam 0) its full screen: wparam
// the cell.
constexpr UINT WM_PTZ_SHOW = WM_USER + 264;  // 1288
// The page plays the cameras the wall remembered again (after the full-screen vendor player).
constexpr UINT WM_RESTORE_PLAYING = WM_USER + 272;  // 1296
// A patrol is loading cameras into the wall's cells (wparam 1) or is done (0).
constexpr UINT WM_PATROL_LOADING = 100067;
// The outcome of a vendor play, sent by the back-end to its cell before the play returns.
constexpr UINT WM_DEVICE_PLAY_OK = 100005;
constexpr UINT WM_DEVICE_PLAY_FAILED = 100006;

// Timers of a cell.
constexpr UINT_PTR kTimerFirstPicture = 100001;
constexpr UINT_PTR kTimerSwitchCheck = 100002;
constexpr UINT_PTR kTimerFullScreenToggle = 100004;

// A camera id as the stop and failure messages carry it, made and freed by these two.
char* NewCameraIdText(const std::string& cameraId);
// Takes the text of a 1254 or 1258 back (null gives an empty text) and frees it.
std::string TakeCameraIdText(LPARAM lParam);
