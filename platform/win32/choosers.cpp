#include "platform/win32/choosers.h"

#include <cstdlib>
#include <cwchar>
#include <mutex>

namespace win32 {
namespace {

std::mutex g_mutex;
ChooserHandler g_handler;
thread_local DWORD g_dialogError = 0;

// Filter lists end with an empty text; a list longer than this is taken as unterminated.
constexpr size_t kMaxFilterChars = 1 << 16;

ChooserAnswer Ask(const ChooserRequest& request) {
  ChooserHandler handler;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    handler = g_handler;
  }
  return handler ? handler(request) : ChooserAnswer{};
}

std::vector<std::pair<std::wstring, std::wstring>> ParseFilters(LPCWSTR list) {
  std::vector<std::pair<std::wstring, std::wstring>> out;
  if (list == nullptr) return out;
  std::vector<std::wstring> texts;
  size_t used = 0;
  while (*list != L'\0' && used < kMaxFilterChars) {
    const size_t n = std::wcslen(list);
    texts.emplace_back(list, n);
    used += n + 1;
    list += n + 1;
  }
  for (size_t i = 0; i < texts.size(); i += 2) {
    out.emplace_back(texts[i], i + 1 < texts.size() ? texts[i + 1] : std::wstring());
  }
  return out;
}

std::wstring NameOf(const std::wstring& path) {
  auto slash = path.rfind(L'/');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring FolderOf(const std::wstring& path) {
  auto slash = path.rfind(L'/');
  if (slash == std::wstring::npos) return {};
  return slash == 0 ? L"/" : path.substr(0, slash);
}

BOOL DialogFails(DWORD code) {
  g_dialogError = code;
  return FALSE;
}

}  // namespace

void SetChooserHandler(ChooserHandler handler) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_handler = std::move(handler);
}

}  // namespace win32

LPITEMIDLIST SHBrowseForFolderW(BROWSEINFOW* info) {
  if (info == nullptr) return nullptr;
  win32::ChooserRequest request;
  request.kind = win32::ChooserRequest::Kind::Folder;
  request.owner = info->hwndOwner;
  request.title = info->lpszTitle ? info->lpszTitle : L"";
  request.flags = info->ulFlags;
  const win32::ChooserAnswer answer = win32::Ask(request);
  if (!answer.chosen) return nullptr;
  const std::wstring path = answer.paths.empty() ? std::wstring() : answer.paths[0];
  if (info->pszDisplayName != nullptr) {
    std::wstring name = win32::NameOf(path);
    if (name.size() >= MAX_PATH) name.resize(MAX_PATH - 1);
    std::wmemcpy(info->pszDisplayName, name.c_str(), name.size() + 1);
  }
  // The item list is the path text itself, allocated so that free() releases it.
  auto* item = static_cast<wchar_t*>(std::malloc((path.size() + 1) * sizeof(wchar_t)));
  if (item == nullptr) return nullptr;
  std::wmemcpy(item, path.c_str(), path.size() + 1);
  return reinterpret_cast<LPITEMIDLIST>(item);
}

BOOL SHGetPathFromIDListW(LPCITEMIDLIST item, LPWSTR path) {
  if (path == nullptr) return FALSE;
  path[0] = L'\0';
  if (item == nullptr) return FALSE;
  const auto* text = reinterpret_cast<const wchar_t*>(item);
  const size_t n = std::wcslen(text);
  if (n == 0 || n >= MAX_PATH) return FALSE;
  std::wmemcpy(path, text, n + 1);
  return TRUE;
}

void ILFree(LPITEMIDLIST item) { std::free(item); }

BOOL GetOpenFileNameW(OPENFILENAMEW* ofn) {
  using win32::DialogFails;
  win32::g_dialogError = 0;
  if (ofn == nullptr || ofn->lStructSize != sizeof(OPENFILENAMEW)) return DialogFails(CDERR_STRUCTSIZE);
  if (ofn->lpstrFile == nullptr || ofn->nMaxFile == 0) return DialogFails(CDERR_INITIALIZATION);
  win32::ChooserRequest request;
  request.kind = win32::ChooserRequest::Kind::OpenFile;
  request.owner = ofn->hwndOwner;
  request.title = ofn->lpstrTitle ? ofn->lpstrTitle : L"";
  request.filters = win32::ParseFilters(ofn->lpstrFilter);
  request.filterIndex = ofn->nFilterIndex;
  request.initialFolder = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : L"";
  request.multiple = (ofn->Flags & OFN_ALLOWMULTISELECT) != 0;
  request.flags = ofn->Flags;
  const win32::ChooserAnswer answer = win32::Ask(request);
  if (!answer.chosen || answer.paths.empty()) return FALSE;
  for (const auto& p : answer.paths) {
    if (p.empty() || p.back() == L'/') return DialogFails(FNERR_INVALIDFILENAME);
  }
  if (answer.paths.size() > 1 && !request.multiple) return DialogFails(FNERR_INVALIDFILENAME);

  std::wstring result;  // without the final terminator
  size_t nameOffset = 0;
  if (answer.paths.size() == 1) {
    result = answer.paths[0];
    nameOffset = result.size() - win32::NameOf(result).size();
  } else {
    const std::wstring folder = win32::FolderOf(answer.paths[0]);
    result = folder;
    result.push_back(L'\0');
    nameOffset = result.size();
    for (const auto& p : answer.paths) {
      if (win32::FolderOf(p) != folder) return DialogFails(FNERR_INVALIDFILENAME);
      result += win32::NameOf(p);
      result.push_back(L'\0');
    }
  }
  const size_t needed = result.size() + 1;
  if (needed > ofn->nMaxFile || needed > 0xFFFF) {
    ofn->lpstrFile[0] = static_cast<WCHAR>(needed);
    return DialogFails(FNERR_BUFFERTOOSMALL);
  }
  std::wmemcpy(ofn->lpstrFile, result.data(), result.size());
  ofn->lpstrFile[result.size()] = L'\0';
  // Readers of a multiple-choice buffer walk its texts up to an empty one.
  if (request.multiple && answer.paths.size() == 1 && needed < ofn->nMaxFile) ofn->lpstrFile[needed] = L'\0';
  ofn->nFileOffset = static_cast<WORD>(nameOffset);
  ofn->nFileExtension = 0;
  if (answer.paths.size() == 1) {
    const auto dot = result.rfind(L'.');
    if (dot != std::wstring::npos && dot > nameOffset) ofn->nFileExtension = static_cast<WORD>(dot + 1);
  }
  if (ofn->lpstrFileTitle != nullptr && ofn->nMaxFileTitle > 0) {
    std::wstring title = win32::NameOf(answer.paths[0]);
    if (title.size() >= ofn->nMaxFileTitle) title.resize(ofn->nMaxFileTitle - 1);
    std::wmemcpy(ofn->lpstrFileTitle, title.c_str(), title.size() + 1);
  }
  return TRUE;
}

DWORD CommDlgExtendedError() { return win32::g_dialogError; }
