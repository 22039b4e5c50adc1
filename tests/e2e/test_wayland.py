"""What only a Wayland session shows, on headless sway with XWayland off: the
platform the program picks (Wayland first, whatever DISPLAY says; X11 where no
compositor answers or where asked) and how it paces (a still picture commits nothing),
the size a tiling compositor gives
the window, the hold when another workspace takes the focus, one copy per
session across X and Wayland, a seat without a keyboard, full screen through the
compositor's full-screen state (on a scaled output too), changes of the output's
size, two outputs of different scales, and an output taken away under the window. The cases the
Wayland target shares with X11 and Wine (keys, colours, closing) are in
test_spinner.py.
"""

import os
import re
import signal
import socket
import time

import harness as h
import target_wayland as w
from harness import load_tests  # noqa: F401  (keeps only the Wayland target's cases)

GREY = (127, 127, 127)
BLACK = (0, 0, 0)
BIG_STEPS = [0.4, 127, 127, 127, 0.05, 1]
STILL = [0.4, 127, 127, 127, 0.05, 0]  # turn step 0: nothing changes unless a key is held


def surface_trace(debug_output):
    """The window surface's commits and the frame callbacks asked for and answered,
    in order, from what WAYLAND_DEBUG=1 prints: ("commit", None), ("frame", id) and
    ("done", id). The program makes one surface."""
    debug_output = w.wayland_log(debug_output)
    surface = re.search(r"create_surface\(new id (wl_surface@\d+)\)", debug_output).group(1)
    asked = set()
    trace = []
    for line in debug_output.splitlines():
        if " -> %s.commit(" % surface in line:
            trace.append(("commit", None))
            continue
        frame = re.search(r" -> %s\.frame\(new id wl_callback@(\d+)\)" % surface, line)
        if frame:
            asked.add(frame.group(1))
            trace.append(("frame", frame.group(1)))
            continue
        done = re.search(r"\] wl_callback@(\d+)\.done\(", line)
        if done and done.group(1) in asked:
            asked.discard(done.group(1))
            trace.append(("done", done.group(1)))
    return trace


def commits(trace):
    return sum(1 for kind, _ in trace if kind == "commit")


def frames_sent_twice_in_one_refresh(trace):
    """Commits that came before the compositor answered the frame callback the
    commit before them asked for: two frames within one of its refreshes."""
    waiting = None
    doubled = 0
    asked = None
    for kind, callback in trace:
        if kind == "frame":
            asked = callback
        elif kind == "done" and callback == waiting:
            waiting = None
        elif kind == "commit":
            if waiting is not None:
                doubled += 1
            waiting, asked = asked, None
    return doubled


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class WaylandTestCase(h.RunTestCase):
    """One sway for the class; each test starts its own runs."""

    target = w.WAYLAND

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.display = w.Sway()
        cls.display.start()

    @classmethod
    def tearDownClass(cls):
        cls.display.stop()

    def sway(self, **options):
        """A sway of the test's own, stopped when the test ends."""
        sway = w.Sway(**options)
        sway.start()
        self.addCleanup(sway.stop)
        return sway


class WaylandWindow(WaylandTestCase):
    def test_chosen_without_x_paced_by_frame_callbacks(self):
        started = time.monotonic()
        run = self.start_run()
        run.wait_for_colour_at(*h.CENTRE, h.HUB)
        self.assertEqual(run.app_id(), "BrelvoKit")
        lines = run.log_lines()
        self.assertIn("video driver: wayland (the kit's own client: xdg-shell, shared-memory "
                      "buffers)", lines)
        self.assertIn("pacing: in step with the compositor's frame callbacks", lines)
        self.assertIn("window: 640 x 480 from the compositor, app id BrelvoKit", lines)
        # sway draws caption bars (here a border) when asked: the program asks,
        # and loads no plugin of its own for them.
        self.assertIn("caption bar: drawn by the compositor (xdg-decoration, server side)", lines)
        with open("/proc/%d/maps" % run.process.pid) as f:
            self.assertNotIn("libdecor-cairo", f.read())
        time.sleep(1)
        frames = self.end_with_escape(run)
        elapsed = time.monotonic() - started
        # The headless output refreshes at 60 Hz; unpaced, a pass takes well under
        # a millisecond. A slow machine only lowers the count.
        self.assertGreater(frames, 0)
        self.assertLessEqual(frames, 60 * elapsed * 1.1 + 10, run.describe())
        self.assertEqual(run.stderr(), "")

    def test_sways_own_caption_bar_with_the_title(self):
        # sway's own borders, not the tests' plain ones: a floating window it
        # decorates gets a title bar, with the title the program set.
        sway = self.sway(config=["default_border normal", "default_floating_border normal"])
        run = self.start_run(display=sway)
        run.wait_for_colour_at(*h.CENTRE, h.HUB)
        view = run.view()
        self.assertEqual((view["name"], view["border"]), ("brelvo", "normal"))
        self.assertEqual(run.geometry()[2:], h.CLIENT_SIZE)
        # The bar's place, on the workspace of the one output at (0, 0).
        deco = view["deco_rect"]
        self.assertGreaterEqual(deco["height"], 12, "no title bar above the window: %r" % deco)
        self.assertEqual(deco["y"] + deco["height"], view["rect"]["y"])
        bar = sway.screenshot(region=(deco["x"], deco["y"], deco["width"], deco["height"]),
                              save_as="wayland_sway_caption_bar")
        ground = bar.histogram().most_common(1)[0][0]
        self.assertNotEqual(bar.unpack(ground), GREY)
        self.assertGreater(len(h.ink(bar, 0, 0, bar.width, bar.height, ground)), 30, "no title")
        self.end_with_escape(run)

    def test_a_still_picture_commits_nothing_until_it_changes(self):
        started = time.monotonic()
        run = self.new_run(STILL)
        run.env["WAYLAND_DEBUG"] = "1"  # every request and event, on standard error
        run.start()
        run.wait_for_window()
        grey = run.wait_for_colour_at(*h.CENTRE, h.HUB).pack(GREY)
        size = h.opaque_pixels(run.screenshot(), GREY)
        start = commits(surface_trace(run.stderr()))
        time.sleep(1)  # sixty passes with nothing to show
        self.assertEqual(commits(surface_trace(run.stderr())), start,
                         "a still picture was committed again")
        lines_so_far = len(run.log_lines())

        run.hold_key("Up", 0.5)  # the passes go on meanwhile: the picture grows at once
        grown = run.wait_for_shot(lambda s: h.opaque_pixels(s, GREY) > size * 1.5,
                                  "the picture to grow while Up was held")
        self.assertEqual(grown.pixel(0, 0), grey)
        self.assertGreater(commits(surface_trace(run.stderr())), start + 5,
                           "frames were not sent while the picture grew")

        def still_again():
            before = commits(surface_trace(run.stderr()))
            time.sleep(0.5)
            return commits(surface_trace(run.stderr())) == before

        h.wait_until(still_again, 30, "the commits to stop once Up was released", interval=0)
        frames = self.end_with_escape(run)
        elapsed = time.monotonic() - started
        # Passes with nothing to show still keep the refresh rate, no faster.
        self.assertLessEqual(frames, 60 * elapsed * 1.1 + 10, run.describe())
        # Going still and back in step with the compositor are not worth a line
        # each; only a compositor that stops calling back (a busy machine) is.
        stalls = ("pacing: no frame callback",
                  "pacing: in step with the compositor's frame callbacks again")
        later = [line for line in run.log_lines()[lines_so_far:] if not line.startswith(stalls)]
        self.assertEqual(later[:1], ["ShutDown"], run.describe())
        if not any(line.startswith(stalls[0]) for line in run.log_lines()):
            trace = surface_trace(run.stderr())
            self.assertEqual(frames_sent_twice_in_one_refresh(trace), 0, trace)

    def test_focus_on_another_workspace_holds_and_loses_keys(self):
        run = self.start_run(BIG_STEPS)
        arm = run.wait_for_colour_at(*h.CENTRE, h.HUB).pack(h.ARM)
        h.turning(run, arm)
        size = h.opaque_pixels(run.screenshot(), GREY)
        self.display.command("workspace 2")
        run.wait_for_log_line(r"^window inactive: holding$")
        before = cpu_seconds(run.process.pid)
        self.display.key_down("Up")  # to whatever has the focus now: not the program
        time.sleep(1.5)
        self.display.key_up("Up")
        used = cpu_seconds(run.process.pid) - before
        self.assertLess(used, 0.15, "%.2f s of CPU in 1.5 s of hold" % used)
        self.assertNotIn("window active again", run.log_lines(), run.describe())
        self.display.command("workspace 1")
        run.wait_for_log_line(r"^window active again$")
        run.wait_for_window()
        h.turning(run, arm)
        self.assertAlmostEqual(h.opaque_pixels(run.screenshot(), GREY) / size, 1.0, delta=0.3)
        self.end_with_escape(run)

    def test_a_tile_centres_the_frame_on_black_scaled_by_a_whole_factor(self):
        # sway gives a tile the output less a one-pixel border on each side.
        for output, scale in (((1024, 768), 1), ((1400, 1000), 2)):
            with self.subTest(output=output):
                sway = self.sway(size=output, tiling=True)
                run = self.start_run(display=sway)
                shot = run.wait_for_shot(lambda s: s.pixel(5, 5) == s.pack(BLACK)
                                         and s.count(s.pack(h.HUB)) > 0,
                                         "the frame on black in the tile")
                shot = run.screenshot(save_as="wayland_tile_%dx%d" % output)
                width, height = run.geometry()[2:]
                self.assertEqual((width, height), (output[0] - 2, output[1] - 2))
                # The grey box shows the frame's place: its corners are background.
                box = shot.bounding_box(shot.pack(GREY))
                expected = ((width - 640 * scale) // 2, (height - 480 * scale) // 2,
                            640 * scale, 480 * scale)
                self.assertEqual(box, expected, run.describe())
                colours = set(shot.histogram())
                wanted = {shot.pack(c) for c in (BLACK, GREY, h.HUB, h.ARM, h.FLAG)}
                self.assertEqual(colours, wanted, [hex(c) for c in colours - wanted])
                self.assertIn("the compositor made the window %d x %d" % (width, height),
                              run.log_lines())
                self.end_with_escape(run)


class OneCopyPerSession(WaylandTestCase):
    def assert_gives_up(self, run):
        run.start()
        self.assertEqual(run.wait_for_exit(), 0, run.describe())
        self.assertEqual(run.log_text(), "", "the second copy touched its log")
        self.assertEqual(run.stderr().splitlines(),
                         ["brelvo: another copy is already running on this display"])

    def test_second_copy_on_wayland_ends_at_once(self):
        first = self.start_run()
        self.assert_gives_up(self.new_run())
        h.turning(first, first.screenshot().pack(h.ARM))
        self.end_with_escape(first)

    def test_a_killed_copy_does_not_block_the_next(self):
        killed = self.start_run()
        killed.process.kill()
        self.assertEqual(killed.wait_for_exit(), -signal.SIGKILL)
        self.end_with_escape(self.start_run())

    def test_copies_on_x_and_on_wayland_see_each_other(self):
        # The same session, as under XWayland: an X display and the Wayland one,
        # the copy on X asked for (by itself it would take Wayland).
        with h.Display(h.SCREEN_32, wm=True) as x:
            on_x = h.Run(x, env=self.display.env(DISPLAY=x.name, SDL_VIDEODRIVER="x11"))
            self.addCleanup(on_x.stop)
            on_x.start()
            on_x.wait_for_window()
            self.assert_gives_up(self.new_run())
            self.assertIn("video driver: x11", on_x.log_lines(), on_x.describe())
            on_x.hold_key("Escape")
            self.assertEqual(on_x.wait_for_exit(), 0, on_x.describe())
            on_wayland = self.start_run()
            later_x = h.Run(x, env=self.display.env(DISPLAY=x.name, SDL_VIDEODRIVER="x11"))
            self.addCleanup(later_x.stop)
            self.assert_gives_up(later_x)
            self.end_with_escape(on_wayland)


class PlatformChoice(WaylandTestCase):
    def stale_socket(self):
        """A socket file in the session's runtime directory that no one listens on,
        as a crashed compositor leaves behind: its name."""
        name = "wayland-stale"
        path = os.path.join(self.display.runtime, name)
        sock = socket.socket(socket.AF_UNIX)
        sock.bind(path)
        sock.close()
        self.addCleanup(os.remove, path)
        return name

    def default_socket(self):
        """libwayland's default name, wayland-0, leading to the session's compositor."""
        path = os.path.join(self.display.runtime, "wayland-0")
        if self.display.socket != "wayland-0":
            os.symlink(self.display.socket, path)
            self.addCleanup(os.remove, path)

    def test_wayland_first_whatever_display_says_else_x11(self):
        with h.Display(h.SCREEN_32, wm=True) as x:
            stale = self.stale_socket()
            self.default_socket()
            answered = ('platform: Wayland, the compositor at "%s" answered (SDL_VIDEODRIVER=x11 '
                        'takes X11 on DISPLAY "%s")')
            unanswered = 'platform: X11 through SDL, the Wayland display "%s" %s; DISPLAY is "%s"'
            cases = [
                ("both named", {}, "wayland", answered % (self.display.socket, x.name)),
                ("libwayland's default", {"WAYLAND_DISPLAY": None}, "wayland",
                 answered % ("wayland-0", x.name)),
                ("nothing at WAYLAND_DISPLAY", {"WAYLAND_DISPLAY": "wayland-99"}, "x11",
                 unanswered % ("wayland-99", "is not there (No such file or directory)",
                               x.name)),
                ("no one answers at WAYLAND_DISPLAY", {"WAYLAND_DISPLAY": stale}, "x11",
                 unanswered % (stale, "did not answer (Connection refused)", x.name)),
                ("X11 asked for", {"SDL_VIDEODRIVER": "x11"}, "x11",
                 'platform: X11 through SDL, as SDL_VIDEODRIVER asks ("x11")'),
            ]
            for name, changes, platform, line in cases:
                with self.subTest(name):
                    env = self.display.env(DISPLAY=x.name)
                    for variable, value in changes.items():
                        if value is None:
                            env.pop(variable)
                        else:
                            env[variable] = value
                    if platform == "wayland":
                        run = w.WaylandRun(self.display, env=env, target=self.target)
                    else:
                        run = h.Run(x, env=env)
                    self.addCleanup(run.stop)
                    run.start()
                    run.wait_for_window()
                    run.wait_for_colour_at(*h.CENTRE, h.HUB)
                    self.assertIn(line, run.log_lines(), run.describe())
                    driver = [l for l in run.log_lines() if l.startswith("video driver: ")]
                    self.assertEqual(driver[:1], ["video driver: " + platform + (
                        " (the kit's own client: xdg-shell, shared-memory buffers)"
                        if platform == "wayland" else "")], run.describe())
                    self.end_with_escape(run)
                    self.assertEqual(run.stderr(), "")


class StartWithout(WaylandTestCase):
    def test_a_seat_without_a_keyboard_ends_with_255(self):
        sway = self.sway(seat_keyboard=False)
        run = self.new_run(display=sway)
        run.start()
        self.assertEqual(run.wait_for_exit(), 255, run.describe())
        self.assertEqual(run.stderr().splitlines(),
                         ["brelvo: cannot start: the Wayland compositor's seat has no keyboard"])

    def test_a_wayland_display_that_is_not_there_ends_with_255(self):
        missing = r'^brelvo: cannot start: cannot connect to the Wayland display "wayland-99": '
        unfindable = (r'^brelvo: cannot start: no display to show a window on \(DISPLAY is not '
                      r'set, and the Wayland display "wayland-1" cannot be found: '
                      r'XDG_RUNTIME_DIR is not set\)$')
        dead = next(n for n in range(99, 999) if not os.path.exists("/tmp/.X11-unix/X%d" % n))
        cases = [
            ("no socket", {"WAYLAND_DISPLAY": "wayland-99"}, missing),
            ("asked for, no socket", {"WAYLAND_DISPLAY": "wayland-99",
                                      "SDL_VIDEODRIVER": "wayland"}, missing),
            # Asked for, it stays asked for: no going to X instead.
            ("asked for, no socket, an X display named",
             {"WAYLAND_DISPLAY": "wayland-99", "SDL_VIDEODRIVER": "wayland",
              "DISPLAY": ":%d" % dead}, missing),
            ("no runtime directory", {"WAYLAND_DISPLAY": "wayland-1",
                                      "XDG_RUNTIME_DIR": None}, unfindable),
        ]
        for name, changes, told in cases:
            with self.subTest(name):
                env = self.display.env()
                for variable, value in changes.items():
                    if value is None:
                        env.pop(variable, None)
                    else:
                        env[variable] = value
                run = h.Run(None, env=env)
                self.addCleanup(run.stop)
                run.start()
                self.assertEqual(run.wait_for_exit(), 255, run.describe())
                # One line for the terminal; libwayland's own complaint goes to the log.
                lines = run.stderr().splitlines()
                self.assertEqual(len(lines), 1, run.describe())
                self.assertRegex(lines[0], told)


class OutputChanges(WaylandTestCase):
    def setUp(self):
        self.sway_here = self.sway()

    def test_a_smaller_output_closes_a_larger_one_rebuilds(self):
        run = self.start_run(display=self.sway_here)
        run.wait_for_colour_at(*h.CENTRE, h.HUB)
        yellow = (250, 250, 0)
        with open(os.path.join(run.dir, "brelvo.bmp"), "wb") as f:
            f.write(h.Blocks(160, 80, [(60, 20, 40, 40, yellow)]).bmp())
        self.sway_here.set_output_size(1280, 1024)
        run.wait_for_log_line(r"^the desktop changed to 1280 x 1024, depth 24 \(32 bits per "
                              r"pixel\): rebuilding and reloading the pictures$")
        run.wait_for_colour_at(*h.CENTRE, yellow)  # the picture read again
        self.sway_here.set_output_size(600, 400)
        self.assertEqual(run.wait_for_exit(), 0, run.describe())
        self.assertIn("the desktop changed to 600 x 400, depth 24 (32 bits per pixel): closing "
                      "the window", run.log_lines())


class OutputTakenAway(WaylandTestCase):
    def test_the_window_runs_on_when_the_output_it_is_on_goes_away(self):
        session, first, second, unplug = self.two_outputs_one_to_unplug()
        run = self.start_run(display=session)

        def to(output):
            if self.outer:
                self.outer.command('[title="wlroots - %s"] focus' % output)  # the keyboard there
            session.command("[con_id=%s] focus" % run.window)

        session.command("[con_id=%s] move container to output %s" % (run.window, second))
        to(second)
        run.wait_for_log_line(r"^the window is on output %s, \d+ x \d+$" % second)
        unplug()
        run.wait_for_log_line(r"^the output %s went away$" % second)
        to(first)
        run.wait_for_log_line(r"^the window is on output %s, \d+ x \d+$" % first)
        self.assertIsNone(run.process.poll(), run.describe())
        shot = run.wait_for_colour_at(*h.CENTRE, h.HUB)
        h.turning(run, shot.pack(h.ARM))  # still drawing, on the output left
        run.process.send_signal(signal.SIGTERM)
        self.assertEqual(run.wait_for_exit(), 0, run.describe())
        self.assertEqual(run.log_lines()[-1], "shut down")

    def two_outputs_one_to_unplug(self):
        """(session, first output, second output, unplug the second), as a
        monitor pulled out. sway 1.8 and later unplug a headless output by
        command. sway 1.7 cannot; there the session is a sway inside the test's,
        whose outputs WL-1 and WL-2 are windows there, and closing the second
        unplugs it (the outer sway is self.outer). It serves 1.7 alone: under
        1.10 the inner sway loses its connection to the outer one at once and
        aborts when a window maps."""
        self.outer = None
        if w.sway_version() >= (1, 8):
            sway = self.sway(size=(1280, 1024))
            second = sway.add_output((1280, 1024))
            return sway, w.OUTPUT, second, lambda: sway.command("output %s unplug" % second)
        self.outer = self.sway(size=(2560, 1600))
        inner = w.Sway(inside=self.outer, seat_keyboard=False)  # the outer seat's keyboard
        inner.start()
        self.addCleanup(inner.stop)
        return inner, "WL-1", "WL-2", lambda: self.outer.command('[title="wlroots - WL-2"] kill')


class TwoOutputs(WaylandTestCase):
    def last_buffer(self, run):
        made, units = self.target.buffers_sent(run)
        return made[-1] if made else None, units

    def assert_exact(self, run, scale):
        """The window, in device pixels of the output it is on: 640 x 480 frame
        pixels, each an exact scale x scale block, in exact colours."""
        def framed(shot):
            return (shot.bounding_box(shot.pack(GREY)) == (0, 0, 640 * scale, 480 * scale)
                    and shot.count(shot.pack(h.HUB)) > 0)
        shot = run.wait_for_shot(framed, "the frame at %d device pixels a pixel" % scale)
        self.assertIsNone(h.uneven_block(shot, 0, 0, scale))
        colours = set(shot.histogram())
        wanted = {shot.pack(c) for c in (GREY, h.HUB, h.ARM, h.FLAG)}
        self.assertEqual(colours, wanted, [hex(c) for c in colours - wanted])

    def test_the_window_follows_the_scale_and_the_mode_of_the_output_it_is_on(self):
        sway = self.sway(size=(2560, 1600), scale=2)
        second = sway.add_output((2880, 1800), scale=3)
        run = self.new_run(display=sway)
        run.env["WAYLAND_DEBUG"] = "client"  # sway would enlarge a wrong buffer exactly too
        run.start()
        run.wait_for_window()
        self.assertEqual(run.output()["name"], w.OUTPUT)
        self.assert_exact(run, 2)
        self.assertEqual(self.last_buffer(run), ((1280, 960), h.CLIENT_SIZE))
        self.assertIn("scale: 2 (output HEADLESS-1)", run.log_lines())

        sway.command("[con_id=%s] move container to output %s" % (run.window, second))
        sway.command("[con_id=%s] focus" % run.window)
        h.wait_until(lambda: run.output()["name"] == second, 30, "the window on " + second)
        self.assertEqual(run.geometry()[2:], h.CLIENT_SIZE)  # the same size in the desktop's units
        # The scale of the output it is on, or (sway 1.8 and later) the one sway
        # tells it for there.
        run.wait_for_log_line(r"^scale: 3 \((output %s|the compositor's fractional scale)\)$"
                              % second)
        self.assert_exact(run, 3)
        self.assertEqual(self.last_buffer(run), ((1920, 1440), h.CLIENT_SIZE))
        run.screenshot(save_as="wayland_second_output_scale_3")

        # The display-change rules follow the output the window is on: a change of
        # the first passes unremarked, one of the second rebuilds, and the second
        # smaller than 640 x 480 closes the window.
        sway.set_output_size(1920, 1200)
        sway.command("output %s resolution 2400x1800" % second)
        run.wait_for_log_line(r"^the desktop changed to 2400 x 1800, depth 24 \(32 bits per "
                              r"pixel\): rebuilding and reloading the pictures$")
        self.assertFalse([line for line in run.log_lines() if "1920 x 1200" in line],
                         run.describe())
        self.assert_exact(run, 3)
        sway.command("output %s resolution 600x400" % second)
        self.assertEqual(run.wait_for_exit(), 0, run.describe())
        self.assertIn("the desktop changed to 600 x 400, depth 24 (32 bits per pixel): closing "
                      "the window", run.log_lines())


class FullScreen(WaylandTestCase):
    FULL = [0.4, 127, 127, 127, 0.01, 1, 1]

    def test_covers_the_output_scaled_and_comes_back_after_a_switch(self):
        sway = self.sway()
        run = self.new_run(self.FULL, display=sway)
        run.start()
        run.wait_for_window()
        grey = h.widen_565(h.reduce_565(GREY))
        run.wait_for_shot(lambda s: s.bounding_box(s.pack(grey)) == (192, 144, 640, 480)
                          and s.pixel(0, 0) == s.pack(BLACK), "the frame centred on black",
                          root=True)
        shot = sway.screenshot(save_as="wayland_full_1024x768")
        self.assertTrue(run.view()["fullscreen_mode"], run.view())
        colours = {shot.unpack(v) for v in shot.histogram()}
        expected = {BLACK, grey} | {h.widen_565(h.reduce_565(c)) for c in (h.HUB, h.ARM, h.FLAG)}
        self.assertEqual(colours, expected)
        self.assertTrue(any("no display modes on Wayland" in line for line in run.log_lines()))

        # A bigger output: scaled by two, covering it all.
        sway.set_output_size(1280, 960)
        run.wait_for_shot(lambda s: s.width == 1280 and
                          s.bounding_box(s.pack(grey)) == (0, 0, 1280, 960),
                          "the frame scaled by 2", root=True)

        # Away and back: held, then the whole output again and the picture reloaded.
        sway.command("workspace 2")
        run.wait_for_log_line(r"^window inactive: holding$")
        with open(os.path.join(run.dir, "brelvo.bmp"), "wb") as f:
            f.write(h.Blocks(160, 80, [(60, 20, 40, 40, (250, 250, 0))]).bmp())
        sway.command("workspace 1")
        run.wait_for_log_line(r"^window active again$")
        yellow = h.widen_565(h.reduce_565((250, 250, 0)))
        run.wait_for_shot(lambda s: s.pixel(640, 480) == s.pack(yellow)
                          and s.bounding_box(s.pack(grey)) == (0, 0, 1280, 960),
                          "the reloaded picture over the whole output", root=True)
        run.hold_key("Escape")
        self.assertEqual(run.wait_for_exit(), 0, run.describe())

    def test_on_a_scaled_output_the_frame_is_scaled_by_the_output_device_pixels(self):
        # 2560 x 1600 at scale 2 is 1280 x 800 in the desktop's units, where the
        # frame fits once; in device pixels it fits three times.
        sway = self.sway(size=(2560, 1600), scale=2)
        run = self.new_run(self.FULL, display=sway)
        run.start()
        run.wait_for_window()
        grey = h.widen_565(h.reduce_565(GREY))
        frame = (320, 80, 1920, 1440)
        shot = run.wait_for_shot(lambda s: s.bounding_box(s.pack(grey)) == frame
                                 and s.count(s.pack(BLACK)) == 2560 * 1600 - 1920 * 1440,
                                 "the frame at 3 x centred on black", root=True)
        sway.screenshot(save_as="wayland_full_2560x1600_scale_2")
        self.assertIsNone(h.uneven_block(shot, 320, 80, 3))
        colours = {shot.unpack(v) for v in shot.histogram()}
        expected = {BLACK, grey} | {h.widen_565(h.reduce_565(c)) for c in (h.HUB, h.ARM, h.FLAG)}
        self.assertEqual(colours, expected)
        run.hold_key("Escape")
        self.assertEqual(run.wait_for_exit(), 0, run.describe())


if __name__ == "__main__":
    h.main()
