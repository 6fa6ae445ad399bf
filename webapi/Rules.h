// The rules by which the client keeps or drops what the platform delivers: the user's areas,
// the start module and the login mode, and the status of a plan's cameras.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace webapi {

// The session values the filters read, taken once per call.
struct AreaFilter {
  int allAreas = 1;                    // 1: no area filter
  std::map<int32_t, int32_t> areas;    // the areas the user may view when allAreas is not 1
  int startModule = 4;                 // 1 campus, 4 canteen
  int loginMode = 0;

  static AreaFilter FromSession();

  // Areas, hosts: dropped only when the flag is 0 and the area is not the user's.
  bool AreaAllowed(int areaId) const;
  // Plan cameras: kept when the flag is 1 or the area is the user's.
  bool PlanCameraAllowed(int areaId) const;
};

// The canteen area type and building type.
constexpr const char* kCanteenAreaType = "1-104";
constexpr const char* kCanteenBuildingType = "104";

// An area of the camera list: the user's areas, then by start module: 4 keeps only canteen
// areas, 1 keeps every area but, with a login mode other than 0, the canteen areas; any
// other module keeps nothing. Types compare whole, byte for byte.
bool KeepCameraArea(const AreaFilter& filter, int areaId, const std::string& areaType);
// An area of the area list: with start module 4 only canteen areas.
bool KeepMonitorArea(int startModule, const std::string& areaType);
// A building of the floor-and-room list: with start module 4 only canteen buildings.
bool KeepFloorRoomBuilding(int startModule, const std::string& buildingType);

// The status of a plan's cameras from the element count of the reply (n) and the cameras
// kept (k): 1 none, 2 none may be viewed, 3 all kept, 4 some dropped. 0 stands for a failed read.
int PlanCameraStatus(std::size_t n, std::size_t k);
// Whether a plan with that status is listed, and its cameraState (1 for 1 and 3, else 0).
bool PlanListed(int status, int* cameraState);

}  // namespace webapi
