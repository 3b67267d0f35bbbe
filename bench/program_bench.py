#!/usr/bin/env python3
"""The whole program from outside: CPU and wake-ups at rest, start-up to its window, and the
resident memory of all its processes (the web engine's helpers included), each beside an
anchor measured the same way in the same run.

  bench/program_bench.py idle   [--seconds 20]    program vs a bare Qt window of the same size (and
                 [--rounds 3]                      that window with a one-second timer), offscreen
                                                   and on Xvfb
  bench/program_bench.py start  [--runs 7]        start to a mapped window on Xvfb: program vs cvlc
  bench/program_bench.py memory                   resident memory after start: program vs cvlc
  bench/program_bench.py open   [--runs 5]        drop to playing for a 3000-line .srt lesson and a
                                                   .script lesson vs the engine wrapper alone on the
                                                   same file in a fresh instance; memory after the
                                                   lesson and after the first look-up, and the time
                                                   of that look-up's entry page (build/bench/
                                                   bench_program_session, on Xvfb)
  bench/program_bench.py paused [--rounds 3]      CPU over --window s with a video paused in the player
                 [--window 10]                     pane, the second player window, the word exercise
                                                   and the dictation, vs cvlc paused on the same file
                                                   at the same picture size (its own video output
                                                   and the program's) and the engine wrapper alone
  bench/program_bench.py playing [--rounds 3]     CPU per second of playback, the reader following a
                                                   lesson of 20 lines and one of 3000, vs the same
                                                   anchors playing
  bench/program_bench.py day                      proportional memory of all processes and the web
                                                   engine's renderers after each step of a learner's
                                                   day, done three times over
  bench/program_bench.py lookup [--runs 5]        double click in the reader to the entry page shown,
                                                   the first look-up of a playing lesson and later ones
  bench/program_bench.py lessons                  resident and anonymous memory after each of the
                                                   largest lessons of a day (100,000 lines, a 900 KB
                                                   line, a 100,000-letter word) and after a 9-line
                                                   lesson before and after them, in one program

  --only WORDS   paused and playing: only the program rows named with one of the comma-separated words
  --load N       N processes that keep a core busy each, for the whole run (a machine under load)
  --also DIR     paused and playing: the program rows of another build folder too (a copy of an
                 earlier build/ with Quillmere and bench/bench_program_session), each right after
                 this build's in every round: before and after under the same load

The program runs from a copy of the built program folder (build/Quillmere) in a temporary
folder, so the build stays clean; the bare window is build/bench/bench_bare_window. Wake-ups
are context switches of every live thread (/proc/PID/task/*/status), CPU is user and system time of
every process of the program (/proc/PID/stat, threads that ended within the window included, and
helper programs it ran and waited for), counted in clock ticks of 10 ms. The Xvfb runs with
-noreset: no measurement pays for the server's reset when its last client leaves. Nothing here is a pass/fail check.
"""
import argparse
import contextlib
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.environ.get("QM_BUILD_DIR", os.path.join(HERE, "..", "build"))
PROGRAM_DIR = os.path.join(BUILD, "Quillmere")
BARE_WINDOW = os.path.join(BUILD, "bench", "bench_bare_window")
SESSION = os.path.join(BUILD, "bench", "bench_program_session")
SCREEN = "1600x1000x24"


def descendants(pid):
    """pid and every process below it."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(ppid, []).append(int(entry))
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children.get(p, []))
    return out


def read_text(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return ""


def field_sum(text, *keys):
    """The sum of the numbers after the keys that begin lines of a /proc status-like text."""
    return sum(int(line.split()[1]) for line in text.splitlines() if line.split()[:1] and line.split()[0] in keys)


def task_files(pids, name):
    """The file `name` of every live thread of the processes."""
    for p in pids:
        try:
            tasks = os.listdir(f"/proc/{p}/task")
        except OSError:
            continue
        for t in tasks:
            yield f"/proc/{p}/task/{t}/{name}"


CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def process_cpu(pids):
    """{pid: (CPU seconds, parent pid)} of each process: utime + stime of /proc/PID/stat, which
    count every thread the process has had, those that ended included (a sum over the live
    threads of /proc/PID/task misses a thread that ends within the window, and a media engine
    starts and ends threads all the time), plus cutime + cstime, the time of the children it
    has waited for: a helper program that runs and ends within the window (the engine's
    screensaver inhibitor, a shell script and the programs it starts) counts there. The kernel
    keeps them from the scheduler's exact run time; they are shown in clock ticks (10 ms)."""
    out = {}
    for p in pids:
        fields = read_text(f"/proc/{p}/stat").rsplit(")", 1)[-1].split()
        if len(fields) > 14:
            out[p] = (sum(int(f) for f in fields[11:15]) / CLOCK_TICKS, int(fields[1]))
    return out


def cpu_between(before, after):
    """CPU seconds spent between two process_cpu readings: what each process of the second
    spent since the first (a process that started in between counts whole). A process of the
    first that has ended and whose parent is still there has gone into its parent's time of
    waited-for children, whole: what it had spent before the first reading is taken off. One
    whose parent has gone too was waited for outside and counts nothing either way."""
    spent = sum(t - before.get(p, (0.0, 0))[0] for p, (t, _) in after.items())
    return spent - sum(t for p, (t, parent) in before.items() if p not in after and parent in after)


SWITCHES = ("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")


def switches(pids):
    """Context switches (voluntary and involuntary) over every thread of the processes."""
    return sum(field_sum(read_text(path), *SWITCHES) for path in task_files(pids, "status"))


def thread_switches(pid):
    """Context switches of the process's main thread alone."""
    return field_sum(read_text(f"/proc/{pid}/task/{pid}/status"), *SWITCHES)


def thread_count(pids):
    return sum(1 for _ in task_files(pids, ""))


def memory_mib(pids):
    """(resident, proportional) MiB summed over the processes."""
    texts = [read_text(f"/proc/{p}/smaps_rollup") for p in pids]
    return sum(field_sum(t, "Rss:") for t in texts) / 1024, sum(field_sum(t, "Pss:") for t in texts) / 1024


class Xvfb:
    def __init__(self):
        self.display = None
        self.proc = None

    def __enter__(self):
        for n in range(140, 240):
            if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
                self.display = f":{n}"
                break
        # Without -noreset the server resets itself each time its last client leaves: every
        # poll for a window (a client of its own) and every program measured would pay for it.
        self.proc = subprocess.Popen(["Xvfb", self.display, "-screen", "0", SCREEN, "-nolisten", "tcp", "-noreset"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if subprocess.run(["xdpyinfo", "-display", self.display], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                return self
            time.sleep(0.05)
        raise RuntimeError("Xvfb did not start")

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait()


class ProgramFolder:
    """A temporary copy of the built program folder (of this build, or of the one given),
    English material."""

    def __init__(self, program_dir=PROGRAM_DIR):
        self.program_dir = program_dir

    def __enter__(self):
        if not os.path.exists(os.path.join(self.program_dir, "Quillmere")):
            sys.exit(f"no program at {self.program_dir}: build first")
        self.tmp = tempfile.mkdtemp(prefix="qm-bench-")
        self.dir = os.path.join(self.tmp, "Quillmere")
        shutil.copytree(self.program_dir, self.dir, symlinks=True)
        os.makedirs(os.path.join(self.dir, "AppData", "CommonData"), exist_ok=True)
        with open(os.path.join(self.dir, "AppData", "CommonData", "LearningLanguage.data"), "w") as f:
            f.write("0000")
        # The profile (look, recent files) and desktop files go to the temporary folder too.
        self.env = dict(os.environ, HOME=self.tmp, XDG_CONFIG_HOME=os.path.join(self.tmp, "config"),
                        XDG_DATA_HOME=os.path.join(self.tmp, "data"),
                        XDG_CACHE_HOME=os.path.join(self.tmp, "cache"))
        return self

    def command(self):
        return [os.path.join(self.dir, "Quillmere")]

    def __exit__(self, *exc):
        shutil.rmtree(self.tmp, ignore_errors=True)


def start(cmd, env, display):
    env = dict(env)
    env.pop("DISPLAY", None)
    if display:
        env["DISPLAY"] = display
        env["QT_QPA_PLATFORM"] = "xcb"
    else:
        env["QT_QPA_PLATFORM"] = "offscreen"
    return subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)


def stop(proc):
    try:
        os.killpg(proc.pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
    time.sleep(0.3)


def visible_window(pid, display, name=None):
    args = ["xdotool", "search", "--onlyvisible"]
    args += ["--name", name] if name else ["--pid", str(pid)]
    r = subprocess.run(args, env=dict(os.environ, DISPLAY=display), stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL)
    return r.returncode == 0 and r.stdout.strip() != b""


def wait_window(proc, display, name=None, timeout=30):
    t0 = time.monotonic()
    while time.monotonic() - t0 < timeout:
        if proc.poll() is not None:
            return None
        if visible_window(proc.pid, display, name):
            return time.monotonic() - t0
        time.sleep(0.002)
    return None


def sample_idle(proc, settle, seconds):
    time.sleep(settle)
    pids = descendants(proc.pid)
    c0, w0, t0 = process_cpu(pids), switches(pids), time.monotonic()
    main0 = thread_switches(proc.pid)
    time.sleep(seconds)
    pids_after = descendants(proc.pid)
    c1, w1, t1 = process_cpu(pids_after), switches(pids_after), time.monotonic()
    main1 = thread_switches(proc.pid)
    span = t1 - t0
    return {
        "cpu_pct": 100 * cpu_between(c0, c1) / span,
        "wakeups_per_s": (w1 - w0) / span,
        "main_wakeups_per_s": (main1 - main0) / span,
        "processes": len(pids_after),
        "threads": thread_count(pids_after),
    }


def idle(args):
    """Each command in turn, round after round (the machine's load drifts); medians per row."""
    results = {}
    with ProgramFolder() as folder:
        commands = (("program", folder.command()), ("bare Qt window", [BARE_WINDOW]),
                    ("bare window, 1 s timer", [BARE_WINDOW, "--tick"]))
        for _ in range(args.rounds):
            for display_kind in ("offscreen", "Xvfb"):
                for name, cmd in commands:
                    if not os.path.exists(cmd[0]):
                        continue
                    with Xvfb() if display_kind == "Xvfb" else contextlib.nullcontext() as x:
                        p = start(cmd, folder.env, x.display if x else None)
                        try:
                            r = sample_idle(p, args.settle, args.seconds)
                        finally:
                            stop(p)
                    results.setdefault((display_kind, name), []).append(r)
    print(f"idle over {args.seconds} s after {args.settle} s of start-up, all processes of each; "
          f"median of {args.rounds} rounds (CPU min-max):")
    print(f"{'display':10} {'what':24} {'CPU % core':>10} {'(min-max)':>14} {'wake-ups/s':>11} {'main thread':>12}"
          f" {'procs':>6} {'threads':>8}")
    for (kind, name), rs in results.items():
        med = lambda key: statistics.median(r[key] for r in rs)
        cpus = [r["cpu_pct"] for r in rs]
        print(f"{kind:10} {name:24} {med('cpu_pct'):10.3f} {min(cpus):6.3f}-{max(cpus):6.3f} "
              f"{med('wakeups_per_s'):11.1f} {med('main_wakeups_per_s'):12.1f} {rs[-1]['processes']:6d}"
              f" {rs[-1]['threads']:8d}")


def cvlc_command(*args):
    """cvlc refuses to run as root: there it runs as nobody, which must be able to read the clip."""
    if os.geteuid() == 0:
        return ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "env", "HOME=/tmp", "cvlc", *args]
    return ["cvlc", *args]


def make_clip(path, seconds):
    """A test picture with a tone, as a talk's video."""
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    f"testsrc=size=640x360:rate=25:duration={seconds}", "-f", "lavfi", "-i",
                    f"sine=frequency=440:duration={seconds}", "-c:v", "mpeg4", "-q:v", "5", "-c:a", "mp2", path],
                   check=True)


def bench_clip(folder):
    os.chmod(folder, 0o755)
    clip = os.path.join(folder, "clip.mkv")
    if not os.path.exists(clip):
        make_clip(clip, 30)
    return clip


def startup(args):
    times = {"program": [], "cvlc": []}
    with ProgramFolder() as folder, Xvfb() as x:
        clip = bench_clip(folder.tmp)
        cvlc = cvlc_command("--no-audio", "--no-video-title-show", clip)
        for i in range(args.runs + 1):  # the first of each is a warm-up
            # cvlc's video window carries no process id: it is found by its title.
            for name, cmd, title in (("program", folder.command(), None), ("cvlc", cvlc, "VLC media player")):
                p = start(cmd, folder.env, x.display)
                t = wait_window(p, x.display, title)
                stop(p)
                if i > 0 and t is not None:
                    times[name].append(t * 1000)
    print(f"start to a mapped window on Xvfb (kept from resetting), {args.runs} runs after one warm-up (ms); "
          f"{load_text(args)}:")
    for name, ts in times.items():
        if ts:
            print(f"  {name:8} median {statistics.median(ts):7.0f}   min {min(ts):7.0f}   max {max(ts):7.0f}")
    if times["program"] and times["cvlc"]:
        print(f"  ratio program / cvlc (medians): {statistics.median(times['program']) / statistics.median(times['cvlc']):.2f}")


def memory(args):
    rows = []
    with ProgramFolder() as folder, Xvfb() as x:
        clip = bench_clip(folder.tmp)
        for name, cmd in (("program", folder.command()), ("cvlc idle", cvlc_command("--no-audio")),
                          ("cvlc playing", cvlc_command("--no-audio", "--loop", clip))):
            p = start(cmd, folder.env, x.display)
            try:
                time.sleep(args.settle)
                pids = descendants(p.pid)
                rows.append((name, len(pids), *memory_mib(pids)))
            finally:
                stop(p)
    print(f"memory {args.settle} s after start, all processes of each (MiB):")
    for name, n, rss, pss in rows:
        print(f"  {name:12} processes {n:2d}   resident {rss:7.1f}   proportional {pss:7.1f}")


def srt_time(ms):
    return f"{ms // 3600000:02d}:{ms // 60000 % 60:02d}:{ms // 1000 % 60:02d},{ms % 1000:03d}"


def make_lessons(folder, lines=3000, seconds=60):
    """A video with a 3000-line .srt beside it, and the same video with a 3000-line .script."""
    import sqlite3
    os.makedirs(folder, exist_ok=True)
    srt_video = os.path.join(folder, "talk.mkv")
    script_video = os.path.join(folder, "course.mkv")
    make_clip(srt_video, seconds)
    shutil.copyfile(srt_video, script_video)
    step = seconds * 1000 // lines
    with open(os.path.join(folder, "talk.srt"), "w", encoding="utf-8") as f:
        for i in range(lines):
            f.write(f"{i + 1}\n{srt_time(i * step)} --> {srt_time((i + 1) * step)}\n"
                    f"Line {i + 1} of the talk, with a few more words to read.\n第{i + 1}句的中文。\n\n")
    db = sqlite3.connect(os.path.join(folder, "course.script"))
    db.execute("create table tablename (linecnt, starttime, endtime, fgnstartpos, fgntxtlen, chnstartpos, "
               "chntxtlen, fgntxt, chntxt)")
    db.executemany("insert into tablename values (?, ?, ?, 0, 0, 0, 0, ?, ?)",
                   [(i + 1, i * step, (i + 1) * step, f"Line {i + 1} of the course, with a few more words.\n",
                     f"第{i + 1}句的中文。\n".encode("gb18030")) for i in range(lines)])
    db.commit()
    db.close()
    return {"srt": srt_video, "script": script_video}


def run_session(args_list, env):
    r = subprocess.run([SESSION] + args_list, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                       timeout=120, start_new_session=True)
    out = {}
    for line in r.stdout.decode(errors="replace").splitlines():
        parts = line.split()
        if len(parts) == 2:
            try:
                out[parts[0]] = float(parts[1])
            except ValueError:
                out[parts[0]] = parts[1]
    return out


def open_lesson(args):
    if not os.path.exists(SESSION):
        sys.exit(f"no {SESSION}: build the target bench_program_session first")
    figures = {}
    with ProgramFolder() as folder, Xvfb() as x:
        lessons = make_lessons(os.path.join(folder.tmp, "lessons"))
        env = dict(folder.env, DISPLAY=x.display, QT_QPA_PLATFORM="xcb", QUILLMERE_HOME=folder.dir)
        for i in range(args.runs + 1):  # the first round is a warm-up
            # The web view alone does not depend on the lesson: once a round serves both.
            webview = run_session(["webview", os.path.join(folder.dir, "AppData", "BasicDict", "theDectWord.html")],
                                  env)
            for kind, media in lessons.items():
                program = run_session(["program", media], env)
                engine = run_session(["engine", media], env)
                engine.update(webview)
                if i == 0:
                    continue
                for k, v in program.items():
                    figures.setdefault(f"{kind} {k}", []).append(v)
                for k, v in engine.items():
                    figures.setdefault(f"{kind} {k}", []).append(v)
                if isinstance(program.get("program_playing_ms"), float) and isinstance(engine.get("engine_playing_ms"), float):
                    figures.setdefault(f"{kind} ratio program/engine to playing", []).append(
                        program["program_playing_ms"] / engine["engine_playing_ms"])
                if isinstance(program.get("lookup_page_ms"), float) and isinstance(engine.get("webview_first_page_ms"), float):
                    figures.setdefault(f"{kind} ratio first look-up's page/web view alone", []).append(
                        program["lookup_page_ms"] / engine["webview_first_page_ms"])
                if isinstance(program.get("program_onplay_ms"), float) and isinstance(engine.get("engine_playing_ms"), float):
                    figures.setdefault(f"{kind} ratio program OnPlay/engine playing", []).append(
                        program["program_onplay_ms"] / engine["engine_playing_ms"])
    print(f"open and look-up on Xvfb, {args.runs} paired runs after one warm-up (median, min, max):")
    print_figures(figures, 52, 2)


class Session:
    """bench_program_session in a process of its own: its "name value" lines are read as they
    come; wait_ready() returns once it says it rests in the measured state."""

    def __init__(self, args_list, env, session=SESSION):
        import queue
        import threading
        self.figures = {}
        self.lines = queue.Queue()
        # QM_BENCH_STDERR names a file that collects the sessions' diagnostics.
        errors = os.environ.get("QM_BENCH_STDERR")
        self.proc = subprocess.Popen([session] + args_list, env=env, stdout=subprocess.PIPE,
                                     stderr=open(errors, "a") if errors else subprocess.DEVNULL,
                                     start_new_session=True)

        def read():
            for raw in self.proc.stdout:
                self.lines.put(raw.decode(errors="replace").strip())
            self.lines.put(None)
        threading.Thread(target=read, daemon=True).start()

    def _take(self, line):
        parts = line.split()
        if len(parts) == 2:
            try:
                self.figures[parts[0]] = float(parts[1])
            except ValueError:
                self.figures[parts[0]] = parts[1]

    def wait_ready(self, timeout=120):
        import queue
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                line = self.lines.get(timeout=1)
            except queue.Empty:
                continue
            if line is None:
                return False
            if line == "ready":
                return True
            self._take(line)
        return False

    def finish(self, timeout=300):
        """Waits for the session's own end; every line it printed is in figures."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            line = self.lines.get(timeout=max(0.1, deadline - time.monotonic()))
            if line is None:
                break
            self._take(line)
        self.stop()
        return self.figures

    def stop(self):
        stop(self.proc)


def thread_run_ns(pid):
    """Nanoseconds the process's main thread has run (/proc/PID/task/PID/schedstat, the
    scheduler's own count: exact where the clock ticks of stat are 10 ms)."""
    fields = read_text(f"/proc/{pid}/task/{pid}/schedstat").split()
    return int(fields[0]) if fields else 0


def live_thread_run_ns(pids):
    """{thread: nanoseconds run} of every live thread of the processes (the scheduler's exact
    count, /proc/PID/task/TID/schedstat)."""
    out = {}
    for path in task_files(pids, "schedstat"):
        fields = read_text(path).split()
        if fields:
            out[path] = int(fields[0])
    return out


def measure_cpu(proc, seconds, figures=None, ui_thread=True):
    """Per cent of a core used by the process and every process below it over `seconds`;
    with a dict `figures`, the share of the threads alive at the window's end goes there
    ("live_pct": the scheduler's exact run time, a thread begun within the window whole; what
    ended within it is not counted), and, where the main thread is the program's UI thread
    (`ui_thread`), its own share of a core and its wake-ups a second ("ui_pct",
    "ui_wakeups_per_s"). A process measured without a dict has nothing but its total read."""
    c0, t0 = process_cpu(descendants(proc.pid)), time.monotonic()
    ui = figures is not None and ui_thread
    if ui:
        r0, w0 = thread_run_ns(proc.pid), thread_switches(proc.pid)
    if figures is not None:
        l0 = live_thread_run_ns(descendants(proc.pid))
    time.sleep(seconds)
    c1, t1 = process_cpu(descendants(proc.pid)), time.monotonic()
    if figures is not None:
        l1 = live_thread_run_ns(descendants(proc.pid))
        figures["live_pct"] = 100 * sum(ns - l0.get(t, 0) for t, ns in l1.items()) / 1e9 / (t1 - t0)
    if ui:
        figures["ui_pct"] = 100 * (thread_run_ns(proc.pid) - r0) / 1e9 / (t1 - t0)
        figures["ui_wakeups_per_s"] = (thread_switches(proc.pid) - w0) / (t1 - t0)
    return 100 * cpu_between(c0, c1) / (t1 - t0)


def make_talk(folder, home, lines=20, seconds=60):
    """A 640x360 video with a course database of `lines` lines, a word list and two of its
    words in the learner's book of new words: what the practice windows need."""
    import sqlite3
    os.makedirs(folder, exist_ok=True)
    # cvlc runs as nobody where this runs as root: the clip must be readable to it.
    for d in (os.path.dirname(folder), folder):
        os.chmod(d, 0o755)
    video = os.path.join(folder, "talk.mkv")
    make_clip(video, seconds)
    step = seconds * 1000 // lines
    rows, places = [], {"course": [], "words": []}
    for i in range(lines):
        # The word exercise asks only of words whose first line is not the first.
        text = f"Line {i + 1} of the course, with a few more words.\n" if i else "A short talk.\n"
        for w in places:
            if w in text:
                places[w].append(f"({w}:{i}:{text.index(w)})")
        rows.append((i, i * step + 100, (i + 1) * step - 100, text, f"第{i + 1}句的中文。\n".encode("gb18030")))
    db = sqlite3.connect(os.path.join(folder, "talk.script"))
    db.execute("create table tablename (linecnt, starttime, endtime, fgnstartpos, fgntxtlen, chnstartpos, "
               "chntxtlen, fgntxt, chntxt)")
    db.executemany("insert into tablename values (?, ?, ?, 0, 0, 0, 0, ?, ?)", rows)
    db.execute("create table wordlist (stroriginalword text, strforms text)")
    db.executemany("insert into wordlist values (?, ?)", [(w, "".join(p)) for w, p in places.items()])
    db.commit()
    db.close()
    add_book_words(home)
    return video


def add_book_words(home):
    """Two words of the talk in the learner's book of new words of the program folder."""
    import sqlite3
    book = sqlite3.connect(os.path.join(home, "AppData", "UserData", "EngUnKownWord.script"))
    book.execute("create table if not exists tablename (stroriginalword text unique)")
    book.executemany("insert or ignore into tablename values (?)", [("course",), ("words",)])
    book.commit()
    book.close()


def session_env(folder, x):
    return dict(folder.env, DISPLAY=x.display, QT_QPA_PLATFORM="xcb", QUILLMERE_HOME=folder.dir)


@contextlib.contextmanager
def talk_session():
    """A program folder, an Xvfb, the sessions' environment and the practice talk in it."""
    if not os.path.exists(SESSION):
        sys.exit(f"no {SESSION}: build the target bench_program_session first")
    with ProgramFolder() as folder, Xvfb() as x:
        yield folder, x, session_env(folder, x), make_talk(os.path.join(folder.tmp, "talk"), folder.dir)


def run_measured(args_list, env, seconds, session=SESSION):
    """(CPU % of a core, the session's figures) of a session in its measured state; the
    figures also hold its UI thread's share of a core and wake-ups (measure_cpu)."""
    s = Session(args_list, env, session)
    try:
        if not s.wait_ready():
            return None, s.figures
        return measure_cpu(s.proc, seconds, s.figures), s.figures
    finally:
        s.stop()


CLIP_SIZE = (640, 360)  # make_clip's picture


def engine_picture(area, source=CLIP_SIZE):
    """The picture the media engine draws for the clip in a window of that size: the largest of
    the clip's shape that fits, its sides cut to whole pixels as the engine cuts them."""
    (aw, ah), (w, h) = area, source
    scaled_width = w * ah // h
    if scaled_width <= aw:
        return scaled_width, ah
    return aw, h * aw // w


def cvlc_zoom(picture_width, source=CLIP_SIZE):
    """The --zoom that gives cvlc's picture (and its window) exactly that width: cvlc takes the
    zoom in thousandths, cut, and cuts the width it gives."""
    thousandths = -(-picture_width * 1000 // source[0])
    return f"{(thousandths + 0.4) / 1000:.4f}"


def cvlc_measured(clip, picture, display, seconds, vout=None, paused=False, sub_file=None):
    """cvlc playing (or paused) the clip with its picture `picture` wide (its window follows the
    picture; the height follows the clip's shape), sound to ALSA's null device as the program's
    in these runs; with `sub_file` it draws those subtitles over the picture. (% of a core
    all-in, % of a core of its live threads)."""
    cmd = cvlc_command("-I", "rc", "--rc-fake-tty", "--no-video-title-show", "--aout=alsa",
                       "--alsa-audio-device=null", f"--zoom={cvlc_zoom(picture[0])}", *([f"--vout={vout}"] if vout else []),
                       *([f"--sub-file={sub_file}"] if sub_file else []), "--loop", clip)
    env = dict(os.environ, DISPLAY=display)
    p = subprocess.Popen(cmd, env=env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                         start_new_session=True)
    try:
        time.sleep(3)
        if paused:
            p.stdin.write(b"pause\n")
            p.stdin.flush()
        time.sleep(2)
        figures = {}
        # cvlc's main thread is no UI thread of the program's: only its live threads count.
        cpu = measure_cpu(p, seconds, figures, ui_thread=False)
        return cpu, figures["live_pct"]
    finally:
        stop(p)


def parse_size(text, default=(640, 360)):
    try:
        w, h = (int(v) for v in str(text).split("x"))
        return w, h
    except ValueError:
        return default


def print_rows(title, results, anchors):
    """Each row's median and range, and its ratio to each anchor's median (in the order given)."""
    print(title)
    bases = [statistics.median(v) if (v := [x for x in results.get(a, []) if x is not None]) else None
             for a in anchors]
    for name, values in results.items():
        v = [x for x in values if x is not None]
        if not v:
            print(f"  {name:56} failed")
            continue
        ratios = " ".join(f"{statistics.median(v) / b:6.2f}x" if b else "     -" for b in bases)
        print(f"  {name:56} {statistics.median(v):7.2f} {min(v):7.2f}-{max(v):<7.2f} {ratios}")


def print_figures(figures, width, digits):
    """Each figure's median, min and max over the runs, by name; what is not a number as it came."""
    for k in sorted(figures):
        v = [x for x in figures[k] if isinstance(x, float)]
        if v:
            print(f"  {k:{width}} {statistics.median(v):9.{digits}f} {min(v):9.{digits}f} {max(v):9.{digits}f}")
        else:
            print(f"  {k:{width}} {figures[k]}")


@contextlib.contextmanager
def other_build(build_dir, x):
    """(label, sessions' environment, session program) of another build's program folder and
    session (--also), beside this one's on the same display; None without one."""
    if not build_dir:
        yield None
        return
    session = os.path.join(build_dir, "bench", "bench_program_session")
    if not os.path.exists(session):
        sys.exit(f"no {session}: build the target bench_program_session there first")
    with ProgramFolder(os.path.join(build_dir, "Quillmere")) as folder:
        add_book_words(folder.dir)
        # Named by its last two folders: a build folder is mostly called "build".
        where = os.path.normpath(os.path.abspath(build_dir))
        yield f"[{os.path.join(os.path.basename(os.path.dirname(where)), os.path.basename(where))}]", \
            session_env(folder, x), session


def cpu_rows(args, kind):
    """The paused and playing measurements: each row once a round, rounds one after another;
    with --also, each program row of the other build right after this build's."""
    results, live, ui = {}, {}, {}
    with talk_session() as (folder, x, env, talk), other_build(args.also, x) as other:
        lessons = make_lessons(os.path.join(folder.tmp, "lessons"))
        if kind == "paused":
            program_rows = [(f"program, {w}", ["paused", talk, w]) for w in ("pane", "looked-up", "second", "exercise", "dictation")]
        else:
            program_rows = [("program, 20-line lesson", ["playing", talk]),
                            ("program, 20-line lesson after a look-up", ["playing", talk, "looked-up"]),
                            ("program, 3000-line lesson", ["playing", lessons["srt"]])]
        if args.only:
            # The anchors' picture size is the first row's: the rows kept keep their order.
            program_rows = [r for r in program_rows if any(w.strip() in r[0] for w in args.only.split(","))]
        sizes, states = {}, {}
        unstarted = set()
        overlay = None
        builds = [("", env, SESSION)] + ([other] if other else [])
        for _ in range(args.rounds):
            for base_name, cmd in program_rows:
                for label, build_env, session in builds:
                    name = f"{base_name} {label}".strip()
                    cpu, figures = run_measured(cmd, build_env, args.window, session)
                    results.setdefault(name, []).append(cpu)
                    live.setdefault(name, []).append(figures.get("live_pct"))
                    if "ui_pct" in figures:
                        ui.setdefault(name, []).append((figures["ui_pct"], figures["ui_wakeups_per_s"]))
                    if figures.get("web_engine_started") == 0:
                        unstarted.add(name)
                    if not label:
                        sizes[name] = parse_size(figures.get("video_size"))
                        states[name] = {k: figures[k] for k in ("resting", "video_off") if k in figures}
                    if overlay is None and kind == "playing" and name == program_rows[0][0]:
                        overlay = program_overlay(figures.get("overlay"), os.path.dirname(talk))
            # The anchors at the picture the first row's engine draws (in its window of `size`):
            # the same picture, the same conversion work (an odd width alone can cost the
            # engine three times as much).
            size = sizes[program_rows[0][0]]
            pw, ph = engine_picture(size)
            paused = kind == "paused"

            def add(name, measured):
                results.setdefault(name, []).append(measured[0])
                live.setdefault(name, []).append(measured[1])
            add(f"cvlc {pw}x{ph} picture, its own output",
                cvlc_measured(talk, (pw, ph), x.display, args.window, paused=paused))
            add(f"cvlc {pw}x{ph} picture, plain X output",
                cvlc_measured(talk, (pw, ph), x.display, args.window, vout="xcb_x11", paused=paused))
            if overlay:
                # What the program hands the engine to draw over a playing picture: the same
                # work for the anchor.
                add(f"cvlc {pw}x{ph} picture, plain X output, the program's subtitles",
                    cvlc_measured(talk, (pw, ph), x.display, args.window, vout="xcb_x11", sub_file=overlay[1]))
            cpu, figures = run_measured(["surface", talk, str(size[0]), str(size[1])] + (["paused"] if paused else []),
                                        env, args.window)
            add(f"engine wrapper alone {size[0]}x{size[1]}", (cpu, figures.get("live_pct")))
        anchors = [next(k for k in results if k.startswith("cvlc") and what in k) for what in ("own", "plain X")]
        anchors += [k for k in results if k.endswith("the program's subtitles")]
        print_rows(f"{kind}: % of a core over {args.window} s, all processes of each (helpers they ran included), "
                   f"the program's rows once the web engine's start after the first play is behind, "
                   f"median min-max of {args.rounds} rounds, ratio to cvlc with its own output and with the plain "
                   f"X output{', and with the plain X output drawing the subtitles the program hands its engine' if len(anchors) > 2 else ''}; "
                   f"{load_text(args)}:", results, anchors)
        print_rows("  the same rows, the threads alive at each window's end (the scheduler's exact run time; "
                   "what ended within the window not counted), with the same ratios:", live, anchors)
        # The rows "after a look-up" fail where the look-up did not show its entry.
        print("  video window and picture of each program row:",
              "; ".join(f"{n} {w}x{h} ({'x'.join(map(str, engine_picture((w, h))))})" for n, (w, h) in sizes.items()))
        if unstarted:
            print("  rows whose web engine had not started when measured (its start is in them):",
                  ", ".join(sorted(unstarted)))
        print("  the program's UI thread (its main thread's run time from the scheduler), median min-max:")
        for name, values in ui.items():
            pct = [v[0] for v in values]
            wakeups = [v[1] for v in values]
            print(f"    {name:54} {statistics.median(pct):6.3f} {min(pct):6.3f}-{max(pct):<6.3f} % of a core"
                  f"  {statistics.median(wakeups):6.1f} wake-ups/s")
        if kind == "playing":
            print(f"  overlay the program handed its engine in the first row: "
                  f"{os.path.basename(overlay[0]) if overlay else 'none'}")
        # A practice window's own engine: its picture resting, and the engine's video off.
        if any(states.values()):
            print("  practice engine (last round):", "; ".join(
                f"{n} " + " ".join(f"{k} {v:.0f}" for k, v in st.items()) for n, st in states.items() if st))


def program_overlay(handed, into):
    """(the file, a copy of it readable to cvlc) of the subtitle overlay the program's engine
    draws, as the session read it from the engine ("overlay <path>"); None where it handed
    none. The program writes one overlay per subtitle mode: only the one it handed is the
    picture work it asks of its engine."""
    if not isinstance(handed, str) or handed == "none" or not os.path.exists(handed):
        return None
    copy = os.path.join(into, "overlay.ass")
    shutil.copyfile(handed, copy)
    os.chmod(copy, 0o644)
    return handed, copy


@contextlib.contextmanager
def busy_load(n):
    """n processes that keep a core busy each for as long as the block runs: a machine under load."""
    procs = [subprocess.Popen([sys.executable, "-c", "while True: pass"], start_new_session=True) for _ in range(n)]
    try:
        yield
    finally:
        for p in procs:
            p.kill()
            p.wait()


def load_text(args):
    """What else kept the machine busy while the rows were measured."""
    busy = f"{args.load} busy loops beside" if args.load else "no load of ours"
    return f"{busy}, load average {os.getloadavg()[0]:.1f} at the end"


def paused(args):
    cpu_rows(args, "paused")


def playing(args):
    cpu_rows(args, "playing")


def lookup(args):
    """The first look-up 0.3 s and 3 s after the lesson plays (the web engine starts 1.5 s after
    the first play, out of sight), each round beside the web view alone in a fresh process."""
    figures = {}
    with talk_session() as (folder, x, env, talk):
        page = os.path.join(folder.dir, "AppData", "BasicDict", "theDectWord.html")
        for i in range(args.runs + 1):  # the first round is a warm-up
            rows = []
            for delay in (300, 3000):
                got = Session(["lookup", talk, str(delay), "course", "words", "with", "more"], env).finish(120)
                rows += [(f"at {delay / 1000:g} s: {k}", v) for k, v in got.items()]
            web = Session(["webview", page], env).finish(60)
            if i == 0:
                continue
            for k, v in rows + list(web.items()):
                figures.setdefault(k, []).append(v)
    print(f"look-up from the double click to the entry shown (the plain stand-in drawn or the page loaded, "
          f"whichever first) and to the entry page loaded, 0.3 s and 3 s after the lesson plays, the window's "
          f"longest hold while the web engine started and the steps of that start on the UI thread (the library's "
          f"load on a worker), beside the web view alone in a "
          f"fresh process; on Xvfb, {args.runs} runs after a warm-up (median, min, max); {load_text(args)}:")
    print_figures(figures, 48, 1)


def day(args):
    with talk_session() as (folder, x, env, talk):
        # A round takes a minute or two on a busy machine.
        got = Session(["day", talk], env).finish(600 + 150 * int(os.environ.get("QM_BENCH_DAY_ROUNDS", "3")))
    steps = [k[len("memory_"):-len("_pss_mib")] for k in got if k.startswith("memory_") and k.endswith("_pss_mib")]
    rounds = int(os.environ.get("QM_BENCH_DAY_ROUNDS", "3"))
    print(f"a learner's day, {rounds} times over: after each step, all processes of the program; then the "
          f"program's own process and the web engine's renderers apart, proportional and anonymous (MiB)")
    print(f"  {'step':14} {'processes':>9} {'renderers':>9} {'resident':>9} {'proportional':>12} {'main':>7}"
          f" {'renderer':>8} {'main anon':>9} {'renderer anon':>13}")
    for step in steps:
        print(f"  {step:14} {got.get(f'memory_{step}_processes', 0):9.0f} {got.get(f'renderers_{step}', 0):9.0f} "
              f"{got.get(f'memory_{step}_rss_mib', 0):9.1f} {got.get(f'memory_{step}_pss_mib', 0):12.1f} "
              f"{got.get(f'main_pss_mib_{step}', 0):7.1f} {got.get(f'renderer_pss_mib_{step}', 0):8.1f} "
              f"{got.get(f'main_anon_mib_{step}', 0):9.1f} {got.get(f'renderer_anon_mib_{step}', 0):13.1f}")
    if f"memory_end_{rounds}_pss_mib" not in got:
        print("  the day did not finish:",
              {k: v for k, v in got.items() if not k.startswith(("memory", "renderer", "main_"))})


def write_srt(path, texts):
    with open(path, "w", encoding="utf-8") as f:
        for i, text in enumerate(texts):
            f.write(f"{i + 1}\n{srt_time(i * 2000)} --> {srt_time(i * 2000 + 1900)}\n{text}\n\n")


def lessons(args):
    """One program opens a 9-line lesson (a word of it looked up), then the largest lessons a
    learner may bring (at the line cap, shown in the bilingual view too; a 900 KB line of words; a
    100,000-letter word), then the 9-line lesson again; each laid out in the reader. Once a big
    lesson is replaced the program should hold about what it held before it."""
    if not os.path.exists(SESSION):
        sys.exit(f"no {SESSION}: build the target bench_program_session first")
    with ProgramFolder() as folder, Xvfb() as x:
        d = os.path.join(folder.tmp, "lessons")
        os.makedirs(d)
        for p in (folder.tmp, d):
            os.chmod(p, 0o755)
        make_clip(os.path.join(d, "small.mkv"), 60)
        for name in ("lines", "line", "word"):
            shutil.copyfile(os.path.join(d, "small.mkv"), os.path.join(d, name + ".mkv"))
        # Every lesson has Chinese lines: the fonts they need are loaded with the first.
        write_srt(os.path.join(d, "small.srt"),
                  [f"Line {i + 1} of a short course, with a few words.\n第{i + 1}句的中文。" for i in range(9)])
        write_srt(os.path.join(d, "lines.srt"),
                  [f"This is line number {i} of a long lecture.\n这是长讲座的第{i}行。" for i in range(100000)])
        words = []
        while sum(len(w) + 1 for w in words) < 900 * 1024:
            words.append(f"word{len(words) % 97}")
        write_srt(os.path.join(d, "line.srt"), ["A first line before the long one.", " ".join(words), "The last line."])
        write_srt(os.path.join(d, "word.srt"), ["A first line before the long one.", "w" * 100000, "The last line."])
        got = Session(["lessons", d], session_env(folder, x)).finish(900)
    steps = [("start_0", "start"), ("small_1", "9 lines"), ("lines_2", "100,000 lines"), ("line_3", "900 KB line"),
             ("word_4", "100,000-letter word"), ("small_5", "9 lines again")]
    if "main_rss_mib_small_5" not in got:
        sys.exit(f"the lessons did not finish: {got}")
    print("memory after each lesson, laid out in the reader (MiB): the program's own process, resident and "
          "anonymous, and all its processes resident")
    print(f"  {'lesson':20} {'lines':>7} {'resident':>9} {'anonymous':>9} {'all resident':>12}")
    for key, name in steps:
        lines = got.get(f"lines_{key}", 0)
        print(f"  {name:20} {lines:7.0f} {got[f'main_rss_mib_{key}']:9.1f} {got[f'main_anon_mib_{key}']:9.1f} "
              f"{got[f'memory_{key}_rss_mib']:12.1f}")
    print(f"  the 9-line lesson again over the first: resident "
          f"{got['main_rss_mib_small_5'] - got['main_rss_mib_small_1']:+.1f}, anonymous "
          f"{got['main_anon_mib_small_5'] - got['main_anon_mib_small_1']:+.1f}, all resident "
          f"{got['memory_small_5_rss_mib'] - got['memory_small_1_rss_mib']:+.1f}")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("what", choices=["idle", "start", "memory", "open", "paused", "playing", "day", "lookup", "lessons",
                                     "all"])
    ap.add_argument("--seconds", type=float, default=20)
    ap.add_argument("--settle", type=float, default=5)
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--rounds", type=int, default=3, help="rounds of the idle, paused and playing measurements")
    ap.add_argument("--window", type=float, default=10, help="seconds of the paused and playing measurements")
    ap.add_argument("--only", default="", help="paused and playing: only the program rows whose name has one of "
                                               "these comma-separated words (e.g. exercise,dictation)")
    ap.add_argument("--load", type=int, default=0, help="processes that keep a core busy each, for the whole run")
    ap.add_argument("--also", default="", help="paused and playing: another build folder (its Quillmere and "
                                               "bench/bench_program_session) whose program rows run in the same "
                                               "rounds, each right after this build's")
    args = ap.parse_args()
    commands = {"idle": idle, "start": startup, "memory": memory, "open": open_lesson, "paused": paused,
                "playing": playing, "day": day, "lookup": lookup, "lessons": lessons}
    with busy_load(args.load):
        for name, run in commands.items():
            if args.what in (name, "all"):
                run(args)


if __name__ == "__main__":
    main()
