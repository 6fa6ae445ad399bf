// PlayCtrl's ports: one for the player behind each live view and playback.
#include <mutex>
#include <set>

#include "platform/sdk/hik/PlayM4.h"
#include "platform/sdk/hik/handles.h"

namespace hiksdk {

namespace {

struct Ports {
  std::mutex mu;
  std::set<LONG> open;
  LONG next = 0;
};

Ports& G() {
  static Ports* ports = new Ports();
  return *ports;
}

}  // namespace

LONG OpenPort() {
  std::lock_guard<std::mutex> lock(G().mu);
  const LONG port = G().next++;
  G().open.insert(port);
  return port;
}

void ClosePort(LONG port) {
  std::lock_guard<std::mutex> lock(G().mu);
  G().open.erase(port);
}

BOOL Capture(PlayerEntry& entry, const char* path, media::ImageFormat format) {
  if (!path || !*path) return Fail(NET_DVR_PARAMETER_ERROR);
  DWORD error = NET_DVR_NOERROR;
  entry.Use([&](media::Player& player) {
    int width = 0, height = 0;
    player.VideoSize(&width, &height);
    if (width <= 0) {
      error = NET_DVR_NO_PICTURE;
    } else if (!player.Snapshot(path, format)) {
      error = NET_DVR_CREATEFILE_ERROR;
    }
  });
  return error == NET_DVR_NOERROR ? Ok() : Fail(error);
}

}  // namespace hiksdk

using namespace hiksdk;

// The player draws nothing of its own over the picture (no rules, targets or motion marks come
// with the simulated streams), so every kind is hidden whatever is asked; the call checks the
// port and the kind.
PLAYM4_API BOOL PlayM4_RenderPrivateData(LONG nPort, int nIntelType, BOOL bTrue) {
  Trace trace("PlayM4_RenderPrivateData");
  trace.detail = "port=" + std::to_string(nPort) + " type=" + std::to_string(nIntelType) +
                 " on=" + std::to_string(bTrue ? 1 : 0);
  if (nIntelType < PLAYM4_RENDER_ANA_INTEL_DATA || nIntelType > PLAYM4_RENDER_ADD_POS) {
    return Fail(NET_DVR_PARAMETER_ERROR);
  }
  std::lock_guard<std::mutex> lock(G().mu);
  if (!G().open.count(nPort)) return Fail(NET_DVR_INVALID_HANDLE);
  return Ok();
}
