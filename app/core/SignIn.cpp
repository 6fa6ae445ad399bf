#include "app/core/SignIn.h"

#include "CommonTools/Config.h"
#include "CommonTools/Log.h"
#include "CommonTools/LogHelper.h"
#include "CommonTools/Net.h"
#include "CommonTools/Text.h"
#include "app/core/CommandLine.h"
#include "app/core/LoginBackend.h"
#include "webapi/BasePlatform.h"

namespace app {

namespace {

using CommonTools::CStringToString;
using CommonTools::GetLog;

global_singleton& Session() { return boost::serialization::singleton<global_singleton>::get_mutable_instance(); }

// Identity check of a signed-in user; false (after signing out and telling the user) when the
// platform finds no identity for the module.
bool CheckRights(const tagUSER_INFO& model, const char* moduleId, SignInUi& ui) {
  if (CheckUserIdentity(model.Token, model.UserID, moduleId) != 0) return true;
  LoginBackend::Instance().ComLogout();
  ui.ShowMessage(L"您的权限不够！");
  return false;
}

bool EnsureComLogin(int* result) {
  global_singleton& s = Session();
  *result = LoginBackend::kComReady;
  if (!s.ComLoginReady) {
    *result = LoginBackend::Instance().InitComLogin();
    s.ComLoginReady = *result == LoginBackend::kComReady;
  }
  return s.ComLoginReady;
}

}  // namespace

bool Login(tagUSER_INFO& model, const std::wstring& commandLine, SignInUi& ui) {
  GetLog().write(CommonTools::kLogInfo, "[主程序Login(tagUSER_INFO& model, LPWSTR lpCmdLine)]:%s\n",
                 ("输入指令:" + CStringToString(CommandLineForLog(commandLine))).c_str());
  return ParseCommandLine(StripScheme(commandLine), model, ui);
}

bool ParseCommandLine(const std::wstring& line, tagUSER_INFO& model, SignInUi& ui) {
  CommandLineFields fields;
  if (!SplitCommandLine(line, &fields)) {
    const size_t first = line.find(L'$');
    const std::wstring after = first == std::wstring::npos ? std::wstring() : line.substr(first + 1);
    GetLog().write(CommonTools::kLogError, "CommandLine参数错误，参数为：%s\n", CStringToString(after).c_str());
    return false;
  }
  global_singleton& s = Session();
  s.Token = CStringToString(fields.token);
  s.IdentityCode = CStringToString(fields.identityCode);
  if (ModuleIsRecorded(fields.module)) {
    CommonTools::WriteConfigValue(L"ZEPH_Sentrella", L"CSModule", fields.module);
    CommonTools::WriteConfigValue(L"ZEPH_Sentrella", L"Click", fields.module.substr(fields.module.size() - 1));
  }
  s.StartModule = StartModuleOf(fields.module);
  GetLog().write(CommonTools::kLogInfo, "[启动模块:]%s\n",
                 CStringToString(fields.module.empty() ? std::wstring() : fields.module.substr(0, 1)).c_str());
  std::wstring host = fields.host;
  if (!ResolvePlatformAddresses(host)) return false;
  return LoginByToken(model, fields.token, ui);
}

bool ResolvePlatformAddresses(std::wstring& host) {
  while (!host.empty() && host.back() == L'/') host.pop_back();
  host = L"http://" + host + L"/";
  global_singleton& s = Session();
  const std::string base = CStringToString(host);
  s.BaseAddr = base;
  std::string api = GetSubSystemInfo(kSysMonitorApi);
  const std::string live = GetSubSystemInfo(kSysLiveServer);
  if (!CommonTools::ResolveUrlHost(api)) {
    GetLog().write(CommonTools::kLogError, "命令行传参调用，域名解析失败！基础平台地址：%s,数据库的地址为:%s\n",
                   base.c_str(), api.c_str());
    return false;
  }
  CommonTools::WriteConfigValue(L"LoginInfo", L"TZBaseAddr", host);
  CommonTools::WriteConfigValue(L"LoginInfo", L"ServerAddr", CommonTools::StringToCString(api));
  GetLog().write(CommonTools::kLogInfo, "[直播录播服务器地址:]%s\n数据库的地址为:%s\n", live.c_str(), api.c_str());
  s.LiveServerAddr = live;
  s.ServerAddr = api;
  GetLog().write(CommonTools::kLogInfo, "[直播录播服务器地址:]%s\n", live.c_str());
  return true;
}

bool LoginByToken(tagUSER_INFO& model, const std::wstring& token, SignInUi& ui) {
  global_singleton& s = Session();
  int init = 0;
  if (!EnsureComLogin(&init)) {
    ui.ShowMessage(L"命令行传参调用，登录框初始化失败，请联系管理员！");
    return false;
  }
  if (LoginBackend::Instance().ComCheckToken(CStringToString(token), &model)) {
    GetLog().write(CommonTools::kLogInfo, "在线登陆!\n");
  } else {
    GetLog().write(CommonTools::kLogError, "命令行传参调用，通过TOKEN获取用户信息失败，重新弹出登录框...");
    // The refused token is of no further use: nothing may send it again.
    s.Token.clear();
    if (ui.RunLoginWindow(model) != 1) return false;
  }
  const int type = model.UserType;
  if (type != 0 && type != 6 && type != 8) {
    const int module = s.StartModule;
    const char* moduleId = module == 1 ? "M10002" : module == 4 ? "M10004" : nullptr;
    // The token of the login that stands: the command line's, or the login window's after
    // it was refused.
    if (moduleId && !CheckRights(model, moduleId, ui)) return false;
  }
  s.Token = model.Token;
  return true;
}

bool LoadBaseAddresses(SignInUi& ui) {
  const std::wstring base = CommonTools::ReadConfigValue(L"LoginInfo", L"TZBaseAddr");
  const std::wstring server = CommonTools::ReadConfigValue(L"LoginInfo", L"ServerAddr");
  if (!base.empty() && !server.empty()) {
    global_singleton& s = Session();
    s.BaseAddr = CStringToString(base);
    s.ServerAddr = CStringToString(server);
    return true;
  }
  return ui.RunAddressWindow() == 1;
}

bool LoginFromLocalMachine_Sch(tagUSER_INFO& model, SignInUi& ui) {
  int init = 0;
  if (!EnsureComLogin(&init)) {
    CommonTools::log_helper::write(2, "【LoginFromLocalMachine_Sch】登录框初始化失败，返回值为：" + std::to_string(init));
    ui.ShowMessage(L"登录框初始化失败，请联系管理员！");
    return false;
  }
  LoginBackend& backend = LoginBackend::Instance();
  // A user already online on this machine is taken over; when the login class cannot say who
  // that is, the login window asks instead of going on with an empty user.
  bool signedIn = false;
  if (backend.HasCom() && backend.ComOnlineUserCheck() && backend.ComFillUserInfo(&model)) {
    GetLog().write(CommonTools::kLogInfo, "在线登陆!\n");
    signedIn = true;
  }
  if (!signedIn && ui.RunLoginWindow(model) != 1) return false;
  if (model.UserType != 8 && !CheckRights(model, "M10004", ui)) return false;
  Session().Token = model.Token;
  return true;
}

}  // namespace app
