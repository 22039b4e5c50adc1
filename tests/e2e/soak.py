#!/usr/bin/python3
"""Steady state of the real binary, run on demand (not part of the test suite).

1. Soak: brelvo in a window under Xvfb for --minutes (10 by default), arrow keys
   held now and then. Resident memory and the log's size are sampled every few
   seconds; resident memory must not grow after the first second by more than
   --rss-slack-kb, and the log must stay under --log-slack-bytes past its size
   at that point (a line per frame would pass that within seconds).
2. Leaks: a short session under valgrind --leak-check=full, ended by Escape;
   every loss record with a frame in the project's own code (kit/, src/) is
   printed. Losses entirely inside system libraries (X, SDL's drivers, fonts)
   are counted but not judged.

Build with debug information so valgrind can name our frames:
  cmake -S . -B build-soak -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build build-soak
  tests/e2e/soak.py --bin build-soak/src/brelvo
Exits 0 when both parts pass, 1 otherwise. --skip-soak or --skip-valgrind run one part.
"""

import argparse
import collections
import glob
import os
import random
import re
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

import harness as h  # noqa: E402

KEYS = ("Up", "Down", "Left", "Right")


def status_kb(pid, field):
    with open("/proc/%d/status" % pid) as f:
        match = re.search(r"^%s:\s+(\d+) kB" % field, f.read(), re.M)
    return int(match.group(1)) if match else None


def log_size(run):
    try:
        return os.path.getsize(os.path.join(run.dir, "AppLog.txt"))
    except OSError:
        return 0


def soak(args):
    seconds = args.minutes * 60
    rng = random.Random(args.seed)
    with h.Display(h.SCREEN_32, wm=True) as display:
        run = h.Run(display, [], h.SPINNER_PICTURE)
        try:
            run.start()
            run.wait_for_window()
            started = time.monotonic()
            # The first second is allowed its growth: caches, the first frames, the
            # window manager's first messages.
            time.sleep(1.0)
            rss_base = status_kb(run.process.pid, "VmRSS")
            log_base = log_size(run)
            samples = [(0.0, rss_base, log_base)]
            next_key = time.monotonic() + rng.uniform(5, 20)
            # Up and Down alternate so that the scale wanders but stays in view.
            size_keys = ["Up", "Down"]
            while time.monotonic() - started < seconds:
                time.sleep(args.interval)
                if run.process.poll() is not None:
                    print("FAIL: brelvo ended early with %d%s" % (run.process.returncode,
                                                               run.describe()))
                    return False
                if time.monotonic() >= next_key:
                    key = rng.choice(KEYS)
                    if key in ("Up", "Down"):
                        key = size_keys[0]
                        size_keys.reverse()
                    run.hold_key(key, rng.uniform(0.2, 1.0))
                    next_key = time.monotonic() + rng.uniform(5, 20)
                t = time.monotonic() - started
                samples.append((t, status_kb(run.process.pid, "VmRSS"), log_size(run)))
                if args.verbose:
                    print("%7.1f s  VmRSS %7d kB  log %6d bytes" % samples[-1], flush=True)
            peak = status_kb(run.process.pid, "VmHWM")
            run.hold_key("Escape")
            code = run.wait_for_exit()
            presented = run.wait_for_log_line(r"presented (\d+) frames in (\d+) ms", timeout=10)
            log_end = log_size(run)
        finally:
            run.stop()

    rss_values = [rss for _, rss, _ in samples]
    growth = max(rss_values) - rss_base
    log_growth = log_end - log_base
    frames, ms = int(presented.group(1)), int(presented.group(2))
    print("soak: %.1f min, %d samples every %.1f s" % (args.minutes, len(samples), args.interval))
    print("  VmRSS at 1 s %d kB, min %d kB, max %d kB, last %d kB; growth after 1 s %+d kB "
          "(limit %d kB); peak VmHWM %d kB"
          % (rss_base, min(rss_values), max(rss_values), rss_values[-1], growth,
             args.rss_slack_kb, peak))
    print("  log: %d bytes at 1 s, %d bytes at exit (+%d, limit %d)"
          % (log_base, log_end, log_growth, args.log_slack_bytes))
    print("  presented %d frames in %d ms: %.3f frames a second" % (frames, ms,
                                                                    frames * 1000.0 / max(ms, 1)))
    print("  exit code %d" % code)
    ok = code == 0 and growth < args.rss_slack_kb and log_growth < args.log_slack_bytes
    print("soak: %s" % ("PASS" if ok else "FAIL"))
    return ok


LOSS = re.compile(r"^==\d+== ([\d,]+) (?:\([\d,]+ direct, [\d,]+ indirect\) )?bytes in "
                  r"[\d,]+ blocks are (definitely|indirectly|possibly) lost")
ERROR = re.compile(r"^==\d+== (Invalid (read|write|free)|Conditional jump|Use of uninitialised|"
                   r"Syscall param|Mismatched free|Source and destination overlap)")
FRAME = re.compile(r"^==\d+==\s+(?:at|by) 0x[0-9A-F]+: (.*)$")


def our_sources():
    names = set()
    for folder in ("kit", "src"):
        for _, _, files in os.walk(os.path.join(ROOT, folder)):
            names.update(f for f in files if f.endswith((".cpp", ".h")))
    return names


def records(log_text, headline):
    """(match, frames) for each record of a valgrind log whose first line
    matches `headline`; the frames are its stack, innermost first."""
    found = []
    current = None
    for line in log_text.splitlines():
        match = headline.match(line)
        if match:
            current = (match, [])
            found.append(current)
        elif current is not None:
            frame = FRAME.match(line)
            if frame:
                current[1].append(frame.group(1))
            else:
                current = None
    return found


def first_caller(frames, ours):
    """The innermost frame outside valgrind's allocator, the C and C++ libraries
    and inlined standard headers: whose doing the record is. (is ours, frame)"""
    for frame in frames:
        if re.search(r"\(in [^)]*(vgpreload|libstdc\+\+|libc\.so)", frame):
            continue
        source = re.search(r"\(([^():]+):\d+\)$", frame)
        if source:
            if source.group(1) in ours:
                return True, frame
            continue  # only our code and the standard headers carry line numbers
        return False, frame
    return False, frames[-1] if frames else "?"


def valgrind(args):
    log_base = os.path.abspath("valgrind-brelvo")
    for old in glob.glob(log_base + ".*.log"):
        os.remove(old)
    with h.Display(h.SCREEN_32, wm=True) as display:
        run = h.Run(display, [], h.SPINNER_PICTURE)
        try:
            # The harness's own start, with valgrind in front of the binary.
            run.command = lambda: [
                "valgrind", "--leak-check=full", "--show-leak-kinds=definite,indirect,possible",
                "--num-callers=40", "--log-file=" + log_base + ".%p.log", h.brelvo_bin()]
            run.start()
            run.wait_for_window(timeout=120)
            time.sleep(args.valgrind_seconds)  # let it run a few seconds of frames
            run.hold_key("Escape", 1.0)  # long enough for a slow pass to see it
            code = run.wait_for_exit(timeout=180)
        finally:
            run.stop()
    ours = our_sources()
    ours_in_line = re.compile(r"\((%s):\d+\)" % "|".join(map(re.escape, ours)))
    ok = code == 0
    print("valgrind: exit code %d" % code)
    # One log per process: SDL may fork a helper, which is checked the same way.
    for path in sorted(glob.glob(log_base + ".*.log")):
        with open(path, errors="replace") as f:
            text = f.read()
        print("  %s" % path)
        for line in text.splitlines():
            if re.search(r"(definitely|indirectly|possibly) lost:|ERROR SUMMARY", line):
                print("    " + line.split("== ", 1)[1].strip())
        mine = []
        theirs = collections.Counter()
        for match, frames in records(text, LOSS):
            is_ours, where = first_caller(frames, ours)
            size = int(match.group(1).replace(",", ""))
            if is_ours:
                mine.append(("%s lost %d bytes" % (match.group(2), size), frames))
            else:
                caller = next((fr for fr in frames if ours_in_line.search(fr)), "no frame of ours")
                theirs[(match.group(2), where, caller)] += size
        for match, frames in records(text, ERROR):
            if first_caller(frames, ours)[0]:
                mine.append((match.group(1), frames))
        for what, frames in mine:
            print("    OURS: %s at:" % what)
            for fr in frames:
                print("        " + fr)
        for (kind, where, caller), size in sorted(theirs.items()):
            print("    library: %s lost %d bytes in %s, reached from %s"
                  % (kind, size, where, caller))
        ok = ok and not mine
    print("valgrind: %s (only losses and errors of kit/ or src/ count)"
          % ("PASS" if ok else "FAIL"))
    return ok


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--bin", default=os.environ.get("BRELVO_BIN"),
                        help="the brelvo binary (default: $BRELVO_BIN)")
    parser.add_argument("--minutes", type=float, default=10.0)
    parser.add_argument("--interval", type=float, default=3.0, help="seconds between samples")
    parser.add_argument("--rss-slack-kb", type=int, default=1024)
    parser.add_argument("--log-slack-bytes", type=int, default=4096)
    parser.add_argument("--valgrind-seconds", type=float, default=5.0)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--skip-soak", action="store_true")
    parser.add_argument("--skip-valgrind", action="store_true")
    parser.add_argument("-v", "--verbose", action="store_true")
    args = parser.parse_args()
    if not args.bin:
        parser.error("give --bin or set BRELVO_BIN")
    os.environ["BRELVO_BIN"] = os.path.abspath(args.bin)
    ok = True
    if not args.skip_soak:
        ok = soak(args) and ok
    if not args.skip_valgrind:
        ok = valgrind(args) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
