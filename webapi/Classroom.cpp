#include "webapi/Classroom.h"

#include <exception>
#include <vector>

#include <tinyxml2.h>

#include "webapi/ApiFrame.h"
#include "webapi/BasePlatform.h"

using namespace webapi;

namespace {

std::string ChildText(const tinyxml2::XMLElement* parent, const char* name) {
  const tinyxml2::XMLElement* child = parent->FirstChildElement(name);
  const char* text = child ? child->GetText() : nullptr;
  return text ? std::string(text) : std::string();
}

int ChildNumber(const tinyxml2::XMLElement* parent, const char* name) { return ReplyNumber(ChildText(parent, name)); }

std::vector<std::string> SplitBars(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t bar = text.find('|', start);
    parts.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) return parts;
    start = bar + 1;
  }
}

RoomCameraInfo ReadCamera(const tinyxml2::XMLElement* e) {
  RoomCameraInfo cam;
  cam.camId = ChildText(e, "camId");
  cam.camName = ChildText(e, "camName");
  cam.camType = ChildNumber(e, "camType");
  if (e->FirstChildElement("camInfo")) {
    // "ip|port|account|password|x": taken only when it has exactly these five parts.
    std::vector<std::string> parts = SplitBars(ChildText(e, "camInfo"));
    if (parts.size() == 5) {
      cam.ip = parts[0];
      cam.port = ReplyNumber(parts[1]);
      cam.account = parts[2];
      cam.password = parts[3];
    }
  }
  return cam;
}

RoomInfo ReadRoom(const tinyxml2::XMLElement* e) {
  RoomInfo room;
  room.roomId = ChildNumber(e, "roomId");
  room.roomName = ChildText(e, "roomName");
  room.recordServerIp = ChildText(e, "recordServerIp");
  if (const tinyxml2::XMLElement* cameras = e->FirstChildElement("cameras")) {
    for (const tinyxml2::XMLElement* c = cameras->FirstChildElement("Model_CameraInfo"); c;
         c = c->NextSiblingElement("Model_CameraInfo")) {
      room.cameras.push_back(ReadCamera(c));
    }
  }
  return room;
}

}  // namespace

void ParseSchoolRoomCameraInfo(const char* xml, std::list<BuildingRooms>& out) {
  if (!xml) return;
  try {
    if (!XmlWithinBounds(xml, "ParseSchoolRoomCameraInfo")) return;
    tinyxml2::XMLDocument doc;
    if (doc.Parse(xml) != tinyxml2::XML_SUCCESS) return;
    const tinyxml2::XMLElement* root = doc.FirstChildElement();
    if (!root) return;
    for (const tinyxml2::XMLElement* b = root->FirstChildElement("Model_Info_Room_Get_WithCameras"); b;
         b = b->NextSiblingElement("Model_Info_Room_Get_WithCameras")) {
      BuildingRooms building;
      building.buildingId = ChildNumber(b, "buildingId");
      building.buildingName = ChildText(b, "buildingName");
      if (const tinyxml2::XMLElement* rooms = b->FirstChildElement("rooms")) {
        for (const tinyxml2::XMLElement* r = rooms->FirstChildElement("Info_Room_"); r;
             r = r->NextSiblingElement("Info_Room_")) {
          building.rooms.push_back(ReadRoom(r));
        }
      }
      out.push_back(building);
    }
  } catch (const std::exception&) {
    LogQueued(2, "[ParseSchoolRoomCameraInfo]出现错误...");
  }
}

std::list<BuildingRooms> GetSchoolRoomCamerasInfo() {
  std::list<BuildingRooms> result;
  std::string address = GetSubSystemInfo(kSysClassroom);
  GetZEPHVersionInfo(address);
  std::string reply;
  int code = SendRequest(address + "WebService/Mgr_Classroom_PC.asmx/WS_ZEPH_Room_Get_WithCameras", "", kVerbGet, reply);
  if (!ReadRuleOk(code, reply, "[GetSchoolRoomCamerasInfo]出错，错误信息为：")) return result;
  ParseSchoolRoomCameraInfo(reply.c_str(), result);
  return result;
}
