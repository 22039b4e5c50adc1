"""Full screen: switching to another program and back reloads the picture from
its file. A replaced file shows its new picture; a file that has gone or no
longer reads as a picture is logged and the picture in memory stays on screen.
Ten switches in a row, with and without a window manager and in both forms of
full screen, each leave the other program unobstructed with the display at its
own mode, hold the loop, and come back to the whole display.

The other program is an xmessage window raised over the picture, so that after
switching back the picture is on screen only if the kit has drawn it again.
The picture is checked before the window's place, so that a window which does
not fill the screen again still shows whether the reload worked. Scaling, the
hidden cursor and the mode switch are test_pixels.py's. The cases run for the
Linux program and for brelvo.exe under Wine.
"""

import os
import re
import time

import harness as h
from harness import load_tests  # noqa: F401  (one copy of each case per program)

NAVY = (0, 0, 128)
ORANGE = (255, 128, 0)  # the other program's background
FRAME_RATE = 60  # Xvfb reports no refresh rate; the kit then paces at 60 Hz
# Scale 1, navy, no steps (the picture stands still at angle 0), full screen.
FULL_SCREEN_STILL = [1, 0, 0, 128, 0, 0, 1]
OLD_PICTURE = h.Blocks(160, 80, [
    (0, 0, 80, 80, (200, 40, 40)),
    (80, 0, 80, 80, (230, 200, 40)),
])
# Larger than the old one, so that a stale size would show as well as stale colours.
NEW_PICTURE = h.Blocks(240, 120, [
    (0, 0, 120, 120, (40, 60, 220)),
    (120, 0, 120, 120, (40, 200, 60)),
])
FRAME = CLIENT = h.CLIENT_SIZE
HOLDING = "window inactive: holding"
ACTIVE_AGAIN = "window active again"


def last_activity(run):
    """The kit's last word on whether it holds: HOLDING, ACTIVE_AGAIN or None."""
    said = [line for line in run.log_lines() if line in (HOLDING, ACTIVE_AGAIN)]
    return said[-1] if said else None


def write_file(path, content):
    with open(path, "wb") as f:
        f.write(content)


def expected_frame(picture):
    """The 640 x 480 frame in 5-6-5 values: the picture one to one, centred, on navy."""
    frame = [h.reduce_565(NAVY)] * (FRAME[0] * FRAME[1])
    left = h.CENTRE[0] - picture.width // 2
    top = h.CENTRE[1] - picture.height // 2
    for y in range(picture.height):
        for x in range(picture.width):
            frame[(top + y) * FRAME[0] + left + x] = h.reduce_565(picture.colour_at(x, y))
    return frame


def frame_difference(shot, window_size, picture):
    """Where the frame in a window screenshot first differs from the picture on
    navy, or None. The frame is centred in the window (whole factor 1 on this
    screen); a window partly off the screen is compared where it shows."""
    left = (window_size[0] - FRAME[0]) // 2
    top = (window_size[1] - FRAME[1]) // 2
    width = min(FRAME[0], shot.width - left)
    height = min(FRAME[1], shot.height - top)
    if width <= 0 or height <= 0:
        return "the frame is off the screen"
    to_565 = {value: h.reduce_565(shot.unpack(value)) for value in shot.histogram()}
    want = expected_frame(picture)
    for y in range(height):
        row = shot.pixels[(top + y) * shot.width + left:(top + y) * shot.width + left + width]
        got = [to_565[value] for value in row]
        expected = want[y * FRAME[0]:y * FRAME[0] + width]
        if got != expected:
            x = next(i for i, (a, b) in enumerate(zip(got, expected)) if a != b)
            return "frame pixel (%d, %d) is 5-6-5 0x%04X, expected 0x%04X" % (
                x, y, got[x], expected[x])
    return None


class SwitchingTestCase(h.RunTestCase):
    """A full-screen run on a display of the class's own, another program to
    switch to, and the way back."""

    modes = ()  # sizes of display modes to offer besides the server's own

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.display = h.Display("1024x768x24", wm=True)
        cls.display.start()
        for size in cls.modes:
            cls.display.add_mode(*size)

    @classmethod
    def tearDownClass(cls):
        cls.display.stop()

    def start_full_screen(self):
        run = self.start_run(FULL_SCREEN_STILL, OLD_PICTURE)
        run.focus()
        self.wait_for_frame(run, OLD_PICTURE)
        return run

    def wait_for_frame(self, run, picture, timeout=30):
        last = ["no screenshot"]

        def shows():
            size = run.geometry()[2:]
            last[0] = frame_difference(run.screenshot(), size, picture)
            return last[0] is None

        try:
            h.wait_until(shows, timeout, "the picture on the full screen", 0.2)
        except AssertionError as error:
            raise AssertionError("%s: %s%s" % (error, last[0], run.describe())) from None

    def switch_away(self, run):
        """Raises another program's window over the picture; returns it once the kit holds."""
        # Into the other window, clear of where the full-screen window goes when it
        # leaves the full screen: evilwm's focus follows the pointer.
        self.display.pointer_to(150, 100)
        # Over the middle of the screen, where the picture is whether or not the
        # full-screen window has kept its place.
        other = h.OtherProgram(self, self.display, "800x600+112+84")
        # The full-screen window leaving the full screen may take the focus straight
        # back; a user would click the other window again, so activate it again.
        # Held means: the kit's last word is that it holds, and X agrees that the
        # other program has the focus.
        def held():
            focus = self.display.x(["xdotool", "getwindowfocus"]).stdout.strip()
            return last_activity(run) == HOLDING and focus == other.window

        for _ in range(5):
            other.activate()
            try:
                h.wait_until(held, 5, "the kit to hold")
                return other
            except AssertionError:
                pass
        try:
            h.wait_until(held, 5, "the kit to hold")
        except AssertionError as error:
            focus = self.display.x(["xdotool", "getwindowfocus"]).stdout.strip()
            raise AssertionError("%s; X focus is on %s (brelvo %s, the other program %s)%s" % (
                error, focus, run.window, other.window, run.describe())) from None
        return other

    def switch_back(self, run):
        before = run.log_lines().count(ACTIVE_AGAIN)
        self.display.x(["xdotool", "windowactivate", "--sync", run.window])
        h.wait_until(lambda: run.log_lines().count(ACTIVE_AGAIN) > before, 30,
                     "the kit to be active again")

    def assert_fills_the_screen(self, run):
        def placed():
            return run.geometry() == (0, 0) + self.display.screen_size()

        try:
            h.wait_until(placed, 10, "the window to fill the screen again")
        except AssertionError as error:
            state = self.display.x(["xprop", "-id", run.window, "_NET_WM_STATE"]).stdout.strip()
            raise AssertionError("%s: it is at %r (x, y, width, height); %s" % (
                error, run.geometry(), state)) from None



@h.on_each_target
class ReloadAfterSwitchingBack(SwitchingTestCase):
    def test_a_replaced_file_is_shown_after_switching_back(self):
        run = self.start_full_screen()
        path = os.path.join(run.dir, "brelvo.bmp")
        self.switch_away(run)
        write_file(path, NEW_PICTURE.bmp())
        self.switch_back(run)
        run.wait_for_log_line(r'^reloaded picture 0 from "%s"$'
                              % re.escape(self.target.path_seen(path)))
        self.wait_for_frame(run, NEW_PICTURE)
        self.assert_fills_the_screen(run)
        self.wait_for_frame(run, NEW_PICTURE)
        self.end_with_escape(run)

    def test_a_file_gone_or_unreadable_keeps_the_picture_in_memory(self):
        cases = [
            # The system's own words: strerror on Linux, FormatMessage on Windows.
            ("gone", None, r"cannot open: .*(No such file|not found|cannot find)"),
            ("garbage", b"\x00garbage\xff" * 100, r"not a picture"),
            ("cut short", NEW_PICTURE.bmp()[:200], r"BMP.* bytes"),
        ]
        for name, content, why in cases:
            with self.subTest(name):
                run = self.start_full_screen()
                other = None
                try:
                    path = os.path.join(run.dir, "brelvo.bmp")
                    other = self.switch_away(run)
                    if content is None:
                        os.remove(path)
                    else:
                        write_file(path, content)
                    # Only what happens from the switch back on counts: a window
                    # that took the focus straight back has reloaded the old file.
                    mark = len(run.log_lines())
                    self.switch_back(run)
                    run.wait_for_log_line(
                        r'^reloading picture 0 failed, keeping the one in memory: "%s": .*%s'
                        % (re.escape(self.target.path_seen(path)), why))
                    self.assertFalse([line for line in run.log_lines()[mark:]
                                      if line.startswith("reloaded picture")], run.describe())
                    self.wait_for_frame(run, OLD_PICTURE)
                    self.assert_fills_the_screen(run)
                    self.wait_for_frame(run, OLD_PICTURE)
                    self.end_with_escape(run)
                finally:
                    # The next case's copy would give way to one still running.
                    run.stop()
                    if other:
                        other.stop()


class TenSwitchesInARow(h.RunTestCase):
    SWITCHES = 10
    # The other program sits over the middle of the screen; the pointer stays in
    # it, where a manager whose focus follows the pointer keeps the focus.
    OTHER = (112, 84, 800, 600)
    POINTER = (300, 200)
    # Points of the other program's window that the full-screen window covered.
    OTHER_POINTS = [(200, 150), (512, 384), (600, 200), (300, 400)]

    def test_each_switch_holds_and_leaves_the_other_program_in_view(self):
        for wm in (True, False):
            for mode in (False, True):
                with self.subTest(wm=wm, mode=mode), h.Display("1024x768x24", wm=wm) as display:
                    self.switch_ten_times(display, wm, mode)

    def count(self, run, pattern):
        return sum(1 for line in run.log_lines() if re.search(pattern, line))

    def wait_for_count(self, run, pattern, n):
        h.wait_until(lambda: self.count(run, pattern) >= n, 30,
                     "%d log lines matching %r%s" % (n, pattern, run.describe()))
        self.assertEqual(self.count(run, pattern), n, run.describe())

    def switch_ten_times(self, display, wm, mode):
        desktop = display.screen_size()
        if mode:
            display.add_mode(640, 480)
        full = (640, 480) if mode else desktop
        # Started first, so that the full-screen window begins on top of it.
        other = h.OtherProgram(self, display, "%dx%d+%d+%d" % (self.OTHER[2:] + self.OTHER[:2]),
                               "other", ORANGE)
        launched = time.monotonic()
        run = self.start_run(FULL_SCREEN_STILL, OLD_PICTURE, display=display)
        held = 0.0
        for switch in range(1, self.SWITCHES + 1):
            where = "switch %d: " % switch
            display.pointer_to(*self.POINTER)
            h.wait_until(lambda: run.geometry() == (0, 0) + full, 30,
                         where + "the window over the whole display")
            self.assertEqual(display.screen_size(), full, where)
            run.focus()
            self.wait_for_frame(run, OLD_PICTURE)

            (other.activate if wm else other.focus)()
            self.wait_for_count(run, r"^window inactive: holding$", switch)
            away = time.monotonic()
            h.wait_until(lambda: display.screen_size() == desktop, 30,
                         where + "the display back at its own mode")
            orange = []

            def other_in_view():
                shot = display.screenshot()
                orange[:] = [shot.pixel(*p) == shot.pack(ORANGE) for p in self.OTHER_POINTS]
                return all(orange)

            try:
                h.wait_until(other_in_view, 30, "the other program in view", 0.2)
            except AssertionError as error:
                raise AssertionError("%s%s: orange at %r: %r%s" % (
                    where, error, self.OTHER_POINTS, orange, run.describe())) from None
            # No pass may run while away: the frame count at the end tells.
            time.sleep(0.5)

            returning = time.monotonic()
            display.x(["xdotool", "windowactivate" if wm else "windowfocus", "--sync",
                       run.window])
            held += returning - away
            self.wait_for_count(run, r"^window active again$", switch)
            self.wait_for_count(run, r"^reloaded picture 0 from ", switch)
        h.wait_until(lambda: run.geometry() == (0, 0) + full, 30, "the whole display")
        self.wait_for_frame(run, OLD_PICTURE)
        frames = self.end_with_escape(run)
        ended = time.monotonic()
        self.assertEqual(display.screen_size(), desktop)
        # Passes while away would add 60 a second; a slow machine only lowers the count.
        allowed = FRAME_RATE * (ended - launched - held) * 1.1 + 10
        self.assertLessEqual(frames, allowed, "%d frames in %.1f s with %.1f s held%s"
                             % (frames, ended - launched, held, run.describe()))
        # The shut-down line leaves the holds out of the active time.
        line = run.wait_for_log_line(h.PRESENTED + r", (\d+) ms active$", timeout=5)
        total, active = int(line.group(2)), int(line.group(3))
        self.assertLessEqual(active, total - held * 1000 + 100, run.describe())
        self.assertLessEqual(frames, FRAME_RATE * active / 1000 * 1.1 + 10, run.describe())

    def wait_for_frame(self, run, picture, timeout=30):
        SwitchingTestCase.wait_for_frame(self, run, picture, timeout)


@h.on_each_target
class ModeWhileSwitchedAway(SwitchingTestCase):
    modes = [CLIENT]

    def test_the_desktop_mode_is_back_while_switched_away(self):
        home = self.display.screen_size()

        def screen_at(size):
            h.wait_until(lambda: self.display.screen_size() == size, 30,
                         "the screen at %d x %d" % size)

        run = self.start_full_screen()
        screen_at(CLIENT)
        self.switch_away(run)
        screen_at(home)
        self.switch_back(run)
        screen_at(CLIENT)
        self.wait_for_frame(run, OLD_PICTURE)
        self.end_with_escape(run)
        screen_at(home)


if __name__ == "__main__":
    h.main()
