"""What the nested compositor sessions (GNOME's mutter, KDE's KWin) share: a
session at each scale for a test class, and the cases that mean the same under
both, a second copy and full screen away and back. test_gnome.py and
test_kde.py hold a class each built on NestedDesktopCases, with what only their
desktop has; the sessions are target_gnome.py's and target_kde.py's.
"""

import time

import harness as h
import target_gnome as g

GREY = (127, 127, 127)
BLACK = (0, 0, 0)
FULL = [0.4, 127, 127, 127, 0.01, 1, 1]


class NestedDesktopCases(h.RunTestCase):
    """One session of the target's for each of the class's `scales`, for the
    whole class; each case starts its own runs on each (self.desktops)."""

    scales = ()

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.desktops = []
        try:
            for scale in cls.scales:
                cls.desktops.append(cls.target.session_class(scale=scale))
                cls.desktops[-1].start()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        for desktop in cls.desktops:
            desktop.stop()

    def start_native(self, desktop, args):
        """A run started on the desktop, libwayland's log on its standard error,
        its window up, and native on Wayland though XWayland's DISPLAY is set."""
        run = self.new_run(args, display=desktop)
        run.env["WAYLAND_DEBUG"] = "client"
        run.start()
        run.wait_for_window()
        self.assertIn('platform: Wayland, the compositor at "%s" answered '
                      '(SDL_VIDEODRIVER=x11 takes X11 on DISPLAY "%s")'
                      % (desktop.env()["WAYLAND_DISPLAY"], desktop.x_display), run.log_lines())
        return run

    def test_a_second_copy_ends_at_once_with_0(self):
        for desktop in self.desktops:
            with self.subTest(scale=desktop.scale):
                first = self.start_run(display=desktop)
                second = self.new_run(display=desktop)
                started = time.monotonic()
                second.start()
                self.assertEqual(second.wait_for_exit(), 0, second.describe())
                self.assertLess(time.monotonic() - started, self.target.gives_up_within)
                self.assertEqual(second.log_text(), "", "the second copy touched its log")
                self.assertEqual(second.stderr().splitlines(),
                                 ["brelvo: another copy is already running on this display"])
                h.turning(first, first.screenshot().pack(h.ARM), centre=first.frame_centre())
                self.end_with_escape(first)

    def test_full_screen_without_a_caption_bar_away_and_back(self):
        grey = h.widen_565(h.reduce_565(GREY))
        colours = {BLACK, grey} | {h.widen_565(h.reduce_565(c)) for c in (h.HUB, h.ARM, h.FLAG)}
        for desktop in self.desktops:
            with self.subTest(scale=desktop.scale):
                run = self.new_run(FULL, display=desktop)
                run.start()
                run.wait_for_window()
                f = run.frame_scale()
                width, height = desktop.screen_size()
                frame = ((width - 640 * f) // 2, (height - 480 * f) // 2, 640 * f, 480 * f)

                def alone(shot):
                    return (g.find_area(shot, shot.pack(grey), 640 * f, 480 * f) == frame
                            and {shot.unpack(v) for v in shot.histogram()} <= colours)

                # The compositor tells a window that the pointer is over it, which
                # it must know to hide the cursor, only once the pointer moves.
                desktop.move_pointer()
                shot = run.wait_for_shot(alone, "the frame alone on black", root=True)
                desktop.screenshot(save_as="%s_full_scale_%g" % (self.target.name, desktop.scale))
                self.assertIsNone(h.uneven_block(shot, frame[0], frame[1], f))
                desktop.away()
                run.wait_for_log_line(r"^window inactive: holding$")
                desktop.back()
                run.wait_for_log_line(r"^window active again$")
                desktop.move_pointer()
                run.wait_for_shot(alone, "the frame alone on black again", root=True)
                run.hold_key("Escape")
                self.assertEqual(run.wait_for_exit(), 0, run.describe())
