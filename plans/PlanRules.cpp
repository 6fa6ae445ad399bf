#include "plans/PlanRules.h"

#include "CommonTools/Net.h"
#include "CommonTools/Text.h"
#include "platform/win32/window.h"
#include "ui/forms/LoadingWork.h"

namespace plans {

std::wstring CheckStayTime(const std::wstring& text, int* seconds) {
  if (!CommonTools::IsDigits(CommonTools::CStringToString(text))) return L"停留时长必须为数字";
  // Digits only from here; the value stops growing once it is past the limit.
  int value = 0;
  for (wchar_t c : text) {
    value = value * 10 + static_cast<int>(c - L'0');
    if (value > kMaxStaySeconds) {
      value = kMaxStaySeconds + 1;
      break;
    }
  }
  if (value > kMaxStaySeconds) return L"停留时长不能超过1000秒";
  if (value < kMinStaySeconds) return L"停留时长不能低于10秒";
  *seconds = value;
  return std::wstring();
}

std::wstring NameCount(const std::wstring& name, int limit) {
  return std::to_wstring(name.size()) + L"/" + std::to_wstring(limit);
}

bool MatchesFilter(const std::wstring& name, const std::wstring& address, const std::wstring& filter) {
  return filter.empty() || name.find(filter) != std::wstring::npos || address.find(filter) != std::wstring::npos;
}

std::vector<std::string> IdsOf(const std::vector<std::string>& entries) {
  std::vector<std::string> ids;
  for (const std::string& entry : entries) {
    const std::size_t bar = entry.find('|');
    if (bar != std::string::npos) ids.push_back(entry.substr(0, bar));
  }
  return ids;
}

std::string CamInfoText(const std::vector<CellCamera>& cells) {
  std::wstring text;
  for (const CellCamera& cell : cells) {
    if (cell.id.empty() || cell.name.empty() || cell.name == kPlaceholder) continue;
    // The platform splits the text at "|" and "," and the format is its: a name keeps neither.
    std::wstring name;
    for (wchar_t c : cell.name) {
      if (c != L'|' && c != L',') name.push_back(c);
    }
    text += cell.id + L"," + name + L"|";
  }
  return CommonTools::CStringToString(text);
}

int PageCount(std::size_t cameras) {
  const std::size_t pages = (cameras + kCellsPerPage - 1) / kCellsPerPage;
  return pages == 0 ? 1 : static_cast<int>(pages);
}

bool AskPlatformOver(HWND owner, const std::function<void()>& call) {
  settings::RunUnderLoadingWindowOrHere(owner, settings::LoadingWindow{kSaveLoadingTimeoutMs, "", 80, 80}, call);
  return ::IsWindow(owner) != FALSE;
}

}  // namespace plans
