// The classroom service (sub-system "E00"): the school's buildings, their classrooms and the
// cameras of each classroom, read from its XML.
#pragma once

#include <list>
#include <string>

struct RoomCameraInfo {
  std::string camId;
  std::string camName;
  int camType = 0;
  std::string ip;
  int port = 0;
  std::string account;
  std::string password;
};

struct RoomInfo {
  int roomId = 0;
  std::string roomName;
  std::string recordServerIp;
  std::list<RoomCameraInfo> cameras;
};

struct BuildingRooms {
  int buildingId = 0;
  std::string buildingName;
  std::list<RoomInfo> rooms;
};

// The whole tree: discovery of the classroom service, its version, then its rooms. Empty when
// a request fails or the reply names no building.
std::list<BuildingRooms> GetSchoolRoomCamerasInfo();

// Appends the buildings of the service's XML to `out`.
void ParseSchoolRoomCameraInfo(const char* xml, std::list<BuildingRooms>& out);
