#!/usr/bin/python3
"""RTSP/TCP fan-out: Pellium's RTSP server against GStreamer's RTSP server, one run.

Both serve the same fixture (1080p H.264 at 4 Mbit/s with a 1 s GOP, and AAC), demuxed as
it plays and paced in real time; the same client (pellium_rtsp_bench_client) opens N
viewers over interleaved TCP. Servers run on cores 0-1, the client on the others. For each
N it reports server CPU per viewer (the whole server process, and the cost each viewer
adds to a stream that already plays), memory (RSS, and PSS and USS, which count the pages
of shared libraries such as FFmpeg's by their share or not at all), time to the first key
frame (an IDR slice), frame latency (measured by the client the same way for both, see
rtsp_client.cpp), lost packets, video frames per viewer and second, server CPU per video
frame delivered to a viewer (a server that falls behind sends fewer frames: per frame
compares the two at any load), and the ratios Pellium / GStreamer (below 1: Pellium needs
less). The two servers take turns at every point.

    bench/pellium_rtsp/run.py BUILD_DIR [--viewers 1,10,50,100] [--seconds 15] [--out DIR]

BUILD_DIR is a Release build holding pellium_rtsp_bench_server and _client. GStreamer's
RTSP server (gstreamer1.0-rtsp, gir1.2-gst-rtsp-server-1.0, the good and bad plug-ins and
python3-gi) is installed with apt-get when it is missing."""
import argparse
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
GST_PACKAGES = ["gstreamer1.0-rtsp", "gir1.2-gst-rtsp-server-1.0", "gstreamer1.0-plugins-good",
                "gstreamer1.0-plugins-bad", "python3-gi"]
CLK = os.sysconf("SC_CLK_TCK")
PYTHON = "/usr/bin/python3"  # the system's, which has the GObject bindings


def ensure_gstreamer():
    probe = [PYTHON, "-c", "import gi; gi.require_version('GstRtspServer', '1.0');"
             "from gi.repository import GstRtspServer; from gi.repository import Gst; Gst.init(None);"
             "assert Gst.ElementFactory.find('tsdemux') and Gst.ElementFactory.find('rtph264pay')"]
    if subprocess.run(probe, capture_output=True).returncode == 0:
        return
    subprocess.run(["apt-get", "install", "-y", "-q"] + GST_PACKAGES, check=True,
                   env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


def make_fixture(path, seconds):
    if os.path.exists(path):
        return
    subprocess.run([
        "ffmpeg", "-v", "error", "-y",
        "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30",
        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
        "-t", str(seconds), "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
        "-b:v", "4M", "-maxrate", "4M", "-bufsize", "2M", "-g", "30", "-keyint_min", "30",
        "-sc_threshold", "0", "-x264-params", "repeat-headers=1:nal-hrd=cbr",
        "-c:a", "aac", "-b:a", "128k", "-f", "mpegts", path], check=True)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_port(port, proc, timeout=15):
    end = time.time() + timeout
    while time.time() < end:
        if proc.poll() is not None:
            raise RuntimeError("server ended early")
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
            return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError("server did not listen")


def cpu_ticks(pid):
    """utime + stime of the process and its threads."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def rss_kb(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def smaps_kb(pid):
    """PSS and USS (private clean + private dirty) of the process, in kB."""
    got = {}
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2 and parts[0].endswith(":"):
                got[parts[0][:-1]] = int(parts[1])
    return got.get("Pss", 0), got.get("Private_Clean", 0) + got.get("Private_Dirty", 0)


def one_point(kind, build, fixture, viewers, seconds, workdir):
    # Another process may take the free port before the server binds it: a fresh one then.
    for attempt in range(5):
        port = free_port()
        if kind == "pellium":
            cmd = [os.path.join(build, "bench/pellium_rtsp/pellium_rtsp_bench_server"), str(port), fixture]
        else:
            cmd = [PYTHON, os.path.join(HERE, "gst_rtsp_server.py"), str(port), fixture]
        server = subprocess.Popen(["taskset", "-c", "0,1"] + cmd, stdout=subprocess.DEVNULL,
                                  stderr=open(os.path.join(workdir, kind + ".log"), "a"))
        try:
            wait_port(port, server)
            break
        except RuntimeError:
            server.kill()
            server.wait()
            if attempt == 4:
                raise
    warm = None
    try:
        # One viewer plays from the start, so the stream runs steadily when the measured
        # viewers come (GStreamer starts a shared media with its first client).
        warm = subprocess.Popen(
            ["taskset", "-c", "2-%d" % (os.cpu_count() - 1),
             os.path.join(build, "bench/pellium_rtsp/pellium_rtsp_bench_client"),
             "rtsp://127.0.0.1:%d/bench" % port, "1", str(seconds + 20)],
            stdout=subprocess.DEVNULL)
        time.sleep(1)
        b0, w0 = time.time(), cpu_ticks(server.pid)
        time.sleep(3)
        idle_rate = (cpu_ticks(server.pid) - w0) / CLK / (time.time() - b0)
        client = subprocess.Popen(
            ["taskset", "-c", "2-%d" % (os.cpu_count() - 1),
             os.path.join(build, "bench/pellium_rtsp/pellium_rtsp_bench_client"),
             "rtsp://127.0.0.1:%d/bench" % port, str(viewers), str(seconds)],
            stdout=subprocess.PIPE, text=True)
        line = client.stdout.readline()  # "PLAYING": every viewer has its PLAY reply
        if line.strip() != "PLAYING":
            raise RuntimeError("client: " + line)
        t0, c0 = time.time(), cpu_ticks(server.pid)
        result = client.stdout.readline()
        t1, c1 = time.time(), cpu_ticks(server.pid)
        client.wait(timeout=30)
        r = json.loads(result)
        r["cpu_percent"] = 100.0 * (c1 - c0) / CLK / (t1 - t0)
        # Other work on the machine delays the client's reads as much as the server's writes.
        r["load_avg_1m"] = os.getloadavg()[0]
        rate = (c1 - c0) / CLK / (t1 - t0)
        r["cpu_ms_per_viewer_s"] = 1000.0 * rate / (viewers + 1)
        r["added_cpu_ms_per_viewer_s"] = 1000.0 * (rate - idle_rate) / viewers
        # A server that cannot keep up sends fewer frames and spends its CPU on fewer: the
        # cost of each video frame that reached a viewer compares the two at any load.
        delivered = r["video_fps_per_viewer"] * r["playing"]
        r["cpu_us_per_frame"] = 1e6 * rate / delivered if delivered > 0 else -1.0
        r["rss_mb"] = rss_kb(server.pid, "VmRSS") / 1024.0
        r["anon_rss_mb"] = rss_kb(server.pid, "RssAnon") / 1024.0  # without the shared libraries' pages
        r["peak_rss_mb"] = rss_kb(server.pid, "VmHWM") / 1024.0
        pss, uss = smaps_kb(server.pid)
        r["pss_mb"], r["uss_mb"] = pss / 1024.0, uss / 1024.0
        return r
    finally:
        if warm is not None:
            warm.kill()
            warm.wait()
        server.terminate()
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()


def ratio(a, b):
    return a / b if b and b > 0 and a is not None and a >= 0 else float("nan")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--viewers", default="1,10,50,100")
    ap.add_argument("--seconds", type=float, default=15)
    ap.add_argument("--out", default=None)
    args = ap.parse_args()
    ensure_gstreamer()
    workdir = args.out or tempfile.mkdtemp(prefix="rtsp-bench-")
    os.makedirs(workdir, exist_ok=True)
    fixture = os.path.join(workdir, "fixture-1080p-4M.ts")
    make_fixture(fixture, int(args.seconds) + 45)
    rows = []
    for n in [int(v) for v in args.viewers.split(",")]:
        p = one_point("pellium", args.build, fixture, n, args.seconds, workdir)
        g = one_point("gstreamer", args.build, fixture, n, args.seconds, workdir)
        rows.append((n, p, g))
        print(json.dumps({"viewers": n, "pellium": p, "gstreamer": g}), flush=True)
    print()
    print("CPU in ms of server CPU per viewer and second (whole process / added by one viewer);")
    print("RSS in MB (all/anonymous); first key frame after connecting, p50 in ms; latency p50/p99 in ms.")
    print("Memory: RSS, PSS and USS in MB per server; lost: packets missing at the viewers.")
    print("%8s | %-48s | %-48s | %s" % ("viewers", "Pellium", "GStreamer", "ratio Pellium/GStreamer"))
    print("%8s | %-48s | %-48s | %s" % ("", "cpu whole/added  rss all/anon  key  lat p50/p99",
                                        "cpu whole/added  rss all/anon  key  lat p50/p99",
                                        "cpu whole added  rss  anon  key  lat p50  p99"))
    for n, p, g in rows:
        def cell(r):
            return "%6.2f/%-6.2f %5.1f/%-5.1f %5.0f %6.1f/%-6.1f%s" % (
                r["cpu_ms_per_viewer_s"], r["added_cpu_ms_per_viewer_s"], r["rss_mb"], r["anon_rss_mb"],
                r["first_key_ms_p50"],
                r["latency_ms_p50"], r["latency_ms_p99"], "" if r["playing"] == n else " (%d playing)" % r["playing"])
        print("%8d | %-48s | %-48s | %5.2f %5.2f %5.2f %5.2f %5.2f %5.2f %5.2f" % (
            n, cell(p), cell(g), ratio(p["cpu_ms_per_viewer_s"], g["cpu_ms_per_viewer_s"]),
            ratio(p["added_cpu_ms_per_viewer_s"], g["added_cpu_ms_per_viewer_s"]),
            ratio(p["rss_mb"], g["rss_mb"]), ratio(p["anon_rss_mb"], g["anon_rss_mb"]),
            ratio(p["first_key_ms_p50"], g["first_key_ms_p50"]),
            ratio(p["latency_ms_p50"], g["latency_ms_p50"]), ratio(p["latency_ms_p99"], g["latency_ms_p99"])))
    print()
    print("Memory: RSS/PSS/USS in MB; lost packets; video frames per viewer and second; server CPU in us")
    print("per video frame delivered to a viewer, and its ratio Pellium / GStreamer; the machine's load")
    print("average (1 min) at the end of each measurement.")
    print("%8s | %-51s | %-51s | %s" % ("viewers", "Pellium rss/pss/uss  lost  fps  us/frame  load",
                                        "GStreamer rss/pss/uss  lost  fps  us/frame  load", "ratio us/frame"))
    for n, p, g in rows:
        def mem(r):
            return "%6.1f/%6.1f/%6.1f %8d %5.1f %7.2f %5.2f" % (
                r["rss_mb"], r["pss_mb"], r["uss_mb"], r["lost_packets"], r["video_fps_per_viewer"],
                r["cpu_us_per_frame"], r["load_avg_1m"])
        print("%8d | %-51s | %-51s | %5.2f" % (n, mem(p), mem(g), ratio(p["cpu_us_per_frame"], g["cpu_us_per_frame"])))
    if args.out is None:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
