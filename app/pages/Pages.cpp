#include "app/pages/Pages.h"

namespace {

void PlaceAt(HWND hwnd, const RECT& page, int heightCut) {
  ::MoveWindow(hwnd, page.left, page.top, page.right - page.left, page.bottom - page.top - heightCut, TRUE);
}

}  // namespace

CLoadingCameraWnd::CLoadingCameraWnd() = default;

void CLoadingCameraWnd::InitWindow() {
  PlaceAt(m_hWnd, m_rcPage, 25);
  if (auto* name = m_PaintManager.FindControl(L"page_name")) name->SetText(PageName().c_str());
}

void CLoadingCameraWnd::ShowPage(bool show) { ShowWindow(show, false); }

void CLoadingCameraWnd::SetCpuAndTime(const std::wstring& cpu, const std::wstring& time) {
  cpu_ = cpu;
  time_ = time;
  if (auto* load = m_PaintManager.FindControl(L"lb_cpu_utilization")) load->SetText((L"CPU " + cpu + L"%").c_str());
  if (auto* clock = m_PaintManager.FindControl(L"CurrentTime")) clock->SetText(time.c_str());
}

void CLoadingMonitorCameraWnd::ReloadMonitorGroups() {}

void CLoadingMonitorCameraWnd::SetAreaCameras(std::list<AreaCameras> areas) {
  m_areas = std::move(areas);
  TreeReloadFlag = true;
}

void CLoadingMonitorCameraWnd::ReloadAll() {}

void CLoadingReplayCameraWnd::LoadWithLoadingGif() {}

MainWindowPages& CurrentMainWindowPages() {
  static MainWindowPages pages;
  return pages;
}
