/*
 * Surrounds one settings page with folders, skins, a process runner and a main window of the
 * test's own, and removes them again. SetUp prepares the surroundings but not the page: Page()
 * creates it at the first call, and the helpers that press or read controls reach it through Ui().
 * The fixture owns the pages, while CurrentMainWindowPages() holds only handles and plain pointers
 * to them, so entries are cleared before their pages go.
 */
#include "tests/settings/SettingsFixture.h"

#include <filesystem>

#include "CommonTools/Text.h"
#include "platform/win32/choosers.h"
#include "platform/win32/module.h"
#include "platform/win32/shell.h"
#include "webapi/HostRecords.h"

namespace settingstest {

using namespace DuiLib;

void SettingsPageTest::SetUp() {
  PlatformTest::SetUp();
  home_ = std::make_unique<testing_support::ScopedEnv>("HOME", HomeDir());
  configHome_ = std::make_unique<testing_support::ScopedEnv>("XDG_CONFIG_HOME", ConfigHome());
  std::filesystem::create_directories(ProgramDir());
  std::filesystem::create_directories(HomeDir());
  win32::SetProgramDirForTesting(CommonTools::StringToWString(ProgramDir()));
  CPaintManagerUI::SetResourcePath(CommonTools::StringToWString(SKIN_FOLDER).c_str());
  WindowImplBase::SetSkinLoadFailureHandler(
      [](const CDuiString& skin) { ADD_FAILURE() << "skin not loaded: " << CommonTools::WStringToString(skin.str()); });
  // Records the command and starts nothing. openerWorks is read at each call, so a test may change
  // it midway. The lambda holds this fixture's address, which is why TearDown has to take it out.
  win32::SetProcessRunnerForTesting([this](const std::vector<std::string>& argv, const std::string&) {
    opened.push_back(argv);
    return openerWorks;
  });
  // The map outlives a single test, so it is emptied at both ends.
  GetRecorderHostMap().clear();
  mainWindow = display::test::CreateWindowForTest(L"膳安", RECT{0, 0, 1920, 1080});
}

void SettingsPageTest::TearDown() {
  // The record goes first, because it would otherwise point at pages destroyed in the next lines.
  CurrentMainWindowPages() = MainWindowPages();
  page_.reset();
  monitor_.reset();
  replay_.reset();
  GetRecorderHostMap().clear();
  win32::SetProcessRunnerForTesting(nullptr);
  win32::SetChooserHandler(nullptr);
  win32::SetProgramDirForTesting(L"");
  configHome_.reset();
  home_.reset();
  WindowImplBase::SetSkinLoadFailureHandler(nullptr);
  PlatformTest::TearDown();
}

CPageSystemSetting& SettingsPageTest::Page() {
  if (!page_) {
    page_ = std::make_unique<CPageSystemSetting>(pageRect);
    page_->Create(mainWindow, L"系统设置", 0x56000000, 0x100);
    // The handle is in the record before loading starts, and the pump below lets pending work
    // finish, so callers get a page that has settled.
    CurrentMainWindowPages().Settings = page_->GetHWND();
    page_->LoadWithLoadingGif();
    display::test::PumpUntilIdle();
  }
  return *page_;
}

CPageSystemSetting& SettingsPageTest::ReopenPage() {
  // Same order as in TearDown: unregister, then destroy. Pumping lets messages left over from the
  // old window drain before Page() builds the new one. Control pointers and page references taken
  // earlier are invalid after this.
  CurrentMainWindowPages().Settings = nullptr;
  page_.reset();
  display::test::PumpUntilIdle();
  return Page();
}

void SettingsPageTest::ShowTab(const wchar_t* option) {
  auto* o = dynamic_cast<COptionUI*>(Ui().FindControl(option));
  ASSERT_NE(o, nullptr);
  o->Selected(true);
  display::test::PumpUntilIdle();
}

void SettingsPageTest::Press(CControlUI* control) {
  ASSERT_NE(control, nullptr);
  // The click goes to a position, not to the control, so a hidden one would send it to whatever
  // lies there.
  ASSERT_TRUE(control->IsVisible());
  const RECT r = control->GetPos();
  // Aims at the centre: left 100, right 140, top 90 and bottom 110 give (120, 100).
  display::test::Click(PageWindow(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  display::test::PumpUntilIdle();
}

void SettingsPageTest::ShowCameraTab() {
  static_cast<COptionUI*>(Ui().FindControl(L"op_MonitorDeviceManager"))->Selected(true);
  display::test::PumpUntilIdle();
}

std::vector<std::wstring> SettingsPageTest::StripNames() {
  std::vector<std::wstring> names;
  auto* strip = static_cast<CContainerUI*>(Ui().FindControl(L"hz_Area"));
  for (int i = 0; strip && i < strip->GetCount(); ++i) names.push_back(strip->GetItemAt(i)->GetName().str());
  return names;
}

std::wstring SettingsPageTest::SelectedArea() {
  auto* strip = static_cast<CContainerUI*>(Ui().FindControl(L"hz_Area"));
  for (int i = 0; strip && i < strip->GetCount(); ++i) {
    // Relies on the strip holding options only. With none selected the result is an empty string.
    auto* option = static_cast<COptionUI*>(strip->GetItemAt(i));
    if (option->IsSelected()) return option->GetName().str();
  }
  return std::wstring();
}

std::vector<std::wstring> SettingsPageTest::ListedNames() {
  std::vector<std::wstring> names;
  auto* list = static_cast<CListUI*>(Ui().FindControl(L"list-cameraInfo"));
  for (int i = 0; list && i < list->GetCount(); ++i) {
    CControlUI* name = Ui().FindSubControlByName(list->GetItemAt(i), L"list-name");
    names.push_back(name ? name->GetText().str() : L"?");
  }
  return names;
}

CControlUI* SettingsPageTest::InRow(const std::wstring& camera, const wchar_t* control) {
  auto* list = static_cast<CListUI*>(Ui().FindControl(L"list-cameraInfo"));
  for (int i = 0; list && i < list->GetCount(); ++i) {
    CControlUI* row = list->GetItemAt(i);
    CControlUI* name = Ui().FindSubControlByName(row, L"list-name");
    // With two cameras of the same name, the upper row is used.
    if (name && name->GetText().str() == camera) return Ui().FindSubControlByName(row, control);
  }
  return nullptr;
}

bool SettingsPageTest::Visible(const wchar_t* control) {
  CControlUI* c = Ui().FindControl(control);
  // False for a hidden control and for one that does not exist; Text() tells a missing control
  // from an empty one.
  return c && c->IsVisible();
}

std::wstring SettingsPageTest::Text(const wchar_t* control) {
  CControlUI* c = Ui().FindControl(control);
  return c ? c->GetText().str() : L"<missing>";
}

bool SettingsPageTest::SchoolHasCamera(int id) const {
  // The camera list is guarded by the school's mutex, so it is held for the whole search.
  std::lock_guard<std::mutex> lock(school->mutex);
  for (const fakeplatform::SchoolCamera& c : school->cameras) {
    if (c.id == id) return true;
  }
  return false;
}

bool SettingsPageTest::SchoolHasArea(int id) const {
  std::lock_guard<std::mutex> lock(school->mutex);
  return school->Area(id) != nullptr;
}

CLoadingMonitorCameraWnd& SettingsPageTest::MonitorPage() {
  if (!monitor_) monitor_ = std::make_unique<CLoadingMonitorCameraWnd>();
  // Registered at each call, not just the first, so a later call restores the entry if the record
  // was emptied meanwhile.
  CurrentMainWindowPages().Monitor = monitor_.get();
  return *monitor_;
}

ReplayPageProbe& SettingsPageTest::ReplayPage() {
  if (!replay_) replay_ = std::make_unique<ReplayPageProbe>();
  CurrentMainWindowPages().Replay = replay_.get();
  return *replay_;
}

}  // namespace settingstest
