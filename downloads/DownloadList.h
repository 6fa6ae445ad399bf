// The download list: a small pop-up of the replay wall that slides down from the top of the
// screen, with the current tasks (one CDownloadProgressUI row each) and the completed ones in
// two tabs. At most two transfers of each family (FTP, vendor SDK) run at once; the rest wait
// in arrival order and start when a running one ends (DownloadScheduler).
//
// The replay wall makes one list, creates it hidden ("下载列表", owned by the wall) and sets
// the owner, which hears WM_DOWNLOAD_FINISHED whenever a task leaves. Tasks arrive as
// WM_DOWNLOAD_ADDTASK with a heap copy of the record, which the list frees after copying;
// AddTask does the same for a caller on the UI thread. The main window asks TaskCount and
// calls RemoveAllTasks when the program closes with downloads running. UI thread only.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/duilib/UIlib.h"
#include "downloads/DownloadFiles.h"
#include "downloads/DownloadScheduler.h"
#include "webapi/ResourceInfo.h"

class CDownloadProgressUI;

class CDownloadList : public DuiLib::WindowImplBase {
 public:
  static constexpr UINT_PTR kTimerPullDown = 1324;
  static constexpr UINT_PTR kTimerPullUp = 1325;
  static constexpr UINT kSlideMs = 20;
  static constexpr int kSlideStep = 30;
  static constexpr int kFullHeight = 300;
  static constexpr int kWidth = 300;
  static constexpr int kTop = 130;
  static constexpr int kRowWidth = 277;
  static constexpr int kRowHeight = 75;
  static constexpr const wchar_t* kTitle = L"下载列表";

  CDownloadList();
  // Removes every row (which stops its transfer).
  ~CDownloadList() override;

  // Creates the hidden pop-up owned by owner; owner hears WM_DOWNLOAD_FINISHED.
  HWND CreateList(HWND owner);
  void SetOwnerWindow(HWND owner) { m_hOwner = owner; }

  // Pulls the list down, or up when it is down.
  void Toggle();
  // Whether a task with the record's key is in the list (added, neither finished nor cancelled).
  bool HasTask(const ResourceInfo& record) const;
  // A new task: a row waiting for its start, or the duplicate toast when the key is known.
  void AddTask(const ResourceInfo& record);
  // Every row goes (its transfer stops); nothing is running or waiting afterwards.
  void RemoveAllTasks();
  // Tasks added and neither finished nor cancelled.
  size_t TaskCount() const { return m_tasks.size(); }
  // The page's tab was left (false) or shown again: a pulled-down list goes and comes with it.
  void SetTabVisible(bool visible);

  bool IsShown() const { return m_shown != 0; }
  int Height() const { return m_height; }
  // The rows of the current and the completed tab, in order.
  std::vector<CDownloadProgressUI*> CurrentRows() const;
  std::vector<CDownloadProgressUI*> CompletedRows() const;
  const DownloadScheduler& Scheduler() const { return m_scheduler; }

 protected:
  LPCTSTR GetWindowClassName() const override { return L"CDownloadList"; }
  DuiLib::CDuiString GetSkinFile() override { return L"DownloadListWnd.xml"; }
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void OnFinalMessage(HWND) override {}

 private:
  CDownloadProgressUI* Row(int id) const;
  void OnStart(int id);
  void OnDone(int id);
  void OnFailed(int id);
  void OnCancel(int id);
  void OnRemove(int id);
  void OnPause(int id);
  void OnResume(int id);
  void OnSlide(UINT_PTR timer);
  // A row leaves the current tab; its key leaves the task map; waiting rows whose family has
  // room start; the owner hears of it.
  void Drop(CDownloadProgressUI* row);
  void Launch(const std::vector<DownloadScheduler::Start>& starts);
  void StartRow(int id);
  void Place();
  void Finished();

  HWND m_hOwner = nullptr;
  DuiLib::CContainerUI* m_pProgressList = nullptr;
  DuiLib::CContainerUI* m_pCompleted = nullptr;
  int m_step = 10;
  int m_height = 10;
  std::map<int, CDownloadProgressUI*> m_rows;  // every row of the current tab by id
  DownloadScheduler m_scheduler;
  std::map<std::string, ResourceInfo> m_tasks;
  DownloadNames m_names;  // the final file names of the current tab's rows
  bool m_hiddenWithTab = false;
  int m_shown = 0;
  int m_nextId = 1;
};
