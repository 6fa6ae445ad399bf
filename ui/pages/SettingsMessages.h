// Messages the settings page takes from its dialogs (message ids are 32-bit).
#pragma once

#include "platform/win32/message.h"

// The area dialog added an area: lParam the new AreaCameras, owned by the sender, valid during
// the call. Sent.
constexpr UINT WM_AREA_ADDED = 10007;
// A camera dialog changed or added cameras of one area: lParam a heap AreaCameras with the
// area's cameras, which the page deletes. Posted.
constexpr UINT WM_CAMERA_ADDED = 10008;
// Brings the areas in line with the management centre's buildings and reloads the pages that
// show them. Parameters unused.
constexpr UINT WM_SYNC_AREAS = 100060;
// A host dialog saved a recording host: lParam the kind of host (1 own server, 2 recorder),
// which the page does not need. Posted.
constexpr UINT WM_SERVERHOST_SAVED = 100063;
// The employee dialog saved an employee. Parameters unused. Posted.
constexpr UINT WM_EMPLOYEE_SAVED = 100050;
// The own recording-server dialog saved a server. Parameters unused. Posted.
constexpr UINT WM_VIDEOSERVER_SAVED = 10009;
