#include "webapi/BasePlatform.h"

#include <cstring>
#include <map>
#include <memory>

#include <tinyxml2.h>

#include "CommonTools/Config.h"
#include "CommonTools/Hash.h"
#include "CommonTools/Json.h"
#include "CommonTools/Text.h"
#include "CommonTools/TimeText.h"
#include "webapi/ApiFrame.h"
#include "webapi/Session.h"
#include "webapi/Tunables.h"

using namespace webapi;

namespace {

constexpr const char* kServiceBasic = "Base/WS/Service_Basic.asmx";
constexpr const char* kDiscoveryTag = "[GetSubSystemInfo]出错，错误信息为：";

std::string BaseAddress() { return SessionState().BaseAddr.get(); }

std::string Discover(const std::string& address, bool thirdChild) {
  std::string reply;
  int code = SendRequest(address, "", kVerbGet, reply);
  if (!ReadRuleOk(code, reply, kDiscoveryTag)) return std::string();
  return ParseSubSystemReply(reply, thirdChild);
}

// The id the school-data request sends as its application id and from which it derives its
// access code; a deployment may set another in "Config.ini".
std::string SchoolDataAppId() {
  std::string id = CommonTools::CStringToString(CommonTools::ReadConfigValue(L"LoginInfo", L"PlatformAppID"));
  return id.empty() ? std::string(kSysMonitorApi) : id;
}

int ReadIdentityReply(const std::string& reply, const char* name, std::list<UserIdentity>& out) {
  Json::Value root;
  std::string errors;
  const char* begin = reply.c_str();
  if (!CommonTools::ReadJson(begin, begin + std::strlen(begin), &root, &errors)) {
    LogFile(3, "[%s]出错，错误信息为:%s\n", name, errors.c_str());
    return -1;
  }
  std::list<UserIdentity> read;
  try {
    const Json::Value& r = root;
    int status = r["StatusCode"].asInt();
    std::string msg = r["Msg"].asString();
    if (status != 200) {
      LogFile(3, "[%s]出错，错误码为:%d\n错误信息:%s\n", name, status, msg.c_str());
      return -1;
    }
    const Json::Value& data = r["Data"];
    if (!data.isArray() && !data.isNull()) throw Json::LogicError("Data is not an array");
    if (data.empty()) {
      LogFile(3, "[%s]出错,请求数据返回为空，错误码为:%d\n错误信息:%s\n", name, status, msg.c_str());
      return -1;
    }
    for (Json::ArrayIndex i = 0; i < data.size(); ++i) {
      const Json::Value& item = data[i];
      UserIdentity id;
      id.IdentityCode = ReadText(item, "IdentityCode");
      id.IdentityName = ReadText(item, "IdentityName");
      id.IconUrl = ReadText(item, "IconUrl");
      id.IsPreset = ReadInt(item, "IsPreset") != 0;
      read.push_back(id);
    }
  } catch (const Json::Exception& e) {
    // A reply of unexpected kinds counts like one that does not parse: no identity.
    LogFile(3, "[%s]出错，错误信息为:%s\n", name, e.what());
    return -1;
  }
  out.splice(out.end(), read);
  return 0;
}

std::list<UserIdentity> QueryIdentities(const std::string& address, const std::string& token,
                                        int (*parse)(const std::string&, std::list<UserIdentity>&)) {
  std::list<UserIdentity> result;
  std::string reply;
  std::map<std::string, std::string> headers{{"Content-Type", "application/x-www-form-urlencoded"},
                                             {"Authorization", "X-Token=" + token}};
  // A token with a line break would add header lines of its own: such a request is not sent.
  if (SendCurlGet(address, headers, kIdentityTimeoutMs, reply)) {
    parse(reply, result);
  } else {
    LogFile(3, "[GetUsersIdentityCode]获取用户身份失败，请求URL:%s\n", address.c_str());
  }
  return result;
}

}  // namespace

std::string ParseSubSystemReply(const std::string& xml, bool thirdChild) {
  if (!XmlWithinBounds(xml.c_str(), "ParseSubSystemReply")) return std::string();
  tinyxml2::XMLDocument doc;
  if (doc.Parse(xml.c_str()) != tinyxml2::XML_SUCCESS) return std::string();
  const tinyxml2::XMLElement* root = doc.FirstChildElement();
  if (!root || !root->FirstChildElement()) return std::string();
  int wanted = thirdChild ? 2 : 3;
  int position = 0;
  for (const tinyxml2::XMLElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement(), ++position) {
    if (position == wanted) {
      const tinyxml2::XMLNode* first = e->FirstChild();
      return (first && first->ToText()) ? std::string(first->Value()) : std::string();
    }
  }
  return std::string();
}

std::string GetSubSystemInfo(std::string sysID) {
  if (!SessionState().OutsideSchool) return GetSubSystemInnerInfo(sysID);
  return Discover(Query(BaseAddress() + kServiceBasic + "/WS_G_GetSubSystemServerInfo")
                      .Escaped("sysID", sysID)
                      .Raw("subjectID", "")
                      .str(),
                  false);
}

std::string GetSubSystemInnerInfo(std::string sysID) {
  return Discover(Query(BaseAddress() + kServiceBasic + "/WS_G_GetSubSystemInnerServerInfo")
                      .Escaped("secCode", CommonTools::ReversedMd5Hex(sysID))
                      .Escaped("sysID", sysID)
                      .Raw("subjectID", "")
                      .str(),
                  false);
}

std::string GetSubSystemServerInfo(std::string sysID) {
  std::string encoded =
      Discover(Query(BaseAddress() + kServiceBasic + "/WS_G_GetSubSystemServerInfo").Escaped("sysID", sysID).str(), true);
  return CommonTools::DecodeServerInfo(encoded);
}

bool ParseUsersAuthority(const std::string& reply) {
  Json::Value root;
  std::string errors;
  const char* begin = reply.c_str();
  if (!CommonTools::ReadJson(begin, begin + std::strlen(begin), &root, &errors)) {
    LogFile(3, "[ParseUsersAuthority]出错，错误信息为:%s\n", errors.c_str());
    return true;
  }
  try {
    const Json::Value& r = root;
    std::string error = r["error"].asString();
    if (error != "0") {
      LogFile(3, "%s", ("[ParseUsersAuthority]出错，错误码为:" + error + "\n").c_str());
      return true;
    }
    const Json::Value& data = r["data"];
    if (!data.isObject() && !data.isNull()) throw Json::LogicError("data is not an object");
    const Json::Value& result = data["result"];
    if (result.isNull()) return false;
    if (result.isBool()) return result.asBool();
    if (result.isNumeric()) return result.asDouble() != 0;
    throw Json::LogicError("result is not a truth value");
  } catch (const Json::Exception& e) {
    // A reply of kinds the check does not know counts like one that does not parse.
    LogFile(3, "[ParseUsersAuthority]出错，错误信息为:%s\n", e.what());
    return true;
  }
}

bool GetUsersAuthority() {
  // The token of either sign-in road; with none there is nothing the platform could refuse.
  std::string token = SignedInToken();
  if (token.empty()) return true;
  std::string reply;
  int code = SendRequest(Query(BaseAddress() + "/UserMgr/Login/Api/Login.ashx")
                             .Escaped("token", token)
                             .Raw("method", "TokenCheck")
                             .Raw("params", kSysMonitorApi)
                             .str(),
                         "", kVerbGet, reply);
  if (!ReadRuleOk(code, reply, "[GetUsersAuthority]出错，错误信息为：")) return true;
  return ParseUsersAuthority(reply);
}

int ParseResponseIdentityCode(const std::string& reply, std::list<UserIdentity>& out) {
  return ReadIdentityReply(reply, "ParseResponseIdentityCode", out);
}

int ParseResponseIdentityByCode(const std::string& reply, std::list<UserIdentity>& out) {
  return ReadIdentityReply(reply, "ParseResponseIdentityByCode", out);
}

std::list<UserIdentity> GetUsersIdentityCode(std::string token, std::string userId, std::string moduleId) {
  std::string address = Query(BaseAddress() + "UserMgr/PowerMgr/GetIdentityTypeByUserID")
                            .Escaped("UserID", userId)
                            .Escaped("ModuleID", moduleId)
                            .str();
  return QueryIdentities(address, token, ParseResponseIdentityCode);
}

std::list<UserIdentity> GetUsersIdentityByCode(std::string schoolId, std::string identityCodes) {
  std::string address = Query(BaseAddress() + "UserMgr/PowerMgr/GetIdentityTypeByCode")
                            .Escaped("SchoolID", schoolId)
                            .Escaped("IdentityCodes", identityCodes)
                            .str();
  return QueryIdentities(address, SignedInToken(), ParseResponseIdentityByCode);
}

int CheckUserIdentity(std::string token, std::string userId, std::string moduleId) {
  if (!GetUsersIdentityCode(token, userId, moduleId).empty()) return 1;
  LogFile(3, "[获取用户权限失败，用户身份返回值为空\n");
  return 0;
}

int SendLoginMegToBigDate(std::string visitModule, std::string visitTime, std::string visitEndTime) {
  std::string address = GetSubSystemInfo(kSysDataCentre) + "api/v1/DataCol/DataDeliver";
  LogFile(6, "[大数据中心]:%s\n", CommonTools::FormatNow().c_str());
  Json::Value item(Json::objectValue);
  item["EventID"] = "M37_V01_" + CommonTools::FormatNowDigits();
  item["UserID"] = CurrentUserID.get();
  item["VisitModule"] = visitModule;
  item["VisitTime"] = visitTime;
  item["VisitEndTime"] = visitEndTime;
  item["SysID"] = kSysMonitorApi;
  Json::Value list(Json::objectValue);
  list["DataList"].append(item);
  Json::Value record(Json::objectValue);
  record["SysID"] = kSysMonitorApi;
  record["EventFlag"] = "M37_V01";
  record["EventData"] = WriteCompactJson(list);
  std::string reply;
  int code = SendRequest(address, WriteCompactJson(record), kVerbPost, reply);
  constexpr const char* kTag = "[SendLoginMegToBigDate]出错，错误信息为:";
  int result = ChangeRuleResult(code, reply, kTag);
  if (code == 0 && result == -1) LogQueued(2, kTag + reply);
  return result;
}

void ParseSchoolInfo(const std::string& reply, SchoolInfo& out) {
  std::string address;
  ParseJsonObject(reply, ParserTags("ParseZEPHVersionString", "ParseSchoolInfo"), ParserLog::kQueued,
                  [&](const Json::Value& root) {
                    if (root["StatusCode"].asInt() != 200) {
                      LogFile(3, "从基础平台获取学校信息失败!请求URL=%s\n",
                              (BaseAddress() + "BaseApi/SysMgr/Setting/GetSchoolsInfo?appid=" + SchoolDataAppId() +
                               "&access_token=")
                                  .c_str());
                      return;
                    }
                    const Json::Value& data = root["Data"];
                    for (Json::ArrayIndex i = 0; i < data.size(); ++i) {
                      const Json::Value& item = data[i];
                      out.SchoolID = ReadText(item, "SchoolID");
                      out.schoolName = ReadText(item, "schoolName");
                      out.schoolCode = ReadText(item, "schoolCode");
                      out.SchoolState = ReadInt(item, "SchoolState");
                      out.SchoolLevel = ReadInt(item, "SchoolLevel");
                      out.SchoolSessionType = ReadInt(item, "SchoolSessionType");
                    }
                  });
}

SchoolInfo GetSchoolinfo() {
  SchoolInfo school;
  std::string appId = SchoolDataAppId();
  std::string reply;
  int code = SendRequest(Query(BaseAddress() + "BaseApi/SysMgr/Setting/GetSchoolsInfo")
                             .Escaped("appid", appId)
                             .Escaped("access_token", CommonTools::ReversedMd5Hex(appId))
                             .str(),
                         "", kVerbGet, reply);
  if (ReadRuleOk(code, reply, "[GetSchoolinfo]出错，错误信息为：")) ParseSchoolInfo(reply, school);
  return school;
}

std::string ParseZEPHVersionString(const std::string& reply) {
  std::string version;
  if (ParseJsonObject(reply, "ParseZEPHVersionString", ParserLog::kQueued,
                      [&](const Json::Value& root) { version = ReadText(root, "Version"); }) != ParseResult::kOk) {
    return std::string();
  }
  return version;
}

std::string GetZEPHVersionInfo(std::string serviceAddress) {
  std::string reply;
  int code = SendRequest(serviceAddress + "api/Server/Version", "", kVerbGet, reply);
  if (!ReadRuleOk(code, reply, "[GetZEPHVersionInfo]出错，错误信息为：")) return std::string();
  return ParseZEPHVersionString(reply);
}
