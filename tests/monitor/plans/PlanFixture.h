// Shared set-up of the plan windows' tests: the demo school on a local platform (the session
// pointed at it, logs caught), the headless display with its virtual clock, the program's
// skins, an owner window that records what the dialogs send it, and a page window that hosts
// plan cards and records what they post.
//
// Modal runs are driven by a Script (testing/uiscript).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plans/MonitorPlanUI.h"
#include "platform/display/test_api.h"
#include "platform/duilib/UIlib.h"
#include "testing/uiscript/UiScript.h"
#include "tests/webapi/PlatformFixture.h"
#include "webapi/Records.h"

namespace plantest {

constexpr const wchar_t* kDialog = L"MonitorPlan";
constexpr const wchar_t* kChooser = L"编辑摄像头";

using uiscript::Action;
using uiscript::Click;
using uiscript::kMessageBox;
using uiscript::Script;
using uiscript::Type;

// The offered entries of the chooser ("btn_All" buttons or classroom boxes) in list order.
std::vector<DuiLib::CControlUI*> Offered(DuiLib::CPaintManagerUI& pm);
std::vector<std::wstring> OfferedTexts(DuiLib::CPaintManagerUI& pm);
DuiLib::CControlUI* OfferedWithId(DuiLib::CPaintManagerUI& pm, const std::wstring& id);

// A page window with a tile of plan cards; it keeps what the cards post.
class PlanPage : public DuiLib::WindowImplBase {
 public:
  struct Saved {
    int type;
    MonitorPlan plan;
  };
  std::vector<Saved> saved;
  std::vector<std::pair<int, int>> deleted;  // (id, type)

  DuiLib::CTileLayoutUI* Tile();

 protected:
  LPCTSTR GetWindowClassName() const override { return L"PlanPageForTest"; }
  DuiLib::CDuiString GetSkinFile() override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
};

class PlanWindowsTest : public PlatformTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The platform's plan of that ID (with its camera state), as the settings page reads it.
  MonitorPlan PlanOf(int id);
  // The page, made on first use and shown.
  PlanPage& Page();
  // A card as the settings page makes it, added to the page, its cameras read.
  template <class Card>
  Card* AddCard(const MonitorPlan& plan) {
    auto* card = new Card;
    card->BuildLayout();
    card->SetKind(plan.Type);
    card->SetPadding(RECT{0, 10, 0, 0});
    card->SetName(WideName(plan).c_str());
    card->SetPlan(plan);
    Page().Tile()->Add(card);
    // The card shows its pages once its plan's cameras are read.
    EXPECT_TRUE(display::test::PumpUntil([card] { return card->PageCount() > 0; }));
    display::test::PumpUntilIdle();
    return card;
  }
  // Adds classrooms to the school's first building so the chooser offers more than nine.
  void AddClassrooms(int count);

  display::test::Session display;
  HWND helper = nullptr;
  std::vector<std::pair<UINT, MonitorPlan>> told;  // what the dialogs sent their owner

 private:
  static std::wstring WideName(const MonitorPlan& plan);
  std::unique_ptr<PlanPage> page_;
};

}  // namespace plantest
