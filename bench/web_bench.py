#!/usr/bin/env python3
"""The web page's benchmark in headless Chromium: passes per second and the CPU
time of all the browser's processes per frame, for the spinner's page and for a
floor page that only fills its canvas each frame (bench/web_floor.html), run
alternately in a fresh browser each, plus the size of what a visitor downloads.

    /usr/bin/python3 bench/web_bench.py build/web/page [RUNS] [SECONDS]
"""
import os
import shutil
import statistics
import sys
import time

here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(here, "tests", "e2e"))

import target_browser as tb  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")
WARM_UP = 2.0
PAGE_FILES = ("index.html", "page.js", "brelvo.js", "brelvo.wasm")


def browser_cpu_seconds(browser):
    """User and system time of every live process of the browser's session."""
    total = 0
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[3]) == browser.process.pid:  # the session id
            total += int(fields[11]) + int(fields[12])
    return total / TICK


def measure(kind, args, seconds):
    with tb.Browser() as browser:
        if kind == "floor":
            run = tb.WebRun(browser, (), None)
            shutil.copy(os.path.join(here, "bench", "web_floor.html"), run.dir)
            page = browser.open_page("http://127.0.0.1:%d/web_floor.html"
                                     % run.server.server_address[1])
            count = "window.presented"
            tb.h.wait_until(lambda: page.evaluate(count), 30, "the floor page's first frame")
        else:
            with open(os.path.join(here, "assets", "brelvo.bmp"), "rb") as f:
                run = tb.WebRun(browser, args, f.read())
            page = run.open()
            page.wait_for_log_line("^first present$")
            count = "window.brelvo.presented()"
        try:
            time.sleep(WARM_UP)
            cpu0, frames0, wall0 = browser_cpu_seconds(browser), page.evaluate(count), time.monotonic()
            time.sleep(seconds)
            cpu1, frames1, wall1 = browser_cpu_seconds(browser), page.evaluate(count), time.monotonic()
        finally:
            page.close()
            run.stop()
    frames = frames1 - frames0
    return {"passes": frames / (wall1 - wall0), "cpu_ms": 1000 * (cpu1 - cpu0) / max(frames, 1)}


def main():
    folder = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 10
    os.environ["BRELVO_WEB_DIR"] = folder
    cases = [("floor", "floor page", ()), ("spinner", "brelvo, default settings", ()),
             # Scale 8 turning over the default grey: the whole canvas changes each frame.
             ("spinner", "brelvo, picture covering the canvas",
              ("8", "127", "127", "127", "0.01", "1")),
             # Turn step 0: nothing changes after the first frame.
             ("spinner", "brelvo, still picture", ("0.4", "127", "127", "127", "0.01", "0"))]
    results = {label: [] for _, label, _ in cases}
    for i in range(runs):
        for kind, label, args in cases:
            result = measure(kind, args, seconds)
            results[label].append(result)
            print("run %d %-38s %6.2f passes/s  %6.3f ms CPU per frame"
                  % (i + 1, label, result["passes"], result["cpu_ms"]), flush=True)
    floor = statistics.median(r["cpu_ms"] for r in results["floor page"])
    print("\nMedian of %d runs of %.0f s, CPU of all Chromium processes:\n" % (runs, seconds))
    print("| Page | passes per second | CPU ms per frame | / floor |")
    print("|---|---|---|---|")
    for _, label, _ in cases:
        cpu = statistics.median(r["cpu_ms"] for r in results[label])
        passes = statistics.median(r["passes"] for r in results[label])
        print("| %s | %.2f | %.3f | %.2f |" % (label, passes, cpu, cpu / floor))
    sizes = {name: os.path.getsize(os.path.join(folder, name)) for name in PAGE_FILES}
    print("\nPage and wasm: %s; together %.1f KB"
          % (", ".join("%s %.1f KB" % (n, s / 1024) for n, s in sizes.items()),
             sum(sizes.values()) / 1024))


if __name__ == "__main__":
    main()
