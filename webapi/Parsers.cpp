#include "webapi/Parsers.h"

namespace webapi {

namespace {
constexpr const char* kVideoServerTag = "ParseVideoServerJsonData";
constexpr const char* kCamerasTag = "ParseCamerasInfoJsonData";
constexpr const char* kPlanGroupTag = "ParsePlanGroupJsonData";
}  // namespace

ParseResult ParseOperationLogs(const std::string& reply, std::list<OperationLog>& out) {
  return ParseJsonList(reply, kVideoServerTag, ParserLog::kQueued, [&](const Json::Value& e) {
    OperationLog log;
    log.iLogID = ReadInt(e, "iLogID");
    log.strUserName = ReadText(e, "strUserName");
    log.strIP = ReadText(e, "strIP");
    log.strTime = ReadText(e, "strTime");
    log.strEvent = ReadText(e, "strEvent");
    out.push_back(log);
  });
}

ParseResult ParsePlans(const std::string& reply, int type, std::list<MonitorPlan>& out) {
  return ParseJsonList(reply, ParserTags(kCamerasTag, kPlanGroupTag), ParserLog::kQueued, [&](const Json::Value& e) {
    MonitorPlan plan;
    plan.ID = ReadInt(e, "ID");
    plan.Name = ReadText(e, "Name");
    plan.Type = ReadInt(e, "Type");
    plan.Duration = ReadInt(e, "Duration");
    plan.SpliteCounts = ReadInt(e, "SpliteCounts");
    if (type > 0 && plan.Type != type) return;
    out.push_back(plan);
  });
}

ParseResult ParsePlanCameras(const std::string& reply, const AreaFilter& filter, std::list<PlanCamera>& out,
                             std::size_t* count) {
  return ParseJsonList(
      reply, kCamerasTag, ParserLog::kQueued,
      [&](const Json::Value& e) {
        PlanCamera cam;
        cam.PlanID = ReadInt(e, "PlanID");
        cam.CamID = ReadText(e, "CamID");
        cam.CamName = ReadText(e, "CamName");
        cam.Duration = ReadInt(e, "Duration");
        cam.CamAreaID = ReadInt(e, "CamAreaID");
        if (filter.PlanCameraAllowed(cam.CamAreaID)) out.push_back(cam);
      },
      count);
}

ParseResult ParseAreaCameras(const std::string& reply, const AreaFilter& filter, std::list<AreaCameras>& out) {
  return ParseJsonList(reply, kCamerasTag, ParserLog::kQueued, [&](const Json::Value& e) {
    AreaCameras area;
    area.AreaID = ReadInt(e, "AreaID");
    area.AreaName = ReadText(e, "AreaName");
    area.Module = ReadInt(e, "Module");
    area.Floor = ReadInt(e, "Floor");
    area.AreaType = ReadText(e, "AreaType");
    const Json::Value& cameras = e["Cameras"];
    for (Json::ArrayIndex i = 0; i < cameras.size(); ++i) {
      const Json::Value& c = cameras[i];
      AreaCamera cam;
      cam.AreaID = area.AreaID;
      cam.ID = ReadText(c, "ID");
      cam.Name = ReadText(c, "Name");
      cam.IP = ReadText(c, "IP");
      cam.Port = ReadInt(c, "Port");
      cam.Account = ReadText(c, "Account");
      cam.Pwd = ReadText(c, "Pwd");
      cam.Brand = ReadInt(c, "Brand");
      cam.floor = ReadInt(c, "floor");
      cam.Position = ReadText(c, "Position");
      const Json::Value& servers = c["Servers"];
      for (Json::ArrayIndex j = 0; j < servers.size(); ++j) {
        const Json::Value& s = servers[j];
        CameraServer server;
        server.ID = ReadInt(s, "ID");
        server.Type = ReadInt(s, "Type");
        server.IP = ReadText(s, "IP");
        server.Port = ReadInt(s, "Port");
        cam.Servers.push_back(server);
      }
      area.Cameras.push_back(cam);
    }
    if (KeepCameraArea(filter, area.AreaID, area.AreaType)) out.push_back(area);
  });
}

ParseResult ParseCameraInfo(const std::string& reply, CameraInfo& out) {
  return ParseJsonObject(reply, kCamerasTag, ParserLog::kQueued, [&](const Json::Value& root) {
    out.AreaID = ReadInt(root, "AreaID");
    out.AreaName = ReadText(root, "AreaName");
    const Json::Value& info = root["CameraInfo"];
    out.CameraID = std::to_string(ReadInt(info, "CameraID"));
    out.CameraName = ReadText(info, "CameraName");
    out.CameraIP = ReadText(info, "CameraIP");
    out.CameraPort = ReadInt(info, "CameraPort");
    out.AccessAccount = ReadText(info, "AccessAccount");
    out.AccessPwd = ReadText(info, "AccessPwd");
    out.Brand = ReadInt(info, "Brand");
    out.Position = ReadText(info, "Position");
    out.Module = ReadInt(info, "Module");
    out.Floor = ReadInt(info, "Floor");
  });
}

ParseResult ParseMonitorAreas(const std::string& reply, int startModule, std::list<MonitorArea>& out) {
  return ParseJsonList(reply, kCamerasTag, ParserLog::kQueued, [&](const Json::Value& e) {
    MonitorArea area;
    area.AreaID = ReadInt(e, "AreaID");
    area.AreaName = ReadText(e, "AreaName");
    area.Module = ReadInt(e, "Module");
    area.AreaType = ReadText(e, "AreaType");
    if (KeepMonitorArea(startModule, area.AreaType)) out.push_back(area);
  });
}

ParseResult ParseBuildings(const std::string& reply, bool floorRoom, int startModule, std::list<BuildingInfo>& out) {
  return ParseJsonList(reply, kCamerasTag, ParserLog::kQueued, [&](const Json::Value& e) {
    BuildingInfo b;
    b.buildingId = ReadInt(e, "buildingId");
    b.buildingName = ReadText(e, "buildingName");
    b.flag = ReadInt(e, "flag");
    if (floorRoom) b.buildingType = ReadText(e, "buildingType");
    b.floorNumber = ReadInt(e, "floorNumber");
    b.rPerson = ReadText(e, "rPerson");
    b.rPersonNumber = ReadText(e, "rPersonNumber");
    b.schoolId = ReadText(e, "schoolId");
    if (!floorRoom || KeepFloorRoomBuilding(startModule, b.buildingType)) out.push_back(b);
  });
}

ParseResult ParseVideoServers(const std::string& reply, const std::function<std::list<AreaCameras>()>& fetchAreas,
                              std::list<VideoServer>& out) {
  std::list<AreaCameras> areas;
  auto each = [&](const Json::Value& e) {
    VideoServer server;
    server.ID = ReadInt(e, "ID");
    server.Type = ReadInt(e, "Type");
    server.Name = ReadText(e, "Name");
    server.Port = ReadInt(e, "Port");
    server.IP = ReadText(e, "IP");
    server.Remark = ReadText(e, "Remark");
    const Json::Value& list = e["CameraList"];
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
      std::string id = ReadText(list[i], "CameraID");
      const AreaCamera* match = nullptr;
      for (const AreaCameras& area : areas) {
        for (const AreaCamera& cam : area.Cameras) {
          if (cam.ID == id) {
            match = &cam;
            break;
          }
        }
        if (match) break;
      }
      server.CameraList.push_back(match ? *match : AreaCamera());
    }
    out.push_back(server);
  };
  return ParseJsonList(reply, kVideoServerTag, ParserLog::kQueued, each, nullptr, [&](std::size_t count) {
    if (count > 0) areas = fetchAreas();
  });
}

}  // namespace webapi

namespace webapi {

ParseResult ParseOtherVideoServers(const std::string& reply, const std::function<std::list<MonitorArea>()>& fetchAreas,
                                   const AreaFilter& filter, std::list<OtherVideoServer>& out) {
  std::list<MonitorArea> areas;
  auto each = [&](const Json::Value& e) {
    OtherVideoServer host;
    host.ID = ReadText(e, "ID");
    host.Name = ReadText(e, "Name");
    host.IP = ReadText(e, "IP");
    host.Port = ReadInt(e, "Port");
    host.Account = ReadText(e, "Account");
    host.Pwd = ReadText(e, "Pwd");
    host.iStartDChan = ReadInt(e, "iStartDChan");
    host.iAllDChan = ReadInt(e, "iAllDChan");
    host.iAreaID = ReadInt(e, "iAreaID");
    host.iBrand = ReadInt(e, "iBrand");
    host.iModule = ReadInt(e, "iModule");
    host.Remark = ReadText(e, "Remark");
    for (const MonitorArea& area : areas) {
      if (area.AreaID == host.iAreaID) host.AreaName = area.AreaName;
    }
    if (filter.AreaAllowed(host.iAreaID)) out.push_back(std::move(host));
  };
  return ParseJsonList(reply, kVideoServerTag, ParserLog::kQueued, each, nullptr,
                       [&](std::size_t) { areas = fetchAreas(); });
}

ParseResult ParseFenceCameras(const std::string& reply, std::list<FenceCamera>& out) {
  return ParseJsonList(reply, kCamerasTag, ParserLog::kQueued, [&](const Json::Value& e) {
    FenceCamera fence;
    fence.ID = ReadInt(e, "ID");
    fence.CamID = ReadInt(e, "CamID");
    fence.AreaID = ReadInt(e, "AreaID");
    fence.CamName = ReadText(e, "CamName");
    fence.CamIP = ReadText(e, "CamIP");
    fence.AreaName = ReadText(e, "AreaName");
    fence.ServerID = ReadText(e, "ServerID");
    fence.SchoolID = ReadText(e, "SchoolID");
    fence.SchoolName = ReadText(e, "SchoolName");
    const Json::Value pushTime = e["PushTime"];
    for (int day = 1; day <= 7; ++day) fence.Week.push_back(FindText(pushTime, ("Week" + std::to_string(day)).c_str()));
    fence.IsPush = ReadInt(e, "IsPush");
    const Json::Value pushers = e["PusherList"];
    for (Json::ArrayIndex i = 0; i < pushers.size(); ++i) {
      const Json::Value& p = static_cast<const Json::Value&>(pushers)[i];
      FencePusher pusher;
      pusher.FenceID = fence.ID;
      pusher.strUserID = FindText(p, "strUserID");
      pusher.strUserName = FindText(p, "strUserName");
      fence.PusherList.push_back(pusher);
    }
    fence.Reserved1 = ReadText(e, "Reserved1");
    out.push_back(fence);
  });
}

ParseResult ParseVodResources(const std::string& reply, std::list<ClassroomResources>& out) {
  return ParseJsonList(reply, "ParseVODResByTimeInfo", ParserLog::kQueued, [&](const Json::Value& e) {
    ClassroomResources room;
    room.ClassroomID = ReadText(e, "ClassroomID");
    if (room.ClassroomID.find('-') == std::string::npos) return;
    const Json::Value& list = e["ResInfo"];
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
      const Json::Value& r = list[i];
      ResourceInfo res;
      res.HostKind = kOwnServerBrand;
      res.ResID = ReadText(r, "ResID");
      res.ResName = ReadText(r, "ResName");
      res.TeacherID = ReadText(r, "TeacherID");
      res.TeacherName = ReadText(r, "TeacherName");
      res.FtpUrl = ReadText(r, "FtpUrl");
      res.HttpUrl = ReadText(r, "HttpUrl");
      res.CreatedTime = ReadText(r, "CreatedTime");
      room.ResInfo.push_back(res);
    }
    out.push_back(room);
  });
}

}  // namespace webapi
