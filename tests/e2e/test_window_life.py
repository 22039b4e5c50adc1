"""Window life end to end: one copy per display, the hold while the window has no
focus or is minimised, the orderly end on a signal, the desktops a window cannot
start on, a read-only working directory, and changes of the desktop's size while
the window is open. The one-copy rule and the hold run for the Linux program and
for brelvo.exe under Wine; the rest concern the Linux program (the Windows
program's display changes are test_display_change.py's). Closing by request and
a missing display are covered in test_spinner.py.
"""

import os
import re
import signal
import time
import unittest

import harness as h
from harness import load_tests  # noqa: F401  (one copy of each case per program)

KIT_CLASS = "BrelvoKit"
CLAIM = KIT_CLASS + " instance claim"  # the kit's unmapped window that holds a display
GREY = (127, 127, 127)
# A large size step, so that a key that was not lost would show plainly.
BIG_STEPS = [0.4, 127, 127, 127, 0.05, 1]
FRAME_RATE = 60  # Xvfb reports no refresh rate; the kit then paces at 60 Hz


def visible_windows(display, name="brelvo"):
    out = display.x(["xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"],
                    check=False).stdout
    return out.split()


def cpu_seconds(pids):
    total = 0
    for pid in pids:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        total += int(fields[11]) + int(fields[12])
    return total / os.sysconf("SC_CLK_TCK")


class WindowLifeTest(h.DesktopTestCase):
    """One display with evilwm for the class; each test starts its own runs."""

    def assert_ends_at_once_showing_nothing(self, run):
        started = time.monotonic()
        run.start()
        code = run.wait_for_exit()
        elapsed = time.monotonic() - started
        self.assertEqual(code, 0, run.describe())
        limit = self.target.gives_up_within
        self.assertLess(elapsed, limit, "the second copy took %.2f s to give up" % elapsed)
        self.assertEqual(run.log_text(), "", "the second copy touched its log")


@h.on_each_target
class OneCopyPerDisplay(WindowLifeTest):
    def claims(self):
        return self.display.x(["xdotool", "search", "--name", "^" + CLAIM + "$"],
                              check=False).stdout.split()

    def test_second_copy_ends_at_once_and_the_first_runs_on(self):
        first = self.start_run()
        second = self.new_run()
        self.assert_ends_at_once_showing_nothing(second)
        # A user at a terminal is told, in one line; the first copy says nothing.
        self.assertEqual(second.stderr().splitlines(),
                         ["brelvo: another copy is already running on this display"])
        self.assertEqual(visible_windows(self.display), [first.window])
        h.turning(first, first.screenshot().pack(h.ARM))
        self.end_with_escape(first)
        self.assertEqual(first.stderr(), "")

    def test_a_window_of_the_kit_class_from_another_program_counts(self):
        self.only_on("linux", why="the X class is the Linux kit's; Windows classes are not X's")
        other = h.OtherProgram(self, self.display)
        self.display.x(["xdotool", "set_window", "--class", KIT_CLASS, other.window])
        run = self.new_run()
        self.assert_ends_at_once_showing_nothing(run)
        self.assertEqual(visible_windows(self.display), [])

    def test_a_killed_copy_does_not_block_the_next(self):
        killed = self.start_run()
        killed.process.kill()
        self.assertEqual(killed.wait_for_exit(), -signal.SIGKILL)
        # Its window and its claim go when the X server (or the wineserver) notices
        # the closed connections.
        h.wait_until(lambda: not visible_windows(self.display) and not self.claims(), 30,
                     "the killed copy's window and claim to go")
        self.end_with_escape(self.start_run())

    def test_copies_started_together_make_one_window(self):
        for round_ in range(3):
            with self.subTest(round=round_):
                runs = [self.new_run() for _ in range(3)]
                try:
                    self.check_one_survives(runs)
                finally:
                    for run in runs:  # the next round starts on an empty display
                        run.stop()

    def check_one_survives(self, runs):
        for run in runs:
            run.start()

        def settled():
            ended = [run for run in runs if run.process.poll() is not None]
            return len(ended) >= len(runs) - 1 and len(visible_windows(self.display)) == 1

        try:
            h.wait_until(settled, 30, "all but one copy to end and one window to show")
        except AssertionError as error:
            running = sum(1 for run in runs if run.process.poll() is None)
            raise AssertionError("%s: %d of %d copies still running, %d windows" % (
                error, running, len(runs), len(visible_windows(self.display)))) from None
        survivors = [run for run in runs if run.process.poll() is None]
        self.assertEqual(len(survivors), 1)
        for run in runs:
            # A copy its system never let run has shown nothing either: not ours to judge.
            if run is not survivors[0] and not self.target.never_ran(run):
                self.assertEqual(run.process.returncode, 0, run.describe())
        survivors[0].wait_for_window()
        self.end_with_escape(survivors[0])


# Also where DwmFlush returns at once: the picture must not race before the
# hold, nor the frames add up during it.
@h.on_each_target(also=[h.WINE_FLUSH_AT_ONCE])
class HoldWhileInactive(WindowLifeTest):
    def assert_idle(self, run, seconds=1.5):
        pids = self.target.cpu_pids(run)
        before = cpu_seconds(pids)
        time.sleep(seconds)
        used = cpu_seconds(pids) - before
        self.assertLess(used, 0.1 * seconds, "%.2f s of CPU in %.1f s of hold" % (used, seconds))

    def hold_up_meanwhile(self):
        self.display.x(["xdotool", "keydown", "Up"])
        try:
            time.sleep(0.5)
        finally:
            self.display.x(["xdotool", "keyup", "Up"])

    def test_focus_elsewhere_stills_the_picture_and_loses_keys(self):
        run = self.start_run(BIG_STEPS)
        arm = run.wait_for_colour_at(*h.CENTRE, h.HUB).pack(h.ARM)
        h.turning(run, arm)
        size = h.opaque_pixels(run.screenshot(), GREY)
        other = h.OtherProgram(self, self.display)
        other.focus()
        # The kit's own word first: on a loaded machine two equal screenshots can
        # also mean a program that has not had the processor for a moment.
        run.wait_for_log_line(r"^window inactive: holding$")

        last = [run.screenshot()]

        def still():
            shot = run.screenshot()
            same = shot.pixels == last[0].pixels
            last[0] = shot
            return same

        h.wait_until(still, 30, "the picture to stand still", interval=0.3)
        held = last[0]
        self.assert_idle(run)
        self.hold_up_meanwhile()
        self.assertEqual(run.screenshot().pixels, held.pixels, "a pass ran while held")
        self.assertNotIn("window active again", run.log_lines(), run.describe())

        run.focus()
        h.turning(run, arm)
        self.assertAlmostEqual(h.opaque_pixels(run.screenshot(), GREY) / size, 1.0, delta=0.3)
        self.end_with_escape(run)

    def test_minimise_and_restore(self):
        # evilwm has no minimise box; a switch of virtual desktop iconifies its
        # windows the same way (WM_STATE Iconic, unmapped), and switching back restores.
        launched = time.monotonic()
        run = self.start_run(BIG_STEPS)
        arm = run.wait_for_colour_at(*h.CENTRE, h.HUB).pack(h.ARM)
        h.turning(run, arm)
        size = h.opaque_pixels(run.screenshot(), GREY)
        self.display.x(["wmctrl", "-s", "1"])
        h.wait_until(lambda: "Iconic" in self.display.x(["xprop", "-id", run.window,
                                                         "WM_STATE"]).stdout,
                     30, "the window to be minimised")
        minimised = time.monotonic()
        self.assert_idle(run, 3.0)
        self.hold_up_meanwhile()
        restoring = time.monotonic()
        self.display.x(["wmctrl", "-s", "0"])
        h.wait_until(lambda: visible_windows(self.display) == [run.window], 30,
                     "the window to come back")
        run.focus()
        h.turning(run, arm)
        self.assertAlmostEqual(h.opaque_pixels(run.screenshot(), GREY) / size, 1.0, delta=0.3)
        frames = self.end_with_escape(run)
        ended = time.monotonic()
        # The kit is given a second to notice; passes during the rest of the hold
        # would add 60 a second to the count. A slow machine only lowers it.
        held = restoring - minimised - 1.0
        allowed = FRAME_RATE * (ended - launched - held) * 1.1 + 10
        self.assertLessEqual(frames, allowed, "%d frames in %.1f s with %.1f s held"
                             % (frames, ended - launched, held))


class OrderlyEnds(WindowLifeTest):
    def test_sigterm_and_sigint_end_with_0_and_a_complete_log(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig.name):
                run = self.start_run()
                run.wait_for_colour_at(*h.CENTRE, h.HUB)
                run.process.send_signal(sig)
                self.assertEqual(run.wait_for_exit(), 0, run.describe())
                presented = run.wait_for_log_line(h.PRESENTED, timeout=5)
                self.assertGreater(int(presented.group(1)), 0)
                self.assertTrue(run.log_text().endswith("\r\n"), run.describe())


@h.on_each_target
class ReadOnlyWorkingDirectory(WindowLifeTest):
    def test_read_only_working_directory_still_runs(self):
        self.target.attach(self.display)
        run = ReadOnlyRun(self.display, target=self.target)
        self.addCleanup(run.stop)
        run.start()
        run.wait_for_window()
        run.wait_for_colour_at(*h.CENTRE, h.HUB)
        self.assertFalse(os.path.exists(os.path.join(run.dir, "AppLog.txt")))
        run.hold_key("Escape")
        self.assertEqual(run.wait_for_exit(), 0, run.stderr())


class ReadOnlyRun(h.Run):
    """A run whose working directory the program cannot write to, even as root."""

    def start(self):
        os.chmod(self.dir, 0o555)
        return super().start()

    def command(self):
        command = super().command()
        return h.WITHOUT_OVERRIDE + command if os.geteuid() == 0 else command

    def stop(self):
        os.chmod(self.dir, 0o700)
        super().stop()


@h.on_each_target
class DesktopsAWindowCannotUse(h.RunTestCase):
    def test_small_or_8_bit_desktop_ends_with_255_showing_nothing(self):
        cases = [("320x240x24", r"small|640"), ("1024x768x8", r"8 bits|bits per pixel|depth")]
        for screen, reason in cases:
            with self.subTest(screen=screen), h.Display(screen) as display:
                run = self.new_run(display=display)
                run.start()
                # Initialise's -1 is the exit code: 255 from main or from WinMain.
                self.assertEqual(run.wait_for_exit(), self.target.exit_status(-1), run.describe())
                self.assertTrue(any(re.search(reason, line, re.I) for line in run.log_lines()),
                                run.describe())
                # Started from a shell, the reason reaches it too.
                self.assertTrue(re.search("cannot start: .*(%s)" % reason, run.stderr(), re.I),
                                run.describe())
                self.assertEqual(visible_windows(display), [])


class DesktopChanges(h.DesktopTestCase):
    """The desktop's size changed with RandR while the window is open."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        for size in ((900, 700), (320, 240)):
            cls.display.add_mode(*size)

    def set_desktop(self, size):
        self.display.set_mode(*size)

    def tearDown(self):
        self.set_desktop((1024, 768))

    def test_a_larger_desktop_keeps_the_window_and_the_picture(self):
        run = self.start_run()
        arm = run.wait_for_colour_at(*h.CENTRE, h.HUB).pack(h.ARM)
        # Still wide enough for the centred window, so screenshots of it keep working.
        self.set_desktop((900, 700))
        run.wait_for_log_line(r"900 x 700")
        run.wait_for_window()
        h.turning(run, arm)
        self.end_with_escape(run)

    def test_a_desktop_below_640_x_480_closes_the_window(self):
        run = self.start_run()
        run.wait_for_colour_at(*h.CENTRE, h.HUB)
        self.set_desktop((320, 240))
        self.assertEqual(run.wait_for_exit(), 0, run.describe())
        run.wait_for_log_line(h.PRESENTED, timeout=5)


if __name__ == "__main__":
    h.main()
