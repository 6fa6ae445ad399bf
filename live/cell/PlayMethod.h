// Where a camera chosen on the monitoring page (tree, plan, group, patrol) enters the live
// video: the play method decides how it plays in a cell. With `CamPlayDecoderType` "2" every
// camera plays its streams through the stream player kit; otherwise Hikvision and Dahua cameras
// play through their SDKs and the others through the kit. PlayWhenRead, the road of the window's
// thread, has the camera list read on a worker; the other operations take a list the caller read
// or ask the platform for one on the calling thread.
#pragma once

#include <list>
#include <string>

#include "live/address/PlayerUrl.h"
#include "webapi/Records.h"

class CSmartPlayerWndEx;

class CPlayMethod {
 public:
  virtual ~CPlayMethod() = default;
  virtual bool Play(std::string cameraId, CSmartPlayerWndEx* cell) = 0;
  virtual void Stop(CSmartPlayerWndEx* cell) = 0;
};

class CSmartPlayerPlayMethod : public CPlayMethod {
 public:
  // Starts the camera in the cell (a playing cell switches to it in stream mode), with the
  // camera list read here: it waits for the platform, so the window's thread uses PlayWhenRead.
  // False without playing for the camera id "0" or no cell.
  bool Play(std::string cameraId, CSmartPlayerWndEx* cell) override;
  // The same with the camera list read off the window's thread: the cell shows the camera
  // loading at once and plays it when the list comes, unless a stop or a later order for the
  // cell came first (the answer is dropped then, as it is when the cell's window is gone).
  // False without reading for the camera id "0" or no cell.
  bool PlayWhenRead(const std::string& cameraId, CSmartPlayerWndEx* cell);
  // The same with a camera list the caller read already (a patrol reads one for a whole page).
  // `knownName` is the camera's name where the caller has one (a plan's or group's entry): a
  // camera the list lacks is shown under it.
  bool Play(const std::list<AreaCameras>& areas, const std::string& cameraId, CSmartPlayerWndEx* cell,
            const std::string& knownName = std::string());
  // Stops the cell and tells its parent.
  void Stop(CSmartPlayerWndEx* cell) override;
  // The camera's streams through the kit: a playing cell switches (its parent hears that the
  // camera it replaces stopped), an idle one plays.
  virtual bool SwitchUrl(std::string cameraId, CSmartPlayerWndEx* cell);
  // A patrol's camera: an idle cell plays it with the camera id as the patrol's information, a
  // playing one switches to it.
  virtual bool PatrolPlay(std::string cameraId, CSmartPlayerWndEx* cell);
  virtual bool SwitchCamera(std::string cameraId, CSmartPlayerWndEx* cell);

  // The camera's whole record from a fresh camera list.
  PlayerUrl MakeUrl(const std::string& cameraId);
  // The camera's record from that list. A record without any stream address is logged with
  // the reason; a camera the list lacks keeps its id and `knownName`, so that its cell names
  // the camera it could not play.
  static PlayerUrl RecordToPlay(const std::list<AreaCameras>& areas, const std::string& cameraId,
                                const std::string& knownName);
  // Every operation's guard: false (and an error line) for the camera id "0" or no cell.
  bool CheckTarget(const std::string& cameraId, CSmartPlayerWndEx* cell);

  // Which camera list a camera is looked up in: 1, the platform's.
  int CameraSource = 1;

 private:
  bool SwitchTo(const PlayerUrl& url, CSmartPlayerWndEx* cell);
};
