// Builders of PlayerUrl from the platform's camera list (CPlatformApi::GetAllCameras). The
// stream addresses come from the shared builders: RTSP on port 554 with the brand's path (the
// camera's account and password percent-encoded), RTMP from the camera's stream servers.
#pragma once

#include <list>
#include <string>

#include "live/address/PlayerUrl.h"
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

// The same builders over a fresh camera list asked of the platform on the calling thread.
PlayerUrl PlayerUrlFromCameraId(const std::string& cameraId);
PlayerUrl PlayerUrlFromAreaCamera(int cameraNumber, int areaId);
// The patrol code's name for PlayerUrlFromAreaCamera.
inline PlayerUrl MakePlayerUrlById(int cameraNumber, int areaId) { return PlayerUrlFromAreaCamera(cameraNumber, areaId); }
