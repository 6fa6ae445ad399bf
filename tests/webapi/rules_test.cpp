// Which areas, buildings and plans the client keeps.
#include <gtest/gtest.h>

#include "webapi/Rules.h"

using namespace webapi;

TEST(Rules, CameraAreasByStartModuleLoginModeAndUserAreas) {
  struct Case {
    int startModule, loginMode, allAreas;
    int areaId;
    const char* areaType;
    bool kept;
  } cases[] = {
      {4, 0, 1, 1, "1-104", true},   {4, 0, 1, 1, "1-101", false}, {4, 0, 1, 1, "1-104 ", false},
      {4, 0, 1, 1, "", false},       {1, 0, 1, 1, "1-104", true},  {1, 0, 1, 1, "1-101", true},
      {1, 3, 1, 1, "1-104", false},  {1, 3, 1, 1, "1-1040", true}, {2, 0, 1, 1, "1-104", false},
      {3, 0, 1, 1, "1-101", false},  {0, 0, 1, 1, "1-104", false},
      // With the area filter on, only the user's areas (7) pass.
      {1, 0, 0, 7, "1-101", true},   {1, 0, 0, 8, "1-101", false}, {4, 0, 0, 8, "1-104", false},
      {1, 0, 2, 8, "1-101", true},  // only 0 switches the area filter on
  };
  for (const auto& c : cases) {
    AreaFilter f;
    f.startModule = c.startModule;
    f.loginMode = c.loginMode;
    f.allAreas = c.allAreas;
    f.areas = {{7, 1}};
    EXPECT_EQ(KeepCameraArea(f, c.areaId, c.areaType), c.kept)
        << c.startModule << "/" << c.loginMode << "/" << c.allAreas << " area " << c.areaId << " '" << c.areaType << "'";
  }
}

TEST(Rules, AreaAndBuildingListsUnderTheCanteenModule) {
  EXPECT_TRUE(KeepMonitorArea(4, "1-104"));
  EXPECT_FALSE(KeepMonitorArea(4, "1-101"));
  EXPECT_TRUE(KeepMonitorArea(1, "1-101"));
  EXPECT_TRUE(KeepMonitorArea(2, ""));
  EXPECT_TRUE(KeepFloorRoomBuilding(4, "104"));
  EXPECT_FALSE(KeepFloorRoomBuilding(4, "1-104"));
  EXPECT_TRUE(KeepFloorRoomBuilding(1, "101"));
}

TEST(Rules, PlanCameraStatusAndListing) {
  struct Case {
    std::size_t n, k;
    int status;
    bool listed;
    int cameraState;
  } cases[] = {{0, 0, 1, true, 1}, {5, 0, 2, false, -1}, {5, 5, 3, true, 1}, {5, 2, 4, true, 0}, {1, 1, 3, true, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(PlanCameraStatus(c.n, c.k), c.status) << c.n << "," << c.k;
    int state = -1;
    EXPECT_EQ(PlanListed(c.status, &state), c.listed);
    EXPECT_EQ(state, c.cameraState);
  }
  int state = -1;
  EXPECT_TRUE(PlanListed(0, &state)) << "a plan whose cameras cannot be read stays listed";
  EXPECT_EQ(state, 0);
}

TEST(Rules, PlanCamerasAndHostsReadTheAreaFlagDifferently) {
  AreaFilter f;
  f.areas = {{7, 1}};
  f.allAreas = 2;  // neither 0 nor 1
  EXPECT_TRUE(f.AreaAllowed(8));
  EXPECT_FALSE(f.PlanCameraAllowed(8));
  EXPECT_TRUE(f.PlanCameraAllowed(7));
  f.allAreas = 1;
  EXPECT_TRUE(f.PlanCameraAllowed(8));
}
