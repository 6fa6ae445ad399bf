// The cards of the plan lists: one card per monitor plan (CMonitorPlanUI) or monitor group
// (CMonitorGroupPlanUI), built in code. A card shows the plan's name with an edit and a delete
// button, and its cameras as pages of nine cells with a page bar ("<", the page shown, ">",
// "+" and the page count), a button that fills the page shown from the chooser and one that
// saves the cameras to the platform. A plan card chooses cameras, a group card classrooms.
//
// The page that lists the plans makes a card, calls BuildLayout, sets its kind, padding and
// name, calls SetPlan and adds it to its tile. Once in a window the card reads its plan's
// cameras on a worker; until they come back it has no page ("读取中" stands for the page count)
// and takes no press but its delete button. The card reports to the window that hosts it:
// WM_PLAN_SAVED (a heap copy of the saved plan, freed by the receiver) and WM_PLAN_DELETED
// (see PlanRules.h). The page handles the edit buttons ("btn_MonitorPlanEdit",
// "btn_MonitorGroupPlanEdit", user data the plan's ID) itself.
//
// Presses reach a card as the kit's "click" notifications of its own controls: the card
// listens to its window's notifications while it is in one.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/duilib/UIlib.h"
#include "webapi/Records.h"

// One cell of a card's page: a camera (its id is the cell's user data, its name the option's
// text) or the placeholder "待添加".
class CPlanChildUI : public DuiLib::CContainerUI {
 public:
  CPlanChildUI();

  LPCTSTR GetClass() const override { return L"PlanChildUI"; }
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void DoInit() override;
  void DoEvent(DuiLib::TEventUI& event) override;

  // Empties the cell.
  virtual void ClearCell() = 0;
  // Lets the user choose the cell's camera.
  virtual void ChooseCamera() = 0;

  void SetCellName(const std::wstring& text);
  // The caption shown.
  std::wstring CellName() const;
  // A click on one of the cell's own controls.
  void OnClick(DuiLib::CControlUI* sender);

 protected:
  // Shows a caption in the colour of what it is.
  void ShowCaption(const std::wstring& text);

  DuiLib::COptionUI* m_pOption = nullptr;
  DuiLib::CButtonUI* m_pDelete = nullptr;
  std::wstring m_name;
};

class CPlanCamUI : public CPlanChildUI {
 public:
  // cameras: what the plan holds, "id|name" entries; classrooms: the cell holds a classroom.
  CPlanCamUI(std::vector<std::string> cameras, bool classrooms);

  void ClearCell() override;
  void ChooseCamera() override;

 private:
  std::vector<std::string> m_cameras;
  bool m_bClassrooms;
};

class CCounterUI : public DuiLib::CVerticalLayoutUI, public DuiLib::INotifyUI {
 public:
  CCounterUI();
  ~CCounterUI() override;

  LPCTSTR GetClass() const override { return L"CounterUI"; }
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void DoInit() override;
  void Notify(DuiLib::TNotifyUI& msg) override;

  // Adds a page of nine empty cells, shows it and counts it.
  virtual void AddPage();
  // Makes the card's controls.
  virtual void BuildLayout();
  // "btn_MuitiAdd": the page shown takes the cameras (classrooms) chosen in the chooser.
  virtual void FillPage();
  // "btn_OK": saves the cameras of every page to the platform.
  virtual void SavePlan();
  // "btn_delete": deletes the plan on the platform, after asking.
  virtual void DeletePlan();
  virtual void OnRightPress() {}
  // AddPage with the plan's camera list handed to the new cells; returns the page.
  virtual DuiLib::CTileLayoutUI* AddPageWith(const std::vector<std::string>& cameras);
  // A press on a "Page_" option: shows that page.
  virtual void SelectPageByName(DuiLib::CControlUI* control);

  // Fills the card with a plan; its cameras are read from the platform on a worker once the
  // card sits in a window, and fill the card's pages when they come back to that window.
  bool SetPlan(const MonitorPlan& plan);
  // The plan's cameras came back and the pages show them.
  bool CamerasRead() const { return m_camerasRead; }
  const MonitorPlan& GetPlan() const { return m_plan; }
  // 1 for a plan card, 3 for a group card, as the page sets it.
  void SetKind(int kind) { m_nKind = kind; }
  int GetKind() const { return m_nKind; }

  int PageCount() const { return m_nPages; }
  // The number of the page shown, from 1.
  int ShownPage() const;
  // The cell of a page (both from 0); nullptr when there is none.
  CPlanChildUI* CellAt(int page, int index) const;

  // A message box over the main window with the caption "提示"; true when confirmed.
  bool ShowPlanMessage(const std::wstring& text);

 protected:
  // 1 for plans, 3 for groups.
  virtual int CardType() const = 0;

 private:
  void ShowPage(int index);
  HWND HostWindow() const;
  // Starts the read of the plan's cameras when one is wanted, none is out and the card has a
  // window to hear the answer; ShowCameras takes the answer on the user-interface thread.
  void ReadCameras();
  void ShowCameras(const std::list<PlanCamera>& cameras);
  bool RefuseWithoutEditRight();

  // Controls, none until BuildLayout.
  DuiLib::CButtonUI* m_pDelete = nullptr;
  DuiLib::CHorizontalLayoutUI* m_pTitleRow = nullptr;
  DuiLib::CLabelUI* m_pTitle = nullptr;
  DuiLib::CEditUI* m_pNameEdit = nullptr;  // made, never placed
  DuiLib::CTabLayoutUI* m_pTabPage = nullptr;
  DuiLib::CHorizontalLayoutUI* m_pBottom = nullptr;
  DuiLib::CHorizontalLayoutUI* m_pPageBar = nullptr;
  DuiLib::CButtonUI* m_pAddPage = nullptr;
  DuiLib::CButtonUI* m_pFill = nullptr;
  DuiLib::CButtonUI* m_pOK = nullptr;
  DuiLib::COptionUI* m_pLastPageOption = nullptr;
  int m_nKind = 1;

  MonitorPlan m_plan;
  std::wstring m_planName;
  std::vector<std::string> m_cameras;  // "CamID|CamName" in the platform's order
  DuiLib::COptionUI* m_pPageNumber = nullptr;
  DuiLib::COptionUI* m_pPrevPage = nullptr;
  DuiLib::COptionUI* m_pNextPage = nullptr;
  DuiLib::CLabelUI* m_pTotal = nullptr;
  DuiLib::CButtonUI* m_pEdit = nullptr;
  int m_nPages = 0;

  DuiLib::CPaintManagerUI* m_pListening = nullptr;  // whose notifications the card hears

  bool m_readWanted = false;   // a plan was set and its cameras are not read yet
  bool m_readOut = false;      // the worker reads them
  bool m_camerasRead = false;  // the pages show them
  // Answers posted to the card's window check it: none reaches a card that is gone.
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

class CMonitorPlanUI : public CCounterUI {
 protected:
  int CardType() const override { return 1; }
};

class CMonitorGroupPlanUI : public CCounterUI {
 protected:
  int CardType() const override { return 3; }
};
