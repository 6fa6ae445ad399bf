// What the plan and group windows share: the messages by which they tell the page that lists
// the plans, the limits of a plan, and the small rules that have no window of their own.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/message.h"

// A plan card saved its plan: wParam 1 for a plan card, 3 for a group card; lParam a heap copy
// of the saved MonitorPlan, which the receiving page deletes. Posted.
constexpr UINT WM_PLAN_SAVED = WM_USER + 222;  // 1246
// The plan dialog added a plan: wParam 0, lParam the dialog's MonitorPlan, valid during the
// call. Sent.
constexpr UINT WM_PLAN_ADDED = WM_USER + 235;  // 1259
// A plan card deleted its plan: wParam the plan's ID, lParam 1 plan card, 3 group card. Posted.
constexpr UINT WM_PLAN_DELETED = WM_USER + 263;  // 1287
// The group dialog added a group: as WM_PLAN_ADDED. Sent.
constexpr UINT WM_GROUP_ADDED = WM_USER + 268;  // 1292

namespace plans {

constexpr int kPlanType = 1;   // a monitor plan
constexpr int kGroupType = 3;  // a monitor group

constexpr int kCellsPerPage = 9;  // a card's page: 3 columns of 3 cells
constexpr int kPageColumns = 3;
constexpr int kMaxChosen = 9;     // cameras or classrooms chosen at one time
constexpr int kMinStaySeconds = 10;
constexpr int kMaxStaySeconds = 1000;
constexpr int kPlanNameLimit = 20;
constexpr int kGroupNameLimit = 10;
// The loading window over a plan's save or deletion and the camera chooser's list.
constexpr int kSaveLoadingTimeoutMs = 30000;

inline constexpr wchar_t kPlaceholder[] = L"待添加";  // the caption of an empty cell
inline constexpr wchar_t kAllAreas[] = L"全部";
inline constexpr wchar_t kCaption[] = L"提示";
inline constexpr wchar_t kNoEditRight[] =
    L"该计划中包含您不具有编辑权限的摄像头，请联系超级管理员或学校管理员进行编辑!";
inline constexpr wchar_t kNameTakenOrBad[] = L"请检查是否已存在同名计划或计划名称格式有误!";

// Checks the stay time typed into the plan dialog. Returns the message that refuses it, or an
// empty text with *seconds set. Any run of digits is read without overflow: a number past the
// upper limit is refused as too long, however many digits it has.
std::wstring CheckStayTime(const std::wstring& text, int* seconds);

// The name counter: the name's length in characters, "/" and the limit.
std::wstring NameCount(const std::wstring& name, int limit);

// Whether a camera is offered for a search text: no text, or the text inside its name or its
// address.
bool MatchesFilter(const std::wstring& name, const std::wstring& address, const std::wstring& filter);

// The ids of "id|name" entries, the part before the first "|"; entries without "|" give none.
std::vector<std::string> IdsOf(const std::vector<std::string>& entries);

// One cell of a card: the id it holds (empty for none) and its caption.
struct CellCamera {
  std::wstring id;
  std::wstring name;
};

// The camera text a card saves: "id,name|" for each cell that holds a camera (an id, a caption,
// and a caption other than the placeholder), in order, as 8-bit text. A caption is written
// without the separators "|" and ",", which would split it into entries of its own.
std::string CamInfoText(const std::vector<CellCamera>& cells);

// Pages a card needs for that many cameras: at least one.
int PageCount(std::size_t cameras);

// Runs a platform call on a worker under the loading sign over `owner`, so the windows keep
// painting and running their timers while the platform is slow; false when `owner` went
// before the answer.
bool AskPlatformOver(HWND owner, const std::function<void()>& call);

}  // namespace plans
