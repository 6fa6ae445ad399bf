#include "live/address/PlayerAddresses.h"

#include <cctype>
#include <climits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "CommonTools/SerialQueue.h"
#include "CommonTools/StreamUrl.h"
#include "platform/win32/message.h"
#include "webapi/PlatformApi.h"

namespace {

// Stream-server type bits: a live server (1) offering the 480P (4) or the 1080P (8) stream.
constexpr int kServerLive = 1;
constexpr int kServer480P = 4;
constexpr int kServer1080P = 8;

// The number at the start of a text as the C library's atoi reads it (blanks, a sign, digits;
// 0 without digits), held to the range of int instead of overflowing on a long digit run.
int LeadingNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) break;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// The record of a camera in its area, every field filled.
PlayerUrl FullRecord(const AreaCameras& area, const AreaCamera& camera) {
  PlayerUrl url = PlayerUrlFromCamera(camera, area.AreaID);
  url.url[kAreaName] = area.AreaName;
  url.url[kAreaLabel] = area.AreaName;
  url.url[kAreaId] = std::to_string(area.AreaID);
  url.url[kCameraId] = camera.ID;
  url.url[kCameraIp] = camera.IP;
  url.Floor = camera.floor;
  url.Port = camera.Port;
  url.Account = camera.Account;
  url.Pwd = camera.Pwd;
  url.Brand = camera.Brand;
  url.IsDevice = false;
  return url;
}

// The first camera of that id, with its area, among the areas `wanted` accepts.
template <class Wanted>
bool FindCamera(const std::list<AreaCameras>& areas, const std::string& cameraId, Wanted wanted,
                const AreaCameras** area, const AreaCamera** camera) {
  for (const AreaCameras& a : areas) {
    if (!wanted(a)) continue;
    for (const AreaCamera& c : a.Cameras) {
      if (c.ID == cameraId) {
        *area = &a;
        *camera = &c;
        return true;
      }
    }
  }
  return false;
}

}  // namespace

PlayerUrl PlayerUrlFromCamera(const AreaCamera& camera, int areaId) {
  PlayerUrl url;
  url.url[kCameraName] = camera.Name;
  CommonTools::RtspUrlParams rtsp;
  rtsp.ip = camera.IP;
  rtsp.brand = static_cast<unsigned char>(camera.Brand);
  rtsp.account = camera.Account;
  rtsp.password = camera.Pwd;
  rtsp.stream = 2;
  url.url[kRtspSub] = CommonTools::BuildRtspUrl(rtsp);
  rtsp.stream = 1;
  url.url[kRtspMain] = CommonTools::BuildRtspUrl(rtsp);
  const int cameraNumber = LeadingNumber(camera.ID);
  for (const CameraServer& server : camera.Servers) {
    CommonTools::RtmpSource source{server.IP, areaId, cameraNumber, 0};
    if ((server.Type & kServerLive) && (server.Type & kServer480P)) {
      url.url[kRtmpLow] = CommonTools::BuildRtmpUrl(source, server.Port);
    }
    if ((server.Type & kServerLive) && (server.Type & kServer1080P)) {
      source.selector = 1;
      url.url[kRtmpHigh] = CommonTools::BuildRtmpUrl(source, server.Port);
    }
  }
  return url;
}

PlayerUrl PlayerUrlFromCameraId(const std::list<AreaCameras>& areas, const std::string& cameraId) {
  const AreaCameras* area = nullptr;
  const AreaCamera* camera = nullptr;
  if (!FindCamera(areas, cameraId, [](const AreaCameras&) { return true; }, &area, &camera)) return {};
  return FullRecord(*area, *camera);
}

PlayerUrl PlayerUrlFromAreaCamera(const std::list<AreaCameras>& areas, int cameraNumber, int areaId) {
  const AreaCameras* area = nullptr;
  const AreaCamera* camera = nullptr;
  if (!FindCamera(areas, std::to_string(cameraNumber), [areaId](const AreaCameras& a) { return a.AreaID == areaId; },
                  &area, &camera)) {
    return {};
  }
  return FullRecord(*area, *camera);
}

bool VendorPlayerUrl(const std::list<AreaCameras>& areas, const std::string& cameraId, PlayerUrl* out) {
  const AreaCameras* area = nullptr;
  const AreaCamera* camera = nullptr;
  if (!FindCamera(areas, cameraId, [](const AreaCameras&) { return true; }, &area, &camera)) return false;
  PlayerUrl url = FullRecord(*area, *camera);
  for (int i = kRtspMain; i <= kRtmpLow; ++i) url.url[i].clear();
  url.IsDevice = true;
  *out = std::move(url);
  return true;
}

PlayerUrl PlayerUrlFromCameraId(const std::string& cameraId) {
  return PlayerUrlFromCameraId(CPlatformApi().GetAllCameras(), cameraId);
}

namespace {

// Jobs still queued at the program's end are dropped: their windows are gone.
CommonTools::SerialQueue& CameraReads() {
  static CommonTools::SerialQueue queue(false);
  return queue;
}

struct ListAsk {
  HWND window;
  std::function<void(const std::list<AreaCameras>&)> done;
};

// The lists asked for and not yet read, taken all at once by the next read.
std::mutex g_listAsksMutex;
std::vector<ListAsk> g_listAsks;

}  // namespace

void ReadOffWindow(HWND window, std::function<void()> read, std::function<void()> done) {
  const bool posted = CameraReads().Post([window, read = std::move(read), done]() mutable {
    read();
    win32::PostTask(window, std::move(done));
  });
  // Without a worker nothing was read: `done` finds what it captured as it was.
  if (!posted) win32::PostTask(window, std::move(done));
}

void ReadCameraListFor(HWND window, std::function<void(const std::list<AreaCameras>&)> done) {
  {
    std::lock_guard<std::mutex> lock(g_listAsksMutex);
    g_listAsks.push_back(ListAsk{window, std::move(done)});
  }
  auto serve = [](const std::vector<ListAsk>& asks, std::shared_ptr<const std::list<AreaCameras>> areas) {
    for (const ListAsk& ask : asks) {
      auto done = ask.done;
      win32::PostTask(ask.window, [done, areas] { done(*areas); });
    }
  };
  const bool posted = CameraReads().Post([serve] {
    std::vector<ListAsk> asks;
    {
      std::lock_guard<std::mutex> lock(g_listAsksMutex);
      asks.swap(g_listAsks);
    }
    if (asks.empty()) return;  // an earlier read served them
    serve(asks, std::make_shared<const std::list<AreaCameras>>(CPlatformApi().GetAllCameras()));
  });
  if (!posted) {
    std::vector<ListAsk> asks;
    {
      std::lock_guard<std::mutex> lock(g_listAsksMutex);
      asks.swap(g_listAsks);
    }
    serve(asks, std::make_shared<const std::list<AreaCameras>>());
  }
}
