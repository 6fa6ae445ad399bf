// The camera-switch strip: while one camera shows full screen (a wall cell in its own full
// screen, or the full-screen vendor player), thumbnails of the cameras playing on the wall;
// choosing one switches the full-screen view to it, leaving full screen goes back to the
// camera it began with.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "live/patrol/BottomSwitchCameraWnd.h"

class CPanTiltCameraWnd;

class CMonitorSwitchCameraWnd : public CBottomSwitchCameraWnd {
 public:
  CMonitorSwitchCameraWnd() = default;

  // The cameras offered, by id (set before the window is created).
  void SetCameraMap(std::set<std::string> cameras) {
    m_cameras = std::move(cameras);
    m_offeredRead = false;
  }

  // The wall's PTZ panel, told of every camera switched to (not owned).
  void SetPtzPanel(CPanTiltCameraWnd* panel) { m_ptz = panel; }

  int FillPage(int stripPage) override;
  int FindPageOf(const std::string& cameraId) override;
  void OnItemSelected(DuiLib::TNotifyUI& msg) override;
  void __ReceiveSwitchCamMsg(WPARAM w, bool entering) override;

  const std::string& CurrentCamera() const { return m_current; }
  // The camera ids of the thumbnails shown now, in their order.
  std::vector<std::string> ShownCameras();

 protected:
  void Notify(DuiLib::TNotifyUI& msg) override;

 private:
  // The cameras the strip offers, in id order: on the vendor road no 朔光 camera (the vendor
  // player cannot show one). Each with its name and area, read from the platform.
  struct Offered {
    std::string id;
    std::string name;
    int areaId = 0;
  };
  const std::vector<Offered>& OfferedCameras();

  std::set<std::string> m_cameras;
  std::vector<Offered> m_offered;
  bool m_offeredRead = false;
  std::map<std::string, int> m_thumbnailIndex;
  std::string m_current;
  CPanTiltCameraWnd* m_ptz = nullptr;
};
