// Readers of recording hosts, fence cameras, recordings by classroom, the classroom service's
// XML and the canteen replies; the records' copy rules; the photo file-name rule.
#include <gtest/gtest.h>

#include "CommonTools/Tunables.h"
#include "tests/webapi/LogCapture.h"
#include "webapi/Classroom.h"
#include "webapi/MealwiseApi.h"
#include "webapi/Parsers.h"
#include "webapi/Tunables.h"

using namespace webapi;

TEST(HostParsers, RecordingHostsNamedByAreaAndFiltered) {
  LogCapture logs;
  std::list<MonitorArea> areas(3);
  auto it = areas.begin();
  it->AreaID = 3, it->AreaName = "North-old";
  (++it)->AreaID = 5, it->AreaName = "South";
  (++it)->AreaID = 3, it->AreaName = "North";  // the last match wins
  int fetches = 0;
  auto fetch = [&] {
    ++fetches;
    return areas;
  };
  const char* reply =
      R"([{"ID":"DS-1","Name":"海康1","IP":"10.0.0.30","Port":8000,"Account":"admin","Pwd":"hik123","iStartDChan":33,"iAllDChan":16,"iAreaID":3,"iBrand":2,"iModule":4,"Remark":"r"},
          {"ID":"DS-2","iAreaID":5},{"ID":"DS-3","iAreaID":9}])";
  AreaFilter all;
  std::list<OtherVideoServer> hosts;
  EXPECT_EQ(ParseOtherVideoServers(reply, fetch, all, hosts), ParseResult::kOk);
  ASSERT_EQ(hosts.size(), 3u);
  const OtherVideoServer& h = hosts.front();
  EXPECT_EQ(h.AreaName, "North");
  EXPECT_EQ(h.Port, 8000);
  EXPECT_EQ(h.iStartDChan, 33);
  EXPECT_EQ(h.Pwd, "hik123");
  EXPECT_EQ(h.LoginID, -1);
  EXPECT_EQ(std::next(hosts.begin())->AreaName, "South");
  EXPECT_EQ(hosts.back().AreaName, "");

  AreaFilter mine;
  mine.allAreas = 0;
  mine.areas = {{3, 1}};
  std::list<OtherVideoServer> filtered;
  ParseOtherVideoServers(reply, fetch, mine, filtered);
  ASSERT_EQ(filtered.size(), 1u);
  EXPECT_EQ(filtered.front().ID, "DS-1");

  std::list<OtherVideoServer> none;
  fetches = 0;
  ParseOtherVideoServers("[]", fetch, all, none);
  EXPECT_EQ(fetches, 1) << "the areas are asked for even when there is no host";
  ParseOtherVideoServers("not json", fetch, all, none);
  EXPECT_EQ(fetches, 1) << "a reply that does not parse stops before the areas";

  logs.clear();
  std::list<OtherVideoServer> partial;
  EXPECT_EQ(ParseOtherVideoServers(R"([{"ID":"a","Pwd":"p1"},{"ID":"b","Port":"8000","Pwd":"p2"}])", fetch, all,
                                   partial),
            ParseResult::kException);
  EXPECT_EQ(partial.size(), 1u);
  std::string logged = logs.all();
  EXPECT_EQ(logged.find("p1"), std::string::npos);
  EXPECT_EQ(logged.find("p2"), std::string::npos);
  EXPECT_NE(logged.find("[ParseVideoServerJsonData]解析异常，异常信息为："), std::string::npos);
}

TEST(HostParsers, RecordingHostCopiesAreDeep) {
  OtherVideoServer a;
  EXPECT_EQ(a.LoginID, -1);
  EXPECT_EQ(a.Port, 0);
  a.ID = "X";
  a.ChannelList.resize(2);
  a.CameraList.resize(1);
  a.ChannelList.front().CameraName = "ch1";
  OtherVideoServer b = a;
  b.ChannelList.front().CameraName = "changed";
  EXPECT_EQ(a.ChannelList.front().CameraName, "ch1");
  OtherVideoServer& self = a;
  a = self;
  EXPECT_EQ(a.ChannelList.size(), 2u);
  EXPECT_EQ(a.ID, "X");
  GetRecorderHostMap()["X"] = a;
  EXPECT_EQ(&GetRecorderHostMap(), &GetRecorderHostMap());
  EXPECT_EQ(GetRecorderHostMap()["X"].CameraList.size(), 1u);
  GetRecorderHostMap().clear();
}

TEST(HostParsers, FenceCameras) {
  const char* reply = R"([
    {"ID":7,"CamID":101,"AreaID":5,"CamName":"围栏","CamIP":"10.0.0.5","AreaName":"操场","ServerID":"S1","SchoolID":"SC","SchoolName":"一中",
     "PushTime":{"Week1":"08:00-09:00","Week3":"all"},"IsPush":1,
     "PusherList":[{"strUserID":"u1","strUserName":"张"},{"strUserID":"u2"}],"Reserved1":"r"},
    {"ID":8},
    {"ID":9,"PushTime":null,"PusherList":null},
    {"ID":10,"PushTime":"Week1"}])";
  LogCapture logs;
  std::list<FenceCamera> out;
  EXPECT_EQ(ParseFenceCameras(reply, out), ParseResult::kException);
  ASSERT_EQ(out.size(), 3u);
  const FenceCamera& f = out.front();
  EXPECT_EQ(f.Week, (std::vector<std::string>{"08:00-09:00", "", "all", "", "", "", ""}));
  ASSERT_EQ(f.PusherList.size(), 2u);
  EXPECT_EQ(f.PusherList.front().FenceID, 7);
  EXPECT_EQ(f.PusherList.back().FenceID, 7);
  EXPECT_EQ(f.PusherList.back().strUserName, "");
  EXPECT_EQ(f.Reserved1, "r");
  EXPECT_EQ(f.CamID, 101);
  for (auto it = std::next(out.begin()); it != out.end(); ++it) {
    EXPECT_EQ(it->Week, std::vector<std::string>(7)) << it->ID;
    EXPECT_TRUE(it->PusherList.empty());
  }
  ASSERT_EQ(logs.queued().size(), 1u);
  EXPECT_EQ(logs.queued()[0].rfind("[ParseCamerasInfoJsonData]解析异常，异常信息为：", 0), 0u);

  std::list<FenceCamera> objectPushers;
  EXPECT_EQ(ParseFenceCameras(R"([{"ID":1,"PusherList":{"a":{"strUserID":"u"}}}])", objectPushers),
            ParseResult::kException);
}

TEST(HostParsers, RecordingsByClassroom) {
  const char* reply = R"([
    {"ClassroomID":"5-101","ResInfo":[{"ResID":"r1","ResName":"第一节","TeacherID":"t1","TeacherName":"王","FtpUrl":"ftp://10.0.0.20:21/a.mp4$u$p","HttpUrl":"http://10.0.0.20/a.mp4","CreatedTime":"2024-01-05 08:00:00"},{"ResID":2}]},
    {"ClassroomID":"nodash","ResInfo":[{"ResID":"x"}]},
    {"ClassroomID":"-","ResInfo":[]},
    {"ClassroomID":"6-"},
    {"ClassroomID":"7-1","ResInfo":[{"ResID":{"a":1},"FtpUrl":"ftp://h/b$user$secretpw"}]}])";
  LogCapture logs;
  std::list<ClassroomResources> out;
  EXPECT_EQ(ParseVodResources(reply, out), ParseResult::kException);
  ASSERT_EQ(out.size(), 3u);
  const ClassroomResources& room = out.front();
  ASSERT_EQ(room.ResInfo.size(), 2u);
  const ResourceInfo& res = room.ResInfo.front();
  EXPECT_EQ(res.HostKind, 1);
  EXPECT_EQ(res.RequestType, 0);
  EXPECT_EQ(res.TeacherName, "王");
  EXPECT_EQ(res.CreatedTime, "2024-01-05 08:00:00");
  EXPECT_EQ(room.ResInfo.back().ResID, "2");
  EXPECT_EQ(std::next(out.begin())->ClassroomID, "-");
  EXPECT_TRUE(out.back().ResInfo.empty());
  std::string logged = logs.all();
  EXPECT_NE(logged.find("[ParseVODResByTimeInfo]解析异常，异常信息为："), std::string::npos);
  EXPECT_EQ(logged.find("secretpw"), std::string::npos) << "the FTP account stays out of the log";
}

TEST(HostParsers, ClassroomXml) {
  const char* xml = R"(<?xml version="1.0" encoding="utf-8"?>
<ArrayOfModel_Info_Room_Get_WithCameras>
  <Model_Info_Room_Get_WithCameras>
    <buildingId>12</buildingId><buildingName>教学楼</buildingName>
    <rooms>
      <Info_Room_>
        <roomId>301</roomId><roomName>三年一班</roomName><recordServerIp>10.0.0.20</recordServerIp>
        <cameras>
          <Model_CameraInfo><camId>c1</camId><camName>前</camName><camType>2</camType><camInfo>10.0.0.41|554|admin|pw|x</camInfo></Model_CameraInfo>
          <Model_CameraInfo><camId>c2</camId><camInfo>10.0.0.42|554|admin|pw</camInfo></Model_CameraInfo>
          <Model_CameraInfo><camId>c3</camId><camInfo>10.0.0.43|554|admin|pw|x|y</camInfo></Model_CameraInfo>
          <Model_CameraInfo><camId>c4</camId><camInfo>10.0.0.44||a||</camInfo></Model_CameraInfo>
          <Other><camId>skipped</camId></Other>
        </cameras>
      </Info_Room_>
      <Info_Room_><roomId/><roomName>无摄像头</roomName></Info_Room_>
      <Something/>
    </rooms>
  </Model_Info_Room_Get_WithCameras>
  <Unrelated><buildingId>99</buildingId></Unrelated>
  <Model_Info_Room_Get_WithCameras><buildingId>13abc</buildingId></Model_Info_Room_Get_WithCameras>
</ArrayOfModel_Info_Room_Get_WithCameras>)";
  std::list<BuildingRooms> out;
  ParseSchoolRoomCameraInfo(xml, out);
  ASSERT_EQ(out.size(), 2u);
  const BuildingRooms& b = out.front();
  EXPECT_EQ(b.buildingId, 12);
  EXPECT_EQ(b.buildingName, "教学楼");
  ASSERT_EQ(b.rooms.size(), 2u);
  const RoomInfo& r = b.rooms.front();
  EXPECT_EQ(r.roomId, 301);
  EXPECT_EQ(r.recordServerIp, "10.0.0.20");
  ASSERT_EQ(r.cameras.size(), 4u);
  std::vector<RoomCameraInfo> cams(r.cameras.begin(), r.cameras.end());
  EXPECT_EQ(cams[0].ip, "10.0.0.41");
  EXPECT_EQ(cams[0].port, 554);
  EXPECT_EQ(cams[0].password, "pw");
  EXPECT_EQ(cams[0].camType, 2);
  EXPECT_EQ(cams[1].ip, "") << "four parts";
  EXPECT_EQ(cams[2].ip, "") << "six parts";
  EXPECT_EQ(cams[3].ip, "10.0.0.44");
  EXPECT_EQ(cams[3].port, 0) << "empty port";
  EXPECT_EQ(cams[3].account, "a");
  EXPECT_EQ(b.rooms.back().roomId, 0);
  EXPECT_TRUE(b.rooms.back().cameras.empty());
  EXPECT_EQ(out.back().buildingId, 13) << "the number at the start of the text";
  EXPECT_TRUE(out.back().rooms.empty());

  std::list<BuildingRooms> none;
  ParseSchoolRoomCameraInfo("<broken", none);
  ParseSchoolRoomCameraInfo("", none);
  ParseSchoolRoomCameraInfo(nullptr, none);
  EXPECT_TRUE(none.empty());
}

TEST(HostParsers, CanteenReplies) {
  LogCapture logs;
  std::list<CanteenEmployee> employees;
  EXPECT_TRUE(ParseEmployeeList(
      R"([{"strID":"s1","iCanteenID":1,"strName":"李厨","iJob":2,"strTel":"139","strIntroduction":"i","iAge":40,"strCanteenName":"一食堂","strAddress":"a","iSex":1,"strPhoto":"/photos/s1.jpg"}])",
      employees));
  ASSERT_EQ(employees.size(), 1u);
  EXPECT_EQ(employees.front().strCanteenName, "一食堂");
  EXPECT_EQ(employees.front().iAge, 40);
  EXPECT_EQ(employees.front().iMark, 0);

  std::list<MealwiseCanteenInfo> canteens;
  EXPECT_FALSE(ParseMealwiseCanteens(
      R"([{"relationType":1,"canteenId":1,"canteenName":"一食堂","images":["a.jpg","b.jpg"],"staffs":[{"id":301,"canteenId":1,"userName":"王","position":3,"photoPath":"/p/301.jpg"}]},
          {"canteenId":2,"staffs":[{"id":"302","position":"3"}]}])",
      canteens));
  ASSERT_EQ(canteens.size(), 1u) << "the canteen of the fault is not kept";
  EXPECT_EQ(canteens.front().images, (std::list<std::string>{"a.jpg", "b.jpg"}));
  ASSERT_EQ(canteens.front().staffs.size(), 1u);
  EXPECT_EQ(canteens.front().staffs.front().strID, "301") << "a numeric id is accepted";
  EXPECT_EQ(canteens.front().staffs.front().iJob, 3);
  ASSERT_EQ(logs.file().size(), 1u);
  EXPECT_EQ(logs.file()[0].rfind("[ParseVideoServerJsonData]解析异常，异常信息为：", 0), 0u);
  EXPECT_EQ(logs.lines()[0].level, 3);

  logs.clear();
  CanteenEmployee one;
  EXPECT_FALSE(ParseEmployee("x", one));
  EXPECT_EQ(logs.file()[0].rfind("[ParseVideoServerJsonData]出错，错误信息为: ", 0), 0u);

  UploadedPicture pic;
  EXPECT_TRUE(ParseUploadedPicture(R"({"data":{"filePath":"/up/a.jpg","fileName":"a.jpg","absolutePath":"/srv/up/a.jpg"}})", pic));
  EXPECT_EQ(pic.filePath, "/up/a.jpg");
  EXPECT_EQ(pic.absolutePath, "/srv/up/a.jpg");
}

TEST(HostParsers, PhotoFileNamesFromThePlatform) {
  struct Case {
    const char* photo;
    const char* name;
  } cases[] = {
      {"/MealwisePhoto/2024/a.jpg", "a.jpg"},
      {"a.jpg", "a.jpg"},
      {"/p/照片.png", "照片.png"},
      {"", ""},
      {"/p/", ""},
      {"/p/..", ""},
      {"..", ""},
      {"/p/.", ""},
      {"/p/..\\..\\evil.exe", ""},
      {"C:evil.jpg", ""},
      {"/p/a\nb.jpg", ""},
      {"/p/a\tb.jpg", ""},
      {"/p/..jpg", "..jpg"},
  };
  for (const auto& c : cases) EXPECT_EQ(PhotoFileName(c.photo), c.name) << c.photo;
  EXPECT_EQ(PhotoFileName("/p/" + std::string(256, 'a')), "") << "longer than a file name may be";
}

// A reply is bounded in what it may make before anything is built: records per list, values
// per JSON text and nodes per XML text. At a bound it is read whole; past it refused with the
// reason in the log, nothing kept.
TEST(HostParsers, RepliesAreBoundedInWhatTheyMayMake) {
  auto list = [](std::size_t n, const std::string& record) {
    std::string s = "[";
    for (std::size_t i = 0; i < n; ++i) s += (i ? "," : "") + record;
    return s + "]";
  };
  auto noAreas = [] { return std::list<MonitorArea>(); };
  AreaFilter all;
  struct Case {
    std::string reply;
    ParseResult result;
    std::size_t kept;
    const char* logged;  // the reason, or null
  } cases[] = {
      {list(kMaxListRecords, "{}"), ParseResult::kOk, kMaxListRecords, nullptr},
      {list(kMaxListRecords + 1, "{}"), ParseResult::kNotJson, 0, "records"},
      // Values past the bound in few records: one record of many numbers.
      {"[{\"ID\":\"1\",\"x\":" + list(CommonTools::tunables::kMaxJsonValues, "0") + "}]", ParseResult::kNotJson, 0,
       "values"},
      {"[{\"ID\":\"1\",\"x\":" + list(CommonTools::tunables::kMaxJsonValues - 4, "0") + "}]", ParseResult::kOk, 1,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply.size());
    LogCapture logs;
    std::list<OtherVideoServer> hosts;
    EXPECT_EQ(ParseOtherVideoServers(c.reply, noAreas, all, hosts), c.result);
    EXPECT_EQ(hosts.size(), c.kept);
    if (c.logged) EXPECT_NE(logs.all().find(c.logged), std::string::npos) << logs.all();
  }

  std::string rooms = "<ArrayOfModel_Info_Room_Get_WithCameras>";
  for (std::size_t i = 0; i < CommonTools::tunables::kMaxXmlNodes / 2; ++i) rooms += "<x/>";
  rooms += "<Model_Info_Room_Get_WithCameras><buildingId>7</buildingId></Model_Info_Room_Get_WithCameras>";
  rooms += "</ArrayOfModel_Info_Room_Get_WithCameras>";
  LogCapture logs;
  std::list<BuildingRooms> out;
  ParseSchoolRoomCameraInfo(rooms.c_str(), out);
  EXPECT_TRUE(out.empty());
  EXPECT_NE(logs.all().find("nodes"), std::string::npos) << "the XML reply's reason is logged";
}
