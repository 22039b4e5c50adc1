"""The by-hand steps for running brelvo.exe under Wine in docs/platforms.md,
followed as they stand on a machine without a desktop: the lines of its "Running
under Wine" block run in one shell with no display, on a fresh prefix. The program line
runs twice: first at once on an Xvfb of the test's own, as on a desktop (so it
meets whatever Wine session the set-up left), then, after every line again,
the block's own xvfb-run line (the desktop line with xvfb-run added). Each
time the window must show the sample picture, and Escape must end the program
with 0.

The block's paths are relative to a checkout with the Windows build in
build/win; here that is a scratch folder whose build/win holds links to the
cross build's files (not its prefix), so the steps make a prefix of their own.
Only brelvo.exe under Wine is tested: without a Windows build it is skipped.
"""

import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

import harness
from harness import WINE, Display, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKOUT = os.path.dirname(os.path.dirname(HERE))
DOC = os.path.join("docs", "platforms.md")
PROGRAM_LINE = re.compile(r"\bwine \.\./src/brelvo\.exe\b")
XVFB_RUN = re.compile(r"xvfb-run (?:-\S+ (?:'[^']*' )?)*")  # the wrapper and its options


def documented_wine_steps():
    """The block under the heading "Running under Wine" as (set-up lines, the line
    that starts the program on a desktop, the one that starts it with none),
    comments and blank lines left out; the last is the commented xvfb-run line."""
    with open(os.path.join(CHECKOUT, DOC), encoding="utf-8") as f:
        text = f.read()
    heading = re.search(r"^#+ Running under Wine$", text, re.M)
    if heading is None:
        raise AssertionError("%s has no heading 'Running under Wine'" % DOC)
    section = heading.end()
    block = re.search(r"```sh\n(.*?)```", text[section:], re.S)
    if block is None:
        raise AssertionError("%s has no shell block after 'Running under Wine'" % DOC)
    setup, desktop, headless = [], [], []
    for line in block.group(1).splitlines():
        commented = line.lstrip().startswith("#")
        line = re.sub(r"\s+#.*$", "", line.lstrip().lstrip("#")).strip()  # no '#' in the commands
        if not line:
            continue
        if not PROGRAM_LINE.search(line):
            if not commented:
                setup.append(line)
        elif "xvfb-run" in line:
            headless.append(line)
        elif not commented:
            desktop.append(line)
    if len(desktop) != 1 or len(headless) != 1:
        raise AssertionError(DOC + "'s Wine block should start the program once for a "
                             "desktop and once, in a comment, under xvfb-run: %r %r"
                             % (desktop, headless))
    return setup, desktop[0], headless[0]


class XvfbRunDisplay(Display):
    """The X server xvfb-run started, found among the steps' processes; used, not
    stopped (xvfb-run stops it when the program ends)."""

    def __init__(self, name, auth):
        super().__init__()
        self.name = name
        self.auth = auth

    def env(self, **overrides):
        return super().env(XAUTHORITY=self.auth, **overrides)


def xvfb_of(ancestor):
    """(display, auth file) of the Xvfb that runs under process `ancestor`, or None."""
    parents = {}
    commands = {}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/stat" % pid) as f:
                parents[int(pid)] = int(f.read().rsplit(")", 1)[1].split()[1])
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                commands[int(pid)] = f.read().decode("utf-8", "replace").split("\0")
        except (OSError, IndexError, ValueError):
            continue
    for pid, argv in commands.items():
        if not argv or os.path.basename(argv[0]) != "Xvfb":
            continue
        up = pid
        while up in parents and up not in (0, 1, ancestor):
            up = parents[up]
        if up != ancestor:
            continue
        display = next((a for a in argv[1:] if re.fullmatch(r":\d+", a)), None)
        auth = argv[argv.index("-auth") + 1] if "-auth" in argv[:-1] else None
        if display and auth:
            return display, auth
    return None


class DocumentedWineSteps(unittest.TestCase):
    target = WINE

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="brelvo-docs-wine-")
        self.addCleanup(shutil.rmtree, self.scratch, ignore_errors=True)
        os.makedirs(os.path.join(self.scratch, "assets"))
        shutil.copy(os.path.join(CHECKOUT, "assets", "brelvo.bmp"),
                    os.path.join(self.scratch, "assets"))
        win_build = os.path.dirname(os.path.dirname(os.environ["BRELVO_WIN_BIN"]))
        linked = os.path.join(self.scratch, "build", "win")
        os.makedirs(linked)
        for name in os.listdir(win_build):
            if name not in ("wineprefix", "wineprefix.lock", "run"):
                os.symlink(os.path.join(win_build, name), os.path.join(linked, name))
        self.prefix = os.path.join(linked, "wineprefix")

    def tearDown(self):
        # The steps' own wineserver, if one is left, ends with its prefix.
        if os.path.isdir(self.prefix):
            env = dict(os.environ, WINEPREFIX=self.prefix)
            subprocess.run(["wineserver", "-k"], env=env, capture_output=True, timeout=60)
            subprocess.run(["wineserver", "-w"], env=env, capture_output=True, timeout=60)

    def headless_env(self):
        env = {name: value for name, value in os.environ.items()
               if name not in ("DISPLAY", "WAYLAND_DISPLAY", "WINEPREFIX", "WINEDEBUG",
                               "WINEDLLOVERRIDES", "XAUTHORITY")}
        return env

    def start_steps(self, lines, name):
        """The lines in one shell, in the scratch checkout, with no display."""
        out_path = os.path.join(self.scratch, name + ".out")
        with open(out_path, "wb") as out:
            process = subprocess.Popen(["bash", "-c", "set -e\n" + "\n".join(lines) + "\n"],
                                       cwd=self.scratch, env=self.headless_env(), stdout=out,
                                       stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        process.out_path = out_path
        return process

    def said(self, process):
        with open(process.out_path, "rb") as f:
            output = f.read().decode("utf-8", "replace")
        log = ""
        log_path = os.path.join(self.scratch, "build", "win", "run", "AppLog.txt")
        if os.path.exists(log_path):
            with open(log_path, "rb") as f:
                log = f.read().decode("utf-8", "replace")
        return "\n--- the steps' output ---\n%s\n--- AppLog.txt ---\n%s" % (output, log)

    def running(self, process):
        if process.poll() is not None:
            raise AssertionError("the steps ended with %d before the window showed%s"
                                 % (process.returncode, self.said(process)))
        return True

    def see_it_turn_then_escape(self, process, display, timeout):
        """The window with the sample picture on grey; then Escape ends all with 0."""
        def window():
            self.running(process)
            found = display.x(["xdotool", "search", "--onlyvisible"] + WINE.window_search,
                              check=False).stdout.split()
            return found[0] if found else None

        shown = wait_until(window, timeout, "the window of brelvo.exe", 0.2)

        def drawn():
            window()
            shot = display.screenshot(shown)
            if (shot.width, shot.height) != harness.CLIENT_SIZE:
                return None
            grey = shot.pack((127, 127, 127))
            # The grey background, and the sample picture in the middle of it.
            return shot.pixel(2, 2) == grey and shot.count(grey) < shot.width * shot.height
        wait_until(drawn, 60, "the sample picture turning on grey in a 640 x 480 window")
        with open(os.path.join(self.scratch, "build", "win", "run", "AppLog.txt"), "rb") as f:
            self.assertIn(b'LoadPicture("brelvo.bmp"): BMP', f.read())

        # A click gives the keyboard to a Wine window on a display with no
        # window manager, as a user would; then Escape held as a hand holds it
        # (a press and release inside one frame may fall between two looks).
        display.x(["xdotool", "mousemove", "--window", shown, "320", "240", "click", "1"])
        display.x(["xdotool", "keydown", "Escape"])
        time.sleep(0.25)
        released = display.x(["xdotool", "keyup", "Escape"], check=False)
        if released.returncode != 0:
            # Fine only where the steps have ended: once the program ends,
            # xvfb-run ends its X server, and the held key goes with it (Wine 10
            # ends within the 0.25 s).
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                raise AssertionError("xdotool keyup Escape failed: " + released.stderr) from None
        try:
            code = process.wait(60)
        except subprocess.TimeoutExpired:
            raise AssertionError("Escape did not end brelvo.exe" + self.said(process)) from None
        self.assertEqual(code, 0, self.said(process))

    def test_the_steps_as_written_show_the_window(self):
        setup, desktop, headless = documented_wine_steps()
        self.assertEqual(XVFB_RUN.sub("", headless), desktop,
                         "the xvfb-run line should be the desktop line with xvfb-run added")
        self.assertFalse(os.path.exists(self.prefix))

        # First the program line at once on a display of ours, as on a desktop:
        # started straight after the set-up, it meets whatever Wine session the
        # set-up left behind.
        with Display(harness.SCREEN_32) as display:
            steps = self.start_steps(setup + ["export DISPLAY=" + display.name, desktop],
                                     "desktop")
            # A fresh prefix and the unit tests come first: minutes on a busy machine.
            self.see_it_turn_then_escape(steps, display, 600)

        # Then every line again with the xvfb-run line, as on a machine with no
        # desktop; its X server is found among the steps' processes.
        steps = self.start_steps(setup + [headless], "xvfb-run")
        name, auth = wait_until(lambda: self.running(steps) and xvfb_of(steps.pid), 300,
                                "xvfb-run's X server", 0.2)
        display = XvfbRunDisplay(name, auth)
        self.addCleanup(display.stop)
        self.see_it_turn_then_escape(steps, display, 120)

load_tests = harness.load_tests

if __name__ == "__main__":
    harness.main()
