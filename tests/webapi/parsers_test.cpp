// Readers of the monitoring web API's replies.
#include <gtest/gtest.h>

#include "tests/webapi/LogCapture.h"
#include "webapi/Parsers.h"

using namespace webapi;

namespace {
AreaFilter Filter(int startModule, int loginMode = 0, int allAreas = 1, std::map<int32_t, int32_t> areas = {}) {
  AreaFilter f;
  f.startModule = startModule;
  f.loginMode = loginMode;
  f.allAreas = allAreas;
  f.areas = std::move(areas);
  return f;
}
}  // namespace

TEST(Parsers, OperationLogs) {
  LogCapture logs;
  std::list<OperationLog> out;
  EXPECT_EQ(ParseOperationLogs(R"([{"iLogID":3,"strUserName":"张三","strIP":"10.1.1.2","strTime":"2024-01-05 08:00:00","strEvent":"登陆馔府"},{"iLogID":4},{"iLogID":"5"}])",
                               out),
            ParseResult::kException);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out.front().iLogID, 3);
  EXPECT_EQ(out.front().strUserName, "张三");
  EXPECT_EQ(out.front().strEvent, "登陆馔府");
  EXPECT_EQ(out.back().strEvent, "") << "a missing member reads empty";
  ASSERT_EQ(logs.queued().size(), 1u);
  EXPECT_EQ(logs.queued()[0].rfind("[ParseVideoServerJsonData]解析异常，异常信息为：", 0), 0u);

  logs.clear();
  out.clear();
  EXPECT_EQ(ParseOperationLogs("<html>", out), ParseResult::kNotJson);
  EXPECT_EQ(logs.queued()[0].rfind("[ParseVideoServerJsonData]出错，错误信息为：", 0), 0u);
}

TEST(Parsers, PlansByTypeWithTheirTwoTags) {
  LogCapture logs;
  const char* reply = R"([{"ID":1,"Name":"一楼","Type":1,"Duration":30,"SpliteCounts":2},{"ID":2,"Name":"g","Type":3,"Duration":0,"SpliteCounts":3}])";
  std::list<MonitorPlan> all, groups, none;
  ParsePlans(reply, 0, all);
  ParsePlans(reply, 3, groups);
  ParsePlans(R"([{"ID":1,"Type":1}])", 3, none);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all.front().Name, "一楼");
  EXPECT_EQ(all.front().Duration, 30);
  EXPECT_EQ(all.front().SpliteCounts, 2);
  EXPECT_EQ(all.front().cameraState, 1);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups.front().ID, 2);
  EXPECT_TRUE(none.empty());

  std::list<MonitorPlan> bad;
  ParsePlans("x", 0, bad);
  ParsePlans(R"([{"ID":"1"}])", 0, bad);
  ASSERT_EQ(logs.queued().size(), 2u);
  EXPECT_EQ(logs.queued()[0].rfind("[ParseCamerasInfoJsonData]出错，错误信息为：", 0), 0u);
  EXPECT_EQ(logs.queued()[1].rfind("[ParsePlanGroupJsonData]解析异常，异常信息为：", 0), 0u);
}

TEST(Parsers, PlanCamerasFilteredByArea) {
  const char* reply =
      R"([{"PlanID":9,"CamID":"11","CamName":"门口","Duration":5,"CamAreaID":7},{"PlanID":9,"CamID":"12","CamAreaID":8}])";
  std::list<PlanCamera> all, mine;
  std::size_t n = 0;
  ParsePlanCameras(reply, Filter(4), all, &n);
  EXPECT_EQ(n, 2u);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all.front().CamName, "门口");
  EXPECT_EQ(all.back().Duration, 0) << "a missing Duration reads 0, not the default 1";
  ParsePlanCameras(reply, Filter(4, 0, 0, {{7, 1}}), mine, &n);
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine.front().CamID, "11");
  EXPECT_EQ(PlanCamera().Duration, 1);
}

TEST(Parsers, AreaCamerasWithServersAndFilter) {
  const char* reply = R"([
    {"AreaID":5,"AreaName":"一号食堂","Module":4,"Floor":3,"AreaType":"1-104","Cameras":[
      {"ID":"101","Name":"后厨","IP":"10.0.0.5","Port":554,"Account":"admin","Pwd":"p","Brand":2,"floor":2,"Position":"北",
       "Servers":[{"ID":1,"Type":9,"IP":"10.0.0.9","Port":1935},{"ID":2,"Type":5,"IP":"10.0.0.9","Port":1936}]},
      {"ID":102,"Name":"无服务"}]},
    {"AreaID":6,"AreaName":"教学楼","Module":1,"AreaType":"1-101"},
    {"AreaID":7,"AreaName":"bad","AreaType":"1-104","Cameras":[{"Port":"554"}]}])";
  LogCapture logs;
  std::list<AreaCameras> canteen;
  EXPECT_EQ(ParseAreaCameras(reply, Filter(4), canteen), ParseResult::kException);
  ASSERT_EQ(canteen.size(), 1u) << "area 7 is lost with its fault, area 6 is filtered";
  const AreaCameras& a = canteen.front();
  EXPECT_EQ(a.Floor, 3);
  ASSERT_EQ(a.Cameras.size(), 2u);
  const AreaCamera& cam = a.Cameras.front();
  EXPECT_EQ(cam.AreaID, 5);
  EXPECT_EQ(cam.floor, 2);
  EXPECT_EQ(cam.Pwd, "p");
  ASSERT_EQ(cam.Servers.size(), 2u);
  EXPECT_EQ(cam.Servers.front().Type, 9);
  EXPECT_EQ(cam.Servers.back().Port, 1936);
  EXPECT_EQ(a.Cameras.back().ID, "102") << "a number read as text";
  EXPECT_TRUE(a.Cameras.back().Servers.empty());
  EXPECT_EQ(a.Cameras.back().floor, 0) << "missing floor reads 0";
  ASSERT_EQ(logs.queued().size(), 1u);
  EXPECT_EQ(logs.queued()[0].find("\"Pwd\":\"p\""), std::string::npos) << "password left out of the log";

  std::list<AreaCameras> campus;
  ParseAreaCameras(R"([{"AreaID":5,"AreaType":"1-104"},{"AreaID":6,"AreaType":"1-101"}])", Filter(1, 0), campus);
  EXPECT_EQ(campus.size(), 2u);
  campus.clear();
  ParseAreaCameras(R"([{"AreaID":5,"AreaType":"1-104"},{"AreaID":6,"AreaType":"1-101"}])", Filter(1, 4), campus);
  ASSERT_EQ(campus.size(), 1u);
  EXPECT_EQ(campus.front().AreaID, 6);
  EXPECT_EQ(AreaCameras().Floor, 1);
  EXPECT_EQ(AreaCamera().floor, 1);
}

TEST(Parsers, CameraLookUp) {
  CameraInfo found;
  ParseCameraInfo(R"({"AreaID":5,"AreaName":"一号食堂","CameraInfo":{"CameraID":101,"CameraName":"后厨","CameraIP":"10.0.0.5","CameraPort":554,"AccessAccount":"admin","AccessPwd":"p","Brand":2,"Position":"北","Module":4,"Floor":2}})",
                  found);
  EXPECT_EQ(found.CameraID, "101");
  EXPECT_EQ(found.CameraIP, "10.0.0.5");
  EXPECT_EQ(found.AccessPwd, "p");
  EXPECT_EQ(found.Floor, 2);
  EXPECT_EQ(found.AreaName, "一号食堂");

  CameraInfo unknown;
  ParseCameraInfo(R"({"AreaID":0,"AreaName":""})", unknown);
  EXPECT_EQ(unknown.CameraID, "0");
  EXPECT_EQ(unknown.CameraIP, "");
  EXPECT_EQ(unknown.Brand, 0);

  LogCapture logs;
  CameraInfo bad;
  EXPECT_EQ(ParseCameraInfo(R"({"AreaID":3,"CameraInfo":{"AccessPwd":"topsecret","CameraID":"x"}})", bad),
            ParseResult::kException);
  EXPECT_EQ(bad.AreaID, 3) << "fields read before the fault stay";
  EXPECT_EQ(logs.all().find("topsecret"), std::string::npos);
}

TEST(Parsers, MonitorAreasAndBuildings) {
  std::list<MonitorArea> areas, canteenAreas;
  const char* areaReply = R"([{"AreaID":1,"AreaName":"食堂","Module":4,"AreaType":"1-104"},{"AreaID":2,"AreaName":"操场","AreaType":"1-102"}])";
  ParseMonitorAreas(areaReply, 1, areas);
  ParseMonitorAreas(areaReply, 4, canteenAreas);
  EXPECT_EQ(areas.size(), 2u);
  ASSERT_EQ(canteenAreas.size(), 1u);
  EXPECT_EQ(canteenAreas.front().AreaName, "食堂");

  const char* buildingReply =
      R"([{"buildingId":1,"buildingName":"食堂楼","flag":1,"buildingType":"104","floorNumber":3,"rPerson":"李","rPersonNumber":"123","schoolId":"S1"},{"buildingId":2,"buildingType":"101"}])";
  std::list<BuildingInfo> byFlag, floorRoom4, floorRoom1;
  ParseBuildings(buildingReply, false, 4, byFlag);
  ParseBuildings(buildingReply, true, 4, floorRoom4);
  ParseBuildings(buildingReply, true, 1, floorRoom1);
  ASSERT_EQ(byFlag.size(), 2u);
  EXPECT_EQ(byFlag.front().buildingType, "") << "the flag query does not read the type";
  EXPECT_EQ(byFlag.front().rPersonNumber, "123");
  EXPECT_EQ(byFlag.front().schoolId, "S1");
  ASSERT_EQ(floorRoom4.size(), 1u);
  EXPECT_EQ(floorRoom4.front().buildingType, "104");
  EXPECT_EQ(floorRoom1.size(), 2u);
}

TEST(Parsers, VideoServersMatchCamerasFromTheAreaList) {
  int fetches = 0;
  auto areas = [&] {
    ++fetches;
    std::list<AreaCameras> list(2);
    AreaCamera a, b, c;
    a.ID = "101";
    a.Name = "后厨";
    b.ID = "102";
    c.ID = "101";
    c.Name = "later duplicate";
    list.front().Cameras = {a, b};
    list.back().Cameras = {c};
    return list;
  };
  std::list<VideoServer> out;
  ParseVideoServers(R"([{"ID":1,"Type":66,"Name":"录播","IP":"10.0.0.20","Port":8080,"Remark":"r","CameraList":[{"CameraID":"101"},{"CameraID":102},{"CameraID":"999"},{"CameraID":"101"}]}])",
                    areas, out);
  EXPECT_EQ(fetches, 1);
  ASSERT_EQ(out.size(), 1u);
  const VideoServer& s = out.front();
  EXPECT_EQ(s.Type, 66);
  std::vector<std::string> ids, names;
  for (const AreaCamera& c : s.CameraList) {
    ids.push_back(c.ID);
    names.push_back(c.Name);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"101", "102", "", "101"}));
  EXPECT_EQ(names[0], "后厨") << "the first match wins";
  EXPECT_EQ(names[3], "后厨");

  out.clear();
  ParseVideoServers("[]", areas, out);
  EXPECT_EQ(fetches, 1) << "no servers, no camera request";
}
