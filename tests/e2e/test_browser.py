"""The web page end to end in headless Chromium: the built page served on
127.0.0.1, real key presses and clicks through the browser's input, exact
screenshots of what the page shows. The cases mirror the desktop programs'
(test_spinner.py, test_pixels.py, test_window_life.py) where they mean the same
in a browser; the desktop test classes drive X (xdotool, xwd, window managers),
so they are not shared. Needs BRELVO_WEB_DIR (CMake's BRELVO_WEB_BUILD); without
it the run ends with 77, shown as skipped.
"""

import os
import re
import shutil
import struct
import sys
import tempfile
import time
import unittest
import zlib

import harness as h
import target_browser as tb

GREY = (127, 127, 127)
FAILURE_WORDS = r"(?i)fail|cannot|can't|could not|unable|error|not found|no such|missing"


def widen_16(rgb):
    """The colour a 16-bit (5-6-5) frame shows for an 8-bit colour."""
    return h.widen_565(h.reduce_565(rgb))


def png(width, height, colour_at):
    """An 8-bit RGB PNG; colour_at(x, y) gives (r, g, b)."""
    raw = b"".join(b"\x00" + bytes(c for x in range(width) for c in colour_at(x, y))
                   for y in range(height))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


class PageTestCase(unittest.TestCase):
    """One headless Chromium for a class's tests; each run is its own origin."""

    @classmethod
    def setUpClass(cls):
        tb.web_dir()
        cls.browser = tb.Browser()
        cls.browser.start()

    @classmethod
    def tearDownClass(cls):
        cls.browser.stop()

    def new_run(self, args=(), picture=h.SPINNER_PICTURE, files=None):
        run = tb.WebRun(self.browser, args, picture, files)
        self.addCleanup(run.stop)
        return run

    def start_page(self, args=(), picture=h.SPINNER_PICTURE, files=None):
        page = self.new_run(args, picture, files).open()
        page.wait_for_log_line("^first present$")
        return page

    def end_with_escape(self, page):
        """Holds Escape, expects exit code 0 on the page and a console without
        faults, returns the frames presented."""
        page.hold_key("Escape")
        self.assertEqual(page.wait_for_exit(), 0, page.describe())
        status = page.evaluate("document.getElementById('status').textContent")
        self.assertIn("exit code 0", status)
        self.assertEqual(page.console_faults(), [], page.describe())
        return int(page.wait_for_log_line(h.PRESENTED, timeout=5).group(1))


class SpinnerInAPage(PageTestCase):
    def test_caption_background_colour_and_picture_exact(self):
        cases = [
            ([], GREY),
            ([0.4, 10, 200, 30], (10, 200, 30)),
            ([0.4, 300, -1, 0], (44, 255, 0)),  # only the low 8 bits of each count
        ]
        for args, background in cases:
            with self.subTest(args=args):
                page = self.start_page(args)
                self.assertEqual(page.evaluate("document.title"), "brelvo")
                self.assertEqual(page.canvas_box()[2:], h.CLIENT_SIZE)
                shot = page.wait_for_shot(lambda s: s.rgb(*h.CENTRE) == h.HUB,
                                          "the picture's hub at the centre")
                page.screenshot(save_as="page_%d_%d_%d" % background)
                for corner in ((0, 0), (639, 0), (0, 479), (639, 479)):
                    self.assertEqual(shot.rgb(*corner), background, corner)
                # Exact colours, nearest-neighbour sampling, a transparent magenta:
                # nothing else on the canvas.
                self.assertEqual(set(shot.histogram()), {background, h.HUB, h.ARM, h.FLAG})
                opaque = sum(bw * bh for _, _, bw, bh, _ in h.SPINNER_PICTURE.blocks)
                self.assertAlmostEqual(h.opaque_pixels(shot, background) / (0.16 * opaque),
                                       1.0, delta=0.3)
                self.end_with_escape(page)

    def turning(self, page, enough=25.0, timeout=30):
        """+1 when the arm turns clockwise on screen, -1 anticlockwise."""
        total, previous = 0.0, None
        deadline = time.monotonic() + timeout
        while abs(total) < enough:
            self.assertLess(time.monotonic(), deadline, "turned only %.1f degrees" % total)
            angle = tb.direction_of(page.screenshot(), h.ARM)
            self.assertIsNotNone(angle, "the arm is not visible")
            if previous is not None:
                total += (angle - previous + 180.0) % 360.0 - 180.0
            previous = angle
        return 1 if total > 0 else -1

    def test_turns_clockwise_and_left_right_set_the_direction(self):
        page = self.start_page()
        self.assertEqual(self.turning(page), 1, "turning anticlockwise at start")
        page.hold_key("ArrowLeft")
        self.assertEqual(self.turning(page), -1, "still clockwise after Left")
        page.hold_key("ArrowRight")
        self.assertEqual(self.turning(page), 1, "still anticlockwise after Right")
        self.end_with_escape(page)

    def test_held_keys_resize_and_the_keypad_is_apart(self):
        # Turn step 0 keeps the picture still, so its pixel count follows the scale.
        page = self.start_page([0.4, 127, 127, 127, 0.02, 0])
        shot = page.wait_for_colour_at(*h.CENTRE, h.HUB)
        start = h.opaque_pixels(shot, GREY)
        # What the page does with each key's default action, seen after the kit's listener.
        page.evaluate("window.prevented = {}; addEventListener('keydown', e => "
                      "{ window.prevented[e.code] = e.defaultPrevented; })")
        # The keypad's 8 and 2, NumLock on (digits) and off (arrow keys): other keys.
        for numlock in (True, False):
            for code in ("Numpad8", "Numpad2"):
                page.hold_key(code, numlock=numlock)
                self.assertEqual(h.opaque_pixels(page.screenshot(), GREY), start,
                                 "changed by %s, NumLock %s" % (code, numlock))

        bigger = h.hold_until(self, page, "ArrowUp", GREY, start, lambda size: size > 1.3 * start)
        h.hold_until(self, page, "ArrowDown", GREY, bigger, lambda size: size < bigger / 1.3)
        page.hold_key("KeyA", seconds=0.05)
        self.assertEqual(page.evaluate("window.prevented"),
                         {"Numpad8": False, "Numpad2": False, "ArrowUp": True, "ArrowDown": True,
                          "KeyA": False})
        self.end_with_escape(page)

    def test_escape_ends_with_0_and_the_log_is_mirrored_and_offered(self):
        page = self.start_page()
        self.assertGreater(self.end_with_escape(page), 0)
        # The download: AppLog.txt as the desktops write it.
        box = page.evaluate("(() => { const r = document.getElementById('log')"
                            ".getBoundingClientRect(); return [r.left + r.width / 2, "
                            "r.top + r.height / 2]; })()")
        name, data = self.browser.download(lambda: page.click(*box))
        self.assertEqual(name, "AppLog.txt")
        text = data.decode()
        lines = text.split("\r\n")
        self.assertEqual(lines[-1], "", "the log does not end with CR LF")
        times = []
        for line in lines[:-1]:
            self.assertRegex(line, r"^\d+:\t*[^\t\r\n]+$")
            times.append(int(line.split(":", 1)[0]))
        self.assertEqual(times, sorted(times), text)
        messages = [re.match(r"\d+:\t*(.*)$", line).group(1) for line in lines[:-1]]
        # The log's clock starts as it is created; a busy browser may take a
        # millisecond or two to its first line, where a desktop takes none.
        self.assertEqual((messages[0], messages[-1]), ("Initialise", "shut down"), text)
        self.assertLess(times[0], 100, text)
        for message in ("ready", "first present", "ShutDown"):
            self.assertIn(message, messages)
        # The console had the same lines, one by one.
        self.assertEqual(page.log_lines(), messages)

    def test_missing_picture_shows_only_the_box(self):
        page = self.start_page(picture=None)
        shot = page.wait_for_colour_at(*h.CENTRE, GREY)
        self.assertEqual(shot.histogram(), {GREY: 640 * 480})
        mentions = [line for line in page.log_lines() if "brelvo.bmp" in line]
        self.assertTrue(any(re.search(FAILURE_WORDS, line) for line in mentions), page.describe())
        told = page.errors()
        self.assertEqual(len(told), 1, page.describe())
        self.assertRegex(told[0], r'^brelvo: .*"brelvo\.bmp": cannot open: No such file or directory')
        self.end_with_escape(page)

    def test_a_picture_chosen_or_dropped_restarts_on_it(self):
        page = self.start_page()
        picture = png(64, 32, lambda x, y: (200, 40, 90) if x < 32 else (255, 0, 255))
        companion = png(64, 32, lambda x, y: (255, 255, 255))
        folder = tempfile.mkdtemp(prefix="brelvo-page-files-")
        self.addCleanup(shutil.rmtree, folder, True)
        paths = []
        for name, data in (("photo.png", picture), ("photo_a.png", companion)):
            paths.append(os.path.join(folder, name))
            with open(paths[-1], "wb") as f:
                f.write(data)
        node = page.call("DOM.getDocument")["root"]["nodeId"]
        chooser = page.call("DOM.querySelector", {"nodeId": node, "selector": "#picture"})["nodeId"]
        page.call("DOM.setFileInputFiles", {"files": paths, "nodeId": chooser})
        # The running copy ends as a closed window does, and a new one starts.
        page.wait_for_log_line(r'^LoadPicture\("brelvo\.bmp"\): PNG, 64 x 32, opacity from '
                               r'"brelvo_a\.bmp"')
        shot = page.wait_for_colour_at(*h.CENTRE, (200, 40, 90))
        self.assertEqual(set(shot.histogram()), {GREY, (200, 40, 90)})
        self.end_with_escape(page)


class PageLife(PageTestCase):
    def test_a_second_tab_ends_at_once_with_0_until_the_first_closes(self):
        run = self.new_run()
        first = run.open()
        first.wait_for_log_line("^first present$")
        second = run.open()
        self.assertEqual(second.wait_for_exit(timeout=30), 0, second.describe())
        self.assertEqual(second.errors(), ["brelvo: another copy is already running on this display"])
        self.assertEqual(second.log_lines(), [], "the second copy wrote a log")
        self.assertIn("exit code 0", second.evaluate("document.getElementById('status').textContent"))
        self.assertEqual(second.console_faults(), [], second.describe())
        self.assertIsNone(first.exit_code(), "the first copy ended")
        self.assertEqual(first.console_faults(), [], first.describe())
        first.close()
        third = run.open()
        third.wait_for_log_line("^first present$")
        self.end_with_escape(third)

    def test_a_hidden_page_holds_without_cpu_and_loses_its_keys(self):
        page = self.start_page([0.4, 127, 127, 127, 0.02, 0])
        start = h.opaque_pixels(page.wait_for_colour_at(*h.CENTRE, h.HUB), GREY)
        page.call("Performance.enable")

        # Only the page's own script (the program and its JavaScript): the
        # browser's other tasks include the harness's own protocol calls and
        # vary with the machine's load more than with the page.
        def script_seconds():
            metrics = page.call("Performance.getMetrics")["metrics"]
            return next(m["value"] for m in metrics if m["name"] == "ScriptDuration")

        # The page's script while it runs, then while it is held, over as long.
        before = script_seconds()
        time.sleep(2)
        running = script_seconds() - before
        page.evaluate("window.keysSeen = 0; addEventListener('keydown', () => ++window.keysSeen)")
        page.to_background()
        page.wait_for_log_line("^window inactive: holding$")
        self.assertEqual(page.evaluate("document.visibilityState"), "hidden")
        presented = page.evaluate("window.brelvo.presented()")
        # Held and left alone: the measure leaves out the keys below, whose
        # handlers cost the same held or not and stretch with the machine's load.
        before = script_seconds()
        time.sleep(2)
        held = script_seconds() - before
        page.key("rawKeyDown", "ArrowUp")  # pressed while held: lost
        page.key("keyUp", "ArrowUp")
        self.assertEqual(page.evaluate("window.brelvo.presented()"), presented,
                         "frames were presented while held")
        self.assertEqual(page.evaluate("window.keysSeen"), 1, "the key never reached the page")
        page.to_front()
        page.wait_for_log_line("^window active again$")
        # While held the page's script does next to nothing: a small part of
        # what it does running, even with a still picture.
        self.assertLess(held, running / 4, "%.4f s of script in 2 s held, %.4f s running"
                        % (held, running))
        self.assertEqual(h.opaque_pixels(page.screenshot(), GREY), start, "a key pressed while held acted")
        frames = self.end_with_escape(page)
        span, active = map(int, page.wait_for_log_line(r"in (\d+) ms, (\d+) ms active").groups())
        self.assertGreater(frames, 0)
        self.assertLessEqual(active, span - 1500, "the hold counted as active")

    def test_full_screen_after_a_gesture_scales_by_a_whole_factor_on_black(self):
        background = (10, 200, 30)
        run = self.new_run([0.4, 10, 200, 30, 0.01, 1, 1])
        page = run.open()
        # A larger screen: twice the frame fits, with room to spare around it.
        page.call("Emulation.setDeviceMetricsOverride",
                  {"width": 1400, "height": 1000, "deviceScaleFactor": 1, "mobile": False,
                   "screenWidth": 1400, "screenHeight": 1000})
        page.wait_for_log_line("^first present$")
        self.assertIn("full screen", page.evaluate("document.getElementById('notice').textContent"))
        self.assertFalse(page.evaluate("!!document.fullscreenElement"))
        # Drawn at 16 bits from the start, as the full screen is on the desktops.
        shot = page.wait_for_colour_at(2, 2, widen_16(background))
        page.click(320, 240)
        h.wait_until(lambda: page.evaluate("!!document.fullscreenElement"), 30, "full screen")
        x0, y0 = (1400 - 1280) // 2, (1000 - 960) // 2

        def scaled(shot):
            return (shot.rgb(x0, y0) == widen_16(background) and shot.rgb(x0 - 1, y0) == (0, 0, 0)
                    and shot.rgb(x0 + 1279, y0 + 959) == widen_16(background)
                    and shot.rgb(x0 + 1280, y0 + 959) == (0, 0, 0)
                    and shot.rgb(x0, y0 - 1) == (0, 0, 0))
        shot = h.wait_until(lambda: (lambda s: s if s.width == 1400 and scaled(s) else None)(
            page.screenshot(whole=True)), 30, "the frame doubled, centred on black")
        page.screenshot(whole=True, save_as="page_full_screen")
        self.assertEqual(page.evaluate("document.getElementById('notice').textContent"), "")
        # Every frame pixel is a 2 x 2 block, and nothing outside the frame but black.
        inner = shot.crop(x0, y0, 1280, 960)
        for y in range(0, 960, 2):
            for x in range(0, 1280, 2):
                colour = inner.rgb(x, y)
                if (inner.rgb(x + 1, y), inner.rgb(x, y + 1), inner.rgb(x + 1, y + 1)) != (colour,) * 3:
                    self.fail("the pixel at (%d, %d) is not a 2 x 2 block" % (x // 2, y // 2))
        colours = set(inner.histogram())
        self.assertEqual(colours, {widen_16(c) for c in (background, h.HUB, h.ARM, h.FLAG)})
        self.assertEqual(shot.count((0, 0, 0)), 1400 * 1000 - 1280 * 960)
        self.end_with_escape(page)


class DensePage(PageTestCase):
    def assert_whole_device_pixels(self, page, scale):
        """The canvas shows the frame with each pixel one scale x scale block of
        device pixels, in exact colours; the shot, once it does."""
        def fitted(shot):
            box = shot.bounding_box(GREY)
            return box and box[2:] == (640 * scale, 480 * scale) and shot
        try:
            shot = h.wait_until(lambda: fitted(page.screenshot(around_canvas=True)), 30,
                                "the frame at %d device pixels a pixel" % scale)
        except AssertionError as error:
            raise AssertionError("%s: the grey box is %s%s" % (
                error, page.screenshot(around_canvas=True).bounding_box(GREY),
                page.describe())) from None
        x0, y0 = shot.bounding_box(GREY)[:2]
        self.assertIsNone(h.uneven_block(shot, x0, y0, scale))
        inner = shot.crop(x0, y0, 640 * scale, 480 * scale)
        self.assertEqual(set(inner.histogram()), {GREY, h.HUB, h.ARM, h.FLAG})
        return shot

    def test_whole_device_pixels_at_each_ratio_and_a_change_followed_without_reload(self):
        # devicePixelRatio at start, then changed while running (a window dragged
        # to another monitor): 2 shows each frame pixel as 2 x 2 device pixels,
        # 1.5 as one (the canvas then 427 x 320 CSS pixels), never uneven.
        cases = [((2, 2), (1.5, 1)), ((1.5, 1), (2, 2))]
        for (ratio, scale), (later, later_scale) in cases:
            with self.subTest(ratio=ratio, later=later):
                page = self.new_run().open(device_scale=ratio)
                page.wait_for_log_line("^first present$")
                self.assert_whole_device_pixels(page, scale)
                before = page.evaluate("window.brelvo.presented()")
                page.set_device_scale(later)
                self.assert_whole_device_pixels(page, later_scale)
                # The log names the ratio in force, and its change.
                scales = [line for line in page.log_lines() if line.startswith("scale: ")]
                self.assertEqual(scales, ["scale: %g (the page's devicePixelRatio)" % r
                                          for r in (ratio, later)])
                # The same run: frames went on, nothing started again.
                self.assertGreater(page.evaluate("window.brelvo.presented()"), before)
                self.assertEqual(page.log_lines().count("first present"), 1)
                self.end_with_escape(page)


def main():
    try:
        tb.web_dir()
        tb.chromium()
    except unittest.SkipTest as why:
        print("skipped: %s" % why)
        sys.exit(h.SKIPPED_ALL)
    unittest.main()


if __name__ == "__main__":
    main()
