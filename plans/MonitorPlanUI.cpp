/*
 * Builds the cards that show a monitor plan or group, with pages of camera cells that can be
 * filled, cleared, saved and deleted. BuildLayout makes the controls, SetPlan stores the plan and
 * asks for its cameras, and the read starts once the card also sits in a window. The answer
 * returns to that window's thread, where ShowCameras creates the pages and fills the cells. Notify
 * then sorts the window's clicks into cell actions, paging, filling, saving and deleting. The
 * cells' captions and user data are the working state that SavePlan collects, and a successful
 * save or deletion is posted to the host window.
 */
#include "plans/MonitorPlanUI.h"

#include <cwchar>
#include <list>
#include <memory>

#include "CommonTools/LogHelper.h"
#include "CommonTools/SerialQueue.h"
#include "CommonTools/Text.h"
#include "ui/windows/MessageBox.h"
#include "plans/PlanCameraEditorWnd.h"
#include "plans/PlanRules.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"
#include "webapi/PlatformApi.h"

using namespace DuiLib;
using CommonTools::CStringToString;
using CommonTools::StringToCString;

namespace {

// These names are the keys GetInterface answers to, which is how a plain CControlUI pointer is
// recognised as a cell or a card before it is cast.
constexpr wchar_t kPlanChild[] = L"PlanChild";
constexpr wchar_t kCounter[] = L"Counter";
constexpr DWORD kPlaceholderColor = 0xFF0277AD;
constexpr DWORD kCameraColor = 0xFFFFFFFF;
constexpr wchar_t kReading[] = L"读取中";  // the page count's place while the cameras are read

// The worker that reads the cards' cameras; it lives as long as the program, so no window
// waits for it.
CommonTools::SerialQueue& CardCameraReads() {
  static CommonTools::SerialQueue queue(false);
  return queue;
}

// A control of a cell that lets the cell know when the pointer comes and goes, so the cell can
// show its delete button while the pointer is anywhere over it.
template <class Base>
class CCellPart : public Base {
 public:
  // The base class handles the event first; then the same event, pointer position included, goes
  // to the parent, whose leave test depends on that position.
  void DoEvent(TEventUI& event) override {
    Base::DoEvent(event);
    if ((event.Type == UIEVENT_MOUSEENTER || event.Type == UIEVENT_MOUSELEAVE) && this->GetParent()) {
      this->GetParent()->DoEvent(event);
    }
  }
};

// Returns the base type, so callers cast back to the type they have just created.
CControlUI* Make(CControlUI* control, LPCTSTR attributes) {
  control->ApplyAttributeList(attributes);
  return control;
}

template <class T>
T* MakeNamed(LPCTSTR name, LPCTSTR attributes) {
  T* control = new T;
  control->SetName(name);
  control->ApplyAttributeList(attributes);
  return control;
}

using Picks = std::vector<std::pair<std::wstring, std::wstring>>;

// Runs the chooser over owner for cameras or classrooms, with what the plan holds already.
// Returns whether the user confirmed; the picks (id, name) then in the chooser's order.
bool Choose(HWND owner, const std::vector<std::string>& held, bool classrooms, bool multiple, Picks& picks) {
  // On anything but a confirmed run picks is left untouched. Classrooms replace its content while
  // cameras are appended, so callers pass an empty list.
  CPlanCameraEditorWnd chooser;
  chooser.SetMultiple(multiple);
  chooser.SetCameraMode(!classrooms);
  if (classrooms) {
    chooser.SetExistingClassrooms(held);
  } else {
    chooser.SetPlanCameras(held);
  }
  if (chooser.Run(owner) != 1) return false;
  if (classrooms) {
    picks = chooser.ChosenClassrooms();
  } else {
    for (const auto& pick : chooser.ChosenCameras()) picks.push_back(pick);
  }
  return true;
}

}  // namespace

// ---- Cells -----------------------------------------------------------------------------------

CPlanChildUI::CPlanChildUI() {
  SetFixedWidth(125);
  SetFixedHeight(77);
}

// Notify and CellAt rely on this answer; a null or different name falls through to the container's
// own interfaces.
LPVOID CPlanChildUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, kPlanChild) == 0) return this;
  return CContainerUI::GetInterface(pstrName);
}

void CPlanChildUI::DoInit() {
  if (m_pOption) return;  // made once, also when the card moves to another window
  m_pOption = new CCellPart<COptionUI>;
  m_pOption->SetName(L"opt_cam");
  m_pOption->ApplyAttributeList(
      L"normalimage=\"哨望屏/1_03.png\" hotimage=\"哨望屏/1_05.png\" align=\"center\" font=\"4\" "
      L"endellipsis=\"true\"");
  // A name given by SetCellName before this point was only stored in m_name; it becomes visible
  // here.
  m_pOption->SetToolTip(m_name.c_str());
  ShowCaption(m_name);
  m_pDelete = new CCellPart<CButtonUI>;
  m_pDelete->SetName(L"btn_delete");
  m_pDelete->ApplyAttributeList(
      L"float=\"true\" pos=\"104,5,122,23\" tooltip=\"删除该摄像头\" normalimage=\"监视巡视计划UI/删除经过.png\" "
      L"hotimage=\"监视巡视计划UI/删除原始.png\"");
  m_pDelete->SetVisible(false);
  // The delete button floats over the caption, so it is added second and drawn on top of it.
  Add(m_pOption);
  Add(m_pDelete);
}

void CPlanChildUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_MOUSEENTER) {
    // An empty cell has nothing to delete, so its button stays hidden.
    if (m_pDelete && CellName() != plans::kPlaceholder) m_pDelete->SetVisible(true);
  } else if (event.Type == UIEVENT_MOUSELEAVE) {
    // Moving between the caption and the delete button stays inside the cell.
    if (m_pDelete && !::PtInRect(&GetPos(), event.ptMouse)) m_pDelete->SetVisible(false);
  }
  CContainerUI::DoEvent(event);
}

// The text itself decides whether a cell counts as empty: the placeholder gets its own colour,
// anything else the camera colour.
void CPlanChildUI::ShowCaption(const std::wstring& text) {
  if (!m_pOption) return;
  m_pOption->SetText(text.c_str());
  m_pOption->SetTextColor(text == plans::kPlaceholder ? kPlaceholderColor : kCameraColor);
}

void CPlanChildUI::SetCellName(const std::wstring& text) {
  m_name = text;
  if (!m_pOption) return;
  ShowCaption(text);
  m_pOption->SetToolTip(text.c_str());
}

// Once the caption control exists its text is the truth, because ClearCell and ChooseCamera change
// the caption and leave m_name alone.
std::wstring CPlanChildUI::CellName() const { return m_pOption ? m_pOption->GetText().str() : m_name; }

void CPlanChildUI::OnClick(CControlUI* sender) {
  if (sender == m_pDelete) {
    ClearCell();
  } else if (sender == m_pOption) {
    ChooseCamera();
  }
}

// Each cell owns its copy of the plan's cameras ("id|name"), taken when its page was made;
// ChooseCamera hands it to the chooser as what the plan already holds.
CPlanCamUI::CPlanCamUI(std::vector<std::string> cameras, bool classrooms)
    : m_cameras(std::move(cameras)), m_bClassrooms(classrooms) {}

// Emptying means no id in the user data and the placeholder as caption. The cell stays on its
// page, so the positions of the others do not shift.
void CPlanCamUI::ClearCell() {
  SetUserData(L"");
  ShowCaption(plans::kPlaceholder);
  if (m_pDelete) m_pDelete->SetVisible(false);
}

void CPlanCamUI::ChooseCamera() {
  Picks picks;
  if (!Choose(m_pManager ? m_pManager->GetPaintWindow() : nullptr, m_cameras, m_bClassrooms, false, picks)) return;
  // The cell holds one camera, so a confirmed choice with none or several picks changes nothing.
  if (picks.size() != 1) return;
  SetUserData(picks.front().first.c_str());
  ShowCaption(picks.front().second);
}

// ---- Cards -----------------------------------------------------------------------------------

CCounterUI::CCounterUI() {
  SetFixedWidth(396);
  SetFixedHeight(362);
  SetBkImage(L"file='系统设置/内容背景.png'");
}

// The manager would otherwise go on notifying a destroyed card. BuildLayout adds the name edit to
// no container, so no parent frees it and the card does.
CCounterUI::~CCounterUI() {
  if (m_pListening) m_pListening->RemoveNotifier(this);
  delete m_pNameEdit;
}

LPVOID CCounterUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, kCounter) == 0) return this;
  return CVerticalLayoutUI::GetInterface(pstrName);
}

void CCounterUI::DoInit() {
  CVerticalLayoutUI::DoInit();
  // A card given its plan before it was placed reads the plan's cameras now.
  ReadCameras();
  // DoInit can run again when the card moves to another window. The card listens to one manager at
  // a time, and registering twice with the same one would handle each click twice.
  if (m_pListening == m_pManager) return;
  if (m_pListening) m_pListening->RemoveNotifier(this);
  m_pListening = m_pManager;
  if (m_pListening) m_pListening->AddNotifier(this);
}

// Must run before SetPlan can show a title and before any page can be added: AddPageWith gives up
// without the tab and the page bar.
void CCounterUI::BuildLayout() {
  const bool narrow = ::GetSystemMetrics(SM_CXSCREEN) < 1920;
  if (narrow) {
    SetFixedWidth(400);
    SetFixedHeight(360);
  }
  SetBkImage(L"file='系统设置/设置背景框1_02.png'");
  const bool plan = CardType() == plans::kPlanType;

  m_pTitleRow = static_cast<CHorizontalLayoutUI*>(Make(new CHorizontalLayoutUI, L"height=\"38\" padding=\"5,0,5,0\""));
  m_pTitle = static_cast<CLabelUI*>(
      Make(new CLabelUI, narrow ? L"textcolor=\"#FFFFFFFF\" width=\"200\" endellipsis=\"true\" padding=\"8,0,0,0\" font=\"7\""
                                : L"textcolor=\"#FFFFFFFF\" width=\"200\" endellipsis=\"true\" padding=\"10,5,5,0\" font=\"7\""));
  // Notify has no branch for this button; its name tells plans from groups, and SetPlan puts the
  // plan's ID in its user data.
  m_pEdit = MakeNamed<CButtonUI>(plan ? L"btn_MonitorPlanEdit" : L"btn_MonitorGroupPlanEdit",
                                 L"tooltip=\"编辑\" width=\"22\" height=\"24\" padding=\"10,10,5,5\" font=\"4\" "
                                 L"normalimage=\"系统设置/修改原始.png\" hotimage=\"系统设置/修改经过.png\"");
  m_pDelete = MakeNamed<CButtonUI>(L"btn_delete",
                                   L"tooltip=\"删除该计划\" width=\"26\" height=\"21\" padding=\"0,10,2,0\" "
                                   L"normalimage=\"哨望屏/顶部/没背景关闭.png\" hotimage=\"哨望屏/顶部/关闭经过.png\"");
  m_pTitleRow->Add(Make(new CControlUI, L"width=\"4\""));
  m_pTitleRow->Add(m_pTitle);
  m_pTitleRow->Add(m_pEdit);
  // A control without a width takes the space left over, which pushes the delete button to the
  // right edge.
  m_pTitleRow->Add(new CControlUI);
  m_pTitleRow->Add(m_pDelete);

  m_pNameEdit = MakeNamed<CEditUI>(
      L"edit_name", L"maxchar=\"30\" width=\"130\" bkimage=\"file='系统设置/弹出框/输入框原始.png' corner='10,10,10,10'\"");

  m_pTabPage = MakeNamed<CTabLayoutUI>(L"tab_page", L"padding=\"5,2,5,0\"");

  const wchar_t* stepLook =
      L"width=\"32\" height=\"30\" font=\"2\" padding=\"5,0,5,0\" textcolor=\"#FFFFFFFF\" hottextcolor=\"#FFFD8903\" "
      L"normalimage=\"监视巡视计划UI/页码原始.png\" hotimage=\"监视巡视计划UI/页码经过.png\"";
  m_pPrevPage = MakeNamed<COptionUI>(L"btn_PrePage", stepLook);
  m_pPrevPage->SetText(L"<");
  // One option stands for whichever page is shown: ShowPage rewrites both its text and its name.
  // It is disabled, so it serves as a display and not as a button.
  m_pPageNumber = MakeNamed<COptionUI>(L"Page_1", stepLook);
  m_pPageNumber->ApplyAttributeList(
      L"selectedtextcolor=\"#FFFD8903\" disabledtextcolor=\"#FFFFFFFF\" selectedimage=\"监视巡视计划UI/页码经过.png\" "
      L"disabledimage=\"监视巡视计划UI/页码原始.png\"");
  m_pPageNumber->SetText(L"1");
  m_pPageNumber->SetEnabled(false);
  m_pNextPage = MakeNamed<COptionUI>(L"btn_NextPage", stepLook);
  m_pNextPage->SetText(L">");
  m_pAddPage = MakeNamed<CButtonUI>(L"btn_AddPage",
                                    L"text=\"+\" width=\"30\" height=\"30\" font=\"3\" textcolor=\"#FFFFFFFF\" "
                                    L"normalimage=\"监视巡视计划UI/页码原始.png\" hotimage=\"监视巡视计划UI/页码经过.png\"");
  m_pTotal = static_cast<CLabelUI*>(
      Make(new CLabelUI, L"text=\"共1页\" width=\"50\" padding=\"5,0,0,0\" font=\"2\" textcolor=\"#FFFFFFFF\""));
  m_pPageBar = MakeNamed<CHorizontalLayoutUI>(
      L"horiz_page", narrow ? L"height=\"30\" width=\"208\" padding=\"5,10,0,0\"" : L"height=\"30\" width=\"208\" padding=\"0,10,0,0\"");
  m_pPageBar->Add(m_pPrevPage);
  m_pPageBar->Add(m_pPageNumber);
  m_pPageBar->Add(m_pNextPage);
  m_pPageBar->Add(m_pAddPage);
  m_pPageBar->Add(m_pTotal);

  // The page bar and both buttons share the card's width.
  m_pFill = MakeNamed<CButtonUI>(
      L"btn_MuitiAdd",
      narrow ? L"text=\"添加监控对象\" width=\"90\" height=\"32\" padding=\"13,10,10,5\" font=\"4\" textcolor=\"#FFFFFFFF\" "
               L"normalimage=\"监视巡视计划UI/一键添加摄像头背景原始.png\" hotimage=\"监视巡视计划UI/一键添加摄像头背景经过.png\""
             : L"text=\"添加监控对象\" width=\"100\" height=\"32\" padding=\"5,10,5,5\" font=\"4\" textcolor=\"#FFFFFFFF\" "
               L"normalimage=\"监视巡视计划UI/一键添加摄像头背景原始.png\" hotimage=\"监视巡视计划UI/一键添加摄像头背景经过.png\"");
  m_pOK = MakeNamed<CButtonUI>(
      L"btn_OK",
      narrow ? L"text=\"确定\" width=\"50\" height=\"32\" padding=\"7,10,10,10\" font=\"4\" textcolor=\"#FFFFFFFF\" "
               L"normalimage=\"监视巡视计划UI/确定按钮背景原始.png\" hotimage=\"监视巡视计划UI/确定按钮背景经过.png\""
             : L"text=\"确定\" width=\"58\" height=\"32\" padding=\"5,10,5,5\" font=\"4\" textcolor=\"#FFFFFFFF\" "
               L"normalimage=\"监视巡视计划UI/确定按钮背景原始.png\" hotimage=\"监视巡视计划UI/确定按钮背景经过.png\"");
  // Paddings included, the row needs 213 + 113 + 67 = 393 of the narrow card's 400 pixels, and 208
  // + 110 + 68 = 386 of 396 otherwise. Widening one part means narrowing another.
  m_pBottom = MakeNamed<CHorizontalLayoutUI>(L"horiz_bottom", L"height=\"45\" padding=\"0,10,0,10\"");
  m_pBottom->Add(m_pPageBar);
  m_pBottom->Add(m_pFill);
  m_pBottom->Add(m_pOK);

  Add(m_pTitleRow);
  // The tab has no height of its own and gets the rest: 360 - 38 - 65 - 2 = 255 pixels on a narrow
  // screen, 257 on a wide one.
  Add(m_pTabPage);
  Add(m_pBottom);
}

bool CCounterUI::SetPlan(const MonitorPlan& plan) {
  m_plan = plan;
  // Kept apart from m_plan.Name as the last accepted name, which SavePlan puts back into the name
  // edit when the platform reports a duplicate.
  m_planName = StringToCString(plan.Name);
  if (m_pEdit) m_pEdit->SetUserData(std::to_wstring(plan.ID).c_str());
  if (m_pTitle) {
    // Sixteen pixels are reckoned per character: 10 characters give 160, 16 give 256, and from 17
    // (272) on the width is held at 260 and the label ends in an ellipsis.
    const int width = static_cast<int>(m_planName.size()) * 16;
    m_pTitle->SetFixedWidth(width > 256 ? 260 : width);
    m_pTitle->SetText(m_planName.c_str());
    m_pTitle->SetToolTip(m_planName.c_str());
  }
  // The pages follow the plan's cameras, read on a worker once the card sits in a window.
  m_readWanted = true;
  // The "reading" text stays until AddPageWith writes the first page count over it.
  if (m_pTotal) m_pTotal->SetText(kReading);
  ReadCameras();
  return true;
}

// Called from both SetPlan and DoInit, in whichever order they come; the read starts when a plan
// is waiting, no read is under way and the card has a window.
void CCounterUI::ReadCameras() {
  HWND host = HostWindow();
  if (!m_readWanted || m_readOut || !::IsWindow(host)) return;
  m_readOut = true;
  // The worker gets copies of the id and the window handle and does not touch the card. The card
  // is used again in the posted task, on its window's thread, and there only after the weak
  // pointer shows it still exists.
  const int id = m_plan.ID;
  std::weak_ptr<int> alive = m_alive;
  auto read = [this, host, alive, id] {
    auto cameras = std::make_shared<std::list<PlanCamera>>();
    CPlatformApi().PlanCam_Get(id, *cameras);
    // A card taken off its page (the list was built again) is gone by then: its answer is dropped.
    win32::PostTask(host, [this, alive, cameras] {
      if (!alive.expired()) ShowCameras(*cameras);
    });
  };
  // If the queue does not take the job, it runs right here. The caller then waits for the
  // platform, but the answer still arrives through the posted task.
  if (!CardCameraReads().Post(read)) read();
}

void CCounterUI::ShowCameras(const std::list<PlanCamera>& cameras) {
  m_readWanted = m_readOut = false;
  m_camerasRead = true;
  // The list must be complete before the first page is made, because every cell copies it on
  // construction.
  for (const PlanCamera& camera : cameras) m_cameras.push_back(camera.CamID + "|" + camera.CamName);
  const int pages = plans::PageCount(cameras.size());
  std::vector<CTileLayoutUI*> added;
  for (int i = 0; i < pages; ++i) added.push_back(AddPageWith(m_cameras));
  int k = 0;
  for (const PlanCamera& camera : cameras) {
    // Camera k goes to page k / kCellsPerPage, cell k % kCellsPerPage. With 9 cells to a page, k =
    // 10 would be the second cell of the second new page. The index counts the pages added here,
    // not those the tab may already have.
    CTileLayoutUI* page = added.empty() ? nullptr : added[static_cast<size_t>(k / plans::kCellsPerPage)];
    auto* cell = page ? static_cast<CPlanChildUI*>(page->GetItemAt(k % plans::kCellsPerPage)) : nullptr;
    if (cell) {
      cell->SetCellName(StringToCString(camera.CamName));
      cell->SetUserData(StringToCString(camera.CamID).c_str());
    }
    // Advances even when a cell was missing, so later cameras keep their places.
    ++k;
  }
}

void CCounterUI::AddPage() { AddPageWith(m_cameras); }

// Returns null before BuildLayout has run. The tab owns the page, and the page owns its cells.
CTileLayoutUI* CCounterUI::AddPageWith(const std::vector<std::string>& cameras) {
  if (!m_pPageBar || !m_pTabPage) return nullptr;
  auto* page = new CTileLayoutUI;
  page->SetColumns(plans::kPageColumns);
  m_pTabPage->Add(page);
  for (int i = 0; i < plans::kCellsPerPage; ++i) {
    auto* cell = new CPlanCamUI(cameras, CardType() == plans::kGroupType);
    cell->SetPadding(RECT{2, 2, 0, 0});
    // Set before the cell is added, while it has no caption control yet; the cell keeps the text
    // and shows it in DoInit.
    cell->SetCellName(plans::kPlaceholder);
    page->Add(cell);
  }
  ++m_nPages;
  if (m_pTotal) m_pTotal->SetText((L"共" + std::to_wstring(m_nPages) + L"页").c_str());
  // The new page is the one shown, so what the user fills next is what they see.
  ShowPage(m_nPages - 1);
  return page;
}

// Takes a zero-based index but shows a one-based number: index 2 gives the text "3" and the name
// "Page_3". The callers check the range and that the controls exist.
void CCounterUI::ShowPage(int index) {
  m_pTabPage->SelectItem(index);
  const std::wstring number = std::to_wstring(index + 1);
  m_pPageNumber->SetText(number.c_str());
  m_pPageNumber->SetName((L"Page_" + number).c_str());
}

// One-based, and 0 when there is no tab or nothing is selected.
int CCounterUI::ShownPage() const { return m_pTabPage ? m_pTabPage->GetCurSel() + 1 : 0; }

// Yields null for a page or index out of range, which FillPage uses to notice the end of a page.
CPlanChildUI* CCounterUI::CellAt(int page, int index) const {
  auto* tile = m_pTabPage ? static_cast<CContainerUI*>(m_pTabPage->GetItemAt(page)) : nullptr;
  CControlUI* cell = tile ? tile->GetItemAt(index) : nullptr;
  return cell ? static_cast<CPlanChildUI*>(cell->GetInterface(kPlanChild)) : nullptr;
}

void CCounterUI::SelectPageByName(CControlUI* control) {
  const std::wstring name = control->GetName().str();
  // The first five characters are "Page_", which Notify has checked; a shorter name would make
  // substr throw. "Page_3" gives 3 and shows index 2, while text that is no number gives 0 and
  // fails the range test.
  const int number = std::atoi(CStringToString(name.substr(5)).c_str());
  if (number >= 1 && number <= m_nPages) ShowPage(number - 1);
  if (m_pLastPageOption) m_pLastPageOption->Selected(false);
  if (auto* option = static_cast<COptionUI*>(control->GetInterface(DUI_CTR_OPTION))) {
    option->Selected(true);
    m_pLastPageOption = option;
  }
}

void CCounterUI::Notify(TNotifyUI& msg) {
  if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
  CPlanChildUI* cell = nullptr;
  bool mine = false;
  // The manager reports clicks from the whole window, other cards included. Walking up from the
  // sender shows whether the click belongs to this card and, on the way, which cell it hit.
  for (CControlUI* c = msg.pSender; c; c = c->GetParent()) {
    if (c == this) {
      mine = true;
      break;
    }
    if (!cell) cell = static_cast<CPlanChildUI*>(c->GetInterface(kPlanChild));
  }
  if (!mine) return;
  // Until the plan's cameras are read the card has no page: nothing may fill or save one. Its
  // plan may still be deleted.
  if (!m_camerasRead && msg.pSender != m_pDelete) return;
  // A click inside a cell ends here. The cell's delete button is also called "btn_delete", which
  // is why the card's own buttons are told apart by pointer and not by name.
  if (cell) {
    cell->OnClick(msg.pSender);
    return;
  }
  const std::wstring name = msg.pSender->GetName().str();
  if (msg.pSender == m_pNextPage) {
    const int shown = ShownPage();
    // ShownPage counts from 1 and ShowPage from 0, so passing the number on unchanged moves one
    // page ahead: shown 1 opens index 1, the second page.
    if (shown < m_nPages) ShowPage(shown);
  } else if (msg.pSender == m_pPrevPage) {
    const int shown = ShownPage();
    // Going back takes two off for the same reason: shown 3 opens index 1, the second page.
    if (shown > 1) ShowPage(shown - 2);
  } else if (name.rfind(L"Page_", 0) == 0) {
    SelectPageByName(msg.pSender);
  } else if (msg.pSender == m_pAddPage) {
    AddPage();
  } else if (msg.pSender == m_pFill) {
    FillPage();
  } else if (msg.pSender == m_pOK) {
    SavePlan();
  } else if (msg.pSender == m_pDelete) {
    DeletePlan();
  }
}

HWND CCounterUI::HostWindow() const { return m_pManager ? m_pManager->GetPaintWindow() : nullptr; }

// Returns whether the box ended with a non-zero answer, which DeletePlan takes as consent. The
// owner is the top-level window above the host, which may itself be a child window.
bool CCounterUI::ShowPlanMessage(const std::wstring& text) {
  HWND host = HostWindow();
  CMessageBox box(0);
  return box.Show(host ? ::GetAncestor(host, GA_ROOT) : nullptr, text.c_str(), plans::kCaption) != 0;
}

// A cameraState of 0 means no right to edit; any other value lets the action go on.
bool CCounterUI::RefuseWithoutEditRight() {
  if (m_plan.cameraState != 0) return false;
  ShowPlanMessage(plans::kNoEditRight);
  return true;
}

// Writes the picks from the shown page's first cell onwards, over whatever is there. Cells beyond
// the last pick keep their content, and picks beyond the last cell are dropped.
void CCounterUI::FillPage() {
  Picks picks;
  if (!Choose(HostWindow(), m_cameras, CardType() == plans::kGroupType, true, picks)) return;
  const int page = ShownPage() - 1;
  for (size_t i = 0; i < picks.size(); ++i) {
    CPlanChildUI* cell = CellAt(page, static_cast<int>(i));
    if (!cell) break;
    cell->SetCellName(picks[i].second);
    cell->SetUserData(picks[i].first.c_str());
  }
}

void CCounterUI::SavePlan() {
  if (RefuseWithoutEditRight()) return;
  if (CardType() == plans::kPlanType) {
    const std::wstring title = m_pTitle ? m_pTitle->GetText().str() : std::wstring();
    if (title.empty()) {
      ShowPlanMessage(L"名字不能为空");
      return;
    }
    // The title's text becomes the plan's name, while a group keeps the name it came with.
    m_plan.Name = CStringToString(title);
  } else {
    m_plan.Type = plans::kGroupType;
  }
  std::vector<plans::CellCamera> cells;
  // Every cell of every page is collected in order, empty ones included, so the cells' sequence is
  // preserved for CamInfoText.
  for (int page = 0; page < m_nPages; ++page) {
    for (int i = 0; i < plans::kCellsPerPage; ++i) {
      if (CPlanChildUI* cell = CellAt(page, i)) cells.push_back({cell->GetUserData().str(), cell->CellName()});
    }
  }
  // Cards that are not of the plan type are sent with a duration of 0.
  const int duration = CardType() == plans::kPlanType ? m_plan.Duration : 0;
  int result = 0;
  const MonitorPlan plan = m_plan;
  if (!plans::AskPlatformOver(HostWindow(), [&] {
        result = CPlatformApi().PlanCam_Update(plan.ID, plan.Name, duration, plans::CamInfoText(cells),
                                               plan.SpliteCounts);
      })) {
    return;
  }
  // From 1 up the plan is saved, -1 means the name is taken, and everything else is reported as a
  // connection or name-format problem.
  if (result >= 1) {
    ShowPlanMessage(L"保存成功!");
    m_planName = StringToCString(m_plan.Name);
    HWND host = HostWindow();
    // The record belongs to whoever handles WM_PLAN_SAVED once the post succeeds. If there is no
    // window or the post fails, nobody would free it, so it is deleted here.
    auto* saved = new MonitorPlan(m_plan);
    if (!::IsWindow(host) || !::PostMessageW(host, WM_PLAN_SAVED, CardType(), reinterpret_cast<LPARAM>(saved))) {
      delete saved;
    }
  } else if (result == -1) {
    ShowPlanMessage(L"已存在同名计划，请重新命名！");
    if (m_pNameEdit) m_pNameEdit->SetText(m_planName.c_str());
  } else {
    ShowPlanMessage(L"请检查网络连接或计划名称格式是否有误！");
  }
}

// The right to edit is checked before the user is asked, and the platform is called only after
// consent.
void CCounterUI::DeletePlan() {
  if (RefuseWithoutEditRight()) return;
  if (!ShowPlanMessage(L"确定要删除此计划吗？")) return;
  // The platform's deletion answers 0 when it went through; anything else leaves the plan in
  // place, so the list keeps its card.
  int code = 0;
  const int id = m_plan.ID;
  if (!plans::AskPlatformOver(HostWindow(), [&] { code = CPlatformApi().Plan_Del(id); })) return;
  if (code != 0) {
    CommonTools::log_helper::write(2, "[Plan_Del 失败，错误码:]" + std::to_string(code));
    ShowPlanMessage(L"删除计划失败，请检查网络连接后重试！");
    return;
  }
  // The card does not remove itself; the host window learns the plan's ID and the card's type and
  // acts on them when it handles the message.
  HWND host = HostWindow();
  if (::IsWindow(host)) ::PostMessageW(host, WM_PLAN_DELETED, static_cast<WPARAM>(m_plan.ID), CardType());
}
