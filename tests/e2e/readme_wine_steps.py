"""The README's by-hand steps for running brelvo.exe under Wine, followed as they
stand: every line of its "Running under Wine" block runs in one shell, on a
fresh prefix and with no display, as on a machine without a desktop, and the
program line at the end runs on an Xvfb display (what xvfb-run would give it).
The window must show the sample picture, and Escape must end the program with 0.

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
PROGRAM_LINE = re.compile(r"\bwine \.\./src/brelvo\.exe\b")


def readme_wine_steps():
    """The shell lines of the README's block after "Running under Wine", comments
    and blank lines left out; the last is the line that starts the program."""
    with open(os.path.join(CHECKOUT, "README.md"), encoding="utf-8") as f:
        text = f.read()
    section = text.index("**Running under Wine.**")
    block = re.search(r"```sh\n(.*?)```", text[section:], re.S)
    if block is None:
        raise AssertionError("the README has no shell block after 'Running under Wine'")
    lines = []
    for line in block.group(1).splitlines():
        line = re.sub(r"\s+#.*$", "", line).strip()  # no '#' appears inside these commands
        if line and not line.startswith("#"):
            lines.append(line)
    return lines


class ReadmeWineSteps(unittest.TestCase):
    target = WINE

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="brelvo-readme-wine-")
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

    def test_the_steps_as_written_show_the_window(self):
        steps = readme_wine_steps()
        self.assertTrue(PROGRAM_LINE.search(steps[-1]),
                        "the README's Wine block should end by starting the program: %r" % steps)
        self.assertFalse(os.path.exists(self.prefix))
        with Display(harness.SCREEN_32) as display:
            # The set-up lines with no display at all; the program line on Xvfb.
            script = "set -e\n%s\nexport DISPLAY=%s\n%s\n" % (
                "\n".join(steps[:-1]), display.name, steps[-1])
            out_path = os.path.join(self.scratch, "steps.out")
            with open(out_path, "wb") as out:
                process = subprocess.Popen(["bash", "-c", script], cwd=self.scratch,
                                           env=self.headless_env(), stdout=out,
                                           stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
            self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
            log_path = os.path.join(self.scratch, "build", "win", "run", "AppLog.txt")

            def said():
                with open(out_path, "rb") as f:
                    output = f.read().decode("utf-8", "replace")
                log = ""
                if os.path.exists(log_path):
                    with open(log_path, "rb") as f:
                        log = f.read().decode("utf-8", "replace")
                return "\n--- the steps' output ---\n%s\n--- AppLog.txt ---\n%s" % (output, log)

            def window():
                if process.poll() is not None:
                    raise AssertionError("the steps ended with %d before the window showed%s"
                                         % (process.returncode, said()))
                found = display.x(["xdotool", "search", "--onlyvisible"] + WINE.window_search,
                                  check=False).stdout.split()
                return found[0] if found else None

            # A fresh prefix and the unit tests come first: minutes on a busy machine.
            shown = wait_until(window, 600, "the window of brelvo.exe", 0.2)

            def drawn():
                window()
                shot = display.screenshot(shown)
                if (shot.width, shot.height) != harness.CLIENT_SIZE:
                    return None
                grey = shot.pack((127, 127, 127))
                # The grey background, and the sample picture in the middle of it.
                return shot.pixel(2, 2) == grey and shot.count(grey) < shot.width * shot.height
            wait_until(drawn, 60, "the sample picture turning on grey in a 640 x 480 window")
            with open(log_path, "rb") as f:
                self.assertIn(b'LoadPicture("brelvo.bmp"): BMP', f.read())

            # A click gives the keyboard to a Wine window on a display with no
            # window manager, as a user would; then Escape held as a hand holds it
            # (a press and release inside one frame may fall between two looks).
            display.x(["xdotool", "mousemove", "--window", shown, "320", "240", "click", "1"])
            display.x(["xdotool", "keydown", "Escape"])
            time.sleep(0.25)
            display.x(["xdotool", "keyup", "Escape"])
            try:
                code = process.wait(60)
            except subprocess.TimeoutExpired:
                raise AssertionError("Escape did not end brelvo.exe" + said()) from None
            self.assertEqual(code, 0, said())


load_tests = harness.load_tests

if __name__ == "__main__":
    harness.main()
