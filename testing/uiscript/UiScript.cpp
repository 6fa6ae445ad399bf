#include "testing/uiscript/UiScript.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "CommonTools/Text.h"
#include "platform/display/test_api.h"
#include "platform/win32/message.h"
#include "platform/win32/stall.h"
#include "platform/win32/timer.h"
#include "testing/support/Timing.h"

namespace uiscript {

using namespace DuiLib;

namespace {

// How long a step may wait for its window before the script gives up. A window often
// follows work on another thread (a login, a load), so the bound is time, not turns of the
// message loop: a busy machine can take any number of turns for the same work.
constexpr std::chrono::seconds kPatience{60};

bool TakesInput(const wchar_t* title) {
  HWND w = FindWindowW(nullptr, title);
  return w && IsWindowVisible(w) && IsWindowEnabled(w);
}

}  // namespace

struct Script::State {
  HWND helper = nullptr;
  struct Step {
    std::wstring title;
    Action action;
    std::function<bool()> ready;
  };
  std::vector<Step> steps;
  size_t next = 0;
  std::vector<std::wstring> boxes;

  using Clock = std::chrono::steady_clock;

  static void Turn(const std::shared_ptr<State>& s, size_t index, Clock::time_point since) {
    if (index >= s->steps.size()) return;
    const Step& step = s->steps[index];
    if (!TakesInput(step.title.c_str()) || (step.ready && !step.ready())) {
      if (Clock::now() - since >= kPatience) {
        ADD_FAILURE() << "step " << index << " never found its window";
        PostQuitMessage(0);  // ends every modal run, so the test goes on
        return;
      }
      win32::PostTask(s->helper, [s, index, since] { Turn(s, index, since); });
      return;
    }
    // The next step is queued first: when this one opens a modal run, it runs inside it.
    win32::PostTask(s->helper, [s, index] { Turn(s, index + 1, Clock::now()); });
    s->next = index + 1;
    HWND w = FindWindowW(nullptr, step.title.c_str());
    // A window the kit did not make (a test's main window) has no controls to find.
    static CPaintManagerUI* const none = new CPaintManagerUI;
    CPaintManagerUI* pm = CPaintManagerUI::FromWindow(w);
    step.action(w, pm ? *pm : *none);
  }
};

Script::Script(HWND helper) : state_(std::make_shared<State>()) { state_->helper = helper; }

Script& Script::On(const wchar_t* title, Action action) {
  state_->steps.push_back({title, std::move(action), nullptr});
  return *this;
}

Script& Script::On(const wchar_t* title, std::function<bool()> ready, Action action) {
  state_->steps.push_back({title, std::move(action), std::move(ready)});
  return *this;
}

Script& Script::Answer(bool ok) {
  std::weak_ptr<State> weak = state_;
  return On(kMessageBox, [weak, ok](HWND box, CPaintManagerUI& pm) {
    if (auto s = weak.lock()) s->boxes.push_back(pm.FindControl(L"content")->GetText().str());
    Click(pm, ok ? L"btn_ok" : L"btn_cancel");
    // Its close is on the way; a following step waits for the next box, not this one.
    EnableWindow(box, FALSE);
  });
}

void Script::Start() {
  auto s = state_;
  win32::PostTask(s->helper, [s] { State::Turn(s, 0, State::Clock::now()); });
}

bool Script::Finished() const { return state_->next == state_->steps.size(); }

std::vector<std::wstring> Script::Boxes() const { return state_->boxes; }

void Click(CControlUI* control) {
  ASSERT_NE(control, nullptr);
  control->GetManager()->SendNotify(control, DUI_MSGTYPE_CLICK);
}

void Click(CPaintManagerUI& pm, const wchar_t* name) {
  CControlUI* c = pm.FindControl(name);
  ASSERT_NE(c, nullptr) << CommonTools::WStringToString(name);
  pm.SendNotify(c, DUI_MSGTYPE_CLICK);
}

void Type(CPaintManagerUI& pm, const wchar_t* name, const std::wstring& text) {
  CControlUI* c = pm.FindControl(name);
  ASSERT_NE(c, nullptr) << CommonTools::WStringToString(name);
  c->SetText(text.c_str());
  pm.SendNotify(c, DUI_MSGTYPE_TEXTCHANGED);
}

void Picture(HWND window, const std::string& name, int surfaceShare) {
  std::filesystem::create_directories("shots");
  ASSERT_TRUE(display::test::SaveScreenshot(window, "shots/" + name));
  const display::Image image = display::test::Screenshot(window);
  int surface = 0, bright = 0;
  for (uint32_t p : image.pixels) {
    if ((p & 0xFFFFFF) == 0x0F2A2E) ++surface;
    if ((p & 0xFF) > 0xE0 && ((p >> 8) & 0xFF) > 0xE0 && ((p >> 16) & 0xFF) > 0xE0) ++bright;
  }
  EXPECT_GT(surface, static_cast<int>(image.pixels.size()) / surfaceShare) << name;
  EXPECT_GT(bright, 200) << name;
}

uint64_t StallsWhile(const std::function<void()>& act) {
  win32::UseVirtualClock(false, 0);
  win32::SetStallLimitMs(250);
  win32::ResetStalls();
  display::test::PumpUntilIdle();  // measured from this visit to the queue on
  act();
  display::test::PumpUntilIdle();
  const uint64_t stalls = win32::StallCount();
  if (stalls != 0) {
    std::printf("the windows went %lld ms without their messages\n", static_cast<long long>(win32::LastStall().ms));
  }
  win32::SetStallLimitMs(0);
  return testing_support::kTimedBuild ? stalls : 0;
}

}  // namespace uiscript
