// Areas and buildings.
#include "webapi/ApiFrame.h"
#include "webapi/Parsers.h"
#include "webapi/PlatformApi.h"
#include "webapi/Session.h"

using namespace webapi;

namespace {

constexpr const char* kAddTag = "[MonitorArea_Add]出错，错误信息为：";
constexpr const char* kDelTag = "[MonitorArea_Del]出错，错误信息为：";

// The readers of this family fail only on the platform's refusal; any other reply text (a
// transport failure text too) goes to the reader, which logs what it cannot read.
bool ReadableReply(int code, const std::string& reply) {
  if (code >= 0) return true;
  LogQueued(2, kDelTag + reply);
  return false;
}

std::string AreaChangeAddress(const std::string& path, const std::string& areaName, int floor, int areaID,
                              const std::string& areaType) {
  return Query(path)
      .Encoded("areaName", areaName)
      .Int("Module", StartModule())
      .Int("floor", floor)
      .Int("areaID", areaID)
      .Encoded("AreaType", areaType)
      .str();
}

// Token, user id and module of the building queries. The user id goes out as the user name too.
Query BuildingQuery(const std::string& path) {
  std::string user = CurrentUserID.get();
  Query q(path);
  q.Escaped("Token", CurrentToken.get()).Escaped("UserID", user).Escaped("UserName", user).Raw("SysID", "M10");
  return q;
}

std::list<BuildingInfo> ReadBuildings(const std::string& address, bool floorRoom) {
  std::list<BuildingInfo> result;
  std::string reply;
  int code = SendRequest(address, "", kVerbGet, reply);
  if (ReadableReply(code, reply)) ParseBuildings(reply, floorRoom, StartModule(), result);
  return result;
}

}  // namespace

std::list<MonitorArea> CPlatformApi::MonitorArea_Get() {
  std::list<MonitorArea> result;
  std::string reply;
  int module = StartModule();
  int code = SendRequest(Query(m_strBaseAddr + "api/Area/MonitorArea_Get").Int("Module", module).str(), "",
                         kVerbGet, reply);
  if (ReadableReply(code, reply)) ParseMonitorAreas(reply, module, result);
  return result;
}

int CPlatformApi::MonitorArea_Add(const std::string& areaName, int floor, const std::string& areaType, int areaID) {
  std::string reply;
  int code = SendRequest(AreaChangeAddress(m_strBaseAddr + "api/Area/MonitorArea_Add", areaName, floor, areaID, areaType),
                         "", kVerbGet, reply);
  return ChangeRuleResult(code, reply, kAddTag);
}

int CPlatformApi::MonitorArea_Update(int areaID, const std::string& areaName, int floor, const std::string& areaType) {
  std::string reply;
  int code = SendRequest(
      AreaChangeAddress(m_strBaseAddr + "api/Area/MonitorArea_Update", areaName, floor, areaID, areaType), "",
      kVerbGet, reply);
  return ChangeRuleResult(code, reply, kAddTag);
}

int CPlatformApi::MonitorArea_Del(int areaId) {
  std::string reply;
  int code =
      SendRequest(Query(m_strBaseAddr + "api/Area/MonitorArea_Del").Int("areaId", areaId).str(), "", kVerbGet, reply);
  return ChangeRuleResult(code, reply, kDelTag);
}

std::list<BuildingInfo> CPlatformApi::GetBuildingByFlag() {
  return ReadBuildings(BuildingQuery(m_strBaseAddr + "api/buildingInfo/getBuildingByFlag").Raw("flag", "-1").str(),
                       false);
}

std::list<BuildingInfo> CPlatformApi::GetBuildingFloorRoomInfo() {
  return ReadBuildings(
      BuildingQuery(m_strBaseAddr + "api/buildingFloorRoomInfo").Raw("buildingId", "-1").Raw("option", "1").str(),
      true);
}
