# The soak check of scripts/soak: the program under a working load for a given number of minutes,
# its memory sampled all along, and at the end what was lost.
#
#   python3 soak.py --build DIR --minutes M [--out DIR] [--heaptrack] [--env NAME=VALUE]...
#
# The load, from the project's own fake peers on loopback and an Xvfb of its own:
#   - a NavCom receiver at 10 Hz ($PNCTGGA and $GPGGA, driving up and down the demo's centre line)
#     played by tools/fakereceiver into a pseudo-terminal behind a long by-id-like link, read through
#     the receiver library;
#   - NTRIP corrections from tools/fakecaster (RTCM 3, once a second), passed on to the receiver;
#   - the machine-control peer, tools/fakemachine, sending a machine record every 200 ms;
#   - a point logged every 30 s by an F12 key press (the question about the accuracy that a single
#     antenna brings answered Yes), the automatic export after every 10 points (and the first at
#     the first hourly check) and its FTP upload to pyftpdlib;
#   - the operator's windows opened and closed: the status window (Alt+S, the menu's fifth entry,
#     Return; closed by a click on its Close button) every 30 s and the NTRIP window (N; closed by
#     Escape) every 60 s.
# Keys and clicks go through the XTEST extension (libXtst), as a keyboard's and a mouse's would.
#
# Every 7 s it notes the resident memory (VmRSS), the [heap] mapping's size and resident part
# (/proc/PID/smaps) and, unless run under heaptrack, the allocator's own account (mallinfo2 from the
# preloaded libsoakheap.so): bytes in use, and bytes freed but kept. Under --heaptrack the program
# runs under heaptrack instead and the live heap over time is read afterwards from its data
# (heaptrack_print --print-massif). Besides, four times a second, it notes the resident memory
# alone, and libsoakheap.so notes it just after each of the program's heap trims.
#
# The bound: the resident memory the program keeps over the last half of the run grows by less than
# 2 MB. The program hands freed pages back every 10 s (malloc_trim), and between two trims its
# resident memory climbs by several MB, by more or less as the load of those seconds has it: a
# saw-tooth, whose samples' medians wander by as much as the bound in a flat run. What the
# program keeps is the resident memory just after a trim, before its drawing takes its
# whole-window block (5 MB) again. The level at the half is the median, over the two minutes up
# to the half, of the least of each 25 s of those; the memory kept at the end is, from each trim
# of the last half on, the least after a trim from there to the end (two trims at least); the
# growth is the most of the latter less the former. A step kept to the end counts wherever it
# comes in the last half, so long as two trims follow it, and a buffer alive at one trim or
# memory that goes away again does not count, however large. After the load the program runs on,
# its peers still sending, until two trims have come after the load's end, so that a step in the
# load's last seconds is judged too; the output says up to when steps were judged.
# The trims are judged as a figure of their own: the program is to make one every 10 s from the
# load's start to the end, and a span of more than 30 s without one fails the check as the heap
# trims' failure, not the memory's (the program stopped trimming or was held up, or the report of
# its trims stopped). The memory it keeps is then not seen on the trims over that span; the
# samples four times a second are then judged as well, the same way. Where no trims can be seen
# (under heaptrack, where the library is not preloaded) the trims are not judged, and the same
# arithmetic runs on the samples four times a second, the least of each 25 s standing for the
# memory after a trim. The memory kept holds only where it was judged for a step from any moment
# of the load: where no measure reaches the load's end, it is not judged, whatever the part seen
# showed. The bound does not shrink with shorter runs: the program is to be flat once started, and
# 2 MB is about one step of the growth it had.
#
# The exports are to be exactly those due: the first at the program's first hourly check (its
# housekeeping timer fires every minute from its start, and the first check with a point logged
# exports the points so far), then one for each 10 points after it. They are judged by the points
# they hold (the soak has them written as KOF, a line " 05 NUMBER ..." a point): each due export
# holds exactly the points it covers, each once, and is named by them; no point is in two
# exports; there is no export beyond those due (another of the same points included, or one on
# the FTP server only); and each is byte-identical on the FTP server.
#
# The verdict names each figure that failed or could not be judged: the heap trims, the memory
# kept, the points, the exports, the windows, the exit status. It is PASSED only when every figure
# was judged and held (exit status 0), FAILED when one failed (1), and NOT JUDGED when none failed
# but one could not be judged (3).
# Runs shorter than 10 minutes are refused: the first minutes are start-up.
import argparse
import collections
import ctypes
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import threading
import time

BOUND_KB = 2048
# Not a divisor of the program's 10-s memory trim: samples taken in step with it would all fall at
# the same point of its saw-tooth.
SAMPLE_S = 7
WINDOW_S = 120
# The resident memory alone, sampled often enough that the samples after a trim include one taken
# within a quarter second of it, and the span that holds two trims at least: the once-a-second
# step trims every 10 to 11 s, and a buffer alive at one trim is not alive at the next.
RSS_SAMPLE_S = 0.25
FOOT_S = 25
POINT_EVERY_S = 30
STATUS_EVERY_S = 30
NTRIP_EVERY_S = 60
# The --heaptrack report of the sites that grew: a site is named by this many of its innermost
# named frames; this many are shown, those that grew by at least this much.
SITE_FRAMES = 8
SITES_SHOWN = 8
SITE_SHOWN_BYTES = 16 * 1024
POINTS_PER_EXPORT = 10   # [Settings] AutomaticExportCount=0
# The program's housekeeping timer, which makes the hourly export check, fires every minute from
# its start (between the launch and the main window showing), give or take 5 % (a coarse timer);
# on a busy host a tick may come this much later still.
HOUSEKEEPING_S = 60
HOUSEKEEPING_LATE_S = 5
# The program trims its heap from its once-a-second step, every 10 to 11 s. A longer span than
# this without a trim (from the load's start to the first, between two, from the last to the end)
# means it stopped trimming, or the report of its trims stopped.
TRIM_GAP_S = 30
# After the load, the program runs on until two trims have come after the load's end (a step in
# the load's last seconds needs them to be judged), or under heaptrack for HEAPTRACK_TAIL_S (FOOT_S
# of samples, and a margin for a sampler held up at the end); at least UPLOAD_S, as the last
# export's upload runs in the background; at most TAIL_MAX_S.
UPLOAD_S = 10
HEAPTRACK_TAIL_S = FOOT_S + 5
TAIL_MAX_S = 45

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PYTHON = "/usr/bin/python3"   # Debian's, which has python3-pyftpdlib
FTP_USER, FTP_PASSWORD = "machine", "soak"

# The demo's centre line, start and end of its first straights, in WGS84 (the project's SWEREF 99
# TM coordinates 6580100 / 674200 and 6580166.628 / 674274.126, converted with PROJ).
LINE_FROM = (59.323687504, 18.061555133)
LINE_TO = (59.324254398, 18.062909536)


def log(text):
    print(text, flush=True)


# ---- The receiver's capture ----

def nmea(body):
    c = 0
    for ch in body.encode():
        c ^= ch
    return "$%s*%02X\r\n" % (body, c)


def degrees_minutes(value, width):
    d = int(value)
    return "%0*d%08.5f" % (width, d, (value - d) * 60.0)


def write_capture(path, epochs_one_way=1200):
    """Epochs of equal length (so the fake receiver sends one per chunk), there and back again."""
    rows = []
    n = 2 * epochs_one_way
    for i in range(n):
        f = i / epochs_one_way if i < epochs_one_way else (n - i) / epochs_one_way
        lat = LINE_FROM[0] + f * (LINE_TO[0] - LINE_FROM[0])
        lon = LINE_FROM[1] + f * (LINE_TO[1] - LINE_FROM[1])
        seconds = i / 10.0
        when = "12%02d%05.2f" % (int(seconds // 60), seconds % 60)
        where = "%s,%s,N,%s,E," % (when, degrees_minutes(lat, 2), degrees_minutes(lon, 3))
        height = "%.3f" % (27.0 + 0.2 * f)
        rows.append(nmea("PNCTGGA," + where + "4,12,0.9," + height + ",M,0.000,M,1.0,0000,0132") +
                    nmea("GPGGA," + where + "4,12,0.9," + height + ",M,0.000,M,1.0,0000"))
    lengths = {len(r) for r in rows}
    assert len(lengths) == 1, lengths
    with open(path, "w", newline="") as f:
        f.write("".join(rows))
    return lengths.pop()


# ---- X: keys through XTEST, and the windows shown ----

class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class X:
    IS_VIEWABLE = 2

    def __init__(self, display):
        self.x = ctypes.CDLL("libX11.so.6")
        self.t = ctypes.CDLL("libXtst.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XStringToKeysym.restype = ctypes.c_ulong
        self.x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                      ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                      ctypes.POINTER(ctypes.c_uint)]
        self.x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
        self.t.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.t.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                ctypes.c_ulong]
        self.t.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        # A window that goes away between the listing and the question is no error of ours.
        self.handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
        self.x.XSetErrorHandler(self.handler)
        self.d = self.x.XOpenDisplay(display.encode())
        if not self.d:
            raise RuntimeError("cannot open display " + display)
        self.root = self.x.XDefaultRootWindow(self.d)

    def key(self, name, modifier=None):
        code = lambda n: self.x.XKeysymToKeycode(self.d, self.x.XStringToKeysym(n.encode()))
        if modifier:
            self.t.XTestFakeKeyEvent(self.d, code(modifier), 1, 0)
        self.t.XTestFakeKeyEvent(self.d, code(name), 1, 0)
        self.t.XTestFakeKeyEvent(self.d, code(name), 0, 0)
        if modifier:
            self.t.XTestFakeKeyEvent(self.d, code(modifier), 0, 0)
        self.x.XSync(self.d, 0)

    def click(self, x, y):
        self.t.XTestFakeMotionEvent(self.d, -1, x, y, 0)
        self.t.XTestFakeButtonEvent(self.d, 1, 1, 0)
        self.t.XTestFakeButtonEvent(self.d, 1, 0, 0)
        self.x.XSync(self.d, 0)

    def shown(self):
        return len(self.windows())

    def windows(self):
        """The viewable top-level windows that are not menus or tooltips (override-redirect): for
        each its name and place (x, y, width, height), in the order of the stack, the top one last."""
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children = ctypes.POINTER(ctypes.c_ulong)()
        n = ctypes.c_uint()
        if not self.x.XQueryTree(self.d, self.root, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                                 ctypes.byref(n)):
            return 0
        found = []
        for i in range(n.value):
            a = XWindowAttributes()
            if (self.x.XGetWindowAttributes(self.d, children[i], ctypes.byref(a)) and
                    a.map_state == self.IS_VIEWABLE and not a.override_redirect):
                name = ctypes.c_char_p()
                title = ""
                if self.x.XFetchName(self.d, children[i], ctypes.byref(name)) and name.value is not None:
                    title = name.value.decode(errors="replace")
                    self.x.XFree(name)
                found.append((title, a.x, a.y, a.width, a.height))
        if children:
            self.x.XFree(children)
        return found


def wait_until(condition, timeout_s, step_s=0.1):
    end = time.monotonic() + timeout_s
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(step_s)
    return condition()


# ---- Memory of a process ----

def status_kb(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def heap_mapping_kb(pid):
    """Size and Rss of the [heap] mapping (the main arena's sbrk heap), in kB."""
    size = rss = 0
    inside = False
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
                inside = line.rstrip().endswith("[heap]")
            elif inside and line.startswith("Size:"):
                size = int(line.split()[1])
            elif inside and line.startswith("Rss:"):
                rss = int(line.split()[1])
    return size, rss


def cpu_seconds(pid):
    """User and system time the process has used so far."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def read_trims(path, t0):
    """The program's heap trims as libsoakheap.so noted them: (seconds since `t0`, resident kB just
    after the trim, kB in use then), from its lines "<CLOCK_MONOTONIC s> <kB> <bytes>" (Python's
    time.monotonic() reads the same clock)."""
    trims = []
    try:
        with open(path) as f:
            for line in f:
                fields = line.split()
                if len(fields) == 3 and int(fields[1]) >= 0:
                    trims.append((float(fields[0]) - t0, int(fields[1]), int(fields[2]) // 1024))
    except (OSError, ValueError):
        pass
    return trims


def last_mallinfo(path):
    try:
        with open(path) as f:
            lines = f.read().splitlines()
    except OSError:
        return None
    if not lines:
        return None
    fields = lines[-1].split()
    return [int(v) // 1024 for v in fields[1:5]] if len(fields) == 5 else None


def program_pid(parent, exe):
    """The pid of `exe` among the descendants of `parent` (heaptrack starts the program as its child)."""
    exe = os.path.realpath(exe)
    for _ in range(200):
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                if os.path.realpath("/proc/%s/exe" % entry) != exe:
                    continue
                pid = int(entry)
                p = pid
                while p > 1:
                    if p == parent:
                        return pid
                    with open("/proc/%d/stat" % p) as f:
                        p = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, ValueError, IndexError):
                continue
        time.sleep(0.1)
    return None


class ResidentSampler(threading.Thread):
    """The resident memory of a process every RSS_SAMPLE_S seconds (/proc/PID/statm, as VmRSS),
    as (seconds since `t0`, kB) in `series` and in a file, until stopped."""

    def __init__(self, pid, t0, path):
        super().__init__(daemon=True)
        self.pid, self.t0 = pid, t0
        self.series = []
        self.file = open(path, "w", buffering=1)
        self.stopped = threading.Event()
        self.page_kb = os.sysconf("SC_PAGE_SIZE") // 1024

    def run(self):
        self.file.write("seconds,VmRSS_kB\n")
        due = 0.0
        while not self.stopped.is_set():
            try:
                with open("/proc/%d/statm" % self.pid) as f:
                    kb = int(f.read().split()[1]) * self.page_kb
            except (OSError, ValueError, IndexError):
                break
            t = time.monotonic() - self.t0
            self.series.append((t, kb))
            self.file.write("%.2f,%d\n" % (t, kb))
            due = max(due + RSS_SAMPLE_S, t)
            self.stopped.wait(due - (time.monotonic() - self.t0))
        self.file.close()

    def stop(self):
        self.stopped.set()
        self.join()


# ---- The run ----

class Soak:
    def __init__(self, args):
        self.args = args
        self.build = os.path.abspath(args.build)
        self.out = os.path.abspath(args.out)
        self.procs = []
        self.actions = {"F12": 0, "status opened": 0, "status closed": 0, "ntrip opened": 0, "ntrip closed": 0,
                        "asked": 0, "unanswered": 0}
        # When each F12 was pressed, and the points in the log as seen after each (time.monotonic()):
        # what the program's first hourly check can have exported.
        self.presses = []
        self.seen = []

    def start(self, name, argv, env=None, **kw):
        logf = open(os.path.join(self.out, name + ".log"), "w")
        p = subprocess.Popen(argv, stdout=logf, stderr=subprocess.STDOUT, env=env, start_new_session=True, **kw)
        self.procs.append((name, p))
        return p

    def stop_all(self):
        for name, p in reversed(self.procs):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
                try:
                    p.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    os.killpg(p.pid, signal.SIGKILL)
                    p.wait()

    def bin(self, name):
        path = os.path.join(self.build, "bin", name)
        if not os.access(path, os.X_OK):
            alt = os.path.join(self.build, "tools", name, name)
            path = alt if os.access(alt, os.X_OK) else path
        return path

    def setup(self):
        a = self.args
        os.makedirs(self.out, exist_ok=True)
        self.home = os.path.join(self.out, "home")
        shutil.rmtree(self.home, ignore_errors=True)
        shutil.copytree(os.path.join(REPO, "demo"), self.home)
        self.project = os.path.join(self.home, "Road", "Demo")
        open(os.path.join(self.project, "PointsLog.csv"), "a").close()
        self.server = os.path.join(self.out, "ftp")
        shutil.rmtree(self.server, ignore_errors=True)
        os.makedirs(self.server)
        self.runtime = os.path.join(self.out, "runtime")
        shutil.rmtree(self.runtime, ignore_errors=True)
        os.makedirs(self.runtime, mode=0o700)
        env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime)

        # Xvfb of our own; -displayfd gives the number it took.
        r, w = os.pipe()
        self.start("xvfb", ["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                   pass_fds=(w,))
        os.close(w)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(r, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(r)
        self.display = ":" + number.decode().strip()
        env["DISPLAY"] = self.display

        ftp_port = free_port()
        self.start("ftp", [PYTHON, "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", str(ftp_port), "-w", "-d",
                           self.server, "-u", FTP_USER, "-P", FTP_PASSWORD], env=env)
        caster_port = free_port()
        self.start("caster", [self.bin("fakecaster"), "--port", str(caster_port), "--mount", "SOAK", "--capture",
                              os.path.join(REPO, "tests", "data", "captures", "rtcm3.log"), "--period", "1000"],
                   env=env)
        self.start("machine", [self.bin("fakemachine"), "--period-ms", "200"], env=env)
        capture = os.path.join(self.out, "receiver.nmea")
        epoch = write_capture(capture)
        devices = os.path.join(self.out, "dev", "serial", "by-id")
        os.makedirs(devices, exist_ok=True)
        link = os.path.join(devices, "usb-NavCom_Technology_SF-3050_GNSS_Receiver_SOAK000000000042-if00-port0")
        self.start("receiver", [self.bin("fakereceiver"), capture, "--link", link, "--chunk", str(epoch), "--pause",
                                "100", "--loop"], env=env)
        if not wait_until(lambda: os.path.exists(link), 10):
            raise RuntimeError("the fake receiver did not start")
        # The device library lists the system's serial ports and these: the pseudo-terminal is none.
        env["SATIO_EXTRA_PORTS"] = os.path.realpath(link)
        for port in (ftp_port, caster_port):
            if not wait_until(lambda: connectable(port), 15):
                raise RuntimeError("a peer did not come up on port %d" % port)

        with open(os.path.join(REPO, "demo", "Trendal.ini")) as f:
            demo = f.read()
        # The demo's settings less its simulation, with the real receiver, peer, caster and server.
        demo = re.sub(r"(?ms)^\[(NTRIP|libSatio)\].*?(?=^\[|\Z)", "", demo)
        demo = demo.replace("GpsType=4", "GpsType=12").replace("ExaSyst=4", "ExaSyst=3")
        settings = demo + (
            "[libSatio]\nEnabled=1\nPortGNSS1=COM7\n[ComPorts]\nCOM7=%s\n"
            "[NTRIP]\nNtrip_enabled=1\nSendToComGps=1\nHost=127.0.0.1\nPort=%d\nMountpoint=SOAK\n"
            "Username=soak\nPassword=soak\n"
            "[Settings]\nAutomaticExportHD=1\nAutomaticExportFTP=1\nAutomaticExportCount=0\nExportFileType=1\n"
            "CumulativeExport=0\n"
            "[Network]\nFtpAddress=127.0.0.1:%d\nFtpUser=%s\nFtpPassword=%s\n") % (
                link, caster_port, ftp_port, FTP_USER, FTP_PASSWORD)
        with open(os.path.join(self.home, "Trendal.ini"), "w", newline="\r\n") as f:
            f.write(settings)

        env["TERVIO_HOME"] = self.home
        for assignment in a.env:
            name, _, value = assignment.partition("=")
            env[name] = value
        tervio = self.bin("tervio")
        self.mallinfo = os.path.join(self.out, "mallinfo.txt")
        self.trims_file = os.path.join(self.out, "trims.txt")
        if a.heaptrack:
            self.heaptrack_out = os.path.join(self.out, "heaptrack.tervio")
            argv = ["heaptrack", "-o", self.heaptrack_out, tervio]
        else:
            preload = os.path.join(self.build, "bin", "libsoakheap.so")
            env["LD_PRELOAD"] = preload + (":" + env["LD_PRELOAD"] if env.get("LD_PRELOAD") else "")
            env["SOAK_MALLINFO_FILE"] = self.mallinfo
            env["SOAK_MALLINFO_PERIOD_S"] = str(SAMPLE_S)
            env["SOAK_TRIM_FILE"] = self.trims_file
            for path in (self.mallinfo, self.trims_file):
                if os.path.exists(path):
                    os.remove(path)
            argv = [tervio]
        self.launched = time.monotonic()
        self.launcher = self.start("tervio", argv, env=env, cwd=self.home)
        self.pid = program_pid(self.launcher.pid, tervio)
        if not self.pid:
            raise RuntimeError("the program did not start")
        self.x = X(self.display)

    def points(self):
        """The rows of the project's point log (",number,code,X,Y,Z,...")."""
        with open(os.path.join(self.project, "PointsLog.csv"), errors="replace") as f:
            return sum(1 for line in f if line.split(",")[1:2] and line.split(",")[1].strip().isdigit())

    def wait_started(self):
        """Until the main window shows and an F12 logs a point (the receiver's positions are in)."""
        if not wait_until(lambda: self.x.shown() >= 1, 60):
            raise RuntimeError("the main window did not show")
        self.shown_at = time.monotonic()
        end = time.monotonic() + 90
        while time.monotonic() < end:
            before, counted = self.points(), dict(self.actions)
            self.press_f12()
            if self.points() > before:
                return
            # Pressed before the program could log: not a point lost, nor a question of the load.
            self.actions = counted
            self.close_extra_windows()
        raise RuntimeError("F12 logged no point within 90 s of the window showing")

    def press_f12(self):
        """F12 saves the position. Without a known heading (one antenna, the machine not yet slewed
        round) the program asks "Bad accuracy, save anyway?" and the operator answers Yes (Return).
        Returns once the point is in the log, or the question is answered, or 15 s have passed."""
        before = self.points()
        self.presses.append(time.monotonic())
        self.x.key("F12")
        self.actions["F12"] += 1
        logged = lambda: self.note_points() > before
        asking = lambda: self.x.shown() > self.base_windows
        if not wait_until(lambda: logged() or asking(), 15) or logged():
            return
        self.actions["asked"] += 1
        # The box shows a moment before it has the keyboard: a Return too early goes to the main
        # window, so it is sent again while the box stays.
        for _ in range(5):
            time.sleep(0.5)
            self.x.key("Return")
            if wait_until(lambda: not asking(), 3):
                wait_until(logged, 5)
                return
        self.actions["unanswered"] += 1
        log("  the question after F12 did not close")
        self.close_extra_windows()

    def note_points(self):
        n = self.points()
        self.seen.append((time.monotonic(), n))
        return n

    def close_extra_windows(self):
        for _ in range(5):
            if self.x.shown() <= self.base_windows:
                return
            self.x.key("Escape")
            wait_until(lambda: self.x.shown() <= self.base_windows, 3)

    def open_and_close(self, what, keys, close):
        for key, modifier in keys:
            self.x.key(key, modifier)
            time.sleep(0.2)
        if not wait_until(lambda: self.x.shown() > self.base_windows, 10):
            self.actions["unanswered"] += 1
            log("  %s did not open" % what)
            self.close_extra_windows()
            return
        self.actions[what + " opened"] += 1
        time.sleep(1.0)
        close()
        if wait_until(lambda: self.x.shown() <= self.base_windows, 10):
            self.actions[what + " closed"] += 1
        else:
            self.actions["unanswered"] += 1
            log("  %s did not close" % what)
            self.close_extra_windows()

    def open_status(self):
        """Settings (Alt+S), its fifth entry Show Status, Return; closed by a click on its Close
        button, which spans the bottom of the window."""
        def close():
            for title, x, y, w, h in self.x.windows():
                if title == "Status":
                    self.x.click(x + w // 2, y + h - 35)
        self.open_and_close("status", [("s", "Alt_L"), ("Down", None), ("Down", None), ("Down", None),
                                       ("Down", None), ("Return", None)], close)

    def open_ntrip(self):
        """N opens the NTRIP window; Escape closes it."""
        self.open_and_close("ntrip", [("n", None)], lambda: self.x.key("Escape"))

    def sample(self, t):
        rss = status_kb(self.pid, "VmRSS")
        size, heap_rss = heap_mapping_kb(self.pid)
        mi = None if self.args.heaptrack else last_mallinfo(self.mallinfo)
        row = [round(t), rss, size, heap_rss] + (mi if mi else [-1, -1, -1, -1]) + [cpu_seconds(self.pid)]
        self.samples.append(row)
        self.csv.write(",".join(str(v) for v in row) + "\n")
        self.csv.flush()

    def run(self):
        a = self.args
        self.setup()
        self.base_windows = 1
        self.wait_started()
        self.base_windows = self.x.shown()
        log("soak: program pid %d on %s, started; %d minutes of load from now (output in %s)" %
            (self.pid, self.display, a.minutes, self.out))
        self.samples = []
        self.csv = open(os.path.join(self.out, "memory.csv"), "w")
        self.csv.write("seconds,VmRSS_kB,heap_size_kB,heap_rss_kB,in_use_kB,free_kept_kB,mmapped_kB,arena_kB,"
                       "cpu_s\n")
        t0 = self.load_started = time.monotonic()
        self.rss = ResidentSampler(self.pid, t0, os.path.join(self.out, "rss.csv"))
        self.rss.start()
        total = a.minutes * 60
        next_sample = next_point = next_status = 0.0
        next_ntrip = 15.0
        next_status = 5.0
        while True:
            t = time.monotonic() - t0
            if t >= total:
                break
            if self.launcher.poll() is not None:
                raise RuntimeError("the program ended during the soak (status %s)" % self.launcher.returncode)
            if t >= next_sample:
                self.sample(t)
                next_sample += SAMPLE_S
            if t >= next_point:
                self.press_f12()
                next_point += POINT_EVERY_S
            elif t >= next_status:
                self.open_status()
                next_status += STATUS_EVERY_S
            elif t >= next_ntrip:
                self.open_ntrip()
                next_ntrip += NTRIP_EVERY_S
            time.sleep(0.2)
        self.sample(time.monotonic() - t0)
        self.load_s = self.samples[-1][0]
        self.run_on(t0)
        self.end_s = time.monotonic() - t0
        self.rss.stop()
        return self.finish()

    def run_on(self, t0):
        """After the load, the program runs on with its peers until two heap trims have come after
        the load's end, so that the memory kept at the load's last seconds is judged like the rest
        (under heaptrack, with no trims seen, until the samples hold FOOT_S more and a margin); at
        least UPLOAD_S, for the last export's upload, which runs in the background; at most
        TAIL_MAX_S."""
        since = time.monotonic()
        load_end = time.monotonic() - t0
        def enough():
            waited = time.monotonic() - since
            if waited < UPLOAD_S:
                return False
            if self.args.heaptrack:
                return waited > HEAPTRACK_TAIL_S
            return sum(1 for t, _, _ in read_trims(self.trims_file, t0) if t > load_end) >= 2
        wait_until(enough, TAIL_MAX_S, step_s=0.5)

    def finish(self):
        a = self.args
        os.kill(self.pid, signal.SIGTERM)
        try:
            status = self.launcher.wait(timeout=120)
        except subprocess.TimeoutExpired:
            status = "did not end within 120 s of SIGTERM"
        # The exit status of the program itself (heaptrack passes it on).
        self.exit_status = status

        total = self.load_s
        trims = [] if a.heaptrack else read_trims(self.trims_file, self.load_started)
        figures = report_memory(self.samples, self.rss.series, trims, total, self.end_s, not a.heaptrack)

        points = self.points()
        exports = self.compare_exports()
        log("points logged: %d of %d F12 presses (%d asked about accuracy, answered Yes)" %
            (points, self.actions["F12"], self.actions["asked"]))
        first_ends = hourly_export_ends(self.launched, self.shown_at, self.seen, self.presses, points,
                                        self.load_started + self.end_s)
        exported = report_exports(exports, points, first_ends)
        log("windows: status opened %d closed %d, NTRIP opened %d closed %d, unanswered %d" %
            (self.actions["status opened"], self.actions["status closed"], self.actions["ntrip opened"],
             self.actions["ntrip closed"], self.actions["unanswered"]))
        first, last = self.samples[0], self.samples[-1]
        log("processor time: %.1f s a minute of load (user and system)" %
            ((last[8] - first[8]) * 60.0 / max(1, last[0] - first[0])))
        log("program exit on SIGTERM: %s" % status)
        figures += [
            ("points", HELD if points == self.actions["F12"] else FAILED,
             "%d logged of %d F12 presses" % (points, self.actions["F12"])),
            exported,
            ("windows", HELD if self.actions["unanswered"] == 0 else FAILED,
             "%d actions unanswered" % self.actions["unanswered"]),
            ("exit on SIGTERM", HELD if status == 0 else FAILED, "%s" % status),
        ]
        if a.heaptrack:
            self.heaptrack_timeline()
        log("")
        line, code = verdict(figures)
        log(line)
        return code

    def compare_exports(self):
        """The files in the project's Logs and on the FTP server: {name: (bytes in Logs or None,
        bytes on the server or None)}."""
        def files(folder):
            found = {}
            for n in (sorted(os.listdir(folder)) if os.path.isdir(folder) else []):
                try:
                    with open(os.path.join(folder, n), "rb") as f:
                        found[n] = f.read()
                except OSError:
                    found[n] = b""
            return found
        local = files(os.path.join(self.project, "Logs"))
        remote = files(os.path.join(self.server, "Projects", "Demo", "Logs"))
        return {n: (local.get(n), remote.get(n)) for n in set(local) | set(remote)}

    def heaptrack_timeline(self):
        data = [f for f in os.listdir(self.out) if f.startswith("heaptrack.tervio")]
        if not data:
            log("heaptrack wrote no data")
            return
        massif = os.path.join(self.out, "heaptrack.massif")
        subprocess.run(["heaptrack_print", "-f", os.path.join(self.out, sorted(data)[-1]), "--print-massif", massif,
                        "--massif-detailed-freq", "1000000", "-p", "0", "-a", "0", "-T", "0", "-l", "0",
                        "-n", "0"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        snapshots = []
        seconds = None
        with open(massif) as f:
            for line in f:
                if line.startswith("time="):
                    seconds = float(line.split("=")[1])
                elif line.startswith("mem_heap_B=") and seconds is not None:
                    snapshots.append((seconds, int(line.split("=")[1])))
        if not snapshots:
            log("heaptrack: no snapshots in %s" % massif)
            return
        # heaptrack counts from the program's start, the soak from the end of its start-up.
        offset = self.load_started - self.launched
        total = self.load_s
        log("live heap (heaptrack), each the median of the two minutes up to the time:")
        for mark in [WINDOW_S] + [total * k / 4 for k in (1, 2, 3, 4)]:
            values = sorted(b for t, b in snapshots if offset + mark - WINDOW_S <= t <= offset + mark)
            if values:
                log("  %.1f min: %.1f MB" % (mark / 60.0, values[len(values) // 2] / 1048576.0))
        self.heaptrack_growth(os.path.join(self.out, sorted(data)[-1]), offset + total / 2, offset + total)

    def heaptrack_growth(self, data, start_s, end_s):
        """The allocation sites whose live bytes grew most from `start_s` to `end_s` (seconds of the
        program's run): the data cut at each time, the bytes still allocated there by call stack
        (heaptrack_print's leaked cost), compared stack by stack."""
        def live_by_site(seconds):
            cut = os.path.join(self.out, "heaptrack.cut.zst")
            stacks = os.path.join(self.out, "heaptrack.stacks")
            zcat = subprocess.Popen(["zstdcat", data], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            pack = subprocess.Popen(["zstd", "-q", "-1", "-f", "-o", cut], stdin=subprocess.PIPE)
            for line in zcat.stdout:
                # "c <hex>": the time of the next events, in milliseconds since the program started.
                if line.startswith(b"c ") and int(line[2:], 16) >= seconds * 1000:
                    break
                pack.stdin.write(line)
            zcat.kill()
            zcat.wait()
            pack.stdin.close()
            pack.wait()
            subprocess.run(["heaptrack_print", "-f", cut, "-p", "0", "-a", "0", "-T", "0", "-l", "0", "-F", stacks,
                           "--flamegraph-cost-type", "leaked"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            sites = {}
            with open(stacks, errors="replace") as f:
                for line in f:
                    stack, _, n = line.rstrip("\n").rpartition(" ")
                    # Outermost first; a site is named by its innermost frames that have a name.
                    named = [fr for fr in stack.split(";") if fr and not fr.startswith("0x")]
                    key = " <- ".join(reversed(named[-SITE_FRAMES:]))
                    sites[key] = sites.get(key, 0) + int(n)
            os.remove(cut)
            os.remove(stacks)
            return sites
        def lasting(seconds):
            # Per site the least of three moments 3.5 s apart: a window-sized buffer that happens to
            # be allocated at one moment is not memory kept.
            cuts = [live_by_site(seconds - k * SAMPLE_S / 2.0) for k in range(3)]
            return {k: min(c.get(k, 0) for c in cuts) for k in set().union(*cuts)}
        before, after = lasting(start_s), lasting(end_s)
        growth = sorted(((after.get(k, 0) - before.get(k, 0), k) for k in set(before) | set(after)), reverse=True)
        log("live heap by allocation site over the last half (heaptrack): %+.1f kB in all; the sites that grew "
            "most:" % ((sum(after.values()) - sum(before.values())) / 1024.0))
        for grown, site in growth[:SITES_SHOWN]:
            if grown < SITE_SHOWN_BYTES:
                break
            log("  %+.1f kB  %s" % (grown / 1024.0, site[:400]))


def level(samples, mark, column):
    """The median of a column over the samples of the two minutes up to `mark`: a window opened or
    an export running at the moment of one sample does not count as memory kept."""
    values = sorted(r[column] for r in samples if mark - WINDOW_S <= r[0] <= mark)
    return values[len(values) // 2] if values else -1


def feet(series, span_s=FOOT_S):
    """For each sample (seconds, kB) of a series, once `span_s` of it lie behind, the least value
    over the `span_s` up to it: the foot of the saw-tooth the trim makes of the resident memory."""
    result = []
    window = collections.deque()   # (seconds, kB), rising in both: the candidates for the least value
    for t, v in series:
        while window and window[-1][1] >= v:
            window.pop()
        window.append((t, v))
        while window[0][0] < t - span_s:
            window.popleft()
        if t - series[0][0] >= span_s:
            result.append((t, window[0][1]))
    return result


def kept_growth(series, half, end, span_s=FOOT_S, window_s=WINDOW_S, tail_s=FOOT_S, tail_values=1):
    """What a series of (seconds, kB) kept over the span from `half` to `end`: the most, over the
    moments s of that span with at least `tail_s` and `tail_values` values from s to its end, of
    the least value from s to the end, less the median foot (feet(), over `span_s`) of the
    `window_s` up to `half`. Returns (growth kB, s, the level at the half kB), or None when the
    series has no foot before the half or too little after it."""
    before = [v for t, v in feet(series, span_s) if half - window_s <= t <= half]
    if not before:
        return None
    base = statistics.median(before)
    best = None
    least = None
    count = 0
    for t, v in reversed(series):
        if t > end:
            continue
        if t < half:
            break
        least = v if least is None else min(least, v)
        count += 1
        if t <= end - tail_s and count >= tail_values and (best is None or least - base >= best[0]):
            best = (least - base, t)
    return None if best is None else (best[0], best[1], base)


def kept_after_trims(trims, half, end):
    """kept_growth() of the resident memory just after the heap trims, (seconds, kB): the least of
    two trims at least, at the half and to the end, so that a window's buffer alive at one trim
    does not count."""
    return kept_growth(trims, half, end, tail_s=0, tail_values=2)


def trim_gap(times, start, end):
    """The longest span from `start` to `end` without a heap trim at one of `times`, as (from, to):
    from the start to the first trim, between two, or from the last to the end."""
    marks = [start] + sorted(t for t in times if start < t < end) + [end]
    return max(zip(marks, marks[1:]), key=lambda span: span[1] - span[0])


# What a figure of the verdict came to: judged and within its bound, judged and not, or not judged.
HELD, FAILED, NOT_JUDGED = "held", "FAILED", "NOT JUDGED"


def report_memory(samples, rss, trims, total, end=None, trims_seen=True):
    """Prints the memory at the first minute and at each quarter, whether the program kept trimming
    its heap to the end, and whether the resident memory it kept grew by less than the bound over
    the last half. Returns two figures of the verdict, each (name, HELD, FAILED or NOT_JUDGED, what
    was seen): the heap trims and the memory kept. `samples` are the rows of memory.csv, `rss` the
    resident memory four times a second, (seconds, kB), `trims` the program's heap trims
    (read_trims()), `total` the load's length and `end` the end of the run (the program runs on
    after the load), in seconds from the load's start. The memory kept is the resident memory just
    after the trims; where they cannot be seen (`trims_seen` false: under heaptrack, where
    libsoakheap.so is not preloaded) or stopped, the foot of `rss`, which the first drawing after a
    trim makes a less steady measure. A span without trims is the trims' failure; the memory kept
    holds only where a measure judged it for a step from any moment of the load."""
    end = total if end is None else end
    half = total / 2
    after_trim = [(t, kb) for t, kb, _ in trims if t <= end]
    in_use = [(t, kb) for t, _, kb in trims if t <= end]
    kept_trimming = True
    if trims_seen:
        since, until = trim_gap([t for t, _ in after_trim], 0.0, end)
        kept_trimming = until - since <= TRIM_GAP_S
    on_trims = trims_seen and kept_after_trims(after_trim, half, end) is not None
    kept_rss = feet(after_trim if on_trims else rss)
    log("")
    log("memory, each the median of the two minutes up to the time (VmRSS kept: the least over each %d s %s):" %
        (FOOT_S, "just after the heap trims" if on_trims else "of the samples"))
    log("| minute | VmRSS MB | VmRSS kept MB | [heap] size MB | [heap] resident MB | in use MB | freed, kept MB |")
    log("|---|---|---|---|---|---|---|")
    mb = lambda kb: "%.1f" % (kb / 1024.0) if kb >= 0 else "-"
    for mark in [WINDOW_S] + [total * k / 4 for k in (1, 2, 3, 4)]:
        log("| %.1f | %s | %s | %s |" % (mark / 60.0, mb(level(samples, mark, 1)), mb(level(kept_rss, mark, 1)),
                                         " | ".join(mb(level(samples, mark, c)) for c in range(2, 6))))
    log("")
    if not trims_seen:
        trimming = ("heap trims", NOT_JUDGED, "not seen under heaptrack")
        log("heap trims: NOT JUDGED (not seen under heaptrack, where libsoakheap.so is not preloaded): whether the "
            "program kept trimming its heap is not known")
    else:
        gap = "%.0f s without one (%.1f to %.1f min), bound %d s" % (until - since, since / 60.0, until / 60.0,
                                                                   TRIM_GAP_S)
        trimming = ("heap trims", HELD if kept_trimming else FAILED, gap)
        log("heap trims: %d from the load's start to the end of the run (%.1f min, the load %.1f), the longest span "
            "without one %.0f s (%.1f to %.1f min), bound %d s: %s" %
            (sum(1 for t, _ in after_trim if t >= 0), end / 60.0, total / 60.0, until - since, since / 60.0,
             until / 60.0, TRIM_GAP_S, "within" if kept_trimming else
             "EXCEEDED (the program stopped trimming or was held up, or the report of its trims stopped: the "
             "memory it kept is not seen on the trims over that span; the samples are judged as well)"))
    # On the trims where they were made to the end; on the samples where there are none, or where
    # they stopped, and then besides.
    judgements = []
    if on_trims:
        times = [t for t, _ in after_trim if t >= half]
        judgements.append(("just after a heap trim (%d trims from the half on)" % len(times), "just after the trims",
                           kept_after_trims(after_trim, half, end), times[-2], "two trims"))
    if not on_trims or not kept_trimming:
        # As far as the samples go: a sampler that stopped judges no step after its last FOOT_S.
        sampled_to = min(end, rss[-1][0]) if rss else end
        judgements.append(("sampled four times a second (the least of each %d s)" % FOOT_S, "sampled",
                           kept_growth(rss, half, sampled_to), sampled_to - FOOT_S, "%d s of samples" % FOOT_S))
    exceeded = []     # (growth kB, how)
    held = []         # growth kB of the measures that judged the whole load
    judged_to = []    # (up to when a measure judged a step, what it needs after one)
    for how, short, kept, to, follow in judgements:
        if kept is None:
            log("last half, %s: NOT JUDGED, too few samples of the resident memory" % how)
            continue
        growth, since_kept, base = kept
        top = max(v for t, v in rss if t >= half)
        log("last half (%.1f to %.1f min): VmRSS kept %+.2f MB (the least %s from %.1f min to the end against the "
            "level at the half, %.1f MB; highest single sample %+.2f MB), bound < %.1f MB: %s" %
            (half / 60.0, total / 60.0, growth / 1024.0, how, since_kept / 60.0, base / 1024.0, (top - base) / 1024.0,
             BOUND_KB / 1024.0, "within" if growth < BOUND_KB else "EXCEEDED"))
        if to >= total:
            log("  judged for a step kept from any moment up to %.2f min (%s after it, the run going on to %.2f "
                "min), the whole load" % (to / 60.0, follow, end / 60.0))
        else:
            log("  NOT JUDGED: a step kept from after %.2f min, the load's last %.0f s (fewer than %s after it)" %
                (to / 60.0, total - to, follow))
        if growth >= BOUND_KB:
            exceeded.append((growth, short))
        elif to >= total:
            held.append(growth)
        else:
            judged_to.append((to, follow))
    kept_in_use = kept_after_trims(in_use, half, end)
    if kept_in_use is not None:
        log("  the allocator's bytes in use at the trims (heap and blocks of their own), the same way: %+.2f MB "
            "(least from %.1f min on)" % (kept_in_use[0] / 1024.0, kept_in_use[1] / 60.0))
    # A step seen kept fails wherever it was seen; within the bound, the memory holds only where a
    # measure reached the load's end.
    if exceeded:
        growth, short = max(exceeded)
        kept = ("memory kept", FAILED, "%+.2f MB over the last half (%s), bound < %.1f MB" %
                (growth / 1024.0, short, BOUND_KB / 1024.0))
    elif held:
        kept = ("memory kept", HELD, "%+.2f MB over the last half, bound < %.1f MB" %
                (max(held) / 1024.0, BOUND_KB / 1024.0))
    else:
        to, follow = max(judged_to, default=(None, None))
        seen = ("a step kept from after %.2f min, the load's last %.0f s (fewer than %s after it)" %
                (to / 60.0, total - to, follow)) if to is not None else "the last half (too few samples)"
        kept = ("memory kept", NOT_JUDGED, seen + ("" if kept_trimming else ", the heap trims having stopped"))
    return [trimming, kept]


def verdict(figures):
    """The soak's last line and exit status from its figures, each (name, HELD, FAILED or
    NOT_JUDGED, what was seen): each figure that failed or could not be judged named with what was
    seen; PASSED (0) only when every figure was judged and held, FAILED (1) when one failed, NOT
    JUDGED (3) when none failed but one could not be judged."""
    failed = ["%s: %s" % (name, seen) for name, state, seen in figures if state == FAILED]
    unjudged = ["%s not judged: %s" % (name, seen) for name, state, seen in figures if state == NOT_JUDGED]
    word, status = (("FAILED", 1) if failed else ("NOT JUDGED", 3) if unjudged else ("PASSED", 0))
    named = failed + unjudged
    return "soak: %s%s" % (word, " (%s)" % "; ".join(named) if named else ""), status


EXPORT_NAME = re.compile(r"_(\d+)-(\d+)_\d+\.\d+\.\d+\.\w+$")
# A point in a KOF export: " 05 ", its number, blanks to column 15, its code, X, Y, Z, the time.
KOF_POINT = re.compile(r" 05 (\d+) ")


def hourly_export_ends(launched, shown, seen, presses, points, end):
    """The numbers of points the program can have held at its first hourly export check with a
    point logged, the last point of its first export: the check comes every HOUSEKEEPING_S (give
    or take 5 %) from the timer's start, between `launched` and `shown` (the main window
    showing), up to HOUSEKEEPING_LATE_S later still. A count `seen` (time, points) before the
    earliest moment of a check was in the log by then; a point whose F12 was pressed (`presses`)
    after its latest moment was not. All in time.monotonic(), up to `end`; `points` the run's
    points."""
    ends = set()
    n = 1
    while launched + n * HOUSEKEEPING_S * 0.95 <= end:
        earliest = launched + n * HOUSEKEEPING_S * 0.95
        latest = shown + n * HOUSEKEEPING_S * 1.05 + HOUSEKEEPING_LATE_S
        surely = max([c for t, c in seen if t <= earliest], default=0)
        maybe = min(points, sum(1 for t in presses if t <= latest))
        ends.update(range(max(1, surely), maybe + 1))
        if surely >= 1:
            break
        n += 1
    return sorted(ends)


def exports_due(points, first_end):
    """The exports due when the first, at the hourly check, held points 1 to `first_end`: that one,
    then one for each POINTS_PER_EXPORT points after it, as (first point, last point)."""
    due = [(1, first_end)]
    while due[-1][1] + POINTS_PER_EXPORT <= points:
        due.append((due[-1][1] + 1, due[-1][1] + POINTS_PER_EXPORT))
    return due


def exported_points(data):
    """The point numbers a KOF export (bytes) holds, in its order (a line " 05 NUMBER ..." each), and
    the number of its lines that are neither a point nor its header (" 00 ...")."""
    numbers, other = [], 0
    for line in data.decode(errors="replace").splitlines():
        m = KOF_POINT.match(line)
        if m:
            numbers.append(int(m.group(1)))
        elif line.strip() and not line.startswith(" 00 "):
            other += 1
    return numbers, other


def spans(numbers):
    """Point numbers as runs: "1-3, 7"."""
    runs = []
    for n in sorted(set(numbers)):
        if runs and runs[-1][1] == n - 1:
            runs[-1][1] = n
        else:
            runs.append([n, n])
    return ", ".join("%d-%d" % (a, b) if a != b else "%d" % a for a, b in runs)


def judge_exports(exports):
    """What each export in the project's Logs holds and what is wrong with it on its own.
    `exports` maps a file's name to (its bytes in the project's Logs or None, its bytes on the FTP
    server or None). Returns ({name: (the range of its name or None, its points in order)} of the
    files in Logs, [faults of the files on their own: against their names, on the server, and
    points in two exports])."""
    held = {}
    faults = []
    holders = collections.defaultdict(list)
    for name in sorted(exports):
        local, remote = exports[name]
        if local is None:
            faults.append("%s: on the FTP server only" % name)
            continue
        numbers, other = exported_points(local)
        m = EXPORT_NAME.search(name)
        named = (int(m.group(1)), int(m.group(2))) if m else None
        held[name] = (named, numbers)
        for n in set(numbers):
            holders[n].append(name)
        count = collections.Counter(numbers)
        if named is None:
            faults.append("%s: not an export's name" % name)
        else:
            covered = set(range(named[0], named[1] + 1))
            lacking = covered - set(count)
            beyond = set(count) - covered
            if lacking:
                faults.append("%s: without points %s" % (name, spans(lacking)))
            if beyond:
                faults.append("%s: with points %s, beyond its name's" % (name, spans(beyond)))
        again = [n for n, c in count.items() if c > 1]
        if again:
            faults.append("%s: points %s in it more than once" % (name, spans(again)))
        if other:
            faults.append("%s: %d line%s neither a point nor the header" % (name, other, "" if other == 1 else "s"))
        if remote is None:
            faults.append("%s: not on the FTP server" % name)
        elif remote != local:
            faults.append("%s: not the same on the FTP server" % name)
    shared = collections.defaultdict(list)
    for n, names in holders.items():
        if len(names) > 1:
            shared[tuple(sorted(names))].append(n)
    for names, numbers in sorted(shared.items()):
        faults.append("points %s in %d exports: %s" % (spans(numbers), len(names), ", ".join(names)))
    return held, faults


def report_exports(exports, points, first_ends):
    """Prints the exports (`exports`, as judge_exports() takes them) against those due
    (exports_due() for one of `first_ends`, the one they match best), judged by the points they
    hold: each due export holds exactly the points it covers, each once, and is named by them; no
    point in two exports; none beyond those due; each byte-identical on the FTP server. Returns the
    figure of the verdict, ("exports", HELD or FAILED, what was seen)."""
    held, faults = judge_exports(exports)
    # The export of a due range: named by it and holding exactly its points, each once.
    exact = {name: named for name, (named, numbers) in held.items()
             if named is not None and sorted(numbers) == list(range(named[0], named[1] + 1))}
    best = None
    for k in first_ends:
        due = exports_due(points, k)
        matched = {}
        beyond = []
        for name in sorted(held):
            r = exact.get(name)
            if r in due and r not in matched:
                matched[r] = name
            else:
                numbers = held[name][1]
                beyond.append("%s (points %s%s)" % (name, spans(numbers) or "none",
                                                    ", again" if r in matched else ""))
        missing = [r for r in due if r not in matched]
        if best is None or len(missing) + len(beyond) < len(best[1]) + len(best[2]):
            best = (due, missing, beyond)
    due, missing, beyond = best if best else ([], [], ["%s (points %s)" % (n, spans(held[n][1]) or "none")
                                                       for n in sorted(held)])
    identical = sum(1 for local, remote in exports.values() if local is not None and local == remote)
    ok = not missing and not beyond and not faults
    log("exports: %d in the project's Logs, %d due (the first at the first hourly check, then one every %d points; "
        "points %s), %d of them byte-identical on the FTP server%s" %
        (len(held), len(due), POINTS_PER_EXPORT, ", ".join("%d-%d" % r for r in due) or "none", identical,
         "" if ok else ": WRONG"))
    if missing:
        log("  missing: points %s" % ", ".join("%d-%d" % r for r in missing))
    if beyond:
        log("  not due: %s" % "; ".join(beyond))
    for fault in faults:
        log("  " + fault)
    if not first_ends:
        log("  (the first hourly check with a point logged did not come in the run)")
    seen = ["missing points %s" % ", ".join("%d-%d" % r for r in missing)] if missing else []
    seen += ["%d not due" % len(beyond)] if beyond else []
    seen += ["%d other fault%s, listed above" % (len(faults), "" if len(faults) == 1 else "s")] if faults else []
    return ("exports", HELD if ok else FAILED, "; ".join(seen) or "exactly those due")


def free_port():
    import socket
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def connectable(port):
    import socket
    s = socket.socket()
    s.settimeout(1)
    try:
        s.connect(("127.0.0.1", port))
        return True
    except OSError:
        return False
    finally:
        s.close()


def main():
    p = argparse.ArgumentParser(description="The program under a working load, its memory watched.")
    p.add_argument("--build", required=True, help="an optimised build folder (scripts/run's build/run)")
    p.add_argument("--minutes", type=int, required=True)
    p.add_argument("--out", default=None, help="where its files go (default BUILD/soak)")
    p.add_argument("--heaptrack", action="store_true", help="run the program under heaptrack")
    p.add_argument("--env", action="append", default=[], help="NAME=VALUE for the program's environment")
    a = p.parse_args()
    if a.minutes < 10:
        p.error("--minutes must be 10 or more: the first minutes are start-up")
    a.out = a.out or os.path.join(a.build, "soak")
    # Stopped from outside (SIGTERM, or SIGINT even where a shell started it in the background),
    # the soak still ends the program and its peers.
    def stop(signum, frame):
        raise SystemExit("soak: stopped by signal %d" % signum)
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    soak = Soak(a)
    try:
        return soak.run()
    finally:
        soak.stop_all()


if __name__ == "__main__":
    sys.exit(main())
