#!/usr/bin/env python3
"""Every platform side by side in one run, for bench/run_bench.sh --all: the
floor (bench/floor_waker.c, a process that only wakes 60 times a second), the
plain SDL2 spinner (bench/reference_spinner.c), brelvo on X11 (Xvfb; also
through SDL's window surface, BRELVO_X11_PRESENT=surface, to set the two X11
paths side by side), brelvo on Wayland (headless sway as the end-to-end tests
run it, with the plain spinner through XWayland in the same sway as its peer),
brelvo.exe under Wine, and the page in headless Chromium; with --compare, another
build of the Linux program beside this one on X11 and on Wayland, in the same
rounds, so that the two are measured under the same load. Prints one table of
CPU ms per frame, program and display server together, with the ratios to the
floor and to the plain spinner, then the goals.

Each row is measured as bench/wine_bench.py measures (its functions do the
work): the program starts, and from `--settle` seconds after its first present
the CPU clocks of its processes and of its server's are read over `--seconds`;
the passes come from the program's own count. The page is measured by
bench/web_bench.py. Rounds alternate the order of the rows, so that drift in
the machine's load is shared. Not a test: nothing here passes or fails.

Needs what run_bench.sh --all builds and sets: BRELVO_BIN, BRELVO_TOOLS_DIR (the
Wayland session's keyboard), BRELVO_REFERENCE_BIN, BRELVO_FLOOR_BIN,
BRELVO_WIN_BIN with WINEPREFIX, and BRELVO_WEB_DIR.
"""

import argparse
import contextlib
import copy
import os
import statistics
import sys
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "e2e"))

import harness as h  # noqa: E402
import target_wayland as w  # noqa: E402
import web_bench  # noqa: E402
import wine_bench as wb  # noqa: E402
from wine_bench import fmt  # noqa: E402

SCREEN = "1024x768x24"
# The settings measured, as the other benches name them: the defaults, the
# picture covering the whole area (every pixel changes every frame) and a still
# picture (turn step 0: nothing changes after the first frame).
SETTINGS = {"default": [], "still": wb.SETTINGS["still"], "cover": wb.SETTINGS["cover"][:6]}
SETTING_TITLES = {"default": "default settings", "still": "still picture",
                  "cover": "picture covering the area"}
SURFACE = {"BRELVO_X11_PRESENT": "surface"}


class Row:
    """One line of the table: how to measure it and its medians."""

    def __init__(self, section, key, title, measure):
        self.section = section
        self.key = key
        self.title = title
        self.measure = measure  # () -> {"program", "server", "passes_per_s", ...}
        self.runs = []
        self.errors = []

    def median(self, name):
        values = [r[name] for r in self.runs if r.get(name) is not None]
        return statistics.median(values) if values else None


def together(result):
    return result["program"] + result.get("server", 0.0) + result.get("wineserver", 0.0)


def other_build(target, path):
    """The target, starting the brelvo at `path` instead of the checkout's."""
    other = copy.copy(target)
    other.command = lambda args: [path] + [str(a) for a in args]
    return other


def rows_for(chosen, xvfb_display, sway, settle, seconds, compare=None):
    floor = [os.environ["BRELVO_FLOOR_BIN"]]
    xvfb = [xvfb_display._xvfb.pid]

    def program(command, env, servers):
        def run():
            result = wb.measure_program(command, env, seconds, servers, settle)
            result["together"] = together(result)
            return result
        return run

    def brelvo(display, target, args, servers, env=None):
        def run():
            result = wb.measure(display, target, args, seconds, servers, env, settle)
            result["together"] = together(result)
            result["Wine's other processes"] = (result["winedevice"]
                                                + result["other Wine processes"])
            return result
        return run

    def page(kind, args):
        def run():
            result = web_bench.measure(kind, tuple(str(a) for a in args), seconds)
            return {"program": result["cpu_ms"], "together": result["cpu_ms"],
                    "passes_per_s": result["passes"]}
        return run

    rows = [
        Row("x11", "floor", "floor: a process that only wakes 60 times a second (idle Xvfb)",
            program(floor, xvfb_display.env(), xvfb)),
        Row("x11", "plain", "plain SDL2 spinner, default settings",
            program(wb.reference_command([]), xvfb_display.env(), xvfb)),
    ]
    for setting, args in SETTINGS.items():
        rows.append(Row("x11", "brelvo " + setting, "brelvo, " + SETTING_TITLES[setting],
                        brelvo(xvfb_display, h.LINUX, args, xvfb)))
    for setting, args in SETTINGS.items():
        rows.append(Row("x11", "surface " + setting,
                        "brelvo through SDL's window surface, " + SETTING_TITLES[setting],
                        brelvo(xvfb_display, h.LINUX, args, xvfb, SURFACE)))
    if compare:
        for setting, args in SETTINGS.items():
            rows.append(Row("x11", "compared " + setting,
                            "the other build, " + SETTING_TITLES[setting],
                            brelvo(xvfb_display, other_build(h.LINUX, compare), args, xvfb)))
    servers = sway.server_pids() if sway else []
    rows += [
        Row("wayland", "floor", "floor process beside idle sway (for reading the rows below)",
            program(floor, dict(os.environ), servers)),
        Row("wayland", "plain", "plain SDL2 spinner through XWayland, default settings",
            program(wb.reference_command([]),
                    sway and sway.env(DISPLAY=sway.x_display, SDL_VIDEODRIVER="x11"), servers)),
    ]
    for setting, args in SETTINGS.items():
        rows.append(Row("wayland", "brelvo " + setting, "brelvo, " + SETTING_TITLES[setting],
                        brelvo(sway, w.WAYLAND, args, servers)))
    if compare:
        for setting, args in SETTINGS.items():
            rows.append(Row("wayland", "compared " + setting,
                            "the other build, " + SETTING_TITLES[setting],
                            brelvo(sway, other_build(w.WAYLAND, compare), args, servers)))
    for setting in ("default", "still"):
        rows.append(Row("wine", "brelvo " + setting, "brelvo.exe, " + SETTING_TITLES[setting],
                        brelvo(xvfb_display, h.WINE, SETTINGS[setting], xvfb)))
    rows.append(Row("web", "floor", "floor page: fills its canvas each frame", page("floor", ())))
    for setting, args in SETTINGS.items():
        rows.append(Row("web", "brelvo " + setting, "the page, " + SETTING_TITLES[setting],
                        page("spinner", args)))
    # The X11 floor is every ratio's yardstick.
    return [r for r in rows if r.section in chosen or (r.section, r.key) == ("x11", "floor")]


SECTIONS = {
    "x11": ("X11: Xvfb %s; server: Xvfb" % SCREEN, "x11"),
    "wayland": ("Wayland: headless sway 1024 x 768; server: sway and XWayland", "wayland"),
    "wine": ("Windows program under Wine, on the X11 rows' Xvfb; server: wineserver and "
             "Xvfb", "x11"),
    "web": ("Web page in headless Chromium; program: all of Chromium's processes; ratios to "
            "its floor page", "web"),
}


def find(rows, section, key):
    return next((r for r in rows if r.section == section and r.key == key), None)


def median(rows, section, key, name="together"):
    """A row's median, or None when the row was not measured."""
    row = find(rows, section, key)
    return row.median(name) if row else None


def ratio(a, b):
    return a / b if a is not None and b else None


def print_table(rows, options):
    floor = median(rows, "x11", "floor")
    print("%s of %g s, CPU ms per frame (per pass the program made):"
          % ("Median of %d runs" % options.runs if options.runs > 1 else "One run",
             options.seconds))
    print()
    print("| | passes / s | program wakes / s | program | server | together "
          "| / floor | / plain spinner |")
    print("|---|---|---|---|---|---|---|---|")
    for section, (title, peers) in SECTIONS.items():
        members = [r for r in rows if r.section == section]
        if not any(r.runs for r in members):
            continue
        print("| **%s** | | | | | | | |" % title)
        base = median(rows, "web", "floor") if section == "web" else floor
        plain = median(rows, peers, "plain")
        for r in members:
            server = r.median("server")
            if section == "wine" and server is not None:
                server += r.median("wineserver")
            print("| %s | %s | %s | %s | %s | %s | %s | %s |" % (
                r.title, fmt(r.median("passes_per_s"), 2), fmt(r.median("wakes_per_s"), 1),
                fmt(r.median("program")), fmt(server) if section != "web" else "—",
                fmt(r.median("together")), fmt(ratio(r.median("together"), base), 2),
                fmt(ratio(r.median("together"), plain), 2) if section != "web" else "—"))
    print()
    print("\"together\" is the program and its server; under Wine also wineserver. Wine's "
          "device and other processes (about the same whatever the program does) are left "
          "out: %s ms per frame at the default settings. \"/ floor\" is against the X11 "
          "floor row (the web page's against its floor page); \"/ plain spinner\" against "
          "the plain spinner on the same server (XWayland's for the Wayland rows). Wakes: "
          "the program's voluntary context switches."
          % fmt(median(rows, "wine", "brelvo default", "Wine's other processes")))


def print_goals(rows):
    floor = median(rows, "x11", "floor")
    print()
    print("| Goal | measured | |")
    print("|---|---|---|")

    def goal(title, value, limit, unit="× the floor"):
        if value is None:
            print("| %s ≤ %g %s | n/a | |" % (title, limit, unit))
            return
        value = round(value, 2)  # as shown
        verdict = "met" if value <= limit else "**missed** by %.2f %s" % (value - limit, unit)
        print("| %s ≤ %g %s | %.2f | %s |" % (title, limit, unit, value, verdict))

    for section, name in (("x11", "X11"), ("wayland", "Wayland")):
        goal("%s, still picture" % name, ratio(median(rows, section, "brelvo still"), floor), 1.5)
        goal("%s, default settings" % name,
             ratio(median(rows, section, "brelvo default"), floor), 3)
    # A still picture sends nothing either way, so only these two tell the paths apart.
    for setting in ("default", "cover"):
        goal("X11, %s: own MIT-SHM image against SDL's window surface" % SETTING_TITLES[setting],
             ratio(median(rows, "x11", "brelvo " + setting),
                   median(rows, "x11", "surface " + setting)), 1.0, "×")
    # On Wayland a changing frame waits for the compositor's frame callback, so
    # there the pace is the compositor's; a still one keeps the output's rate.
    rates = [(r.median("passes_per_s"), r.section, r.title) for r in rows
             if (r.key.startswith(("brelvo", "surface")) and r.median("passes_per_s") is not None
                 and (r.section != "wayland" or r.key == "brelvo still"))]
    if rates:
        slowest = min(rates)
        print("| passes per second ≥ 59.5, the compositor's pace on Wayland (slowest: %s, %s) "
              "| %.2f | %s |" % (slowest[1], slowest[2], slowest[0],
                                 "met" if slowest[0] >= 59.5 else "**missed**"))
    sway_floor = median(rows, "wayland", "floor")
    if sway_floor is not None and floor:
        print()
        print("On Wayland the compositor's own wakes weigh: the floor process beside idle sway "
              "costs %.2f × the floor." % (sway_floor / floor))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--settle", type=float, default=1.0,
                        help="seconds after the first present before measuring")
    parser.add_argument("--only", default=",".join(SECTIONS),
                        help="the sections to measure, of " + ",".join(SECTIONS))
    parser.add_argument("--compare", metavar="BRELVO",
                        help="another build of the Linux program (say main's), measured in "
                             "the same rounds beside this one on X11 and on Wayland")
    options = parser.parse_args()
    chosen = options.only.split(",")

    with contextlib.ExitStack() as servers:
        xvfb_display = servers.enter_context(h.Display(SCREEN, wm=True))
        sway = servers.enter_context(w.Sway(xwayland=True)) if "wayland" in chosen else None
        rows = rows_for(chosen, xvfb_display, sway, options.settle, options.seconds,
                        options.compare and os.path.abspath(options.compare))
        # One unrecorded run of each program first: file caches, Wine's start.
        for r in rows:
            if r.key in ("floor", "plain", "brelvo default", "compared default"):
                try:
                    r.measure()
                except Exception:  # measured again below, where it is reported
                    pass
        for run in range(options.runs):
            order = rows if run % 2 == 0 else list(reversed(rows))
            for r in order:
                try:
                    result = r.measure()
                except Exception as error:  # one broken row must not lose the others
                    r.errors.append("%s: %s" % (type(error).__name__, error))
                    traceback.print_exc()
                    continue
                r.runs.append(result)
                print("[bench] run %d %s, %s: %.3f ms, %.2f passes/s"
                      % (run + 1, r.section, r.title, result["together"],
                         result["passes_per_s"]), file=sys.stderr, flush=True)
    print_table(rows, options)
    print_goals(rows)
    for r in rows:
        for error in r.errors:
            print("\n%s, %s failed: %s" % (r.section, r.title, error))


if __name__ == "__main__":
    main()
