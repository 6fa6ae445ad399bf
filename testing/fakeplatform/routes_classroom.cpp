// The classroom service (E00) with its buildings, rooms and cameras as XML, and the platform's
// recordings by day (M10) with their video served by the live and recording server (D63).
#include "testing/fakeplatform/DemoSchool.h"
#include "testing/fakeplatform/SchoolJson.h"

namespace fakeplatform {

namespace {

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Element(const char* name, const std::string& text) {
  return std::string("<") + name + ">" + Escape(text) + "</" + name + ">";
}

std::string ClassroomXml(const DemoSchool& s) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ArrayOfModel_Info_Room_Get_WithCameras>";
  for (const SchoolClassBuilding& b : s.classBuildings) {
    xml += "<Model_Info_Room_Get_WithCameras>" + Element("buildingId", std::to_string(b.id)) +
           Element("buildingName", b.name) + "<rooms>";
    for (const SchoolRoom& room : b.rooms) {
      xml += "<Info_Room_>" + Element("roomId", std::to_string(room.id)) + Element("roomName", room.name) +
             Element("recordServerIp", room.recordServerIp) + "<cameras>";
      for (const SchoolRoomCamera& c : room.cameras) {
        xml += "<Model_CameraInfo>" + Element("camId", c.id) + Element("camName", c.name) +
               Element("camType", std::to_string(c.type)) +
               Element("camInfo", c.ip + "|" + std::to_string(c.port) + "|" + c.account + "|" + c.password + "|0") +
               "</Model_CameraInfo>";
      }
      xml += "</cameras></Info_Room_>";
    }
    xml += "</rooms></Model_Info_Room_Get_WithCameras>";
  }
  return xml + "</ArrayOfModel_Info_Room_Get_WithCameras>";
}

}  // namespace

void RegisterClassroomRoutes(Server& server, std::shared_ptr<DemoSchool> school) {
  server.Route("GET", "/e00/WebService/Mgr_Classroom_PC.asmx/WS_ZEPH_Room_Get_WithCameras", [school](const Request&) {
    std::lock_guard<std::mutex> lock(school->mutex);
    return Reply::Xml(ClassroomXml(*school));
  });

  Server* srv = &server;
  server.Route("GET", "/m10/api/VOD/GetVodResourceByTime", [srv, school](const Request& r) {
    Json::Value list(Json::arrayValue);
    if (r.Param("resType") != "3") return JsonReply(list);
    std::lock_guard<std::mutex> lock(school->mutex);
    for (const auto& room : school->RecordingsOf(r.Param("sDay"))) {
      Json::Value v(Json::objectValue);
      v["ClassroomID"] = room.first;
      v["ResInfo"] = Json::Value(Json::arrayValue);
      for (const DemoSchool::Recording& rec : room.second) {
        Json::Value res(Json::objectValue);
        res["ResID"] = rec.resId;
        res["ResName"] = rec.name;
        res["TeacherID"] = rec.teacherId;
        res["TeacherName"] = rec.teacherName;
        res["FtpUrl"] = rec.ftpUrl;
        res["HttpUrl"] = srv->BaseUrl() + rec.httpPath;
        res["CreatedTime"] = rec.created;
        v["ResInfo"].append(res);
      }
      list.append(v);
    }
    return JsonReply(list);
  });

  std::string mediaPath;
  {
    std::lock_guard<std::mutex> lock(school->mutex);
    mediaPath = school->mediaPath;
  }
  server.Route("GET", "/" + mediaPath, [](const Request& request) {
    const std::string clip = DemoClipMp4();
    if (clip.empty()) return Reply::Text("media unavailable", 503);
    return ByteRangeReply(request, clip, "video/mp4");
  });
}

}  // namespace fakeplatform
