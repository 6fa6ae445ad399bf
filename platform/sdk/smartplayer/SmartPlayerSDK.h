// The stream player kit (SmartPlayerSDK): a table of NT_SP_* functions that GetSmartPlayerSDKAPI
// fills. Each kit player plays one stream address into one window, with the media pipeline
// (platform/media) doing the work: RTSP over UDP, TCP or UDP falling back to TCP, RTMP,
// HTTP-FLV, files.
//
// Every function returns NT_ERC_OK (0) on success and one of the NT_ERC_* codes below
// otherwise. A handle is checked against the kit's live players before it is used; a closed
// or made-up handle is refused with NT_ERC_SP_INVALID_HANDLE, never followed.
//
// Threads: the functions may be called from any thread. The video-size callback runs on the
// kit player's own thread, once after NT_SP_StartPlay and once after NT_SP_SwitchURL, when the
// first picture has been drawn; it must not wait for a thread that is stopping or closing that
// player (post a message instead of sending one).
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

#define NT_SP_API extern "C" __attribute__((visibility("default")))

typedef void* NT_HANDLE;
typedef NT_HANDLE* NT_PHANDLE;
typedef int32_t NT_INT32;
typedef uint32_t NT_UINT32;
typedef void* NT_PVOID;
typedef const char* NT_PCSTR;

// Results.
constexpr NT_UINT32 NT_ERC_OK = 0;
constexpr NT_UINT32 NT_ERC_FAILED = 0x01000001;                // the kit could not do it
constexpr NT_UINT32 NT_ERC_SP_NOT_INIT = 0x01000002;           // NT_SP_Init was not called (or undone)
constexpr NT_UINT32 NT_ERC_SP_INVALID_HANDLE = 0x01000003;     // not a player the kit has open
constexpr NT_UINT32 NT_ERC_SP_INVALID_PARAMETER = 0x01000004;  // a null pointer, an empty address, a value out of range
constexpr NT_UINT32 NT_ERC_SP_NO_URL = 0x01000005;             // NT_SP_StartPlay before NT_SP_SetURL
constexpr NT_UINT32 NT_ERC_SP_PLAYING = 0x01000006;            // NT_SP_StartPlay on a player that plays
constexpr NT_UINT32 NT_ERC_SP_NOT_PLAYING = 0x01000007;        // NT_SP_SwitchURL on a player that does not
constexpr NT_UINT32 NT_ERC_SP_NO_PICTURE = 0x01000008;         // NT_SP_CaptureImage before the first picture

// The first picture's size: the player, the user data given with the callback, width, height.
typedef void (*NT_SP_SDKVideoSizeCallBack)(NT_HANDLE handle, NT_PVOID user_data, NT_INT32 width, NT_INT32 height);

typedef struct NT_SmartPlayerSDKAPI {
  // The kit for this process; may be called again (each call is undone by one NT_SP_UnInit).
  NT_UINT32 (*NT_SP_Init)(NT_UINT32 flag, NT_PVOID reserve);
  // Undoes one NT_SP_Init; the last one closes every player still open.
  NT_UINT32 (*NT_SP_UnInit)();
  // A new player in *handle, drawing into hwnd when it is given (else see NT_SP_SetRenderWindow).
  NT_UINT32 (*NT_SP_Open)(NT_PHANDLE handle, HWND hwnd, NT_UINT32 flag, NT_PVOID reserve);
  // Stops the player and frees it; the handle is refused from then on.
  NT_UINT32 (*NT_SP_Close)(NT_HANDLE handle);

  // Settings, taken by the next NT_SP_StartPlay or NT_SP_SwitchURL.
  NT_UINT32 (*NT_SP_SetBuffer)(NT_HANDLE handle, NT_INT32 buffer_ms);        // 0 ... 5000
  NT_UINT32 (*NT_SP_SetRtspTimeout)(NT_HANDLE handle, NT_INT32 seconds);     // 1 ... 60: no answer, no data
  NT_UINT32 (*NT_SP_SetRTSPTcpMode)(NT_HANDLE handle, NT_INT32 is_tcp);      // 1 TCP, 0 UDP
  NT_UINT32 (*NT_SP_SetRtspAutoSwitchTcpUdp)(NT_HANDLE handle, NT_INT32 on);  // UDP that brings nothing: TCP
  NT_UINT32 (*NT_SP_SetFastStartup)(NT_HANDLE handle, NT_INT32 on);          // first picture at once
  // 1: each picture as it arrives; 0: pictures paced through the buffer of NT_SP_SetBuffer.
  NT_UINT32 (*NT_SP_SetLowLatencyMode)(NT_HANDLE handle, NT_INT32 on);
  NT_UINT32 (*NT_SP_SetURL)(NT_HANDLE handle, NT_PCSTR url);  // percent-encoded credentials are decoded
  NT_UINT32 (*NT_SP_SetVideoSizeCallBack)(NT_HANDLE handle, NT_PVOID user_data, NT_SP_SDKVideoSizeCallBack cb);

  // *is_support := 1: the kit draws into every window (its video surface), 0 for no window.
  NT_UINT32 (*NT_SP_IsSupportD3DRender)(NT_HANDLE handle, HWND hwnd, NT_INT32* is_support);
  NT_UINT32 (*NT_SP_SetRenderWindow)(NT_HANDLE handle, HWND hwnd);
  NT_UINT32 (*NT_SP_OnWindowSize)(NT_HANDLE handle, NT_INT32 width, NT_INT32 height);

  NT_UINT32 (*NT_SP_SetMute)(NT_HANDLE handle, NT_INT32 is_mute);

  // Plays the address set with NT_SP_SetURL. Failures of the stream itself (no answer, refused,
  // nothing decodable) come later: no picture and a download speed of 0.
  NT_UINT32 (*NT_SP_StartPlay)(NT_HANDLE handle);
  // Stops; the window shows its own painting again. Returns within a bounded time.
  NT_UINT32 (*NT_SP_StopPlay)(NT_HANDLE handle);
  // Media bytes received over the last second (0 when nothing comes, or the play failed).
  NT_UINT32 (*NT_SP_GetDownloadSpeed)(NT_HANDLE handle, NT_INT32* speed);
  // Plays another address in place of the running one, keeping the window and its last picture
  // until the new address gives one. The three numbers are reserved (0).
  NT_UINT32 (*NT_SP_SwitchURL)(NT_HANDLE handle, NT_PCSTR url, NT_INT32 reserve1, NT_INT32 reserve2,
                               NT_INT32 reserve3);
  // Writes the last picture, at the stream's own size, as PNG to the UTF-8 path. The two
  // pointers are reserved (null).
  NT_UINT32 (*NT_SP_CaptureImage)(NT_HANDLE handle, NT_PCSTR file_name_utf8, NT_PVOID reserve1, NT_PVOID reserve2);
} NT_SmartPlayerSDKAPI;

// Fills the table; NT_ERC_SP_INVALID_PARAMETER for a null pointer.
NT_SP_API NT_UINT32 GetSmartPlayerSDKAPI(NT_SmartPlayerSDKAPI* api);
