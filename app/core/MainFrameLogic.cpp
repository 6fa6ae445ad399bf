#include "app/core/MainFrameLogic.h"

#include <cstdio>
#include <filesystem>
#include <thread>

#include "CommonTools/Config.h"
#include "CommonTools/Files.h"
#include "CommonTools/Text.h"
#include "app/core/Tunables.h"
#include "platform/win32/shell.h"
#include "platform/win32/sysinfo.h"
#include "platform/win32/systime.h"
#include "platform/win32/timer.h"
#include "webapi/ApiFrame.h"
#include "webapi/BasePlatform.h"
#include "webapi/HostRecords.h"
#include "webapi/MealwiseApi.h"
#include "webapi/PlatformApi.h"

namespace app {

namespace {

global_singleton& Session() { return boost::serialization::singleton<global_singleton>::get_mutable_instance(); }

bool Exists(const std::wstring& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(path), ec);
}


}  // namespace

std::wstring HelpPageUrl(int startModule, const std::string& serverAddr, const std::string& token) {
  const char* page = startModule == 1 ? "/Help/Sentracure.html" : startModule == 4 ? "/Help/Sentrameal.html" : nullptr;
  if (!page) return std::wstring();
  std::string base = serverAddr;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return CommonTools::StringToWString(base + page + "?tz_tk=" + token);
}

std::wstring PersonalPageUrl(int loginMode, const std::string& baseAddr, const std::string& token,
                             const std::string& identityCode) {
  if (loginMode == 3) {
    return CommonTools::StringToWString(baseAddr + "/UserMgr/UserInfoMgr/Personal.aspx" + "?tz_tk=" + token);
  }
  return CommonTools::StringToWString(baseAddr + "html/personalMgr/index.html" + "?tz_tk=" + token +
                                      "&tz_ic=" + identityCode);
}

std::wstring ForgotPasswordUrl(const std::string& baseAddr) {
  return CommonTools::StringToWString(baseAddr + "UserMgr/Login/GetPwdBack/CheckUserID.aspx");
}

std::string PlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return std::string();
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') return std::string();
  }
  return name;
}

std::wstring ResourceFolder() { return CommonTools::GetModuleDir() + L"/res"; }

std::wstring IdentityIconPath(const std::string& identityCode) {
  const std::string name = PlainFileName(identityCode.empty() ? std::string() : identityCode + ".png");
  return name.empty() ? std::wstring() : ResourceFolder() + L"/" + CommonTools::StringToWString(name);
}

std::wstring FetchUserPhoto(const tagUSER_INFO& user) {
  const std::wstring folder = ResourceFolder();
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(folder), ec);
  if (!std::filesystem::is_directory(std::filesystem::path(folder), ec)) return std::wstring();
  global_singleton& s = Session();
  const std::string code = s.IdentityCode.get();
  std::string iconUrl;
  const SchoolInfo school = GetSchoolinfo();
  for (const UserIdentity& identity : GetUsersIdentityByCode(school.SchoolID, code)) {
    if (identity.IdentityCode == code) {
      iconUrl = identity.IconUrl;
      s.IdentityName = identity.IdentityName;
      break;
    }
  }
  const std::wstring icon = IdentityIconPath(code);
  if (!icon.empty() && !iconUrl.empty() && !Exists(icon)) webapi::DownloadToFile(iconUrl, icon);
  const std::string photoName = PlainFileName(user.UserID.empty() ? std::string() : user.UserID + ".png");
  if (photoName.empty()) return std::wstring();
  const std::wstring photo = folder + L"/" + CommonTools::StringToWString(photoName);
  if (!Exists(photo) && !user.PhotoPath.empty()) webapi::DownloadToFile(user.PhotoPath, photo);
  return photo;
}

void LoadCanteenPhotos() {
  const std::filesystem::path folder = std::filesystem::path(CommonTools::GetModuleDir()) / "MealwisePhoto";
  std::error_code ec;
  if (std::filesystem::exists(folder, ec)) {
    CommonTools::DeleteFolder(folder.wstring());
    win32::ClockSleep(tunables::kPhotoFolderSettleMs);
  }
  std::filesystem::create_directory(folder, ec);
  if (!std::filesystem::is_directory(folder, ec)) return;
  const std::string server = CanteenServerAddr.get();
  for (const MealwiseCanteenInfo& canteen : CMealwiseApi().MealwiseEmployee_Get()) {
    for (const CanteenEmployee& staff : canteen.staffs) {
      const std::string name = PhotoFileName(staff.strPhoto);
      if (name.empty()) continue;
      webapi::DownloadToFile(server + staff.strPhoto, (folder / name).wstring());
    }
  }
}

void PutPlatformRecordingServers() { PutPlatformRecordingServers(CPlatformApi().VideoServer_Get()); }

void PutPlatformRecordingServers(const std::list<VideoServer>& servers) {
  RecorderHostMap& hosts = GetRecorderHostMap();
  for (const VideoServer& server : servers) {
    OtherVideoServer host;
    host.ID = std::to_string(server.ID);
    host.iBrand = kOwnServerBrand;
    host.Name = server.Name;
    host.IP = server.IP;
    host.Port = server.Port;
    host.Remark = server.Remark;
    host.ServerType = server.Type;
    host.CameraList = server.CameraList;
    hosts.emplace(host.ID, host);
  }
}

bool LaunchModeForgetsAddresses() {
  const std::wstring mode = CommonTools::ReadConfigValue(L"KORVAX", L"KORVAX_Module");
  const int value = static_cast<int>(std::wcstol(mode.c_str(), nullptr, 10));
  return value >= 1 && value <= 3;
}

void ForgetStoredAddresses() {
  CommonTools::WriteConfigValue(L"LoginInfo", L"TZBaseAddr", L"");
  CommonTools::WriteConfigValue(L"LoginInfo", L"ServerAddr", L"");
}

}  // namespace app
