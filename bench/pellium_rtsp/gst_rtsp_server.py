#!/usr/bin/python3
"""GStreamer side of the RTSP benchmark: GStreamer's RTSP server with one shared media
"bench" that plays the same fixture file in real time (demuxed as it plays, never
re-encoded), as the Pellium side does.

    gst_rtsp_server.py PORT FIXTURE"""
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402

Gst.init(None)
port, fixture = sys.argv[1], sys.argv[2]

LAUNCH = (
    "( filesrc location={f} ! tsdemux name=d "
    "d. ! queue ! h264parse ! identity sync=true ! "
    "rtph264pay name=pay0 pt=96 config-interval=-1 timestamp-offset=0 "
    "d. ! queue ! aacparse ! identity sync=true ! rtpmp4gpay name=pay1 pt=97 )"
).format(f=fixture)

server = GstRtspServer.RTSPServer()
server.set_service(port)
factory = GstRtspServer.RTSPMediaFactory()
factory.set_launch(LAUNCH)
factory.set_shared(True)
server.get_mount_points().add_factory("/bench", factory)
server.attach(None)
loop = GLib.MainLoop()
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, loop.quit)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 2, loop.quit)
loop.run()
