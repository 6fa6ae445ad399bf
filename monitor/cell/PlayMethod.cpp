#include "monitor/cell/PlayMethod.h"

#include "CommonTools/LogHelper.h"
#include "CommonTools/PlaySettings.h"
#include "CommonTools/Text.h"
#include "monitor/address/PlayerAddresses.h"
#include "monitor/cell/SmartPlayerWndEx.h"
#include "webapi/PlatformApi.h"

namespace {

constexpr int kLogError = 2;
constexpr int kBrandDahua = 1;
constexpr int kBrandHik = 2;

}  // namespace

bool CSmartPlayerPlayMethod::CheckTarget(const std::string& cameraId, CSmartPlayerWndEx* cell) {
  if (cameraId == "0") {
    CommonTools::log_helper::write(kLogError, "播放失败，csmartPlayerMethod Play失败，摄像头ID为0");
    return false;
  }
  if (!cell) {
    CommonTools::log_helper::write(kLogError, "播放失败，csmartPlayerMethod Play失败，smartPlayer为空");
    return false;
  }
  return true;
}

PlayerUrl CSmartPlayerPlayMethod::MakeUrl(const std::string& cameraId) { return PlayerUrlFromCameraId(cameraId); }

bool CSmartPlayerPlayMethod::Play(std::string cameraId, CSmartPlayerWndEx* cell) {
  if (!CheckTarget(cameraId, cell)) return false;
  if (CommonTools::PlaysCamerasByStream()) return SwitchUrl(cameraId, cell);
  // One camera list serves both roads of this play.
  return Play(CPlatformApi().GetAllCameras(), cameraId, cell);
}

bool CSmartPlayerPlayMethod::Play(const std::list<AreaCameras>& areas, const std::string& cameraId,
                                  CSmartPlayerWndEx* cell) {
  if (!CheckTarget(cameraId, cell)) return false;
  if (CommonTools::PlaysCamerasByStream()) return SwitchTo(PlayerUrlFromCameraId(areas, cameraId), cell);
  PlayerUrl url;
  if (VendorPlayerUrl(areas, cameraId, &url) && (url.Brand == kBrandHik || url.Brand == kBrandDahua)) {
    return cell->PlayDevice(std::move(url));
  }
  return SwitchTo(PlayerUrlFromCameraId(areas, cameraId), cell);
}

void CSmartPlayerPlayMethod::Stop(CSmartPlayerWndEx* cell) {
  if (cell) cell->Stop(true);
}

bool CSmartPlayerPlayMethod::SwitchUrl(std::string cameraId, CSmartPlayerWndEx* cell) {
  if (!CheckTarget(cameraId, cell)) return false;
  return SwitchTo(MakeUrl(cameraId), cell);
}

bool CSmartPlayerPlayMethod::SwitchTo(const PlayerUrl& url, CSmartPlayerWndEx* cell) {
  return cell->IsPlaying() ? cell->SwitchUrl(url, true) : cell->Play(url);
}

bool CSmartPlayerPlayMethod::PatrolPlay(std::string cameraId, CSmartPlayerWndEx* cell) {
  if (!CheckTarget(cameraId, cell)) return false;
  const bool playing = cell->IsPlaying();
  const PlayerUrl url = MakeUrl(cameraId);
  if (!playing) return cell->DistantPlay(url, CommonTools::StringToCString(cameraId));
  return cell->SwitchCamera(url);
}

bool CSmartPlayerPlayMethod::SwitchCamera(std::string cameraId, CSmartPlayerWndEx* cell) {
  if (!CheckTarget(cameraId, cell)) return false;
  const PlayerUrl url = MakeUrl(cameraId);
  cell->IsPlaying();  // waits for a play or switch of the cell in progress on another thread
  return cell->SwitchCamera(url);
}
