// The exam template parser's interface: two exported functions that read an exam workbook
// and hand back its records. Host and plug-in pass standard strings and shared pointers, so
// both must be built with the same standard library.
//
// Texts are 8-bit texts in the system code page (UTF-8), as read from the cells.
#pragma once

#include <memory>
#include <string>
#include <vector>

// One row of the camera sheet, in sheet column order.
struct CIntlgnCamInfo {
  std::string areaName;
  std::string cameraName;
  std::string ip;
  std::string port;
  std::string account;
  std::string password;
  std::string brand;
  std::string remark;
};

// One row of the invigilation-room sheet.
struct CIntlgnRoom {
  int id = 0;  // always 0 in stored records
  std::string invigilator;
  int session = 0;
  std::string roomName;
  std::string roomAddress;
  std::string subject;
  int examinees = 0;
  std::string grade;
};

// One exam session: start and end as "%04d-%02d-%02d %02d:%02d".
struct CIntlgnSession {
  int id = 0;  // always 0 in stored records
  int number = 0;
  std::string start;
  std::string end;
  std::vector<CIntlgnRoom> rooms;
};

struct CIntlgnTestInfo {
  std::string identifier;  // the local date and time of reading, 14 digits
  std::string name;
  std::string type;
  std::vector<CIntlgnSession> sessions;
};

struct CIntlgnExlInfo {
  std::vector<CIntlgnCamInfo> cameras;
  CIntlgnTestInfo test;
};

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif

// Each returns "" and sets `out` to a new result when the workbook passes every check;
// otherwise returns the first failure's message and leaves `out` as it was.
// GetCamInfo reads the sheet "摄像头信息"; GetTestInfo the sheets "考试信息" and "监考教室信息".
extern "C" __attribute__((visibility("default"))) std::string GetCamInfo(const char* path,
                                                                          std::shared_ptr<CIntlgnExlInfo>& out);
extern "C" __attribute__((visibility("default"))) std::string GetTestInfo(const char* path,
                                                                           std::shared_ptr<CIntlgnExlInfo>& out);

#if defined(__clang__)
#pragma clang diagnostic pop
#endif
