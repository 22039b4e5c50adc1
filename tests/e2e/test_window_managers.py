"""Full screen comes back after a switch away under the X window managers people
run, stacking and tiling, in both forms (a real 640 x 480 mode, and the frame
scaled on the desktop), and under XWayland in a sway session. The switch is the
one every one of them has: to another workspace and back; under a tiling
manager also the focus moved to another window of the same workspace and back.
After it the window covers the display again, the frame is where the form puts
it, and nothing of an older frame is left beside it. The finer checks of the return (the picture
reloaded, the other program unobstructed) are test_fullscreen_reload.py's,
under evilwm; this file is the breadth. The Linux program only: Wine's full
screen is its own code, covered there.
"""

import subprocess

import harness as h
import target_wayland as w

GREY = (127, 127, 127)
FULL = [0.4, 127, 127, 127, 0.01, 1, 1]
SCREEN = (1024, 768)
# Workspace switches: EWMH's, through wmctrl, and i3's own.
SWITCHES = {"i3": (["i3-msg", "workspace", "2"], ["i3-msg", "workspace", "1"])}
EWMH_SWITCH = (["wmctrl", "-s", "1"], ["wmctrl", "-s", "0"])
MANAGERS = ["evilwm", "openbox", "fluxbox", "icewm", "metacity", "xfwm4", "i3"]
# How the program is switched away from and back to: to another workspace under
# every manager; under i3 also the focus moved to another window of the same
# workspace, once each way, by i3's own command (as a key binding moves it) and
# by EWMH's _NET_ACTIVE_WINDOW request (as a task bar or a window switcher
# sends it). The other window is there first: Xt programs mapped beside an i3
# full-screen window end at once on a zero-sized configure.
MOVES = [(manager, "workspace") for manager in MANAGERS] + [("i3", "focus"), ("i3", "activate")]
FOCUS_MOVES = {
    "focus": lambda window: ["i3-msg", "[id=%s] focus" % window],
    "activate": lambda window: ["xdotool", "windowactivate", window],
}
# Under these a minimised window stays minimised when its workspace comes back:
# the user restores it from the task bar, which asks the manager to activate it.
RESTORED_FROM_TASK_BAR = {"fluxbox", "icewm", "metacity", "xfwm4"}


def full_screen_state(display, window):
    """Whether the window manager holds the window full screen (EWMH)."""
    out = display.x(["xprop", "-id", window, "_NET_WM_STATE"]).stdout
    return "_NET_WM_STATE_FULLSCREEN" in out


def frame_box(shot):
    """Where the frame's grey is on the screen."""
    return shot.bounding_box(shot.pack(h.widen_565(h.reduce_565(GREY))))


def shows_only_the_frame(shot, box):
    """The frame at box on black: outside it nothing but black, so no stale frame."""
    if frame_box(shot) != box:
        return False
    x, y, width, height = box
    black = shot.pack((0, 0, 0))
    for px, py in ((0, 0), (shot.width - 1, shot.height - 1), (shot.width - 1, 0),
                   (0, shot.height - 1)):
        inside = x <= px < x + width and y <= py < y + height
        if not inside and shot.pixel(px, py) != black:
            return False
    return True


class FullScreenReturn(h.RunTestCase):
    def switch(self, display, manager, back):
        argv = SWITCHES.get(manager, EWMH_SWITCH)[1 if back else 0]
        display.x(argv)

    def moves(self, display, manager, move, run, other):
        """The move away and the move back: the focus to the other program's
        window and back where there is one, else a workspace switch."""
        if other is not None:
            def away():
                display.x(FOCUS_MOVES[move](other.window))
                # The user's move, however soon after the kit's own mode change:
                # the kit must not take the focus back.
                run.wait_for_log_line(r"^window inactive: holding$")
                self.assertFalse([line for line in run.log_lines()
                                  if line.startswith("full screen: the window manager moved")],
                                 "the kit took the focus back from the user" + run.describe())
            return away, lambda: display.x(FOCUS_MOVES[move](run.window))

        def back():
            self.switch(display, manager, back=True)
            if manager in RESTORED_FROM_TASK_BAR:
                display.x(["xdotool", "windowactivate", "--sync", run.window])
        return lambda: self.switch(display, manager, back=False), back

    def check_return(self, display, run, box, away, back):
        self.wait_for_screen(run, box, "the frame at %r" % (box,))
        # Where the manager holds the window in its full-screen state at the
        # start, it must again after the return: a window covering the display
        # only because the kit placed it there is floating where the manager put
        # it, and shows there at the manager's next move.
        held_full_screen = full_screen_state(display, run.window)
        away()
        run.wait_for_log_line(r"^window inactive: holding$")
        back()
        run.wait_for_log_line(r"^window active again$")
        run.focus()
        width, height = display.screen_size()

        def covers():
            x, y, w_, h_ = run.geometry()
            return x <= 0 and y <= 0 and x + w_ >= width and y + h_ >= height

        # icewm leaves the window at the desktop's size on the 640 x 480 screen;
        # what shows is still the frame alone, which is what counts.
        h.wait_until(covers, 30, "the window over the whole display again")
        if held_full_screen:
            h.wait_until(lambda: full_screen_state(display, run.window), 30,
                         "the window manager's full-screen state again, as at the start")
        self.wait_for_screen(run, box, "the frame at %r after the switch back" % (box,))
        self.end_with_escape(run)

    def wait_for_screen(self, run, box, what):
        """Root screenshots until only the frame shows at box. xwd may fail on a
        window that goes while it reads the screen (a manager's frame being
        remade); that screenshot is taken again."""
        last = None

        def take():
            nonlocal last
            try:
                last = run.display.screenshot()
            except AssertionError as error:
                if "BadDrawable" in str(error) or "BadWindow" in str(error):
                    return False
                raise
            return shows_only_the_frame(last, box)
        try:
            h.wait_until(take, 30, what, 0.2)
        except AssertionError as error:
            # Where the frame and the window were instead says which way it went wrong.
            try:
                where = run.geometry()
            except (AssertionError, AttributeError, subprocess.SubprocessError):
                where = None  # the window has gone
            found = frame_box(last) if last is not None else None
            raise AssertionError("%s; the last screenshot had the frame at %r, the window at %r"
                                 % (error, found, where)) from None

    def test_under_each_window_manager_in_both_forms(self):
        for manager, move in MOVES:
            for form in ("mode", "scaled"):
                with self.subTest(manager=manager, move=move, form=form):
                    with h.Display("%dx%dx24" % SCREEN, wm=manager) as display:
                        if form == "mode":
                            display.add_mode(640, 480)
                            box = (0, 0, 640, 480)
                        else:
                            box = ((SCREEN[0] - 640) // 2, (SCREEN[1] - 480) // 2, 640, 480)
                        other = h.OtherProgram(self, display) if move in FOCUS_MOVES else None
                        run = self.start_run(FULL, display=display)
                        self.check_return(display, run, box,
                                          *self.moves(display, manager, move, run, other))


class XWaylandFullScreenReturn(h.RunTestCase):
    target = h.LINUX

    def test_under_xwayland_in_sway(self):
        # XWayland's modes are make-believe: the window gets the output's size,
        # and the kit scales the frame on it, at the start and after a switch.
        with w.Sway(xwayland=True) as sway:
            # X11 asked for: by itself the program would take the Wayland display.
            run = w.WaylandRun(sway, FULL, env=sway.env(DISPLAY=sway.x_display,
                                                        SDL_VIDEODRIVER="x11"), target=h.LINUX)
            self.addCleanup(run.stop)
            run.start()
            run.wait_for_window()
            box = ((SCREEN[0] - 640) // 2, (SCREEN[1] - 480) // 2, 640, 480)
            run.wait_for_shot(lambda s: shows_only_the_frame(s, box), "the frame centred",
                              root=True)
            self.assertIn("platform: X11 through SDL, as SDL_VIDEODRIVER asks (\"x11\")",
                          run.log_lines())
            self.assertIn("video driver: x11", run.log_lines())
            sway.command("workspace 2")
            run.wait_for_log_line(r"^window inactive: holding$")
            sway.command("workspace 1")
            run.wait_for_log_line(r"^window active again$")
            run.wait_for_shot(lambda s: shows_only_the_frame(s, box),
                              "the frame centred after the switch back", root=True)
            run.hold_key("Escape")
            self.assertEqual(run.wait_for_exit(), 0, run.describe())


if __name__ == "__main__":
    h.main()
