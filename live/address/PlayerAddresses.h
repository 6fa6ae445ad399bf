// Builders of PlayerUrl from the platform's camera list (CPlatformApi::GetAllCameras). The
// stream addresses come from the shared builders: RTSP on port 554 with the brand's path (the
// camera's account and password percent-encoded), RTMP from the camera's stream servers.
#pragma once

#include <functional>
#include <list>
#include <string>

#include "live/address/PlayerUrl.h"
#include "platform/win32/types.h"
#include "webapi/Records.h"

// The stream addresses and the name of one camera of an area: RTSP main and sub stream, and
// the RTMP 480P (a server whose type has bits 1 and 4) and 1080P (bits 1 and 8) addresses on
// "live/<area id>-<camera id>", a later server taking the place of an earlier one.
PlayerUrl PlayerUrlFromCamera(const AreaCamera& camera, int areaId);

// The whole record of the first camera of the list whose id equals `cameraId` (exact text):
// stream addresses, name, area name, id and label, camera id and address, floor, port,
// account, password and brand; not a vendor record. A default record when none matches.
PlayerUrl PlayerUrlFromCameraId(const std::list<AreaCameras>& areas, const std::string& cameraId);
// The same, only among the cameras of the areas with that id; the camera's id is the decimal
// text of `cameraNumber`.
PlayerUrl PlayerUrlFromAreaCamera(const std::list<AreaCameras>& areas, int cameraNumber, int areaId);

// The record the vendor SDKs play: the camera's identity, place, account and brand with no
// stream address, marked as a vendor record. False (and the record left alone) when the list
// lacks the camera.
bool VendorPlayerUrl(const std::list<AreaCameras>& areas, const std::string& cameraId, PlayerUrl* out);

// The whole record over a fresh camera list asked of the platform on the calling thread, which
// waits for the platform's answer: never the window's thread (see ReadCameraListFor).
PlayerUrl PlayerUrlFromCameraId(const std::string& cameraId);

// ---- Reads off the window's thread ----
// The live windows' camera reads run on one worker of their own, one after another in the order
// asked, so that a slow platform never holds a window.

// Runs `read` on that worker, then `done` on the thread of `window` after the messages already
// posted to it. `done` is dropped when the window is gone by then; what `read` found reaches
// `done` through what both capture.
void ReadOffWindow(HWND window, std::function<void()> read, std::function<void()> done);
// The platform's camera list read that way and handed to `done` on the thread of `window`
// (empty when the platform failed). Lists asked for while the worker is busy are served by one
// request, so a burst of clicks waits for one answer.
void ReadCameraListFor(HWND window, std::function<void(const std::list<AreaCameras>&)> done);
