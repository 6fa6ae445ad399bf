#!/usr/bin/python3
"""RTSP/TCP fan-out: Pellium's RTSP server against GStreamer's RTSP server, one run.

Both serve the same fixture (1080p25 H.264 at 4 Mbit/s with a 1 s GOP, and AAC; every
video frame marked with its time, see frame_mark.h), demuxed as it plays and paced in
real time; the same client (pellium_rtsp_bench_client) opens N
viewers over interleaved TCP. Servers run on cores 0-1, the client on the others. For each
N it reports server CPU per viewer (the whole server process, and the cost each viewer
adds to a stream that already plays), memory (RSS, and PSS and USS, which count the pages
of shared libraries such as FFmpeg's by their share or not at all), time to the first key
frame (an IDR slice), frame latency from the source to the viewer (the moment the
server's pacer released the frame to the moment the viewer's read completed it, the same
way for both, see rtsp_client.cpp), lost packets, video frames per viewer and second, server CPU per video
frame delivered to a viewer (a server that falls behind sends fewer frames: per frame
compares the two at any load), and the ratios Pellium / GStreamer (below 1: Pellium needs
less). The two servers take turns at every point (A B, then B A in the next round), on
the same two processors; with several rounds every figure is the median of its rounds.
The load average is printed at the start and the end of each measurement.

    bench/pellium_rtsp/run.py BUILD_DIR [--viewers 1,10,50,100] [--seconds 15] [--rounds 3]
                              [--out DIR]

BUILD_DIR is a Release build holding pellium_rtsp_bench_server, _client and _fixture. GStreamer's
RTSP server (gstreamer1.0-rtsp, gir1.2-gst-rtsp-server-1.0, the good and bad plug-ins and
python3-gi) is installed with apt-get when it is missing."""
import argparse
import json
import os
import shutil
import signal
import socket
import statistics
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


def make_fixture(build, path, seconds):
    if os.path.exists(path):
        return
    plain = path + ".plain.ts"
    subprocess.run([
        "ffmpeg", "-v", "error", "-y",
        "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25",
        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
        "-t", str(seconds), "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
        "-b:v", "4M", "-maxrate", "4M", "-bufsize", "2M", "-g", "25", "-keyint_min", "25",
        "-sc_threshold", "0", "-x264-params", "repeat-headers=1:nal-hrd=cbr",
        "-c:a", "aac", "-b:a", "128k", "-f", "mpegts", plain], check=True)
    subprocess.run([os.path.join(build, "bench/pellium_rtsp/pellium_rtsp_bench_fixture"), plain, path],
                   check=True, stdout=subprocess.DEVNULL)
    os.unlink(plain)


def server_command(kind, build, port, fixture):
    if kind == "pellium":
        return [os.path.join(build, "bench/pellium_rtsp/pellium_rtsp_bench_server"), str(port), fixture]
    return [PYTHON, os.path.join(HERE, "gst_rtsp_server.py"), str(port), fixture]


def source_t0(path):
    """When the server's pacer released the fixture's time 0: the earliest release of a
    marked frame minus its mark. A pacer never releases a frame early, only late."""
    t0 = None
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3 and parts[0] == "R":
                t = int(parts[2]) - int(parts[1]) * 1000000
                t0 = t if t0 is None else min(t0, t)
    return t0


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
        releases = os.path.join(workdir, kind + ".releases")
        server = subprocess.Popen(["taskset", "-c", "0,1"] + server_command(kind, build, port, fixture),
                                  stdout=open(releases, "w"),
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
        load_start = open("/proc/loadavg").read().split()[0]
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
        r["load"] = "%s-%s" % (load_start, open("/proc/loadavg").read().split()[0])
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
        server.terminate()
        server.wait(timeout=10)
        t0 = source_t0(releases)
        if t0 is None:
            r["latency_ms_p50"] = r["latency_ms_p99"] = r["latency_ms_max"] = -1.0
        else:
            r["latency_ms_p50"] = (r["lag_ns_p50"] - t0) / 1e6
            r["latency_ms_p99"] = (r["lag_ns_p99"] - t0) / 1e6
            r["latency_ms_max"] = (r["lag_ns_max"] - t0) / 1e6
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
    ap.add_argument("--rounds", type=int, default=1)
    ap.add_argument("--out", default=None)
    args = ap.parse_args()
    ensure_gstreamer()
    workdir = args.out or tempfile.mkdtemp(prefix="rtsp-bench-")
    os.makedirs(workdir, exist_ok=True)
    fixture = os.path.join(workdir, "fixture-1080p25-4M.ts")
    make_fixture(args.build, fixture, int(args.seconds) + 60)
    print("load average at start: %s" % open("/proc/loadavg").read().strip())
    print("peer: taskset -c 0,1 %s" % " ".join(server_command("gstreamer", args.build, "PORT", fixture)))
    print("ours: taskset -c 0,1 %s" % " ".join(server_command("pellium", args.build, "PORT", fixture)))
    counts = [int(v) for v in args.viewers.split(",")]
    runs = {n: ([], []) for n in counts}
    for rnd in range(args.rounds):
        for n in counts:
            order = ["pellium", "gstreamer"] if rnd % 2 == 0 else ["gstreamer", "pellium"]
            got = {}
            for kind in order:
                got[kind] = one_point(kind, args.build, fixture, n, args.seconds, workdir)
            runs[n][0].append(got["pellium"])
            runs[n][1].append(got["gstreamer"])
            print(json.dumps({"round": rnd, "viewers": n, "pellium": got["pellium"], "gstreamer": got["gstreamer"]}),
                  flush=True)

    def median_of(results):
        out = {}
        for key, value in results[0].items():
            if isinstance(value, (int, float)):
                out[key] = statistics.median(r[key] for r in results)
            else:
                out[key] = ",".join(str(r[key]) for r in results)
        return out
    rows = [(n, median_of(runs[n][0]), median_of(runs[n][1])) for n in counts]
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
    print("average (1 min) at the start and the end of each measurement.")
    print("%8s | %-51s | %-51s | %s" % ("viewers", "Pellium rss/pss/uss  lost  fps  us/frame  load",
                                        "GStreamer rss/pss/uss  lost  fps  us/frame  load", "ratio us/frame"))
    for n, p, g in rows:
        def mem(r):
            return "%6.1f/%6.1f/%6.1f %8d %5.1f %7.2f %s" % (
                r["rss_mb"], r["pss_mb"], r["uss_mb"], r["lost_packets"], r["video_fps_per_viewer"],
                r["cpu_us_per_frame"], r["load"])
        print("%8d | %-51s | %-51s | %5.2f" % (n, mem(p), mem(g), ratio(p["cpu_us_per_frame"], g["cpu_us_per_frame"])))
    print()
    print("Goals (medians of %d round(s)); latency is source-to-viewer, see rtsp_client.cpp:" % args.rounds)
    full = [n for n, p, g in rows if g["playing"] == n and g["video_fps_per_viewer"] >= 23.75]
    for n, p, g in rows:
        print("  %5d viewers: per delivered frame %.2fx GStreamer's CPU; Pellium %d of %d playing, %d lost, "
              "%.1f fps, latency p99 %.1f ms; GStreamer %.1f fps, latency p99 %.1f ms; load %s / %s" % (
                  n, ratio(p["cpu_us_per_frame"], g["cpu_us_per_frame"]), p["playing"], n, p["lost_packets"],
                  p["video_fps_per_viewer"], p["latency_ms_p99"], g["video_fps_per_viewer"], g["latency_ms_p99"],
                  p["load"], g["load"]))
    if full:
        n = max(full)
        p, g = [(p, g) for m, p, g in rows if m == n][0]
        print("  largest count GStreamer serves at full rate: %d; raw CPU ratio there %.2f" % (
            n, ratio(p["cpu_percent"], g["cpu_percent"])))
    else:
        print("  GStreamer served no count at full rate")
    print("load average at end: %s" % open("/proc/loadavg").read().strip())
    if args.out is None:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
