// Cameras, and the areas with their cameras.
#include "webapi/ApiFrame.h"
#include "webapi/OperationEvents.h"
#include "webapi/Parsers.h"
#include "webapi/PlatformApi.h"
#include "webapi/Session.h"

using namespace webapi;

namespace {

constexpr const char* kGetAllCamerasTag = "[GetAllCameras]出错，错误信息为：";

CameraInfo LookUpCamera(const std::string& address) {
  CameraInfo camera;
  std::string reply;
  int code = SendRequest(address, "", kVerbGet, reply);
  if (ReadRuleOk(code, reply, kGetAllCamerasTag)) ParseCameraInfo(reply, camera);
  return camera;
}

// Every changing call of this family follows the read rule: any failed request gives -1.
int SendCameraChange(const std::string& address, const char* tag, std::string& reply) {
  int code = SendRequest(address, "", kVerbGet, reply);
  return ReadRuleOk(code, reply, tag) ? 0 : -1;
}

}  // namespace

std::list<AreaCameras> CPlatformApi::GetAllCameras() {
  std::list<AreaCameras> result;
  std::string reply;
  int code = SendRequest(m_strBaseAddr + "api/Camera/GetallCam", "", kVerbGet, reply);
  if (ReadRuleOk(code, reply, kGetAllCamerasTag)) ParseAreaCameras(reply, AreaFilter::FromSession(), result);
  return result;
}

CameraInfo CPlatformApi::GetCamerasByID(const std::string& id) {
  return LookUpCamera(Query(m_strBaseAddr + "api/Camera/GetCamerasByID").Escaped("CamID", id).str());
}

CameraInfo CPlatformApi::GetCamerasNameByIp(const std::string& ip) {
  return LookUpCamera(Query(m_strBaseAddr + "api/Camera/GetCamerasNameByip").Escaped("ip", ip).str());
}

int CPlatformApi::AddCamera(int areaID, const std::string& camName, const std::string& ip, int port,
                            const std::string& account, const std::string& pwd, int brand, const std::string& position,
                            int module, int floor) {
  std::string address = Query(m_strBaseAddr + "api/Camera/Add")
                            .Int("areaID", areaID)
                            .Encoded("camName", camName)
                            .Escaped("ip", ip)
                            .Int("port", port)
                            .Encoded("account", account)
                            .Encoded("pwd", pwd)
                            .Int("brand", brand)
                            .Encoded("position", position)
                            .Int("Module", module)
                            .Int("floor", floor)
                            .str();
  std::string reply;
  if (SendCameraChange(address, "[AddCamera]出错，错误信息为：", reply) != 0) return -1;
  SendOperationLog(std::string(events::kCameraAdded) + camName + events::kCameraIpPart + ip);
  return ReplyNumber(reply);
}

int CPlatformApi::UpdateCamera(int camID, int areaID, const std::string& camName, const std::string& ip, int port,
                               const std::string& account, const std::string& pwd, int brand,
                               const std::string& position, int module, int floor) {
  std::string address = Query(m_strBaseAddr + "api/Camera/Update")
                            .Int("camID", camID)
                            .Int("areaID", areaID)
                            .Encoded("camName", camName)
                            .Escaped("ip", ip)
                            .Int("port", port)
                            .Encoded("account", account)
                            .Encoded("pwd", pwd)
                            .Int("brand", brand)
                            .Encoded("position", position)
                            .Int("Module", module)
                            .Int("floor", floor)
                            .str();
  std::string reply;
  if (SendCameraChange(address, "[UpdateCamera]出错，错误信息为:", reply) != 0) return -1;
  return ReplyNumber(reply);
}

int CPlatformApi::DeleteCamera(int camId) {
  std::string reply;
  if (SendCameraChange(Query(m_strBaseAddr + "api/Camera/Delete").Int("camID", camId).str(),
                       "[DeleteCamera]出错，错误信息为：", reply) != 0) {
    return -1;
  }
  return ReplyNumber(reply);
}
