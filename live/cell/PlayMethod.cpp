/*
 * Turns a camera id into an order for one cell: the camera's record is looked up in a camera list
 * and handed to the cell as a vendor play or as a stream. The methods that play or switch pass
 * CheckTarget first, because SwitchTo and the cell calls use the pointer unchecked. SwitchTo then
 * picks a switch or a fresh start from the cell's state, while PatrolPlay and SwitchCamera call
 * the cell directly. Nothing is kept between calls, so PlayWhenRead's callback can work with a
 * temporary object.
 */
#include "live/cell/PlayMethod.h"

#include "CommonTools/Camera.h"
#include "CommonTools/LogHelper.h"
#include "CommonTools/PlaySettings.h"
#include "CommonTools/Text.h"
#include "live/address/PlayerAddresses.h"
#include "live/cell/SmartPlayerWndEx.h"
#include "webapi/PlatformApi.h"

namespace {

constexpr int kLogError = 2;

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

PlayerUrl CSmartPlayerPlayMethod::MakeUrl(const std::string& cameraId) {
  return RecordToPlay(CPlatformApi().GetAllCameras(), cameraId, std::string());
}

PlayerUrl CSmartPlayerPlayMethod::RecordToPlay(const std::list<AreaCameras>& areas, const std::string& cameraId,
                                               const std::string& knownName) {
  PlayerUrl url = PlayerUrlFromCameraId(areas, cameraId);
  // One address of the four is enough to return the record as it is; which one is played is chosen
  // later by the cell.
  if (!url.url[kRtspMain].empty() || !url.url[kRtspSub].empty() || !url.url[kRtmpHigh].empty() ||
      !url.url[kRtmpLow].empty()) {
    return url;
  }
  std::string why;
  // An empty id in the record means the lookup did not find the camera, so the id and name are
  // filled in before the log line below uses the name.
  if (url.url[kCameraId].empty()) {
    url.url[kCameraId] = cameraId;
    url.url[kCameraName] = knownName;
    why = "平台的摄像头列表中没有这个摄像头";
  } else {
    why = "品牌" + std::to_string(url.Brand) + "没有RTSP地址，也没有直播服务器给出RTMP地址";
  }
  CommonTools::log_helper::write(kLogError, "摄像头" + url.url[kCameraName] + "(ID:" + cameraId + ")没有播放地址：" + why);
  return url;
}

bool CSmartPlayerPlayMethod::Play(std::string cameraId, CSmartPlayerWndEx* cell) {
  if (!CheckTarget(cameraId, cell)) return false;
  if (CommonTools::PlaysCamerasByStream()) return SwitchUrl(cameraId, cell);
  // One camera list serves both roads of this play.
  return Play(CPlatformApi().GetAllCameras(), cameraId, cell);
}

bool CSmartPlayerPlayMethod::PlayWhenRead(const std::string& cameraId, CSmartPlayerWndEx* cell) {
  if (!CheckTarget(cameraId, cell)) return false;
  // The order number is taken before the read starts. If it is 7 and a stop then raises the cell's
  // count to 8, RecordCame(7) returns false and the list is dropped.
  const unsigned order = cell->AwaitRecord(cameraId);
  ReadCameraListFor(cell->GetHWND(), [cameraId, cell, order](const std::list<AreaCameras>& areas) {
    if (cell->RecordCame(order)) CSmartPlayerPlayMethod().Play(areas, cameraId, cell);
  });
  return true;
}

bool CSmartPlayerPlayMethod::Play(const std::list<AreaCameras>& areas, const std::string& cameraId,
                                  CSmartPlayerWndEx* cell, const std::string& knownName) {
  if (!CheckTarget(cameraId, cell)) return false;
  if (CommonTools::PlaysCamerasByStream()) return SwitchTo(RecordToPlay(areas, cameraId, knownName), cell);
  PlayerUrl url;
  // A vendor record of another brand is not played here; it falls through to the stream road,
  // which looks the camera up again in the same list.
  if (VendorPlayerUrl(areas, cameraId, &url) && (url.Brand == CommonTools::kBrandHikvision || url.Brand == CommonTools::kBrandDahua)) {
    return cell->PlayDevice(std::move(url));
  }
  return SwitchTo(RecordToPlay(areas, cameraId, knownName), cell);
}

void CSmartPlayerPlayMethod::Stop(CSmartPlayerWndEx* cell) {
  if (cell) cell->Stop(true);
}

bool CSmartPlayerPlayMethod::SwitchUrl(std::string cameraId, CSmartPlayerWndEx* cell) {
  if (!CheckTarget(cameraId, cell)) return false;
  return SwitchTo(MakeUrl(cameraId), cell);
}

bool CSmartPlayerPlayMethod::SwitchTo(const PlayerUrl& url, CSmartPlayerWndEx* cell) {
  // IsPlaying releases the cell's lock before it returns, so SwitchUrl and Play can take it again.
  // A cell that is still loading counts as playing and is switched.
  return cell->IsPlaying() ? cell->SwitchUrl(url, true) : cell->Play(url);
}

bool CSmartPlayerPlayMethod::PatrolPlay(std::string cameraId, CSmartPlayerWndEx* cell) {
  if (!CheckTarget(cameraId, cell)) return false;
  // Sampled before MakeUrl waits for the platform, so the branch below follows the cell's state
  // from before the read.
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
