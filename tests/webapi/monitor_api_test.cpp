// The monitoring web API's calls against the fake platform's demo school.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include <json/json.h>

#include "tests/webapi/PlatformFixture.h"
#include "webapi/PlatformApi.h"

using fakeplatform::Failure;

namespace {

// Waits (at most 10 s) for a condition another thread brings about.
bool WaitUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
  return done();
}

bool HasPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const std::string& l : lines) {
    if (l.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

}  // namespace

using LogsAndPlans = PlatformTest;

TEST_F(LogsAndPlans, LogAddSendsSortedCompactJsonAndLogGetReadsItBack) {
  EXPECT_GT(CPlatformApi().Log_Add(4, "张三", "10.1.2.3", "2024-01-05 08:00:00", "添加区域-一号食堂"), 0);
  auto sent = Sent("POST", "/m10/api/Log/Add");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body,
            "{\"iMark\":4,\"strEvent\":\"添加区域-一号食堂\",\"strIP\":\"10.1.2.3\",\"strTime\":\"2024-01-05 08:00:00\","
            "\"strUserName\":\"张三\"}\n");
  EXPECT_EQ(sent[0].Header("Content-Type"), "application/json");

  OperationLog record;
  record.iMark = 4;
  EXPECT_GT(CPlatformApi().Log_Add(record), 0) << "empty texts still go out";
  EXPECT_EQ(Sent("POST", "/m10/api/Log/Add")[1].body,
            "{\"iMark\":4,\"strEvent\":\"\",\"strIP\":\"\",\"strTime\":\"\",\"strUserName\":\"\"}\n");

  std::list<OperationLog> entries = CPlatformApi().Log_Get(4);
  ASSERT_GE(entries.size(), 4u);
  EXPECT_EQ(entries.front().strEvent, "登陆馔府");
  auto mine = std::next(entries.begin(), entries.size() - 2);
  EXPECT_EQ(mine->strUserName, "张三");
  EXPECT_EQ(mine->strEvent, "添加区域-一号食堂");
  EXPECT_EQ(Sent("GET", "/m10/api/Log/Get")[0].rawQuery, "iMark=4");
  EXPECT_TRUE(logs->lines().empty());
}

TEST_F(LogsAndPlans, OperationLogCarriesSessionUserAndModule) {
  Session().StartModule = 1;
  SendOperationLog("登陆馔府");
  auto sent = Sent("POST", "/m10/api/Log/Add");
  ASSERT_EQ(sent.size(), 1u);
  Json::Value body;
  ASSERT_TRUE(Json::Reader().parse(sent[0].body, body));
  EXPECT_EQ(body["iMark"].asInt(), 1);
  EXPECT_EQ(body["strUserName"].asString(), "张校长");
  EXPECT_EQ(body["strTime"].asString().size(), 19u);
  EXPECT_EQ(body["strEvent"].asString(), "登陆馔府");
}

TEST_F(LogsAndPlans, PlansAreReadWithTheirCamerasAndFilteredByArea) {
  std::list<MonitorPlan> plans = CPlatformApi().Plan_Get();
  ASSERT_EQ(plans.size(), 4u);  // the canteen module's four
  for (const MonitorPlan& p : plans) EXPECT_EQ(p.cameraState, 1) << p.Name;
  // One request for the plans, then one per plan for its cameras.
  EXPECT_EQ(SentLines(), (std::vector<std::string>{"GET /m10/api/Plan/Get", "GET /m10/api/PlanCam/Get",
                                                   "GET /m10/api/PlanCam/Get", "GET /m10/api/PlanCam/Get",
                                                   "GET /m10/api/PlanCam/Get"}));
  EXPECT_EQ(Sent("GET", "/m10/api/Plan/Get")[0].rawQuery, "Module=4");

  // The user may view area 2 only: plan 1 (areas 1, 1, 2) is partly viewable, plan 2 likewise,
  // the empty plan stays; the group's classrooms lie in areas 4 and 3.
  Session().AllAreas = 0;
  Session().Areas.Assign({{2, 1}});
  server.ClearJournal();
  plans = CPlatformApi().Plan_Get();
  std::map<int, int> state;
  for (const MonitorPlan& p : plans) state[p.ID] = p.cameraState;
  EXPECT_EQ(state, (std::map<int, int>{{1, 0}, {2, 0}, {3, 1}}));
  Session().Areas.Assign({{3, 1}});
  plans = CPlatformApi().Plan_Get();
  ASSERT_EQ(plans.size(), 2u) << "plans none of whose cameras may be viewed are left out";
  EXPECT_EQ(plans.front().Name, "空计划");
  EXPECT_EQ(plans.back().cameraState, 0);

  std::list<PlanCamera> cams;
  Session().Areas.Assign({{1, 1}});
  EXPECT_EQ(CPlatformApi().PlanCam_Get(1, cams), 4);
  EXPECT_EQ(cams.size(), 2u);
  cams.clear();
  Session().AllAreas = 1;
  EXPECT_EQ(CPlatformApi().PlanCam_Get(1, cams), 3);
  EXPECT_EQ(cams.front().CamName, "一食堂后厨");
  cams.clear();
  EXPECT_EQ(CPlatformApi().PlanCam_Get(3, cams), 1);
}

TEST_F(LogsAndPlans, PlanGetByTypeAsksOnlyForThatTypesCameras) {
  std::list<MonitorPlan> groups = CPlatformApi().Plan_GetByType(3);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups.front().Name, "教室巡视组");
  EXPECT_EQ(Sent("GET", "/m10/api/PlanCam/Get").size(), 1u);
  server.ClearJournal();
  EXPECT_TRUE(CPlatformApi().Plan_GetByType(7).empty());
  EXPECT_TRUE(Sent("GET", "/m10/api/PlanCam/Get").empty());
}

TEST_F(LogsAndPlans, PlanChangesEncodeNamesAndSendOperationLogs) {
  int id = CPlatformApi().Plan_Add("A&B 巡查=1", 1, 30, 3);
  ASSERT_GT(id, 0);
  auto add = Sent("GET", "/m10/api/Plan/Add");
  ASSERT_EQ(add.size(), 1u);
  EXPECT_EQ(add[0].rawQuery, "name=A%26B%20巡查%3D1&type=1&duration=30&spliteCounts=3&Module=4");
  EXPECT_EQ(add[0].Param("name"), "A&B 巡查=1");
  EXPECT_EQ(CPlatformApi().Plan_Add("A&B 巡查=1", 1, 30, 3), -1) << "a duplicate name";

  EXPECT_EQ(CPlatformApi().Plan_Update(id, "新名字", 20, 2), 1);
  EXPECT_EQ(Sent("GET", "/m10/api/Plan/Update")[0].rawQuery,
            "iplanID=" + std::to_string(id) + "&name=新名字&duration=20&spliteCounts=2");

  std::vector<std::string> events;
  for (const auto& r : Sent("POST", "/m10/api/Log/Add")) {
    Json::Value v;
    Json::Reader().parse(r.body, v);
    events.push_back(v["strEvent"].asString());
  }
  ASSERT_EQ(events.size(), 2u) << "no log for the refused add";
  EXPECT_EQ(events[0], "添加监视计划,名字-A&B 巡查=1,计划ID-" + std::to_string(id));
  EXPECT_EQ(events[1], "编辑监视计划,名字-新名字,计划ID-1");

  std::list<PlanCamera> none;
  EXPECT_EQ(CPlatformApi().PlanCam_Update(id, "新名字", 20, "101,一食堂后厨|103,售卖口&1|", 2), 1);
  EXPECT_EQ(Sent("GET", "/m10/api/PlanCam/Update")[0].Param("camInfo"), "101,一食堂后厨|103,售卖口&1|");
  std::list<PlanCamera> cams;
  EXPECT_EQ(CPlatformApi().PlanCam_Get(id, cams), 3);
  ASSERT_EQ(cams.size(), 2u);
  EXPECT_EQ(cams.back().CamName, "售卖口&1");
  EXPECT_EQ(CPlatformApi().PlanCam_Update(id, "食堂巡查", 20, "", 2), -1) << "another plan's name";

  server.ClearJournal();
  EXPECT_EQ(CPlatformApi().Plan_Del(id), 0);
  EXPECT_EQ(CPlatformApi().Plan_Del(id), -1) << "already gone: the platform refuses";
  // A deletion's log follows the deletion (on the log's own worker), and a refused deletion has
  // none.
  const std::vector<std::string> lines = SentLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "GET /m10/api/Plan/Del");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "POST /m10/api/Log/Add"), 1);
  EXPECT_EQ(LoggedEvents(), std::vector<std::string>{"删除监视计划,ID-" + std::to_string(id)});
}

// A platform that holds its answers: the caller of an operation log goes on at once, the logs
// go out in the order they were written, and a flush waits only its bound.
TEST_F(LogsAndPlans, OperationLogsLeaveTheCallerAndKeepTheirOrder) {
  server.Fail("POST", "/m10/api/Log/Add", Failure::kHeld);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  for (const char* event : {"一", "二", "三"}) EXPECT_TRUE(SendOperationLog(event));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  std::printf("the writer was held %lld ms\n", static_cast<long long>(ms));
  EXPECT_LT(ms, 250);
  EXPECT_FALSE(FlushOperationLogs(50)) << "the first log is still held";
  // One by one: the second goes out only after the first was answered.
  for (size_t n = 1; n <= 3; ++n) {
    ASSERT_TRUE(WaitUntil([&] { return server.Requests("POST", "/m10/api/Log/Add").size() >= n; }));
    EXPECT_EQ(server.Requests("POST", "/m10/api/Log/Add").size(), n);
    server.ReleaseHeld();
  }
  EXPECT_TRUE(FlushOperationLogs(10000));
  EXPECT_EQ(LoggedEvents(), (std::vector<std::string>{"一", "二", "三"}));
}

TEST_F(LogsAndPlans, UnreachablePlatformForPlanCalls) {
  MakeApiUnreachable();
  std::list<PlanCamera> cams;
  EXPECT_TRUE(CPlatformApi().Plan_Get().empty());
  EXPECT_EQ(CPlatformApi().Plan_Add("x", 1, 1, 1), -1);
  EXPECT_EQ(CPlatformApi().Plan_Update(1, "x", 1, 1), -1);
  EXPECT_EQ(CPlatformApi().Plan_Del(1), 2);
  EXPECT_EQ(CPlatformApi().PlanCam_Get(1, cams), 0);
  EXPECT_EQ(CPlatformApi().PlanCam_Update(1, "x", 1, "", 1), 0) << "never taken for saved, nor for a duplicate name";
  EXPECT_EQ(CPlatformApi().Log_Add(4, "u", "ip", "t", "e"), -1) << "a log that did not arrive is no success";
  std::vector<std::string> lines = logs->queued();
  EXPECT_TRUE(HasPrefix(lines, "[Plan_Get出错，错误码:]2"));
  EXPECT_TRUE(HasPrefix(lines, "[Plan_Add出错，错误码:]2"));
  EXPECT_TRUE(HasPrefix(lines, "[PlanCam_Update出错，错误信息为：]connect"));
  EXPECT_TRUE(HasPrefix(lines, "[VideoAdd]出错，错误信息为:connect"));
}

using Cameras = PlatformTest;

TEST_F(Cameras, AllCamerasByStartModuleAndLoginMode) {
  auto names = [](const std::list<AreaCameras>& areas) {
    std::vector<std::string> out;
    for (const AreaCameras& a : areas) out.push_back(a.AreaName);
    return out;
  };
  std::list<AreaCameras> canteen = CPlatformApi().GetAllCameras();
  EXPECT_EQ(names(canteen), (std::vector<std::string>{"一号食堂", "二号食堂"}));
  ASSERT_EQ(canteen.front().Cameras.size(), 6u);
  const AreaCamera& first = canteen.front().Cameras.front();
  EXPECT_EQ(first.ID, "101");
  EXPECT_EQ(first.AreaID, 1);
  EXPECT_EQ(first.Pwd, "Demo@1101");
  ASSERT_EQ(first.Servers.size(), 2u);
  EXPECT_EQ(first.Servers.front().Type, 9);
  EXPECT_EQ(canteen.front().Floor, 2);

  Session().StartModule = 1;
  EXPECT_EQ(CPlatformApi().GetAllCameras().size(), 7u);
  Session().LoginMode = 3;
  EXPECT_EQ(names(CPlatformApi().GetAllCameras()),
            (std::vector<std::string>{"教学楼A", "教学楼B", "操场", "校门", "行政楼"}));
  Session().StartModule = 2;
  EXPECT_TRUE(CPlatformApi().GetAllCameras().empty());
  Session().StartModule = 1;
  Session().AllAreas = 0;
  Session().Areas.Assign({{5, 1}, {1, 1}});
  EXPECT_EQ(names(CPlatformApi().GetAllCameras()), (std::vector<std::string>{"操场"}));
}

TEST_F(Cameras, LookUpsByIdAndAddress) {
  CameraInfo cam = CPlatformApi().GetCamerasByID("203");
  EXPECT_EQ(cam.CameraID, "203");
  EXPECT_EQ(cam.CameraName, "二食堂就餐区");
  EXPECT_EQ(cam.AreaName, "二号食堂");
  EXPECT_EQ(cam.CameraPort, 37777);
  EXPECT_EQ(cam.Brand, 1);

  CameraInfo byIp = CPlatformApi().GetCamerasNameByIp("127.20.3.13");
  EXPECT_EQ(byIp.CameraName, "A302教室前");
  EXPECT_EQ(Sent("GET", "/m10/api/Camera/GetCamerasNameByip")[0].rawQuery, "ip=127.20.3.13");

  CameraInfo unknown = CPlatformApi().GetCamerasNameByIp("10.9.9.9&ip=127.20.3.13");
  EXPECT_EQ(unknown.CameraID, "0");
  EXPECT_EQ(unknown.CameraIP, "") << "a value from a device cannot add a key of its own";
  EXPECT_EQ(Sent("GET", "/m10/api/Camera/GetCamerasNameByip")[1].rawQuery, "ip=10.9.9.9%26ip%3D127.20.3.13");
}

TEST_F(Cameras, AddUpdateDelete) {
  int id = CPlatformApi().AddCamera(1, "后门 A&B", "10.20.1.99", 554, "ad&min", "p=w d", 3, "北/门", 4, 1);
  ASSERT_GT(id, 0);
  auto add = Sent("GET", "/m10/api/Camera/Add");
  EXPECT_EQ(add[0].rawQuery,
            "areaID=1&camName=后门%20A%26B&ip=10.20.1.99&port=554&account=ad%26min&pwd=p%3Dw%20d&brand=3"
            "&position=北%2F门&Module=4&floor=1");
  auto logged = Sent("POST", "/m10/api/Log/Add");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].body.find("添加摄像头,名字-后门 A&B,IP-10.20.1.99"), std::string::npos);

  CameraInfo cam = CPlatformApi().GetCamerasByID(std::to_string(id));
  EXPECT_EQ(cam.AccessAccount, "ad&min");
  EXPECT_EQ(cam.AccessPwd, "p=w d");
  EXPECT_EQ(cam.Position, "北/门");

  EXPECT_EQ(CPlatformApi().UpdateCamera(id, 2, "后门", "10.20.2.99", 8000, "admin", "x", 2, "", 4, 2), 1);
  EXPECT_EQ(CPlatformApi().GetCamerasByID(std::to_string(id)).AreaName, "二号食堂");
  EXPECT_EQ(CPlatformApi().DeleteCamera(id), 1);
  EXPECT_EQ(CPlatformApi().DeleteCamera(id), 0);
  EXPECT_EQ(CPlatformApi().AddCamera(99, "x", "10.0.0.1", 1, "", "", 1, "", 4, 1), -1) << "unknown area";
  EXPECT_EQ(Sent("POST", "/m10/api/Log/Add").size(), 1u) << "no log for a refused add";
  EXPECT_TRUE(HasPrefix(logs->queued(), "[AddCamera]出错，错误信息为：-1"));
}

using AreasAndServers = PlatformTest;

TEST_F(AreasAndServers, AreasByModuleAndTheirChanges) {
  std::list<MonitorArea> areas = CPlatformApi().MonitorArea_Get();
  ASSERT_EQ(areas.size(), 2u);
  Session().StartModule = 1;
  EXPECT_EQ(CPlatformApi().MonitorArea_Get().size(), 5u);
  Session().StartModule = 4;

  int id = CPlatformApi().MonitorArea_Add("三号 食堂&东", 2, "1-104", -1);
  ASSERT_GT(id, 0);
  EXPECT_EQ(Sent("GET", "/m10/api/Area/MonitorArea_Add")[0].rawQuery,
            "areaName=三号%20食堂%26东&Module=4&floor=2&areaID=-1&AreaType=1-104");
  EXPECT_EQ(CPlatformApi().MonitorArea_Update(id, "三号食堂", 3, "1-104"), 1);
  EXPECT_EQ(Sent("GET", "/m10/api/Area/MonitorArea_Update")[0].rawQuery,
            "areaName=三号食堂&Module=4&floor=3&areaID=" + std::to_string(id) + "&AreaType=1-104");
  EXPECT_EQ(CPlatformApi().MonitorArea_Get().size(), 3u);
  EXPECT_EQ(CPlatformApi().MonitorArea_Add("三号食堂", 1, "1-104", -1), -1) << "the name is taken";
  EXPECT_TRUE(HasPrefix(logs->queued(), "[MonitorArea_Add]出错，错误信息为：-1"));
  EXPECT_EQ(CPlatformApi().MonitorArea_Del(id), 1);
  EXPECT_EQ(Sent("GET", "/m10/api/Area/MonitorArea_Del")[0].rawQuery, "areaId=" + std::to_string(id));
}

TEST_F(AreasAndServers, BuildingsSendTheSignedInUser) {
  std::list<BuildingInfo> all = CPlatformApi().GetBuildingByFlag();
  ASSERT_EQ(all.size(), 7u);
  EXPECT_EQ(all.front().buildingType, "");
  EXPECT_EQ(all.front().rPersonNumber, "13800000001");
  EXPECT_EQ(Sent("GET", "/m10/api/buildingInfo/getBuildingByFlag")[0].rawQuery,
            "Token=tk-admin01-7f3a9c&UserID=admin01&UserName=admin01&SysID=M10&flag=-1");
  std::list<BuildingInfo> canteen = CPlatformApi().GetBuildingFloorRoomInfo();
  ASSERT_EQ(canteen.size(), 2u);
  EXPECT_EQ(canteen.front().buildingType, "104");
  EXPECT_EQ(Sent("GET", "/m10/api/buildingFloorRoomInfo")[0].rawQuery,
            "Token=tk-admin01-7f3a9c&UserID=admin01&UserName=admin01&SysID=M10&buildingId=-1&option=1");
  Session().StartModule = 1;
  EXPECT_EQ(CPlatformApi().GetBuildingFloorRoomInfo().size(), 7u);

  CurrentToken = "expired";
  EXPECT_TRUE(CPlatformApi().GetBuildingByFlag().empty());
  EXPECT_TRUE(HasPrefix(logs->queued(), "[MonitorArea_Del]出错，错误信息为：-1"));
}

TEST_F(AreasAndServers, RecordingServersWithTheirCameras) {
  std::list<VideoServer> servers = CPlatformApi().VideoServer_Get();
  ASSERT_EQ(servers.size(), 2u);
  EXPECT_EQ(SentLines(), (std::vector<std::string>{"GET /m10/api/VideoServer/Get", "GET /m10/api/Camera/GetallCam"}));
  const VideoServer& live = servers.front();
  EXPECT_EQ(live.Name, "食堂直播服务器");
  std::vector<std::string> ids;
  for (const AreaCamera& c : live.CameraList) ids.push_back(c.ID);
  EXPECT_EQ(ids, (std::vector<std::string>{"101", "102", "103", "104"})) << "ids as texts and as numbers";
  std::vector<std::string> second;
  for (const AreaCamera& c : servers.back().CameraList) second.push_back(c.ID);
  EXPECT_EQ(second, (std::vector<std::string>{"201", "202", ""})) << "an unknown camera stays as a blank";

  Session().StartModule = 2;
  server.ClearJournal();
  EXPECT_TRUE(CPlatformApi().VideoServer_Get().empty());
  EXPECT_EQ(SentLines(), (std::vector<std::string>{"GET /m10/api/VideoServer/Get"}));

  Session().StartModule = 4;
  int id = CPlatformApi().VideoAdd(0x42, "录播 二", "10.20.0.30", 8088, "备注&1", "101|102|");
  ASSERT_GT(id, 0);
  EXPECT_EQ(Sent("GET", "/m10/api/VideoServer/Add")[0].rawQuery,
            "type=66&name=录播%20二&ip=10.20.0.30&port=8088&remark=备注%261&camIDs=101|102|&Module=4");
  EXPECT_EQ(CPlatformApi().VideoUpdate(id, 0x42, "录播二", "10.20.0.31", 8088, "", "101"), 1);
  EXPECT_EQ(Sent("GET", "/m10/api/VideoServer/Update")[0].rawQuery,
            "id=" + std::to_string(id) + "&type=66&name=录播二&ip=10.20.0.31&port=8088&remark=&camIDs=101");
  EXPECT_EQ(CPlatformApi().VideoDelete(id), 1);
  EXPECT_EQ(CPlatformApi().VideoUpdate(id, 1, "x", "1", 1, "", ""), -1);
  EXPECT_TRUE(HasPrefix(logs->queued(), "[VideoUpdate]出错，错误信息为:-1"));
}

// Every call of the family when the platform refuses, answers what is no JSON, answers
// members of the wrong kind, or cannot be reached: an empty result or -1, and a log line.
TEST_F(AreasAndServers, FailuresOfEveryCall) {
  struct Call {
    const char* name;
    const char* method;
    const char* path;
    std::function<bool()> failed;  // true when the result shows the failure
    const char* wrongKinds;        // a reply with members of the wrong kind
  };
  std::vector<Call> calls = {
      {"Log_Get", "GET", "/m10/api/Log/Get", [] { return CPlatformApi().Log_Get(4).empty(); }, R"([{"iLogID":"1"}])"},
      {"Plan_Get", "GET", "/m10/api/Plan/Get", [] { return CPlatformApi().Plan_Get().empty(); }, R"([{"ID":[1]}])"},
      {"GetAllCameras", "GET", "/m10/api/Camera/GetallCam", [] { return CPlatformApi().GetAllCameras().empty(); },
       R"([{"AreaID":1,"AreaType":"1-104","Cameras":[{"Port":"554"}]}])"},
      {"GetCamerasByID", "GET", "/m10/api/Camera/GetCamerasByID",
       [] { return CPlatformApi().GetCamerasByID("101").CameraIP.empty(); }, R"({"AreaID":"x"})"},
      {"MonitorArea_Get", "GET", "/m10/api/Area/MonitorArea_Get",
       [] { return CPlatformApi().MonitorArea_Get().empty(); }, R"([{"AreaID":{}}])"},
      {"GetBuildingByFlag", "GET", "/m10/api/buildingInfo/getBuildingByFlag",
       [] { return CPlatformApi().GetBuildingByFlag().empty(); }, R"([{"buildingId":"1"}])"},
      {"VideoServer_Get", "GET", "/m10/api/VideoServer/Get", [] { return CPlatformApi().VideoServer_Get().empty(); },
       R"([{"ID":"1"}])"},
      {"AddCamera", "GET", "/m10/api/Camera/Add",
       [] { return CPlatformApi().AddCamera(1, "n", "1.1.1.1", 1, "", "", 1, "", 4, 1) <= 0; }, nullptr},
      {"DeleteCamera", "GET", "/m10/api/Camera/Delete", [] { return CPlatformApi().DeleteCamera(101) <= 0; }, nullptr},
      {"MonitorArea_Add", "GET", "/m10/api/Area/MonitorArea_Add",
       [] { return CPlatformApi().MonitorArea_Add("n", 1, "", -1) <= 0; }, nullptr},
      {"MonitorArea_Del", "GET", "/m10/api/Area/MonitorArea_Del",
       [] { return CPlatformApi().MonitorArea_Del(1) <= 0; }, nullptr},
      {"VideoDelete", "GET", "/m10/api/VideoServer/Delete", [] { return CPlatformApi().VideoDelete(1) <= 0; }, nullptr},
      {"Log_Add", "POST", "/m10/api/Log/Add", [] { return CPlatformApi().Log_Add(4, "", "", "", "") <= 0; }, nullptr},
  };
  for (const Call& c : calls) {
    for (Failure kind : {Failure::kMinusOne, Failure::kNonJson}) {
      // A change answered with a page that is no number gives 0: no success either.
      server.Fail(c.method, c.path, kind, 1);
      logs->clear();
      EXPECT_TRUE(c.failed()) << c.name << " failure " << static_cast<int>(kind);
      if (kind == Failure::kMinusOne || c.wrongKinds) {
        EXPECT_FALSE(logs->queued().empty()) << c.name << " logs " << static_cast<int>(kind);
      }
    }
    if (c.wrongKinds) {
      std::string reply = c.wrongKinds;
      server.Route(c.method, c.path, [reply](const fakeplatform::Request&) { return fakeplatform::Reply::Json(reply); });
      logs->clear();
      EXPECT_TRUE(c.failed()) << c.name << " wrong kinds";
      EXPECT_NE(logs->all().find("解析异常，异常信息为："), std::string::npos) << c.name;
    }
  }
  MakeApiUnreachable();
  for (const Call& c : calls) {
    logs->clear();
    EXPECT_TRUE(c.failed()) << c.name << " unreachable";
    EXPECT_FALSE(logs->queued().empty()) << c.name << " unreachable";
  }
}
