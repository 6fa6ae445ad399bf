// The camera-switch strip: while one camera shows full screen (a wall cell in its own full
// screen, or the full-screen vendor player), thumbnails of the cameras playing on the wall;
// choosing one switches the full-screen view to it, leaving full screen goes back to the
// camera it began with. The cameras it offers and the record of a camera chosen are read off the
// window's thread: the strip fills when the cameras' records come, and a choice switches when
// the camera list comes; an answer for a full screen that ended or for an earlier choice is
// dropped.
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
    m_offered.clear();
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
  // A read is under way: the cameras offered for the full screen begun, or a choice's record.
  bool Reading() const { return m_enterPending || m_choicePending; }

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
  // The cameras offered as last read (none before the first read came).
  const std::vector<Offered>& OfferedCameras() const { return m_offered; }
  // A full screen began: the offered cameras are read on the worker and the strip fills, shows
  // and selects the full screen's camera when they come.
  void ReadOffered(WPARAM w);
  void OnOfferedRead(unsigned ask, WPARAM w, std::vector<Offered> offered);
  // The chosen camera's record came: the view switches to it.
  void SwitchTo(const PlayerUrl& url);

  std::set<std::string> m_cameras;
  std::vector<Offered> m_offered;
  // Each full screen's read and each choice's read has its number; an answer whose number is
  // not the last one is stale.
  unsigned m_offerAsk = 0;
  unsigned m_choiceAsk = 0;
  bool m_enterPending = false;  // the full screen begun waits for the offered cameras
  bool m_choicePending = false;
  std::map<std::string, int> m_thumbnailIndex;
  std::string m_current;
  CPanTiltCameraWnd* m_ptz = nullptr;
};
