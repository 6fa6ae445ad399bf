// The demo school: one consistent, changing data set behind the platform's routes. Areas with
// their floors and cameras, plans and groups, recording servers and hosts, fence cameras,
// buildings, classrooms, recordings by day, canteens with their staff and photos, users with
// tokens and identities. Tests make one, change it and read it back; the standalone server
// serves a fresh one.
//
// Sub-systems are served under their own folders of the server's base address, so a test can
// see which one a client used: M10 "m10/", D63 "d63/", E00 "e00/", E01 "e01/", E54 "e54/",
// 850 "dc/", M20 "m20/"; the base platform at the root.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "testing/fakeplatform/FakePlatform.h"

namespace fakeplatform {

struct SchoolArea {
  int id = 0;
  std::string name;
  int module = 0;  // 4 canteen, 1 campus
  int floors = 1;
  std::string type;  // "1-104" canteen
};

struct SchoolStreamServer {
  int id = 0;
  int type = 0;  // bits: 1|8 1080P, 1|4 480P
  std::string ip;
  int port = 0;
};

struct SchoolCamera {
  int id = 0;
  int areaId = 0;
  std::string name;
  std::string ip;
  int port = 0;
  std::string account;
  std::string pwd;
  int brand = 0;  // 1 Dahua, 2 Hikvision, 3 朔光, 4 暮川, 5 Huawei
  int module = 0;
  int floor = 1;
  std::string position;
  std::vector<int> streamServers;  // ids of SchoolStreamServer
};

struct SchoolPlanCamera {
  std::string camId;
  std::string camName;
  int duration = 10;
};

struct SchoolPlan {
  int id = 0;
  std::string name;
  int type = 1;  // 1 plan, 3 group
  int duration = 0;
  int splits = 2;
  int module = 4;
  std::vector<SchoolPlanCamera> cameras;
};

struct SchoolLogEntry {
  int id = 0;
  int mark = 0;
  std::string user, ip, time, event;
};

struct SchoolRecordingServer {  // the platform's own
  int id = 0;
  int type = 0;
  std::string name, ip;
  int port = 0;
  std::string remark;
  int module = 4;
  std::vector<std::string> cameraIds;
};

struct SchoolHost {  // a recorder of another maker
  std::string id;
  std::string name, ip;
  int port = 0;
  std::string account, pwd;
  int startChannel = 33, channels = 8;
  int areaId = 0;
  int brand = 2;
  int module = 4;
  std::string remark;
};

struct SchoolFenceCamera {
  int id = 0;
  int camId = 0;
  std::vector<std::string> week;  // seven texts
  int isPush = 1;
  std::vector<std::pair<std::string, std::string>> pushers;  // user id, user name
  std::string serverId;
};

struct SchoolBuilding {
  int id = 0;
  std::string name;
  int flag = 1;
  std::string type;  // "104" canteen
  int floors = 1;
  std::string person, personNumber;
};

struct SchoolRoomCamera {
  std::string id, name;
  int type = 1;
  std::string ip;
  int port = 554;
  std::string account, password;
};

struct SchoolRoom {
  int id = 0;
  std::string name;
  std::string recordServerIp;
  std::vector<SchoolRoomCamera> cameras;
};

struct SchoolClassBuilding {
  int id = 0;
  std::string name;
  std::vector<SchoolRoom> rooms;
};

struct SchoolEmployee {  // the monitoring API's own list
  std::string id;
  int canteenId = 0;
  std::string name;
  int job = 0;
  std::string tel, intro;
  int age = 0;
  std::string canteenName, address;
  int sex = 0;
  std::string photo;
  int mark = 0;
};

struct SchoolStaff {  // the canteen platform's
  std::string id;
  std::string userName;
  int position = 1;
  std::string phone, remark, address, photoPath;
};

struct SchoolCanteen {
  int relationType = 1;
  int id = 0;
  std::string name, address, userId, manager, phone, introduction;
  std::vector<std::string> images;
  std::vector<SchoolStaff> staffs;
};

struct SchoolIdentity {
  std::string code, name, icon;
  int preset = 0;
};

struct SchoolUser {
  std::string id, name;
  std::string token;                   // a valid token of this user ("" when signed out)
  std::vector<std::string> identities;  // identity codes
  std::set<std::string> modules;       // modules the identities open ("M10002", "M10004")
};

struct UsageRecord {
  std::string body;       // as received
  std::string eventData;  // the inner JSON text
};

class DemoSchool {
 public:
  DemoSchool();  // the demo data set

  // Everything below is guarded by this lock; routes and tests take it around each use.
  mutable std::mutex mutex;

  std::vector<SchoolArea> areas;
  std::vector<SchoolStreamServer> streamServers;
  std::vector<SchoolCamera> cameras;
  std::vector<SchoolPlan> plans;
  std::vector<SchoolLogEntry> logs;
  std::vector<SchoolRecordingServer> recordingServers;
  std::vector<SchoolHost> hosts;
  std::vector<SchoolFenceCamera> fences;
  std::vector<SchoolBuilding> buildings;
  std::vector<SchoolClassBuilding> classBuildings;
  std::vector<SchoolEmployee> employees;
  std::vector<SchoolCanteen> canteens;
  std::map<std::string, SchoolIdentity> identities;  // by code
  std::vector<SchoolUser> users;
  std::vector<UsageRecord> usageRecords;
  // Photos on the canteen platform by path ("upload/staff/3001.jpg"): uploaded bytes, and
  // demo photos by variant, made when first asked for.
  std::map<std::string, std::string> photos;
  std::map<std::string, int> demoPhotos;
  std::string schoolId = "S0001";
  std::string schoolName = "示范实验学校";
  std::string schoolCode = "SY001";
  // Sub-systems the discovery names, by id, with the folder they are served under.
  std::map<std::string, std::string> subSystems;
  // The recorded video file served for every recording, and the photo of new staff.
  std::string mediaPath = "d63/media/classroom.mp4";

  // Look-ups (call with the lock held).
  const SchoolArea* Area(int id) const;
  SchoolCamera* Camera(int id);
  SchoolPlan* Plan(int id);
  const SchoolUser* UserByToken(const std::string& token) const;
  bool TokenValid(const std::string& token) const;
  int NextId(int floor) const;  // a fresh id above every id in use and above `floor`

  // Recordings of a day ("YYYY-MM-DD"): classrooms with their recordings; weekends have none.
  struct Recording {
    std::string resId, name, teacherId, teacherName, ftpUrl, httpPath, created;
  };
  std::vector<std::pair<std::string, std::vector<Recording>>> RecordingsOf(const std::string& day) const;
};

// Serves the school on the server. Every route reads and changes `school`.
void RegisterSchoolRoutes(Server& server, std::shared_ptr<DemoSchool> school);

// The parts, one per file. The base platform's routes include the login service over the
// school's users (LoginService.h).
void RegisterMonitorApiRoutes(Server& server, std::shared_ptr<DemoSchool> school);
void RegisterBasePlatformRoutes(Server& server, std::shared_ptr<DemoSchool> school);
void RegisterCanteenRoutes(Server& server, std::shared_ptr<DemoSchool> school);
void RegisterClassroomRoutes(Server& server, std::shared_ptr<DemoSchool> school);

// Small real media made with the ffmpeg tool the first time they are asked for (then kept for
// the process): a short H.264 clip in MP4 and JPEG photos. Empty when ffmpeg is missing.
std::string DemoClipMp4();
std::string DemoPhotoJpeg(int variant);

}  // namespace fakeplatform
