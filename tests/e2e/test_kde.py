"""The Linux program under KDE Plasma's compositor, KWin 6, nested on Xvfb
with the Xvfb's DISPLAY beside WAYLAND_DISPLAY: the program native on Wayland
all the same, under the caption bar KWin draws (Breeze) when asked through
xdg-decoration. Each case runs at scale 1, 2 and 1.5, the last a fractional
scale as Plasma users set 150 % (wp_fractional_scale_v1): the window, its exact
pixels and the buffers it sends, turning and keys, the caption bar with its
title, a minimise and a close box; a second copy; full screen, away to the
other virtual desktop and back. What a user sees is the Xvfb's root window
(xwd); the keys are xdotool's on that Xvfb (target_kde.py).
"""

import time

import harness as h
import target_gnome as g
import target_kde as k
from harness import load_tests  # noqa: F401  (keeps only the KDE target's cases)

SCALES = (1, 2, 1.5)
GREY = (127, 127, 127)
BLACK = (0, 0, 0)
BIG_STEPS = [0.4, 127, 127, 127, 0.05, 1]
FULL = [0.4, 127, 127, 127, 0.01, 1, 1]


def ink_groups(points, gap):
    """The runs of columns holding ink, split where `gap` columns hold none: one
    a glyph or a box's symbol."""
    columns = sorted({x for x, _ in points})
    groups = []
    for x in columns:
        if groups and x - groups[-1][-1] <= gap:
            groups[-1].append(x)
        else:
            groups.append([x])
    return groups


class Kde(h.RunTestCase):
    """A KWin at each scale for the class; each case starts its own runs."""

    target = k.KDE

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.desktops = []
        try:
            for scale in SCALES:
                cls.desktops.append(k.Kwin(scale=scale))
                cls.desktops[-1].start()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        for kwin in cls.desktops:
            kwin.stop()

    def test_native_window_exact_under_kwins_caption_bar_turning_and_keys(self):
        for kwin in self.desktops:
            with self.subTest(scale=kwin.scale):
                s = kwin.scale
                run = self.new_run(BIG_STEPS, display=kwin)
                run.env["WAYLAND_DEBUG"] = "client"  # what it sends, on its standard error
                run.start()
                run.wait_for_window()
                lines = run.log_lines()
                self.assertIn('platform: Wayland, the compositor at "%s" answered '
                              '(SDL_VIDEODRIVER=x11 takes X11 on DISPLAY "%s")'
                              % (k.SOCKET, kwin.x_display), lines)
                self.assertIn("caption bar: drawn by the compositor (xdg-decoration, server side)",
                              lines)
                self.assertEqual([l for l in lines if l.startswith("scale: ")][-1:],
                                 ["scale: %g (the compositor's fractional scale)" % s])

                # 640 x 480 units of device pixels; the frame in them at the
                # largest whole factor, each frame pixel an exact block, centred on
                # black where the window is no whole multiple (150 %: 960 x 720).
                f = run.frame_scale()
                device = (round(640 * s), round(480 * s))
                made, units = self.target.buffers_sent(run)
                self.assertEqual((made[-1:], units), ([device], h.CLIENT_SIZE))
                x0, y0 = (device[0] - 640 * f) // 2, (device[1] - 480 * f) // 2
                centre = (x0 + 320 * f, y0 + 240 * f)
                shot = run.wait_for_shot(lambda shot: shot.pixel(*centre) == shot.pack(h.HUB),
                                         "the picture's hub at the centre")
                run.screenshot(save_as="kde_window_scale_%g" % s)
                self.assertEqual((shot.width, shot.height), device)
                self.assertIsNone(h.uneven_block(shot, x0, y0, f), run.describe())
                self.assertEqual(shot.bounding_box(shot.pack(GREY)), (x0, y0, 640 * f, 480 * f))
                margin = (BLACK,) if (x0, y0) != (0, 0) else ()
                self.assertTrue(h.only_frame_colours(shot, *margin),
                                [hex(v) for v in shot.histogram()][:10])

                # KWin's bar right above the window, as wide: the title in its
                # middle, and at its right end two boxes, minimise and close (no
                # maximise: the window cannot be resized).
                screen = kwin.screenshot(save_as="kde_caption_bar_scale_%g" % s)
                x, y, width, _ = run.window
                ground = screen.pixel(x + 4, y - 2)
                self.assertNotEqual(screen.unpack(ground), BLACK, "no bar above the window")
                top = y - 1
                while top > 0 and screen.pixel(x + 4, top - 1) == ground:
                    top -= 1
                bar = screen.crop(x, top, width, y - top)
                self.assertGreaterEqual(bar.height, 20 * s, "the bar is %d high" % bar.height)
                title = h.ink(bar, width // 2 - 60, 0, 120, bar.height, ground)
                self.assertGreater(len(title), 30 * s * s, "no title text")
                right = round(100 * s)
                edge = round(4 * s)  # the outline KWin draws down the window's side
                boxes = ink_groups(h.ink(bar, width - right, 0, right - edge, bar.height, ground),
                                   gap=round(4 * s))
                self.assertEqual(len(boxes), 2, "boxes at the bar's right end: %r" % boxes)

                arm = shot.pack(h.ARM)
                self.assertEqual(h.turning(run, arm, centre=centre), 1)

                def picture(shot):  # the frame's pixels the picture covers
                    return h.opaque_pixels(shot.crop(x0, y0, 640 * f, 480 * f), GREY)

                size = picture(run.screenshot())
                run.hold_key("Up", 0.5)
                run.wait_for_shot(lambda shot: picture(shot) > size * 1.5,
                                  "the picture to grow while Up was held")
                run.hold_key("Left")
                self.assertEqual(h.turning(run, arm, centre=centre), -1)
                self.end_with_escape(run)
                self.assertEqual(run.stderr().count("brelvo:"), 0, run.stderr()[-2000:])

    def test_a_second_copy_ends_at_once_with_0(self):
        for kwin in self.desktops:
            with self.subTest(scale=kwin.scale):
                first = self.start_run(display=kwin)
                f = first.frame_scale()
                x0 = (round(640 * kwin.scale) - 640 * f) // 2
                y0 = (round(480 * kwin.scale) - 480 * f) // 2
                second = self.new_run(display=kwin)
                started = time.monotonic()
                second.start()
                self.assertEqual(second.wait_for_exit(), 0, second.describe())
                self.assertLess(time.monotonic() - started, self.target.gives_up_within)
                self.assertEqual(second.log_text(), "", "the second copy touched its log")
                self.assertEqual(second.stderr().splitlines(),
                                 ["brelvo: another copy is already running on this display"])
                h.turning(first, first.screenshot().pack(h.ARM),
                          centre=(x0 + 320 * f, y0 + 240 * f))
                self.end_with_escape(first)

    def test_full_screen_away_to_the_other_desktop_and_back(self):
        grey = h.widen_565(h.reduce_565(GREY))
        colours = {BLACK, grey} | {h.widen_565(h.reduce_565(c)) for c in (h.HUB, h.ARM, h.FLAG)}
        for kwin in self.desktops:
            with self.subTest(scale=kwin.scale):
                run = self.new_run(FULL, display=kwin)
                run.start()
                run.wait_for_window()
                f = run.frame_scale()
                width, height = kwin.screen_size()
                frame = ((width - 640 * f) // 2, (height - 480 * f) // 2, 640 * f, 480 * f)

                def alone(shot):
                    return (g.find_area(shot, shot.pack(grey), 640 * f, 480 * f) == frame
                            and {shot.unpack(v) for v in shot.histogram()} <= colours)

                kwin.move_pointer()  # the cursor hides once the pointer moves over it
                shot = run.wait_for_shot(alone, "the frame alone on black", root=True)
                kwin.screenshot(save_as="kde_full_scale_%g" % kwin.scale)
                self.assertIsNone(h.uneven_block(shot, frame[0], frame[1], f))
                kwin.show_desktop(2)
                run.wait_for_log_line(r"^window inactive: holding$")
                kwin.show_desktop(1)
                run.wait_for_log_line(r"^window active again$")
                kwin.move_pointer()
                run.wait_for_shot(alone, "the frame alone on black again", root=True)
                run.hold_key("Escape")
                self.assertEqual(run.wait_for_exit(), 0, run.describe())


if __name__ == "__main__":
    h.main()
