// The canteen client against the demo school: the employee list, the canteen platform's staff,
// the photo upload and the synchronisation of both lists.
#include <json/json.h>

#include <filesystem>

#include "platform/win32/module.h"
#include "testing/support/TempDir.h"
#include "tests/webapi/PlatformFixture.h"
#include "webapi/MealwiseApi.h"

using fakeplatform::Failure;

class Canteen : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    win32::SetProgramDirForTesting(programDir.wpath());
    std::filesystem::create_directories(PhotoDir());
  }
  void TearDown() override {
    win32::SetProgramDirForTesting(L"");
    PlatformTest::TearDown();
  }
  std::filesystem::path PhotoDir() const { return std::filesystem::path(programDir.path()) / "MealwisePhoto"; }
  std::vector<std::string> EmployeeIds() const {
    std::vector<std::string> ids;
    std::lock_guard<std::mutex> lock(school->mutex);
    for (const auto& e : school->employees) ids.push_back(e.id);
    return ids;
  }
  fakeplatform::SchoolEmployee Employee(const std::string& id) const {
    std::lock_guard<std::mutex> lock(school->mutex);
    for (const auto& e : school->employees) {
      if (e.id == id) return e;
    }
    return {};
  }
  std::size_t ChangesSent() const {
    return Sent("POST", "/m10/api/Employee/Add").size() + Sent("POST", "/m10/api/Employee/Update").size() +
           Sent("POST", "/m10/api/Employee/Delete").size();
  }

  testing_support::TempDir programDir;
};

TEST_F(Canteen, EmployeeListAndItsChanges) {
  CMealwiseApi api;
  EXPECT_EQ(server.Journal().front().Param("sysID"), "E54") << "making the client asks for the canteen platform";
  Session().StartModule = 1;
  bool ok = false;
  std::list<CanteenEmployee> list = api.Employee_Get(&ok);
  EXPECT_TRUE(ok);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list.front().strCanteenName, "一号食堂");
  EXPECT_EQ(Sent("GET", "/m10/api/Employee/Get")[0].rawQuery, "iMark=0") << "whatever the start module";

  CanteenEmployee one = api.Employee_GetByID("3101");
  EXPECT_EQ(one.strName, "钱师傅");
  EXPECT_EQ(Sent("GET", "/m10/api/Employee/GetbyID")[0].rawQuery, "strID=3101&iMark=0");
  EXPECT_EQ(api.Employee_GetByID("x&strID=3101").strName, "") << "an id cannot add keys";

  EXPECT_EQ(api.Employee_Add("4001", 2, "新员工", 3, "139", "介绍", 30, "二号食堂", "地址", 2, "upload/staff/4001.jpg", 0), 1);
  EXPECT_EQ(Sent("POST", "/m10/api/Employee/Add")[0].body,
            "{\"iAge\":30,\"iCanteenID\":2,\"iJob\":3,\"iMark\":0,\"iSex\":2,\"strAddress\":\"地址\",\"strCanteen\":"
            "\"二号食堂\",\"strID\":\"4001\",\"strIntroduction\":\"介绍\",\"strName\":\"新员工\",\"strPhoto\":"
            "\"upload/staff/4001.jpg\",\"strTel\":\"139\"}\n");
  EXPECT_EQ(Employee("4001").canteenName, "二号食堂");
  CanteenEmployee changed = api.Employee_GetByID("4001");
  changed.strTel = "150";
  EXPECT_EQ(api.Employee_Update(changed), 1);
  EXPECT_EQ(Employee("4001").tel, "150");
  EXPECT_EQ(api.Employee_Add(changed), -1) << "the id exists";
  EXPECT_EQ(api.Employee_Delete("4001", 0), 1);
  EXPECT_EQ(Sent("POST", "/m10/api/Employee/Delete")[0].body, "{\"iMark\":0,\"strID\":\"4001\"}\n");
  EXPECT_EQ(api.Employee_Delete("4001", 0), 0);
  ASSERT_EQ(logs->file().size(), 1u);
  EXPECT_EQ(logs->file()[0], "[VideoAdd]出错，错误信息为: -1\n");
  EXPECT_EQ(logs->lines()[0].level, 3);

  MakeApiUnreachable();
  CMealwiseApi offline;
  logs->clear();
  EXPECT_EQ(offline.Employee_Delete("3001", 0), -1) << "a request that did not arrive is no success";
  EXPECT_TRUE(offline.Employee_Get(&ok).empty());
  EXPECT_FALSE(ok);
  EXPECT_EQ(logs->file()[0].rfind("[VideoDelete]出错，错误信息为: connect", 0), 0u);
  EXPECT_EQ(logs->file()[1].rfind("[VideoServer_Get]出错，错误信息为: connect", 0), 0u);
}

TEST_F(Canteen, CanteenPlatformStaffAndPhotoUpload) {
  CMealwiseApi api;
  bool ok = false;
  std::list<MealwiseCanteenInfo> canteens = api.MealwiseEmployee_Get(&ok);
  EXPECT_TRUE(ok);
  ASSERT_EQ(canteens.size(), 2u);
  EXPECT_EQ(canteens.front().manager, "刘主任");
  EXPECT_EQ(canteens.front().images.size(), 1u);
  ASSERT_EQ(canteens.front().staffs.size(), 3u);
  EXPECT_EQ(canteens.front().staffs.front().strPhoto, "upload/staff/3001.jpg");

  const std::string token = "tk-canteen01-5b2e81";
  EXPECT_GT(api.MealwiseEmployee_Add(token, 2, "孙师傅", "upload/staff/new.jpg", 2, "备注", "137", "东区"), 0);
  EXPECT_EQ(Sent("POST", "/m10/api/AddEmployeetoMealwise")[0].body,
            "{\"address\":\"东区\",\"canteenId\":2,\"phone\":\"137\",\"photoPath\":\"upload/staff/new.jpg\","
            "\"position\":2,\"remark\":\"备注\",\"source\":\"M10\",\"token\":\"tk-canteen01-5b2e81\",\"userName\":"
            "\"孙师傅\"}\n");
  EXPECT_EQ(api.MealwiseEmployee_Update(token, 3101, "钱大厨", "", 1, "", "", ""), 1);
  EXPECT_EQ(api.MealwiseEmployee_Delete(token, 3102), 1);
  EXPECT_EQ(Sent("POST", "/m10/api/DeleteEmployeefromMealwise")[0].body,
            "{\"id\":3102,\"source\":\"M10\",\"token\":\"tk-canteen01-5b2e81\"}\n");
  EXPECT_EQ(api.MealwiseEmployee_Delete("wrong-token", 3101), -1);
  EXPECT_EQ(logs->file(), (std::vector<std::string>{"[MealwiseEmployee_Delete]出错，错误信息为: -1\n"}));
  EXPECT_EQ(logs->all().find(token), std::string::npos);

  testing_support::WriteFile(programDir.file("face.jpg"), "\xFF\xD8\xFF\xE0 jpeg bytes \xFF\xD9");
  UploadedPicture pic = api.Mealwise_UploadPicture(programDir.file("face.jpg"));
  ASSERT_FALSE(pic.filePath.empty());
  auto upload = Sent("POST", "/e54/api/upload/image");
  ASSERT_EQ(upload.size(), 1u) << "the upload goes to the canteen platform itself";
  EXPECT_NE(upload[0].body.find("filename=\"hello.jpg\""), std::string::npos);
  EXPECT_NE(upload[0].body.find("device_cover"), std::string::npos);
  EXPECT_EQ(pic.absolutePath, "/srv/mealwise/" + pic.filePath);
  {
    std::lock_guard<std::mutex> lock(school->mutex);
    EXPECT_EQ(school->photos[pic.filePath], "\xFF\xD8\xFF\xE0 jpeg bytes \xFF\xD9");
  }

  logs->clear();
  EXPECT_EQ(api.Mealwise_UploadPicture(programDir.file("missing.jpg")).filePath, "");
  EXPECT_EQ(logs->file(), (std::vector<std::string>{"[Mealwise_UploadPicture]解析异常!\n"}));
}

TEST_F(Canteen, SyncUpdatesAddsDeletesAndFetchesMissingPhotos) {
  testing_support::WriteFile((PhotoDir() / "3001.jpg").string(), "already here");
  CMealwiseApi().SyncMealwiseEmployees();

  EXPECT_EQ(EmployeeIds(), (std::vector<std::string>{"3001", "3002", "3101", "3003", "3102"}));
  EXPECT_EQ(Employee("3002").tel, "13900000002") << "an out-of-date employee is updated";
  EXPECT_EQ(Employee("3002").intro, "面点");
  EXPECT_EQ(Employee("3003").canteenName, "一号食堂");
  EXPECT_EQ(Employee("3102").canteenId, 2);
  EXPECT_EQ(Sent("POST", "/m10/api/Employee/Update").size(), 3u);
  EXPECT_EQ(Sent("POST", "/m10/api/Employee/Add").size(), 2u);
  auto deletes = Sent("POST", "/m10/api/Employee/Delete");
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(deletes[0].body, "{\"iMark\":0,\"strID\":\"2999\"}\n");

  EXPECT_EQ(testing_support::ReadFile((PhotoDir() / "3001.jpg").string()), "already here");
  EXPECT_TRUE(Sent("GET", "/e54/upload/staff/3001.jpg").empty()) << "a photo that is there is not fetched again";
  for (const char* name : {"3002.jpg", "3003.jpg", "3101.jpg"}) {
    std::string bytes = testing_support::ReadFile((PhotoDir() / name).string());
    ASSERT_GT(bytes.size(), 100u) << name;
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8") << name << " is a JPEG";
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(PhotoDir()), std::filesystem::directory_iterator()), 4)
      << "the staff without a photo fetches nothing";
}

TEST_F(Canteen, SyncRefusesPhotoNamesThatLeaveTheFolder) {
  {
    std::lock_guard<std::mutex> lock(school->mutex);
    auto& staffs = school->canteens.front().staffs;
    staffs[0].photoPath = "upload/staff/..\\..\\evil.jpg";
    staffs[1].photoPath = "upload/..";
    staffs[2].photoPath = "upload/staff/a\nb.jpg";
  }
  CMealwiseApi().SyncMealwiseEmployees();
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(PhotoDir()), std::filesystem::directory_iterator()), 1)
      << "only the good photo of the second canteen";
  EXPECT_TRUE(std::filesystem::exists(PhotoDir() / "3101.jpg"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(programDir.path()) / "evil.jpg"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(programDir.path()), std::filesystem::directory_iterator()), 1);
  int photoRequests = 0;
  for (const auto& r : server.Journal()) photoRequests += r.path.rfind("/e54/", 0) == 0 ? 1 : 0;
  EXPECT_EQ(photoRequests, 1);
  EXPECT_EQ(Sent("POST", "/m10/api/Employee/Update").size(), 3u) << "the records themselves still sync";
}

TEST_F(Canteen, SyncChangesNothingWhenAReadFails) {
  struct Case {
    const char* path;
    Failure failure;
  } cases[] = {{"/m10/api/GetEmployeeFromMealwise", Failure::kMinusOne},
               {"/m10/api/GetEmployeeFromMealwise", Failure::kNonJson},
               {"/m10/api/GetEmployeeFromMealwise", Failure::kClose},
               {"/m10/api/Employee/Get", Failure::kMinusOne},
               {"/m10/api/Employee/Get", Failure::kNonJson}};
  for (const Case& c : cases) {
    server.ClearJournal();
    server.Fail("GET", c.path, c.failure, 1);
    CMealwiseApi().SyncMealwiseEmployees();
    EXPECT_EQ(ChangesSent(), 0u) << c.path << " " << static_cast<int>(c.failure);
  }
  // A canteen list whose reading ends in a fault is a failed read too.
  server.Route("GET", "/m10/api/GetEmployeeFromMealwise", [](const fakeplatform::Request&) {
    return fakeplatform::Reply::Json(R"([{"canteenId":1,"staffs":[{"id":"3001","position":"chef"}]}])");
  });
  server.ClearJournal();
  CMealwiseApi().SyncMealwiseEmployees();
  EXPECT_EQ(ChangesSent(), 0u);
  EXPECT_EQ(EmployeeIds().size(), 4u);

  // An empty canteen platform that answered: every local employee goes.
  server.Route("GET", "/m10/api/GetEmployeeFromMealwise",
               [](const fakeplatform::Request&) { return fakeplatform::Reply::Json("[]"); });
  CMealwiseApi().SyncMealwiseEmployees();
  EXPECT_TRUE(EmployeeIds().empty());
}
