// Recording hosts, fence cameras, recordings by day and the classroom service against the
// demo school.
#include <json/json.h>

#include "CommonTools/Text.h"
#include "platform/win32/download.h"
#include "testing/support/TempDir.h"
#include "tests/webapi/PlatformFixture.h"
#include "webapi/Classroom.h"
#include "webapi/PlatformApi.h"

using fakeplatform::Failure;
using HostCalls = PlatformTest;

TEST_F(HostCalls, HostsByBrandAreNamedByTheirAreaAndFiltered) {
  std::list<OtherVideoServer> hik = CPlatformApi().OtherVideoServer_GetByBrand(2, 4);
  ASSERT_EQ(hik.size(), 1u);
  EXPECT_EQ(hik.front().ID, "DS-7608NI-K2-001");
  EXPECT_EQ(hik.front().AreaName, "一号食堂");
  EXPECT_EQ(hik.front().Pwd, "Hik@2024");
  EXPECT_EQ(hik.front().iAllDChan, 8);
  EXPECT_EQ(hik.front().LoginID, -1);
  EXPECT_EQ(SentLines(), (std::vector<std::string>{"GET /m10/api/Other_VideoServer/GetByBrand",
                                                   "GET /m10/api/Area/MonitorArea_Get"}));
  EXPECT_EQ(Sent("GET", "/m10/api/Other_VideoServer/GetByBrand")[0].rawQuery, "Brand=2&iModule=4");

  std::list<OtherVideoServer> dahua = CPlatformApi().OtherVideoServer_GetByBrand(3, 4);
  ASSERT_EQ(dahua.size(), 1u);
  EXPECT_EQ(dahua.front().AreaName, "二号食堂");

  Session().AllAreas = 0;
  Session().Areas.Assign({{2, 1}});
  EXPECT_TRUE(CPlatformApi().OtherVideoServer_GetByBrand(2, 4).empty());
  EXPECT_EQ(CPlatformApi().OtherVideoServer_GetByBrand(3, 4).size(), 1u);

  server.ClearJournal();
  EXPECT_TRUE(CPlatformApi().OtherVideoServer_GetByBrand(2, 9).empty());
  EXPECT_EQ(Sent("GET", "/m10/api/Area/MonitorArea_Get").size(), 1u) << "an empty list still asks for the areas";
}

TEST_F(HostCalls, HostChangesSendSortedBodies) {
  OtherVideoServer host;
  host.ID = "DS-NEW-9";
  host.Name = "新录像机";
  host.IP = "10.20.1.201";
  host.Port = 8000;
  host.Account = "admin";
  host.Pwd = "p@ss";
  host.iStartDChan = 33;
  host.iAllDChan = 4;
  host.iAreaID = 1;
  host.iBrand = 2;
  host.iModule = 4;
  host.Remark = "备注";
  EXPECT_EQ(CPlatformApi().OtherVideoServer_Add(host), 1);
  EXPECT_EQ(Sent("POST", "/m10/api/Other_VideoServer/Add")[0].body,
            "{\"iAllDChan\":4,\"iAreaID\":1,\"iBrand\":2,\"iModule\":4,\"iStartDChan\":33,\"iport\":8000,"
            "\"strAccount\":\"admin\",\"strID\":\"DS-NEW-9\",\"strName\":\"新录像机\",\"strPwd\":\"p@ss\","
            "\"strip\":\"10.20.1.201\",\"strremark\":\"备注\"}\n");
  EXPECT_EQ(CPlatformApi().OtherVideoServer_GetByBrand(2, 4).size(), 2u);
  EXPECT_EQ(CPlatformApi().OtherVideoServer_Add(host), -1) << "the id exists";
  host.Name = "改名";
  EXPECT_EQ(CPlatformApi().OtherVideoServer_Update(host), 1);
  EXPECT_EQ(CPlatformApi().OtherVideoServer_Delete("DS-NEW-9"), 1);
  EXPECT_EQ(Sent("POST", "/m10/api/Other_VideoServer/Delete")[0].body, "{\"strID\":\"DS-NEW-9\"}\n");
  EXPECT_EQ(CPlatformApi().OtherVideoServer_Delete("DS-NEW-9"), 0);
  EXPECT_EQ(logs->queued(), (std::vector<std::string>{"[VideoAdd]出错，错误信息为:-1"}));

  MakeApiUnreachable();
  logs->clear();
  EXPECT_EQ(CPlatformApi().OtherVideoServer_Update(host), -1) << "an unreachable platform is no success";
  EXPECT_EQ(CPlatformApi().OtherVideoServer_Delete("x"), -1);
  ASSERT_EQ(logs->queued().size(), 2u);
  EXPECT_EQ(logs->queued()[1].rfind("[VideoDelete]出错，错误信息为:connect", 0), 0u);
  EXPECT_EQ(logs->all().find("p@ss"), std::string::npos);
}

TEST_F(HostCalls, HostWithAPortOfTheWrongKind) {
  server.Route("GET", "/m10/api/Other_VideoServer/GetByBrand", [](const fakeplatform::Request&) {
    return fakeplatform::Reply::Json(
        R"([{"ID":"a","Port":8000,"Pwd":"first-secret","iAreaID":1},{"ID":"b","Port":"8000","Pwd":"second-secret"}])");
  });
  std::list<OtherVideoServer> hosts = CPlatformApi().OtherVideoServer_GetByBrand(2, 4);
  ASSERT_EQ(hosts.size(), 1u);
  EXPECT_EQ(hosts.front().AreaName, "一号食堂");
  ASSERT_EQ(logs->queued().size(), 1u);
  EXPECT_EQ(logs->queued()[0].rfind("[ParseVideoServerJsonData]解析异常，异常信息为：", 0), 0u);
  EXPECT_EQ(logs->all().find("secret"), std::string::npos);
}

TEST_F(HostCalls, FenceCameras) {
  std::list<FenceCamera> fences = CPlatformApi().GetElectricFenceCamera();
  ASSERT_EQ(fences.size(), 3u);
  const FenceCamera& f = fences.front();
  EXPECT_EQ(f.CamName, "操场东");
  EXPECT_EQ(f.AreaName, "操场");
  EXPECT_EQ(f.Week[5], "");
  EXPECT_EQ(f.Week[0], "08:00-18:00");
  ASSERT_EQ(f.PusherList.size(), 2u);
  EXPECT_EQ(f.PusherList.back().strUserName, "王保卫");
  EXPECT_EQ(f.PusherList.back().FenceID, 1);
  EXPECT_EQ(fences.back().Week, std::vector<std::string>(7)) << "no push times";
  EXPECT_TRUE(fences.back().PusherList.empty());
  EXPECT_TRUE(logs->lines().empty());

  server.Fail("GET", "/m10/api/ElectricFenceCamera/Get", Failure::kMinusOne, 1);
  EXPECT_TRUE(CPlatformApi().GetElectricFenceCamera().empty());
  EXPECT_EQ(logs->queued(), (std::vector<std::string>{"[GetElectricFenceCamera]出错，错误信息为：-1"}));
  EXPECT_EQ(logs->file(), (std::vector<std::string>{"获取电子围栏摄像头为空！\n"}));
}

TEST_F(HostCalls, RecordingsOfADayWithTheirVideo) {
  std::list<ClassroomResources> rooms = CPlatformApi().GetVODResInfoByTime(3, "2024-01-05");
  ASSERT_EQ(rooms.size(), 3u);
  EXPECT_EQ(rooms.front().ClassroomID, "3-301");
  ASSERT_EQ(rooms.front().ResInfo.size(), 2u);
  const ResourceInfo& rec = rooms.front().ResInfo.front();
  EXPECT_EQ(rec.HostKind, 1);
  EXPECT_EQ(rec.ResName, "三年一班第1节(08-00~08-45)");
  EXPECT_EQ(rec.CreatedTime, "2024-01-05 08:00:00");
  EXPECT_EQ(Sent("GET", "/m10/api/VOD/GetVodResourceByTime")[0].rawQuery, "sDay=2024-01-05&resType=3");
  ASSERT_EQ(logs->file().size(), 2u);
  EXPECT_EQ(logs->file()[0], "[塔斯马录播服务器，录像获取接口:]" + base + "m10/api/VOD/GetVodResourceByTime?sDay=2024-01-05&resType=3\n");
  EXPECT_EQ(logs->file()[1], "[塔斯马录播服务器，录像资源数量:]3\n");
  EXPECT_EQ(logs->all().find("VodDemo2024"), std::string::npos) << "the FTP account is never logged";

  // The recording itself is a real video file served over HTTP.
  testing_support::TempDir dir;
  std::wstring file = dir.wpath() + L"/rec.mp4";
  ASSERT_EQ(URLDownloadToFileW(nullptr, CommonTools::StringToWString(rec.HttpUrl).c_str(), file.c_str(), 0, nullptr), S_OK);
  std::string bytes = testing_support::ReadFile(dir.file("rec.mp4"));
  ASSERT_GT(bytes.size(), 1000u);
  EXPECT_EQ(bytes.substr(4, 4), "ftyp");

  logs->clear();
  EXPECT_TRUE(CPlatformApi().GetVODResInfoByTime(3, "2024-01-06").empty()) << "a Saturday";
  EXPECT_EQ(logs->file().back(), "[塔斯马录播服务器，录像资源数量:]0\n");

  MakeApiUnreachable();
  logs->clear();
  EXPECT_TRUE(CPlatformApi().GetVODResInfoByTime(3, "2024-01-05").empty());
  ASSERT_EQ(logs->file().size(), 1u) << "the address before the request, no count after a failure";
  EXPECT_EQ(logs->queued().size(), 1u);
}

TEST_F(HostCalls, ClassroomServiceTree) {
  std::list<BuildingRooms> buildings = GetSchoolRoomCamerasInfo();
  EXPECT_EQ(SentLines(), (std::vector<std::string>{
                             "GET /Base/WS/Service_Basic.asmx/WS_G_GetSubSystemInnerServerInfo",
                             "GET /e00/api/Server/Version",
                             "GET /e00/WebService/Mgr_Classroom_PC.asmx/WS_ZEPH_Room_Get_WithCameras"}));
  ASSERT_EQ(buildings.size(), 2u);
  const BuildingRooms& a = buildings.front();
  EXPECT_EQ(a.buildingName, "教学楼A");
  ASSERT_EQ(a.rooms.size(), 3u);
  const RoomInfo& room = a.rooms.front();
  EXPECT_EQ(room.roomName, "三年一班");
  ASSERT_EQ(room.cameras.size(), 2u);
  EXPECT_EQ(room.cameras.front().ip, "127.20.3.11");
  EXPECT_EQ(room.cameras.front().port, 554);
  EXPECT_EQ(room.cameras.front().password, "Demo@1301");
  EXPECT_TRUE(a.rooms.back().cameras.empty());

  // The classroom service is down: the discovery still answers, both of its requests fail.
  {
    std::lock_guard<std::mutex> lock(school->mutex);
    school->subSystems["E00"] = "gone/";
  }
  server.Fail("GET", "/gone/api/Server/Version", Failure::kClose);
  server.Fail("GET", "/gone/WebService/Mgr_Classroom_PC.asmx/WS_ZEPH_Room_Get_WithCameras", Failure::kClose);
  EXPECT_TRUE(GetSchoolRoomCamerasInfo().empty());
  std::vector<std::string> lines = logs->queued();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("[GetZEPHVersionInfo]出错，错误信息为：", 0), 0u);
  EXPECT_EQ(lines[1].rfind("[GetSchoolRoomCamerasInfo]出错，错误信息为：", 0), 0u);
}
