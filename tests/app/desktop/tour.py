#!/usr/bin/env python3
"""Drives the program on an X desktop with real input (XTest through xdotool) through its pages,
as a guard would, and fails when the program ends by itself, when it logs an X error other than
one about a window that no longer exists, when its user-interface thread stalls, or when a cell
that should show video does not (pixels read from the X screen).

Positions are those of the program's own layout on a 1920x1080 screen with the main window
maximized; windows are found by their titles. Steps marked "known" meet a fault that is being
mended elsewhere: what they see is written to the log and the summary, and does not fail the
tour. Each step leaves a screenshot of the desktop in <out>/shots.
"""
import argparse
import glob
import os
import re
import subprocess
import sys
import time

# The main window's layout on a 1920x1080 screen.
TABS = {"live": (330, 38), "replay": (435, 38), "settings": (541, 38)}
LIVE_MODE = (69, 103)      # 实时预览
GROUP_MODE = (194, 103)    # 监视组
GROUP_PLAY = (208, 231)    # the play button of the first monitor group
GROUP_FIRST_ROW = (8, 216, 256, 30)
SPLITS = {1: (352, 107), 4: (402, 107), 9: (452, 107), 16: (502, 107)}
WALL_FULL = (646, 107)     # 全屏
CLOSE_ALL = (744, 107)     # 关闭全部
AUTO_PATROL = (811, 107)   # 自动分屏监视
PATROL_EXIT = (28, 28)     # 退出分屏监视, on the patrol's own page
DOWNLOAD_BY_TIME = (997, 107)
LOGOUT = (1812, 38)
CLOSE = (1891, 38)
WALL = (285, 150, 1899, 1054)   # the live wall's cells fill this rectangle
SETTINGS_TABS = ["基础设置", "摄像头管理", "监视组管理", "监视计划管理", "录像主机管理", "录像计划", "智能分析",
                 "食堂员工", "系统日志", "设备报警"]
SETTINGS_TAB_X, SETTINGS_TAB_Y0, SETTINGS_TAB_DY = 58, 174, 48
REPLAY_DATE_BOX = (132, 172)
REPLAY_HOST_BOX = (132, 210)
REPLAY_SEARCH = (224, 251)
REPLAY_TREE_FIRST = (72, 342)   # the first camera folder of the tree
REPLAY_DOWNLOAD_LIST = (776, 107)
REPLAY_CLOSE_ALL = (623, 107)
REPLAY_SPLITS = {1: (352, 107), 4: (402, 107), 9: (452, 107)}
REPLAY_WALL = (285, 150, 1899, 1054)
ADD_CAMERA = (1845, 178)
SYNC_AREAS = (1735, 120)   # 同步区域, under the loading window
CAMERA_EDIT = (1266, 286)
SECOND_CANTEEN = (463, 123)
ADD_AT_TOP_RIGHT = (1830, 120)   # 添加主机, 新建计划, 新建组
HOST_EDIT = [(1329, 239), (1329, 299), (1329, 359)]
HOST_CHANNELS = (828, 233)
MONITOR_PLAN_EDIT = (323, 193)
MONITOR_PLAN_ADD_TARGETS = (476, 504)
RECORD_PLAN_EDIT = (345, 376)
TREE_FIRST_AREA = (17, 259)   # the + of the live tree's first area (一号食堂)
# The replay cell's control strip: its bottom 62 pixels, the buttons' centres from its left
# edge and from the strip's top.
REPLAY_STRIP_HEIGHT = 62
REPLAY_SPEED_UP = (263, 40)
REPLAY_DOWNLOAD = (401, 40)
# The plan chooser's rows, from its top-left corner: 食堂巡查 first, 空计划 third.
PLAN_ROWS = {"食堂巡查": (30, 69), "空计划": (30, 139)}
# A user the platform knows who holds no identity: the program refuses the start.
REFUSED_TOKEN = "tk-guest01-000000"


# Windows that belong to the pages themselves: the main window, the cells' name bars, the
# patrol's strip, the playing replay cells, the camera information that follows the pointer
# over a cell.
KEEP_OPEN = ("膳安", "ToolWnd", "自动分屏列表", "translateWrapWnd", "摄像头信息")


def cells(n, area=WALL, gap=20):
    """The rectangles of an n-cell wall, row by row, shrunk a little from their borders."""
    side = {1: 1, 4: 2, 9: 3, 16: 4}[n]
    x0, y0, x1, y1 = area
    w = (x1 - x0 - gap * (side - 1)) // side
    h = (y1 - y0 - gap * (side - 1)) // side
    out = []
    for r in range(side):
        for c in range(side):
            x, y = x0 + c * (w + gap), y0 + r * (h + gap)
            m = max(6, w // 10)
            out.append((x + m, y + m, w - 2 * m, h - 2 * m))
    return out



# The screenshot tool, which also waits for changes on the X server (set from --xshot).
XSHOT = None


def wait_for_change(seconds, rect=None):
    """Waits for the next change the X server reports: a window made, gone, shown, hidden or
    moved, or anything drawn in rect when given; True when one came within seconds."""
    ms = max(1, int(seconds * 1000))
    region = [",".join(map(str, rect))] if rect else []
    return subprocess.run([XSHOT, "--wait", str(ms)] + region, capture_output=True).returncode == 0


def until(condition, timeout, rect=None):
    """Waits until condition() holds, looking again after each change the X server reports (the
    tour sees the program only through it): a window's, or a drawing in rect for a condition on
    what rect shows. False when the time is up. A look waits at most a second, for what the X
    server does not report (a file, a process, the focus) and for a change that came between a
    look and the wait."""
    end = time.monotonic() + timeout
    while not condition():
        left = end - time.monotonic()
        if left <= 0:
            return False
        wait_for_change(min(left, 1.0), rect)
    return True

class Tour:
    def __init__(self, a):
        self.a = a
        self.out = a.out
        os.makedirs(os.path.join(self.out, "shots"), exist_ok=True)
        self.log = open(os.path.join(self.out, "tour.log"), "w", encoding="utf-8")
        self.program_log_path = os.path.join(self.out, "program.log")
        self.program_log = open(self.program_log_path, "wb")
        self.read_pos = 0
        self.proc = None
        self.pid = None
        self.expect_end = False
        self.n = 0
        self.failures = []
        self.known = []
        self.gone_window_errors = 0
        self.strays_closed = []
        self.clicks_again = []
        self.usage = []
        self.started = time.monotonic()

    # --- the program -------------------------------------------------------------------------
    def start(self, args):
        self.proc = subprocess.Popen([self.a.program] + args, stdout=self.program_log, stderr=subprocess.STDOUT)
        self.pid = self.proc.pid

    def our_programs(self):
        """Processes of the program on this display with this tour's program folder (a logout
        starts a new one). Tours run side by side in network namespaces of their own can share
        a display number, so the display alone could name another tour's program."""
        display = os.environ.get("DISPLAY", "").encode()
        folder = os.environ.get("SENTRELLA_PROGRAM_DIR", "").encode()
        want = os.path.realpath(self.a.program)
        found = []
        for d in os.listdir("/proc"):
            if not d.isdigit():
                continue
            try:
                if os.path.realpath(f"/proc/{d}/exe") != want:
                    continue
                env = open(f"/proc/{d}/environ", "rb").read().split(b"\0")
                with open(f"/proc/{d}/stat") as f:
                    state = f.read().rsplit(")", 1)[1].split()[0]
            except OSError:
                continue
            if b"DISPLAY=" + display in env and b"SENTRELLA_PROGRAM_DIR=" + folder in env and state != "Z":
                found.append(int(d))
        return found

    def note_usage(self, when):
        """What the program holds (descriptors, threads, resident memory), noted so that a
        long tour shows whether it grows round by round; the first and last go in the summary."""
        try:
            fds = len(os.listdir(f"/proc/{self.pid}/fd"))
            with open(f"/proc/{self.pid}/status") as f:
                status = dict(l.split(":", 1) for l in f if ":" in l)
            usage = f"{when}: {fds} descriptors, {status['Threads'].strip()} threads, {status['VmRSS'].strip()} resident"
        except (OSError, KeyError):
            return
        self.note(usage)
        self.usage = (self.usage or [usage])[:1] + [usage]

    def process_state(self):
        """How the program's process stands when it is no longer counted alive: its exit status
        when the tour started it, else its state in /proc (a zombie is still ending)."""
        if self.proc and self.proc.pid == self.pid and self.proc.poll() is not None:
            return f"exit status {self.proc.returncode}"
        try:
            with open(f"/proc/{self.pid}/stat") as f:
                return f"process {self.pid} in state {f.read().rsplit(')', 1)[1].split()[0]}"
        except OSError:
            return f"process {self.pid} gone"

    def alive(self):
        if self.proc and self.proc.pid == self.pid:
            return self.proc.poll() is None
        return self.pid in self.our_programs()

    # --- input ---------------------------------------------------------------------------------
    def xdo(self, *args):
        r = subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True)
        return r.stdout

    def click(self, p, button=1, double=False):
        # --sync returns once the X server has moved the pointer there.
        self.xdo("mousemove", "--sync", p[0], p[1])
        if double:
            self.xdo("click", "--repeat", 2, "--delay", 80, button)
        else:
            self.xdo("click", button)

    def key(self, *keys):
        self.xdo("key", *keys)

    def type(self, text):
        self.xdo("type", "--delay", 60, text)

    def settle(self, timeout=3.0):
        """Waits until the desktop holds still: no window made, gone, shown, hidden or moved for a
        third of a second (a window that opens, closes or moves is still on its way)."""
        end = time.monotonic() + timeout
        last = sorted(self.windows(cls="."))
        moving = []
        while wait_for_change(0.3):
            now = sorted(self.windows(cls="."))
            moving = [w for w in now if w not in last] + [w for w in last if w not in now]
            last = now
            if time.monotonic() >= end:
                self.note(f"the desktop did not hold still: {moving[:4]}")
                return False
        return True

    def windows(self, name=None, cls=None):
        """The viewable windows (id, title, (x, y, w, h)) with a title matching name, or with a
        class at all when cls is given (an untitled menu, calendar or list has one), read in one
        pass over the X window tree."""
        r = subprocess.run([self.a.xshot, "--windows"], capture_output=True, text=True, errors="replace")
        out = []
        for line in r.stdout.splitlines():
            parts = line.split("\t", 6)
            if len(parts) != 7:
                continue
            wid, x, y, w, h, klass, title = parts
            if cls is not None:
                if not re.search(cls, klass):
                    continue
            elif not title or not re.search(name or ".", title):
                continue
            out.append((wid, title, (int(x), int(y), int(w), int(h))))
        return out

    def wait_window(self, title, timeout=15):
        """The first visible window whose title matches, waiting for it to show."""
        found = []

        def shown():
            found[:] = [w for w in self.windows() if re.search(title, w[1])][:1]
            return bool(found)

        return found[0] if until(shown, timeout) else None

    def wait_gone(self, title, timeout=10):
        return until(lambda: not any(re.search(title, w[1]) for w in self.windows()), timeout)

    def wait_gone_id(self, window_id, timeout=10):
        return until(lambda: not any(w[0] == window_id for w in self.windows(cls=".")), timeout)

    def look(self, rect):
        """What the rectangle shows: its share of picture, its colours and the sum of its pixels."""
        r = subprocess.run([self.a.xshot, "-", ",".join(map(str, rect))], capture_output=True, text=True)
        m = re.search(r"lit=([\d.]+) colours=(\d+) sum=(\w+)", r.stdout)
        return (float(m.group(1)), int(m.group(2)), m.group(3)) if m else None

    def click_and_redraw(self, p, rect, timeout=10, tries=1):
        """Clicks at p and waits until the rectangle is drawn anew with something in it (a list
        the click fills in the main window, where no window opens for the tour to wait on). With
        tries, a click that changed nothing is given again, as a person would, and noted."""
        before = self.look(rect)

        def drawn():
            now = self.look(rect)
            return now is not None and now != before and now[1] >= 4

        for attempt in range(tries):
            if attempt:
                shown = [(w[1], w[2]) for w in self.windows(cls=".")]
                self.clicks_again.append(f"{p}: nothing drawn at {rect} after {timeout} s; windows: {shown}")
                self.note(f"click again at {p}: {self.clicks_again[-1]}")
            self.click(p)
            if until(drawn, timeout, rect):
                return None
        return f"nothing was drawn anew at {rect} (before: {before}, now: {self.look(rect)})"

    def lit(self, x, y, w, h):
        """Something is drawn in the rectangle: more than a flat background."""
        now = self.look((x, y, w, h))
        return now is not None and now[1] >= 4

    def opened_by(self, p, button=1, timeout=5, smallest=0):
        """The windows a click at p opens (at least `smallest` pixels high, which leaves out a
        tooltip), once they have shown."""
        before = self.windows(cls=".")
        self.click(p, button)
        found = []

        def shown():
            found[:] = [w for w in self.new_windows(before) if w[2][3] >= smallest]
            return bool(found)

        until(shown, timeout)
        self.settle()
        return [w for w in self.new_windows(before) if w[2][3] >= smallest] if found else []

    def new_windows(self, before):
        """Windows shown since before, titled or not (a menu's, a calendar's or a list's window
        has no title, and a search by name misses it)."""
        ids = {w[0] for w in before}
        return [w for w in self.windows(cls=".") if w[0] not in ids and w[1] != "ToolWnd"]

    def close_strays(self, step):
        """Closes what an earlier step left open (a dialog, a list), so that one stuck window
        does not take the rest of the tour with it; what was left is noted."""
        for _ in range(3):
            strays = [w for w in self.windows() if w[1] not in KEEP_OPEN and w[2][2] < 1900]
            if not strays:
                return
            self.note(f"{step}: closing what was left open: {[w[1] for w in strays]}")
            self.strays_closed.append(f"{step}: {[(w[1], w[2]) for w in strays]}")
            self.key("Escape")
            gone = lambda: not any(w[0] == strays[0][0] for w in self.windows())
            if until(gone, 3):
                continue
            for w in self.windows():
                if w[0] == strays[0][0]:
                    x, y, wd, h = w[2]
                    self.click((x + wd - 22, y + 22))
                    until(gone, 3)

    # --- checks --------------------------------------------------------------------------------
    def shot(self, name, rects=()):
        self.n += 1
        path = os.path.join(self.out, "shots", f"{self.n:02d}-{name}.png")
        r = subprocess.run([self.a.xshot, path] + [",".join(map(str, x)) for x in rects], capture_output=True, text=True)
        stats = []
        for line in r.stdout.splitlines():
            m = re.search(r"lit=([\d.]+) colours=(\d+)", line)
            if m:
                stats.append((float(m.group(1)), int(m.group(2))))
        return stats

    @staticmethod
    def shows_video(stat):
        lit, colours = stat
        return lit > 0.3 and colours >= 64

    def scan_log(self, step):
        self.program_log.flush()
        with open(self.program_log_path, "rb") as f:
            f.seek(self.read_pos)
            data = f.read()
        cut = data.rfind(b"\n") + 1
        self.read_pos += cut
        for raw in data[:cut].splitlines():
            line = raw.decode("utf-8", "replace")
            if line.startswith("sentrella: X error"):
                if "a window that no longer exists" in line:
                    self.gone_window_errors += 1
                    self.note(f"{step}: {line}")
                else:
                    self.fail(step, line)
            elif line.startswith("sentrella: UI thread stalled"):
                self.fail(step, line)
            elif line.startswith("sentrella: the connection to the X server is lost"):
                self.fail(step, line)

    def note(self, text):
        print(text, file=self.log, flush=True)

    def fail(self, step, why):
        # What was on the desktop goes with the failure: CI shows the summary, not the shots.
        shown = ", ".join(f"{w[1] or '?'}@{w[2][0]},{w[2][1]},{w[2][2]}x{w[2][3]}" for w in self.windows(cls="."))
        self.failures.append(f"{step}: {why}\n    windows: {shown}")
        self.note(f"FAIL {step}: {why}; windows: {shown}")

    def step(self, name, action, video=(), known=None, strays=True):
        """Runs one step: the action, a screenshot (with the cells that must show video), and
        the checks. With known, a failed expectation is noted as that known fault instead."""
        self.note(f"--- {name} ({time.monotonic() - self.started:.0f} s)")
        if strays:
            self.close_strays(name)
        problem = None
        try:
            problem = action()
        except Exception as e:  # a step's own fault must not hide what the others see
            problem = f"the step broke: {e!r}"
        # Video takes a moment to start (a transition, a connection): look again for a while.
        end = time.monotonic() + (12 if video else 1)
        while True:
            self.settle()
            stats = self.shot(name, video)
            dark = [i + 1 for i, s in enumerate(stats) if not self.shows_video(s)]
            if not dark or time.monotonic() > end:
                break
            self.n -= 1  # the same step's picture, taken again
        if dark:
            problem = (problem + "; " if problem else "") + f"cells without video: {dark} of {len(stats)}"
        if problem:
            if known:
                self.known.append(f"{name}: {problem} (known: {known})")
                self.note(f"KNOWN {name}: {problem} ({known})")
            else:
                self.fail(name, problem)
        self.scan_log(name)
        if not self.expect_end and not self.alive():
            self.fail(name, f"the program ended ({self.process_state()})")
            raise SystemExit(self.finish())

    def finish(self):
        self.scan_log("end")
        elapsed = time.monotonic() - self.started
        summary = [f"tour: {self.n} steps in {elapsed:.0f} s; {self.gone_window_errors} X errors about windows gone",
                   f"tour: {len(self.known)} known faults met:"] + ["  " + k for k in self.known]
        summary += ["tour: the program held, first and last: " + " / ".join(self.usage)] if self.usage else []
        summary += [f"tour: {len(self.clicks_again)} clicks given again:"] + ["  " + c for c in self.clicks_again]
        summary += [f"tour: {len(self.failures)} failures:"] + ["  " + f for f in self.failures]
        if self.failures:
            summary += ["tour: windows left open that the tour closed:"] + ["  " + w for w in self.strays_closed]
            summary += ["tour: the program's own error log, last lines:"] + ["  " + l for l in self.error_log_tail(30)]
        for line in summary:
            print(line)
            self.note(line)
        return 1 if self.failures else 0

    def error_log_tail(self, count):
        lines = []
        for path in sorted(glob.glob(os.path.join(self.out, "program", "logs", "*", "*", "error.log"))):
            with open(path, encoding="utf-8", errors="replace") as f:
                lines += [l.rstrip() for l in f if l.strip() and not l.startswith("-----")]
        return lines[-count:]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--program", required=True)
    p.add_argument("--address", required=True)
    p.add_argument("--xshot", required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--minutes", type=float, default=5)
    a = p.parse_args()
    global XSHOT
    XSHOT = a.xshot
    t = Tour(a)
    # The pointer rests off the wall, where the program's start puts its cameras.
    t.xdo("mousemove", 10, 1070)
    refused_start(t, a.address)
    t.start([a.address])
    if not t.wait_window("^膳安$", 60):
        t.fail("start", "the main window did not show")
        return t.finish()
    # The first step waits for the demo cameras' video in every cell.
    for step in tour_steps(t):
        step()
    # Signed in again, the program opens its cameras as at the start.
    logout_and_login(t)
    # Keep using the program until the tour has lasted long enough.
    rounds = 0
    while time.monotonic() - t.started < a.minutes * 60:
        rounds += 1
        t.note_usage(f"round {rounds}")
        for n in (1, 4, 9, 16, 4):
            t.step(f"again{rounds}-wall-{n}", lambda n=n: t.click(SPLITS[n]))
        t.step(f"again{rounds}-replay", lambda: t.click(TABS["replay"]))
        t.step(f"again{rounds}-settings", lambda: t.click(TABS["settings"]))
        t.step(f"again{rounds}-live", lambda: t.click(TABS["live"]), video=cells(4))
    t.note_usage("end")
    t.step("close", lambda: close_program(t))
    return t.finish()


def painted(t, window):
    """A window shows its own drawing: text and frame in several colours, not one flat area."""
    x, y, w, h = window[2]
    stats = t.shot("painted", [(x, y, w, h)])
    return bool(stats) and stats[0][1] >= 8


def refused_start(t, address):
    """A user without rights: the start is refused in a box that is painted while it asks, and
    the program ends with its answer (Enter, its highlighted 确定)."""
    def act():
        t.expect_end = True
        t.start([re.sub(r"://[^$]*", "://" + REFUSED_TOKEN, address)])
        box = t.wait_window("^DuiMessageBox$", 30)
        if not box:
            return "no box said the start was refused"
        problem = None
        if not until(lambda: painted(t, box), 5, box[2]):
            problem = "the box that refuses the start is not painted"
        t.key("Return")
        try:
            t.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            return (problem + "; " if problem else "") + "the program did not end after the refusal"
        return problem
    t.step("refused-start", act, strays=False)
    t.expect_end = False


def close_program(t):
    """Closing asks first; Enter takes the highlighted 确定 and the program ends."""
    t.click(CLOSE)
    asked = t.wait_window("^DuiMessageBox$", 10)
    if not asked:
        return "no question before closing"
    t.expect_end = True
    t.key("Return")
    try:
        t.proc.wait(timeout=30) if t.proc and t.proc.pid == t.pid else None
    except subprocess.TimeoutExpired:
        return "Enter at the closing question did not end the program"
    if not until(lambda: not t.alive(), 30):
        return "Enter at the closing question did not end the program"
    return None


def name_bars_over(t):
    """The wall's name bars that show while a full-screen view covers the wall (the view's own
    bar spans the screen's width)."""
    return [w for w in t.windows(name="^ToolWnd$") if w[2][2] < 1900]


def tour_steps(t):
    s = []
    add = s.append
    add(lambda: t.step("live-wall-4", lambda: None, video=cells(4)))
    for n in (1, 9, 16):
        # The cameras of the wall stay in its first cells.
        add(lambda n=n: t.step(f"live-wall-{n}", lambda: t.click(SPLITS[n]), video=cells(n)[:1]))
    add(lambda: t.step("live-wall-4-again", lambda: t.click(SPLITS[4]), video=cells(4)))

    def cell_menu(index):
        """Opens a cell's menu with a right click and checks it stays open."""
        cell = cells(4)[index]
        menus = t.opened_by((cell[0] + cell[2] // 2, cell[1] + cell[3] // 2), button=3, smallest=60)
        if not menus:
            return None, "the cell's menu did not open"
        # The desktop moves the keyboard to the menu's owner a moment after the menu shows,
        # which must not close it.
        if t.wait_gone_id(menus[0][0], 0.7):
            return None, "the cell's menu closed by itself"
        return menus[0], None

    def full_screen_shows(view, missing):
        """The full-screen view shows, and no name bar of the wall shows over it."""
        if not t.wait_window(view, 10):
            return missing
        t.settle()
        over = name_bars_over(t)
        return f"name bars over the full screen: {over}" if over else None

    def vendor_full_screen():
        menu, problem = cell_menu(0)
        if problem:
            return problem
        x, y, w, h = menu[2]
        t.click((x + w // 2, y + h * 5 // 8))  # 全屏, third of the four items
        problem = full_screen_shows("^全屏播放$", "the vendor player's full screen did not show")
        if not problem and not t.wait_window("^切换摄像头窗口$", 5):
            problem = "no camera-switch strip in the full screen"
        return problem
    add(lambda: t.step("cell-menu-full-screen", vendor_full_screen, video=[(400, 300, 1120, 480)]))

    def leave_full_screen(view):
        def act():
            t.key("Escape")
            if not t.wait_gone(view, 10):
                return "Esc did not leave the full screen"
            if not t.wait_gone("^切换摄像头窗口$", 3):
                return "the camera-switch strip stayed after the full screen"
            return None
        return act
    # The full screen's own camera-switch strip is no stray: the Esc under test must meet it.
    add(lambda: t.step("cell-full-screen-esc", leave_full_screen("^全屏播放$"), video=cells(4)[:1], strays=False))

    def stream_full_screen():
        # The fourth camera plays from the stream server: its cell goes full screen itself.
        cell = cells(4)[3]
        t.click((cell[0] + cell[2] // 2, cell[1] + cell[3] // 2), double=True)
        return full_screen_shows("^巡视播放器$", "a double click did not take the stream cell to full screen")
    add(lambda: t.step("stream-cell-full-screen", stream_full_screen, video=[(400, 300, 1120, 480)]))
    add(lambda: t.step("stream-cell-full-screen-esc", leave_full_screen("^巡视播放器$"), video=cells(4)[3:]))

    def top_bars():
        return [w for w in t.windows() if w[2][1] <= 2 and w[2][3] < 120 and w[1] not in ("ToolWnd", "膳安")]

    def wall_full_screen():
        t.click(WALL_FULL)
        if not until(lambda: not any(w[1] == "膳安" for w in t.windows()), 10):
            return "the main window stayed over the wall's full screen"
        return None

    def top_bar_hides_and_leaves():
        # The bar shows at the top edge only, and hides again once the pointer leaves it.
        t.xdo("mousemove", "--sync", 960, 0)
        if not until(lambda: bool(top_bars()), 5):
            return "no top bar at the top edge"
        t.xdo("mousemove", "--sync", 960, 500)
        if not until(lambda: not top_bars(), 8):
            return "the top bar stays away from the top edge"
        t.xdo("mousemove", "--sync", 960, 0)
        if not until(lambda: bool(top_bars()), 5):
            return "no top bar at the top edge"
        x, y, w, h = top_bars()[0][2]
        t.click((x + w - 68, y + 29))  # 退出全屏 at the right end of its 60-pixel band
        if not t.wait_window("^膳安$", 10):
            t.key("Escape")  # the rest of the tour needs the main window
            t.wait_window("^膳安$", 10)
            return "the top bar's exit did not leave the full screen"
        return None
    add(lambda: t.step("wall-full-screen", wall_full_screen, video=[(400, 300, 1120, 480)]))

    def leave_wall_full_screen():
        t.key("Escape")
        return None if t.wait_window("^膳安$", 10) else "Esc did not leave the wall's full screen"
    add(lambda: t.step("wall-full-screen-esc", leave_wall_full_screen, video=cells(4)))
    add(lambda: t.step("wall-full-screen-again", wall_full_screen, video=[(400, 300, 1120, 480)]))
    add(lambda: t.step("wall-full-screen-top-bar", top_bar_hides_and_leaves, video=cells(4)))

    # The monitor groups and their player.
    # The group list replaces the camera tree in the main window: its first row, play button
    # included, must be drawn before that button is clicked.
    add(lambda: t.step("groups", lambda: t.click_and_redraw(GROUP_MODE, GROUP_FIRST_ROW, 5, tries=2)))

    def group_player():
        t.click(GROUP_PLAY)
        player = t.wait_window("^哨望屏组计划$", 10)
        if not player:
            return "no group player opened"
        t.shot("group-player-open")
        # Esc answers for the player's close button, which refuses while the group's first page
        # still loads (a toast says so): Esc again until it closes. The click puts the keyboard
        # on the player rather than on its patrol strip.
        x, y, w, h = player[2]
        end = time.monotonic() + 30
        while True:
            t.click((x + w // 2, y + 25))
            t.key("Escape")
            if t.wait_gone_id(player[0], 3):
                break
            if time.monotonic() > end:
                return "Esc did not close the group player"
        if t.windows(name="^自动分屏$"):
            return "the group player's patrol strip outlived it"
        return None
    add(lambda: t.step("group-player", group_player))
    add(lambda: t.step("back-to-live", lambda: t.click(LIVE_MODE)))

    # Recorded video.
    add(lambda: t.step("replay-tab", lambda: t.click(TABS["replay"])))

    def choose_day():
        # The demo's recorders hold recordings from 08:00 to 17:00 of yesterday and today: before
        # nine in the morning today has none yet, and the calendar goes back one day.
        if time.localtime().tm_hour >= 9:
            return None
        calendars = t.opened_by(REPLAY_DATE_BOX)
        if not calendars:
            return "the date box opened no calendar"
        t.key("Left")
        t.key("Return")
        if not t.wait_gone_id(calendars[0][0], 5):
            return "the calendar stayed open"
        return None
    add(lambda: t.step("replay-day", choose_day))

    def choose_host(index):
        def act():
            lists = t.opened_by(REPLAY_HOST_BOX)
            if not lists:
                return "the host list did not stay open"
            x, y, w, h = lists[0][2]
            t.click((x + w // 2, y + 16 + 32 * index))
            t.wait_gone_id(lists[0][0], 5)
            t.click(REPLAY_SEARCH)
            # The search ends with the tree filled: its first folder shows.
            tree_first = (REPLAY_TREE_FIRST[0] - 60, REPLAY_TREE_FIRST[1] - 12, 180, 24)
            if not until(lambda: t.lit(*tree_first), 15, tree_first):
                return "the search listed no recordings"
            return None
        return act

    def play_first():
        # Open the first camera's folder and release the mouse over its first recording.
        t.click((REPLAY_TREE_FIRST[0] - 50, REPLAY_TREE_FIRST[1]))
        first = (REPLAY_TREE_FIRST[0] + 20, REPLAY_TREE_FIRST[1] + 48)
        first_row = (first[0] - 40, first[1] - 12, 160, 24)
        until(lambda: t.lit(*first_row), 5, first_row)
        t.click(first)
        return None
    for i, name in enumerate(["hikvision", "dahua"]):
        add(lambda i=i, name=name: t.step(f"replay-host-{name}", choose_host(i)))
        add(lambda name=name: t.step(f"replay-play-{name}", play_first, video=cells(4, REPLAY_WALL)[:1]))

    downloads = os.path.join(os.environ.get("HOME", ""), "Downloads")

    def speed_and_download():
        cell = cells(4, REPLAY_WALL)[0]
        centre = (cell[0] + cell[2] // 2, cell[1] + cell[3] // 2)
        layers = [w for w in t.windows(name="^translateWrapWnd$")
                  if w[2][0] <= centre[0] < w[2][0] + w[2][2] and w[2][1] <= centre[1] < w[2][1] + w[2][3]]
        if not layers:
            return "the playing cell has no control layer"
        x, y, w, h = layers[0][2]
        strip_top = y + h - REPLAY_STRIP_HEIGHT
        t.downloads_before = set(os.listdir(downloads)) if os.path.isdir(downloads) else set()
        # A click into the cell brings its control strip, a dark band over the picture's foot.
        def strip_shows():
            r = subprocess.run([t.a.xshot, "-", f"{x + 8},{strip_top + 4},{w - 16},{REPLAY_STRIP_HEIGHT - 8}"],
                               capture_output=True, text=True)
            m = re.search(r"lit=([\d.]+)", r.stdout)
            return bool(m) and float(m.group(1)) < 0.5
        t.click((centre[0], strip_top - 40))
        if not until(strip_shows, 5, (x + 8, strip_top + 4, w - 16, REPLAY_STRIP_HEIGHT - 8)):
            return "the cell's control strip did not show"
        t.xdo("mousemove", "--sync", x + REPLAY_SPEED_UP[0], strip_top + REPLAY_SPEED_UP[1])
        t.click((x + REPLAY_SPEED_UP[0], strip_top + REPLAY_SPEED_UP[1]))
        t.click((x + REPLAY_DOWNLOAD[0], strip_top + REPLAY_DOWNLOAD[1]))
        t.download_asked = True
        return None
    add(lambda: t.step("replay-speed-download", speed_and_download))

    def download_list(open_):
        def act():
            t.click(REPLAY_DOWNLOAD_LIST)
            if open_:
                return None if t.wait_window("^下载列表$", 5) else "the download list did not open"
            return None if t.wait_gone("^下载列表$", 5) else "a second click did not close the download list"
        return act
    # The list is the page's own window here: nothing closes it between the two clicks.
    add(lambda: t.step("replay-download-list", download_list(True), strays=False))
    add(lambda: t.step("replay-download-list-closed", download_list(False), strays=False))
    for n in (1, 9, 4):
        add(lambda n=n: t.step(f"replay-wall-{n}", lambda: t.click(REPLAY_SPLITS[n])))

    def download_whole():
        """The recording downloaded comes whole under its final name, and nothing is left under
        a temporary one."""
        new = []

        def finished():
            names = set(os.listdir(downloads)) if os.path.isdir(downloads) else set()
            fresh = names - getattr(t, "downloads_before", set())
            new[:] = sorted(n for n in fresh if not n.endswith(".part"))
            return bool(new) and not any(n.endswith(".part") for n in fresh)
        if not until(finished, 90 if getattr(t, "download_asked", False) else 5):
            return f"no downloaded file under its final name: {sorted(os.listdir(downloads)) if os.path.isdir(downloads) else []}"
        path = os.path.join(downloads, new[0])
        probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path],
                               capture_output=True, text=True)
        try:
            duration = float(probe.stdout.strip().splitlines()[0])
        except (ValueError, IndexError):
            duration = 0.0
        t.note(f"downloaded {new[0]}: {os.path.getsize(path)} bytes, {duration:.1f} s")
        if duration <= 0:
            return f"the downloaded {new[0]} does not read as video: {probe.stderr.strip()[:200]}"
        return None
    add(lambda: t.step("replay-download-whole", download_whole))

    # Settings: every tab, and the dialogs that add and edit.
    add(lambda: t.step("settings", lambda: t.click(TABS["settings"])))

    def tab(name):
        return lambda: t.click((SETTINGS_TAB_X, SETTINGS_TAB_Y0 + SETTINGS_TABS.index(name) * SETTINGS_TAB_DY))
    for name in SETTINGS_TABS:
        add(lambda name=name: t.step(f"settings-{name}", tab(name)))

    def dialog(open_at, tab_name, title=None):
        """Opens a dialog, checks its title when given, and closes it with Esc."""
        def act():
            tab(tab_name)()
            t.settle()
            before = t.windows(cls=".")
            t.click(open_at)
            opened = []

            def shown():
                opened[:] = t.new_windows(before)
                return bool(opened)
            if not until(shown, 10):
                return "no dialog opened"
            t.settle()
            opened = t.new_windows(before) or opened
            t.shot("dialog-" + re.sub(r"\W+", "_", opened[0][1] or "untitled"))
            problem = None
            if title and opened[0][1] != title:
                problem = f"the dialog's window is titled {opened[0][1]!r}, not {title!r}"
            t.key("Escape")
            if not t.wait_gone_id(opened[0][0], 5):
                x, y, w, h = opened[0][2]
                t.click((x + w - 22, y + 22))  # its close box
                t.wait_gone_id(opened[0][0], 5)
                problem = (problem + "; " if problem else "") + "Esc did not close the dialog"
            return problem
        return act

    def close_all():
        # Recordings first: cameras are added only with no recording playing either.
        t.click(TABS["replay"])
        t.wait_window("^translateWrapWnd$", 10)
        t.click(REPLAY_CLOSE_ALL)
        if not until(lambda: not t.windows(name="^translateWrapWnd$"), 10):
            return "关闭全部 left recordings playing"
        t.click(TABS["live"])
        t.wait_window("^ToolWnd$", 10)
        t.click(CLOSE_ALL)
        return None if until(lambda: not t.windows(name="^ToolWnd$"), 10) else "关闭全部 left cameras playing"
    # Cameras are added and edited only with every live camera and recording closed (关闭全部).
    add(lambda: t.step("live-close-all", close_all))
    add(lambda: t.step("settings-again", lambda: t.click(TABS["settings"])))
    add(lambda: t.step("add-camera", dialog(ADD_CAMERA, "摄像头管理", "添加摄像头")))
    add(lambda: t.step("edit-camera", dialog(CAMERA_EDIT, "摄像头管理")))
    add(lambda: t.step("sync-areas", lambda: (tab("摄像头管理")(), t.settle(), t.click(SYNC_AREAS)) and None))
    add(lambda: t.step("second-canteen", lambda: t.click(SECOND_CANTEEN)))
    add(lambda: t.step("add-group", dialog(ADD_AT_TOP_RIGHT, "监视组管理")))
    add(lambda: t.step("add-monitor-plan", dialog(ADD_AT_TOP_RIGHT, "监视计划管理")))
    add(lambda: t.step("monitor-plan-targets", dialog(MONITOR_PLAN_ADD_TARGETS, "监视计划管理")))
    add(lambda: t.step("add-host", dialog(ADD_AT_TOP_RIGHT, "录像主机管理")))
    for i, p in enumerate(HOST_EDIT):
        add(lambda i=i, p=p: t.step(f"edit-host-{i + 1}", dialog(p, "录像主机管理")))
    add(lambda: t.step("host-channels", dialog(HOST_CHANNELS, "录像主机管理")))
    add(lambda: t.step("edit-record-plan", dialog(RECORD_PLAN_EDIT, "录像计划")))
    add(lambda: t.step("back-to-live", lambda: t.click(TABS["live"])))

    # Patrol: 自动分屏监视 asks for a plan, runs it, and stops when unticked. An empty plan is
    # refused and the wall stays. Last before the logout: a patrol that does not stop would
    # hold the pages below it.
    def choose_plan(plan):
        chooser = None
        for _ in range(2):  # a click while the full screen's transition still covers the wall is lost
            t.click(AUTO_PATROL)
            chooser = t.wait_window("^选择巡视计划$", 6)  # the plan chooser's window title
            if chooser:
                break
        if not chooser:
            return "the plan chooser did not show"
        x, y, w, h = chooser[2]
        t.click((x + PLAN_ROWS[plan][0], y + PLAN_ROWS[plan][1]))
        t.settle()
        t.click((x + w - 57, y + h - 29))  # 确定
        return None

    def empty_plan():
        problem = choose_plan("空计划")
        if problem:
            return problem
        warning = t.wait_window("^DuiMessageBox$", 10)
        if not warning:
            return "no warning about the empty plan"
        t.key("Return")
        if not t.wait_gone("^DuiMessageBox$", 5):
            return "Enter did not answer the warning"
        t.settle()
        if t.windows(name="^自动分屏列表$"):
            return "a patrol started on the empty plan"
        if not t.windows(name="^膳安$"):
            return "the main window went away"
        return None
    add(lambda: t.step("patrol-empty-plan", empty_plan))
    add(lambda: t.step("patrol-start", lambda: choose_plan("食堂巡查")))
    # The patrol's page: its first cell plays a camera the demo serves.
    add(lambda: t.step("patrol-running", lambda: None if t.wait_window("^自动分屏列表$", 10) else "no patrol strip",
                       video=[(60, 110, 850, 400)]))

    def patrol_stop():
        t.click(PATROL_EXIT)
        if not t.wait_gone("^自动分屏列表$", 10):
            return "the patrol's strip is still there"
        # The wall comes back in the main window, with the split it had.
        if not t.wait_window("^膳安$", 10):
            return "the main window did not come back after the patrol"
        return None
    add(lambda: t.step("patrol-stop", patrol_stop))

    # The wall is back: a camera clicked in the tree plays in it.
    def play_from_tree():
        t.click(TREE_FIRST_AREA)
        camera = (TREE_FIRST_AREA[0] + 100, TREE_FIRST_AREA[1] + 40)
        camera_row = (camera[0] - 40, camera[1] - 10, 120, 20)
        until(lambda: t.lit(*camera_row), 5, camera_row)
        t.click(camera)
        return None
    add(lambda: t.step("after-patrol-play", play_from_tree, video=cells(4)[:1]))

    return s


def logout_and_login(t):
    def logout():
        first = t.pid
        t.click(LOGOUT)
        asked = t.wait_window("^DuiMessageBox$", 10)
        if not asked:
            return "no question before the logout"
        t.expect_end = True
        t.key("Return")  # the highlighted 确定
        try:
            t.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            return "Enter at the logout question did not end the program"
        others = []

        def restarted():
            others[:] = [p for p in t.our_programs() if p != first]
            return bool(others)

        if until(restarted, 20):
            t.pid = others[0]
        t.expect_end = False
        if t.pid == first:
            return "no program started again after the logout"
        if not t.wait_window(".", 20):
            return "no login window"
        return None
    t.step("logout", logout)

    def login():
        # Typed only once the login window holds the keyboard.
        if not until(lambda: t.xdo("getactivewindow", "getwindowname").strip() != "", 10):
            return "the login window never took the keyboard"
        t.shot("login-window")
        t.type("admin01")
        t.key("Tab")
        t.type("Demo@2024")
        t.key("Return")
        if not t.wait_window("^膳安$", 40):
            return "the main window did not show after the login"
        return None
    t.step("login", login, strays=False)
    t.step("after-login-live", lambda: None, video=cells(4))


if __name__ == "__main__":
    sys.exit(main())
