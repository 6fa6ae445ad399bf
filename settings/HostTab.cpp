// The recording-host tab of the settings page.
#include "hosts/windows/AddHaiKangServerHostDlg.h"
#include "settings/PageSystemSetting.h"

void CPageSystemSetting::AddRecordingHost() {
  if (RefuseWhileRecordedVideoPlays(L"请先停止所有录像后再添加！")) return;
  // A saved host comes back as WM_SERVERHOST_SAVED.
  CAddHaiKangServerHostDlg dialog;
  if (!dialog.Create(m_hWnd, L"添加海康服务器", 0, 0)) return;
  dialog.CenterWindow();
  dialog.ShowModal();
}
