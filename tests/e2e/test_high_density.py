"""The window on high-density desktops, end to end: the window keeps 640 x 480 in
the desktop's own units, so it looks the size it has at 100 %, and every frame
pixel is an exact block of device pixels with the frame's exact colours. As the
Linux program on X with Xft.dpi loaded by xrdb, as brelvo.exe under Wine with
LogPixels in a prefix of the test's own, and on headless sway with scaled
outputs. What only Wayland has (two outputs of different scales, full screen on
a scaled output) is in test_wayland.py; the web page's densities in
test_browser.py.
"""

import harness as h
import target_wayland as w
from harness import load_tests  # noqa: F401  (one copy of each case per program)

GREY = (127, 127, 127)
BLACK = (0, 0, 0)


class Case:
    """A desktop at dpi (96 is 100 %) on a screen of size device pixels, and
    what the window must be there: its client area in device pixels, the
    whole factor each frame pixel is drawn at and where the frame starts, and
    the scale the log names."""

    def __init__(self, dpi, size, client, scale, at, logged):
        self.dpi, self.size, self.client, self.scale, self.at = dpi, size, client, scale, at
        self.logged = logged


# One table per program: what its users set, and what each setting gives.
CASES = {
    # Xft.dpi gives a whole factor, to the nearest with halves up (150 % gives 2),
    # and no more than the desktop holds.
    "linux": [
        Case(192, (2560, 1600), (1280, 960), 2, (0, 0), "scale: 2 (Xft.dpi 192)"),
        Case(288, (2880, 1800), (1920, 1440), 3, (0, 0), "scale: 3 (Xft.dpi 288)"),
        Case(144, (2560, 1600), (1280, 960), 2, (0, 0), "scale: 2 (Xft.dpi 144)"),
        Case(192, (1024, 768), (640, 480), 1, (0, 0),
             "scale: 1 (Xft.dpi 192 asks for 2; the 1024 x 768 desktop holds 1)"),
    ],
    # Windows counts in its own units exactly: 150 % is 960 x 720 device pixels,
    # where the frame goes by a whole factor, centred on black.
    "wine": [
        Case(192, (2560, 1600), (1280, 960), 2, (0, 0), "scale: 2 (192 DPI)"),
        Case(144, (2560, 1600), (960, 720), 1, (160, 120), "scale: 1.5 (144 DPI)"),
    ],
    # The output's scale. A fractional one (125, 150, 175 %), where sway tells
    # its clients one, gives a window of 640 x 480 units in device pixels through
    # a viewport, the frame at a whole factor centred on black, as on Windows
    # (sway 1.7 tells clients only whole scales: those cases are skipped there).
    # sway places a window at whole units, which at 175 % are whole device
    # pixels only every 4 units, and blends one placed between them: the sizes
    # are those where the window, centred, starts on a device pixel.
    "wayland": [
        Case(192, (2560, 1600), (1280, 960), 2, (0, 0), "scale: 2 (output HEADLESS-1)"),
        Case(288, (2880, 1800), (1920, 1440), 3, (0, 0), "scale: 3 (output HEADLESS-1)"),
        Case(120, (1920, 1080), (800, 600), 1, (80, 60),
             "scale: 1.25 (the compositor's fractional scale)"),
        Case(144, (1920, 1080), (960, 720), 1, (160, 120),
             "scale: 1.5 (the compositor's fractional scale)"),
        Case(168, (2240, 1260), (1120, 840), 1, (240, 180),
             "scale: 1.75 (the compositor's fractional scale)"),
    ],
}


@h.on_each_target
class DenseDesktop(h.RunTestCase):
    def test_the_window_keeps_its_size_with_every_frame_pixel_an_exact_block(self):
        for case in CASES[self.target.name]:
            with self.subTest(dpi=case.dpi, size=case.size):
                display = self.target.dense_desktop(self, case.dpi, case.size)
                run = self.new_run(display=display)
                run.env["WAYLAND_DEBUG"] = "client"  # what a Wayland client sends, to stderr
                run.start()
                run.wait_for_window()
                width, height = case.client
                x0, y0 = case.at
                frame = (x0, y0, 640 * case.scale, 480 * case.scale)

                def framed(shot):
                    return ((shot.width, shot.height) == case.client
                            and shot.bounding_box(shot.pack(GREY)) == frame
                            and shot.count(shot.pack(h.HUB)) > 0)

                shot = run.wait_for_shot(framed, "the frame at %d x at (%d, %d) in a %d x %d "
                                         "window" % (case.scale, x0, y0, width, height))
                run.screenshot(save_as="dense_%s_%d_%dx%d" % ((self.target.name, case.dpi)
                                                               + case.size))
                self.assertIsNone(h.uneven_block(shot, x0, y0, case.scale), run.describe())
                colours = set(shot.histogram())
                wanted = {shot.pack(c) for c in (GREY, h.HUB, h.ARM, h.FLAG)}
                if frame != (0, 0, width, height):
                    wanted.add(shot.pack(BLACK))
                self.assertEqual(colours, wanted, [hex(c) for c in colours - wanted])
                units = case.client if self.target.geometry_in_device_pixels else h.CLIENT_SIZE
                self.assertEqual(run.geometry()[2:], units)
                if self.target.shows_size_limits:
                    self.assertEqual(run.size_limits(), (case.client, case.client))
                sent = self.target.buffers_sent(run)
                if sent is not None:
                    # sway enlarges by nearest neighbour, GNOME and KDE smooth: the
                    # buffers themselves must be the device pixels, at that scale.
                    made, units = sent
                    self.assertEqual((made[-1:], units), ([case.client], h.CLIENT_SIZE))
                    # Built against a libwayland that knows the compositor's
                    # preferred buffer scale, it asks for the version that tells it.
                    offered, bound = self.target.compositor_versions(run)
                    known = 6 if w.libwayland_knows_preferred_buffer_scale() else 4
                    self.assertEqual(bound, min(offered, known))
                self.assertIn(case.logged, run.log_lines())
                h.turning(run, shot.pack(h.ARM), centre=(x0 + 320 * case.scale,
                                                         y0 + 240 * case.scale))
                self.end_with_escape(run)


if __name__ == "__main__":
    h.main()
