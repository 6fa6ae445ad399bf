// The recorders' day lists: one Hikvision find-data record or one Dahua record-file record,
// as the recorder sends it, made into the tree's recording and its download name.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CommonTools/TimeText.h"
#include "downloads/RecordKeys.h"
#include "playback/search/RecordingSearch.h"
#include "tests/playback/fuzz/QuietLogs.h"

template <class Record>
Record Fill(const uint8_t* data, size_t size) {
  Record record;
  std::memset(&record, 0, sizeof record);
  std::memcpy(&record, data, size < sizeof record ? size : sizeof record);
  return record;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietLogs();
  if (size == 0) return 0;
  CameraInfo camera;
  camera.CameraName = "东门";
  camera.CameraIP = "10.1.1.33";
  camera.Channel = 33;
  OtherVideoServer host;
  host.ID = "7";
  host.Name = "录像机";
  host.LoginID = 3;
  const bool hik = (data[0] & 1) != 0;
  const recsearch::RecordingItem item =
      hik ? recsearch::HikRecording(Fill<NET_DVR_FINDDATA_V40>(data + 1, size - 1), camera, host)
          : recsearch::DahuaRecording(Fill<NET_RECORDFILE_INFO>(data + 1, size - 1), camera, host);
  const ResourceInfo& r = item.Record;
  if (item.Key != TaskKey(r)) std::abort();
  // Whatever the recorder names, the download is one file inside the save folder.
  const std::string path = DownloadLocalPath("/save", r, "");
  if (!path.empty() && (path.compare(0, 6, "/save/") != 0 || path.find('/', 6) != std::string::npos)) std::abort();
  RecordTime t;
  if (ParseRecordTime(r.StartTime, &t) &&
      !CommonTools::IsCalendarTime(t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second)) {
    std::abort();
  }
  return 0;
}
