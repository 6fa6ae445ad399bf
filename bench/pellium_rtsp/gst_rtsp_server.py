#!/usr/bin/python3
"""GStreamer side of the RTSP benchmark: GStreamer's RTSP server with one shared media
"bench" that plays the same fixture file in real time (demuxed as it plays, never
re-encoded), as the Pellium side does.

    gst_rtsp_server.py PORT FIXTURE BASE_FILE

BASE_FILE receives the CLOCK_MONOTONIC time in ns at which a video frame of RTP timestamp
0 left the payloader, which the client needs for latencies. It is measured on SIGUSR1,
once every viewer plays (the server moves its RTP timestamps when clients join a shared
media), on a few hundred packets; then the probe goes again."""
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402

Gst.init(None)
port, fixture, base_file = sys.argv[1], sys.argv[2], sys.argv[3]

LAUNCH = (
    "( filesrc location={f} ! tsdemux name=d "
    "d. ! queue ! h264parse ! identity sync=true ! "
    "rtph264pay name=pay0 pt=96 config-interval=-1 timestamp-offset=0 "
    "d. ! queue ! aacparse ! identity sync=true ! rtpmp4gpay name=pay1 pt=97 )"
).format(f=fixture)

samples = []
payloaders = []


def on_packet(pad, info):
    # Fragments of one frame come as a buffer list: its first packet stands for them.
    if info.type & Gst.PadProbeType.BUFFER_LIST:
        lst = info.get_buffer_list()
        buf = lst.get(0) if lst.length() > 0 else None
    else:
        buf = info.get_buffer()
    if buf is None:
        return Gst.PadProbeReturn.OK
    ok, data = buf.map(Gst.MapFlags.READ)
    if ok:
        ts = int.from_bytes(data.data[4:8], "big")
        buf.unmap(data)
        samples.append(GLib.get_monotonic_time() * 1000 - ts * 1000000000 // 90000)
    if len(samples) < 150:
        return Gst.PadProbeReturn.OK
    with open(base_file, "w") as out:
        out.write("%d\n" % min(samples))
    return Gst.PadProbeReturn.REMOVE


def on_configure(factory, media):
    payloaders.append(media.get_element().get_by_name("pay0"))


def measure():
    del samples[:]
    for pay in payloaders:
        pay.get_static_pad("src").add_probe(Gst.PadProbeType.BUFFER | Gst.PadProbeType.BUFFER_LIST, on_packet)
    return True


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
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 10, measure)  # SIGUSR1
loop.run()
