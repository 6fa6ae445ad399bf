#include "webapi/Rules.h"

#include "CommonTools/Session.h"

namespace webapi {

AreaFilter AreaFilter::FromSession() {
  const global_singleton& s = boost::serialization::singleton<global_singleton>::get_const_instance();
  AreaFilter f;
  f.allAreas = s.AllAreas;
  f.areas = s.Areas.Snapshot();
  f.startModule = s.StartModule;
  f.loginMode = s.LoginMode;
  return f;
}

bool AreaFilter::AreaAllowed(int areaId) const { return allAreas != 0 || areas.count(areaId) != 0; }

bool AreaFilter::PlanCameraAllowed(int areaId) const { return allAreas == 1 || areas.count(areaId) != 0; }

bool KeepCameraArea(const AreaFilter& filter, int areaId, const std::string& areaType) {
  if (!filter.AreaAllowed(areaId)) return false;
  switch (filter.startModule) {
    case 4:
      return areaType == kCanteenAreaType;
    case 1:
      return filter.loginMode == 0 || areaType != kCanteenAreaType;
    default:
      return false;
  }
}

bool KeepMonitorArea(int startModule, const std::string& areaType) {
  return startModule != 4 || areaType == kCanteenAreaType;
}

bool KeepFloorRoomBuilding(int startModule, const std::string& buildingType) {
  return startModule != 4 || buildingType == kCanteenBuildingType;
}

int PlanCameraStatus(std::size_t n, std::size_t k) {
  if (n == k && k == 0) return 1;
  if (n > 0 && k == 0) return 2;
  if (n == k) return 3;
  return 4;
}

bool PlanListed(int status, int* cameraState) {
  if (status == 2) return false;
  *cameraState = (status == 1 || status == 3) ? 1 : 0;
  return true;
}

}  // namespace webapi
