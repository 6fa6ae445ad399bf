// Recording hosts of other makers, electric-fence cameras and the platform's recordings by day.
#include "CommonTools/Redact.h"
#include "webapi/ApiFrame.h"
#include "webapi/Parsers.h"
#include "webapi/PlatformApi.h"

using namespace webapi;

namespace {

constexpr const char* kHostChangeTag = "[VideoAdd]出错，错误信息为:";

Json::Value HostBody(const std::string& ID, const std::string& Name, const std::string& IP, int Port,
                     const std::string& Account, const std::string& Pwd, int iStartDChan, int iAllDChan, int iAreaID,
                     int iBrand, int iModule, const std::string& Remark) {
  Json::Value body(Json::objectValue);
  body["strID"] = ID;
  body["strName"] = Name;
  body["strip"] = IP;
  body["iport"] = Port;
  body["strAccount"] = Account;
  body["strPwd"] = Pwd;
  body["iStartDChan"] = iStartDChan;
  body["iAllDChan"] = iAllDChan;
  body["iAreaID"] = iAreaID;
  body["iBrand"] = iBrand;
  body["iModule"] = iModule;
  body["strremark"] = Remark;
  return body;
}

int PostChange(const std::string& address, const Json::Value& body, const char* tag) {
  std::string reply;
  int code = SendRequest(address, WriteCompactJson(body), kVerbPost, reply);
  return ChangeRuleResult(code, reply, tag);
}

}  // namespace

std::list<OtherVideoServer> CPlatformApi::OtherVideoServer_GetByBrand(int Brand, int iModule) {
  std::list<OtherVideoServer> result;
  std::string reply;
  int code = SendRequest(
      Query(m_strBaseAddr + "api/Other_VideoServer/GetByBrand").Int("Brand", Brand).Int("iModule", iModule).str(), "",
      kVerbGet, reply);
  if (ReadRuleOk(code, reply, "[VideoServer_Get]出错，错误信息为：")) {
    ParseOtherVideoServers(reply, [] { return CPlatformApi().MonitorArea_Get(); }, AreaFilter::FromSession(), result);
  }
  return result;
}

int CPlatformApi::OtherVideoServer_Add(const std::string& ID, const std::string& Name, const std::string& IP, int Port,
                                       const std::string& Account, const std::string& Pwd, int iStartDChan,
                                       int iAllDChan, int iAreaID, int iBrand, int iModule, const std::string& Remark) {
  return PostChange(m_strBaseAddr + "api/Other_VideoServer/Add",
                    HostBody(ID, Name, IP, Port, Account, Pwd, iStartDChan, iAllDChan, iAreaID, iBrand, iModule, Remark),
                    kHostChangeTag);
}

int CPlatformApi::OtherVideoServer_Add(const OtherVideoServer& h) {
  return OtherVideoServer_Add(h.ID, h.Name, h.IP, h.Port, h.Account, h.Pwd, h.iStartDChan, h.iAllDChan, h.iAreaID,
                              h.iBrand, h.iModule, h.Remark);
}

int CPlatformApi::OtherVideoServer_Update(const std::string& ID, const std::string& Name, const std::string& IP,
                                          int Port, const std::string& Account, const std::string& Pwd,
                                          int iStartDChan, int iAllDChan, int iAreaID, int iBrand, int iModule,
                                          const std::string& Remark) {
  return PostChange(m_strBaseAddr + "api/Other_VideoServer/Update",
                    HostBody(ID, Name, IP, Port, Account, Pwd, iStartDChan, iAllDChan, iAreaID, iBrand, iModule, Remark),
                    kHostChangeTag);
}

int CPlatformApi::OtherVideoServer_Update(const OtherVideoServer& h) {
  return OtherVideoServer_Update(h.ID, h.Name, h.IP, h.Port, h.Account, h.Pwd, h.iStartDChan, h.iAllDChan, h.iAreaID,
                                 h.iBrand, h.iModule, h.Remark);
}

int CPlatformApi::OtherVideoServer_Delete(const std::string& strID) {
  Json::Value body(Json::objectValue);
  body["strID"] = strID;
  return PostChange(m_strBaseAddr + "api/Other_VideoServer/Delete", body, "[VideoDelete]出错，错误信息为:");
}

std::list<FenceCamera> CPlatformApi::GetElectricFenceCamera() {
  std::list<FenceCamera> result;
  std::string reply;
  int code = SendRequest(m_strBaseAddr + "api/ElectricFenceCamera/Get", "", kVerbGet, reply);
  if (ReadRuleOk(code, reply, "[GetElectricFenceCamera]出错，错误信息为：")) ParseFenceCameras(reply, result);
  if (result.empty()) LogFile(6, "获取电子围栏摄像头为空！\n");
  return result;
}

std::list<ClassroomResources> CPlatformApi::GetVODResInfoByTime(int resType, const std::string& day) {
  std::list<ClassroomResources> result;
  std::string address =
      Query(m_strBaseAddr + "api/VOD/GetVodResourceByTime").Escaped("sDay", day).Int("resType", resType).str();
  LogFile(6, "[塔斯马录播服务器，录像获取接口:]%s\n", CommonTools::RedactUrl(address).c_str());
  std::string reply;
  int code = SendRequest(address, "", kVerbGet, reply);
  if (!ReadRuleOk(code, reply, "[GetVODResInfoByTime]出错，错误信息为：")) return result;
  ParseVodResources(reply, result);
  LogFile(6, "[塔斯马录播服务器，录像资源数量:]%d\n", static_cast<int>(result.size()));
  return result;
}
