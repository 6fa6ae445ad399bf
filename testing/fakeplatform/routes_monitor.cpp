// The monitoring web API (sub-system M10): operation logs, plans, cameras, areas, buildings,
// the platform's recording servers, recording hosts and fence cameras.
#include <algorithm>

#include "testing/fakeplatform/DemoSchool.h"
#include "testing/fakeplatform/SchoolJson.h"

namespace fakeplatform {

namespace {

using SchoolPtr = std::shared_ptr<DemoSchool>;

Json::Value AreaCameraJson(const DemoSchool& s, const SchoolCamera& c) {
  Json::Value cam(Json::objectValue);
  cam["ID"] = std::to_string(c.id);
  cam["Name"] = c.name;
  cam["IP"] = c.ip;
  cam["Port"] = c.port;
  cam["Account"] = c.account;
  cam["Pwd"] = c.pwd;
  cam["Brand"] = c.brand;
  cam["floor"] = c.floor;
  cam["Position"] = c.position;
  Json::Value servers(Json::arrayValue);
  for (int id : c.streamServers) {
    for (const SchoolStreamServer& ss : s.streamServers) {
      if (ss.id != id) continue;
      Json::Value v(Json::objectValue);
      v["ID"] = ss.id;
      v["Type"] = ss.type;
      v["IP"] = ss.ip;
      v["Port"] = ss.port;
      servers.append(v);
    }
  }
  cam["Servers"] = servers;
  return cam;
}

Json::Value CameraLookUpJson(const DemoSchool& s, const SchoolCamera* c) {
  Json::Value v(Json::objectValue);
  if (!c) {
    v["AreaID"] = 0;
    v["AreaName"] = "";
    return v;
  }
  const SchoolArea* area = s.Area(c->areaId);
  v["AreaID"] = c->areaId;
  v["AreaName"] = area ? area->name : "";
  Json::Value info(Json::objectValue);
  info["CameraID"] = c->id;
  info["CameraName"] = c->name;
  info["CameraIP"] = c->ip;
  info["CameraPort"] = c->port;
  info["AccessAccount"] = c->account;
  info["AccessPwd"] = c->pwd;
  info["Brand"] = c->brand;
  info["Position"] = c->position;
  info["Module"] = c->module;
  info["Floor"] = c->floor;
  v["CameraInfo"] = info;
  return v;
}

Json::Value HostJson(const SchoolHost& h) {
  Json::Value v(Json::objectValue);
  v["ID"] = h.id;
  v["Name"] = h.name;
  v["IP"] = h.ip;
  v["Port"] = h.port;
  v["Account"] = h.account;
  v["Pwd"] = h.pwd;
  v["iStartDChan"] = h.startChannel;
  v["iAllDChan"] = h.channels;
  v["iAreaID"] = h.areaId;
  v["iBrand"] = h.brand;
  v["iModule"] = h.module;
  v["Remark"] = h.remark;
  return v;
}

// A host from the body of an add or update; false when a member is missing or of a wrong kind.
bool HostFromBody(const std::string& body, SchoolHost& h) {
  Json::Value v;
  if (!ParseBody(body, v)) return false;
  const char* texts[] = {"strID", "strName", "strip", "strAccount", "strPwd", "strremark"};
  const char* numbers[] = {"iport", "iStartDChan", "iAllDChan", "iAreaID", "iBrand", "iModule"};
  for (const char* k : texts) {
    if (!v[k].isString()) return false;
  }
  for (const char* k : numbers) {
    if (!v[k].isInt()) return false;
  }
  if (v.size() != 12) return false;
  h.id = v["strID"].asString();
  h.name = v["strName"].asString();
  h.ip = v["strip"].asString();
  h.port = v["iport"].asInt();
  h.account = v["strAccount"].asString();
  h.pwd = v["strPwd"].asString();
  h.startChannel = v["iStartDChan"].asInt();
  h.channels = v["iAllDChan"].asInt();
  h.areaId = v["iAreaID"].asInt();
  h.brand = v["iBrand"].asInt();
  h.module = v["iModule"].asInt();
  h.remark = v["strremark"].asString();
  return !h.id.empty();
}

bool PlanNameTaken(const DemoSchool& s, const std::string& name, int module, int exceptId) {
  for (const SchoolPlan& p : s.plans) {
    if (p.id != exceptId && p.module == module && p.name == name) return true;
  }
  return false;
}

// The area of a plan's entry: a plan holds cameras, a group classrooms, whose area is that of
// the room's first camera. 0 when unknown.
int EntryArea(DemoSchool& s, const SchoolPlan& plan, const std::string& id) {
  const int number = std::atoi(id.c_str());
  if (plan.type != 3) {
    SchoolCamera* cam = s.Camera(number);
    return cam ? cam->areaId : 0;
  }
  for (const SchoolClassBuilding& building : s.classBuildings) {
    for (const SchoolRoom& room : building.rooms) {
      if (room.id != number || room.cameras.empty()) continue;
      SchoolCamera* cam = s.Camera(std::atoi(room.cameras.front().id.c_str()));
      return cam ? cam->areaId : 0;
    }
  }
  return 0;
}

// "id,caption|id,caption|" into the cameras of a plan.
std::vector<SchoolPlanCamera> ParseCamInfo(const std::string& text, int duration) {
  std::vector<SchoolPlanCamera> cams;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t bar = text.find('|', start);
    std::string item = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    start = bar == std::string::npos ? text.size() : bar + 1;
    std::size_t comma = item.find(',');
    if (comma == std::string::npos || comma == 0) continue;
    SchoolPlanCamera c;
    c.camId = item.substr(0, comma);
    c.camName = item.substr(comma + 1);
    c.duration = duration;
    cams.push_back(c);
  }
  return cams;
}

bool CameraFromQuery(const Request& r, SchoolCamera& c) {
  c.areaId = ParamInt(r, "areaID");
  c.name = r.Param("camName");
  c.ip = r.Param("ip");
  c.port = ParamInt(r, "port");
  c.account = r.Param("account");
  c.pwd = r.Param("pwd");
  c.brand = ParamInt(r, "brand");
  c.position = r.Param("position");
  c.module = ParamInt(r, "Module");
  c.floor = ParamInt(r, "floor", 1);
  return !c.name.empty() && !c.ip.empty();
}

std::vector<std::string> SplitIds(const std::string& text) {
  std::vector<std::string> ids;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t bar = text.find('|', start);
    std::string id = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    if (!id.empty()) ids.push_back(id);
    start = bar == std::string::npos ? text.size() : bar + 1;
  }
  return ids;
}

Json::Value BuildingJson(const SchoolBuilding& b, const DemoSchool& s, bool withType) {
  Json::Value v(Json::objectValue);
  v["buildingId"] = b.id;
  v["buildingName"] = b.name;
  v["flag"] = b.flag;
  if (withType) v["buildingType"] = b.type;
  v["floorNumber"] = b.floors;
  v["rPerson"] = b.person;
  v["rPersonNumber"] = b.personNumber;
  v["schoolId"] = s.schoolId;
  return v;
}

void RegisterLogs(Server& server, const SchoolPtr& school) {
  server.Route("POST", "/m10/api/Log/Add", [school](const Request& r) {
    Json::Value v;
    if (!ParseBody(r.body, v) || !v["iMark"].isInt()) return Reply::Text("-1");
    for (const char* k : {"strEvent", "strIP", "strTime", "strUserName"}) {
      if (!v[k].isString()) return Reply::Text("-1");
    }
    std::lock_guard<std::mutex> lock(school->mutex);
    SchoolLogEntry e;
    e.id = school->logs.empty() ? 1 : school->logs.back().id + 1;
    e.mark = v["iMark"].asInt();
    e.user = v["strUserName"].asString();
    e.ip = v["strIP"].asString();
    e.time = v["strTime"].asString();
    e.event = v["strEvent"].asString();
    school->logs.push_back(e);
    return NumberReply(e.id);
  });
  server.Route("GET", "/m10/api/Log/Get", [school](const Request& r) {
    int mark = ParamInt(r, "iMark", -1);
    std::lock_guard<std::mutex> lock(school->mutex);
    Json::Value list(Json::arrayValue);
    for (const SchoolLogEntry& e : school->logs) {
      if (e.mark != mark) continue;
      Json::Value v(Json::objectValue);
      v["iLogID"] = e.id;
      v["strUserName"] = e.user;
      v["strIP"] = e.ip;
      v["strTime"] = e.time;
      v["strEvent"] = e.event;
      list.append(v);
    }
    return JsonReply(list);
  });
}

void RegisterPlans(Server& server, const SchoolPtr& school) {
  server.Route("GET", "/m10/api/Plan/Get", [school](const Request& r) {
    int module = ParamInt(r, "Module", -1);
    std::lock_guard<std::mutex> lock(school->mutex);
    Json::Value list(Json::arrayValue);
    for (const SchoolPlan& p : school->plans) {
      if (p.module != module) continue;
      Json::Value v(Json::objectValue);
      v["ID"] = p.id;
      v["Name"] = p.name;
      v["Type"] = p.type;
      v["Duration"] = p.duration;
      v["SpliteCounts"] = p.splits;
      list.append(v);
    }
    return JsonReply(list);
  });
  server.Route("GET", "/m10/api/Plan/Add", [school](const Request& r) {
    SchoolPlan p;
    p.name = r.Param("name");
    p.type = ParamInt(r, "type", 1);
    p.duration = ParamInt(r, "duration");
    p.splits = ParamInt(r, "spliteCounts", 2);
    p.module = ParamInt(r, "Module", -1);
    std::lock_guard<std::mutex> lock(school->mutex);
    if (p.name.empty() || PlanNameTaken(*school, p.name, p.module, 0)) return Reply::Text("-1");
    p.id = school->NextId(1000);
    school->plans.push_back(p);
    return NumberReply(p.id);
  });
  server.Route("GET", "/m10/api/Plan/Update", [school](const Request& r) {
    std::lock_guard<std::mutex> lock(school->mutex);
    SchoolPlan* p = school->Plan(ParamInt(r, "iplanID"));
    std::string name = r.Param("name");
    if (!p || name.empty() || PlanNameTaken(*school, name, p->module, p->id)) return Reply::Text("-1");
    p->name = name;
    p->duration = ParamInt(r, "duration", p->duration);
    p->splits = ParamInt(r, "spliteCounts", p->splits);
    return NumberReply(1);
  });
  server.Route("GET", "/m10/api/Plan/Del", [school](const Request& r) {
    int id = ParamInt(r, "id");
    std::lock_guard<std::mutex> lock(school->mutex);
    auto& plans = school->plans;
    auto it = std::find_if(plans.begin(), plans.end(), [id](const SchoolPlan& p) { return p.id == id; });
    if (it == plans.end()) return Reply::Text("-1");
    plans.erase(it);
    return NumberReply(1);
  });
  server.Route("GET", "/m10/api/PlanCam/Get", [school](const Request& r) {
    std::lock_guard<std::mutex> lock(school->mutex);
    Json::Value list(Json::arrayValue);
    SchoolPlan* p = school->Plan(ParamInt(r, "iPlanID"));
    if (!p) return JsonReply(list);
    for (const SchoolPlanCamera& c : p->cameras) {
      Json::Value v(Json::objectValue);
      v["PlanID"] = p->id;
      v["CamID"] = c.camId;
      v["CamName"] = c.camName;
      v["Duration"] = c.duration;
      v["CamAreaID"] = EntryArea(*school, *p, c.camId);
      list.append(v);
    }
    return JsonReply(list);
  });
  server.Route("GET", "/m10/api/PlanCam/Update", [school](const Request& r) {
    std::lock_guard<std::mutex> lock(school->mutex);
    SchoolPlan* p = school->Plan(ParamInt(r, "id"));
    std::string name = r.Param("sPlanName");
    if (!p || name.empty() || PlanNameTaken(*school, name, p->module, p->id)) return Reply::Text("-1");
    int duration = ParamInt(r, "duration");
    p->name = name;
    p->splits = ParamInt(r, "splitScreen", p->splits);
    if (p->type == 1) p->duration = duration;
    p->cameras = ParseCamInfo(r.Param("camInfo"), duration > 0 ? duration : 1);
    return NumberReply(1);
  });
}

void RegisterCameras(Server& server, const SchoolPtr& school) {
  server.Route("GET", "/m10/api/Camera/GetallCam", [school](const Request&) {
    std::lock_guard<std::mutex> lock(school->mutex);
    Json::Value list(Json::arrayValue);
    for (const SchoolArea& a : school->areas) {
      Json::Value v(Json::objectValue);
      v["AreaID"] = a.id;
      v["AreaName"] = a.name;
      v["Module"] = a.module;
      v["Floor"] = a.floors;
      v["AreaType"] = a.type;
      Json::Value cams(Json::arrayValue);
      for (const SchoolCamera& c : school->cameras) {
        if (c.areaId == a.id) cams.append(AreaCameraJson(*school, c));
      }
      v["Cameras"] = cams;
      list.append(v);
    }
    return JsonReply(list);
  });
  server.Route("GET", "/m10/api/Camera/GetCamerasByID", [school](const Request& r) {
    std::lock_guard<std::mutex> lock(school->mutex);
    return JsonReply(CameraLookUpJson(*school, school->Camera(ParamInt(r, "CamID", -1))));
  });
  server.Route("GET", "/m10/api/Camera/GetCamerasNameByip", [school](const Request& r) {
    std::string ip = r.Param("ip");
    std::lock_guard<std::mutex> lock(school->mutex);
    const SchoolCamera* found = nullptr;
    for (const SchoolCamera& c : school->cameras) {
      if (c.ip == ip) found = &c;
    }
    return JsonReply(CameraLookUpJson(*school, found));
  });
  server.Route("GET", "/m10/api/Camera/Add", [school](const Request& r) {
    SchoolCamera c;
    std::lock_guard<std::mutex> lock(school->mutex);
    if (!CameraFromQuery(r, c) || !school->Area(c.areaId)) return Reply::Text("-1");
    c.id = school->NextId(100);
    c.streamServers = {1, 2};
    school->cameras.push_back(c);
    return NumberReply(c.id);
  });
  server.Route("GET", "/m10/api/Camera/Update", [school](const Request& r) {
    SchoolCamera c;
    std::lock_guard<std::mutex> lock(school->mutex);
    SchoolCamera* existing = school->Camera(ParamInt(r, "camID", -1));
    if (!existing || !CameraFromQuery(r, c) || !school->Area(c.areaId)) return Reply::Text("-1");
    c.id = existing->id;
    c.streamServers = existing->streamServers;
    *existing = c;
    return NumberReply(1);
  });
  server.Route("GET", "/m10/api/Camera/Delete", [school](const Request& r) {
    int id = ParamInt(r, "camID", -1);
    std::lock_guard<std::mutex> lock(school->mutex);
    auto& cams = school->cameras;
    auto it = std::find_if(cams.begin(), cams.end(), [id](const SchoolCamera& c) { return c.id == id; });
    if (it == cams.end()) return Reply::Text("0");
    cams.erase(it);
    return NumberReply(1);
  });
}

void RegisterAreas(Server& server, const SchoolPtr& school) {
  server.Route("GET", "/m10/api/Area/MonitorArea_Get", [school](const Request& r) {
    int module = ParamInt(r, "Module", -1);
    std::lock_guard<std::mutex> lock(school->mutex);
    Json::Value list(Json::arrayValue);
    for (const SchoolArea& a : school->areas) {
      if (a.module != module) continue;
      Json::Value v(Json::objectValue);
      v["AreaID"] = a.id;
      v["AreaName"] = a.name;
      v["Module"] = a.module;
      v["AreaType"] = a.type;
      list.append(v);
    }
    return JsonReply(list);
  });
  server.Route("GET", "/m10/api/Area/MonitorArea_Add", [school](const Request& r) {
    SchoolArea a;
    a.name = r.Param("areaName");
    a.module = ParamInt(r, "Module", -1);
    a.floors = ParamInt(r, "floor", 1);
    a.type = r.Param("AreaType");
    std::lock_guard<std::mutex> lock(school->mutex);
    if (a.name.empty()) return Reply::Text("-1");
    const int wanted = ParamInt(r, "areaID", -1);
    for (const SchoolArea& other : school->areas) {
      if (other.module == a.module && other.name == a.name) return Reply::Text("-1");
      if (other.id == wanted) return Reply::Text("-1");
    }
    // An area made for a building keeps the building's id; -1 asks for a new one.
    a.id = wanted > 0 ? wanted : school->NextId(0);
    school->areas.push_back(a);
    return NumberReply(a.id);
  });
  server.Route("GET", "/m10/api/Area/MonitorArea_Update", [school](const Request& r) {
    std::lock_guard<std::mutex> lock(school->mutex);
    int id = ParamInt(r, "areaID", -1);
    for (SchoolArea& a : school->areas) {
      if (a.id != id) continue;
      std::string name = r.Param("areaName");
      if (name.empty()) return Reply::Text("-1");
      a.name = name;
      a.floors = ParamInt(r, "floor", a.floors);
      a.type = r.Param("AreaType");
      return NumberReply(1);
    }
    return Reply::Text("-1");
  });
  server.Route("GET", "/m10/api/Area/MonitorArea_Del", [school](const Request& r) {
    int id = ParamInt(r, "areaId", -1);
    std::lock_guard<std::mutex> lock(school->mutex);
    auto& areas = school->areas;
    auto it = std::find_if(areas.begin(), areas.end(), [id](const SchoolArea& a) { return a.id == id; });
    if (it == areas.end()) return Reply::Text("0");
    areas.erase(it);
    auto& cams = school->cameras;
    cams.erase(std::remove_if(cams.begin(), cams.end(), [id](const SchoolCamera& c) { return c.areaId == id; }),
               cams.end());
    return NumberReply(1);
  });
  auto buildings = [school](bool withType) {
    return [school, withType](const Request& r) {
      std::lock_guard<std::mutex> lock(school->mutex);
      const SchoolUser* user = school->UserByToken(r.Param("Token"));
      if (!user || r.Param("UserID") != user->id || r.Param("SysID") != "M10") return Reply::Text("-1");
      Json::Value list(Json::arrayValue);
      for (const SchoolBuilding& b : school->buildings) list.append(BuildingJson(b, *school, withType));
      return JsonReply(list);
    };
  };
  server.Route("GET", "/m10/api/buildingInfo/getBuildingByFlag", buildings(false));
  server.Route("GET", "/m10/api/buildingFloorRoomInfo", buildings(true));
}

void RegisterServersAndHosts(Server& server, const SchoolPtr& school) {
  server.Route("GET", "/m10/api/VideoServer/Get", [school](const Request& r) {
    int module = ParamInt(r, "Module", -1);
    std::lock_guard<std::mutex> lock(school->mutex);
    Json::Value list(Json::arrayValue);
    for (const SchoolRecordingServer& s : school->recordingServers) {
      if (s.module != module) continue;
      Json::Value v(Json::objectValue);
      v["ID"] = s.id;
      v["Type"] = s.type;
      v["Name"] = s.name;
      v["IP"] = s.ip;
      v["Port"] = s.port;
      v["Remark"] = s.remark;
      Json::Value cams(Json::arrayValue);
      bool asNumber = false;  // the platform writes the ids both ways
      for (const std::string& id : s.cameraIds) {
        Json::Value c(Json::objectValue);
        if (asNumber) c["CameraID"] = std::atoi(id.c_str());
        else c["CameraID"] = id;
        asNumber = !asNumber;
        cams.append(c);
      }
      v["CameraList"] = cams;
      list.append(v);
    }
    return JsonReply(list);
  });
  server.Route("GET", "/m10/api/VideoServer/Add", [school](const Request& r) {
    SchoolRecordingServer s;
    s.type = ParamInt(r, "type");
    s.name = r.Param("name");
    s.ip = r.Param("ip");
    s.port = ParamInt(r, "port");
    s.remark = r.Param("remark");
    s.cameraIds = SplitIds(r.Param("camIDs"));
    s.module = ParamInt(r, "Module", -1);
    std::lock_guard<std::mutex> lock(school->mutex);
    if (s.name.empty() || s.ip.empty()) return Reply::Text("-1");
    s.id = school->NextId(0);
    school->recordingServers.push_back(s);
    return NumberReply(s.id);
  });
  server.Route("GET", "/m10/api/VideoServer/Update", [school](const Request& r) {
    int id = ParamInt(r, "id", -1);
    std::lock_guard<std::mutex> lock(school->mutex);
    for (SchoolRecordingServer& s : school->recordingServers) {
      if (s.id != id) continue;
      if (r.Param("name").empty()) return Reply::Text("-1");
      s.type = ParamInt(r, "type");
      s.name = r.Param("name");
      s.ip = r.Param("ip");
      s.port = ParamInt(r, "port");
      s.remark = r.Param("remark");
      s.cameraIds = SplitIds(r.Param("camIDs"));
      return NumberReply(1);
    }
    return Reply::Text("-1");
  });
  server.Route("GET", "/m10/api/VideoServer/Delete", [school](const Request& r) {
    int id = ParamInt(r, "id", -1);
    std::lock_guard<std::mutex> lock(school->mutex);
    auto& list = school->recordingServers;
    auto it = std::find_if(list.begin(), list.end(), [id](const SchoolRecordingServer& s) { return s.id == id; });
    if (it == list.end()) return Reply::Text("0");
    list.erase(it);
    return NumberReply(1);
  });

  server.Route("GET", "/m10/api/Other_VideoServer/GetByBrand", [school](const Request& r) {
    int brand = ParamInt(r, "Brand", -1);
    int module = ParamInt(r, "iModule", -1);
    std::lock_guard<std::mutex> lock(school->mutex);
    Json::Value list(Json::arrayValue);
    for (const SchoolHost& h : school->hosts) {
      if (h.brand == brand && h.module == module) list.append(HostJson(h));
    }
    return JsonReply(list);
  });
  auto change = [school](bool add) {
    return [school, add](const Request& r) {
      SchoolHost h;
      if (!HostFromBody(r.body, h)) return Reply::Text("-1");
      std::lock_guard<std::mutex> lock(school->mutex);
      auto it = std::find_if(school->hosts.begin(), school->hosts.end(),
                             [&](const SchoolHost& other) { return other.id == h.id; });
      if (add == (it != school->hosts.end())) return Reply::Text("-1");  // exists / unknown
      if (add) {
        school->hosts.push_back(h);
      } else {
        *it = h;
      }
      return NumberReply(1);
    };
  };
  server.Route("POST", "/m10/api/Other_VideoServer/Add", change(true));
  server.Route("POST", "/m10/api/Other_VideoServer/Update", change(false));
  server.Route("POST", "/m10/api/Other_VideoServer/Delete", [school](const Request& r) {
    Json::Value v;
    if (!ParseBody(r.body, v) || !v["strID"].isString() || v.size() != 1) return Reply::Text("-1");
    std::string id = v["strID"].asString();
    std::lock_guard<std::mutex> lock(school->mutex);
    auto& hosts = school->hosts;
    auto it = std::find_if(hosts.begin(), hosts.end(), [&](const SchoolHost& h) { return h.id == id; });
    if (it == hosts.end()) return Reply::Text("0");
    hosts.erase(it);
    return NumberReply(1);
  });

  server.Route("GET", "/m10/api/ElectricFenceCamera/Get", [school](const Request&) {
    std::lock_guard<std::mutex> lock(school->mutex);
    Json::Value list(Json::arrayValue);
    for (const SchoolFenceCamera& f : school->fences) {
      SchoolCamera* cam = school->Camera(f.camId);
      if (!cam) continue;
      const SchoolArea* area = school->Area(cam->areaId);
      Json::Value v(Json::objectValue);
      v["ID"] = f.id;
      v["CamID"] = f.camId;
      v["AreaID"] = cam->areaId;
      v["CamName"] = cam->name;
      v["CamIP"] = cam->ip;
      v["AreaName"] = area ? area->name : "";
      v["ServerID"] = f.serverId;
      v["SchoolID"] = school->schoolId;
      v["SchoolName"] = school->schoolName;
      Json::Value week(Json::objectValue);
      for (std::size_t d = 0; d < f.week.size(); ++d) {
        if (!f.week[d].empty()) week["Week" + std::to_string(d + 1)] = f.week[d];
      }
      if (!week.empty()) v["PushTime"] = week;  // absent when no day is set
      v["IsPush"] = f.isPush;
      Json::Value pushers(Json::arrayValue);
      for (const auto& p : f.pushers) {
        Json::Value u(Json::objectValue);
        u["strUserID"] = p.first;
        u["strUserName"] = p.second;
        pushers.append(u);
      }
      v["PusherList"] = f.pushers.empty() ? Json::Value() : pushers;
      v["Reserved1"] = "";
      list.append(v);
    }
    return JsonReply(list);
  });
}

}  // namespace

void RegisterMonitorApiRoutes(Server& server, std::shared_ptr<DemoSchool> school) {
  RegisterLogs(server, school);
  RegisterPlans(server, school);
  RegisterCameras(server, school);
  RegisterAreas(server, school);
  RegisterServersAndHosts(server, school);
}

}  // namespace fakeplatform
