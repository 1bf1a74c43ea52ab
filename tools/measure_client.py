#!/usr/bin/env python3
"""Measures the game's client under a private Xvfb, for one or more builds
in the same run (so a before/after pair sees the same machine load):

  * CPU sitting in the main menu for SECONDS seconds at 800 x 600 and at
    1024 x 768: the process's utime+stime from /proc/PID/stat as a share
    of one core, and the main thread's part (/proc/PID/task/PID/stat);
  * CPU in a practice game at 1024 x 768 left alone for GAME_SECONDS
    seconds (the player's own turn waiting, then the bot's turns), with
    the frames drawn a second;
  * frame pacing while the game animates (the pointer moving the camera,
    so every pass is drawn): the start times of FRAMES frames (median and 99th
    percentile of the interval, total drift against the 20 ms clock, in
    frames), and the CPU meanwhile;
  * start to the first drawn menu frame (median of RUNS starts).

A frame's start is the first event poll after a buffer swap, seen by a
small library preloaded into the game (tools/measure/frame_probe.c, built
here with cc); it wraps the calls of either SDL generation the same way.

  unshare -n sh -c 'ip link set lo up; python3 tools/measure_client.py \\
      before=/work/baseline/build/tarnwick:/work/main/data \\
      after=build/release/tarnwick:data'

Each argument is NAME=PROGRAM:DATA_DIR (the data folder is the working
directory). Needs Xvfb, xdotool and a C compiler. Prints one table.
"""
import os, shutil, signal, statistics, subprocess, sys, tempfile, time

FRAMES = int(os.environ.get("FRAMES", "3000"))
SECONDS = float(os.environ.get("SECONDS_IN_MENU", "10"))
GAME_SECONDS = float(os.environ.get("GAME_SECONDS", "60"))
RUNS = int(os.environ.get("RUNS", "5"))
HERE = os.path.dirname(os.path.abspath(__file__))


def build_probe(tmp):
    out = os.path.join(tmp, "frame_probe.so")
    subprocess.check_call(["cc", "-O2", "-shared", "-fPIC", "-o", out,
                           os.path.join(HERE, "measure", "frame_probe.c"), "-ldl"])
    return out


def start_xvfb(size):
    # Xvfb picks a free display number itself and writes it to the pipe:
    # tests running meanwhile take display numbers of their own.
    r, w = os.pipe()
    p = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", size, "-noreset", "-nolisten", "tcp"],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(w,))
    os.close(w)
    number = b""
    with os.fdopen(r, "rb") as f:
        while not number.endswith(b"\n"):
            c = f.read(1)
            if not c:
                break
            number += c
    if not number.strip().isdigit():
        p.kill()
        raise SystemExit("measure: no Xvfb")
    display = ":" + number.decode().strip()
    for _ in range(50):
        if subprocess.call(["xdotool", "getmouselocation"], env=dict(os.environ, DISPLAY=display),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) == 0:
            return p, display
        time.sleep(0.1)
    p.kill()
    raise SystemExit("measure: no Xvfb")


class Game:
    def __init__(self, program, data, display, probe, tmp, size):
        self.tmp = tempfile.mkdtemp(dir=tmp)
        self.cfg = os.path.join(self.tmp, "bench.cfg")
        with open(self.cfg, "w") as f:
            f.write("name Bench\nvd_width %d\nvd_height %d\nvd_fullscreen 0\n" % size)
        self.trace = os.path.join(self.tmp, "probe.txt")
        self.log = open(os.path.join(self.tmp, "out.log"), "w")
        env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy", LD_PRELOAD=probe,
                   TW_PROBE_OUT=self.trace, HOME=self.tmp)
        env.pop("TARNWICK_TIME_SCALE", None)
        self.display = display
        self.size = size
        # The SDL 1.2 program moves a pointer of its own by relative motion;
        # plain pointer motion (as its tests had it) keeps that motion exact.
        libs = subprocess.run(["ldd", program], capture_output=True, text=True).stdout
        self.relative = "libSDL-1.2" in libs
        if self.relative:
            env["SDL_MOUSE_RELATIVE"] = "0"
        self.t0 = int(time.time() * 1e6)  # wall clock, as the probe writes the first swap
        self.proc = subprocess.Popen([os.path.abspath(program), "-c", self.cfg], cwd=data, env=env,
                                     stdout=self.log, stderr=subprocess.STDOUT)

    def lines(self, what):
        try:
            with open(self.trace) as f:
                return [int(l.split()[1]) for l in f if l.startswith(what + " ")]
        except FileNotFoundError:
            return []

    def wait(self, what, count=1, timeout=60):
        end = time.time() + timeout
        while time.time() < end:
            got = self.lines(what)
            if len(got) >= count:
                return got
            time.sleep(0.05)
        raise SystemExit("measure: %s: no %s" % (self.proc.args[0], what))

    def xdo(self, *args):
        subprocess.call(["xdotool"] + list(args), env=dict(os.environ, DISPLAY=self.display),
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def click(self, x, y):
        w, h = self.size
        if self.relative:
            # Pinned to the corner (0, 0) by two sweeps, then 0.8 units a pixel.
            self.xdo("mousemove", "--sync", str(w - 1), "0")
            time.sleep(0.15)
            self.xdo("mousemove", "--sync", "0", str(h - 1))
            time.sleep(0.15)
            self.xdo("mousemove", "--sync", str(round(x / 0.8)), str(h - 1 - round(y / 0.8)))
        else:
            self.xdo("mousemove", "--sync", str(round(x * w / 800)), str(round((600 - y) * h / 600)))
        time.sleep(0.3)
        self.xdo("click", "1")
        time.sleep(0.5)

    def cpu(self):
        def ticks(path):
            with open(path) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return int(fields[11]) + int(fields[12])  # utime, stime
        pid = self.proc.pid
        total = ticks("/proc/%d/stat" % pid)
        main = ticks("/proc/%d/task/%d/stat" % (pid, pid))
        return total, main

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.log.close()


def measure(name, program, data, probe, tmp):
    result = {"name": name}
    xvfb, display = start_xvfb("1024x768x24")
    try:
        # Start to the first drawn frame.
        starts = []
        for _ in range(RUNS):
            g = Game(program, data, display, probe, tmp, (800, 600))
            first = g.wait("firstswap_realtime")[0]
            starts.append((first - g.t0) / 1000.0)
            g.stop()
        result["start_ms"] = statistics.median(starts)
        # CPU in the main menu at 800 x 600.
        g = Game(program, data, display, probe, tmp, (800, 600))
        g.wait("frame", 50)
        time.sleep(2)
        hz = os.sysconf("SC_CLK_TCK")
        t0, m0 = g.cpu()
        time.sleep(SECONDS)
        t1, m1 = g.cpu()
        g.stop()
        result["menu_cpu"] = 100.0 * (t1 - t0) / hz / SECONDS
        result["main_share"] = 100.0 * (m1 - m0) / max(1, t1 - t0)
        g = Game(program, data, display, probe, tmp, (1024, 768))
        g.wait("frame", 50)
        time.sleep(2)
        t0, m0 = g.cpu()
        time.sleep(SECONDS)
        t1, m1 = g.cpu()
        g.stop()
        result["menu_cpu_1024"] = 100.0 * (t1 - t0) / hz / SECONDS
        # A practice game left alone (a 1024 x 768 window fills the screen).
        g = Game(program, data, display, probe, tmp, (1024, 768))
        g.wait("frame", 50)
        time.sleep(1)
        g.click(400, 475)  # Practice
        g.click(740, 30)   # Start
        time.sleep(2)
        f0 = len(g.lines("frame"))
        c0 = g.cpu()[0]
        w0 = time.time()
        time.sleep(GAME_SECONDS)
        took = time.time() - w0
        result["game_cpu"] = 100.0 * (g.cpu()[0] - c0) / hz / took
        result["game_fps"] = (len(g.lines("frame")) - f0) / took
        # The same game animating: the pointer moves every 5 ms and the
        # camera with it, so each pass has something new to draw (a pass
        # the chain happens to miss is still left out, as in play). One
        # xdotool runs the whole chain.
        steps = int((FRAMES / 50.0 + 10) * 200)
        chain = []
        for i in range(steps):
            # Relative steps: the game may put the pointer back, and a move to
            # where it already is makes no event.
            chain += ["mousemove_relative", "--", str(4 if i % 2 else -4), "0", "sleep", "0.005"]
        mover = subprocess.Popen(["xdotool"] + chain, env=dict(os.environ, DISPLAY=display),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            time.sleep(1)
            from_frame = len(g.lines("frame"))
            c0 = g.cpu()[0]
            w0 = time.time()
            frames = g.wait("frame", from_frame + FRAMES + 1, timeout=FRAMES / 40 + 30)[from_frame:from_frame + FRAMES + 1]
            result["moving_cpu"] = 100.0 * (g.cpu()[0] - c0) / hz / (time.time() - w0)
        finally:
            mover.kill()
            mover.wait()
        with open(os.path.join(g.tmp, "out.log")) as f:
            result["in_game"] = "Initializing client" in f.read()
        g.stop()
        d = [(b - a) / 1000.0 for a, b in zip(frames, frames[1:])]
        d.sort()
        result["median_ms"] = statistics.median(d)
        result["p99_ms"] = d[int(0.99 * (len(d) - 1))]
        result["max_ms"] = d[-1]
        result["drift_frames"] = ((frames[-1] - frames[0]) / 1000.0 - 20.0 * FRAMES) / 20.0
    finally:
        xvfb.kill()
        xvfb.wait()
    return result


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    tmp = tempfile.mkdtemp(prefix="tw-measure-")
    try:
        probe = build_probe(tmp)
        rows = []
        for arg in sys.argv[1:]:
            name, rest = arg.split("=", 1)
            program, data = rest.rsplit(":", 1)
            rows.append(measure(name, program, data, probe, tmp))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    print("%-8s %8s %7s %7s %7s %7s %8s %8s %8s %9s %8s %8s %7s" % (
        "build", "start ms", "median", "p99", "max", "drift", "menu CPU", "main thr", "menu1024", "game idle",
        "game fps", "moving", "in game"))
    for r in rows:
        print("%-8s %8.1f %7.3f %7.3f %7.3f %7.3f %7.1f%% %7.1f%% %7.1f%% %8.1f%% %8.1f %7.1f%% %7s" % (
            r["name"], r["start_ms"], r["median_ms"], r["p99_ms"], r["max_ms"], r["drift_frames"], r["menu_cpu"],
            r["main_share"], r["menu_cpu_1024"], r["game_cpu"], r["game_fps"], r["moving_cpu"],
            "yes" if r["in_game"] else "no"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
