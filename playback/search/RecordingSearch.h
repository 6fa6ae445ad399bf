// The recordings of one day on a recording host, as the playback page's tree shows them: one
// folder per camera, one check box per recording inside it, each recording a ResourceInfo under
// its key. The searches only read hosts and the platform and build this model; the page turns
// it into tree controls on its own thread. Three searches, one per kind of host (1 the
// platform's own recording server, 2 Hikvision, 3 Dahua), and one over every host.
//
// A search blocks on the web service or the recorder; it runs on a worker while the page waits
// in a loading window. Logging a recorder in writes its entry of the map of recording hosts.
#pragma once

#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/sdk/dahua/dhnetsdk.h"
#include "platform/sdk/hik/HCNetSDK.h"
#include "webapi/HostRecords.h"
#include "webapi/Records.h"
#include "webapi/ResourceInfo.h"

namespace recsearch {

// Name prefixes of a recording's check box by host kind; the rest of the name is its key.
constexpr wchar_t kOwnPrefix[] = L"cam_";
constexpr wchar_t kHikPrefix[] = L"HaiKangcam_";
constexpr wchar_t kDahuaPrefix[] = L"DaHuacam_";

// One recording's check box and record.
struct RecordingItem {
  std::string Key;         // the recording map's key: the record's TaskKey
  std::wstring BoxName;    // prefix + key
  std::wstring Text;       // its time segment
  std::wstring ToolTip;
  bool NameAsUserData = false;  // recorder recordings repeat the name as the box's user data
  ResourceInfo Record;
};

// One camera's folder with its recordings.
struct CameraFolder {
  std::wstring Text;
  std::wstring ToolTip;
  std::vector<RecordingItem> Recordings;
};

// What one search found, in tree order. A folder stays without recordings only where the
// search ended at that camera (a recorder that failed or did not answer).
struct SearchResult {
  std::vector<CameraFolder> Folders;
  // A Dahua host that reports no working disk: the page says so, the search goes on.
  bool NoDisk = false;
  // Why the search ended early (also in the log); empty when it ran to its end.
  std::string Error;
};

// The day picker's text "YYYY-MM-DD" as numbers; false for anything else, which no search
// sends on.
bool ParseDayText(const std::string& day, int* year, int* month, int* dayOfMonth);

// An own-server recording's name: what stands between its first "(" and its last ")", every
// "-" turned into ":" ("Math(08-00~08-45)" gives "08:00~08:45").
std::string TimeSegmentText(const std::string& name);
// The same name before its time segment, without the blanks that end it ("Math(08-00~08-45)"
// gives "Math").
std::string NameBeforeSegment(const std::string& resName);

// The platform's areas by their id in decimal, for naming own-server classrooms.
struct AreaEntry {
  int AreaID = 0;
  std::string AreaName;
  std::list<AreaCamera> Cameras;
};
using AreaMap = std::unordered_map<std::string, AreaEntry>;
AreaMap LoadAreaCameras();
// "<areaId>-<cameraId>" as name "&" address "#" floor of that camera; "" when unknown.
std::string ResolveClassroom(const AreaMap& areas, const std::string& classroomId);

// Keeps a camera when the filter is empty or its name or address holds it (case counts).
bool PassesFilter(const std::string& filter, const std::string& name, const std::string& address);

// One recording of a recorder's day list, as the recorder reported it (its bytes are the
// recorder's: any value may come), made into the tree's item of that camera on that host.
RecordingItem HikRecording(const NET_DVR_FINDDATA_V40& file, const CameraInfo& camera, const OtherVideoServer& host);
RecordingItem DahuaRecording(const NET_RECORDFILE_INFO& file, const CameraInfo& camera, const OtherVideoServer& host);

// The host's recordings of the day, of the cameras the filter keeps. A day text that is not a
// date ends the search before anything is asked.
SearchResult SearchOwnServer(const OtherVideoServer& host, const std::string& day, const std::string& filter);
SearchResult SearchHikvisionHost(const OtherVideoServer& host, const std::string& day, const std::string& filter);
SearchResult SearchDahuaHost(const OtherVideoServer& host, const std::string& day, const std::string& filter);
// By the host's kind; another kind finds nothing.
SearchResult SearchHost(const OtherVideoServer& host, const std::string& day, const std::string& filter);

// A copy of a recorder logged in when it has no login yet (the device's work: any thread; the
// map is not touched); the platform's own servers are taken as they are.
OtherVideoServer PrepareHost(OtherVideoServer host);
// The same for the map's entry of that ID, whose login the map then keeps; on the map's thread.
OtherVideoServer PrepareHost(const std::string& id);

// Copies of hosts, in descending order of their IDs, each logged in first when it has no login
// (the copies keep their logins for the map); the results one after the other. Any thread.
std::vector<SearchResult> SearchAllHosts(std::list<OtherVideoServer>& hosts, const std::string& day,
                                         const std::string& filter);
// The same over the map's hosts, whose new logins the map then keeps; on the map's thread.
std::vector<SearchResult> SearchAllHosts(const std::string& day, const std::string& filter);
// The new logins of copies a worker prepared, into the map (on its thread); `before` holds the
// copies as they were taken.
void SettleHostLogins(const std::list<OtherVideoServer>& before, const std::list<OtherVideoServer>& after);

}  // namespace recsearch
