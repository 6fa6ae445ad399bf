/*
 * Puts a set of simulated recorders under the settings page and drives or reads the page's boxes
 * and tables by control name. UseDevices swaps the whole network and rebuilds the recorder map.
 * The control helpers go through Ui(), which makes the page at its first use, so devices set
 * before that are those the page opens with.
 */
#include "tests/settings/RecorderFixture.h"

#include "CommonTools/Text.h"
#include "hosts/RecorderHosts.h"
#include "platform/sdk/dahua/dhnetsdk.h"
#include "platform/sdk/hik/HCNetSDK.h"
#include "testing/fakeplatform/DemoDevices.h"
#include "testing/uiscript/UiScript.h"

namespace settingstest {

using namespace DuiLib;

void RecorderPageTest::SetUp() {
  SettingsPageTest::SetUp();
  UseDevices(DemoDevices());
}

void RecorderPageTest::TearDown() {
  // The page is destroyed first, while both SDKs are still up.
  SettingsPageTest::TearDown();
  NET_DVR_Cleanup();
  CLIENT_Cleanup();
  devsim::Network::Get().Reset({});
}

std::vector<devsim::Device> RecorderPageTest::DemoDevices() const {
  // No video is played here: the clip only names the channels' pictures.
  return fakeplatform::DemoDevices(*school, devsim::DateTime{2026, 3, 2, 20, 0, 0}, {"clip.ts"});
}

void RecorderPageTest::UseDevices(const std::vector<devsim::Device>& devices) {
  NET_DVR_Cleanup();
  CLIENT_Cleanup();
  devsim::Network::Get().Reset(devices);
  // Old entries carry login ids of the SDK sessions just ended, so none may survive into the new
  // map.
  GetRecorderHostMap().clear();
  LoadRecorderHosts();
  // Calls made while loading are dropped, so CallsOf counts only what the test causes.
  devsim::Network::Get().ClearCalls();
}

devsim::Device RecorderPageTest::EmptyLogRecorder(const std::string& brand) const {
  for (devsim::Device d : DemoDevices()) {
    if (d.brand != brand || d.kind != devsim::DeviceKind::kRecorder) continue;
    d.log.clear();
    return d;
  }
  // ADD_FAILURE does not stop the test, so a blank device is still returned.
  ADD_FAILURE() << "no " << brand << " recorder";
  return devsim::Device();
}

void RecorderPageTest::SetRange(const wchar_t* date, const wchar_t* start, const wchar_t* end, const std::wstring& day,
                                const std::wstring& from, const std::wstring& to) {
  // The texts are set directly, without the pickers. A missing control ends this helper only:
  // boxes before it stay changed and the test runs on.
  for (const auto& [name, text] : {std::pair<const wchar_t*, std::wstring>{date, day}, {start, from}, {end, to}}) {
    CControlUI* c = Ui().FindControl(name);
    ASSERT_NE(c, nullptr);
    c->SetText(text.c_str());
  }
}

void RecorderPageTest::Choose(const wchar_t* combo, const std::wstring& text) {
  auto* c = dynamic_cast<CComboUI*>(Ui().FindControl(combo));
  ASSERT_NE(c, nullptr);
  for (int i = 0; i < c->GetCount(); ++i) {
    if (c->GetItemAt(i)->GetText().str() != text) continue;
    c->SelectItem(i);
    display::test::PumpUntilIdle();
    return;
  }
  ADD_FAILURE() << "no item " << CommonTools::WStringToString(text);
}

std::vector<std::wstring> RecorderPageTest::Column(const wchar_t* list, const wchar_t* cell) {
  std::vector<std::wstring> texts;
  auto* l = dynamic_cast<CListUI*>(Ui().FindControl(list));
  for (int i = 0; l && i < l->GetCount(); ++i) {
    CControlUI* c = Ui().FindSubControlByName(l->GetItemAt(i), cell);
    // A row without that cell still adds an entry, so indexes keep matching the rows.
    texts.push_back(c ? c->GetText().str() : L"?");
  }
  return texts;
}

CControlUI* RecorderPageTest::InTableRow(const wchar_t* list, const wchar_t* cell, const std::wstring& text,
                                         const wchar_t* control) {
  auto* l = dynamic_cast<CListUI*>(Ui().FindControl(list));
  for (int i = 0; l && i < l->GetCount(); ++i) {
    CControlUI* c = Ui().FindSubControlByName(l->GetItemAt(i), cell);
    // The first matching row decides. The result is null when no row matches, and also when that
    // row lacks the control.
    if (c && c->GetText().str() == text) return Ui().FindSubControlByName(l->GetItemAt(i), control);
  }
  return nullptr;
}

std::vector<devsim::Call> RecorderPageTest::CallsOf(const std::string& function) {
  std::vector<devsim::Call> calls;
  for (const devsim::Call& c : devsim::Network::Get().Calls()) {
    if (c.function == function) calls.push_back(c);
  }
  return calls;
}

uint64_t RecorderPageTest::StallsWhile(const std::function<void()>& act) { return uiscript::StallsWhile(act); }

}  // namespace settingstest
