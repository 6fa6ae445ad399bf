#include "app/core/PlatformAddress.h"

#include "CommonTools/Config.h"
#include "CommonTools/LogHelper.h"
#include "CommonTools/Net.h"
#include "CommonTools/SaveFolders.h"
#include "CommonTools/Text.h"
#include "session/global_singleton.h"
#include "platform/win32/blockingcall.h"
#include "webapi/BasePlatform.h"

namespace app {

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Snapshots and downloads go to the user's own picture and download folders (made when missing).
void WriteDefaultSaveFolders() {
  CommonTools::StoreDefaultSaveFolder(CommonTools::SaveFolderKind::Pictures);
  CommonTools::StoreDefaultSaveFolder(CommonTools::SaveFolderKind::Downloads);
}

}  // namespace

std::wstring TrimTypedAddress(const std::wstring& typed) {
  std::wstring text = typed;
  while (!text.empty() && text.back() == L'\r') text.pop_back();
  while (!text.empty() && IsBlank(text.back())) text.pop_back();
  size_t begin = 0;
  while (begin < text.size() && IsBlank(text[begin])) ++begin;
  return text.substr(begin);
}

AddressConfirm ConfirmPlatformAddress(const std::wstring& typed, const bool* outsideTicked) {
  const std::wstring text = TrimTypedAddress(typed);
  if (text.empty()) return AddressConfirm::kIgnored;
  global_singleton& s = boost::serialization::singleton<global_singleton>::get_mutable_instance();
  const std::wstring base = L"http://" + text + L"/";
  s.BaseAddr = CommonTools::CStringToString(base);
  std::string address;
  bool resolved = false;
  // The discovery and the name lookup wait on the network: the window stays alive meanwhile.
  win32::RunBlockingCall([&] {
    if (outsideTicked) {
      address = *outsideTicked ? GetSubSystemServerInfo(kSysMonitorApi) : GetSubSystemInfo(kSysMonitorApi);
    }
    resolved = !address.empty() && CommonTools::ResolveUrlHost(address);
  });
  if (address.empty()) return AddressConfirm::kNoAddress;
  if (!resolved) {
    CommonTools::log_helper::write(2, "命令行传参调用，域名解析失败！，传入的地址为:" + address);
    return AddressConfirm::kUnresolved;
  }
  s.ServerAddr = address;
  if (*outsideTicked) CommonTools::WriteConfigValue(L"LoginInfo", L"Examora", L"1");
  const bool baseOk = CommonTools::WriteConfigValue(L"LoginInfo", L"TZBaseAddr", base);
  const bool serverOk =
      CommonTools::WriteConfigValue(L"LoginInfo", L"ServerAddr", CommonTools::StringToCString(address));
  if (!baseOk || !serverOk) CommonTools::log_helper::write(2, "基础平台地址写入配置文件失败...");
  WriteDefaultSaveFolders();
  return AddressConfirm::kStored;
}

}  // namespace app
