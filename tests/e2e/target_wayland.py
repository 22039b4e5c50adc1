"""The Linux program on a headless Wayland compositor, as an end-to-end target
beside the X11 and Wine ones (harness.on_each_target adds it to the shared test
classes; BRELVO_E2E_TARGETS=wayland picks it).

The compositor is sway with its headless backend, software rendering and
XWayland off: a Wayland session without X, as in a kiosk or a minimal session.
sway refuses to run as root, so under root it runs as an ordinary user of its
own (made once with useradd); its runtime directory, made here with mode 700, is
that user's. The program itself runs as the test's user with XDG_RUNTIME_DIR and
WAYLAND_DISPLAY pointing there, as a client of that session.

Keys come from the project's own client of the virtual-keyboard protocol
(tools/virtual_keyboard.c): one keyboard for the whole session, so the seat
always has one, keys held as long as a test says. Screenshots come from grim
(wlroots' screencopy) as PPM, read exactly; a window is found, focused and
closed through sway's IPC (swaymsg).
"""

import array
import json
import os
import pwd
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import unittest

import harness as h

SWAY_USER = "brelvo-e2e"
OUTPUT = "HEADLESS-1"
SIZE = (1024, 768)
# Linux input numbers of the keys tests press. The keypad's arrows are the digit
# keys' own numbers whatever Num Lock says: the program sees the same key.
KEYS = {
    "Escape": 1, "Up": 103, "Down": 108, "Left": 105, "Right": 106,
    "KP_Up": 72, "KP_8": 72, "KP_Down": 80, "KP_2": 80, "Num_Lock": 69,
}


def _system_tool(name):
    """A tool of the system's own, which some PATHs (not root's) leave out."""
    return shutil.which(name) or os.path.join("/usr/sbin", name)


def _sway_user():
    """The user sway runs as: an ordinary one of its own under root, else us.
    Tests running side by side may make it at the same moment; useradd then
    refuses all but one, and the others find the user made."""
    if os.geteuid() != 0:
        return None

    def made():
        try:
            pwd.getpwnam(SWAY_USER)
            return True
        except KeyError:
            subprocess.run([_system_tool("useradd"), "--system", "--no-create-home", "--shell",
                            "/usr/sbin/nologin", SWAY_USER], check=False, capture_output=True)
            return False

    h.wait_until(made, 30, "the user " + SWAY_USER, 0.2)
    # A root directory that only root may enter keeps every other user from
    # running anything at all. An installed system never has one, but a system
    # unpacked into a mktemp folder and entered with chroot (a fresh-machine run)
    # does; it is opened as an installed system has it.
    root_mode = os.stat("/").st_mode
    if not root_mode & stat.S_IXOTH:
        os.chmod("/", stat.S_IMODE(root_mode) | 0o755)
    return SWAY_USER


def read_ppm(data):
    """A binary PPM (grim -t ppm) as an XwdImage of 0x00RRGGBB values."""
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1  # the one white space before the pixels
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise ValueError("not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    rgb = data[pos:pos + width * height * 3]
    raw = bytearray(width * height * 4)
    raw[0::4] = rgb[2::3]
    raw[1::4] = rgb[1::3]
    raw[2::4] = rgb[0::3]
    pixels = array.array("I")
    if pixels.itemsize != 4:
        pixels = array.array("L")
    pixels.frombytes(bytes(raw))
    if sys.byteorder != "little":
        pixels.byteswap()
    return h.XwdImage(width, height, 32, (0xFF0000, 0xFF00, 0xFF), pixels)


def sway_version():
    """The installed sway's version, as (major, minor)."""
    said = subprocess.run(["sway", "--version"], capture_output=True, text=True).stdout
    return tuple(int(v) for v in re.search(r"(\d+)\.(\d+)", said).groups())


def libwayland_knows_preferred_buffer_scale():
    """Whether the libwayland here (and so the program built against its
    headers) has wl_surface.preferred_buffer_scale, wl_compositor 6: 1.22 on."""
    said = subprocess.run(["pkg-config", "--modversion", "wayland-client"], capture_output=True,
                          text=True, check=True).stdout
    return tuple(int(v) for v in said.split(".")[:2]) >= (1, 22)


def wayland_log(text):
    """libwayland's log of a client's requests and events (WAYLAND_DEBUG on its
    standard error) in the form libwayland up to 1.21 (Debian 12) writes it:
    "[time]  -> wl_surface@14.commit()". 1.22 and later (Debian 13) name
    objects as interface#id and put the event queue's name after the time:
    "[time] {Default Queue}  -> wl_surface#14.commit()"."""
    text = re.sub(r"^(\[[^\]\n]*\]) \{[^}\n]*\} ", r"\1 ", text, flags=re.M)
    return re.sub(r"\b([A-Za-z_][A-Za-z0-9_]*)#(\d+)", r"\1@\2", text)


class Sway(h.Session):
    """Headless sway for one test class or case, with its keyboard.

    Offers what the shared tests ask of a display: env(), screenshot(),
    screen_size(), key_down(), key_up(), tap(), at_stop()."""

    def __init__(self, size=SIZE, tiling=False, seat_keyboard=True, xwayland=False, config=(),
                 scale=1, inside=None):
        super().__init__()
        self.size = size
        # A sway inside another (its outputs WL-1 and WL-2 are windows there,
        # and closing one unplugs that output): the one way to take an output
        # away, which headless sway 1.7 cannot. Its keyboard is the outer one's.
        self.inside = inside
        self.scale = scale  # the first output's
        self.xwayland = xwayland
        self.x_display = None  # XWayland's, when asked for
        self.tiling = tiling
        self.seat_keyboard = seat_keyboard
        self.config = list(config)
        self.runtime = None
        self.socket = None
        self._sway = None
        self._keyboard = None
        self._dir = tempfile.mkdtemp(prefix="brelvo-sway-")

    def _config_text(self):
        lines = [
            "xwayland %s" % ("force" if self.xwayland else "disable"),
            "output %s resolution %dx%d position 0 0" % ((OUTPUT,) + self.size)
            + (" scale %g" % self.scale if self.scale != 1 else ""),
            # As evilwm under X: a one-pixel border and no title bar.
            "default_border pixel 1",
            "default_floating_border pixel 1",
            "focus_on_window_activation focus",
        ]
        if self.xwayland:
            # sway gives the programs it starts XWayland's display, which tells it.
            lines.append("exec echo $DISPLAY > %s" % os.path.join(self.runtime, "x-display"))
        if self.tiling:
            # A fixed-size window floats by itself; here it is made a tile.
            lines.append('for_window [app_id="BrelvoKit"] floating disable')
        return "\n".join(lines + self.config) + "\n"

    def _start(self):
        user = _sway_user()
        self.runtime = self.inside.runtime if self.inside else tempfile.mkdtemp(prefix="brelvo-wl-")
        known = set(os.listdir(self.runtime))
        config = os.path.join(self._dir, "sway.config")
        with open(config, "w") as f:
            f.write(self._config_text())
        os.chmod(self._dir, 0o755)
        os.chmod(config, 0o644)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.runtime,
               "XDG_RUNTIME_DIR": self.runtime, "WLR_BACKENDS": "headless",
               "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman",
               h.RUN_MARKER: os.environ[h.RUN_MARKER]}
        if self.inside:
            env.update(WLR_BACKENDS="wayland", WLR_WL_OUTPUTS="2",
                       WAYLAND_DISPLAY=self.inside.socket)
        argv = ["sway", "-c", config]
        if user:
            info = pwd.getpwnam(user)
            os.chown(self.runtime, info.pw_uid, info.pw_gid)
            argv = [_system_tool("runuser"), "-u", user, "--", "env", "-i"] + \
                ["%s=%s" % kv for kv in env.items()] + argv
            env = None
        os.chmod(self.runtime, 0o700)
        log = open(os.path.join(self._dir, "sway.log"), "wb")
        # In a session of its own, with what it starts (XWayland).
        self._sway = subprocess.Popen(argv, env=env, stdout=log, stderr=log,
                                      stdin=subprocess.DEVNULL, cwd="/", start_new_session=True)
        log.close()

        def up():
            if self._sway.poll() is not None:
                raise AssertionError("sway ended at start: " + self.server_log())
            names = set(os.listdir(self.runtime)) - known
            sockets = [n for n in names if n.startswith("wayland-") and not n.endswith(".lock")]
            ipc = [n for n in names if n.startswith("sway-ipc.")]
            if sockets and ipc:
                self.socket = sockets[0]
                self.ipc = os.path.join(self.runtime, ipc[0])
                return self.swaymsg(["-t", "get_outputs"], check=False).returncode == 0
            return False

        h.wait_until(up, 30, "sway to start")
        if self.xwayland:
            self._start_xwayland(user)
        if self.seat_keyboard:
            self._keyboard = subprocess.Popen(
                [h.tool("virtual_keyboard")], env=self.env(), stdin=subprocess.PIPE,
                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, bufsize=1)
            self._answer("ready")

    def _start_xwayland(self, user):
        """Reads the display XWayland took and lets our user in: it admits only
        sway's user by itself."""
        said = os.path.join(self.runtime, "x-display")

        def display():
            try:
                with open(said) as f:
                    return f.read().strip()
            except OSError:
                return None

        self.x_display = h.wait_until(display, 30, "XWayland's display")
        admit = ["xhost", "+si:localuser:" + pwd.getpwuid(os.geteuid()).pw_name]
        if user:
            admit = [_system_tool("runuser"), "-u", user, "--", "env",
                     "DISPLAY=" + self.x_display] + admit
        h.wait_until(lambda: subprocess.run(admit, env=dict(os.environ, DISPLAY=self.x_display),
                                            capture_output=True).returncode == 0,
                     30, "XWayland to admit the tests")

    def _answer(self, expected):
        line = self._keyboard.stdout.readline().strip()
        if line != expected:
            raise AssertionError("the virtual keyboard said %r, not %r: %s"
                                 % (line, expected, self._keyboard.stderr.read()))

    def kill_server(self):
        """The compositor dies at once, as in a crash (with its XWayland, when it
        has one); its clients are left to notice."""
        os.killpg(self._sway.pid, signal.SIGKILL)
        self._sway.wait()

    def stop(self):
        self._put_back()
        if self._keyboard and self._keyboard.poll() is None:
            self._keyboard.stdin.close()
            try:
                self._keyboard.wait(10)
            except subprocess.TimeoutExpired:
                self._keyboard.kill()
                self._keyboard.wait()
        if self._keyboard:
            for pipe in (self._keyboard.stdin, self._keyboard.stdout, self._keyboard.stderr):
                if not pipe.closed:
                    pipe.close()
        h.end_process_group(self._sway)
        self._sway = None
        for folder in (None if self.inside else self.runtime, self._dir):
            if folder:
                shutil.rmtree(folder, ignore_errors=True)

    def server_pids(self):
        """sway's process and XWayland's, when it runs: what the session spends on
        its clients' frames (bench/all_bench.py)."""
        def children(pid):
            found = []
            for entry in filter(str.isdigit, os.listdir("/proc")):
                try:
                    with open("/proc/%s/stat" % entry) as f:
                        fields = f.read().rsplit(")", 1)[1].split()
                    with open("/proc/%s/comm" % entry) as f:
                        name = f.read().strip()
                except (OSError, ValueError):
                    continue
                if int(fields[1]) == pid:
                    found.append((int(entry), name))
            return found

        sway = self._sway.pid
        if os.geteuid() == 0:  # started through runuser, whose child it is
            sway = next(pid for pid, name in children(sway) if name == "sway")
        return [sway] + [pid for pid, name in children(sway) if name == "Xwayland"]

    def server_log(self):
        return self._read_log("sway.log", 4000)

    def env(self, **overrides):
        env = dict(os.environ)
        for name in ("DISPLAY", "SDL_VIDEODRIVER", "SWAYSOCK", "I3SOCK"):
            env.pop(name, None)
        env.update(XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY=self.socket)
        env.update(overrides)
        return env

    def swaymsg(self, args, check=True):
        result = subprocess.run(["swaymsg", "-s", self.ipc] + args, capture_output=True,
                                text=True, timeout=30)
        if check and result.returncode != 0:
            raise AssertionError("swaymsg %s failed: %s%s" % (" ".join(args), result.stdout,
                                                              result.stderr))
        return result

    def command(self, text):
        self.swaymsg([text])

    def views(self):
        """Every window sway shows or holds: dicts of sway's tree, with the
        workspace each is on as "workspace"."""
        tree = json.loads(self.swaymsg(["-t", "get_tree"]).stdout)
        found = []

        def walk(node, workspace):
            if node.get("type") == "workspace":
                workspace = node.get("name")
            if node.get("pid") and node.get("type") in ("con", "floating_con"):
                found.append(dict(node, workspace=workspace))
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child, workspace)

        walk(tree, None)
        return found

    def outputs(self):
        """sway's outputs: dicts with name, current_mode, scale and rect (the
        rectangle is in the desktop's units, as window rectangles are)."""
        return json.loads(self.swaymsg(["-t", "get_outputs"]).stdout)

    def output(self, name):
        return next(o for o in self.outputs() if o["name"] == name)

    def screen_size(self):
        mode = self.outputs()[0]["current_mode"]
        return mode["width"], mode["height"]

    def add_output(self, size, scale=1):
        """Another output, right of the others, of size (width, height) device
        pixels at a whole scale; its name."""
        known = {o["name"] for o in self.outputs()}
        self.command("create_output")
        name = h.wait_until(lambda: next((o["name"] for o in self.outputs()
                                          if o["name"] not in known), None),
                            30, "a new output")
        right = max(o["rect"]["x"] + o["rect"]["width"] for o in self.outputs()
                    if o["name"] != name)
        self.command("output %s resolution %dx%d position %d 0 scale %d"
                     % ((name,) + tuple(size) + (right, scale)))

        def there():
            out = self.output(name)
            mode = out["current_mode"]
            return ((mode["width"], mode["height"]) == tuple(size) and out["scale"] == scale
                    and out["rect"]["x"] == right)

        h.wait_until(there, 30, "%s at %d x %d, scale %d" % ((name,) + tuple(size) + (scale,)))
        return name

    def set_output_size(self, width, height):
        self.command("output %s resolution %dx%d" % (OUTPUT, width, height))
        h.wait_until(lambda: self.screen_size() == (width, height), 30,
                     "the output at %d x %d" % (width, height))

    def screenshot(self, window="root", save_as=None, region=None, output=None):
        """An output (the first, unless named) as shown, exactly, in its device
        pixels; region (x, y, w, h) crops it."""
        out = self.output(output) if output else self.outputs()[0]
        # At the output's own scale: any other and grim resamples it.
        argv = ["grim", "-o", out["name"], "-s", "%g" % out["scale"], "-t", "ppm", "-"]
        result = subprocess.run(argv, env=self.env(), capture_output=True, timeout=60)
        if result.returncode != 0:
            raise AssertionError("grim failed: %s" % result.stderr.decode(errors="replace"))
        image = read_ppm(result.stdout)
        if region:
            image = image.crop(*region)
        if save_as:
            self._save_png(image, save_as)
        return image

    def _save_png(self, image, name):
        folder = os.environ.get("BRELVO_E2E_ARTIFACTS")
        if not folder or not shutil.which("convert"):
            return
        os.makedirs(folder, exist_ok=True)
        rgb = bytearray()
        for value in image.pixels:
            rgb += bytes(((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF))
        header = b"P6\n%d %d\n255\n" % (image.width, image.height)
        subprocess.run(["convert", "ppm:-", "png:" + os.path.join(folder, name + ".png")],
                       input=header + bytes(rgb), capture_output=True, timeout=60)

    # --- the keyboard

    def _send(self, command):
        self._keyboard.stdin.write(command + "\n")
        self._keyboard.stdin.flush()
        self._answer("ok")

    def key_down(self, key):
        self._send("down %d" % KEYS[key])

    def key_up(self, key):
        self._send("up %d" % KEYS[key])

    def tap(self, key):
        self.key_down(key)
        self.key_up(key)


class WaylandRun(h.Run):
    """A run whose window is a sway view, found by the program's pid."""

    def view(self):
        for view in self.display.views():
            if view.get("pid") == self.process.pid:
                return view
        return None

    def wait_for_window(self, timeout=30):
        def find():
            self._ended_early()
            view = self.view()
            return view["id"] if view and view.get("visible") else None

        self.window = h.wait_until(find, timeout, "a visible window of " + self.target.title,
                                   0.1)
        return self.window

    def focus(self):
        self.display.command("[con_id=%s] focus" % self.window)
        h.wait_until(lambda: (self.view() or {}).get("focused"), 30, "the window focused")

    def close_window(self):
        # What a compositor's close does: the toplevel's close event.
        self.display.command("[con_id=%s] kill" % self.window)

    def geometry(self):
        view = self.view()
        rect, inner = view["rect"], view["window_rect"]
        return (rect["x"] + inner["x"], rect["y"] + inner["y"], inner["width"],
                inner["height"])

    def output(self):
        """The sway output the window's top-left corner is on."""
        x, y = self.geometry()[:2]
        for out in self.display.outputs():
            r = out["rect"]
            if r["x"] <= x < r["x"] + r["width"] and r["y"] <= y < r["y"] + r["height"]:
                return out
        raise AssertionError("the window at (%d, %d) is on no output" % (x, y))

    def screenshot(self, save_as=None):
        """The window in device pixels of the output it is on."""
        x, y, width, height = self.geometry()
        out = self.output()
        scale = out["scale"]
        region = tuple(int(round(v * scale)) for v in
                       (x - out["rect"]["x"], y - out["rect"]["y"], width, height))
        return self.display.screenshot(region=region, save_as=save_as, output=out["name"])

    def title(self):
        return [self.view()["name"]]

    def app_id(self):
        return self.view()["app_id"]


class WaylandTarget(h.LinuxTarget):
    name = "wayland"
    title = "the Linux program on Wayland"
    # No X tool sees inside a Wayland session: the cursor and the size limits a
    # window asks for are between it and the compositor.
    sees_cursor = False
    shows_size_limits = False
    geometry_in_device_pixels = False

    def require(self):
        super().require()
        h.tool("virtual_keyboard")

    def desktop(self):
        return Sway()

    def buffers_sent(self, run):
        """From libwayland's own log of the requests (WAYLAND_DEBUG=client in
        the run's environment, on its standard error): the sizes of the buffers
        attached to the window's surface (the first the program makes; a caption
        bar's surfaces, libdecor's, have buffers of their own), and the size in
        the desktop's units the last one is shown at: its viewport's destination
        where one is set (a fractional scale), else its size over the buffer
        scale last set on the surface."""
        surface = viewport = None
        sizes = {}  # by buffer: the size it was made with (ids are used again)
        shown, scale, destination = [], 1, None
        for line in wayland_log(run.stderr()).splitlines():
            made = re.search(r"-> wl_shm_pool@\d+\.create_buffer\(new id (wl_buffer@\d+), \d+, "
                             r"(\d+), (\d+),", line)
            if made:
                sizes[made.group(1)] = (int(made.group(2)), int(made.group(3)))
            elif surface is None:
                created = re.search(r"-> wl_compositor@\d+\.create_surface\(new id (wl_surface@\d+)\)",
                                    line)
                surface = created.group(1) if created else None
            elif " -> %s.attach(wl_buffer@" % surface in line:
                buffer = re.search(r"\.attach\((wl_buffer@\d+),", line).group(1)
                shown.append(sizes[buffer])
            elif " -> %s.set_buffer_scale(" % surface in line:
                scale = int(re.search(r"set_buffer_scale\((\d+)\)", line).group(1))
            elif viewport is None:
                given = re.search(r"\.get_viewport\(new id (wp_viewport@\d+), %s\)" % surface, line)
                viewport = given.group(1) if given else None
            elif " -> %s.set_destination(" % viewport in line:
                width, height = (int(v) for v in re.search(r"set_destination\((-?\d+), (-?\d+)\)",
                                                           line).groups())
                destination = (width, height) if width > 0 else None
        if not shown:
            return shown, None
        last = shown[-1]
        return shown, destination or (last[0] // scale, last[1] // scale)

    def compositor_versions(self, run):
        """(offered, bound): the wl_compositor version the compositor offered
        and the one the program bound, from libwayland's log as buffers_sent."""
        log = wayland_log(run.stderr())
        offered = re.search(r'wl_registry@\d+\.global\(\d+, "wl_compositor", (\d+)\)', log)
        bound = re.search(r'-> wl_registry@\d+\.bind\(\d+, "wl_compositor", (\d+),', log)
        return int(offered.group(1)), int(bound.group(1))

    run_class = WaylandRun

    def dense_desktop(self, test, dpi, size):
        """An output of that size at the scale dpi / 96, as the compositor's
        user sets it. A fractional one only where sway tells its clients one
        (wp_fractional_scale_v1, sway 1.8 and later: Debian 13's 1.10, not
        Debian 12's 1.7, which tells them the next whole scale up)."""
        if dpi % 96 and sway_version() < (1, 8):
            raise unittest.SkipTest("sway %s tells clients no fractional scale"
                                    % ".".join(map(str, sway_version())))
        display = self.scaled_desktop(size, dpi / 96)
        display.start()
        test.addCleanup(display.stop)
        return display

    def scaled_desktop(self, size, scale):
        """A session, not started yet, of one output of size (width, height)
        device pixels at that scale."""
        return Sway(size=size, scale=scale)

    def make_run(self, display, args, picture, files, parent=None):
        return self.run_class(display, args, picture, files, target=self, parent=parent)

    # A full-screen window hides the counting client's, which sway then calls
    # back only now and then.
    full_screen_rate_seen = False

    def fast_desktop(self, test, hz, full_screen_hz):
        """An output refreshing hz times a second (a compositor has no modes of
        640 x 480 to switch to: full_screen_hz is not used)."""
        sway = Sway(config=["output %s mode %dx%d@%gHz" % ((OUTPUT,) + SIZE + (hz,)),
                            'no_focus [app_id="frame_ticks"]'])
        sway.start()
        test.addCleanup(sway.stop)
        return sway

    def refresh_given(self, display):
        return CompositorTicks(display)


class CompositorTicks:
    """How often sway draws while a program runs: counted by a client of the
    test's own (tools/frame_ticks.c) that keeps the output drawing from before
    the program starts until after it ends, with sway's own time stamps. Not
    the output's nominal rate: wlroots' headless output draws a whole number of
    milliseconds after its last frame was done (6 ms and a little at 144 Hz,
    about 160 frames a second), and a client in step with the compositor
    follows that."""

    def __init__(self, sway):
        self.sway = sway
        self._probe = None
        self._said = None

    def __enter__(self):
        self._probe = subprocess.Popen([h.tool("frame_ticks")], env=self.sway.env(),
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, text=True)
        ready = self._probe.stdout.readline().strip()
        if ready != "ready":
            raise AssertionError("frame_ticks said %r: %s" % (ready, self._probe.stderr.read()))
        return self

    def __exit__(self, *exc):
        try:
            self._said, errors = self._probe.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            self._probe.kill()
            self._said, errors = self._probe.communicate()
        if self._probe.returncode != 0 and exc[0] is None:
            raise AssertionError("frame_ticks ended with %d: %s"
                                 % (self._probe.returncode, errors))

    def sample(self):
        pass

    def rate(self):
        match = re.match(r"(\d+) callbacks from (\d+) to (\d+) ms", self._said or "")
        if not match:
            raise AssertionError("frame_ticks said %r" % self._said)
        count, first, last = (int(v) for v in match.groups())
        return (count - 1) * 1000.0 / ((last - first) % 2**32)


WAYLAND = WaylandTarget()
