"""Exact pixels on screen: the 16-bit pixel format, the colour key at both
formats, and full screen (whole-factor scaling on black, 16-bit colours, hidden
cursor, a real 640 x 480 mode switch and its undoing), for the Linux program and
for brelvo.exe under Wine; and the Linux program's two software present paths
(its own MIT-SHM image, SDL's window surface where the X server cannot share
memory with it), each exact at 32, 16 and 15 bits per pixel. Screenshots are
read from XWD files value by value; converters round 16-bit values their own way. Under Wine on a 24-bit X server a
16-bit frame shows widened by bit replication (0x7BEF as 123, 125, 123), which
is what the 5-6-5 reduction below undoes; Wine's 16-bit display modes are
simulated over the 24-bit server.
"""

import os

import harness as h
from harness import load_tests  # noqa: F401  (one copy of each case per program)

# On magenta: a block a few steps from magenta (the same colour once reduced to
# 5-6-5) and a green block that stays at every format.
NEAR_MAGENTA = (252, 2, 251)
GREEN = (40, 200, 60)
KEYED_PICTURE = h.Blocks(64, 48, [
    (4, 4, 24, 16, NEAR_MAGENTA),
    (36, 20, 20, 24, GREEN),
])
NAVY = (0, 0, 128)
STILL_AT_SCALE_1_ON_NAVY = [1, 0, 0, 128, 0, 0]  # scale 1, navy, no steps: angle stays 0
GREY = (127, 127, 127)
FULL_SCREEN_STILL = [0.4, 127, 127, 127, 0.01, 0, 1]


def expected_window(shot, picture, background):
    """The window at angle 0 and scale 1: the picture's pixels one to one with its
    centre on (320, 240), pixels matching the key (after reduction) left out."""
    key = shot.pack(h.MAGENTA)
    pixels = [shot.pack(background)] * (640 * 480)
    left = h.CENTRE[0] - picture.width // 2
    top = h.CENTRE[1] - picture.height // 2
    for py in range(picture.height):
        for px in range(picture.width):
            colour = shot.pack(picture.colour_at(px, py))
            if colour != key:
                pixels[(top + py) * 640 + left + px] = colour
    return pixels


def first_difference(shot, expected):
    for index, (got, want) in enumerate(zip(shot.pixels, expected)):
        if got != want:
            y, x = divmod(index, shot.width)
            return "at (%d, %d): 0x%X, expected 0x%X" % (x, y, got, want)
    return None


@h.on_each_target
class WindowPixels(h.RunTestCase):
    def test_background_on_a_16_bit_screen_is_the_565_reduction(self):
        cases = [
            ([], 0x7BEF),  # the default grey
            ([0.4, 255, 128, 8], 0xFC01),
            ([0.4, 10, 200, 30], 0x0E43),
        ]
        with h.Display(h.SCREEN_16, wm=True) as display:
            for args, value in cases:
                with self.subTest(args=args):
                    run = self.start_run(args, display=display)
                    shot = run.wait_for_shot(lambda s: s.pixel(2, 2) == value,
                                             "the background 0x%X" % value)
                    self.assertEqual((shot.bits_per_pixel, shot.masks),
                                     (16, (0xF800, 0x07E0, 0x001F)))
                    for corner in ((2, 2), (637, 2), (2, 477), (637, 477)):
                        self.assertEqual(shot.pixel(*corner), value,
                                         "0x%X at %r" % (shot.pixel(*corner), corner))
                    self.end_with_escape(run)

    def test_colour_key_is_exact_at_32_bits_and_reduced_at_16(self):
        for screen, near_magenta_stays in ((h.SCREEN_32, True), (h.SCREEN_16, False)):
            with self.subTest(screen=screen), h.Display(screen, wm=True) as display:
                run = self.start_run(STILL_AT_SCALE_1_ON_NAVY, KEYED_PICTURE, display=display)
                shot = run.wait_for_shot(lambda s: s.count(s.pack(GREEN)) > 0, "the green block")
                run.screenshot(save_as="colour_key_%s_%s" % (self.target.name, screen))
                near = shot.pack(NEAR_MAGENTA)
                stays = shot.count(near) == 24 * 16
                self.assertEqual(stays, near_magenta_stays,
                                 "%d near-magenta pixels" % shot.count(near))
                expected = expected_window(shot, KEYED_PICTURE, NAVY)
                self.assertIsNone(first_difference(shot, expected))
                self.end_with_escape(run)


class PresentPaths(h.RunTestCase):
    """The Linux program only: brelvo.exe presents through Wine's X11 driver."""

    SCREENS = ("1024x768x24", "1024x768x16", "1024x768x15")
    # A server that sees other shared memory than ours, as in a container that
    # shares only the X socket with it.
    APART = ["unshare", "--ipc"] if os.geteuid() == 0 else ["unshare", "--map-root-user", "--ipc"]
    # How the server is started (options, a command around it), how the program
    # names the display, the environment it gets beside that, and the path it
    # must choose.
    CASES = [
        ("on this machine", (), (), "{}", {}, "own MIT-SHM image"),
        ("no MIT-SHM", ("-extension", "MIT-SHM"), (), "{}", {}, "window surface"),
        ("other shared memory", (), APART, "{}", {}, "window surface"),
        # SDL makes no shared memory with a server reached over TCP either.
        ("over TCP", ("-listen", "tcp"), (), "127.0.0.1{}", {}, "window surface"),
        ("the surface asked for", (), (), "{}", {"BRELVO_X11_PRESENT": "surface"},
         "window surface"),
    ]

    def start_on(self, display, shown, extra, args, picture):
        run = h.Run(display, args, picture, env=display.env(DISPLAY=shown.format(display.name),
                                                              **extra))
        self.addCleanup(run.stop)
        run.start()
        run.wait_for_window()
        return run

    def assert_path(self, run, path, size):
        """The path last planned (full screen plans again once the window covers
        the display), and a reason wherever the program's own image is not used."""
        lines = run.log_lines()
        chosen = [line for line in lines if line.startswith("present path: ")]
        self.assertTrue(chosen and chosen[-1].startswith("present path: %s %d x %d "
                                                         % ((path,) + size)), run.describe())
        declined = any(line.startswith("own MIT-SHM image not used: ") for line in lines)
        self.assertEqual(declined, path != "own MIT-SHM image", run.describe())

    def test_each_path_shows_the_frame_exactly(self):
        for name, server, wrapper, shown, extra, path in self.CASES:
            for screen in self.SCREENS:
                with self.subTest(name, screen=screen), \
                        h.Display(screen, wm=True, server_args=server,
                                  server_wrapper=wrapper) as display:
                    run = self.start_on(display, shown, extra, STILL_AT_SCALE_1_ON_NAVY,
                                        KEYED_PICTURE)
                    shot = run.wait_for_shot(lambda s: s.count(s.pack(GREEN)) > 0,
                                             "the green block")
                    self.assertIsNone(first_difference(shot, expected_window(shot, KEYED_PICTURE,
                                                                             NAVY)))
                    self.assert_path(run, path, (640, 480))
                    self.end_with_escape(run)

    def test_full_screen_on_a_15_bit_screen_drops_the_lowest_green_bit(self):
        # Drawn at 5-6-5, shown at 5-5-5: what a 16-bit frame looks like there.
        for name, server, _, shown, extra, path in (self.CASES[0], self.CASES[-1]):
            with self.subTest(name), h.Display("1024x768x15", server_args=server) as display:
                run = self.start_on(display, shown, extra, FULL_SCREEN_STILL, h.SPINNER_PICTURE)
                h.wait_until(lambda: run.geometry() == (0, 0, 1024, 768), 30,
                             "the window over the whole display")
                shot = run.wait_for_shot(lambda s: s.pixel(512, 384) != 0, "the frame")
                self.assertEqual(shot.masks, (0x7C00, 0x03E0, 0x001F))

                def shown_as(rgb):
                    return shot.pack(h.widen_565(h.reduce_565(rgb)))

                _, left, top, width, height = frame_place((1024, 768))
                self.assertEqual(shot.bounding_box(shown_as(GREY)), (left, top, width, height))
                self.assertEqual(shown_as(GREY), 0x3DEF)
                self.assertEqual(shot.count(0), 1024 * 768 - width * height, "black outside")
                colours = set(shot.histogram())
                wanted = {0} | {shown_as(c) for c in (GREY, h.HUB, h.ARM, h.FLAG)}
                self.assertEqual(colours, wanted, [hex(c) for c in colours - wanted])
                self.assert_path(run, path, (1024, 768))
                self.end_with_escape(run)


def frame_place(screen_size):
    """Where a 640 x 480 frame scaled by the largest whole factor sits, centred."""
    factor = min(screen_size[0] // 640, screen_size[1] // 480)
    width, height = 640 * factor, 480 * factor
    return factor, (screen_size[0] - width) // 2, (screen_size[1] - height) // 2, width, height


@h.on_each_target
class FullScreen(h.RunTestCase):
    def check_frame(self, shot, screen_size):
        """The whole screen is the grey 640 x 480 frame at 16 bits, scaled by a whole
        factor and centred on black; returns the frame cut out at its own size."""
        factor, left, top, width, height = frame_place(screen_size)
        self.assertEqual((shot.width, shot.height), screen_size)
        grey = shot.pixel(left, top)
        self.assertEqual(h.reduce_565(shot.unpack(grey)), 0x7BEF, hex(grey))
        if shot.bits_per_pixel == 32:
            self.assertNotEqual(grey, shot.pack(GREY), "the grey was not reduced to 16 bits")
            # Shown on a 24-bit screen, a 5-6-5 value is widened by repeating its high
            # bits: 0x7BEF is (123, 125, 123), exactly.
            self.assertEqual(shot.rgb(left, top), h.widen_565(0x7BEF))
        black = shot.count(0)
        self.assertEqual(black, shot.width * shot.height - width * height, "black outside")
        frame = shot.crop(left, top, width, height)
        for corner in ((0, 0), (width - 1, 0), (0, height - 1), (width - 1, height - 1)):
            self.assertEqual(frame.pixel(*corner), grey, corner)
        hub = frame.pixel(320 * factor, 240 * factor)
        self.assertEqual(h.reduce_565(frame.unpack(hub)), h.reduce_565(h.HUB), hex(hub))
        if factor > 1:
            # Nearest-neighbour by a whole factor: every frame pixel is a factor x factor block.
            rows = [frame.pixels[y * width:(y + 1) * width] for y in range(height)]
            for y in range(0, height, factor):
                for offset in range(1, factor):
                    self.assertTrue(rows[y + offset] == rows[y],
                                    "frame rows %d and %d differ" % (y, y + offset))
                    self.assertTrue(rows[y][offset::factor] == rows[y][0::factor],
                                    "frame row %d is not in blocks of %d" % (y, factor))
        return frame

    def screen_shot(self, run, accept, what):
        """The whole screen, once accept(shot) holds. Where the root window does not
        show the program's pixels (Wine), its full-screen window is taken instead,
        after checking that it covers the screen."""
        if self.target.root_screenshots:
            return run.wait_for_shot(accept, what, root=True)
        return run.wait_for_shot(accept, what)

    def save_screen(self, run, name):
        if self.target.root_screenshots:
            run.display.screenshot(save_as=name)
        else:
            run.screenshot(save_as=name)

    def assert_screen_back(self, display, size):
        h.wait_until(lambda: display.screen_size() == size, 30,
                     "the screen back at %d x %d" % size)

    # screen, window manager, a real 640 x 480 mode offered: with no window manager
    # to act on the full-screen request the kit places the window itself.
    CASES = [
        ("1024x768x24", True, False),
        ("1024x768x24", False, False),
        ("1024x768x16", False, False),
        ("1400x1000x24", True, False),  # scaled by 2
        ("1400x1000x16", False, False),
        ("1024x768x24", True, True),
        ("1024x768x24", False, True),
        ("1024x768x16", True, True),
        ("1024x768x16", False, True),
    ]

    def test_frame_fills_the_display_centred_on_black(self):
        for screen, wm, mode in self.CASES:
            with self.subTest(screen=screen, wm=wm, mode=mode), \
                    h.Display(screen, wm=wm) as display:
                desktop = display.screen_size()
                if mode:
                    display.add_mode(640, 480)
                size = (640, 480) if mode else desktop
                run = self.start_run(FULL_SCREEN_STILL, display=display)
                h.wait_until(lambda: display.screen_size() == size, 30,
                             "the screen to be %d x %d" % size)
                factor, left, top, _, _ = frame_place(size)
                centre = (left + 320 * factor, top + 240 * factor)
                display.pointer_to(*centre)
                h.wait_until(lambda: run.geometry() == (0, 0) + size, 30,
                             "the window over the whole display")
                shot = self.screen_shot(
                    run, lambda s: s.pixel(*centre) != 0 and s.pixel(left, top) != 0
                    and s.pixel(left + 640 * factor - 1, top + 480 * factor - 1) != 0,
                    "the frame on the screen")
                self.save_screen(run, "full_screen_%s_%s_%s_%s" % (
                    self.target.name, screen, "wm" if wm else "no_wm",
                    "mode" if mode else "scaled"))
                self.check_frame(shot, size)
                self.assertFalse(display.cursor_shown(), "the cursor shows in full screen")
                self.end_with_escape(run)
                self.assert_screen_back(display, desktop)

    def test_escape_held_at_start_restores_the_mode(self):
        with h.Display("1024x768x24", wm=True) as display:
            display.add_mode(640, 480)
            run = self.new_run(FULL_SCREEN_STILL, display=display)
            self.assertEqual(self.exit_code_with_key_held(run), 0, run.describe())
            self.assert_screen_back(display, (1024, 768))


if __name__ == "__main__":
    h.main()
