#include "testing/fakeplatform/DemoSchool.h"

#include "testing/fakeplatform/Routes.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace fakeplatform {

namespace {

SchoolCamera Cam(int id, int area, const char* name, const char* ip, int port, int brand, int module, int floor,
                 const char* position, std::vector<int> servers = {1, 2}) {
  SchoolCamera c;
  c.id = id;
  c.areaId = area;
  c.name = name;
  c.ip = ip;
  c.port = port;
  c.account = "admin";
  c.pwd = "Demo@" + std::to_string(1000 + id);
  c.brand = brand;
  c.module = module;
  c.floor = floor;
  c.position = position;
  c.streamServers = std::move(servers);
  return c;
}

}  // namespace

DemoSchool::DemoSchool() {
  areas = {
      {1, "一号食堂", 4, 2, "1-104"},  {2, "二号食堂", 4, 1, "1-104"}, {3, "教学楼A", 1, 5, "1-101"},
      {4, "教学楼B", 1, 4, "1-101"},   {5, "操场", 1, 1, "1-102"},     {6, "校门", 1, 1, "1-103"},
      {7, "行政楼", 1, 3, "1-105"},
  };
  streamServers = {{1, 9, "127.0.0.1", 1935}, {2, 5, "127.0.0.1", 1936}, {3, 66, "127.0.0.1", 8088}};
  cameras = {
      Cam(101, 1, "一食堂后厨", "127.20.1.11", 554, 3, 4, 1, "后厨北墙"),
      Cam(102, 1, "一食堂备餐间", "127.20.1.12", 554, 3, 4, 1, "备餐间门口"),
      Cam(103, 1, "一食堂售卖口", "127.20.1.13", 8000, 2, 4, 1, "售卖窗口上方"),
      Cam(104, 1, "一食堂就餐区", "127.20.1.14", 37777, 1, 4, 2, "二楼大厅"),
      Cam(105, 1, "一食堂仓库", "127.20.1.15", 554, 4, 4, 1, "仓库入口"),
      Cam(106, 1, "一食堂洗消间", "127.20.1.16", 554, 5, 4, 1, "洗消池"),
      // On loopback: the demo's fake camera answers its steering (the panel's port 3000).
      Cam(201, 2, "二食堂后厨", "127.0.0.1", 554, 3, 4, 1, "灶台"),
      Cam(202, 2, "二食堂面点间", "127.20.2.12", 8000, 2, 4, 1, "面点台"),
      Cam(203, 2, "二食堂就餐区", "127.20.2.13", 37777, 1, 4, 1, "大厅中央"),
      Cam(204, 2, "二食堂留样柜", "127.20.2.14", 554, 3, 4, 1, "留样柜"),
      Cam(301, 3, "A301教室前", "127.20.3.11", 554, 3, 1, 3, "讲台上方"),
      Cam(302, 3, "A301教室后", "127.20.3.12", 554, 3, 1, 3, "后墙"),
      Cam(303, 3, "A302教室前", "127.20.3.13", 8000, 2, 1, 3, "讲台上方"),
      Cam(304, 3, "A楼走廊", "127.20.3.14", 37777, 1, 1, 2, "二楼走廊"),
      Cam(401, 4, "B201教室", "127.20.4.11", 554, 4, 1, 2, "讲台上方"),
      Cam(402, 4, "B楼梯口", "127.20.4.12", 8000, 2, 1, 1, "一楼楼梯"),
      Cam(403, 4, "B楼机房", "127.20.4.13", 554, 5, 1, 4, "机房门口"),
      Cam(501, 5, "操场东", "127.20.5.11", 8000, 2, 1, 1, "东侧看台"),
      Cam(502, 5, "操场西", "127.20.5.12", 37777, 1, 1, 1, "西侧旗杆"),
      Cam(601, 6, "校门入口", "127.20.6.11", 554, 3, 1, 1, "门卫室", {1}),
      Cam(602, 6, "校门出口", "127.20.6.12", 8000, 2, 1, 1, "出口道闸", {2}),
      Cam(701, 7, "行政楼大厅", "127.20.7.11", 554, 4, 1, 1, "大厅", {}),
      Cam(702, 7, "档案室", "127.20.7.12", 37777, 1, 1, 3, "档案室门口"),
      Cam(703, 7, "会议室", "127.20.7.13", 554, 5, 1, 2, "会议室"),
  };
  plans = {
      {1, "食堂巡查", 1, 30, 2, 4, {{"101", "一食堂后厨", 10}, {"102", "一食堂备餐间", 10}, {"201", "二食堂后厨", 10}}},
      {2, "就餐高峰", 1, 20, 3, 4, {{"104", "一食堂就餐区", 10}, {"203", "二食堂就餐区", 10}}},
      {3, "空计划", 1, 15, 2, 4, {}},
      // Groups hold classrooms of the classroom service, not cameras.
      {4, "教室巡视组", 3, 0, 2, 4, {{"201", "计算机教室", 1}, {"301", "三年一班", 1}}},
      {5, "教学巡课", 1, 60, 2, 1, {{"301", "A301教室前", 10}, {"303", "A302教室前", 10}, {"401", "B201教室", 10}}},
      {6, "校园安全组", 3, 0, 2, 1, {{"302", "三年二班", 1}, {"303", "阅览室", 1}}},
  };
  logs = {{1, 4, "张校长", "10.20.0.5", "2024-01-05 08:00:00", "登陆馔府"},
          {2, 4, "张校长", "10.20.0.5", "2024-01-05 08:05:12", "添加监视计划,名字-食堂巡查,计划ID-1"},
          {3, 1, "李老师", "10.20.0.6", "2024-01-05 09:10:00", "登陆馔府"}};
  recordingServers = {{1, 0x42, "录播服务器", "127.0.0.1", 8088, "教学楼录播", 1, {"301", "302", "303"}},
                      {2, 0x09, "食堂直播服务器", "127.0.0.1", 1935, "1080P", 4, {"101", "102", "103", "104"}},
                      {3, 0x05, "食堂标清服务器", "127.0.0.1", 1936, "480P", 4, {"201", "202", "999"}}};
  hosts = {
      {"DS-7608NI-K2-001", "一食堂海康录像机", "127.20.1.200", 8000, "admin", "Hik@2024", 33, 8, 1, 2, 4, "一楼弱电间"},
      {"DS-7616NI-K2-002", "教学楼海康录像机", "127.20.3.200", 8000, "admin", "Hik@2025", 33, 16, 3, 2, 1, ""},
      {"DH-NVR4108-003", "二食堂大华录像机", "127.20.2.200", 37777, "admin", "Dh@2024", 1, 8, 2, 3, 4, ""},
      {"DH-NVR4216-004", "校门大华录像机", "127.20.6.200", 37777, "admin", "Dh@2025", 1, 16, 6, 3, 1, "门卫室"},
      {"1", "录播服务器", "127.0.0.1", 8088, "", "", 0, 0, 3, 1, 1, "平台录播"},
  };
  fences = {
      {1, 501, {"08:00-18:00", "08:00-18:00", "08:00-18:00", "08:00-18:00", "08:00-18:00", "", ""}, 1,
       {{"u1001", "张校长"}, {"u1002", "王保卫"}}, "S1"},
      {2, 601, {"00:00-23:59", "00:00-23:59", "00:00-23:59", "00:00-23:59", "00:00-23:59", "00:00-23:59", "00:00-23:59"},
       1, {{"u1002", "王保卫"}}, "S1"},
      {3, 105, {"", "", "", "", "", "", ""}, 0, {}, "S2"},
  };
  // The management centre's buildings: the areas above mirror them (id, name, floors, and the
  // type "flag-buildingType"), so bringing the areas in line with them changes nothing.
  buildings = {{1, "一号食堂", 1, "104", 2, "刘主任", "13800000001"}, {2, "二号食堂", 1, "104", 1, "孙经理", "13800000004"},
               {3, "教学楼A", 1, "101", 5, "陈主任", "13800000002"},  {4, "教学楼B", 1, "101", 4, "赵主任", "13800000003"},
               {5, "操场", 1, "102", 1, "王保卫", "13800000005"},     {6, "校门", 1, "103", 1, "王保卫", "13800000005"},
               {7, "行政楼", 1, "105", 3, "张校长", "13800000006"}};
  classBuildings = {
      {2,
       "教学楼A",
       {{301, "三年一班", "127.0.0.1",
         {{"301", "A301教室前", 1, "127.20.3.11", 554, "admin", "Demo@1301"},
          {"302", "A301教室后", 1, "127.20.3.12", 554, "admin", "Demo@1302"}}},
        {302, "三年二班", "127.0.0.1", {{"303", "A302教室前", 1, "127.20.3.13", 554, "admin", "Demo@1303"}}},
        {303, "阅览室", "", {}}}},
      {3, "教学楼B", {{201, "计算机教室", "127.0.0.1", {{"401", "B201教室", 2, "127.20.4.11", 554, "admin", "Demo@1401"}}}}},
  };
  canteens = {
      {1, 1, "一号食堂", "学校东区", "u1001", "刘主任", "13800000001", "主食堂，供应早中晚三餐",
       {"upload/canteen/1.jpg"},
       {{"3001", "王师傅", 1, "13900000001", "厨师长", "东区宿舍", "upload/staff/3001.jpg"},
        {"3002", "李阿姨", 3, "13900000002", "面点", "西区宿舍", "upload/staff/3002.jpg"},
        {"3003", "赵师傅", 2, "13900000003", "采购", "校外", "upload/staff/3003.jpg"}}},
      {1, 2, "二号食堂", "学校西区", "u1003", "孙经理", "13800000004", "风味餐厅",
       {},
       {{"3101", "钱师傅", 1, "13900000011", "厨师", "西区宿舍", "upload/staff/3101.jpg"},
        {"3102", "周阿姨", 5, "13900000012", "保洁", "校外", ""}}},
  };
  // The monitoring API's list: one staff out of date, one staff missing, one left over.
  employees = {
      {"3001", 1, "王师傅", 1, "13900000001", "厨师长", 45, "一号食堂", "东区宿舍", 1, "upload/staff/3001.jpg", 0},
      {"3002", 1, "李阿姨", 3, "13900000000", "旧的介绍", 50, "一号食堂", "西区宿舍", 2, "upload/staff/3002.jpg", 0},
      {"3101", 2, "钱师傅", 1, "13900000011", "厨师", 38, "二号食堂", "西区宿舍", 1, "upload/staff/3101.jpg", 0},
      {"2999", 2, "已离职", 4, "13900000099", "", 60, "二号食堂", "", 1, "", 0},
  };
  identities = {{"IC1001", {"IC1001", "学校管理员", "/icons/IC1001.png", 1}},
                {"IC0009", {"IC0009", "食堂管理员", "/icons/IC0009.png", 0}},
                {"IC0002", {"IC0002", "教师", "/icons/IC0002.png", 1}}};
  users = {{"admin01", "张校长", "tk-admin01-7f3a9c", {"IC1001"}, {"M10002", "M10004"}},
           {"canteen01", "刘主任", "tk-canteen01-5b2e81", {"IC0009"}, {"M10004"}},
           {"teacher01", "李老师", "tk-teacher01-c4d0e2", {"IC0002"}, {"M10002"}},
           {"guest01", "访客", "tk-guest01-000000", {}, {}}};
  int variant = 0;
  for (const SchoolCanteen& canteen : canteens) {
    for (const std::string& image : canteen.images) demoPhotos[image] = variant++ % 4;
    for (const SchoolStaff& staff : canteen.staffs) {
      if (!staff.photoPath.empty()) demoPhotos[staff.photoPath] = variant++ % 4;
    }
  }
  subSystems = {{"M10", "m10/"}, {"D63", "d63/"}, {"E00", "e00/"}, {"E01", "e01/"},
                {"E54", "e54/"}, {"850", "dc/"},  {"M20", "m20/"}};
}

const SchoolArea* DemoSchool::Area(int id) const {
  for (const SchoolArea& a : areas) {
    if (a.id == id) return &a;
  }
  return nullptr;
}

SchoolCamera* DemoSchool::Camera(int id) {
  for (SchoolCamera& c : cameras) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

SchoolPlan* DemoSchool::Plan(int id) {
  for (SchoolPlan& p : plans) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

const SchoolUser* DemoSchool::UserByToken(const std::string& token) const {
  if (token.empty()) return nullptr;
  for (const SchoolUser& u : users) {
    if (u.token == token) return &u;
  }
  return nullptr;
}

bool DemoSchool::TokenValid(const std::string& token) const { return UserByToken(token) != nullptr; }

int DemoSchool::NextId(int floor) const {
  int top = floor;
  for (const SchoolArea& a : areas) top = std::max(top, a.id);
  for (const SchoolCamera& c : cameras) top = std::max(top, c.id);
  for (const SchoolPlan& p : plans) top = std::max(top, p.id);
  for (const SchoolRecordingServer& s : recordingServers) top = std::max(top, s.id);
  return top + 1;
}

std::vector<std::pair<std::string, std::vector<DemoSchool::Recording>>> DemoSchool::RecordingsOf(
    const std::string& day) const {
  std::vector<std::pair<std::string, std::vector<Recording>>> result;
  int y = 0, m = 0, d = 0;
  if (std::sscanf(day.c_str(), "%4d-%2d-%2d", &y, &m, &d) != 3 || m < 1 || m > 12 || d < 1 || d > 31) return result;
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = m - 1;
  t.tm_mday = d;
  t.tm_hour = 12;
  std::time_t when = timegm(&t);
  std::tm norm{};
  gmtime_r(&when, &norm);
  if (norm.tm_wday == 0 || norm.tm_wday == 6) return result;  // no lessons at the weekend
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04d%02d%02d", y, m, d);
  const char* teachers[][2] = {{"t2001", "陈老师"}, {"t2002", "林老师"}, {"t2003", "黄老师"}};
  int n = 0;
  for (const SchoolClassBuilding& b : classBuildings) {
    for (const SchoolRoom& room : b.rooms) {
      if (room.cameras.empty()) continue;
      const SchoolRoomCamera& cam = room.cameras.front();
      std::vector<Recording> list;
      for (int lesson = 1; lesson <= 2; ++lesson, ++n) {
        Recording r;
        r.resId = std::string(digits) + "-" + cam.id + "-" + std::to_string(lesson);
        // Lessons of 45 minutes from 08:00 and 09:00, as the recording server names them.
        r.name = room.name + "第" + std::to_string(lesson) + "节(0" + std::to_string(7 + lesson) + "-00~0" +
                 std::to_string(7 + lesson) + "-45)";
        r.teacherId = teachers[n % 3][0];
        r.teacherName = teachers[n % 3][1];
        std::string file = "/vod/" + std::string(digits) + "/" + r.resId + ".mp4";
        r.ftpUrl = "ftp://127.0.0.1:2121" + file + "$vod$VodDemo2024";
        r.httpPath = mediaPath + "?res=" + r.resId;
        char created[32];
        std::snprintf(created, sizeof created, "%04d-%02d-%02d %02d:00:00", y, m, d, 7 + lesson);
        r.created = created;
        list.push_back(r);
      }
      int areaId = 0;
      for (const SchoolCamera& c : cameras) {
        if (std::to_string(c.id) == cam.id) areaId = c.areaId;
      }
      result.emplace_back(std::to_string(areaId) + "-" + cam.id, list);
    }
  }
  return result;
}

void RegisterSchoolRoutes(Server& server, std::shared_ptr<DemoSchool> school) {
  RegisterMonitorApiRoutes(server, school);
  RegisterBasePlatformRoutes(server, school);
  RegisterCanteenRoutes(server, school);
  RegisterClassroomRoutes(server, school);
}

void RegisterDemoSchoolRoutes(Server& server) { RegisterSchoolRoutes(server, std::make_shared<DemoSchool>()); }

}  // namespace fakeplatform
