// Recording hosts, electric-fence cameras and the platform's recordings by classroom.
#pragma once

#include <list>
#include <map>
#include <string>
#include <vector>

#include "webapi/Records.h"
#include "webapi/ResourceInfo.h"

// One recording host (iBrand: its HostBrand): a Hikvision or Dahua recorder, or one of the
// platform's own recording servers. Copies are deep; self-assignment leaves it unchanged.
struct OtherVideoServer {
  std::string ID;  // the key of the host in the map of recording hosts
  int iBrand = 0;
  std::string Name;
  std::string IP;
  int Port = 0;
  int iModule = 0;
  std::string Remark;
  int LoginID = -1;  // the vendor SDK's login handle; -1 while not logged in
  std::string AreaName;
  std::string Account;
  std::string Pwd;  // as the platform delivers it; never logged
  int iStartDChan = 0;
  int iAllDChan = 0;
  int iAreaID = 0;
  std::list<CameraInfo> ChannelList;
  int ServerType = 0;                // brand 1: the server's type
  std::list<AreaCamera> CameraList;  // brand 1: the server's cameras
};

// The process-wide map of recording hosts, keyed by their ID. It holds its entries until the
// process ends. It belongs to the user-interface thread (the process's main thread unless
// another took it): any use from another thread is a thread violation (SENTRELLA_CHECKS builds).
using RecorderHostMap = std::map<std::string, OtherVideoServer>;
RecorderHostMap& GetRecorderHostMap();
// Makes the calling thread the map's owner (the program's user-interface thread, when that is
// not the main thread), or with false gives it back to the main thread.
void GiveRecorderHostMapToThisThread(bool give = true);

// One user who receives the pushes of a fence camera.
struct FencePusher {
  int FenceID = 0;  // the owning fence entry's ID
  std::string strUserName;
  std::string strUserID;
};

// One electric-fence camera.
struct FenceCamera {
  int ID = 0;
  std::string Reserved1;
  int CamID = 0;
  int AreaID = 0;
  std::string CamName;
  std::string CamIP;
  int iReserved = 0;  // carried, never read from the reply
  std::string AreaName;
  std::string ServerID;
  std::vector<std::string> Week;  // push times of weekdays 1 to 7, as the platform writes them
  int IsPush = 0;
  std::list<FencePusher> PusherList;
  std::string SchoolID;
  std::string SchoolName;
};

// One classroom with its recordings of one day.
struct ClassroomResources {
  std::string ClassroomID;  // "<areaId>-<cameraId>"
  std::list<ResourceInfo> ResInfo;
};
