"""The spinner end to end: the real binary in a window under Xvfb with evilwm,
driven by real key presses, as the Linux program, as brelvo.exe under Wine, and
as the Linux program on headless sway (Wayland without X). Covers the window, the colours on screen, turning, the size keys
and every way the program ends. Exact 16-bit pixels and full screen are in
test_pixels.py; finer window life in test_window_life.py.
"""

import os
import re
import time
import unittest

import harness as h
from harness import load_tests  # noqa: F401  (one copy of each case per program)

FAILURE_WORDS = r"(?i)fail|cannot|can't|could not|couldn't|unable|error|not found|no such|missing"


@h.on_each_target
class SpinnerInAWindow(h.DesktopTestCase):
    def test_window_has_caption_fixed_size_place_and_cursor(self):
        run = self.start_run()
        self.assertEqual(set(run.title()), {"brelvo"})
        x, y, width, height = run.geometry()
        self.assertEqual((width, height), h.CLIENT_SIZE)
        if self.target.shows_size_limits:
            self.assertEqual(run.size_limits(), (h.CLIENT_SIZE, h.CLIENT_SIZE), "resizable")
        if self.target.names_frame_boxes:
            # Motif's bits: move 4, minimise 8, maximise 16, close 32, resize 2;
            # decorations: title 8, system menu 16, minimise 32, maximise 64, resize 4.
            hints = run.frame_hints()
            self.assertIsNotNone(hints, "the window names no frame boxes")
            functions, decorations = hints
            self.assertEqual(functions & (4 | 8 | 16 | 32 | 2), 4 | 8 | 32, hex(functions))
            self.assertEqual(decorations & (8 | 16 | 32 | 64 | 4), 8 | 16 | 32, hex(decorations))
        screen_w, screen_h = self.display.screen_size()
        # evilwm adds a one-pixel border; a window manager may nudge a little more.
        self.assertLessEqual(abs(x - (screen_w - width) // 2), 8, (x, y))
        self.assertLessEqual(abs(y - (screen_h - height) // 2), 8, (x, y))
        if self.target.sees_cursor:
            self.display.pointer_to(x + 20, y + 20)
            self.assertTrue(self.display.cursor_shown(), "the cursor is hidden in a window")
        self.assertGreater(self.end_with_escape(run), 0)

    def test_background_colour_and_picture_on_screen(self):
        cases = [
            ([], (127, 127, 127)),
            ([0.4, 10, 200, 30], (10, 200, 30)),
            ([0.4, 300, -1, 0], (44, 255, 0)),  # only the low 8 bits of each count
        ]
        for args, background in cases:
            with self.subTest(args=args):
                run = self.start_run(args)
                shot = run.wait_for_colour_at(2, 2, background)
                shot = run.wait_for_shot(
                    lambda s: s.pixel(*h.CENTRE) == s.pack(h.HUB), "the picture's hub at the centre")
                run.screenshot(save_as="spinner_%s_%d_%d_%d" % ((self.target.name,) + background))
                for corner in ((0, 0), (639, 0), (0, 479), (639, 479)):
                    self.assertEqual(shot.pixel(*corner), shot.pack(background), corner)
                colours = set(shot.histogram())
                expected = {shot.pack(c) for c in (background, h.HUB, h.ARM, h.FLAG)}
                # Nearest-neighbour sampling and a transparent magenta: nothing else.
                self.assertEqual(colours, expected,
                                 [hex(c) for c in colours - expected])
                # Scale 0.4: the picture covers about 0.16 of its own opaque area.
                opaque = sum(bw * bh for _, _, bw, bh, _ in h.SPINNER_PICTURE.blocks)
                self.assertAlmostEqual(h.opaque_pixels(shot, background) / (0.16 * opaque),
                                       1.0, delta=0.3)
                self.end_with_escape(run)

    def test_up_makes_the_picture_bigger_and_down_smaller(self):
        # Turn step 0 keeps the picture still, so its pixel count follows the scale alone.
        background = (127, 127, 127)
        run = self.start_run([0.4, 127, 127, 127, 0.02, 0])
        shot = run.wait_for_colour_at(*h.CENTRE, h.HUB)
        start = h.opaque_pixels(shot, background)
        # The keypad's arrows are other keys, with NumLock off (arrows printed on
        # them) and on (digits). xdotool would toggle NumLock itself to reach a
        # keysym of the other state, so each state is set first and its own keysyms sent.
        for numlock, keys in ((False, ("KP_Up", "KP_Down")), (True, ("KP_8", "KP_2"))):
            if numlock:
                self.display.tap("Num_Lock")
            try:
                for key in keys:
                    run.hold_key(key)
            finally:
                if numlock:
                    self.display.tap("Num_Lock")
            self.assertEqual(h.opaque_pixels(run.screenshot(), background), start,
                             "changed by %s" % " and ".join(keys))

        bigger = h.hold_until(self, run, "Up", background, start, lambda size: size > 1.3 * start)
        h.hold_until(self, run, "Down", background, bigger, lambda size: size < bigger / 1.3)
        self.end_with_escape(run)

    def test_escape_ends_with_0_after_frames(self):
        run = self.start_run()
        run.wait_for_colour_at(*h.CENTRE, h.HUB)
        self.assertGreater(self.end_with_escape(run), 0)
        # The same log from both programs: milliseconds, a colon, tabs for nesting,
        # the message, CR LF; from Initialise to shut down, times never going back.
        text = run.log_text()
        lines = text.split("\r\n")
        self.assertEqual(lines[-1], "", "the log does not end with CR LF")
        times = []
        for line in lines[:-1]:
            self.assertRegex(line, r"^\d+:\t*[^\t\r\n]+$")
            times.append(int(line.split(":", 1)[0]))
        self.assertEqual(times, sorted(times), text)
        messages = run.log_lines()
        self.assertEqual((lines[0], messages[-1]), ("0:Initialise", "shut down"), text)
        for message in ("ready", "first present", "ShutDown"):
            self.assertIn(message, messages)

    def test_close_request_ends_with_0(self):
        def alt_f4(run):
            run.focus()
            self.display.x(["xdotool", "key", "alt+F4"])

        cases = [
            ("close box", lambda run: run.close_window()),  # what the title bar's box sends
            ("Alt+F4", alt_f4),
            ("the session ending", self.target.end_session),
        ]
        for name, close in cases:
            with self.subTest(name):
                if name == "Alt+F4" and not self.target.alt_f4_closes:
                    self.skipTest("Alt+F4 is the window manager's or compositor's, and neither "
                                  "evilwm nor sway binds it by default")
                run = self.start_run()
                run.wait_for_colour_at(*h.CENTRE, h.HUB)
                close(run)
                self.assertEqual(run.wait_for_exit(), 0, run.describe())
                run.wait_for_log_line(h.PRESENTED, timeout=5)
                self.assertEqual(run.log_lines()[-1], "shut down", run.describe())

    def test_missing_picture_shows_only_the_box(self):
        background = (127, 127, 127)
        run = self.start_run(picture=None)
        shot = run.wait_for_colour_at(*h.CENTRE, background)
        self.assertEqual(dict(shot.histogram()), {shot.pack(background): 640 * 480})
        mentions = [line for line in run.log_lines() if "brelvo.bmp" in line]
        self.assertTrue(any(re.search(FAILURE_WORDS, line) for line in mentions), run.describe())
        # One line for a user at a terminal: the file and the reason.
        told = run.stderr().splitlines()
        self.assertEqual(len(told), 1, run.describe())
        self.assertRegex(told[0], r'^brelvo: .*"brelvo\.bmp": cannot open: '
                         r'(No such file or directory|File not found|.*cannot find the file)')
        self.end_with_escape(run)

    def test_escape_held_at_start_ends_before_any_frame(self):
        # On a display of its own: once a Wine window has seen Escape go up, Wine
        # keeps that state for its later windows until X sends the key again (its
        # auto-repeat, 0.6 s on), so a new window would start blind to a key held
        # before it; a fresh session shows what the kit does with a held key.
        with self.target.desktop() as display:
            run = self.new_run(display=display)
            code = self.exit_code_with_key_held(run)
        self.assertEqual(code, 0, run.describe())
        presented = run.wait_for_log_line(h.PRESENTED, timeout=5)
        self.assertEqual(presented.group(1), "0", run.describe())


# A display faster than the usual 60 Hz, and a full-screen mode slower than it,
# as a fast monitor's 640 x 480 modes are: neither is 60, so a pace fixed at 60
# passes for neither.
FAST_HZ = 144
FULL_SCREEN_HZ = 85
FULL_SCREEN = [0.4, 127, 127, 127, 0.01, 1, 1]
MEASURED_SECONDS = 4.0


# Also where DwmFlush returns at once: there the clock must take over the pace.
@h.on_each_target(also=[h.WINE_FLUSH_AT_ONCE])
class SpinnerPace(h.DesktopTestCase):
    """The picture turns one step a pass, and the passes follow the display."""

    def test_turns_clockwise_and_left_right_set_the_direction(self):
        run = self.start_run()
        arm = run.wait_for_colour_at(2, 2, (127, 127, 127)).pack(h.ARM)
        self.assertEqual(h.turning(run, arm), 1, "turning anticlockwise at start")
        run.hold_key("Left")
        self.assertEqual(h.turning(run, arm), -1, "still clockwise after Left")
        run.hold_key("Right")
        self.assertEqual(h.turning(run, arm), 1, "still anticlockwise after Right")
        self.end_with_escape(run)

    def test_passes_follow_a_fast_display(self):
        if h.emulator():
            # Translated code runs at a speed of the machine's, not the board's:
            # whether it keeps up with 144 Hz says nothing either way.
            self.skipTest("an emulated program's pace says nothing about the hardware")
        display = self.target.fast_desktop(self, FAST_HZ, FULL_SCREEN_HZ)
        for form, args in (("window", []), ("full screen", FULL_SCREEN)):
            with self.subTest(form):
                if form == "full screen" and not self.target.full_screen_rate_seen:
                    self.skipTest("nothing beside a full-screen window can count the "
                                  "compositor's frames")
                with self.target.refresh_given(display) as given:
                    run = self.start_run(args, display=display)
                    run.wait_for_log_line(r"^first present$")
                    given.sample()
                    time.sleep(MEASURED_SECONDS)
                    run.hold_key("Escape")
                    self.assertEqual(run.wait_for_exit(), 0, run.describe())
                presented = run.wait_for_log_line(h.PRESENTED, timeout=5)
                frames, span = int(presented.group(1)), int(presented.group(2))
                # Frames from the first present to the last, one period apart.
                rate = (frames - 1) * 1000.0 / span
                self.assertAlmostEqual(rate / given.rate(), 1.0, delta=0.01,
                                       msg="%.2f passes a second where the display gives %.2f%s"
                                       % (rate, given.rate(), run.describe()))


class SpinnerWithoutADisplay(unittest.TestCase):
    def test_no_display_ends_with_255_and_says_why(self):
        base = dict(os.environ)
        # No XDG_RUNTIME_DIR either: that is when Wayland's client library, if it
        # were asked, would print a complaint of its own.
        for name in ("DISPLAY", "SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"):
            base.pop(name, None)
        dead = next(n for n in range(99, 999) if not os.path.exists("/tmp/.X11-unix/X%d" % n)
                    and not os.path.exists("/tmp/.X%d-lock" % n))
        cases = [("unset", base), ("dead", dict(base, DISPLAY=":%d" % dead))]
        for name, env in cases:
            with self.subTest(display=name):
                run = h.Run(None, env=env)
                self.addCleanup(run.stop)
                run.start()
                self.assertEqual(run.wait_for_exit(), 255, run.describe())
                self.assertTrue(any(re.search(r"(?i)display|video", line)
                                    for line in run.log_lines()), run.describe())
                # The terminal gets our one line and nothing from the libraries.
                lines = run.stderr().splitlines()
                self.assertEqual(len(lines), 1, run.describe())
                self.assertRegex(lines[0], r"^brelvo: cannot start: .*display", run.describe())

    def test_help_and_version_print_and_end_without_the_kit(self):
        # No display at all: had the program tried to start, it would end with 255.
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        old_log = b"0:an earlier run's log\r\n"
        for args, expected in [(["--help"], r"(?s)^Usage: brelvo .*AppLog\.txt"),
                               (["-h"], r"^Usage: brelvo "),
                               (["--version"], r"^brelvo \d+\.\d+\n$")]:
            with self.subTest(args=args):
                run = h.Run(None, args=args, env=env, files={"AppLog.txt": old_log})
                self.addCleanup(run.stop)
                run.start()
                self.assertEqual(run.wait_for_exit(), 0, run.describe())
                self.assertRegex(run.stdout(), expected)
                self.assertEqual(run.stderr(), "")
                with open(os.path.join(run.dir, "AppLog.txt"), "rb") as f:
                    self.assertEqual(f.read(), old_log, "the log was touched")


if __name__ == "__main__":
    h.main()
