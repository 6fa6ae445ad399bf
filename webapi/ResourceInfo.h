// One recording (also one download task): a plain value type copied whole and kept in lists.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "webapi/HostBrand.h"

struct ResourceInfo {
  int RequestType = 0;  // 1 a download request by time, 0 a recording found by a search
  int HostKind = 0;     // the HostBrand of the host the recording comes from
  std::string StartTime;
  std::string EndTime;
  std::string CameraName;
  std::string AreaName;
  std::string CameraIP;
  int Floor = 0;
  int TaskId = 0;       // the running FTP transfer of this recording; 0 otherwise
  std::string ResID;
  std::string ResName;
  std::string TeacherID;
  std::string TeacherName;
  std::string FtpUrl;   // carries the FTP account: never logged, shown or stored
  std::string HttpUrl;
  std::string CreatedTime;
  int LoginId = -1;     // the recorder's vendor SDK login
  int HikHandle = -1;   // the Hikvision playback handle of the player holding the record
  std::string HostId;
  std::string HikKey;
  int HikPlayMode = 0;  // 1 plays by time, otherwise by file name
  int Channel = 0;
  int DahuaLoginId = -1;
  std::string DahuaKey;
  std::string DahuaCameraName;
  std::array<uint8_t, 196> RecordFile{};  // the Dahua SDK's recording-file record, as it came
};
