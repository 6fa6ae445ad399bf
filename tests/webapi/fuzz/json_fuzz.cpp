// Every JSON reply reader of the platform client, and the password redaction of logged replies.
#include <cstdint>
#include <cstring>
#include <string>

#include "tests/webapi/fuzz/QuietLogs.h"
#include "webapi/BasePlatform.h"
#include "webapi/MealwiseApi.h"
#include "webapi/Parsers.h"

using namespace webapi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietLogs();
  const std::string reply(reinterpret_cast<const char*>(data), size);
  AreaFilter filter;
  filter.allAreas = size % 2;
  filter.areas = {{1, 1}, {3, 1}};
  filter.startModule = (size % 3 == 0) ? 1 : 4;
  filter.loginMode = size % 5;

  std::list<OperationLog> logs;
  ParseOperationLogs(reply, logs);
  std::list<MonitorPlan> plans;
  ParsePlans(reply, static_cast<int>(size % 4), plans);
  std::list<PlanCamera> cams;
  std::size_t n = 0;
  ParsePlanCameras(reply, filter, cams, &n);
  if (cams.size() > n) __builtin_trap();
  std::list<AreaCameras> areas;
  ParseAreaCameras(reply, filter, areas);
  CameraInfo camera;
  ParseCameraInfo(reply, camera);
  std::list<MonitorArea> monitorAreas;
  ParseMonitorAreas(reply, filter.startModule, monitorAreas);
  std::list<BuildingInfo> buildings;
  ParseBuildings(reply, size % 2 == 0, filter.startModule, buildings);
  std::list<VideoServer> servers;
  ParseVideoServers(reply, [&] { return areas; }, servers);

  std::list<OtherVideoServer> hosts;
  ParseOtherVideoServers(reply, [&] { return monitorAreas; }, filter, hosts);
  std::list<FenceCamera> fences;
  ParseFenceCameras(reply, fences);
  for (const FenceCamera& f : fences) {
    if (f.Week.size() != 7) __builtin_trap();
  }
  std::list<ClassroomResources> rooms;
  ParseVodResources(reply, rooms);
  std::list<CanteenEmployee> employees;
  ParseEmployeeList(reply, employees);
  CanteenEmployee employee;
  ParseEmployee(reply, employee);
  std::list<MealwiseCanteenInfo> canteens;
  ParseMealwiseCanteens(reply, canteens);
  UploadedPicture picture;
  ParseUploadedPicture(reply, picture);
  PhotoFileName(reply);

  ParseUsersAuthority(reply);
  std::list<UserIdentity> ids;
  ParseResponseIdentityCode(reply, ids);
  SchoolInfo school;
  ParseSchoolInfo(reply, school);
  ParseZEPHVersionString(reply);

  // A password value never survives redaction: when the text holds "SECRETPW" only as the
  // value of one "Pwd" member, the redacted text holds none.
  std::string redacted = RedactPasswords(reply);
  std::size_t first = reply.find("SECRETPW");
  if (first != std::string::npos && first >= 7 && reply.find("SECRETPW", first + 1) == std::string::npos &&
      reply.find("\"Pwd\":\"SECRETPW\"") == first - 7 && redacted.find("SECRETPW") != std::string::npos) {
    __builtin_trap();
  }
  return 0;
}
