"""The Linux program under KDE Plasma's compositor, KWin 6, nested on Xvfb
with XWayland on, as in a Plasma session: DISPLAY and WAYLAND_DISPLAY both set,
and the program native on Wayland all the same, under the caption bar KWin draws (Breeze) when asked through
xdg-decoration. Each case runs at scale 1, 2 and 1.5, the last a fractional
scale as Plasma users set 150 % (wp_fractional_scale_v1): the window, its exact
pixels and the buffers it sends, turning and keys, the caption bar with its
title, a minimise and a close box; and, as under GNOME (nested_desktop.py), a
second copy and full screen, away to the other virtual desktop and back. What
a user sees is the Xvfb's root window (xwd); the keys are xdotool's on that
Xvfb (target_kde.py).
"""

import harness as h
import nested_desktop as nd
import target_kde as k
from harness import load_tests  # noqa: F401  (keeps only the KDE target's cases)

SCALES = (1, 2, 1.5)
GREY = (127, 127, 127)
BLACK = (0, 0, 0)
BIG_STEPS = [0.4, 127, 127, 127, 0.05, 1]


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


class Kde(nd.NestedDesktopCases):
    """A KWin at each scale for the class; each case starts its own runs."""

    target = k.KDE
    scales = SCALES

    def test_native_window_exact_under_kwins_caption_bar_turning_and_keys(self):
        for kwin in self.desktops:
            with self.subTest(scale=kwin.scale):
                s = kwin.scale
                run = self.start_native(kwin, BIG_STEPS)
                lines = run.log_lines()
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


if __name__ == "__main__":
    h.main()
