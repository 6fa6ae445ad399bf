// RTMP session kind of the stream server: players connect to the application "live",
// create streams and play registered live streams. The session reads and answers on the
// server thread without ever waiting for the peer; frames reach the player from a private
// distributor through the session's connection queue.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "camera/stream/runtime/tunables.h"
#include "camera/stream/rtmp/chunk.h"
#include "camera/stream/server/core.h"
#include "camera/stream/server/held_audio.h"
#include "camera/stream/server/livestream.h"
#include "camera/stream/server/rtmp_media.h"

namespace pellium {

// A viewer that sends a stream as RTMP messages (a player's session, or a push).
struct avms_rtmp_viewer {
  avms_viewer v;
  std::shared_ptr<avms_conn> conn;
  avms_rtmp_media media;
  avms_session* session = nullptr;  // whose flags a failed send marks
  bool push = false;
  std::atomic<bool> attached{false};
  // A player's audio messages that wait to leave with its next video message.
  avms_held_audio held_audio{tun::kRtmpHeldAudio, tun::kRtmpHeldAudioMs};
};

// Prepares the viewer (frame and detach callbacks) around its connection.
void avms_rtmp_viewer_init(avms_rtmp_viewer* rv, std::shared_ptr<avms_conn> conn, avms_session* session, bool push);

// One message as chunks on the connection (queued, never waited for).
int avms_rtmp_send(avms_conn* conn, uint32_t chunk_size, uint32_t csid, uint8_t type, uint32_t stream_id,
                   uint32_t timestamp, const std::string& body);

// Registers the RTMP kind with the server core (also done when the library loads).
void avms_rtmp_register();
bool avms_rtmp_session_setup(avms_session* s);

}  // namespace pellium
