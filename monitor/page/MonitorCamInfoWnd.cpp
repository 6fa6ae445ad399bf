/*
 * Fills and fades the popup with one camera's details. Creation looks up the labels in the skin
 * and makes the window translucent; after that the setters write the texts through one shared
 * helper, so they have an effect only once the window exists.
 */
#include "monitor/page/MonitorCamInfoWnd.h"

#include "platform/win32/input.h"
#include "platform/win32/window.h"

using namespace DuiLib;

// m_mode is read here and not again, so it must be set before the window is created.
void CMonitorCamInfoWnd::InitWindow() {
  auto label = [this](const wchar_t* name) { return static_cast<CLabelUI*>(m_PaintManager.FindControl(name)); };
  m_pName = label(L"lab_CamName");
  m_pIP = label(L"lab_CamIP");
  m_pArea = label(L"lab_CamArea");
  m_pFloor = label(L"lab_Camfloor");
  m_pBrand = label(L"lab_CamBrand");
  m_pVideoTime = label(L"lab_CamVideoTime");
  if (m_pBrand && m_pVideoTime) {
    m_pBrand->SetVisible(m_mode == 1);
    m_pVideoTime->SetVisible(m_mode != 1);
  }
  ::SetWindowLongW(m_hWnd, GWL_EXSTYLE, ::GetWindowLongW(m_hWnd, GWL_EXSTYLE) | WS_EX_LAYERED);
  ::SetLayeredWindowAttributes(m_hWnd, 0, kAlpha, LWA_ALPHA);
}

// A label the skin lacks is null and is skipped. The tooltip repeats the whole text, which helps
// where the label is too narrow for it.
void CMonitorCamInfoWnd::Fill(CLabelUI* label, const wchar_t* prefix, const std::wstring& text) {
  if (!label) return;
  const std::wstring shown = prefix + text;
  label->SetText(shown.c_str());
  label->SetToolTip(shown.c_str());
}

void CMonitorCamInfoWnd::SetCamName(const std::wstring& text) { Fill(m_pName, L"名称: ", text); }
void CMonitorCamInfoWnd::SetCamIP(const std::wstring& text) { Fill(m_pIP, L"IP: ", text); }
void CMonitorCamInfoWnd::SetCamArea(const std::wstring& text) { Fill(m_pArea, L"位置: ", text); }
void CMonitorCamInfoWnd::SetCamFloor(const std::wstring& text) { Fill(m_pFloor, L"楼层: ", text); }
void CMonitorCamInfoWnd::SetCamBrand(const std::wstring& text) { Fill(m_pBrand, L"品牌: ", text); }

LRESULT CMonitorCamInfoWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_MOUSEMOVE) {
    // The leave report comes only while asked for.
    TRACKMOUSEEVENT tme;
    tme.dwFlags = TME_LEAVE;
    tme.hwndTrack = m_hWnd;
    tme.dwHoverTime = 0;
    ::TrackMouseEvent(&tme);
  } else if (uMsg == WM_MOUSELEAVE) {
    // Leaving hides the window but keeps it, so the page's next hover can show the same one again.
    ShowWindow(false, false);
  }
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}
