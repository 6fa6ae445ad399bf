// The chooser of a plan's cameras or of a group's classrooms (CPlanCameraEditorWnd).
//
// Camera mode lists the school's cameras by area (the area combo, a search by name or address)
// without those the plan already holds; a click on a camera adds it to the chosen list, whose
// remove buttons take it out again. Classroom mode lists the classrooms of the classroom
// service as check boxes, without those the group already holds. Multiple choice allows up to
// nine; single choice one. The modal run ends with 1 after "Btn_Save" and 2 after "btn_close";
// the choice is read afterwards.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/duilib/UIlib.h"
#include "webapi/Records.h"

class CPlanCameraEditorWnd : public DuiLib::WindowImplBase {
 public:
  CPlanCameraEditorWnd() = default;

  // True (the default) picks cameras, false classrooms.
  void SetCameraMode(bool cameras) { m_bCameraMode = cameras; }
  // True (the default) lets the user pick up to nine, false exactly one.
  void SetMultiple(bool multiple) { m_bMultiple = multiple; }
  // What the plan or group holds already, as "id|name" entries: not offered again.
  void SetExistingCameras(const std::vector<std::string>& entries);
  void SetExistingClassrooms(const std::vector<std::string>& entries);
  void SetPlanCameras(const std::vector<std::string>& entries) { SetExistingCameras(entries); }

  // The cameras picked, id to name, in ascending order of the id text.
  std::map<std::wstring, std::wstring> ChosenCameras() const { return m_chosen; }
  // The classrooms ticked when the choice was saved, (id, name) in list order.
  std::vector<std::pair<std::wstring, std::wstring>> ChosenClassrooms() const { return m_chosenClassrooms; }

  // Creates the chooser as a pop-up owned by owner, named "编辑摄像头", centres it, runs it
  // modally and destroys its window. Returns the modal result (0 when it could not be made).
  int Run(HWND owner);

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CAddPlanDlgEx"; }
  DuiLib::CDuiString GetSkinFile() override { return L"添加计划xml/CPlanCameraEditorWnd.xml"; }
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;

 private:
  void LoadAreas();
  void ShowCameras(const std::wstring& filter);
  void ShowClassrooms();
  void ChooseCamera(DuiLib::CControlUI* button);
  void ShowChosen();
  void OnClassroomTicked(DuiLib::COptionUI* box);
  void KeepClassroomChoice();
  void Prompt(const std::wstring& text);

  bool m_bCameraMode = true;
  bool m_bMultiple = true;
  std::map<std::wstring, std::wstring> m_chosen;
  int m_nChosenClassrooms = 0;
  std::vector<std::pair<std::wstring, std::wstring>> m_chosenClassrooms;
  std::vector<std::string> m_existingCameras;
  std::vector<std::string> m_existingClassrooms;
  std::list<AreaCameras> m_areas;
  std::wstring m_areaFilter = L"全部";

  DuiLib::CComboUI* m_pArea = nullptr;
  DuiLib::CControlUI* m_pFind = nullptr;
  DuiLib::CControlUI* m_pChosenCount = nullptr;
  DuiLib::CControlUI* m_pOfferedCount = nullptr;
};
