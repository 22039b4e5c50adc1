"""Only what changed is sent, and nothing stale stays: a turning picture leaves no
trail and loses no part of itself, and a still picture under a window that is
dragged across it and away again shows exactly its frame once more, with the
program active and while it holds (another window has the focus), for the Linux
program and for brelvo.exe under Wine. Without a compositor nothing but the
program repaints what the other window uncovered."""

import array
import math

import harness as h
from harness import load_tests  # noqa: F401  (one copy of each case per program)

STILL_AT_SCALE_1_ON_NAVY = [1, 0, 0, 128, 0, 0]  # turn step 0: every frame the same
NAVY = (0, 0, 128)
RED = (230, 20, 20)
QUARTER_TURNS_AT_SCALE_1_ON_NAVY = [1, 0, 0, 128, 0.01, 90]


def quarter_turned(shot, quarter):
    """The window's pixels with the fixture at scale 1 turned `quarter` quarter
    turns about the centre, on navy, magenta left out: by the pixel-centre rule,
    each screen pixel takes the picture pixel its centre maps back into."""
    picture = h.SPINNER_PICTURE
    navy, key = shot.pack(NAVY), shot.pack(h.MAGENTA)
    pixels = [navy] * (640 * 480)
    cos, sin = [(1, 0), (0, 1), (-1, 0), (0, -1)][quarter % 4]
    half_w, half_h = picture.width / 2, picture.height / 2
    for y in range(h.CENTRE[1] - 80, h.CENTRE[1] + 80):
        for x in range(h.CENTRE[0] - 80, h.CENTRE[0] + 80):
            qx, qy = x + 0.5 - h.CENTRE[0], y + 0.5 - h.CENTRE[1]
            # Turned back: clockwise on screen is (u cos - v sin, u sin + v cos).
            u = math.floor(qx * cos + qy * sin + half_w)
            v = math.floor(-qx * sin + qy * cos + half_h)
            if 0 <= u < picture.width and 0 <= v < picture.height:
                colour = shot.pack(picture.colour_at(u, v))
                if colour != key:
                    pixels[y * 640 + x] = colour
    return array.array(shot.pixels.typecode, pixels)  # compared with a shot's as they are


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

    def test_turning_picture_leaves_no_trail(self):
        # A quarter turn a frame: the screen can only ever show one of four frames,
        # known exactly, and their footprints differ (160 x 80 against 80 x 160),
        # so a part left unsent or a footprint forgotten shows as a difference.
        run = self.start_run(QUARTER_TURNS_AT_SCALE_1_ON_NAVY)
        run.wait_for_colour_at(*h.CENTRE, h.HUB)
        shot = run.screenshot()
        frames = [quarter_turned(shot, quarter) for quarter in range(4)]
        seen = set()
        for _ in range(12):
            shot = run.screenshot()
            matches = [q for q, frame in enumerate(frames) if shot.pixels == frame]
            seen.update(matches)
            if not matches and self.target.shows_frames_half_copied:
                # Caught in the middle of a copy: each pixel of one frame or of
                # the next. A forgotten footprint leaves such a mix on the screen
                # too, but then no screenshot ever shows one whole frame.
                matches = [q for q in range(4)
                           if all(a == b or a == c for a, b, c
                                  in zip(shot.pixels, frames[q], frames[(q + 1) % 4]))]
            if not matches:
                wrong = [sum(1 for a, b in zip(shot.pixels, frame) if a != b)
                         for frame in frames]
                first = min(range(4), key=lambda q: wrong[q])
                where = next(i for i, (a, b) in enumerate(zip(shot.pixels, frames[first]))
                             if a != b)
                self.fail("the screen is none of the four frames: %r pixels off each; the "
                          "nearest first differs at (%d, %d): 0x%X, expected 0x%X"
                          % (wrong, where % 640, where // 640, shot.pixels[where],
                             frames[first][where]))
        self.assertGreater(len(seen), 1, "whole frames seen: %r (the picture never turned, or "
                                         "never showed a whole frame)" % sorted(seen))
        self.end_with_escape(run)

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
