// The monitor-plan and monitor-group tabs: the cards of the page's plans by type, the dialogs
// that add and edit plans and groups, and the messages by which dialogs and cards report their
// changes.
#include <list>
#include <memory>

#include "CommonTools/Text.h"
#include "ui/pages/Pages.h"
#include "plans/MonitorPlanUI.h"
#include "plans/PlanDialogs.h"
#include "plans/PlanRules.h"
#include "settings/PageSystemSetting.h"
#include "ui/forms/LoadingWork.h"
#include "ui/forms/SettingsRules.h"
#include "ui/forms/Tunables.h"
#include "webapi/PlatformApi.h"

using namespace DuiLib;

namespace {

// What tells one list from the other.
struct PlanTab {
  int type;
  const wchar_t* tile;
  // Visible only while the tile holds no card; LoadPlanTile sets this on each rebuild.
  const wchar_t* hint;
  const wchar_t* counter;
  // Begins with a space because it is appended straight to the number.
  const wchar_t* noun;  // what the count counts
};

constexpr PlanTab kPlanTab{plans::kPlanType, L"tile-MonitorPlan", L"hlMonitorPlanNoContent", L"lab_monitorPlanCounts",
                           L" 个监视计划"};
constexpr PlanTab kGroupTab{plans::kGroupType, L"tile-MonitorGroup", L"hlMonitorGroupPlanNoContent",
                            L"lab_monitorGroupCounts", L" 个监视组计划"};

// Null for any other type. The message handlers test for that, while LoadPlanTile and
// ShowPlanCount dereference the result directly and so must be given one of the two known types.
const PlanTab* TabOfType(int type) {
  if (type == plans::kPlanType) return &kPlanTab;
  if (type == plans::kGroupType) return &kGroupTab;
  return nullptr;
}

// The page's window is the same for every card: the card finds it through the tile it sits in.
void Prepare(CCounterUI* card, int kind, const MonitorPlan& plan) {
  card->BuildLayout();
  card->SetKind(kind);
  // The order is left, top, right, bottom, so each card keeps a gap of 10 above itself.
  card->SetPadding(RECT{0, 10, 0, 0});
  card->SetName(CommonTools::StringToCString(plan.Name).c_str());
  card->SetPlan(plan);
}

// Called once a group was added, deleted or saved. Without a monitoring page there is nobody to
// tell and the call does nothing.
void SetGroupReloadFlag() {
  if (MonitoringPageLink* monitor = CurrentMainWindowPages().Monitor) monitor->ReloadGroupsWhenShown();
}

}  // namespace

CMonitorPlanUI* CPageSystemSetting::MakeMonitorPlanItem(const MonitorPlan& plan) {
  auto* card = new CMonitorPlanUI;
  Prepare(card, plans::kPlanType, plan);
  return card;
}

CMonitorGroupPlanUI* CPageSystemSetting::MakeMonitorGroupItem(const MonitorPlan& plan) {
  auto* card = new CMonitorGroupPlanUI;
  Prepare(card, plans::kGroupType, plan);
  return card;
}

// Any type other than the group type yields a plan card.
CControlUI* CPageSystemSetting::MakePlanItem(int type, const MonitorPlan& plan) {
  if (type == plans::kGroupType) return MakeMonitorGroupItem(plan);
  return MakeMonitorPlanItem(plan);
}

void CPageSystemSetting::LoadMonitorPlanList() { LoadPlanTile(plans::kPlanType); }

void CPageSystemSetting::LoadMonitorGroupList() { LoadPlanTile(plans::kGroupType); }

void CPageSystemSetting::LoadPlanTile(int type) {
  const PlanTab& tab = *TabOfType(type);
  auto* tile = dynamic_cast<CTileLayoutUI*>(m_PaintManager.FindControl(tab.tile));
  if (!tile) return;
  // The tile destroys its old cards here, so no pointer to a card may be kept across a reload.
  tile->RemoveAll();
  tile->SetColumns(settings::PlanColumns(PrimaryScreenWidth()));
  // Cards follow the order of m_plans with the other type skipped, and the delete and save
  // handlers rely on this to use a position as a card index. With plan 7, group 8, plan 9 in the
  // list, plan 9 is card 1 of the plan tile.
  for (const MonitorPlan& plan : m_plans) {
    if (plan.Type == type) tile->Add(MakePlanItem(type, plan));
  }
  if (CControlUI* hint = m_PaintManager.FindControl(tab.hint)) hint->SetVisible(tile->GetCount() == 0);
  ShowPlanCount(type);
}

// Counts the cards in the tile, not the entries of m_plans, so it must run after the tile has been
// changed.
void CPageSystemSetting::ShowPlanCount(int type) {
  const PlanTab& tab = *TabOfType(type);
  auto* tile = dynamic_cast<CTileLayoutUI*>(m_PaintManager.FindControl(tab.tile));
  CControlUI* counter = m_PaintManager.FindControl(tab.counter);
  if (!tile || !counter) return;
  counter->SetText((L"当前共 " + std::to_wstring(tile->GetCount()) + tab.noun).c_str());
}

// Nothing is read back from the dialog here; a new plan reaches the page through OnPlanAdded.
void CPageSystemSetting::AddMonitorPlan(const std::wstring& /*sender*/) {
  CAddPlanDlgEx dialog(m_hWnd);
  dialog.SetPlanType(plans::kPlanType);
  if (!dialog.Create(m_hWnd, L"MonitorPlan", 0x90000000, 0)) return;
  dialog.CenterWindow();
  dialog.ShowModal();
}

void CPageSystemSetting::AddMonitorGroup() {
  CAddMonitorGroupDlgEx dialog(m_hWnd);
  if (!dialog.Create(m_hWnd, L"创建计划", 0x90000000, 0)) return;
  dialog.CenterWindow();
  dialog.ShowModal();
}

void CPageSystemSetting::EditMonitorPlan(TNotifyUI& msg, bool group) {
  // Without a sender the ID is 0.
  const int id = msg.pSender ? settings::DecimalValue(msg.pSender->GetUserData().str()) : 0;
  MonitorPlan plan;  // empty name, numbers 0, camera state 1 when the page has no such plan
  for (const MonitorPlan& held : m_plans) {
    if (held.ID != id) continue;
    plan = held;
    break;
  }
  std::unique_ptr<CPlanDialogBase> dialog;
  if (group) {
    dialog = std::make_unique<CAddMonitorGroupDlgEx>(m_hWnd);
  } else {
    dialog = std::make_unique<CAddPlanDlgEx>(m_hWnd);
  }
  if (!dialog->Create(m_hWnd, L"MonitorPlan", 0x90000000, 0)) return;
  dialog->SetMode(2);
  dialog->SetPlan(plan);
  dialog->CenterWindow();
  dialog->ShowModal();
  // The dialog is destroyed before the loading window opens, so the two never exist together.
  dialog.reset();
  // The list is read again under the loading sign: reading it asks for every plan's cameras.
  std::list<MonitorPlan> plans;
  // Messages may be handled during the wait and the page may be destroyed. The handle is therefore
  // copied, so that the check afterwards reads no member of a page that is gone.
  const HWND page = m_hWnd;
  settings::LoadingWindow window;
  window.timeoutMs = settings::tunables::kPlanListTimeoutMs;
  window.width = window.height = 80;
  // The work fills only the local list and touches no member or control; m_plans is replaced after
  // the wait.
  settings::RunUnderLoadingWindowOrHere(page, window, [&plans] { plans = CPlatformApi().Plan_Get(); });
  if (!::IsWindow(page)) return;
  m_plans = std::move(plans);
  if (group) {
    LoadMonitorGroupList();
  } else {
    LoadMonitorPlanList();
  }
}

// A plan whose ID is already held is replaced in place and keeps its position, so a repeated
// report gives no second card. An unknown ID goes to the end.
void CPageSystemSetting::OnPlanAdded(const MonitorPlan& plan) {
  bool found = false;
  for (MonitorPlan& held : m_plans) {
    if (held.ID != plan.ID) continue;
    held = plan;
    found = true;
    break;
  }
  if (!found) m_plans.push_back(plan);
  LoadMonitorPlanList();
}

void CPageSystemSetting::OnGroupAdded(const MonitorPlan& group) {
  m_plans.push_back(group);
  LoadMonitorGroupList();
  SetGroupReloadFlag();
}

void CPageSystemSetting::OnPlanDeleted(int id, int type) {
  // The entry leaves m_plans first, and the position returned is then used as the index of the
  // card to remove.
  const int position = settings::RemovePlan(m_plans, id, type);
  const PlanTab* tab = TabOfType(type);
  if (!tab) return;
  if (auto* tile = dynamic_cast<CTileLayoutUI*>(m_PaintManager.FindControl(tab->tile))) {
    if (position < tile->GetCount()) tile->RemoveAt(position);
  }
  // Must follow the removal, because the count is taken from the tile.
  ShowPlanCount(type);
  if (type == plans::kGroupType) SetGroupReloadFlag();
}

// Swaps a single card instead of rebuilding the tile. The number of cards stays the same, so the
// count needs no update.
void CPageSystemSetting::OnPlanSaved(int type, const MonitorPlan& plan) {
  for (MonitorPlan& held : m_plans) {
    if (held.ID != plan.ID) continue;
    held = plan;
    break;
  }
  const int position = settings::PlanPosition(m_plans, plan.ID, type);
  const PlanTab* tab = TabOfType(type);
  // A negative position or an unknown type leaves the tile untouched.
  if (position >= 0 && tab) {
    auto* tile = dynamic_cast<CTileLayoutUI*>(m_PaintManager.FindControl(tab->tile));
    if (tile && position < tile->GetCount()) {
      tile->RemoveAt(position);
      // Inserting at the freed index keeps the card order in step with m_plans. This holds for the
      // last card too: of 3 cards, removing index 2 leaves 2, and adding at 2 appends.
      tile->AddAt(MakePlanItem(type, plan), position);
    }
  }
  if (plan.Type == plans::kGroupType) SetGroupReloadFlag();
}
