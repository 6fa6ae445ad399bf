// The base platform: sub-system discovery, the token check, identities, the school's data, the
// data centre's usage records and every sub-system's version.
#include "CommonTools/Hash.h"
#include "testing/fakeplatform/DemoSchool.h"
#include "testing/fakeplatform/LoginService.h"
#include "testing/fakeplatform/SchoolJson.h"

namespace fakeplatform {

namespace {

using SchoolPtr = std::shared_ptr<DemoSchool>;

const char* SubSystemName(const std::string& id) {
  static const std::map<std::string, const char*> names = {
      {"M10", "视频监控"}, {"D63", "直播录播服务"}, {"E00", "教室管理"}, {"E01", "管理中心"},
      {"E54", "智慧食堂"}, {"850", "大数据中心"},   {"M20", "广播系统"}};
  auto it = names.find(id);
  return it == names.end() ? "" : it->second;
}

// The discovery's XML: the id, the name, the address for use from outside in the platform's
// encoding (Base64 of the address text) and the plain address. An unknown id, or a wrong
// access code, gives a root without them.
Reply DiscoveryReply(const Server* server, const DemoSchool& school, const std::string& sysID, bool known) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ArrayOfString xmlns=\"http://tempuri.org/\">";
  auto it = school.subSystems.find(sysID);
  if (known && it != school.subSystems.end()) {
    std::string address = server->BaseUrl() + it->second;
    std::string encoded;
    CommonTools::Base64Encode(encoded, address);
    xml += "<string>" + sysID + "</string><string>" + SubSystemName(sysID) + "</string><string>" + encoded +
           "</string><string>" + address + "</string>";
  }
  xml += "</ArrayOfString>";
  return Reply::Xml(xml);
}

Json::Value IdentityJson(const SchoolIdentity& id) {
  Json::Value v(Json::objectValue);
  v["IdentityCode"] = id.code;
  v["IdentityName"] = id.name;
  v["IconUrl"] = id.icon;
  v["IsPreset"] = id.preset;
  return v;
}

Reply IdentityReply(int status, const std::string& msg, const Json::Value& data) {
  Json::Value v(Json::objectValue);
  v["StatusCode"] = status;
  v["Msg"] = msg;
  v["Data"] = data;
  return JsonReply(v);
}

// The token of an "Authorization: X-Token=<token>" header.
std::string HeaderToken(const Request& r) {
  std::string auth = r.Header("Authorization");
  const std::string prefix = "X-Token=";
  return auth.compare(0, prefix.size(), prefix) == 0 ? auth.substr(prefix.size()) : std::string();
}

std::vector<std::string> SplitComma(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!item.empty()) out.push_back(item);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

}  // namespace

void RegisterBasePlatformRoutes(Server& server, std::shared_ptr<DemoSchool> school) {
  Server* srv = &server;
  server.Route("GET", "/Base/WS/Service_Basic.asmx/WS_G_GetSubSystemInnerServerInfo", [srv, school](const Request& r) {
    std::string sysID = r.Param("sysID");
    std::lock_guard<std::mutex> lock(school->mutex);
    return DiscoveryReply(srv, *school, sysID, r.Param("secCode") == CommonTools::ReversedMd5Hex(sysID));
  });
  server.Route("GET", "/Base/WS/Service_Basic.asmx/WS_G_GetSubSystemServerInfo", [srv, school](const Request& r) {
    std::lock_guard<std::mutex> lock(school->mutex);
    return DiscoveryReply(srv, *school, r.Param("sysID"), true);
  });

  // The platform's own token check shares its path with the login service, which serves it
  // (routes_login.cpp): only requests without "DataType" come here.
  auto login = std::make_shared<LoginService>(school);
  if (server.options().examLoginLayout) login->SetLayout(LoginService::Layout::kExam);
  RegisterLoginRoutes(server, login, [school](const Request& r) {
    if (r.Param("method") != "TokenCheck") return Reply::Text("unknown method", 400);
    std::lock_guard<std::mutex> lock(school->mutex);
    Json::Value v(Json::objectValue);
    v["error"] = r.Param("params") == "M10" ? "0" : "2";
    v["data"]["result"] = school->TokenValid(r.Param("token"));
    return JsonReply(v);
  });

  server.Route("GET", "/UserMgr/PowerMgr/GetIdentityTypeByUserID", [school](const Request& r) {
    std::lock_guard<std::mutex> lock(school->mutex);
    const SchoolUser* user = school->UserByToken(HeaderToken(r));
    if (!user || user->id != r.Param("UserID")) return IdentityReply(401, "用户身份验证失败", Json::Value(Json::arrayValue));
    std::string module = r.Param("ModuleID");
    Json::Value data(Json::arrayValue);
    if (module.empty() || user->modules.count(module)) {
      for (const std::string& code : user->identities) {
        auto it = school->identities.find(code);
        if (it != school->identities.end()) data.append(IdentityJson(it->second));
      }
    }
    return IdentityReply(200, "成功", data);
  });
  server.Route("GET", "/UserMgr/PowerMgr/GetIdentityTypeByCode", [school](const Request& r) {
    std::lock_guard<std::mutex> lock(school->mutex);
    if (!school->TokenValid(HeaderToken(r))) return IdentityReply(401, "用户身份验证失败", Json::Value(Json::arrayValue));
    if (r.Param("SchoolID") != school->schoolId) return IdentityReply(404, "学校不存在", Json::Value(Json::arrayValue));
    Json::Value data(Json::arrayValue);
    for (const std::string& code : SplitComma(r.Param("IdentityCodes"))) {
      auto it = school->identities.find(code);
      if (it != school->identities.end()) data.append(IdentityJson(it->second));
    }
    return IdentityReply(200, "成功", data);
  });

  server.Route("GET", "/BaseApi/SysMgr/Setting/GetSchoolsInfo", [school](const Request& r) {
    std::string appid = r.Param("appid");
    Json::Value v(Json::objectValue);
    if (appid.empty() || r.Param("access_token") != CommonTools::ReversedMd5Hex(appid)) {
      v["StatusCode"] = 401;
      v["Msg"] = "access_token无效";
      return JsonReply(v);
    }
    std::lock_guard<std::mutex> lock(school->mutex);
    v["StatusCode"] = 200;
    v["Msg"] = "成功";
    Json::Value item(Json::objectValue);
    item["SchoolID"] = school->schoolId;
    item["schoolName"] = school->schoolName;
    item["schoolCode"] = school->schoolCode;
    item["SchoolState"] = 1;
    item["SchoolLevel"] = 2;
    item["SchoolSessionType"] = 3;
    v["Data"].append(item);
    return JsonReply(v);
  });

  server.Route("POST", "/dc/api/v1/DataCol/DataDeliver", [school](const Request& r) {
    Json::Value record, inner;
    if (!ParseBody(r.body, record) || record["SysID"] != "M10" || record["EventFlag"] != "M37_V01" ||
        !record["EventData"].isString() || !ParseBody(record["EventData"].asString(), inner) ||
        !inner["DataList"].isArray() || inner["DataList"].size() != 1) {
      return Reply::Text("-1");
    }
    std::lock_guard<std::mutex> lock(school->mutex);
    school->usageRecords.push_back({r.body, record["EventData"].asString()});
    return NumberReply(1);
  });

  std::map<std::string, std::string> folders;
  {
    std::lock_guard<std::mutex> lock(school->mutex);
    folders = school->subSystems;
  }
  for (const auto& entry : folders) {
    std::string version = entry.first == "E00" ? "5.2.0" : "3.1.4";
    server.Route("GET", "/" + entry.second + "api/Server/Version", [version](const Request&) {
      Json::Value v(Json::objectValue);
      v["Version"] = version;
      return JsonReply(v);
    });
  }
}

}  // namespace fakeplatform
