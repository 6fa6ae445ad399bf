// CMealwiseApi: the canteen staff on the school platform's list and on the canteen platform
// (sub-system "E54"). Every call but the photo upload goes to the monitoring web API; make one
// on the stack for each piece of work (making it asks the discovery for the canteen platform).
#pragma once

#include <list>
#include <string>

// One canteen employee.
struct CanteenEmployee {
  std::string strID;  // the canteen platform's staff id
  int iCanteenID = 0;
  std::string strName;
  int iJob = 0;  // the canteen platform's "position", 1 to 7
  std::string strTel;
  std::string strIntroduction;  // the canteen platform's "remark"
  std::string strCanteenName;   // sent as "strCanteen"
  std::string strAddress;
  int iSex = 0;
  std::string strPhoto;  // photo path on the canteen platform
  int iAge = 0;
  int iMark = 0;
};

// One canteen of the canteen platform with its staff.
struct MealwiseCanteenInfo {
  int relationType = 0;
  int canteenId = 0;
  std::string canteenName;
  std::string address;
  std::string userId;
  std::string manager;
  std::string phone;
  std::string introduction;
  std::list<std::string> images;
  std::list<CanteenEmployee> staffs;
};

// Where an uploaded photo landed on the canteen platform.
struct UploadedPicture {
  std::string filePath;
  std::string fileName;
  std::string absolutePath;
};

class CMealwiseApi {
 public:
  CMealwiseApi();

  // The readers report through `ok` (when given) whether the list is the platform's answer or
  // the empty result of a failed read.
  std::list<CanteenEmployee> Employee_Get(bool* ok = nullptr);
  CanteenEmployee Employee_GetByID(std::string strID, int iMark = 0);
  int Employee_Add(std::string strID, int iCanteenID, std::string strName, int iJob, std::string strTel,
                   std::string strIntroduction, int iAge, std::string strCanteen, std::string strAddress, int iSex,
                   std::string strPhoto, int iMark);
  int Employee_Add(const CanteenEmployee& e);
  int Employee_Update(std::string strID, int iCanteenID, std::string strName, int iJob, std::string strTel,
                      std::string strIntroduction, int iAge, std::string strCanteen, std::string strAddress, int iSex,
                      std::string strPhoto, int iMark);
  int Employee_Update(const CanteenEmployee& e);
  int Employee_Delete(std::string strID, int iMark);

  std::list<MealwiseCanteenInfo> MealwiseEmployee_Get(bool* ok = nullptr);
  int MealwiseEmployee_Add(std::string token, int canteenId, std::string userName, std::string photoPath, int position,
                           std::string remark, std::string phone, std::string address);
  int MealwiseEmployee_Update(std::string token, int id, std::string userName, std::string photoPath, int position,
                              std::string remark, std::string phone, std::string address);
  int MealwiseEmployee_Delete(std::string token, int id);

  UploadedPicture Mealwise_UploadPicture(std::string photoFile);

  // Brings the school platform's list into line with the canteen platform's staff and fetches
  // missing photos into "MealwisePhoto" beside the program. A read that fails changes nothing.
  void SyncMealwiseEmployees();

 private:
  int SendEmployee(const char* path, const char* logName, std::string strID, int iCanteenID, std::string strName,
                   int iJob, std::string strTel, std::string strIntroduction, int iAge, std::string strCanteen,
                   std::string strAddress, int iSex, std::string strPhoto, int iMark);

  std::string apiServer;
  std::string mealwiseServer;
};

// Readers of the replies.
bool ParseEmployeeList(const std::string& reply, std::list<CanteenEmployee>& out);
bool ParseEmployee(const std::string& reply, CanteenEmployee& out);
bool ParseMealwiseCanteens(const std::string& reply, std::list<MealwiseCanteenInfo>& out);
bool ParseUploadedPicture(const std::string& reply, UploadedPicture& out);

// The local file name of a staff photo: the part of the platform's photo path after its last
// "/". Empty when that is no plain file name (separators, "." or "..", control characters),
// so that a name from the platform can never reach outside the photo folder.
std::string PhotoFileName(const std::string& strPhoto);
// The local copy of a staff photo: that file name in "MealwisePhoto" beside the program; empty
// when the photo path gives no usable name.
std::wstring MealwisePhotoFile(const std::string& strPhoto);
// Fetches a staff photo from the canteen platform into its local copy, making the folder when
// it is missing. False when the name is not usable, the folder cannot be made or the download
// failed.
bool FetchMealwisePhoto(const std::string& strPhoto);
