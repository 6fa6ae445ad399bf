// Readers of the monitoring web API's replies: reply text in, records out. Each logs its
// faults under its parser tag and keeps the records read before a fault.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <string>

#include "webapi/ApiFrame.h"
#include "webapi/HostRecords.h"
#include "webapi/Records.h"
#include "webapi/Rules.h"

namespace webapi {

ParseResult ParseOperationLogs(const std::string& reply, std::list<OperationLog>& out);

// Plans as the platform lists them; with type > 0 only plans of that type. cameraState is
// left at 1: the caller settles it from the plan's cameras.
ParseResult ParsePlans(const std::string& reply, int type, std::list<MonitorPlan>& out);

// A plan's cameras, those outside the user's areas dropped; `count` receives the element
// count of the reply.
ParseResult ParsePlanCameras(const std::string& reply, const AreaFilter& filter, std::list<PlanCamera>& out,
                             std::size_t* count);

ParseResult ParseAreaCameras(const std::string& reply, const AreaFilter& filter, std::list<AreaCameras>& out);

// One camera of a look-up by id or by address.
ParseResult ParseCameraInfo(const std::string& reply, CameraInfo& out);

ParseResult ParseMonitorAreas(const std::string& reply, int startModule, std::list<MonitorArea>& out);

// Buildings; `floorRoom` reads "buildingType" too and keeps only canteen buildings under
// start module 4.
ParseResult ParseBuildings(const std::string& reply, bool floorRoom, int startModule, std::list<BuildingInfo>& out);

// Recording servers. `fetchAreas` is asked once, and only when the reply holds a server, for
// the areas whose cameras fill each server's camera list.
ParseResult ParseVideoServers(const std::string& reply, const std::function<std::list<AreaCameras>()>& fetchAreas,
                              std::list<VideoServer>& out);

// Recording hosts. `fetchAreas` is asked once after the text parsed (also for an empty list)
// for the areas that name each host's area; the last area of an id wins.
ParseResult ParseOtherVideoServers(const std::string& reply, const std::function<std::list<MonitorArea>()>& fetchAreas,
                                   const AreaFilter& filter, std::list<OtherVideoServer>& out);

ParseResult ParseFenceCameras(const std::string& reply, std::list<FenceCamera>& out);

// The platform's recordings of a day by classroom; classrooms whose id holds no "-" are left out.
ParseResult ParseVodResources(const std::string& reply, std::list<ClassroomResources>& out);

}  // namespace webapi
