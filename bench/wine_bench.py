#!/usr/bin/env python3
"""The Linux program and brelvo.exe under Wine, side by side on one Xvfb with
evilwm: CPU per frame of the program, of Wine's server (and Wine's other
processes), and of the X server; passes per second; peak resident memory.
Prints a markdown table of medians and Windows / Linux ratios. At the defaults
the plain SDL2 spinner (bench/reference_spinner.c) runs in turn with them, so
brelvo.exe's cost can be set against it from the same run.

Each run: start the program, wait for "first present" in its log, read the CPU
times of every process concerned (each process's own CPU clock, in
nanoseconds), wait a fixed interval, read them again, then end the program with
Escape; the frames come from the log's closing "presented N frames in T ms"
line. The two programs alternate, so drift in the machine's load is shared. Not
a test: nothing here passes or fails. bench/all_bench.py measures the other
platforms the same way, with the functions here.

Needs BRELVO_BIN, BRELVO_WIN_BIN, BRELVO_REFERENCE_BIN and WINEPREFIX in the
environment (see run_wine_bench.sh, which builds the programs and sets them).
"""

import argparse
import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))

import harness as h  # noqa: E402

# The harness also knows the Wayland target; this bench sets Wine against X11.
BENCHED = (h.LINUX, h.WINE)
SETTINGS = {
    "default": [],
    "cover": [8, 127, 127, 127, 0.01, 1, 0],  # the picture covers the whole area
    "still": [0.4, 127, 127, 127, 0.01, 0],  # turn step 0: nothing changes
}


def cpu_seconds(pid):
    """The process's CPU time, all its threads, live and ended: its CPU clock
    (clock_getcpuclockid's number for it), which counts in nanoseconds where
    /proc/<pid>/stat counts in ticks; 0 once it has gone."""
    try:
        return time.clock_gettime(((~pid) << 3) | 2)
    except OSError:
        return 0.0


def voluntary_switches(pid):
    """How often the process's threads have gone to sleep and been woken."""
    total = 0
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return 0
    for task in tasks:
        try:
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                total += int(re.search(r"^voluntary_ctxt_switches:\s+(\d+)", f.read(),
                                       re.M).group(1))
        except (OSError, AttributeError):
            pass
    return total


def peak_rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"^VmHWM:\s+(\d+) kB", f.read(), re.M).group(1))


def wine_processes(prefix):
    """{pid: name} of the processes in this Wine prefix, the server included."""
    found = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % entry, "rb") as f:
                environ = f.read().split(b"\0")
            with open("/proc/%s/comm" % entry) as f:
                name = f.read().strip()
        except OSError:
            continue
        if ("WINEPREFIX=" + prefix).encode() in environ:
            found[int(entry)] = name
    return found


def cpu_spent(groups, seconds):
    """CPU seconds each group of processes spends over the next `seconds`, the
    interval as measured, and (as "wakes") how often the group "program"'s first
    process woke in it."""
    program = groups["program"][0]
    woken = voluntary_switches(program)
    before = {g: sum(cpu_seconds(p) for p in pids) for g, pids in groups.items()}
    started = time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - started
    after = {g: sum(cpu_seconds(p) for p in pids) for g, pids in groups.items()}
    spent = {g: after[g] - before[g] for g in groups}
    spent["wakes"] = voluntary_switches(program) - woken
    return spent, elapsed


def per_pass(spent, elapsed, frames, loop_ms, rss_kb):
    """CPU ms per pass of each group, from the passes the program's own count puts
    in the interval."""
    passes = (frames - 1) / (loop_ms / 1000.0)
    in_interval = passes * elapsed
    result = {"passes_per_s": passes, "rss_mb": rss_kb / 1024.0,
              "wakes_per_s": spent.pop("wakes") / elapsed}
    for group, seconds in spent.items():
        result[group] = seconds / in_interval * 1000.0
    return result


def measure(display, target, args, seconds, server_pids, env=None, settle=0.0):
    """One run of brelvo (target LINUX, WINE or the Wayland one) on display, whose
    server's processes are server_pids: CPU ms per pass of the program, of Wine's
    processes and of the server, over `seconds` from `settle` seconds after the
    first present. env adds to the program's environment."""
    run = target.make_run(display, args, h.SPINNER_PICTURE, None)
    run.env.update(env or {})
    try:
        target.attach(display)
        run.start()
        run.wait_for_window(timeout=60)
        run.wait_for_log_line(r"^first present$", timeout=60)
        time.sleep(settle)
        program = run.process.pid
        wine = {}
        if target is h.WINE:
            wine = {pid: name for pid, name in wine_processes(target.prefix()).items()
                    if pid != program}
        groups = {
            "program": [program],
            "wineserver": [pid for pid, name in wine.items() if name.startswith("wineserver")],
            # Wine's device process costs the same whatever the program does, held or
            # not: its own cost, reported apart.
            "winedevice": [pid for pid, name in wine.items() if name.startswith("winedevice")],
            "other Wine processes": [pid for pid, name in wine.items()
                                     if not name.startswith(("wineserver", "winedevice"))],
            "server": list(server_pids),
        }
        spent, elapsed = cpu_spent(groups, seconds)
        rss = peak_rss_kb(program)
        run.hold_key("Escape")
        code = run.wait_for_exit(60)
        frames, loop_ms = map(int, run.wait_for_log_line(h.PRESENTED, timeout=10).groups())
    finally:
        run.stop()
    if code != 0 or frames < 2:
        raise RuntimeError("%s ended with %d after %d frames" % (target.name, code, frames))
    result = per_pass(spent, elapsed, frames, loop_ms, rss)
    result["all"] = sum(result[g] for g in groups)
    result["program, wineserver, X server"] = sum(
        result[g] for g in ("program", "wineserver", "server"))
    return result


def measure_program(command, env, seconds, server_pids, settle=0.0):
    """A program that says "first present" on its output and, when sent SIGTERM,
    "presented N frames in T ms" (the plain spinner, bench/floor_waker.c),
    counted the way measure() counts brelvo. "{picture}" in the command stands
    for the bench's picture."""
    with tempfile.TemporaryDirectory(prefix="brelvo-wine-bench-") as folder:
        picture = os.path.join(folder, "brelvo.bmp")
        with open(picture, "wb") as f:
            f.write(h.SPINNER_PICTURE.bmp())
        process = subprocess.Popen([a.replace("{picture}", picture) for a in command], env=env,
                                   stdout=subprocess.PIPE, text=True)
        try:
            said = ""
            while "first present" not in said:
                line = process.stdout.readline()
                if not line:
                    raise RuntimeError("%s ended before its first present: %r"
                                       % (command[0], said))
                said += line
            time.sleep(settle)
            spent, elapsed = cpu_spent({"program": [process.pid], "server": list(server_pids)},
                                       seconds)
            rss = peak_rss_kb(process.pid)
            process.send_signal(signal.SIGTERM)
            said += process.communicate(timeout=60)[0]
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
    found = re.search(h.PRESENTED, said)
    if process.returncode != 0 or not found or int(found.group(1)) < 2:
        raise RuntimeError("%s ended with %d: %r" % (command[0], process.returncode, said))
    result = per_pass(spent, elapsed, int(found.group(1)), int(found.group(2)), rss)
    result["program, X server"] = result["program"] + result["server"]
    return result


def reference_command(args):
    """The plain spinner at these settings, on the bench's picture."""
    return ([os.environ["BRELVO_REFERENCE_BIN"]] + [str(a) for a in args]
            + ["--picture", "{picture}"])


def measure_reference(display, args, seconds, xvfb_pid):
    """The plain spinner on an X display, counted the way measure() counts brelvo."""
    return measure_program(reference_command(args), display.env(), seconds, [xvfb_pid])


def fmt(value, digits=3):
    return "n/a" if value is None else "%.*f" % (digits, value)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--screens", default="1024x768x24,1024x768x16")
    options = parser.parse_args()

    results = {}  # (screen, setting, target) -> [result]
    for screen in options.screens.split(","):
        with h.Display(screen, wm=True) as display:
            xvfb = display._xvfb.pid
            for target in BENCHED:  # one unrecorded warm-up each: caches, Wine's start
                measure(display, target, [], 1.0, [xvfb])
            for run in range(options.runs):
                order = list(BENCHED) if run % 2 == 0 else list(reversed(BENCHED))
                for setting, args in SETTINGS.items():
                    for target in order:
                        figures = measure(display, target, args, options.seconds, [xvfb])
                        results.setdefault((screen, setting, target.name), []).append(figures)
                        print("[bench] %s %s %s run %d: %.3f ms program, %.2f passes/s"
                              % (screen, setting, target.name, run + 1, figures["program"],
                                 figures["passes_per_s"]), file=sys.stderr)
                figures = measure_reference(display, SETTINGS["default"], options.seconds, xvfb)
                results.setdefault((screen, "default", "reference"), []).append(figures)
                print("[bench] %s default reference run %d: %.3f ms program, %.2f passes/s"
                      % (screen, run + 1, figures["program"], figures["passes_per_s"]),
                      file=sys.stderr)

    def med(screen, setting, name, key):
        values = [r[key] for r in results.get((screen, setting, name), [])]
        return statistics.median(values) if values else None

    rows = [
        ("CPU ms per frame: the program", "program", 3),
        ("CPU ms per frame: wineserver", "wineserver", 3),
        ("CPU ms per frame: winedevice.exe", "winedevice", 3),
        ("CPU ms per frame: Wine's other processes", "other Wine processes", 3),
        ("CPU ms per frame: the X server", "server", 3),
        ("CPU ms per frame: the program, wineserver and the X server",
         "program, wineserver, X server", 3),
        ("CPU ms per frame: all of these", "all", 3),
        ("Passes per second", "passes_per_s", 2),
        ("Peak resident memory of the program, MB", "rss_mb", 1),
    ]
    for screen in options.screens.split(","):
        print()
        print("Xvfb %s, median of %d runs of %g s:" % (screen, options.runs, options.seconds))
        print()
        header = "| Measure |"
        for setting in SETTINGS:
            header += " Linux, %s | Wine, %s | Wine / Linux |" % (setting, setting)
        print(header)
        print("|---" * (1 + 3 * len(SETTINGS)) + "|")
        for title, key, digits in rows:
            line = "| %s |" % title
            for setting in SETTINGS:
                linux, wine = med(screen, setting, "linux", key), med(screen, setting, "wine", key)
                if key in ("wineserver", "winedevice", "other Wine processes"):
                    line += " — | %s | |" % fmt(wine, digits)
                    continue
                ratio = wine / linux if linux and wine is not None else None
                line += " %s | %s | %s |" % (fmt(linux, digits), fmt(wine, digits),
                                            fmt(ratio, 2))
            print(line)
        reference = med(screen, "default", "reference", "program, X server")
        wine = med(screen, "default", "wine", "program, wineserver, X server")
        linux = med(screen, "default", "linux", "program, wineserver, X server")
        print()
        print("At the defaults, against the plain SDL2 spinner on Linux in the same runs "
              "(its program and the X server: %s ms per frame, %s passes per second):"
              % (fmt(reference), fmt(med(screen, "default", "reference", "passes_per_s"), 2)))
        print()
        print("| CPU ms per frame | brelvo | plain spinner | ratio |")
        print("|---|---|---|---|")
        for title, ours in (("brelvo.exe, wineserver and the X server", wine),
                            ("brelvo on Linux and the X server", linux)):
            ratio = ours / reference if ours is not None and reference else None
            print("| %s | %s | %s | %s |" % (title, fmt(ours), fmt(reference), fmt(ratio, 2)))
    print()
    print("CPU from each process's CPU clock over the interval, per pass run in it. "
          "Wine's other processes are its desktop and service processes; its device process "
          "(winedevice.exe) is listed apart.")


if __name__ == "__main__":
    main()
