// The base-settings tab: the local settings of the program in "Config.ini", read into the
// controls on every visit and written one key at a time as the user changes a control.
#include "CommonTools/AutoStart.h"
#include "CommonTools/Config.h"
#include "CommonTools/Log.h"
#include "CommonTools/SaveFolders.h"
#include "session/global_singleton.h"
#include "platform/win32/choosers.h"
#include "platform/win32/message.h"
#include "platform/win32/module.h"
#include "platform/win32/shellfolders.h"
#include "settings/PageSystemSetting.h"
#include "ui/forms/SettingsRules.h"

using namespace DuiLib;
using CommonTools::ReadConfigValue;
using CommonTools::WriteConfigValue;

namespace {

constexpr const wchar_t* kSystem = L"SystemSetting";
constexpr const wchar_t* kLogin = L"LoginInfo";

// The singleton gives the same session object on each call, so a value set here is seen by other
// users of that singleton at once.
global_singleton& Session() { return boost::serialization::singleton<global_singleton>::get_mutable_instance(); }

std::wstring ProgramFile() {
  // Zero-filled, so a failed call gives an empty path.
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

// A missing value is written with its default and read as it.
std::wstring ValueOrDefault(const wchar_t* key, const wchar_t* fallback) {
  // An empty value counts as missing, so a key that is present but blank is also replaced by its
  // default.
  std::wstring value = ReadConfigValue(kLogin, key);
  if (value.empty()) {
    WriteConfigValue(kLogin, key, fallback);
    value = fallback;
  }
  return value;
}

}  // namespace

void CPageSystemSetting::LoadBaseSettings() {
  if (auto* split = dynamic_cast<CComboUI*>(m_PaintManager.FindControl(L"combo_splitScreen"))) {
    // Items count from 0 and stored values from 1: "2" selects item 1 and "5" is capped to item 2.
    // An empty value selects item 2 directly, the same as a stored "3".
    const std::wstring value = ReadConfigValue(kSystem, L"SplitScreen");
    // A stored value above 3 shows the last item, and the selection writes it back.
    split->SelectItem(value.empty() ? 2 : std::min(settings::DecimalValue(value), 3) - 1, false);
  }
  ShowSaveFolder(L"edit_savePath", CommonTools::SaveFolderKind::Pictures);
  ShowSaveFolder(L"edit_replaySavePath", CommonTools::SaveFolderKind::Downloads);
  if (auto* autoStart = dynamic_cast<CCheckBoxUI*>(m_PaintManager.FindControl(L"cb_autoStart"))) {
    autoStart->SetCheck(ReadConfigValue(kSystem, L"AutoStart") == L"1");
  }
  // Selects one option of a pair and leaves the other alone. The comparisons with "1" below mean
  // that any other stored text picks the second of the pair.
  auto choose = [this](const wchar_t* on, const wchar_t* off, bool first) {
    auto* option = dynamic_cast<COptionUI*>(m_PaintManager.FindControl(first ? on : off));
    if (option) option->Selected(true);
  };
  choose(L"cb_MainStream", L"cb_SecondStream", ValueOrDefault(L"StreamType", L"2") == L"1");
  choose(L"cb_OpenSound", L"cb_CloseSound", ValueOrDefault(L"CamPlaySound", L"0") == L"1");
  const bool fullScreen = ValueOrDefault(L"FullScreenPlayMode", L"0") == L"1";
  if (auto* box = dynamic_cast<CCheckBoxUI*>(m_PaintManager.FindControl(L"cb_ReLoading"))) box->SetCheck(fullScreen);
  choose(L"cb_PrivacyAgreement", L"cb_RTSPAgreement", ValueOrDefault(L"CamPlayDecoderType", L"1") == L"1");
}

void CPageSystemSetting::ShowSaveFolder(const wchar_t* editName, CommonTools::SaveFolderKind kind) {
  CControlUI* edit = m_PaintManager.FindControl(editName);
  if (!edit) return;
  // An empty key gets the same made-and-stored default as at start.
  const std::wstring path = CommonTools::SaveFolder(kind);
  edit->SetText(path.c_str());
  edit->SetToolTip(path.c_str());
}

void CPageSystemSetting::SaveSplitScreen() {
  auto* split = dynamic_cast<CComboUI*>(m_PaintManager.FindControl(L"combo_splitScreen"));
  if (!split) return;
  // The reverse of the reading in LoadBaseSettings: item 2 is stored as "3".
  if (!WriteConfigValue(kSystem, L"SplitScreen", std::to_wstring(split->GetCurSel() + 1))) {
    CommonTools::GetLog().write(CommonTools::kLogError, "[CPageSystemSetting::SaveSplitScreen()]失败\n");
  }
}

void CPageSystemSetting::ChooseSaveFolder(const std::wstring& sender) {
  wchar_t displayName[MAX_PATH] = {};
  BROWSEINFOW info;
  info.pszDisplayName = displayName;
  info.lpszTitle = L"从下面选文件夹目录:";
  info.ulFlags = BIF_RETURNFSANCESTORS;
  LPITEMIDLIST item = ::SHBrowseForFolderW(&info);
  // Null means the user cancelled, and the stored folder stays.
  if (!item) return;
  // Zero-filled so that a choice without a file-system path, such as a virtual folder, leaves it
  // empty and is caught below. The item list is freed before that test, so both outcomes release
  // it.
  wchar_t path[MAX_PATH] = {};
  ::SHGetPathFromIDListW(item, path);
  ::ILFree(item);
  if (!path[0]) {
    Ask(L"所选路径错误，请重新选择", L"提示");
    return;
  }
  const bool pictures = sender == L"btn_takeSavePath";
  CControlUI* edit = m_PaintManager.FindControl(pictures ? L"edit_savePath" : L"edit_replaySavePath");
  // Without the edit nothing is stored either, so a folder the user can't see is not saved.
  if (!edit) return;
  edit->SetText(path);
  edit->SetToolTip(path);
  WriteConfigValue(kSystem, pictures ? L"PictureSavePath" : L"ReplaySavePath", path);
}

void CPageSystemSetting::ToggleAutoStart() {
  auto* box = dynamic_cast<CCheckBoxUI*>(m_PaintManager.FindControl(L"cb_autoStart"));
  if (!box) return;
  // The state before the click, so the wanted state is its opposite. From an unchecked box, a
  // successful registration stores "1" and shows it checked; a failed one stores nothing and shows
  // it unchecked.
  const bool wasChecked = box->GetCheck();
  bool stored = false;
  if (wasChecked) {
    stored = DeleteAutoStartValue();
  } else {
    const std::wstring program = ProgramFile();
    // A Run value that already starts this program is autostart on, as asked.
    stored = CommonTools::AutoStartValue() == program || CommonTools::TZ_SeRegValue(program);
  }
  // The setting follows the registry: it is written only after the registry change succeeded, so
  // the two do not drift apart on a failure.
  if (stored) WriteConfigValue(kSystem, L"AutoStart", wasChecked ? L"0" : L"1");
  // The kit flips the box once this click is handled; when the change did not take, the box
  // goes back to what is stored.
  const bool shown = stored ? !wasChecked : wasChecked;
  // Posted so that it runs after the kit's own flip, which would otherwise undo it. The box is
  // looked up again because it is used after this method has returned.
  win32::PostTask(m_hWnd, [this, shown] {
    if (auto* b = dynamic_cast<CCheckBoxUI*>(m_PaintManager.FindControl(L"cb_autoStart"))) b->SetCheck(shown, false);
  });
}

void CPageSystemSetting::SaveStreamType(const std::wstring& sender) {
  // Any sender but the main-stream option stores "2", in line with how LoadBaseSettings reads it.
  WriteConfigValue(kLogin, L"StreamType", sender == L"cb_MainStream" ? L"1" : L"2");
}

void CPageSystemSetting::SaveSoundChoice(const std::wstring& sender) {
  const bool on = sender == L"cb_OpenSound";
  // An unknown sender changes neither the session nor the file.
  if (!on && sender != L"cb_CloseSound") return;
  // The session value takes effect for the running program; the file carries the choice to the
  // next start.
  Session().PlaySound = on ? 1 : 0;
  WriteConfigValue(kLogin, L"CamPlaySound", on ? L"1" : L"0");
}

void CPageSystemSetting::ToggleFullScreenPlayMode() {
  auto* box = dynamic_cast<CCheckBoxUI*>(m_PaintManager.FindControl(L"cb_ReLoading"));
  if (!box) return;
  const bool wasChecked = box->GetCheck();
  // As in ToggleAutoStart, the box still shows the state before the click, so the opposite is
  // stored: a checked box gives "0" in the file and 0 in the session.
  WriteConfigValue(kLogin, L"FullScreenPlayMode", wasChecked ? L"0" : L"1");
  Session().FullScreenPlay = wasChecked ? 0 : 1;
}

void CPageSystemSetting::SaveDecoderType(const std::wstring& sender) {
  // Only "1" is read back as the cb_PrivacyAgreement choice, so these two values must match the
  // test in LoadBaseSettings.
  WriteConfigValue(kLogin, L"CamPlayDecoderType", sender == L"cb_PrivacyAgreement" ? L"1" : L"2");
}
