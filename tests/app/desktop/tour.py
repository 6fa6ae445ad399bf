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
SPLITS = {1: (352, 107), 4: (402, 107), 9: (452, 107), 16: (502, 107)}
WALL_FULL = (646, 107)     # 全屏
CLOSE_ALL = (744, 107)     # 关闭全部
AUTO_PATROL = (811, 107)   # 自动分屏监视
PATROL_EXIT = (28, 28)     # 退出分屏监视, on the patrol's own page
DOWNLOAD_BY_TIME = (997, 107)
LOGOUT = (1812, 38)
WALL = (285, 150, 1899, 1054)   # the live wall's cells fill this rectangle
SETTINGS_TABS = ["基础设置", "摄像头管理", "监视组管理", "监视计划管理", "录像主机管理", "录像计划", "智能分析",
                 "食堂员工", "系统日志", "设备报警"]
SETTINGS_TAB_X, SETTINGS_TAB_Y0, SETTINGS_TAB_DY = 58, 174, 48
REPLAY_DATE_BOX = (132, 172)
REPLAY_HOST_BOX = (132, 210)
REPLAY_SEARCH = (224, 251)
REPLAY_TREE_FIRST = (72, 342)   # the first camera folder of the tree
REPLAY_DOWNLOAD_LIST = (776, 107)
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


# Windows that belong to the pages themselves: the main window, the cells' name bars, the
# patrol's strip, the playing replay cells.
KEEP_OPEN = ("膳安", "ToolWnd", "自动分屏列表", "translateWrapWnd")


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



def until(condition, timeout):
    """Waits until condition() holds, looking again every tenth of a second (the tour sees the
    program only through the X server, which offers no event for what it waits on); False when
    the time is up."""
    end = time.monotonic() + timeout
    while not condition():
        if time.monotonic() >= end:
            return False
        time.sleep(0.1)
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
        self.started = time.monotonic()

    # --- the program -------------------------------------------------------------------------
    def start(self, args):
        self.proc = subprocess.Popen([self.a.program] + args, stdout=self.program_log, stderr=subprocess.STDOUT)
        self.pid = self.proc.pid

    def our_programs(self):
        """Processes of the program on this display (a logout starts a new one)."""
        display = os.environ.get("DISPLAY", "").encode()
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
            if b"DISPLAY=" + display in env and state != "Z":
                found.append(int(d))
        return found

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

    def pace(self, seconds=1.5):
        """A user's pace between two actions."""
        time.sleep(seconds)

    def windows(self, name=None, cls=None):
        args = ["search", "--onlyvisible"]
        args += ["--class", cls] if cls else ["--name", name or "."]
        ids = self.xdo(*args).split()
        out = []
        for w in ids:
            title = self.xdo("getwindowname", w).strip()
            geo = self.xdo("getwindowgeometry", w)
            m = re.search(r"Position: (-?\d+),(-?\d+).*Geometry: (\d+)x(\d+)", geo, re.S)
            if m:
                out.append((w, title, tuple(map(int, m.groups()))))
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

    def opened_by(self, p, wait=1.0):
        """The windows a click at p opens."""
        before = self.windows(cls=".")
        self.click(p)
        self.pace(wait)
        return self.new_windows(before)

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
        self.failures.append(f"{step}: {why}")
        self.note(f"FAIL {step}: {why}")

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
            self.pace(1.0)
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
            self.fail(name, "the program ended")
            raise SystemExit(self.finish())

    def finish(self):
        self.scan_log("end")
        elapsed = time.monotonic() - self.started
        summary = [f"tour: {self.n} steps in {elapsed:.0f} s; {self.gone_window_errors} X errors about windows gone",
                   f"tour: {len(self.known)} known faults met:"] + ["  " + k for k in self.known]
        summary += [f"tour: {len(self.failures)} failures:"] + ["  " + f for f in self.failures]
        for line in summary:
            print(line)
            self.note(line)
        return 1 if self.failures else 0


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--program", required=True)
    p.add_argument("--address", required=True)
    p.add_argument("--xshot", required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--minutes", type=float, default=5)
    a = p.parse_args()
    t = Tour(a)
    # The pointer rests off the wall, where the program's start puts its cameras.
    t.xdo("mousemove", 10, 1070)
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
        for n in (1, 4, 9, 16, 4):
            t.step(f"again{rounds}-wall-{n}", lambda n=n: t.click(SPLITS[n]))
        t.step(f"again{rounds}-replay", lambda: t.click(TABS["replay"]))
        t.step(f"again{rounds}-settings", lambda: t.click(TABS["settings"]))
        t.step(f"again{rounds}-live", lambda: t.click(TABS["live"]), video=cells(4))
    t.expect_end = True
    t.key("alt+F4")
    return t.finish()


def tour_steps(t):
    s = []
    add = s.append
    add(lambda: t.step("live-wall-4", lambda: None, video=cells(4)))
    for n in (1, 9, 16):
        # The cameras of the wall stay in its first cells.
        add(lambda n=n: t.step(f"live-wall-{n}", lambda: t.click(SPLITS[n]), video=cells(n)[:1]))
    add(lambda: t.step("live-wall-4-again", lambda: t.click(SPLITS[4]), video=cells(4)))

    def cell_menu_full_screen():
        before = t.windows(cls=".")
        cell = cells(4)[0]
        menu_button = (WALL[0] + (WALL[2] - WALL[0] - 20) // 2 - 26, WALL[1] + (WALL[3] - WALL[1] - 20) // 2 - 20)
        t.xdo("mousemove", cell[0] + 100, cell[1] + 100)
        t.pace(0.5)
        t.click(menu_button)
        t.pace(1.0)
        menus = [w for w in t.new_windows(before) if w[2][3] < 400]
        if not menus:
            return "the cell's menu did not stay open"
        x, y, w, h = menus[0][2]
        t.click((x + w // 2, y + h * 5 // 8))  # 全屏, third of the four items
        return None
    add(lambda: t.step("cell-menu-full-screen", cell_menu_full_screen, video=[(400, 300, 1120, 480)]))
    add(lambda: t.step("cell-full-screen-esc", lambda: t.key("Escape"), video=cells(4)[:1]))

    def leave_by_top_bar():
        t.xdo("mousemove", 960, 300)
        t.pace(0.3)
        t.xdo("mousemove", 960, 0)
        t.pace(1.0)
        bars = [w for w in t.windows() if w[2][1] <= 2 and w[2][3] < 120 and w[1] != "ToolWnd"]
        if not bars:
            return "no top bar at the top edge"
        x, y, w, h = bars[0][2]
        t.click((x + w - 30, y + h // 2))  # its exit button at the right end
        return None
    add(lambda: t.step("wall-full-screen", lambda: t.click(WALL_FULL), video=[(400, 300, 1120, 480)]))
    add(lambda: t.step("wall-full-screen-esc", lambda: t.key("Escape"), video=cells(4)))
    add(lambda: t.step("wall-full-screen-again", lambda: t.click(WALL_FULL), video=[(400, 300, 1120, 480)]))
    add(lambda: t.step("wall-full-screen-top-bar", leave_by_top_bar, video=cells(4),
                       known="the top bar of the wall's full screen"))
    # Leaving the full screen takes a moment: a click during its transition is lost.
    add(lambda: (t.key("Escape"), t.pace(1.5)))

    # The monitor groups and their player.
    add(lambda: t.step("groups", lambda: t.click(GROUP_MODE)))

    def group_player():
        players = t.opened_by(GROUP_PLAY, 3.0)
        if not players:
            return "no group player opened"
        t.key("Escape")
        t.pace(1.0)
        if t.wait_window("^" + re.escape(players[0][1]) + "$", 0.5):
            x, y, w, h = players[0][2]
            t.click((x + w - 20, y + 20))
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
        if not t.opened_by(REPLAY_DATE_BOX):
            return "the date box opened no calendar"
        t.key("Left")
        t.pace(0.3)
        t.key("Return")
        t.pace(1.0)
        return None
    add(lambda: t.step("replay-day", choose_day))

    def choose_host(index):
        def act():
            lists = t.opened_by(REPLAY_HOST_BOX)
            if not lists:
                return "the host list did not stay open"
            x, y, w, h = lists[0][2]
            t.click((x + w // 2, y + 16 + 32 * index))
            t.pace(0.5)
            t.click(REPLAY_SEARCH)
            t.pace(3.0)
            return None
        return act

    def play_first():
        # Open the first camera's folder and release the mouse over its first recording.
        t.click((REPLAY_TREE_FIRST[0] - 50, REPLAY_TREE_FIRST[1]))
        t.pace(1.0)
        t.click((REPLAY_TREE_FIRST[0] + 20, REPLAY_TREE_FIRST[1] + 48))
        t.pace(5.0)
        return None
    for i, name in enumerate(["hikvision", "dahua"]):
        add(lambda i=i, name=name: t.step(f"replay-host-{name}", choose_host(i)))
        add(lambda name=name: t.step(f"replay-play-{name}", play_first, video=cells(4, REPLAY_WALL)[:1]))

    def speed_and_download():
        cell = cells(4, REPLAY_WALL)[0]
        t.xdo("mousemove", cell[0] + cell[2] // 2, cell[1] + cell[3] - 10)  # the cell's control bar
        t.pace(1.0)
        t.click((cell[0] + cell[2] - 60, cell[1] + cell[3] + 10))
        return None
    add(lambda: t.step("replay-speed-download", speed_and_download, known="the replay cell's bar positions"))
    add(lambda: t.step("replay-download-list", lambda: t.click(REPLAY_DOWNLOAD_LIST)))
    add(lambda: t.step("replay-download-list-closed", lambda: t.click(REPLAY_DOWNLOAD_LIST)))
    for n in (1, 9, 4):
        add(lambda n=n: t.step(f"replay-wall-{n}", lambda: t.click(REPLAY_SPLITS[n])))

    # Settings: every tab, and the dialogs that add and edit.
    add(lambda: t.step("settings", lambda: t.click(TABS["settings"])))

    def tab(name):
        return lambda: t.click((SETTINGS_TAB_X, SETTINGS_TAB_Y0 + SETTINGS_TABS.index(name) * SETTINGS_TAB_DY))
    for name in SETTINGS_TABS:
        add(lambda name=name: t.step(f"settings-{name}", tab(name)))

    def dialog(open_at, tab_name):
        def act():
            tab(tab_name)()
            t.pace(1.5)
            before = t.windows(cls=".")
            t.click(open_at)
            end = time.monotonic() + 10
            opened = []
            while not opened and time.monotonic() < end:
                t.pace(0.5)
                opened = t.new_windows(before)
            if not opened:
                return "no dialog opened"
            t.pace(1.5)
            t.shot("dialog-" + re.sub(r"\W+", "_", opened[0][1] or "untitled"))
            t.key("Escape")
            t.pace(1.0)
            if t.wait_window("^" + re.escape(opened[0][1]) + "$", 0.5) and opened[0][1]:
                x, y, w, h = opened[0][2]
                t.click((x + w - 22, y + 22))  # its close box
                t.pace(1.0)
            return None
        return act
    # Cameras are added and edited only with every live camera closed (关闭全部).
    add(lambda: t.step("live-close-all", lambda: (t.click(TABS["live"]), t.pace(1.5), t.click(CLOSE_ALL)) and None))
    add(lambda: t.step("settings-again", lambda: t.click(TABS["settings"])))
    add(lambda: t.step("add-camera", dialog(ADD_CAMERA, "摄像头管理")))
    add(lambda: t.step("edit-camera", dialog(CAMERA_EDIT, "摄像头管理")))
    add(lambda: t.step("sync-areas", lambda: (tab("摄像头管理")(), t.pace(1.5), t.click(SYNC_AREAS)) and None))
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
    # Last before the logout: a patrol that does not stop would hold the pages below it.
    # Patrol: 自动分屏监视 asks for a plan, runs it, and stops when unticked.
    def patrol_start():
        chooser = None
        for _ in range(2):  # a click while the full screen's transition still covers the wall is lost
            t.click(AUTO_PATROL)
            chooser = t.wait_window("^选择巡视计划$", 6)  # the plan chooser's window title
            if chooser:
                break
        if not chooser:
            return "the plan chooser did not show"
        x, y, w, h = chooser[2]
        t.click((x + 30, y + 69))          # 食堂巡查, the first plan
        t.pace(0.5)
        t.click((x + w - 57, y + h - 29))  # 确定
        return None
    add(lambda: t.step("patrol-start", patrol_start))
    # The patrol's page: its first cell plays a camera the demo serves.
    add(lambda: t.step("patrol-running", lambda: t.pace(6.0), video=[(60, 110, 850, 400)]))
    def patrol_stop():
        t.click(PATROL_EXIT)
        if not t.wait_gone("^自动分屏列表$", 10):
            return "the patrol's strip is still there"
        return None
    add(lambda: t.step("patrol-stop", patrol_stop))

    return s


def logout_and_login(t):
    def logout():
        first = t.pid
        before = t.windows(cls=".")
        t.click(LOGOUT)
        asked = t.wait_window("^DuiMessageBox$", 10)
        if not asked:
            return "no question before the logout"
        x, y, w, h = asked[2]
        t.click((x + w - 67, y + h - 33))  # 确定
        t.expect_end = True
        try:
            t.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            return "the program did not end at the logout"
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
