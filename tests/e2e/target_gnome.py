"""The Linux program under GNOME's compositor, mutter, as an end-to-end target
beside the X11, Wine and sway ones (BRELVO_E2E_TARGETS=gnome picks it;
test_gnome.py holds its cases).

mutter runs nested (--nested --wayland): its output is a window on an Xvfb of
its own, so an xwd of that Xvfb's root shows what a GNOME user sees, caption
bar and all, and its seat takes the pointer and keyboard of that Xvfb, which
xdotool drives. It starts XWayland, as a GNOME session does, so the program
gets DISPLAY (XWayland's) beside WAYLAND_DISPLAY. The output is one monitor of
a size and a whole scale given at start (MUTTER_DEBUG_DUMMY_MODE_SPECS,
MUTTER_DEBUG_DUMMY_MONITOR_SCALES); the Xvfb is exactly that size in device
pixels, so a root screenshot is the monitor. mutter runs inside a D-Bus session
of its own (dbus-run-session) and needs no user of its own: unlike sway it
runs as root. No settings daemon runs: mutter's settings are GSettings'
defaults, in a home of the session's own.

mutter has no way to list the Wayland windows it shows from outside, so a
run's window is found where its frame shows: the 640 x 480 area in the run's
background colour.
"""

import glob
import os
import re
import shutil
import subprocess
import tempfile

import harness as h
import target_wayland as w

OUTPUT_SIZE = (1024, 768)  # in the desktop's units
SOCKET = "wayland-gnome"
# The caption bar libdecor's plugin draws: the colour of its ground while the
# window has the focus and while it has not, and its height in units.
ACTIVE_BAR = (8, 7, 6)
INACTIVE_BAR = (48, 48, 48)
BAR_HEIGHT = 24


class Mutter(h.Session):
    """Nested mutter for one test class or case, at a whole scale.

    Offers what the shared tests ask of a display: env(), screenshot(),
    screen_size(), key_down(), key_up(), tap(), at_stop(); and click(x, y) at
    a point of the screen in device pixels."""

    def __init__(self, scale=1, size=OUTPUT_SIZE):
        super().__init__()
        self.scale = scale
        self.size = tuple(size)  # in the desktop's units
        self.device_size = (round(size[0] * scale), round(size[1] * scale))
        self.xvfb = h.Display("%dx%dx24" % self.device_size)
        self.runtime = None
        self.x_display = None  # XWayland's
        self.xauthority = None
        self._compositor = None
        self._dir = tempfile.mkdtemp(prefix="brelvo-mutter-")

    def _start(self):
        self.xvfb.start()
        self.runtime = tempfile.mkdtemp(prefix="brelvo-gnome-")
        home = os.path.join(self._dir, "home")
        os.mkdir(home)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
               "XDG_RUNTIME_DIR": self.runtime, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
               "DISPLAY": self.xvfb.name,
               "MUTTER_DEBUG_DUMMY_MODE_SPECS": "%dx%d" % self.device_size,
               "MUTTER_DEBUG_DUMMY_MONITOR_SCALES": str(self.scale),
               h.RUN_MARKER: os.environ[h.RUN_MARKER]}
        log = open(os.path.join(self._dir, "mutter.log"), "wb")
        # In a session of its own, with its D-Bus session and its XWayland.
        self._compositor = subprocess.Popen(
            ["dbus-run-session", "--", "mutter", "--nested", "--wayland", "--wayland-display",
             SOCKET], env=env, stdout=log, stderr=log, stdin=subprocess.DEVNULL, cwd="/",
            start_new_session=True)
        log.close()

        def up():
            if self._compositor.poll() is not None:
                raise AssertionError("mutter ended at start: " + self.server_log())
            said = re.search(r"Using public X11 display (:\d+)", self.server_log())
            auth = glob.glob(os.path.join(self.runtime, ".mutter-Xwaylandauth.*"))
            if said and auth and os.path.exists(os.path.join(self.runtime, SOCKET)):
                self.x_display, self.xauthority = said.group(1), auth[0]
                return True
            return False

        h.wait_until(up, 60, "mutter to start")
        h.wait_until(self._output_shown, 30, "mutter's output on the Xvfb")
        # Until the pointer first moves, mutter draws its cursor at the top left
        # over whatever is there, and tells no window that the pointer is over
        # it: as a user's pointer would be, it is somewhere, out of the way.
        self.park_pointer()

    def move_pointer(self):
        """The pointer a little way from where it was parked, and back."""
        corner = (self.device_size[0] - 16, self.device_size[1] - 16)
        self.xvfb.pointer_to(corner[0] - 8, corner[1] - 8)
        self.xvfb.pointer_to(*corner)

    def park_pointer(self):
        """Near the bottom right corner, where no window is but a full-screen one
        (not on the last pixel, where mutter finds no surface under it)."""
        self.xvfb.pointer_to(self.device_size[0] - 16, self.device_size[1] - 16)

    # The name of the window on the Xvfb that the compositor shows its output in.
    output_window = "mutter"

    def _output_shown(self):
        """Whether the window the compositor draws its monitor in is mapped on
        the Xvfb."""
        tree = self.xvfb.x(["xwininfo", "-root", "-children"], check=False).stdout
        found = re.search(r'^\s*(0x[0-9a-f]+) "%s' % re.escape(self.output_window), tree, re.M)
        if not found:
            return False
        info = self.xvfb.x(["xwininfo", "-id", found.group(1)], check=False).stdout
        return "IsViewable" in info

    def stop(self):
        self._put_back()
        h.end_process_group(self._compositor)
        self._compositor = None
        self.xvfb.stop()
        for folder in (self.runtime, self._dir):
            if folder:
                shutil.rmtree(folder, ignore_errors=True)

    def server_log(self):
        return self._read_log("mutter.log", 4000)

    def env(self, **overrides):
        """The program's environment in this GNOME session: Wayland's display
        and XWayland's both, as a session sets them."""
        env = dict(os.environ)
        for name in ("SDL_VIDEODRIVER", "WAYLAND_SOCKET", "SWAYSOCK", "I3SOCK"):
            env.pop(name, None)
        env.update(XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY=SOCKET, DISPLAY=self.x_display,
                   XAUTHORITY=self.xauthority)
        env.update(overrides)
        return env

    def screen_size(self):
        return self.device_size

    def screenshot(self, window="root", save_as=None):
        """The monitor as shown, exactly, in its device pixels."""
        return self.xvfb.screenshot(save_as=save_as)

    def click(self, x, y):
        """One press and release of the first button at (x, y), as a user clicks;
        then the pointer goes to the screen's far corner, where its cursor
        covers no window in the screenshots that follow."""
        self.xvfb.pointer_to(x, y)
        self.xvfb.x(["xdotool", "click", "1"])
        self.park_pointer()

    def away(self):
        """To another workspace, with mutter's own keys."""
        self.tap("ctrl+alt+Right")

    def back(self):
        self.tap("ctrl+alt+Left")

    # --- the keyboard: the Xvfb's, which mutter's seat takes

    def key_down(self, key):
        self.xvfb.key_down(key)

    def key_up(self, key):
        self.xvfb.key_up(key)

    def tap(self, key):
        self.xvfb.tap(key)


def frame_colour(args):
    """The background colour the program fills its frame with for these
    arguments, and whether it runs on the full screen (where it is 5-6-5)."""
    numbers = []
    for text in args:
        try:
            numbers.append(float(text))
        except ValueError:
            break
    if not args:
        numbers = [0.4, 127, 127, 127]
    numbers += [0] * (7 - len(numbers))
    colour = tuple(int(v) & 0xFF for v in numbers[1:4])
    full = int(numbers[6]) != 0
    return (h.widen_565(h.reduce_565(colour)) if full else colour), full


def find_area(shot, value, width, height):
    """(x, y, width, height) of the width x height area whose edges are all
    `value`, the topmost of them; None if there is none. Stray pixels of that
    value elsewhere (the cursor's, text's) do not count: a whole edge must be."""
    pixels, stride = shot.pixels, shot.width
    for y in range(shot.height - height + 1):
        row = pixels[y * stride:(y + 1) * stride]
        if row.count(value) < width:
            continue
        x = row.index(value)
        while x <= stride - width:
            if row[x:x + width].count(value) == width:
                bottom = (y + height - 1) * stride
                if (pixels[bottom + x:bottom + x + width].count(value) == width
                        and all(pixels[(y + k) * stride + x] == value
                                and pixels[(y + k) * stride + x + width - 1] == value
                                for k in range(height))):
                    return x, y, width, height
            try:
                x = row.index(value, x + 1)
            except ValueError:
                break
    return None


class GnomeRun(h.Run):
    """A run whose window is found on the screen: the frame's area in its
    background colour, of the frame's size at the whole factor it is drawn at,
    and in a window the 640 x 480 units around it (at 150 %, the frame at 1 x
    centred on black in 960 x 720)."""

    def frame_scale(self):
        """Device pixels per frame pixel: the largest whole factor of the
        monitor's scale in a window, the largest whole factor that fits the
        monitor on the full screen."""
        _, full = frame_colour(self.args)
        if not full:
            return max(1, int(self.display.scale))
        width, height = self.display.device_size
        return max(1, min(width // 640, height // 480))

    def frame_centre(self):
        """The frame's centre in the window's screenshot, in device pixels."""
        f = self.frame_scale()
        width, height = self.window[2:]
        return (width - 640 * f) // 2 + 320 * f, (height - 480 * f) // 2 + 240 * f

    def window_around(self, frame):
        """The window, in device pixels of the screen, around the frame found."""
        x, y, width, height = frame
        if frame_colour(self.args)[1]:
            return frame
        s = self.display.scale
        outer = (round(640 * s), round(480 * s))
        return (x - (outer[0] - width) // 2, y - (outer[1] - height) // 2) + outer

    def has_focus(self, shot, window):
        """Whether a window shows that it has the focus, as a user waits for
        before pressing a key: its caption bar, where it has one, says so."""
        if "caption bar: none" in self.log_text():
            return True
        x, y = window[:2]
        return shot.rgb(x + 2, y - round(BAR_HEIGHT * self.display.scale) + 2) == ACTIVE_BAR

    def wait_for_window(self, timeout=30):
        colour, full = frame_colour(self.args)
        f = self.frame_scale()

        def find():
            self._ended_early()
            shot = self.display.screenshot()
            found = find_area(shot, shot.pack(colour), 640 * f, 480 * f)
            if not found:
                return None
            window = self.window_around(found)
            return window if full or self.has_focus(shot, window) else None

        try:
            self.window = h.wait_until(find, timeout, "the frame of " + self.target.title, 0.1)
        except AssertionError:
            self.display.screenshot(save_as="%s_no_frame_scale_%g"
                                    % (self.target.name, self.display.scale))
            raise AssertionError("no frame of %s on the screen (in a window: one with the "
                                 "focus)%s" % (self.target.title, self.describe())) from None
        return self.window

    def focus(self):
        """mutter gives a new window the keyboard (wait_for_window waits for
        it), and the tests give it back after taking it away."""

    def close_window(self):
        # mutter's own binding for closing the window that has the focus.
        self.display.tap("alt+F4")

    def geometry(self):
        """In the desktop's units, as on sway."""
        return tuple(round(v / self.display.scale) for v in self.window)

    def screenshot(self, save_as=None):
        """The window's area (in full screen the frame's), in device pixels."""
        return self.display.screenshot(save_as=save_as).crop(*self.window)


class GnomeTarget(w.WaylandTarget):
    name = "gnome"
    title = "the Linux program under GNOME's mutter"

    def require(self):
        h.LinuxTarget.require(self)
        if not shutil.which("mutter"):
            raise AssertionError("mutter is not installed")

    session_class = Mutter
    run_class = GnomeRun

    def desktop(self):
        return self.session_class()

    def scaled_desktop(self, size, scale):
        return self.session_class(scale=scale, size=(size[0] // scale, size[1] // scale))


GNOME = GnomeTarget()
