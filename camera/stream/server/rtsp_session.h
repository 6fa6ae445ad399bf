// The RTSP session kind of the stream server: one connection that asks with RTSP/1.0 for
// a live stream or a recording, sets its tracks up for RTP over UDP or interleaved on the
// connection, and plays, pauses and tears them down.
//
// Requests are read and answered on the server thread. Media leave from the stream's
// distributor thread (live) or from the session's reader thread (recordings) through the
// connection's output queue, which keeps every reply and every packet whole.
#pragma once

namespace pellium {

// Serves RTSP connections from now on (the library also does this when it is loaded).
void avms_rtsp_register();

}  // namespace pellium
