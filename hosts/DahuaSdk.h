// The Dahua network and configuration SDKs as the program binds them: by ordinal, from
// libdhnetsdk and libdhconfigsdk, loaded once and kept for the rest of the process. A function
// that cannot be bound is null; callers treat that as a failed call.
#pragma once

#include "platform/sdk/dahua/configsdk/dhconfigsdk.h"
#include "platform/sdk/dahua/dhnetsdk.h"

struct DahuaSdkFunctions {
  CLIENT_Init_Fn Init = nullptr;                                 // network 1
  CLIENT_GetLastError_Fn AfterFailedLogin = nullptr;             // network 2: takes and changes nothing
  CLIENT_SetVolume_Fn SetVolume = nullptr;                       // network 19
  CLIENT_QueryRecordFile_Fn QueryRecordFile = nullptr;           // network 22
  CLIENT_PausePlayBack_Fn PausePlayBack = nullptr;               // network 24
  CLIENT_PlayBackControl_Fn StopPlayBack = nullptr;              // network 26
  CLIENT_PlayBackByTimeEx_Fn PlayBackByTime = nullptr;           // network 92
  CLIENT_CapturePictureEx_Fn CapturePictureEx = nullptr;         // network 347
  CLIENT_QueryRecordState_Fn QueryRecordState = nullptr;         // network 51
  CLIENT_SetupRecordState_Fn SetupRecordState = nullptr;         // network 52
  CLIENT_QueryDevState_Fn QueryDevState = nullptr;               // network 83
  CLIENT_QueryDeviceLog_Fn QueryDeviceLog = nullptr;             // network 132
  CLIENT_RealPlayEx_Fn RealPlay = nullptr;                       // network 88
  CLIENT_StopRealPlayEx_Fn StopRealPlay = nullptr;               // network 89
  CLIENT_GetNewDevConfig_Fn GetNewDevConfig = nullptr;           // network 161
  CLIENT_SetNewDevConfig_Fn SetNewDevConfig = nullptr;           // network 162
  CLIENT_MatrixGetCameras_Fn MatrixGetCameras = nullptr;         // network 284
  CLIENT_GetConfig_Fn GetConfig = nullptr;                       // network 615
  CLIENT_LoginWithHighLevelSecurity_Fn Login = nullptr;          // network 1142
  CLIENT_Logout_Fn Logout = nullptr;                             // network 1143
  CLIENT_RebootDev_Fn Reboot = nullptr;                          // network 79
  CLIENT_ParseData_Fn ParseData = nullptr;                       // configuration 1
  CLIENT_PacketData_Fn PacketData = nullptr;                     // configuration 2
};

// The bound functions (bound on the first call).
const DahuaSdkFunctions& DahuaSdk();
