#include "monitor/group/MonitorGroupPlayerWnd.h"

#include "CommonTools/Camera.h"
#include "CommonTools/Text.h"
#include "ui/windows/SmallWindows.h"
#include "live/cell/CellWindows.h"
#include "live/cell/SmartPlayerWndEx.h"
#include "live/player/LiveMessages.h"
#include "live/player/Tunables.h"
#include "monitor/wall/HoldMonitorPlayerWnd.h"
#include "platform/win32/input.h"
#include "platform/win32/message.h"
#include "platform/win32/timer.h"
#include "platform/win32/window.h"

using namespace DuiLib;

namespace {

constexpr int kMaxSplit = 5;
constexpr int kLoadAlarm = 80;

}  // namespace

CMonitorGroupPlayerWnd::CMonitorGroupPlayerWnd(int left, int top, int right, int bottom)
    : m_rect{left, top, right, bottom} {}

CMonitorGroupPlayerWnd::~CMonitorGroupPlayerWnd() {
  if (::IsWindow(m_hWnd)) ::KillTimer(m_hWnd, kTimerClock);
  // The strips' workers finish before the strips and the cells go.
  m_strip.reset();
  m_retired.clear();
  if (::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
  for (CSmartPlayerWndEx* cell : m_cells) delete cell;
  m_cells.clear();
}

void CMonitorGroupPlayerWnd::InitWindow() {
  app::TakeCpuSample(&m_cpu);
  ::SetTimer(m_hWnd, kTimerClock, monitor::tun::kGroupClockMs, nullptr);
  ::SetWindowPos(m_hWnd, nullptr, m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  for (int i = 1; i <= kCellCount; ++i) {
    const RECT rc = CommonTools::CalcGridCellRect(i, client.right, client.bottom - kBottomBand, kMaxSplit);
    CSmartPlayerWndEx* cell = CHoldMonitorPlayerWnd::CreatePlayerIn(m_hWnd, rc);
    if (!cell) continue;
    m_cells.push_back(cell);
  }
}

void CMonitorGroupPlayerWnd::SetGroup(std::list<MonitorPlan> groups, MonitorPlan group) {
  m_groups = std::move(groups);
  m_current = std::move(group);
  FillGroupCombo();
}

void CMonitorGroupPlayerWnd::FillGroupCombo() {
  auto* combo = static_cast<CComboUI*>(m_PaintManager.FindControl(L"Comb_MonitorGroup"));
  if (!combo) return;
  combo->RemoveAll();
  int index = 0;
  int i = 0;
  for (const MonitorPlan& group : m_groups) {
    auto* item = new CListLabelElementUI;
    const std::wstring name = CommonTools::StringToCString(group.Name);
    item->SetText(name.c_str());
    item->SetToolTip(name.c_str());
    item->SetAttribute(L"align", L"center");
    item->SetAttribute(L"textcolor", L"#EFFFFF");
    combo->Add(item);
    if (group.ID == m_current.ID) index = i;
    ++i;
  }
  combo->SelectItem(index, false);
}

CSmartPlayerWndEx* CMonitorGroupPlayerWnd::GetShownCell(int index) {
  if (index < 0 || index >= m_split * m_split || index >= static_cast<int>(m_cells.size())) return nullptr;
  return m_cells[static_cast<size_t>(index)];
}

bool CMonitorGroupPlayerWnd::IsVendorCell(const CSmartPlayerWndEx* cell) const {
  for (const CSmartPlayerWndEx* own : m_cells) {
    if (own == cell) return cell->GetPlayerUrl().IsDevice;
  }
  return false;
}

void CMonitorGroupPlayerWnd::StopCellsFrom(int index) {
  for (int i = index < 0 ? 0 : index; i < static_cast<int>(m_cells.size()); ++i) {
    CSmartPlayerWndEx* cell = m_cells[static_cast<size_t>(i)];
    if (cell->IsPlaying()) cell->Stop(false);
  }
}

void CMonitorGroupPlayerWnd::StartPatrol(const MonitorPlan& group) {
  m_split = group.SpliteCounts;
  m_groupId = group.ID;
  // The split first: the strip's first page goes into the cells it shows.
  const std::wstring split = L"op_" + std::to_wstring(group.SpliteCounts);
  if (auto* option = static_cast<COptionUI*>(m_PaintManager.FindControl(split.c_str()))) {
    if (option->IsSelected()) {
      SetSplit(group.SpliteCounts);
    } else {
      option->Selected(true);
    }
  }
  m_strip = std::make_unique<CMonitorAutoSpliteWnd>();
  m_strip->m_groupPlayer = this;
  m_strip->m_mode = CAutoSpliteBaseClass::kGroupMode;
  m_strip->m_hPlayerWnd = m_hWnd;
  m_strip->SetPlan(group);
  m_strip->Create(m_hWnd, L"自动分屏", WS_POPUP | WS_VISIBLE, 0);
  ::SetTimer(m_hWnd, kTimerStrip, monitor::tun::kGroupStripFirstShowMs, nullptr);
}

void CMonitorGroupPlayerWnd::SetSplit(int n) {
  if (n < 1 || n > kMaxSplit) return;
  if (m_firstLayout) {
    m_firstLayout = false;
    LayoutCells(n);
    return;
  }
  win32::PostTask(m_hWnd, [this, n] { LayoutCells(n); });
}

void CMonitorGroupPlayerWnd::LayoutCells(int n) {
  m_split = n;
  RECT client{};
  ::GetClientRect(m_hWnd, &client);
  for (size_t i = 0; i < m_cells.size(); ++i) {
    CSmartPlayerWndEx* cell = m_cells[i];
    if (static_cast<int>(i) < n * n) {
      PlaceCell(cell, CommonTools::CalcGridCellRect(static_cast<int>(i) + 1, client.right, client.bottom - kBottomBand, n));
    } else {
      if (!cell->GetCurrentAddress().empty()) cell->Suspend();
      cell->ShowWindow(false, false);
      if (cell->GetOverlay() && ::IsWindow(cell->GetOverlay()->GetHWND())) cell->GetOverlay()->ShowWindow(false, false);
    }
  }
}

void CMonitorGroupPlayerWnd::PlaceCell(CSmartPlayerWndEx* cell, const RECT& rc) {
  if (rc.left != 0 || rc.bottom != 0) {
    cell->Place(rc.left, rc.top, rc.right, rc.bottom);
    cell->OnResize(rc.left, rc.top, rc.right, rc.bottom);
  }
  if (!cell->GetCurrentAddress().empty() && !cell->IsPlaying()) cell->Play(cell->GetPlayerUrl());
  cell->ShowWindow(true, false);
  if (cell->IsPlaying() && cell->GetOverlay() && ::IsWindow(cell->GetOverlay()->GetHWND())) {
    cell->GetOverlay()->ShowWindow(::IsWindowVisible(cell->GetHWND()) != FALSE, false);
  }
}

void CMonitorGroupPlayerWnd::ShowCpuAndTime() {
  CControlUI* load = m_PaintManager.FindControl(L"lb_cpu_utilization");
  CControlUI* time = m_PaintManager.FindControl(L"CurrentTime");
  if (!load || !time) return;
  app::CpuSample now;
  if (app::TakeCpuSample(&now)) {
    m_load = app::ProcessorLoad(m_cpu, now, m_load);
    m_cpu = now;
  }
  load->SetText((std::to_wstring(m_load) + L"%").c_str());
  static_cast<CLabelUI*>(load)->SetTextColor(m_load < kLoadAlarm ? 0xFFFFFFFF : 0xFFFF0000);
  time->SetText(app::FormatNowChinese().c_str());
}

void CMonitorGroupPlayerWnd::RetireStrip() {
  if (!m_strip) return;
  // The window goes now, so its pending steps go with it and the player leaves its loading
  // state; the object waits for its worker.
  if (::IsWindow(m_strip->GetHWND())) ::DestroyWindow(m_strip->GetHWND());
  m_retired.push_back(std::move(m_strip));
}

void CMonitorGroupPlayerWnd::DeleteFinishedStrips() {
  for (auto it = m_retired.begin(); it != m_retired.end();) {
    if (!::IsWindow((*it)->GetHWND()) && (*it)->LoaderIdle()) {
      it = m_retired.erase(it);
    } else {
      ++it;
    }
  }
}

void CMonitorGroupPlayerWnd::OnGroupChosen(CControlUI* combo) {
  if (m_loading) {
    ShowFeedbackToast(L"正在加载，请稍候再试...", monitor::tun::kToastSeconds);
    return;
  }
  StopCellsFrom(0);
  RetireStrip();
  m_loading = true;
  const std::string name = CommonTools::CStringToString(combo->GetText().str());
  for (const MonitorPlan& group : m_groups) {
    if (group.Name == name) {
      m_current = group;
      break;
    }
  }
  StartPatrol(m_current);
  DeleteFinishedStrips();
}

void CMonitorGroupPlayerWnd::OnPointerMoved() {
  POINT pt{};
  ::GetCursorPos(&pt);
  if (pt.x == m_lastCursor.x && pt.y == m_lastCursor.y) return;
  m_lastCursor = pt;
  if (m_strip && ::IsWindow(m_strip->GetHWND())) {
    ::KillTimer(m_hWnd, kTimerStrip);
    m_strip->ShowWindow(true, false);
    ::SetTimer(m_hWnd, kTimerStrip, monitor::tun::kGroupStripShowMs, nullptr);
  }
}

LRESULT CMonitorGroupPlayerWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_TIMER:
      if (wParam == kTimerClock) {
        ShowCpuAndTime();
        DeleteFinishedStrips();
        return 0;
      }
      if (wParam == kTimerStrip) {
        ::KillTimer(m_hWnd, kTimerStrip);
        if (m_strip && ::IsWindow(m_strip->GetHWND())) m_strip->ShowWindow(false, false);
        return 0;
      }
      break;
    case WM_MOUSEMOVE:
    case WM_PLAYER_MOUSEHOVER: {
      POINT pt{};
      ::GetCursorPos(&pt);
      if (pt.x == m_lastCursor.x && pt.y == m_lastCursor.y) return 0;
      OnPointerMoved();
      break;
    }
    case WM_PLAYER_DBLCLICK:
      // Only a vendor camera asks for the strip's full-screen player; any other cell reports
      // here that it entered (1) or left (0) its own full screen, which needs nothing more.
      if (lParam == 1 && IsVendorCell(reinterpret_cast<CSmartPlayerWndEx*>(wParam)) && m_strip &&
          ::IsWindow(m_strip->GetHWND())) {
        ::PostMessageW(m_strip->GetHWND(), WM_GROUP_PATROL_FULLSCREEN, wParam, 1);
      }
      return 0;
    case WM_PLAYER_RECT:
      // Nothing here draws a selection frame; the cell's rectangle text is freed.
      delete[] reinterpret_cast<wchar_t*>(lParam);
      return 0;
    case WM_PATROL_LOADING:
      m_loading = wParam == 1;
      return 0;
    case WM_PLAYER_STOPPED:
    case WM_PLAYER_LOADFAILED:
      // Nobody here follows which camera plays; the report's text is freed.
      TakeCameraIdText(lParam);
      return 0;
    default:
      break;
  }
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void CMonitorGroupPlayerWnd::Notify(TNotifyUI& msg) {
  const std::wstring name = msg.pSender ? msg.pSender->GetName().str() : std::wstring();
  if (msg.sType == DUI_MSGTYPE_CLICK && name == L"Btn_Close") {
    if (m_loading) {
      ShowFeedbackToast(L"正在加载，请加载完成后再进行退出...", monitor::tun::kToastSeconds);
      return;
    }
    StopCellsFrom(0);
    Close(2);
    return;
  }
  if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && name.compare(0, 3, L"op_") == 0 && name.size() > 3) {
    const wchar_t last = name.back();
    if (last >= L'0' && last <= L'9') SetSplit(last - L'0');
  } else if (msg.sType == DUI_MSGTYPE_ITEMSELECT && name == L"Comb_MonitorGroup") {
    OnGroupChosen(msg.pSender);
    return;
  }
  WindowImplBase::Notify(msg);
}
