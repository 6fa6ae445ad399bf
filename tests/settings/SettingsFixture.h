// Shared set-up of the settings page's tests: the demo school on a local platform (the session
// pointed at it, logs caught), the headless display with its virtual clock, the program's
// skins, a main window that owns the page, a recorder in place of the desktop's opener, and a
// program folder and home of the test's own.
// Modal runs (message boxes, dialogs, loading windows) are answered by a uiscript::Script.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/pages/Pages.h"
#include "monitor/page/MonitorPage.h"
#include "playback/page/ReplayPage.h"
#include "platform/display/test_api.h"
#include "platform/duilib/UIlib.h"
#include "settings/PageSystemSetting.h"
#include "testing/support/TempDir.h"
#include "testing/uiscript/UiScript.h"
#include "tests/webapi/PlatformFixture.h"

namespace settingstest {

using uiscript::Action;
using uiscript::Click;
using uiscript::Script;
using uiscript::Type;

constexpr const wchar_t* kLoading = L"LoadGift";
constexpr const wchar_t* kCameraDialog = L"编辑摄像头";
constexpr const wchar_t* kAreaDialog = L"添加新区域";

// The playback page without its window, whose wall plays a recording while the test says so.
class ReplayPageProbe : public CLoadingReplayCameraWnd {
 public:
  void SetPlaying(const std::string& key, bool playing) {
    if (playing) {
      m_playing[key].CameraId = key;
    } else {
      m_playing.erase(key);
    }
  }
};

class SettingsPageTest : public PlatformTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The page as the main window makes it: created, loaded and its strip built.
  CPageSystemSetting& Page();
  DuiLib::CPaintManagerUI& Ui() { return Page().m_PaintManager; }
  HWND PageWindow() { return Page().GetHWND(); }
  // Ends the page and makes it anew, as a restart of the program does.
  CPageSystemSetting& ReopenPage();
  // Chooses the camera tab, as a user does before looking at it.
  void ShowCameraTab();
  // Chooses a tab option as a user does.
  void ShowTab(const wchar_t* option);
  // A press of the mouse on a control of the page: "click" first, then an option or a check
  // box changes its state.
  void Press(DuiLib::CControlUI* control);

  // What the page shows.
  std::vector<std::wstring> StripNames();
  std::wstring SelectedArea();
  std::vector<std::wstring> ListedNames();
  // A control of the row that lists the camera with that name; null when none does.
  DuiLib::CControlUI* InRow(const std::wstring& camera, const wchar_t* control);
  // Whether a control is shown (with the page it is on).
  bool Visible(const wchar_t* control);
  std::wstring Text(const wchar_t* control);
  bool LoadingWindowOpen() const { return ::FindWindowW(nullptr, L"LoadGift") != nullptr; }

  // Whether the school still has a camera or an area of that id.
  bool SchoolHasCamera(int id) const;
  bool SchoolHasArea(int id) const;

  // Registers the stand-in pages of tabs 1 and 2 as the main window would.
  CLoadingMonitorCameraWnd& MonitorPage();
  ReplayPageProbe& ReplayPage();

  // The program's folder ("Config.ini", the photo folder) and the user's home and
  // configuration (desktop folder, registry, autostart entries), fresh for each test.
  testing_support::TempDir folders;
  std::string ProgramDir() const { return folders.path() + "/program"; }
  std::string ConfigHome() const { return folders.path() + "/config"; }
  std::string HomeDir() const { return folders.path() + "/home"; }

  display::test::Session display;
  HWND mainWindow = nullptr;
  // Where the page lies in the main window: below the title bar.
  RECT pageRect{0, 79, 1920, 1080};
  // Argument vectors given to the desktop's opener; `openerWorks` is its answer.
  std::vector<std::vector<std::string>> opened;
  bool openerWorks = true;

 private:
  std::unique_ptr<testing_support::ScopedEnv> home_, configHome_;
  std::unique_ptr<CPageSystemSetting> page_;
  std::unique_ptr<CLoadingMonitorCameraWnd> monitor_;
  std::unique_ptr<ReplayPageProbe> replay_;
};

}  // namespace settingstest
