#include "tests/monitor/plans/PlanFixture.h"

#include "CommonTools/Text.h"
#include "plans/PlanRules.h"
#include "platform/win32/message.h"
#include "webapi/PlatformApi.h"

namespace plantest {

using namespace DuiLib;

std::vector<CControlUI*> Offered(CPaintManagerUI& pm) {
  std::vector<CControlUI*> out;
  auto* view = static_cast<CContainerUI*>(pm.FindControl(L"vtc_camview"));
  for (int i = 0; view && i < view->GetCount(); ++i) out.push_back(view->GetItemAt(i));
  return out;
}

std::vector<std::wstring> OfferedTexts(CPaintManagerUI& pm) {
  std::vector<std::wstring> out;
  for (CControlUI* c : Offered(pm)) out.push_back(c->GetText().str());
  return out;
}

CControlUI* OfferedWithId(CPaintManagerUI& pm, const std::wstring& id) {
  for (CControlUI* c : Offered(pm)) {
    if (c->GetUserData().str() == id) return c;
  }
  return nullptr;
}

// ---- Page ------------------------------------------------------------------------------------

CDuiString PlanPage::GetSkinFile() {
  return L"<Window size=\"1300,420\">"
         L"<Font id=\"0\" name=\"WenQuanYi Micro Hei\" size=\"14\"/>"
         L"<Font id=\"1\" name=\"WenQuanYi Micro Hei\" size=\"14\"/>"
         L"<Font id=\"2\" name=\"WenQuanYi Micro Hei\" size=\"13\"/>"
         L"<Font id=\"3\" name=\"WenQuanYi Micro Hei\" size=\"18\" bold=\"true\"/>"
         L"<Font id=\"4\" name=\"WenQuanYi Micro Hei\" size=\"13\"/>"
         L"<Font id=\"5\" name=\"WenQuanYi Micro Hei\" size=\"12\"/>"
         L"<Font id=\"6\" name=\"WenQuanYi Micro Hei\" size=\"12\"/>"
         L"<Font id=\"7\" name=\"WenQuanYi Micro Hei\" size=\"16\" bold=\"true\"/>"
         L"<VerticalLayout bkcolor=\"#FF0F2A2E\" inset=\"20,0,20,0\">"
         L"<TileLayout name=\"tile-MonitorPlan\" columns=\"3\" childpadding=\"14\"/>"
         L"</VerticalLayout></Window>";
}

CTileLayoutUI* PlanPage::Tile() { return static_cast<CTileLayoutUI*>(m_PaintManager.FindControl(L"tile-MonitorPlan")); }

LRESULT PlanPage::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if (uMsg == WM_PLAN_SAVED) {
    std::unique_ptr<MonitorPlan> plan(reinterpret_cast<MonitorPlan*>(lParam));  // ours to free
    saved.push_back({static_cast<int>(wParam), *plan});
    bHandled = TRUE;
  } else if (uMsg == WM_PLAN_DELETED) {
    deleted.emplace_back(static_cast<int>(wParam), static_cast<int>(lParam));
    bHandled = TRUE;
  }
  return 0;
}

// ---- Fixture ---------------------------------------------------------------------------------

void PlanWindowsTest::SetUp() {
  PlatformTest::SetUp();
  CPaintManagerUI::SetResourcePath(CommonTools::StringToWString(SKIN_FOLDER).c_str());
  WindowImplBase::SetSkinLoadFailureHandler(
      [](const CDuiString& skin) { ADD_FAILURE() << "skin not loaded: " << CommonTools::WStringToString(skin.str()); });
  helper = display::test::CreateWindowForTest(
      L"owner", RECT{0, 0, 200, 100}, nullptr, [this](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT* result) {
        if (msg != WM_PLAN_ADDED && msg != WM_GROUP_ADDED) return false;
        told.emplace_back(msg, *reinterpret_cast<const MonitorPlan*>(lParam));
        *result = 0;
        return true;
      });
}

void PlanWindowsTest::TearDown() {
  page_.reset();
  WindowImplBase::SetSkinLoadFailureHandler(nullptr);
  PlatformTest::TearDown();
}

MonitorPlan PlanWindowsTest::PlanOf(int id) {
  for (const MonitorPlan& plan : CPlatformApi().Plan_Get()) {
    if (plan.ID == id) return plan;
  }
  ADD_FAILURE() << "no plan " << id;
  return MonitorPlan();
}

PlanPage& PlanWindowsTest::Page() {
  if (!page_) {
    page_ = std::make_unique<PlanPage>();
    page_->Create(nullptr, L"PlanPage", WS_POPUP | WS_VISIBLE, 0, 0, 0, 1300, 420);
    display::test::PumpUntilIdle();
  }
  return *page_;
}

std::wstring PlanWindowsTest::WideName(const MonitorPlan& plan) { return CommonTools::StringToCString(plan.Name); }

void PlanWindowsTest::AddClassrooms(int count) {
  std::lock_guard<std::mutex> lock(school->mutex);
  fakeplatform::SchoolClassBuilding& building = school->classBuildings.front();
  for (int i = 0; i < count; ++i) {
    fakeplatform::SchoolRoom room;
    room.id = 401 + i;
    room.name = "四年" + std::to_string(i + 1) + "班";
    building.rooms.push_back(room);
  }
}

}  // namespace plantest
