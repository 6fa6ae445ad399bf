/*
 * Starts and stops the SDK and publishes its functions by ordinal. CLIENT_Init and CLIENT_Cleanup
 * pass straight to the shared state's Start and Stop, on which the Ready checks of the other calls
 * depend. The table at the end ties each DH_ORDINAL_* constant to a function, many of them defined
 * in other sources, so the program can bind them without names.
 */
#include "platform/sdk/dahua/dhnetsdk.h"

#include <cstddef>

#include "platform/sdk/dahua/sdk_state.h"
#include "platform/win32/library.h"

using namespace dhsdk;

DH_NET_API BOOL CLIENT_Init(fDisConnect cbDisConnect, LDWORD dwUser) {
  Trace trace("CLIENT_Init");
  Start(cbDisConnect, dwUser);
  return Ok();
}

DH_NET_API void CLIENT_Cleanup() {
  Trace trace("CLIENT_Cleanup");
  // Stop returns false when there is nothing to end. The function has no result, so the caller
  // learns of it only through CLIENT_GetLastError.
  if (!Stop()) {
    Fail(NET_NO_INIT);
    return;
  }
  Ok();
}

// Has no Ready check, so the reason for a failure can also be read before CLIENT_Init, when other
// calls fail with NET_NO_INIT.
DH_NET_API DWORD CLIENT_GetLastError() { return Error(); }

DH_NET_API void CLIENT_StandinState(DH_STANDIN_STATE* state) {
  // A null pointer is ignored, and no error is recorded.
  if (state) State(state);
}

// Takes the name and the address from the same token, so the two cannot drift apart in a table
// row.
#define DH_EXPORT(ordinal, function) \
  { static_cast<WORD>(ordinal), #function, reinterpret_cast<FARPROC>(&function) }

// The ordinals the program binds (and the logout of our choosing).
extern "C" __attribute__((visibility("default"))) const ORDINAL_EXPORT* Win32OrdinalExports(size_t* count) {
  // Static, because the caller keeps reading the rows through the returned pointer after this
  // function ends.
  static const ORDINAL_EXPORT table[] = {
      DH_EXPORT(DH_ORDINAL_INIT, CLIENT_Init),
      DH_EXPORT(DH_ORDINAL_GET_LAST_ERROR, CLIENT_GetLastError),
      DH_EXPORT(DH_ORDINAL_SET_VOLUME, CLIENT_SetVolume),
      DH_EXPORT(DH_ORDINAL_CAPTURE_PICTURE, CLIENT_CapturePicture),
      DH_EXPORT(DH_ORDINAL_QUERY_RECORD_FILE, CLIENT_QueryRecordFile),
      DH_EXPORT(DH_ORDINAL_PAUSE_PLAYBACK, CLIENT_PausePlayBack),
      DH_EXPORT(DH_ORDINAL_SEEK_PLAYBACK, CLIENT_SeekPlayBack),
      DH_EXPORT(DH_ORDINAL_STOP_PLAYBACK, CLIENT_StopPlayBack),
      DH_EXPORT(DH_ORDINAL_FAST_PLAYBACK, CLIENT_FastPlayBack),
      DH_EXPORT(DH_ORDINAL_SLOW_PLAYBACK, CLIENT_SlowPlayBack),
      DH_EXPORT(DH_ORDINAL_DOWNLOAD_BY_FILE, CLIENT_DownloadByRecordFile),
      DH_EXPORT(DH_ORDINAL_STOP_DOWNLOAD, CLIENT_StopDownload),
      DH_EXPORT(DH_ORDINAL_QUERY_RECORD_STATE, CLIENT_QueryRecordState),
      DH_EXPORT(DH_ORDINAL_SETUP_RECORD_STATE, CLIENT_SetupRecordState),
      DH_EXPORT(DH_ORDINAL_DOWNLOAD_BY_TIME, CLIENT_DownloadByTime),
      DH_EXPORT(DH_ORDINAL_REBOOT, CLIENT_RebootDev),
      DH_EXPORT(DH_ORDINAL_QUERY_DEV_STATE, CLIENT_QueryDevState),
      DH_EXPORT(DH_ORDINAL_REAL_PLAY, CLIENT_RealPlayEx),
      DH_EXPORT(DH_ORDINAL_STOP_REAL_PLAY, CLIENT_StopRealPlayEx),
      DH_EXPORT(DH_ORDINAL_PLAYBACK_BY_TIME, CLIENT_PlayBackByTimeEx),
      DH_EXPORT(DH_ORDINAL_NORMAL_PLAYBACK, CLIENT_NormalPlayBack),
      DH_EXPORT(DH_ORDINAL_QUERY_DEVICE_LOG, CLIENT_QueryDeviceLog),
      DH_EXPORT(DH_ORDINAL_GET_NEW_DEV_CONFIG, CLIENT_GetNewDevConfig),
      DH_EXPORT(DH_ORDINAL_SET_NEW_DEV_CONFIG, CLIENT_SetNewDevConfig),
      DH_EXPORT(DH_ORDINAL_MATRIX_GET_CAMERAS, CLIENT_MatrixGetCameras),
      DH_EXPORT(DH_ORDINAL_CAPTURE_PICTURE_EX, CLIENT_CapturePictureEx),
      DH_EXPORT(DH_ORDINAL_PLAYBACK_BY_TIME_EX2, CLIENT_PlayBackByTimeEx2),
      DH_EXPORT(DH_ORDINAL_GET_CONFIG, CLIENT_GetConfig),
      DH_EXPORT(DH_ORDINAL_LOGIN, CLIENT_LoginWithHighLevelSecurity),
      DH_EXPORT(DH_ORDINAL_LOGOUT, CLIENT_Logout),
  };
  *count = sizeof(table) / sizeof(table[0]);
  return table;
}
