// CPlatformApi: the client of the platform's monitoring web API (sub-system "M10"). One
// method per endpoint; each runs its request to its end on the calling thread. Make one on
// the stack right before a call: it copies the session's API address when it is made.
#pragma once

#include <list>
#include <string>

#include "webapi/HostRecords.h"
#include "webapi/Records.h"

class CPlatformApi {
 public:
  CPlatformApi();

  // Operation logs.
  int Log_Add(int iMark, const std::string& strUserName, const std::string& strIP, const std::string& strTime,
              const std::string& strEvent);
  int Log_Add(const OperationLog& log);  // sends iMark and the four texts of the record
  std::list<OperationLog> Log_Get(int iMark);

  // Monitor plans and groups.
  std::list<MonitorPlan> Plan_Get();
  std::list<MonitorPlan> Plan_GetByType(int type);
  int Plan_Add(const std::string& name, int type, int duration, int spliteCounts);
  int Plan_Update(int iplanID, const std::string& name, int duration, int spliteCounts);
  int Plan_Del(int id);
  // Status 1 no cameras, 2 none may be viewed, 3 all kept, 4 some dropped, 0 read failed.
  int PlanCam_Get(int planId, std::list<PlanCamera>& out);
  int PlanCam_Update(int id, const std::string& sPlanName, int duration, const std::string& camInfo,
                     int splitScreen);

  // Cameras.
  std::list<AreaCameras> GetAllCameras();
  CameraInfo GetCamerasByID(const std::string& id);
  CameraInfo GetCamerasNameByIp(const std::string& ip);
  int AddCamera(int areaID, const std::string& camName, const std::string& ip, int port, const std::string& account,
                const std::string& pwd, int brand, const std::string& position, int module, int floor);
  int UpdateCamera(int camID, int areaID, const std::string& camName, const std::string& ip, int port,
                   const std::string& account, const std::string& pwd, int brand, const std::string& position,
                   int module, int floor);
  int DeleteCamera(int camId);

  // Recording hosts of other makers (Brand 2 Hikvision, 3 Dahua), named by their area and
  // limited to the user's areas.
  std::list<OtherVideoServer> OtherVideoServer_GetByBrand(int Brand, int iModule);
  int OtherVideoServer_Add(const std::string& ID, const std::string& Name, const std::string& IP, int Port,
                           const std::string& Account, const std::string& Pwd, int iStartDChan, int iAllDChan,
                           int iAreaID, int iBrand, int iModule, const std::string& Remark);
  int OtherVideoServer_Add(const OtherVideoServer& host);
  int OtherVideoServer_Update(const std::string& ID, const std::string& Name, const std::string& IP, int Port,
                              const std::string& Account, const std::string& Pwd, int iStartDChan, int iAllDChan,
                              int iAreaID, int iBrand, int iModule, const std::string& Remark);
  int OtherVideoServer_Update(const OtherVideoServer& host);
  int OtherVideoServer_Delete(const std::string& strID);

  // Electric-fence cameras.
  std::list<FenceCamera> GetElectricFenceCamera();

  // Areas and buildings.
  std::list<MonitorArea> MonitorArea_Get();
  int MonitorArea_Add(const std::string& areaName, int floor, const std::string& areaType, int areaID);
  int MonitorArea_Update(int areaID, const std::string& areaName, int floor, const std::string& areaType);
  int MonitorArea_Del(int areaId);
  std::list<BuildingInfo> GetBuildingByFlag();
  std::list<BuildingInfo> GetBuildingFloorRoomInfo();

  // The platform's own recording servers.
  std::list<VideoServer> VideoServer_Get();
  int VideoAdd(int type, const std::string& name, const std::string& ip, int port, const std::string& remark,
               const std::string& camIDs);
  int VideoUpdate(int id, int type, const std::string& name, const std::string& ip, int port,
                  const std::string& remark, const std::string& camIDs);
  int VideoDelete(int id);

  // The platform's recordings of one day ("YYYY-MM-DD") by classroom.
  std::list<ClassroomResources> GetVODResInfoByTime(int resType, const std::string& day);

 private:
  std::string m_strBaseAddr;
};

// Queues one operation log the way every caller fills it: the session's start module, the
// signed-in user's name, this computer's address and the present time, all as they are at the
// call. The logs go out one after another, in the order of the calls, on a worker of their
// own: the caller never waits on the platform. False when the log could not be queued.
bool SendOperationLog(const std::string& strEvent);
// The same with another name in place of the user's (the area page sends its module name).
bool SendOperationLogAs(const std::string& strUserName, const std::string& strEvent);
// Waits up to boundMs for the queued operation logs to go out (before a logout, at the
// program's end); true when none is left.
bool FlushOperationLogs(int boundMs);
