/*
 * Computes sizes, texts and checks from its arguments alone and keeps no changing state. Most
 * functions only return a value; ReadCameraForm also fills a camera and RemovePlan also shortens
 * the caller's list. Form texts are expected to be trimmed before ReadCameraForm checks them, and
 * IsPortText is the single port rule for both camera forms and device addresses. RemovePlan and
 * PlanPosition both count positions within one plan type, not within the whole list.
 */
#include "ui/forms/SettingsRules.h"

#include "CommonTools/Net.h"
#include "CommonTools/Text.h"
#include "ui/forms/Tunables.h"
#include "webapi/ApiFrame.h"

namespace settings {

// A right edge of 1421 gives 800 / 8 - 3 = 97. Below 653 the result is zero or negative.
int AreaOptionWidth(int pageRight) { return (pageRight - 621) / 8 - 3; }

// For a width of 97 the line is drawn from x 95 to 97 and from y 10 to 38, so it must be built
// again when the width changes.
std::wstring AreaSeparatorImage(int width) {
  return L"file='系统设置/二级脖子分栏线.png' dest='" + std::to_wstring(width - 2) + L",10," + std::to_wstring(width) +
         L",38'";
}

std::wstring FloorText(int areaId, int floor) {
  const std::wstring n = std::to_wstring(floor);
  return areaId == kBuildingsAreaId ? n + L"号楼" : L"第" + n + L"层";
}

bool CameraMatchesSearch(const std::wstring& search, const std::wstring& name, const std::wstring& address) {
  return search.empty() || name.find(search) != std::wstring::npos || address.find(search) != std::wstring::npos;
}

int DecimalValue(const std::string& text) { return webapi::ReplyNumber(text); }

int DecimalValue(const std::wstring& text) { return webapi::ReplyNumber(CommonTools::CStringToString(text)); }

// Flag 2 and building type "5" give "2-5".
std::string AreaTypeOf(const BuildingInfo& building) {
  return std::to_string(building.flag) + "-" + building.buildingType;
}

// Carriage returns go first so that spaces in front of them become trailing and are cut too: " ab
// \r" becomes "ab". Text of spaces alone becomes empty; tabs are kept.
std::wstring TrimInput(std::wstring text) {
  while (!text.empty() && text.back() == L'\r') text.pop_back();
  const size_t first = text.find_first_not_of(L' ');
  if (first == std::wstring::npos) return std::wstring();
  const size_t last = text.find_last_not_of(L' ');
  return text.substr(first, last - first + 1);
}

// The order of the checks decides which message the user sees first. All of them stand before the
// first assignment, and a new check must too, or a refused form would leave the camera half
// changed. The remark, texts[5], is not checked and may be empty.
std::wstring ReadCameraForm(const std::wstring (&texts)[6], bool blankNameRefused, AreaCamera& camera) {
  const std::wstring& name = texts[0];
  const std::wstring& address = texts[1];
  if (name.empty()) return L"请输入摄像头名称";
  // The name is already trimmed, so a blank found here lies inside it.
  if (blankNameRefused && name.find(L' ') != std::wstring::npos) return L"添加失败，摄像头" + name + L"名字中包含空格!";
  if (address.empty()) return L"请输入摄像头IP地址";
  if (!CommonTools::IsIPv4(CommonTools::WStringToString(address))) return L"IP地址格式错误";
  if (texts[2].empty()) return L"请输入摄像头端口";
  if (!IsPortText(CommonTools::WStringToString(texts[2]))) return kPortRangeFault;
  if (texts[3].empty()) return L"请输入账号";
  if (texts[4].empty()) return L"请输入密码";
  camera.Name = CommonTools::WStringToString(name);
  camera.IP = CommonTools::WStringToString(address);
  // IsPortText has already limited this to 1 to 65535.
  camera.Port = DecimalValue(texts[2]);
  camera.Account = CommonTools::WStringToString(texts[3]);
  camera.Pwd = CommonTools::WStringToString(texts[4]);
  camera.Position = CommonTools::WStringToString(texts[5]);
  return std::wstring();
}

bool IsDeviceAddress(const std::string& text) {
  const size_t colon = text.find(':');
  // Without a colon the position is npos and substr takes the whole text as the host.
  const std::string host = text.substr(0, colon);
  // 253 characters is the longest a DNS name can be written.
  if (host.empty() || host.front() == '-' || host.size() > 253) return false;
  if (!CommonTools::IsIPv4(host)) {
    // Characters such as "/", "@" and "?" are not in the list, so the text cannot carry a path,
    // user name or query.
    for (unsigned char c : host) {
      const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-';
      if (!allowed) return false;
    }
  }
  if (colon == std::string::npos) return true;
  // Everything after the first colon must be a port, so "host:" fails on the empty text and
  // "host:80:90" on the second colon.
  return IsPortText(text.substr(colon + 1));
}

bool IsPortText(const std::string& text) {
  // At most five digits means at most 99999, so stoi cannot overflow. The limit counts leading
  // zeros: "00080" passes as 80, "000080" is refused.
  if (text.empty() || text.size() > 5 || !CommonTools::IsDigits(text)) return false;
  const int value = std::stoi(text);
  return value >= 1 && value <= 65535;
}

// Base and fragment are added unencoded: the base must not have a query already, and the fragment
// must bring its own "#".
std::string TokenPageAddress(const std::string& base, const std::string& token, const std::string& identity,
                             const std::string& fragment) {
  std::string address = base + "?tz_tk=" + webapi::EscapeQueryValue(token);
  if (!identity.empty()) address += "&tz_ic=" + webapi::EscapeQueryValue(identity);
  return address + fragment;
}

int PlanColumns(int screenWidth) { return screenWidth >= tunables::kWideScreenWidth ? 3 : 2; }

// For plans in the order type 1 id 5, type 3 id 5, type 1 id 8, removing id 8 of type 1 returns 1,
// as the type 3 entry is skipped. For types other than 1 and 3 the result is always 0. The value
// alone does not tell whether a plan was removed.
int RemovePlan(std::list<MonitorPlan>& plans, int id, int type) {
  const bool counted = type == 1 || type == 3;
  int position = 0;
  for (auto it = plans.begin(); it != plans.end(); ++it) {
    if (it->Type != type) continue;
    if (it->ID == id) {
      plans.erase(it);
      // Returns at once because the erased iterator can no longer be advanced.
      return position;
    }
    if (counted) ++position;
  }
  return position;
}

// Counts for every type, unlike RemovePlan, and reports a missing plan as -1 instead of a count.
int PlanPosition(const std::list<MonitorPlan>& plans, int id, int type) {
  int position = 0;
  for (const MonitorPlan& plan : plans) {
    if (plan.Type != type) continue;
    if (plan.ID == id) return position;
    ++position;
  }
  return -1;
}

std::wstring EmployeeRole(int job) {
  static const wchar_t* const kRoles[] = {L"主厨", L"厨师", L"配餐员", L"清洁工", L"洗碗工", L"采购员", L"其他"};
  // The range is tested before indexing; code 1 reads entry 0 and code 7 the last one.
  return job >= 1 && job <= 7 ? kRoles[job - 1] : L"";
}

}  // namespace settings
