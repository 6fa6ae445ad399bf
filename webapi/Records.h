// Records of the platform's monitoring web API. Plain value types: copying copies every
// member, lists element by element. Texts are 8-bit texts as the transport hands them over.
// Every integer starts initialised, so a record returned after a failure holds no garbage.
#pragma once

#include <list>
#include <string>

// One operation-log entry.
struct OperationLog {
  int iLogID = 0;             // the entry's number on the platform
  std::string strUserName;
  std::string strIP;
  std::string strTime;        // "YYYY-MM-DD hh:mm:ss"
  std::string strEvent;
  std::string strServerName;  // recording host of a device alarm entry
  std::string strServerCam;   // channel camera of a device alarm entry
  int iMark = 0;              // the module an entry is sent for (the record form of Log_Add)
};

// One monitor plan (Type 1) or monitor group (Type 3).
struct MonitorPlan {
  std::string Name;
  int ID = 0;
  int Type = 0;
  int Duration = 0;      // seconds between page changes
  int SpliteCounts = 0;  // a page is SpliteCounts x SpliteCounts cameras
  int cameraState = 1;   // 0 when a camera of the plan lies outside the user's areas or could not be read
};

// One camera of a plan.
struct PlanCamera {
  int PlanID = 0;
  std::string CamID;
  std::string CamName;
  int Duration = 1;
  int CamAreaID = 0;
};

// One camera of the platform, or one channel of a recording host.
struct CameraInfo {
  std::string CameraID;  // decimal id; a recorder channel's is HostID + "_" + channel
  std::string HostID;    // the recording host of a channel; empty for a platform camera
  int AreaID = 0;
  int Online = 0;        // recorder channel: 1 online
  std::string AreaName;
  std::string CameraName;
  std::string CameraIP;
  int CameraPort = 0;
  std::string AccessAccount;
  std::string AccessPwd;
  int Channel = 0;       // recorder channel number
  int Brand = 0;         // 1 Dahua, 2 Hikvision, 3 朔光, 4 暮川, 5 Huawei
  int Module = 0;
  int Floor = 0;
  std::string Position;
};

// One media server of a camera. Type is a bit mask: 1|8 offers 1080P, 1|4 offers 480P.
struct CameraServer {
  int ID = 0;
  int Type = 0;
  std::string IP;
  int Port = 0;
};

// One camera inside an area (and inside a recording server).
struct AreaCamera {
  int Port = 0;
  int Brand = 0;
  int AreaID = 0;  // the owning area's id
  int floor = 1;
  std::string ID;
  std::string Name;
  std::string IP;
  std::string Account;
  std::string Pwd;
  std::string Position;
  std::list<CameraServer> Servers;
};

// One area with its cameras.
struct AreaCameras {
  int AreaID = 0;
  int Module = 0;
  int Floor = 1;
  std::string AreaName;
  std::string AreaType;  // "1-104" is a canteen area
  std::list<AreaCamera> Cameras;
};

// One area without its cameras.
struct MonitorArea {
  int AreaID = 0;
  std::string AreaName;
  int Module = 0;
  std::string AreaType;
};

// One building of the school.
struct BuildingInfo {
  int buildingId = 0;
  std::string buildingName;
  std::string schoolId;
  int flag = 0;
  std::string buildingType;  // "104" is a canteen building
  int floorNumber = 0;
  std::string rPerson;
  std::string rPersonNumber;
};

// One of the platform's own recording servers with the cameras it records.
struct VideoServer {
  int ID = 0;
  int Type = 0;  // bits: 0x05 live 480P, 0x09 live 1080P, 0x42 recording
  std::string Name;
  std::string IP;
  int Port = 0;
  std::string Remark;
  std::list<AreaCamera> CameraList;
};
