/*
 * Steers one camera by named commands, each sent with the address and account again, as the
 * library keeps no connection for them here. A start notes the name of its stop in m_pendingStop,
 * the matching stop clears it, and the destructor sends what is left before the libraries go. The
 * object locks nothing, so its calls must follow one another, as on the panel's queue.
 */
#include "live/ptz/KqPtzCamera.h"

#include <atomic>

#include "camera/net/quorvane.h"
#include "camera/param/dovetta.h"

namespace {

std::atomic<uint16_t> g_port{CKqPtzCamera::kDefaultPort};

}  // namespace

// 0 brings the default port back. A session copies the port when it is built, so existing ones
// keep theirs.
void CKqPtzCamera::SetPortForTesting(uint16_t port) { g_port = port ? port : static_cast<uint16_t>(kDefaultPort); }

CKqPtzCamera::CKqPtzCamera(std::string host, std::string user, std::string password, std::string streamName)
    : m_host(std::move(host)),
      m_port(g_port.load()),
      m_user(std::move(user)),
      m_password(std::move(password)),
      m_streamName(std::move(streamName)) {
  KqNSDK_Init(0);
  libkqavparam_init();
  Send("af_mode", 2);
}

CKqPtzCamera::~CKqPtzCamera() {
  if (!m_pendingStop.empty()) Send(m_pendingStop.c_str(), 0);
  KqNSDK_Cleanup();
  libkqavparam_cleanup();
}

int CKqPtzCamera::Login() {
  return KqNSDK_LiveSingle(&m_stream, m_host.c_str(), m_port, m_channel, m_user.c_str(), m_password.c_str(), nullptr,
                           m_streamName.c_str(), kTimeoutMs);
}

int CKqPtzCamera::Send(const char* command, int value) {
  return KqNSDK_PtzControl(m_host.c_str(), m_port, m_user.c_str(), m_password.c_str(), nullptr, kTimeoutMs, m_channel,
                           command, static_cast<uint8_t>(value), nullptr);
}

// The stop is noted before the start is sent: a start that reached the camera but timed out here
// still gets its stop at the end.
int CKqPtzCamera::Start(const char* command, const char* stop, int value) {
  m_pendingStop = stop;
  return Send(command, value);
}

// Clears only its own entry: a late "left_stop" after "up_start" leaves "up_stop" pending. The
// command is sent either way.
int CKqPtzCamera::StopMove(const char* command) {
  if (m_pendingStop == command) m_pendingStop.clear();
  return Send(command, 0);
}

int CKqPtzCamera::UpStart() { return Start("up_start", "up_stop", kPanTiltSpeed); }
int CKqPtzCamera::DownStart() { return Start("down_start", "down_stop", kPanTiltSpeed); }
int CKqPtzCamera::LeftStart() { return Start("left_start", "left_stop", kPanTiltSpeed); }
int CKqPtzCamera::RightStart() { return Start("right_start", "right_stop", kPanTiltSpeed); }
int CKqPtzCamera::ZoomAddStart() { return Start("zoomadd_start", "zoomadd_stop", kZoomSpeed); }
int CKqPtzCamera::ZoomDecStart() { return Start("zoomdec_start", "zoomdec_stop", kZoomSpeed); }
int CKqPtzCamera::UpStop() { return StopMove("up_stop"); }
int CKqPtzCamera::DownStop() { return StopMove("down_stop"); }
int CKqPtzCamera::LeftStop() { return StopMove("left_stop"); }
int CKqPtzCamera::RightStop() { return StopMove("right_stop"); }
int CKqPtzCamera::ZoomAddStop() { return StopMove("zoomadd_stop"); }
int CKqPtzCamera::ZoomDecStop() { return StopMove("zoomdec_stop"); }
int CKqPtzCamera::PresetCall() { return Send("preset_call", 0); }
