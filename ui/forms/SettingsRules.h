// The small rules of the settings page that need no window: sizes, texts and checks.
#pragma once

#include <list>
#include <string>

#include "webapi/Records.h"

namespace settings {

// The width of an area option in a page whose right edge is `pageRight` (integer arithmetic,
// rounded towards zero), and its background: the separator line at the option's right edge.
int AreaOptionWidth(int pageRight);
std::wstring AreaSeparatorImage(int width);

// The floor of a camera or the text of a floor item: the area 1011 counts buildings ("n号楼"),
// every other area floors ("第n层").
std::wstring FloorText(int areaId, int floor);
constexpr int kBuildingsAreaId = 1011;
// Floors offered for one area: the area dialog takes two digits, and a larger count from the
// platform must not size a list without bound.
constexpr int kMaxFloors = 99;

// Whether a camera is listed for a search text: no text, or the text inside its name or its
// address (case-sensitive).
bool CameraMatchesSearch(const std::wstring& search, const std::wstring& name, const std::wstring& address);

// A decimal text read as atoi reads it (sign, digits up to the first other character), without
// overflow: "80ab" is 80, "abc" 0.
int DecimalValue(const std::string& text);
int DecimalValue(const std::wstring& text);

// The area type the platform keeps for a building: its flag, "-" and its building type.
std::string AreaTypeOf(const BuildingInfo& building);

// An input of the dialogs without its trailing carriage returns, then without the spaces
// around it.
std::wstring TrimInput(std::wstring text);

// A camera form's trimmed texts (name, address, port, account, password, remark) into the
// camera's fields; the port must pass `IsPortText`. Its first fault comes back as the message
// that tells it, and then nothing is written; empty when there is none. With `blankNameRefused` a name with a blank inside is a
// fault as well.
std::wstring ReadCameraForm(const std::wstring (&texts)[6], bool blankNameRefused, AreaCamera& camera);

// What a camera form answers for a port that is not a whole number from 1 to 65535.
inline constexpr wchar_t kPortRangeFault[] = L"端口格式错误，请输入1-65535之间的数字";

// Whether `text` is a port: decimal digits only, from 1 to 65535.
bool IsPortText(const std::string& text);

// Whether `text` may follow "http://" to open a device's own page: an IPv4 address or a host
// name of letters, digits, dots and hyphens that does not start with a hyphen, optionally
// followed by ":" and a port from 1 to 65535.
bool IsDeviceAddress(const std::string& text);

// A page address that carries the session's token: `base` + "?tz_tk=" + token, then
// "&tz_ic=" + identity when one is given, then the fragment as it stands. The values are
// percent-encoded, so neither can add parameters of its own.
std::string TokenPageAddress(const std::string& base, const std::string& token, const std::string& identity,
                             const std::string& fragment);

// Columns of the plan and group tiles on a screen that wide.
int PlanColumns(int screenWidth);

// Removes the first plan of that type and id from the list and returns its position among the
// plans of that type before it (plans and groups are counted; other types are not); when none
// matches, the number of plans of that type.
int RemovePlan(std::list<MonitorPlan>& plans, int id, int type);
// The position of the first plan of that type and id among the plans of that type; -1 when
// there is none.
int PlanPosition(const std::list<MonitorPlan>& plans, int id, int type);

// The role shown for a canteen employee's job code (1 to 7); empty for any other code.
std::wstring EmployeeRole(int job);

}  // namespace settings
