#include "platform/duilib/chooser.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/duilib/button.h"
#include "platform/duilib/container.h"
#include "platform/duilib/edit.h"
#include "platform/duilib/label.h"
#include "platform/duilib/system_dialog.h"
#include "platform/duilib/winimplbase.h"
#include "platform/win32/module.h"
#include "platform/win32/text.h"

namespace DuiLib {

namespace {

namespace fs = std::filesystem;

// A folder holding more entries than this lists only the first ones (folders first), so a
// huge folder cannot stall the window; the path edit still reaches any of them.
constexpr size_t kMaxEntries = 2000;

const std::wstring& Skin() {
  static const std::wstring skin = SystemDialogSkin(LR"(size="520,440")", LR"(
    <HorizontalLayout height="46" inset="14,10,14,6" childpadding="8">
      <Button name="up" text="上一级" width="70" bordersize="1" bordercolor="#FF2FA8A8" borderround="6,6"
              textcolor="#FF3DC4C4" hotbkcolor="#FF234444"/>
      <Edit name="path" bkcolor="#FF0F2222" bordersize="1" bordercolor="#FF2D5252" textpadding="6,0,6,0" textcolor="#FFFFFFFF"/>
    </HorizontalLayout>
    <VerticalLayout name="entries" inset="14,0,14,0" vscrollbar="true" bkcolor="#FF152C2C"/>
    <HorizontalLayout height="52" inset="14,10,14,12" childpadding="10" childalign="right">
      <Button name="ok" text="确定" width="84" bkcolor="#FF2FA8A8" hotbkcolor="#FF3DC4C4" borderround="6,6" textcolor="#FFFFFFFF"/>
      <Button name="cancel" text="取消" width="84" bordersize="1" bordercolor="#FF2FA8A8" borderround="6,6"
              textcolor="#FF3DC4C4" hotbkcolor="#FF234444"/>
    </HorizontalLayout>)");
  return skin;
}

std::wstring CaptionOf(const win32::ChooserRequest& request) {
  if (!request.title.empty()) return request.title;
  return request.kind == win32::ChooserRequest::Kind::OpenFile ? L"打开" : L"浏览文件夹";
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Parent(const std::string& folder) {
  std::string p = fs::path(folder).lexically_normal().parent_path().string();
  return p.empty() ? "/" : p;
}

std::string Normal(const std::string& path) {
  std::string p = fs::path(path).lexically_normal().string();
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// The filter's patterns ("*.jpg;*.png"): the chosen filter (1-based), else the first; none means
// every file.
std::vector<std::string> Patterns(const win32::ChooserRequest& request) {
  std::vector<std::string> out;
  if (request.filters.empty()) return out;
  size_t index = request.filterIndex >= 1 && request.filterIndex <= request.filters.size() ? request.filterIndex - 1 : 0;
  const std::string list = win32::WideToUtf8(request.filters[index].second);
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string one = list.substr(start, end - start);
    one.erase(0, one.find_first_not_of(' '));
    if (!one.empty() && one != "*.*" && one != "*") out.push_back(one);
    start = end + 1;
  }
  return out;
}

bool Matches(const std::vector<std::string>& patterns, const std::string& name) {
  if (patterns.empty()) return true;
  for (const std::string& p : patterns)
    if (::fnmatch(p.c_str(), name.c_str(), FNM_CASEFOLD) == 0) return true;
  return false;
}

class ChooserWindow : public WindowImplBase {
 public:
  explicit ChooserWindow(const win32::ChooserRequest& request)
      : request_(request), files_(request.kind == win32::ChooserRequest::Kind::OpenFile), patterns_(Patterns(request)) {}

  const win32::ChooserAnswer& answer() const { return answer_; }

 protected:
  CDuiString GetSkinFile() override { return CDuiString(Skin().c_str()); }
  LPCTSTR GetWindowClassName() const override { return _T("SkinChooser"); }

  void InitWindow() override {
    m_PaintManager.FindControl(_T("caption"))->SetText(CaptionOf(request_).c_str());
    std::string first = win32::WideToUtf8(request_.initialFolder);
    if (first.empty() || !IsFolder(first)) first = win32::HomeDir();
    if (first.empty() || !IsFolder(first)) first = "/";
    Open(Normal(first));
  }

  void Notify(TNotifyUI& msg) override {
    if (!msg.pSender) return;
    const CDuiString name = msg.pSender->GetName();
    if (msg.sType == DUI_MSGTYPE_RETURN && name == _T("path")) {
      GoTo(win32::WideToUtf8(msg.pSender->GetText().str()));
      return;
    }
    if (msg.sType != DUI_MSGTYPE_CLICK) return;
    if (name == _T("closebtn") || name == _T("cancel")) {
      Close(IDCANCEL);
    } else if (name == _T("up")) {
      Open(Parent(folder_));
    } else if (name == _T("ok")) {
      Accept();
    } else if (name == _T("folder")) {
      Open(win32::WideToUtf8(msg.pSender->GetUserData().str()));
    } else if (name == _T("file")) {
      marked_ = win32::WideToUtf8(msg.pSender->GetUserData().str());
    }
  }

  LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override {
    if (wParam == VK_ESCAPE) {
      Close(IDCANCEL);
      return TRUE;
    }
    return FALSE;
  }

 private:
  // A typed path: a folder opens, a file of the file chooser is the answer.
  void GoTo(const std::string& typed) {
    if (typed.empty()) return;
    const std::string path = Normal(typed[0] == '/' ? typed : folder_ + "/" + typed);
    if (IsFolder(path)) {
      Open(path);
    } else if (files_ && IsFile(path)) {
      Choose(path);
    } else {
      SetPathText(folder_);  // nothing there: the edit shows the folder again
    }
  }

  void Accept() {
    if (!files_) {
      Choose(folder_);
    } else if (!marked_.empty()) {
      Choose(marked_);
    }
  }

  void Choose(const std::string& path) {
    answer_.chosen = true;
    answer_.paths = {win32::Utf8ToWide(path)};
    Close(IDOK);
  }

  void SetPathText(const std::string& folder) {
    m_PaintManager.FindControl(_T("path"))->SetText(win32::Utf8ToWide(folder).c_str());
  }

  void Open(const std::string& folder) {
    std::vector<std::string> folders, files;
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) {
      SetPathText(folder_);  // unreadable: stay where we are
      return;
    }
    for (; it != fs::directory_iterator() && folders.size() + files.size() < kMaxEntries; it.increment(ec)) {
      if (ec) break;
      const std::string name = it->path().filename().string();
      if (name.empty() || name[0] == '.') continue;
      const std::string full = it->path().string();
      if (IsFolder(full)) {
        folders.push_back(name);
      } else if (files_ && IsFile(full) && Matches(patterns_, name)) {
        files.push_back(name);
      }
    }
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    folder_ = folder;
    marked_.clear();
    SetPathText(folder_);
    auto* list = static_cast<CContainerUI*>(m_PaintManager.FindControl(_T("entries")));
    list->RemoveAll();
    const std::string base = folder_ == "/" ? "" : folder_;
    for (const std::string& name : folders) list->Add(Entry(L"folder", name, base + "/" + name));
    for (const std::string& name : files) list->Add(Entry(L"file", name, base + "/" + name));
  }

  CControlUI* Entry(const wchar_t* kind, const std::string& name, const std::string& full) {
    const bool folder = std::wstring(kind) == L"folder";
    CButtonUI* entry = folder ? new CButtonUI : new COptionUI;
    entry->SetName(kind);
    entry->SetText((win32::Utf8ToWide(name) + (folder ? L"/" : L"")).c_str());
    entry->SetToolTip(win32::Utf8ToWide(full).c_str());
    entry->SetUserData(win32::Utf8ToWide(full).c_str());
    entry->SetFixedHeight(28);
    entry->SetAttribute(_T("align"), _T("left"));
    entry->SetAttribute(_T("textpadding"), _T("8,0,8,0"));
    entry->SetTextColor(folder ? 0xFF3DC4C4 : 0xFFE6F0F0);
    entry->SetHotBkColor(0xFF234444);
    if (!folder) {
      auto* option = static_cast<COptionUI*>(entry);
      option->SetGroup(_T("chooser_files"));
      option->SetSelectedBkColor(0xFF2FA8A8);
    }
    return entry;
  }

  win32::ChooserRequest request_;
  bool files_;
  std::vector<std::string> patterns_;
  std::string folder_;
  std::string marked_;
  win32::ChooserAnswer answer_;
};

}  // namespace

win32::ChooserAnswer ShowSkinnedChooser(const win32::ChooserRequest& request) {
  ChooserWindow window(request);
  if (!window.Create(SystemDialogOwner(request.owner), CaptionOf(request).c_str(), WS_POPUP | WS_VISIBLE, 0)) return {};
  window.CenterWindow();
  window.ShowModal();
  return window.answer();
}

void UseSkinnedChoosers(bool on) {
  if (!on) {
    win32::SetChooserHandler(nullptr);
    return;
  }
  win32::SetChooserHandler([](const win32::ChooserRequest& request) { return ShowSkinnedChooser(request); });
}

}  // namespace DuiLib
