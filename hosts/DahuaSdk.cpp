/*
 * Fills one table of function pointers from two libraries and hands out that same table for the
 * whole process. The first call of DahuaSdk() runs BindAll, which gets the network library from
 * CommonTools and loads the configuration library itself. A library that did not load, or an
 * ordinal it lacks, leaves a null pointer, so test each pointer before calling it.
 */
#include "hosts/DahuaSdk.h"

#include "CommonTools/DahuaSdk.h"
#include "CommonTools/Log.h"
#include "platform/win32/library.h"

namespace {

// The configuration SDK; the network SDK is the process's one load of it (CommonTools).
HMODULE LoadConfigSdk() {
  HMODULE library = LoadLibraryW(L"libdhconfigsdk.so");
  if (!library) {
    CommonTools::GetLog().write(CommonTools::kLogError, "[DahuaSdk]大华配置SDK加载失败:%s\n",
                                win32::LastLibraryError().c_str());
  }
  return library;
}

// The ordinal travels in the name argument of GetProcAddress. The cast takes its type from the
// field, so nothing checks that ordinal and signature match: a wrong pair still compiles.
template <class Fn>
void Bind(HMODULE library, int ordinal, Fn* out) {
  *out = library ? reinterpret_cast<Fn>(GetProcAddress(library, MAKEINTRESOURCEA(ordinal))) : nullptr;
}

DahuaSdkFunctions BindAll() {
  DahuaSdkFunctions f;
  const HMODULE net = CommonTools::DahuaSdkLibrary();
  Bind(net, DH_ORDINAL_INIT, &f.Init);
  Bind(net, DH_ORDINAL_GET_LAST_ERROR, &f.AfterFailedLogin);
  Bind(net, DH_ORDINAL_SET_VOLUME, &f.SetVolume);
  Bind(net, DH_ORDINAL_QUERY_RECORD_FILE, &f.QueryRecordFile);
  Bind(net, DH_ORDINAL_PAUSE_PLAYBACK, &f.PausePlayBack);
  Bind(net, DH_ORDINAL_STOP_PLAYBACK, &f.StopPlayBack);
  Bind(net, DH_ORDINAL_PLAYBACK_BY_TIME, &f.PlayBackByTime);
  Bind(net, DH_ORDINAL_CAPTURE_PICTURE_EX, &f.CapturePictureEx);
  Bind(net, DH_ORDINAL_QUERY_RECORD_STATE, &f.QueryRecordState);
  Bind(net, DH_ORDINAL_SETUP_RECORD_STATE, &f.SetupRecordState);
  Bind(net, DH_ORDINAL_QUERY_DEV_STATE, &f.QueryDevState);
  Bind(net, DH_ORDINAL_QUERY_DEVICE_LOG, &f.QueryDeviceLog);
  Bind(net, DH_ORDINAL_REAL_PLAY, &f.RealPlay);
  Bind(net, DH_ORDINAL_STOP_REAL_PLAY, &f.StopRealPlay);
  Bind(net, DH_ORDINAL_GET_NEW_DEV_CONFIG, &f.GetNewDevConfig);
  Bind(net, DH_ORDINAL_SET_NEW_DEV_CONFIG, &f.SetNewDevConfig);
  Bind(net, DH_ORDINAL_MATRIX_GET_CAMERAS, &f.MatrixGetCameras);
  Bind(net, DH_ORDINAL_GET_CONFIG, &f.GetConfig);
  Bind(net, DH_ORDINAL_LOGIN, &f.Login);
  Bind(net, DH_ORDINAL_LOGOUT, &f.Logout);
  Bind(net, DH_ORDINAL_REBOOT, &f.Reboot);
  const HMODULE config = LoadConfigSdk();
  Bind(config, kDahuaConfigOrdinalParse, &f.ParseData);
  Bind(config, kDahuaConfigOrdinalPack, &f.PacketData);
  return f;
}

}  // namespace

const DahuaSdkFunctions& DahuaSdk() {
  // Initialised once, even when several threads make the first call together. A failed load is not
  // tried again; its nulls stay.
  static const DahuaSdkFunctions functions = BindAll();
  return functions;
}
