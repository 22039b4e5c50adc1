"""Only what changed is sent, and nothing stale stays: a still picture under a
window that is dragged across it and away again shows exactly its frame once more,
with the program active and while it holds (another window has the focus), for
the Linux program and for brelvo.exe under Wine. Without a compositor nothing but
the program repaints what the other window uncovered."""

import harness as h
from harness import load_tests  # noqa: F401  (one copy of each case per program)

STILL_AT_SCALE_1_ON_NAVY = [1, 0, 0, 128, 0, 0]  # turn step 0: every frame the same
NAVY = (0, 0, 128)
RED = (230, 20, 20)


@h.on_each_target
class MovedWindowLeavesNoTrail(h.DesktopTestCase):
    def still_frame(self, run):
        """The frame once it has stopped changing: two screenshots alike."""
        run.wait_for_colour_at(*h.CENTRE, h.HUB)
        last = [run.screenshot()]

        def settled():
            shot = run.screenshot()
            same = shot.pixels == last[0].pixels
            last[0] = shot
            return same

        h.wait_until(settled, 30, "the frame to stand still", interval=0.3)
        shot = last[0]
        self.assertGreater(shot.count(shot.pack(NAVY)), 100000, "no navy background")
        return shot

    def drag_across(self, run, other):
        """Over the picture in a few steps (each must show red there), then off the window."""
        x, y, width, height = run.geometry()
        for dx, dy in ((width // 2 - 60, height // 2 - 20), (width // 3, height // 3),
                       (width // 2, height // 2 + 10)):
            self.display.x(["xdotool", "windowmove", "--sync", other.window, str(x + dx),
                            str(y + dy)], check=False)
            run.wait_for_shot(lambda s: s.count(s.pack(RED)) > 500, "the other window over ours")
        self.display.x(["xdotool", "windowmove", "--sync", other.window, "0", "0"], check=False)

    def assert_frame_back(self, run, frame, what):
        def back():
            return run.screenshot().pixels == frame.pixels

        try:
            h.wait_until(back, 30, what)
        except AssertionError:
            shot = run.screenshot(save_as="trail_%s_%s" % (self.target.name, self._testMethodName))
            wrong = sum(1 for a, b in zip(shot.pixels, frame.pixels) if a != b)
            self.fail("%s: %d pixels still differ from the frame" % (what, wrong))

    def test_while_active(self):
        run = self.start_run(STILL_AT_SCALE_1_ON_NAVY)
        frame = self.still_frame(run)
        other = h.OtherProgram(self, self.display, geometry="+0+0", title="cover",
                               background=RED)
        # Ours stays the active window while the other moves over it: the pointer
        # is kept off both, as the window manager's focus follows it.
        self.display.pointer_to(1020, 760)
        run.focus()
        h.wait_until(lambda: run.log_lines()[-1] != "window inactive: holding", 30,
                     "our window to be active")
        holds = run.log_lines().count("window inactive: holding")
        self.drag_across(run, other)
        self.assert_frame_back(run, frame, "the frame again where the other window was")
        self.assertEqual(run.log_lines().count("window inactive: holding"), holds,
                         "a hold came between: the frame after it is sent whole anyway")
        self.end_with_escape(run)

    def test_while_held(self):
        run = self.start_run(STILL_AT_SCALE_1_ON_NAVY)
        frame = self.still_frame(run)
        other = h.OtherProgram(self, self.display, geometry="+0+0", title="cover",
                               background=RED)
        other.focus()
        run.wait_for_log_line(r"^window inactive: holding$")
        self.drag_across(run, other)
        self.assert_frame_back(run, frame, "the held frame again where the other window was")
        self.assertNotIn("window active again", run.log_lines(), "the hold ended on its own")
        self.end_with_escape(run)


if __name__ == "__main__":
    h.main()
