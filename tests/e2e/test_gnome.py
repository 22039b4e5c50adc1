"""The Linux program under GNOME's compositor, mutter (43 on Debian 12, 48 on
Debian 13), nested on Xvfb with XWayland on, as in a GNOME session: DISPLAY and
WAYLAND_DISPLAY both set, and the program native on Wayland all the same.
mutter draws no caption bars for Wayland windows (it offers no xdg-decoration),
so the bar is the program's own, drawn by libdecor's plugin. Each case runs at
scale 1 and at scale 2: the window, its exact pixels, turning and keys; the
caption bar with its title and boxes; the close box and the minimise box, each
clicked once; without libdecor's plugin, no bar and no failure; and, as under
KDE (nested_desktop.py), a second copy and full screen, away to another
workspace and back. What a user sees is the Xvfb's root window (xwd); the
pointer and the keys are xdotool's on that Xvfb (target_gnome.py). Fractional
scales have no case here: mutter 43 tells a window 2 and shrinks it, and mutter
48 nested shows its stage at the logical size (docs/testing.md).
"""

import os
import re
import tempfile
import time

import harness as h
import nested_desktop as nd
import target_gnome as g
from harness import load_tests  # noqa: F401  (keeps only the GNOME target's cases)

SCALES = (1, 2)
GREY = (127, 127, 127)
BIG_STEPS = [0.4, 127, 127, 127, 0.05, 1]
# libdecor's plugin draws a bar BAR_HEIGHT units high, its boxes 32 units wide
# at its right end: minimise, maximise, close.
BAR_HEIGHT = g.BAR_HEIGHT
BOX_WIDTH = 32


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Gnome(nd.NestedDesktopCases):
    """A mutter at each scale for the class; each case starts its own runs."""

    target = g.GNOME
    scales = SCALES

    def bar_point(self, run, right):
        """A point of the caption bar, `right` units left of the window's right
        edge and half way down the bar, in device pixels of the screen."""
        x, y, width, _ = run.window
        s = run.display.scale
        return x + width - right * s, y - BAR_HEIGHT * s // 2

    def test_native_window_exact_turning_and_keys(self):
        for mutter in self.desktops:
            with self.subTest(scale=mutter.scale):
                s = mutter.scale
                run = self.start_native(mutter, BIG_STEPS)
                lines = run.log_lines()
                self.assertTrue([l for l in lines if re.match(r"scale: %d \(output " % s, l)],
                                run.describe())
                self.assertEqual(run.geometry()[2:], h.CLIENT_SIZE)
                centre = (320 * s, 240 * s)
                shot = run.wait_for_shot(lambda shot: shot.pixel(*centre) == shot.pack(h.HUB),
                                         "the picture's hub at the centre")
                run.screenshot(save_as="gnome_window_scale_%d" % s)
                self.assertIsNone(h.uneven_block(shot, 0, 0, s), run.describe())
                self.assertTrue(h.only_frame_colours(shot),
                                [hex(v) for v in shot.histogram()][:10])
                made, units = self.target.buffers_sent(run)
                self.assertEqual((made[-1:], units), ([(640 * s, 480 * s)], h.CLIENT_SIZE))

                arm = shot.pack(h.ARM)
                self.assertEqual(h.turning(run, arm, centre=centre), 1)
                size = h.opaque_pixels(run.screenshot(), GREY)
                run.hold_key("Up", 0.5)
                run.wait_for_shot(lambda shot: h.opaque_pixels(shot, GREY) > size * 1.5,
                                  "the picture to grow while Up was held")
                run.hold_key("Left")
                self.assertEqual(h.turning(run, arm, centre=centre), -1)
                self.end_with_escape(run)
                self.assertEqual(run.stderr().count("brelvo:"), 0, run.stderr()[-2000:])

    def test_caption_bar_with_the_title_a_minimise_and_a_close_box(self):
        for mutter in self.desktops:
            with self.subTest(scale=mutter.scale):
                s = mutter.scale
                run = self.start_run(display=mutter)
                self.assertIn("caption bar: drawn by libdecor's plugin (the compositor offers "
                              "no xdg-decoration)", run.log_lines())
                x, y, width, height = run.window
                shot = mutter.screenshot(save_as="gnome_caption_bar_scale_%d" % s)
                # Outside the 640 x 480 area, which keeps the frame's pixels alone.
                self.assertTrue(h.only_frame_colours(shot.crop(*run.window)))
                bar_height = BAR_HEIGHT * s
                bar = shot.crop(x, y - bar_height, width, bar_height)
                ground, count = bar.histogram().most_common(1)[0]
                self.assertGreater(count, bar.width * bar.height // 2, "no bar above the window")
                self.assertNotEqual(bar.unpack(ground), GREY)
                self.assertNotEqual(shot.pixel(x, y - bar_height - 1), ground,
                                    "the bar does not end where the plugin ends it")
                # The title in the middle, the boxes at the right end.
                box = BOX_WIDTH * s
                title = h.ink(bar, width // 2 - 60 * s, 0, 120 * s, bar_height, ground)
                boxes = {name: h.ink(bar, width - (k + 1) * box, 0, box, bar_height, ground)
                         for k, name in enumerate(("close", "maximise", "minimise"))}
                self.assertGreater(len(title), 30 * s * s, "no title text")
                self.assertGreater(len(boxes["close"]), 10 * s * s, "no close box")
                self.assertGreater(len(boxes["minimise"]), 5 * s * s, "no minimise box")
                # Maximise is not offered: the plugin draws its box dim, as Windows
                # draws the one a window with a minimise box but no maximise box has.
                self.assertEqual(boxes["maximise"], [], "a maximise box")
                rows = {name: {y for _, y in points} for name, points in boxes.items()}
                columns = {name: {x for x, _ in points} for name, points in boxes.items()}
                self.assertLessEqual(len(rows["minimise"]), 2 * s, "minimise is not a bar")
                self.assertGreaterEqual(len(rows["close"]), 10 * s, "close is not a cross")
                self.assertGreaterEqual(len(columns["close"]), 10 * s, "close is not a cross")
                self.end_with_escape(run)

    def test_without_the_plugin_it_runs_undecorated_and_says_so(self):
        empty = tempfile.mkdtemp(prefix="brelvo-no-plugins-")
        self.addCleanup(os.rmdir, empty)
        for mutter in self.desktops:
            with self.subTest(scale=mutter.scale):
                s = mutter.scale
                run = self.new_run(display=mutter)
                run.env["LIBDECOR_PLUGIN_DIR"] = empty  # where libdecor looks for it
                run.start()
                run.wait_for_window()
                run.wait_for_colour_at(320 * s, 240 * s, h.HUB)
                said = [l for l in run.log_lines() if l.startswith("caption bar: ")]
                self.assertEqual(len(said), 1, run.describe())
                self.assertRegex(said[0], r"^caption bar: none, libdecor's plugin did not load "
                                          r"\(.*No plugins found.*\)$")
                x, y, width, _ = run.window
                above = mutter.screenshot().crop(x, y - BAR_HEIGHT * s, width, BAR_HEIGHT * s)
                bars = {above.pack(c) for c in (g.ACTIVE_BAR, g.INACTIVE_BAR)}
                self.assertFalse(bars & set(above.histogram()), "a caption bar above the window")
                run.process.terminate()  # its keys need the focus, which it cannot show
                self.assertEqual(run.wait_for_exit(), 0, run.describe())
                self.assertEqual(run.stderr(), "")

    def test_the_close_box_ends_as_alt_f4_does(self):
        for mutter in self.desktops:
            with self.subTest(scale=mutter.scale):
                ends = {}
                for how in ("the close box", "Alt+F4"):
                    run = self.start_run(display=mutter)
                    if how == "the close box":
                        mutter.click(*self.bar_point(run, BOX_WIDTH // 2))
                    else:
                        mutter.tap("alt+F4")
                    self.assertEqual(run.wait_for_exit(), 0, how + run.describe())
                    self.assertEqual(run.stderr(), "")
                    ends[how] = [re.sub(r"\d+", "N", line) for line in run.log_lines()[-3:]]
                self.assertEqual(ends["the close box"], ends["Alt+F4"])
                self.assertEqual(ends["Alt+F4"][0], "ShutDown")

    def test_the_minimise_box_holds_until_the_window_is_back(self):
        for mutter in self.desktops:
            with self.subTest(scale=mutter.scale):
                s = mutter.scale
                centre = (320 * s, 240 * s)
                run = self.start_run(BIG_STEPS, display=mutter)
                arm = run.wait_for_colour_at(*centre, h.HUB).pack(h.ARM)
                h.turning(run, arm, centre=centre)
                size = h.opaque_pixels(run.screenshot(), GREY)
                mutter.click(*self.bar_point(run, BOX_WIDTH * 5 // 2))
                run.wait_for_log_line(r"^window inactive: holding$")

                def gone():
                    shot = mutter.screenshot()
                    return g.find_area(shot, shot.pack(GREY), 640 * s, 480 * s) is None

                h.wait_until(gone, 30, "the window to be gone from the screen")
                before = cpu_seconds(run.process.pid)
                time.sleep(1.5)
                used = cpu_seconds(run.process.pid) - before
                self.assertLess(used, 0.15, "%.2f s of CPU in 1.5 s of hold" % used)
                mutter.key_down("Up")  # to no window of the program's
                time.sleep(0.5)
                mutter.key_up("Up")
                self.assertNotIn("window active again", run.log_lines())
                mutter.tap("alt+Tab")  # GNOME's way back to a minimised window
                run.wait_for_log_line(r"^window active again$")
                run.wait_for_window()
                h.turning(run, arm, centre=centre)
                self.assertAlmostEqual(h.opaque_pixels(run.screenshot(), GREY) / size, 1.0,
                                       delta=0.3)
                self.end_with_escape(run)


if __name__ == "__main__":
    h.main()
