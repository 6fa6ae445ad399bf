// Canteen staff: the monitoring API's employee list, the canteen platform's canteens and staff
// (reached through the monitoring API), the canteen platform's photo upload and photo files.
#include <algorithm>

#include "testing/fakeplatform/DemoSchool.h"
#include "testing/fakeplatform/SchoolJson.h"

namespace fakeplatform {

namespace {

using SchoolPtr = std::shared_ptr<DemoSchool>;

Json::Value EmployeeJson(const SchoolEmployee& e) {
  Json::Value v(Json::objectValue);
  v["strID"] = e.id;
  v["iCanteenID"] = e.canteenId;
  v["strName"] = e.name;
  v["iJob"] = e.job;
  v["strTel"] = e.tel;
  v["strIntroduction"] = e.intro;
  v["iAge"] = e.age;
  v["strCanteenName"] = e.canteenName;
  v["strAddress"] = e.address;
  v["iSex"] = e.sex;
  v["strPhoto"] = e.photo;
  return v;
}

bool EmployeeFromBody(const std::string& body, SchoolEmployee& e) {
  Json::Value v;
  if (!ParseBody(body, v) || v.size() != 12) return false;
  for (const char* k : {"strID", "strName", "strTel", "strIntroduction", "strCanteen", "strAddress", "strPhoto"}) {
    if (!v[k].isString()) return false;
  }
  for (const char* k : {"iCanteenID", "iJob", "iSex", "iAge", "iMark"}) {
    if (!v[k].isInt()) return false;
  }
  e.id = v["strID"].asString();
  e.canteenId = v["iCanteenID"].asInt();
  e.name = v["strName"].asString();
  e.job = v["iJob"].asInt();
  e.tel = v["strTel"].asString();
  e.intro = v["strIntroduction"].asString();
  e.age = v["iAge"].asInt();
  e.canteenName = v["strCanteen"].asString();  // stored under the reply's name
  e.address = v["strAddress"].asString();
  e.sex = v["iSex"].asInt();
  e.photo = v["strPhoto"].asString();
  e.mark = v["iMark"].asInt();
  return !e.id.empty();
}

// Body of a canteen-platform change: the canteen page's token must be a signed-in user's.
bool StaffBody(const DemoSchool& s, const std::string& body, Json::Value& v) {
  return ParseBody(body, v) && v["source"] == "M10" && v["token"].isString() && s.TokenValid(v["token"].asString());
}

bool StaffFields(const Json::Value& v, SchoolStaff& staff) {
  for (const char* k : {"userName", "photoPath", "remark", "phone", "address"}) {
    if (!v[k].isString()) return false;
  }
  if (!v["position"].isInt()) return false;
  staff.userName = v["userName"].asString();
  staff.photoPath = v["photoPath"].asString();
  staff.position = v["position"].asInt();
  staff.remark = v["remark"].asString();
  staff.phone = v["phone"].asString();
  staff.address = v["address"].asString();
  return !staff.userName.empty();
}

SchoolStaff* FindStaff(DemoSchool& s, const std::string& id, SchoolCanteen** canteen = nullptr) {
  for (SchoolCanteen& c : s.canteens) {
    for (SchoolStaff& staff : c.staffs) {
      if (staff.id == id) {
        if (canteen) *canteen = &c;
        return &staff;
      }
    }
  }
  return nullptr;
}

// The bytes of the "file" part of a multipart form; false when there is none.
bool MultipartFile(const Request& r, std::string& bytes, std::string& path) {
  std::string type = r.Header("Content-Type");
  std::size_t b = type.find("boundary=");
  if (type.rfind("multipart/form-data", 0) != 0 || b == std::string::npos) return false;
  std::string boundary = "--" + type.substr(b + 9);
  if (boundary.size() > 2 && boundary[2] == '"') boundary = "--" + boundary.substr(3, boundary.size() - 4);
  const std::string& body = r.body;
  bool found = false;
  std::size_t pos = body.find(boundary);
  while (pos != std::string::npos) {
    std::size_t headStart = pos + boundary.size() + 2;
    std::size_t headEnd = body.find("\r\n\r\n", headStart);
    if (headEnd == std::string::npos) break;
    std::size_t next = body.find("\r\n" + boundary, headEnd + 4);
    if (next == std::string::npos) break;
    std::string head = body.substr(headStart, headEnd - headStart);
    std::string content = body.substr(headEnd + 4, next - headEnd - 4);
    if (head.find("name=\"file\"") != std::string::npos) {
      bytes = content;
      found = true;
    } else if (head.find("name=\"path\"") != std::string::npos) {
      path = content;
    }
    pos = next + 2;
  }
  return found;
}

void ServePhoto(Server& server, const SchoolPtr& school, const std::string& path) {
  server.Route("GET", "/e54/" + path, [school, path](const Request&) {
    std::string bytes;
    int variant = -1;
    {
      std::lock_guard<std::mutex> lock(school->mutex);
      auto uploaded = school->photos.find(path);
      auto demo = school->demoPhotos.find(path);
      if (uploaded != school->photos.end()) {
        bytes = uploaded->second;
      } else if (demo != school->demoPhotos.end()) {
        variant = demo->second;
      } else {
        return Reply::Text("not found", 404);
      }
    }
    if (variant >= 0) bytes = DemoPhotoJpeg(variant);
    if (bytes.empty()) return Reply::Text("photo unavailable", 503);
    Reply reply;
    reply.body = bytes;
    reply.contentType = "image/jpeg";
    return reply;
  });
}

}  // namespace

void RegisterCanteenRoutes(Server& server, std::shared_ptr<DemoSchool> school) {
  server.Route("GET", "/m10/api/Employee/Get", [school](const Request& r) {
    if (r.Param("iMark") != "0") return JsonReply(Json::Value(Json::arrayValue));
    std::lock_guard<std::mutex> lock(school->mutex);
    Json::Value list(Json::arrayValue);
    for (const SchoolEmployee& e : school->employees) list.append(EmployeeJson(e));
    return JsonReply(list);
  });
  server.Route("GET", "/m10/api/Employee/GetbyID", [school](const Request& r) {
    std::string id = r.Param("strID");
    std::lock_guard<std::mutex> lock(school->mutex);
    for (const SchoolEmployee& e : school->employees) {
      if (e.id == id) return JsonReply(EmployeeJson(e));
    }
    return JsonReply(Json::Value(Json::objectValue));
  });
  auto change = [school](bool add) {
    return [school, add](const Request& r) {
      SchoolEmployee e;
      if (!EmployeeFromBody(r.body, e)) return Reply::Text("-1");
      std::lock_guard<std::mutex> lock(school->mutex);
      auto& list = school->employees;
      auto it = std::find_if(list.begin(), list.end(), [&](const SchoolEmployee& other) { return other.id == e.id; });
      if (add == (it != list.end())) return Reply::Text("-1");
      if (add) {
        list.push_back(e);
      } else {
        *it = e;
      }
      return NumberReply(1);
    };
  };
  server.Route("POST", "/m10/api/Employee/Add", change(true));
  server.Route("POST", "/m10/api/Employee/Update", change(false));
  server.Route("POST", "/m10/api/Employee/Delete", [school](const Request& r) {
    Json::Value v;
    if (!ParseBody(r.body, v) || !v["strID"].isString() || !v["iMark"].isInt()) return Reply::Text("-1");
    std::string id = v["strID"].asString();
    std::lock_guard<std::mutex> lock(school->mutex);
    auto& list = school->employees;
    auto it = std::find_if(list.begin(), list.end(), [&](const SchoolEmployee& e) { return e.id == id; });
    if (it == list.end()) return Reply::Text("0");
    list.erase(it);
    return NumberReply(1);
  });

  server.Route("GET", "/m10/api/GetEmployeeFromMealwise", [school](const Request&) {
    std::lock_guard<std::mutex> lock(school->mutex);
    Json::Value list(Json::arrayValue);
    for (const SchoolCanteen& c : school->canteens) {
      Json::Value v(Json::objectValue);
      v["relationType"] = c.relationType;
      v["canteenId"] = c.id;
      v["canteenName"] = c.name;
      v["address"] = c.address;
      v["userId"] = c.userId;
      v["manager"] = c.manager;
      v["phone"] = c.phone;
      v["introduction"] = c.introduction;
      v["images"] = Json::Value(Json::arrayValue);
      for (const std::string& image : c.images) v["images"].append(image);
      v["staffs"] = Json::Value(Json::arrayValue);
      for (const SchoolStaff& s : c.staffs) {
        Json::Value staff(Json::objectValue);
        staff["id"] = s.id;
        staff["canteenId"] = c.id;
        staff["userName"] = s.userName;
        staff["position"] = s.position;
        staff["phone"] = s.phone;
        staff["remark"] = s.remark;
        staff["address"] = s.address;
        staff["photoPath"] = s.photoPath;
        v["staffs"].append(staff);
      }
      list.append(v);
    }
    return JsonReply(list);
  });
  server.Route("POST", "/m10/api/AddEmployeetoMealwise", [school](const Request& r) {
    std::lock_guard<std::mutex> lock(school->mutex);
    Json::Value v;
    SchoolStaff staff;
    if (!StaffBody(*school, r.body, v) || !v["canteenId"].isInt() || !StaffFields(v, staff)) return Reply::Text("-1");
    for (SchoolCanteen& c : school->canteens) {
      if (c.id != v["canteenId"].asInt()) continue;
      int top = 3000;
      for (const SchoolCanteen& other : school->canteens) {
        for (const SchoolStaff& s : other.staffs) top = std::max(top, std::atoi(s.id.c_str()));
      }
      staff.id = std::to_string(top + 1);
      c.staffs.push_back(staff);
      return NumberReply(top + 1);
    }
    return Reply::Text("-1");
  });
  server.Route("POST", "/m10/api/EditEmployeetoMealwise", [school](const Request& r) {
    std::lock_guard<std::mutex> lock(school->mutex);
    Json::Value v;
    SchoolStaff fields;
    if (!StaffBody(*school, r.body, v) || !v["id"].isInt() || !StaffFields(v, fields)) return Reply::Text("-1");
    SchoolStaff* staff = FindStaff(*school, std::to_string(v["id"].asInt()));
    if (!staff) return Reply::Text("-1");
    fields.id = staff->id;
    *staff = fields;
    return NumberReply(1);
  });
  server.Route("POST", "/m10/api/DeleteEmployeefromMealwise", [school](const Request& r) {
    std::lock_guard<std::mutex> lock(school->mutex);
    Json::Value v;
    if (!StaffBody(*school, r.body, v) || !v["id"].isInt()) return Reply::Text("-1");
    SchoolCanteen* canteen = nullptr;
    SchoolStaff* staff = FindStaff(*school, std::to_string(v["id"].asInt()), &canteen);
    if (!staff) return Reply::Text("0");
    canteen->staffs.erase(canteen->staffs.begin() + (staff - canteen->staffs.data()));
    return NumberReply(1);
  });

  Server* srv = &server;
  server.Route("POST", "/e54/api/upload/image", [srv, school](const Request& r) {
    std::string bytes, kind;
    if (!MultipartFile(r, bytes, kind) || bytes.empty()) return Reply::Text("{\"data\":null}", 400);
    std::string path;
    {
      std::lock_guard<std::mutex> lock(school->mutex);
      path = "upload/" + (kind.empty() ? std::string("misc") : kind) + "/" +
             std::to_string(school->photos.size() + school->demoPhotos.size() + 1) + ".jpg";
      school->photos[path] = bytes;
    }
    ServePhoto(*srv, school, path);
    Json::Value v(Json::objectValue);
    v["data"]["filePath"] = path;
    v["data"]["fileName"] = path.substr(path.rfind('/') + 1);
    v["data"]["absolutePath"] = "/srv/mealwise/" + path;
    return JsonReply(v);
  });
  std::vector<std::string> paths;
  {
    std::lock_guard<std::mutex> lock(school->mutex);
    for (const auto& p : school->photos) paths.push_back(p.first);
    for (const auto& p : school->demoPhotos) paths.push_back(p.first);
  }
  for (const std::string& path : paths) ServePhoto(server, school, path);
}

}  // namespace fakeplatform
