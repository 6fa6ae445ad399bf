#include "app/pages/Pages.h"

void CLoadingReplayCameraWnd::InitWindow() {
  CLoadingCameraWnd::InitWindow();
  if (auto* name = m_PaintManager.FindControl(L"page_name")) name->SetText(L"录像回放");
  downloads_.CreateList(m_hWnd);
}

void CLoadingReplayCameraWnd::SetCpuAndTime(const std::wstring& cpu, const std::wstring& time) {
  cpu_ = cpu;
  time_ = time;
  if (auto* load = m_PaintManager.FindControl(L"lb_cpu_utilization")) load->SetText((L"CPU " + cpu + L"%").c_str());
  if (auto* clock = m_PaintManager.FindControl(L"CurrentTime")) clock->SetText(time.c_str());
}

void CLoadingReplayCameraWnd::LoadWithLoadingGif() {}

MainWindowPages& CurrentMainWindowPages() {
  static MainWindowPages pages;
  return pages;
}
