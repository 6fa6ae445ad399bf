#include "app/core/LoginBackend.h"

#include <json/json.h>

#include <memory>
#include <sstream>

#include "CommonTools/Json.h"
#include "CommonTools/LogHelper.h"
#include "CommonTools/Text.h"
#include "login/gatewell/Gatewell.h"
#include "platform/com/bstr.h"
#include "platform/com/runtime.h"

namespace {

global_singleton& Session() { return boost::serialization::singleton<global_singleton>::get_mutable_instance(); }

// A BSTR for an in-out parameter, freed when it goes.
class OwnedBstr {
 public:
  explicit OwnedBstr(const std::wstring& text) : b_(com::AllocBstr(text)) {}
  ~OwnedBstr() { SysFreeString(b_); }
  OwnedBstr(const OwnedBstr&) = delete;
  OwnedBstr& operator=(const OwnedBstr&) = delete;
  BSTR* operator&() { return &b_; }

 private:
  BSTR b_;
};

std::string Narrow(const _bstr_t& text) {
  const wchar_t* w = text;
  return w ? CommonTools::WStringToString(w) : std::string();
}

}  // namespace

LoginBackend& LoginBackend::Instance() {
  static LoginBackend* instance = new LoginBackend();  // lives to the end of the process
  return *instance;
}

int LoginBackend::InitComLogin() {
  OleInitialize(nullptr);
  ReleaseCom();
  CLSID clsid;
  if (FAILED(CLSIDFromProgID(KeyloftCom::kProgId, &clsid))) return kComNotRegistered;
  void* object = nullptr;
  const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, KeyloftCom::IID__OnlineUser, &object);
  auto* online = static_cast<KeyloftCom::_OnlineUser*>(object);
  if (FAILED(hr) || !online) {
    if (online) online->Release();
    return kComNotCreated;
  }
  OwnedBstr address(CommonTools::StringToWString(Session().BaseAddr.get()));
  OwnedBstr system(L"M10");
  VARIANT_BOOL ready = VARIANT_FALSE;
  if (FAILED(online->raw_InitDLL(&address, &system, &ready)) || ready == VARIANT_FALSE) {
    online->Release();
    return kComNotInitialised;
  }
  online_ = online;
  return kComReady;
}

bool LoginBackend::ComOnlineUserCheck() {
  if (!online_) return false;
  VARIANT_BOOL online = VARIANT_FALSE;
  return SUCCEEDED(online_->raw_OnlineUserCheck(&online)) && online != VARIANT_FALSE;
}

std::string LoginBackend::ComLogin(const std::wstring& userId, const std::wstring& password) {
  if (!online_) return std::string();
  OwnedBstr id(userId);
  OwnedBstr pwd(password);
  BSTR answer = nullptr;
  if (FAILED(online_->raw_DoNoWinLogin(&id, &pwd, &answer))) return std::string();
  std::string text = CommonTools::WStringToString(com::BstrToWstring(answer));
  SysFreeString(answer);
  return text;
}

bool LoginBackend::ComCheckToken(const std::string& token, tagUSER_INFO* info) {
  if (token.empty() || !online_) return false;
  OwnedBstr bstr(CommonTools::StringToWString(token));
  VARIANT_BOOL valid = VARIANT_FALSE;
  if (FAILED(online_->raw_CheckTokenByBS(&bstr, &valid)) || valid == VARIANT_FALSE) return false;
  return ComFillUserInfo(info);
}

bool LoginBackend::ComFillUserInfo(tagUSER_INFO* info) {
  if (!online_ || !info) return false;
  try {
    KeyloftCom::_OnlineUser* u = online_;
    CurrentUserName = Narrow(u->GetUserName());
    CurrentUserID = Narrow(u->GetUserID());
    CurrentToken = Narrow(u->GetToken());
    info->UserID = Narrow(u->GetUserID());
    info->UserName = Narrow(u->GetUserName());
    info->UserType = u->GetUserType();
    info->PhotoPath = Narrow(u->GetPhotoPath());
    info->SchoolID = Narrow(u->GetSchoolID());
    info->SchoolName = Narrow(u->GetSchoolName());
    info->GradeID = Narrow(u->GetGradeID());
    info->GradeName = Narrow(u->GetGradeName());
    info->GroupID = Narrow(u->GetGroupID());
    info->GroupName = Narrow(u->GetGroupName());
    info->Token = Narrow(u->GetToken());
    return true;
  } catch (const _com_error&) {
    return false;
  }
}

void LoginBackend::ComLogout() {
  if (!online_) return;
  VARIANT_BOOL ended = VARIANT_FALSE;
  online_->raw_Logout(&ended);
}

void LoginBackend::ReleaseCom() {
  if (online_) online_->Release();
  online_ = nullptr;
}

FARPROC LoginBackend::Export(const char* name) const { return plugin_ ? GetProcAddress(plugin_, name) : nullptr; }

bool LoginBackend::LoadEduPlugin(const std::wstring& file, const std::string& baseAddr) {
  if (plugin_) return true;
  HMODULE module = LoadLibraryW(file.c_str());
  if (!module) return false;
  auto init = reinterpret_cast<gatewell::InitializeDllFn>(GetProcAddress(module, "InitializeDll"));
  if (!init || init(baseAddr.c_str()) != 0) {
    FreeLibrary(module);
    return false;
  }
  plugin_ = module;
  return true;
}

std::string LoginBackend::EduLogin(const std::wstring& userId, const std::wstring& password) {
  auto login = reinterpret_cast<gatewell::DoNoWinLoginFn>(Export("DoNoWinLogin"));
  if (!login) return std::string();
  char* answer = login(CStringW(userId.c_str()), CStringW(password.c_str()));
  if (!answer) return std::string();
  std::string copy = answer;
  if (auto release = reinterpret_cast<gatewell::ReleaseArrayPtrFn>(Export("ReleaseArrayPtr"))) release(answer);
  return copy;
}

bool LoginBackend::EduCheckToken(const std::string& token, tagUSER_INFO* info) {
  auto check = reinterpret_cast<gatewell::CheckTokenByBSFn>(Export("CheckTokenByBS"));
  if (!check || !info) return false;
  char* answer = check(token.c_str());
  if (!answer) return false;
  std::string copy = answer;
  CommonTools::log_helper::write(2, "教育局端返回用户信息:" + UserJsonForLog(copy));
  if (auto release = reinterpret_cast<gatewell::ReleaseArrayPtrFn>(Export("ReleaseArrayPtr"))) release(answer);
  if (!EDU_ParseJsonData_UserInfo(copy.c_str(), info)) return false;
  // The copies beside the session serve every later call (operation logs carry the name,
  // the canteen and building calls the token), whichever back-end signed the user in.
  CurrentUserName = info->UserName;
  CurrentUserID = info->UserID;
  CurrentToken = info->Token;
  return true;
}

void LoginBackend::EduLogout() {
  if (auto logout = reinterpret_cast<gatewell::LogOutFn>(Export("LogOut"))) logout();
}

void LoginBackend::FreeEduPlugin() {
  if (!plugin_) return;
  // The plug-in's login object has timers of its own; it is ended before its code goes.
  if (auto uninit = reinterpret_cast<gatewell::UnInitializeDllFn>(Export("UnInitializeDll"))) uninit();
  FreeLibrary(plugin_);
  plugin_ = nullptr;
}

bool EDU_ParseJsonData_UserInfo(const char* json, tagUSER_INFO* info) {
  if (!info) return false;
  Json::Value root;
  std::string errors;
  const std::string text = json ? json : "";
  if (!CommonTools::ReadJson(text, &root, &errors)) {
    CommonTools::log_helper::writef(2, "[EDU_ParseJsonData_UserInfo]出错，参数为：%s，错误信息为：%s", "",
                                    errors.c_str());
    return false;
  }
  try {
    info->UserID = root["UserID"].asString();
    info->UserName = root["UserName"].asString();
    const Json::Value& type = root["UserType"];
    if (type.isString()) throw Json::LogicError("UserType is not a number");
    info->UserType = type.asInt();
    info->PhotoPath = root["PhotoUrl"].asString();
    info->Token = root["Token"].asString();
  } catch (const Json::Exception& e) {
    CommonTools::log_helper::write(2, std::string("[EDU_ParseJsonData_UserInfo]") + "出现异常，异常信息为：" + e.what() +
                                          "\n");
    return false;
  }
  return true;
}

std::string UserJsonForLog(const std::string& json) {
  Json::Value root;
  if (!CommonTools::ReadJson(json, &root, nullptr) || !root.isObject()) {
    return "(不可读的用户信息)";
  }
  root.removeMember("Token");
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, root);
}
