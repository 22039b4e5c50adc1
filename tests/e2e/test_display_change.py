"""The desktop's display mode changing under an open window, for the Linux program
and for brelvo.exe under Wine: a new mode of 24 bits per pixel closes the window,
8 bits per pixel while differing from the old depth closes it, a mode smaller
than 640 x 480 closes it, and any other change rebuilds the surfaces and reloads
the picture from its file (shown here by replacing the file first).

Under Wine the mode is changed by another program, tools/change_display.c, the
way a Windows user's other program would (ChangeDisplaySettings); sizes need an
X mode of that size, which RandR adds. Wine cannot set a 24-bit mode over an X
server (it refuses), so that case announces the change instead: the helper sends
the WM_DISPLAYCHANGE that Windows would. Its 16- and 8-bit modes are simulated
over the 24-bit server. On Linux only the size can change: an X server keeps
its depth while it runs, so the depth cases are skipped there.
"""

import harness as h
from harness import load_tests  # noqa: F401  (one copy of each case per program)

GREY = (127, 127, 127)
NEW_HUB = (230, 200, 40)  # the replaced picture's hub: seen only after a reload
NEW_PICTURE = h.Blocks(160, 80, [
    (60, 20, 40, 40, NEW_HUB),
    (124, 24, 36, 32, h.ARM),
])
SIZES = ((900, 700), (600, 400))  # modes the X server is given besides its own
HOME = (1024, 768)

# name, new mode (width, height, bits per pixel; None: the depth stays), closes
CASES = [
    ("another size, same depth", (900, 700, None), False),
    ("16 bits per pixel", (1024, 768, 16), False),
    ("24 bits per pixel", (1024, 768, 24), True),
    ("8 bits per pixel, from 32", (1024, 768, 8), True),
    ("smaller than 640 x 480", (600, 400, None), True),
]


@h.on_each_target
class DisplayChangeRules(h.DesktopTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # Before any Wine program starts, so that Wine's list of modes has them.
        for size in SIZES:
            cls.display.add_mode(*size)

    def put_back(self):
        if self.target is h.WINE:
            # A mode set by a Windows program outlives it; Wine's simulated depth too.
            self.target.wine(self.display, [self.target.helper("change_display"), "reset"])
        if self.display.screen_size() != HOME:
            self.display.set_mode(*HOME)
        h.wait_until(lambda: self.display.screen_size() == HOME, 30, "the screen back home")

    def change(self, width, height, bits):
        if self.target is h.LINUX:
            if bits is not None:
                self.skipTest("an X server keeps its depth while it runs")
            self.display.set_mode(width, height)
            return
        helper = self.target.helper("change_display")
        # Wine refuses a 24-bit mode over X; Windows would have sent this message.
        verb = "announce" if bits == 24 else "set"
        result = self.target.wine(self.display, [helper, verb, str(width), str(height),
                                                 str(bits or 32)])
        self.assertEqual(result.returncode, 0, "change_display %s: %s %s" % (
            verb, result.stdout, result.stderr))

    def test_display_change_rules(self):
        for name, (width, height, bits), closes in CASES:
            with self.subTest(name):
                if self.target is h.LINUX and bits is not None:
                    self.skipTest("an X server keeps its depth while it runs")
                self.addCleanup(self.put_back)
                run = self.start_run()
                try:
                    self.check_case(run, width, height, bits, closes)
                finally:
                    run.stop()  # the next case's copy would give way to this one

    def check_case(self, run, width, height, bits, closes):
        run.wait_for_colour_at(*h.CENTRE, h.HUB)
        with open(run.dir + "/brelvo.bmp", "wb") as f:
            f.write(NEW_PICTURE.bmp())
        self.change(width, height, bits)
        verdict = run.wait_for_log_line(r"^the desktop changed to %d x %d.*: (.*)$"
                                        % (width, height)).group(1)
        if closes:
            self.assertEqual(verdict, "closing the window", run.describe())
            self.assertEqual(run.wait_for_exit(), 0, run.describe())
            run.wait_for_log_line(h.PRESENTED, timeout=5)
            return
        self.assertEqual(verdict, "rebuilding and reloading the pictures", run.describe())
        run.wait_for_log_line(r"^reloaded picture 0 from ")
        run.wait_for_window()
        shot = run.wait_for_shot(lambda s: h.reduce_565(s.unpack(s.pixel(*h.CENTRE)))
                                 == h.reduce_565(NEW_HUB), "the replaced picture's hub")
        # The program packed its grey once, for the old mode; whether the kit now
        # draws at 16 bits (the grey reduced, shown widened) or kept its old format,
        # the box must still be that grey, not the old value read in a new format.
        corner = shot.pixel(2, 2)
        self.assertEqual(h.reduce_565(shot.unpack(corner)), h.reduce_565(GREY),
                         "the box is 0x%X after the change%s" % (corner, run.describe()))
        if bits is None:
            self.assertEqual(corner, shot.pack(GREY))
        # The arm as it shows now, in whichever format the kit draws after the change.
        counts = shot.histogram()
        shown = [value for value in counts
                 if h.reduce_565(shot.unpack(value)) == h.reduce_565(h.ARM)]
        self.assertTrue(shown, "no arm on the screen")
        h.turning(run, max(shown, key=counts.__getitem__))
        self.end_with_escape(run)


class ChangeDisplayHelper(h.DesktopTestCase):
    """The helper itself: a mode Wine cannot set is refused, not faked."""

    target = h.WINE

    def test_refused_mode_is_reported(self):
        self.target.attach(self.display)
        helper = self.target.helper("change_display")
        result = self.target.wine(self.display, [helper, "set", "1024", "768", "24"])
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn("ChangeDisplaySettings: -2", result.stdout)
        usage = self.target.wine(self.display, [helper, "set", "wide"])
        self.assertEqual(usage.returncode, 2, usage.stdout + usage.stderr)
        self.assertEqual(self.display.screen_size(), HOME)


if __name__ == "__main__":
    h.main()
