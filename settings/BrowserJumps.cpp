// Pages the settings page opens in the desktop's browser: a camera's or recorder's own page,
// the management centre and the canteen platform. Every address goes to the opener as one
// argument; an address that carries the session's token is written to no log.
#include "CommonTools/Text.h"
#include "ui/windows/Desktop.h"
#include "session/global_singleton.h"
#include "settings/PageSystemSetting.h"
#include "ui/forms/SettingsRules.h"
#include "webapi/BasePlatform.h"

using namespace DuiLib;

namespace {

// The canteen platform's staff page, after the token.
constexpr const char* kCanteenStaffFragment = "#6|-1|0";

bool Open(const std::string& address) { return app::OpenWebPage(CommonTools::StringToWString(address)); }

}  // namespace

void CPageSystemSetting::OpenDeviceWebPage(TNotifyUI& msg) {
  const std::string address = msg.pSender ? CommonTools::CStringToString(msg.pSender->GetUserData().str()) : "";
  // Only an address of the device itself: nothing the opener could take for an option or a
  // second argument.
  if (!settings::IsDeviceAddress(address) || !Open("http://" + address)) Ask(L"打开网址失败！", L"提示");
}

void CPageSystemSetting::OpenManagementCentrePage() {
  const std::string address = GetSubSystemInfo(kSysManagement);
  const std::string token = SignedInToken();
  const std::list<UserIdentity> identities = GetUsersIdentityCode(token, CurrentUserID.get(), "");
  const std::string identity = identities.empty() ? std::string() : identities.front().IdentityCode;
  if (address.empty() || identity.empty()) {
    Ask(L"获取慧园枢衡台地址失败！", L"提示");
    return;
  }
  if (!Open(settings::TokenPageAddress(address, token, identity, ""))) Ask(L"跳转慧园枢衡台失败！", L"提示");
}

void CPageSystemSetting::OpenCanteenPage(bool staffPage) {
  const std::string address = GetSubSystemInnerInfo(kSysCanteen);
  if (address.empty()) {
    Ask(L"未获取到慧膳网址！", L"提示");
    return;
  }
  const std::string page =
      settings::TokenPageAddress(address, SignedInToken(), "", staffPage ? kCanteenStaffFragment : "");
  if (!Open(page)) Ask(L"跳转慧膳网址失败！", L"提示");
}

void CPageSystemSetting::CanteenStaffAction(TNotifyUI& msg, bool add) {
  if (!CanteenServerAddr.empty()) {
    OpenCanteenPage(add);
    return;
  }
  OpenEmployeeDialog(add, msg.pSender ? msg.pSender->GetUserData().str() : std::wstring());
}
