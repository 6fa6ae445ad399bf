#!/usr/bin/python3
"""GStreamer side of the RTSP benchmark: GStreamer's RTSP server with one shared media
"bench" that plays the same fixture file in real time (demuxed as it plays, never
re-encoded), as the Pellium side does. For every marked video frame its pacer releases
(see frame_mark.h) it prints "R <mark ms> <monotonic ns>", as the Pellium side does.

    gst_rtsp_server.py PORT FIXTURE"""
import sys
import time

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402

Gst.init(None)
port, fixture = sys.argv[1], sys.argv[2]

LAUNCH = (
    "( filesrc location={f} ! tsdemux name=d "
    "d. ! queue ! h264parse ! identity name=vsync sync=true ! "
    "rtph264pay name=pay0 pt=96 config-interval=-1 timestamp-offset=0 "
    "d. ! queue ! aacparse ! identity sync=true ! rtpmp4gpay name=pay1 pt=97 )"
).format(f=fixture)

UUID = bytes([0x8e, 0x1b, 0x52, 0x7a, 0x3c, 0x44, 0x4f, 0x0d, 0x9a, 0x61, 0x2e, 0xb7, 0x55, 0x10, 0xc3, 0x29])


def on_released(pad, info):
    # The frame leaves the pacer now: the same point as the Pellium side's hand-over.
    now = time.monotonic_ns()
    buf = info.get_buffer()
    head = buf.extract_dup(0, min(buf.get_size(), 4096))
    at = head.find(UUID)
    if at >= 0:
        try:
            print("R %d %d" % (int(head[at + 16:at + 32], 16), now), flush=True)
        except ValueError:
            pass
    return Gst.PadProbeReturn.OK


def on_configure(factory, media):
    pacer = media.get_element().get_by_name("vsync")
    pacer.get_static_pad("src").add_probe(Gst.PadProbeType.BUFFER, on_released)


server = GstRtspServer.RTSPServer()
server.set_service(port)
factory = GstRtspServer.RTSPMediaFactory()
factory.set_launch(LAUNCH)
factory.set_shared(True)
factory.connect("media-configure", on_configure)
server.get_mount_points().add_factory("/bench", factory)
server.attach(None)
loop = GLib.MainLoop()
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, loop.quit)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 2, loop.quit)
loop.run()
