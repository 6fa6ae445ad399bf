#include "webapi/MealwiseApi.h"

#include <filesystem>
#include <system_error>

#include "CommonTools/Config.h"
#include "webapi/ApiFrame.h"
#include "webapi/BasePlatform.h"
#include "webapi/Session.h"

using namespace webapi;

namespace {

constexpr const char* kReaderTag = "ParseVideoServerJsonData";
constexpr const char* kSource = "M10";

CanteenEmployee ReadEmployee(const Json::Value& e) {
  CanteenEmployee emp;
  emp.strID = ReadText(e, "strID");
  emp.iCanteenID = ReadInt(e, "iCanteenID");
  emp.strName = ReadText(e, "strName");
  emp.iJob = ReadInt(e, "iJob");
  emp.strTel = ReadText(e, "strTel");
  emp.strIntroduction = ReadText(e, "strIntroduction");
  emp.iAge = ReadInt(e, "iAge");
  emp.strCanteenName = ReadText(e, "strCanteenName");
  emp.strAddress = ReadText(e, "strAddress");
  emp.iSex = ReadInt(e, "iSex");
  emp.strPhoto = ReadText(e, "strPhoto");
  return emp;
}

CanteenEmployee ReadStaff(const Json::Value& s) {
  CanteenEmployee emp;
  emp.strID = ReadText(s, "id");
  emp.iCanteenID = ReadInt(s, "canteenId");
  emp.strName = ReadText(s, "userName");
  emp.iJob = ReadInt(s, "position");
  emp.strTel = ReadText(s, "phone");
  emp.strIntroduction = ReadText(s, "remark");
  emp.strAddress = ReadText(s, "address");
  emp.strPhoto = ReadText(s, "photoPath");
  return emp;
}

bool ReadOk(int code, const std::string& reply) {
  if (code == 0) return true;
  LogFile(3, "[VideoServer_Get]出错，错误信息为: %s\n", reply.c_str());
  return false;
}

// Changes: anything but an answer of the platform is a failure.
int ChangeResult(int code, const std::string& reply, const char* logName) {
  if (code != 0) {
    LogFile(3, "[%s]出错，错误信息为: %s\n", logName, reply.c_str());
    return -1;
  }
  return ReplyNumber(reply);
}

int Post(const std::string& address, const Json::Value& body, const char* logName) {
  std::string reply;
  int code = SendRequest(address, WriteCompactJson(body), kVerbPost, reply);
  return ChangeResult(code, reply, logName);
}

}  // namespace

bool ParseEmployeeList(const std::string& reply, std::list<CanteenEmployee>& out) {
  return ParseJsonList(reply, kReaderTag, ParserLog::kFile,
                       [&](const Json::Value& e) { out.push_back(ReadEmployee(e)); }) == ParseResult::kOk;
}

bool ParseEmployee(const std::string& reply, CanteenEmployee& out) {
  return ParseJsonObject(reply, kReaderTag, ParserLog::kFile, [&](const Json::Value& root) {
           // Fill field by field so that what was read before a fault stays.
           out.strID = ReadText(root, "strID");
           out.iCanteenID = ReadInt(root, "iCanteenID");
           out.strName = ReadText(root, "strName");
           out.iJob = ReadInt(root, "iJob");
           out.strTel = ReadText(root, "strTel");
           out.strIntroduction = ReadText(root, "strIntroduction");
           out.iAge = ReadInt(root, "iAge");
           out.strCanteenName = ReadText(root, "strCanteenName");
           out.strAddress = ReadText(root, "strAddress");
           out.iSex = ReadInt(root, "iSex");
           out.strPhoto = ReadText(root, "strPhoto");
         }) == ParseResult::kOk;
}

bool ParseMealwiseCanteens(const std::string& reply, std::list<MealwiseCanteenInfo>& out) {
  return ParseJsonList(reply, kReaderTag, ParserLog::kFile, [&](const Json::Value& e) {
           MealwiseCanteenInfo canteen;
           canteen.relationType = ReadInt(e, "relationType");
           canteen.canteenId = ReadInt(e, "canteenId");
           canteen.canteenName = ReadText(e, "canteenName");
           canteen.address = ReadText(e, "address");
           canteen.userId = ReadText(e, "userId");
           canteen.manager = ReadText(e, "manager");
           canteen.phone = ReadText(e, "phone");
           canteen.introduction = ReadText(e, "introduction");
           const Json::Value& images = e["images"];
           for (Json::ArrayIndex i = 0; i < images.size(); ++i) canteen.images.push_back(images[i].asString());
           const Json::Value& staffs = e["staffs"];
           for (Json::ArrayIndex i = 0; i < staffs.size(); ++i) canteen.staffs.push_back(ReadStaff(staffs[i]));
           out.push_back(canteen);
         }) == ParseResult::kOk;
}

bool ParseUploadedPicture(const std::string& reply, UploadedPicture& out) {
  return ParseJsonObject(reply, kReaderTag, ParserLog::kFile, [&](const Json::Value& root) {
           const Json::Value& data = root["data"];
           out.filePath = ReadText(data, "filePath");
           out.fileName = ReadText(data, "fileName");
           out.absolutePath = ReadText(data, "absolutePath");
         }) == ParseResult::kOk;
}

std::string PhotoFileName(const std::string& strPhoto) {
  std::size_t slash = strPhoto.rfind('/');
  std::string name = slash == std::string::npos ? strPhoto : strPhoto.substr(slash + 1);
  if (name.empty() || name == "." || name == ".." || name.size() > 255) return std::string();
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || c == '\\' || c == ':') return std::string();
  }
  return name;
}

std::wstring MealwisePhotoFile(const std::string& strPhoto) {
  const std::string name = PhotoFileName(strPhoto);
  if (name.empty()) return std::wstring();
  return (std::filesystem::path(CommonTools::GetModuleDir()) / "MealwisePhoto" / name).wstring();
}

bool FetchMealwisePhoto(const std::string& strPhoto) {
  const std::filesystem::path file = MealwisePhotoFile(strPhoto);
  if (file.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return false;
  return DownloadToFile(CanteenServerAddr.get() + strPhoto, file.wstring());
}

CMealwiseApi::CMealwiseApi()
    : apiServer(SessionState().ServerAddr.get()), mealwiseServer(GetSubSystemInfo(kSysCanteen)) {}

std::list<CanteenEmployee> CMealwiseApi::Employee_Get(bool* ok) {
  std::list<CanteenEmployee> result;
  std::string reply;
  int code = SendRequest(Query(apiServer + "api/Employee/Get").Int("iMark", 0).str(), "", kVerbGet, reply);
  bool read = ReadOk(code, reply) && ParseEmployeeList(reply, result);
  if (ok) *ok = read;
  return result;
}

CanteenEmployee CMealwiseApi::Employee_GetByID(std::string strID, int iMark) {
  CanteenEmployee employee;
  std::string reply;
  int code = SendRequest(Query(apiServer + "api/Employee/GetbyID").Escaped("strID", strID).Int("iMark", iMark).str(),
                         "", kVerbGet, reply);
  if (ReadOk(code, reply)) ParseEmployee(reply, employee);
  return employee;
}

int CMealwiseApi::SendEmployee(const char* path, const char* logName, std::string strID, int iCanteenID,
                               std::string strName, int iJob, std::string strTel, std::string strIntroduction, int iAge,
                               std::string strCanteen, std::string strAddress, int iSex, std::string strPhoto,
                               int iMark) {
  Json::Value body(Json::objectValue);
  body["strID"] = strID;
  body["iCanteenID"] = iCanteenID;
  body["strName"] = strName;
  body["iJob"] = iJob;
  body["strTel"] = strTel;
  body["strIntroduction"] = strIntroduction;
  body["strCanteen"] = strCanteen;
  body["strAddress"] = strAddress;
  body["iSex"] = iSex;
  body["iAge"] = iAge;
  body["strPhoto"] = strPhoto;
  body["iMark"] = iMark;
  return Post(apiServer + path, body, logName);
}

int CMealwiseApi::Employee_Add(std::string strID, int iCanteenID, std::string strName, int iJob, std::string strTel,
                               std::string strIntroduction, int iAge, std::string strCanteen, std::string strAddress,
                               int iSex, std::string strPhoto, int iMark) {
  return SendEmployee("api/Employee/Add", "VideoAdd", strID, iCanteenID, strName, iJob, strTel, strIntroduction, iAge,
                      strCanteen, strAddress, iSex, strPhoto, iMark);
}

int CMealwiseApi::Employee_Add(const CanteenEmployee& e) {
  return Employee_Add(e.strID, e.iCanteenID, e.strName, e.iJob, e.strTel, e.strIntroduction, e.iAge, e.strCanteenName,
                      e.strAddress, e.iSex, e.strPhoto, e.iMark);
}

int CMealwiseApi::Employee_Update(std::string strID, int iCanteenID, std::string strName, int iJob, std::string strTel,
                                  std::string strIntroduction, int iAge, std::string strCanteen,
                                  std::string strAddress, int iSex, std::string strPhoto, int iMark) {
  return SendEmployee("api/Employee/Update", "VideoAdd", strID, iCanteenID, strName, iJob, strTel, strIntroduction,
                      iAge, strCanteen, strAddress, iSex, strPhoto, iMark);
}

int CMealwiseApi::Employee_Update(const CanteenEmployee& e) {
  return Employee_Update(e.strID, e.iCanteenID, e.strName, e.iJob, e.strTel, e.strIntroduction, e.iAge,
                         e.strCanteenName, e.strAddress, e.iSex, e.strPhoto, e.iMark);
}

int CMealwiseApi::Employee_Delete(std::string strID, int iMark) {
  Json::Value body(Json::objectValue);
  body["strID"] = strID;
  body["iMark"] = iMark;
  return Post(apiServer + "api/Employee/Delete", body, "VideoDelete");
}

std::list<MealwiseCanteenInfo> CMealwiseApi::MealwiseEmployee_Get(bool* ok) {
  std::list<MealwiseCanteenInfo> result;
  std::string reply;
  int code = SendRequest(apiServer + "api/GetEmployeeFromMealwise", "", kVerbGet, reply);
  bool read = ReadOk(code, reply) && ParseMealwiseCanteens(reply, result);
  if (ok) *ok = read;
  return result;
}

int CMealwiseApi::MealwiseEmployee_Add(std::string token, int canteenId, std::string userName, std::string photoPath,
                                       int position, std::string remark, std::string phone, std::string address) {
  Json::Value body(Json::objectValue);
  body["token"] = token;
  body["source"] = kSource;
  body["canteenId"] = canteenId;
  body["userName"] = userName;
  body["photoPath"] = photoPath;
  body["position"] = position;
  body["remark"] = remark;
  body["phone"] = phone;
  body["address"] = address;
  return Post(apiServer + "api/AddEmployeetoMealwise", body, "MealwiseEmployee_Add");
}

int CMealwiseApi::MealwiseEmployee_Update(std::string token, int id, std::string userName, std::string photoPath,
                                          int position, std::string remark, std::string phone, std::string address) {
  Json::Value body(Json::objectValue);
  body["token"] = token;
  body["source"] = kSource;
  body["id"] = id;
  body["userName"] = userName;
  body["photoPath"] = photoPath;
  body["position"] = position;
  body["remark"] = remark;
  body["phone"] = phone;
  body["address"] = address;
  return Post(apiServer + "api/EditEmployeetoMealwise", body, "MealwiseEmployee_Update");
}

int CMealwiseApi::MealwiseEmployee_Delete(std::string token, int id) {
  Json::Value body(Json::objectValue);
  body["token"] = token;
  body["source"] = kSource;
  body["id"] = id;
  return Post(apiServer + "api/DeleteEmployeefromMealwise", body, "MealwiseEmployee_Delete");
}

UploadedPicture CMealwiseApi::Mealwise_UploadPicture(std::string photoFile) {
  UploadedPicture picture;
  std::string reply;
  if (SendUpload(mealwiseServer + "api/upload/image", photoFile, reply) != 0) {
    LogFile(3, "%s\n", "[Mealwise_UploadPicture]解析异常!");
    return picture;
  }
  ParseUploadedPicture(reply, picture);
  return picture;
}

void CMealwiseApi::SyncMealwiseEmployees() {
  bool canteensRead = false, localsRead = false;
  std::list<MealwiseCanteenInfo> canteens = MealwiseEmployee_Get(&canteensRead);
  std::list<CanteenEmployee> locals = Employee_Get(&localsRead);
  // An empty list of a failed read is no answer: adding or deleting on it would wreck the list.
  if (!canteensRead || !localsRead) return;

  for (const MealwiseCanteenInfo& canteen : canteens) {
    for (const CanteenEmployee& staff : canteen.staffs) {
      bool known = false;
      for (const CanteenEmployee& local : locals) {
        if (local.strID == staff.strID) {
          known = true;
          break;
        }
      }
      if (known) {
        Employee_Update(staff.strID, canteen.canteenId, staff.strName, staff.iJob, staff.strTel,
                        staff.strIntroduction, staff.iAge, canteen.canteenName, staff.strAddress, staff.iSex,
                        staff.strPhoto, 0);
      } else {
        Employee_Add(staff.strID, canteen.canteenId, staff.strName, staff.iJob, staff.strTel, staff.strIntroduction,
                     staff.iAge, canteen.canteenName, staff.strAddress, staff.iSex, staff.strPhoto, 0);
      }
      const std::filesystem::path photo = MealwisePhotoFile(staff.strPhoto);
      if (photo.empty()) {
        if (!staff.strPhoto.empty()) LogFile(3, "[SyncMealwiseEmployees]照片文件名不可用，未下载: %s\n", staff.strID.c_str());
        continue;
      }
      std::error_code ec;
      if (!std::filesystem::exists(photo, ec)) FetchMealwisePhoto(staff.strPhoto);
    }
  }
  for (const CanteenEmployee& local : locals) {
    bool onPlatform = false;
    for (const MealwiseCanteenInfo& canteen : canteens) {
      for (const CanteenEmployee& staff : canteen.staffs) {
        if (staff.strID == local.strID) onPlatform = true;
      }
    }
    if (!onPlatform) Employee_Delete(local.strID, 0);
  }
}
