"""Running the real brelvo programs under Xvfb for end-to-end tests: the Linux
binary, and the Windows one under Wine; the Linux binary on a headless Wayland
compositor is a third target, in target_wayland.py.

Holds the X server (with an optional window manager), one run of the program in
its own working directory, screenshots read exactly from XWD files, real key
presses through xdotool, and a BMP writer for fixture pictures. Python's
standard library only; the X tools (Xvfb, xdotool, xwininfo, xwd, xrandr,
evilwm) are run as programs. What to check is left to the tests.

The program under test is a Target: the Linux binary, or brelvo.exe under Wine
on the same Xvfb. A test class decorated with @on_each_target runs once per
target (as Class_linux, Class_wine and Class_wayland); BRELVO_E2E_TARGETS
(linux, wine, wayland, comma-separated; linux and wine unless set) picks which run, and the Wine ones are skipped, visibly,
when brelvo.exe was not built. Undecorated classes are the Linux program's.

The binaries and the C helpers come from the environment that CMake sets:
BRELVO_BIN, BRELVO_TOOLS_DIR, BRELVO_WIN_BIN and BRELVO_WIN_TOOLS_DIR (the
cross-built program and helpers), BRELVO_EMULATOR (what runs BRELVO_BIN when it
is built for another processor: qemu for the arm64 program, whose tests use the
native helpers all the same), WINEPREFIX (the tests' own prefix, made on
first use when test.sh has not made it), and BRELVO_E2E_ARTIFACTS (where
screenshots are saved as PNG for a human to look at; optional).
BRELVO_E2E_KEEP=1 keeps each run's working directory (log, stdout, stderr).
Every process a test starts carries the suite run's marker in its environment
(RUN_MARKER, read from BRELVO_E2E_RUN_FILE), by which the suite's last test
(suite_processes.py) finds any left running; servers, window managers and
browsers run in process groups of their own, ended whole (end_process_group).
Outside ctest, set them by hand:

    BRELVO_BIN=build/src/brelvo BRELVO_TOOLS_DIR=build/tests/e2e/tools \
        /usr/bin/python3 tests/e2e/test_spinner.py -v

In short: `with Display(SCREEN_16, wm=True) as display:` then
`run = Run(display, args, picture, target=LINUX)` (for WINE, `WINE.attach(display)`
first; RunTestCase.new_run does both), `run.start()`, `run.wait_for_window()`,
`run.hold_key("Up")`, `run.screenshot()`, `run.wait_for_exit()`; every wait
polls for its condition up to a generous timeout and fails with the log.
"""

import array
import atexit
import collections
import fcntl
import math
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

# The suite run's marker, in the environment of every process the tests start
# (they inherit it from this one, or are given it where they get a fresh
# environment): the same for every test of one ctest run, made by its first
# (suite_processes.py start), and unlike any other run's on the same machine.
# A test run by hand outside ctest gets one of its own.
RUN_MARKER = "BRELVO_E2E_RUN"


def _run_marker():
    try:
        with open(os.environ["BRELVO_E2E_RUN_FILE"]) as f:
            marker = f.read().strip()
        if marker:
            return marker
    except (KeyError, OSError):
        pass
    return "by-hand-%d-%d" % (os.getpid(), time.time_ns())


os.environ[RUN_MARKER] = _run_marker()


def end_process_group(process, grace=10.0):
    """Ends a program started in a session of its own (start_new_session=True)
    and everything else in its process group, which it may have started (a
    D-Bus session of a window manager, a browser's helpers): SIGTERM to the
    group, then SIGKILL to whatever is left of it after `grace` seconds."""
    if process is None:
        return

    def signal_group(number):
        try:
            os.killpg(process.pid, number)
            return True
        except (ProcessLookupError, PermissionError):
            return False

    if signal_group(signal.SIGTERM):
        deadline = time.monotonic() + grace
        # The group's number stays its own while any member lives.
        while time.monotonic() < deadline and signal_group(0):
            process.poll()
            time.sleep(0.05)
        signal_group(signal.SIGKILL)
    process.wait()


SCREEN_32 = "1024x768x24"  # depth 24 is stored in 32 bits per pixel
SCREEN_16 = "1024x768x16"  # RGB 5-6-5

MAGENTA = (255, 0, 255)
CLIENT_SIZE = (640, 480)
CENTRE = (320, 240)


def _env_path(name):
    value = os.environ.get(name)
    if not value:
        raise unittest.SkipTest(name + " is not set; run the end-to-end tests through ctest")
    return value


def brelvo_bin():
    return _env_path("BRELVO_BIN")


def emulator():
    """What BRELVO_BIN is run through ([] for a native one). qemu's user
    emulation runs the program in its own process: the pid, signals, exit
    codes and the X and Wayland clients' pids are the program's own."""
    value = os.environ.get("BRELVO_EMULATOR")
    return [value] if value else []


def tool(name):
    return os.path.join(_env_path("BRELVO_TOOLS_DIR"), name)


def wait_until(condition, timeout, what, interval=0.05):
    """Poll condition() until it returns something truthy; that value is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError("timed out after %.0f s waiting for %s" % (timeout, what))
        time.sleep(interval)


def wait_for_line(read_lines, pattern, timeout):
    """The first match of pattern in the lines read_lines() gives, read again until
    one matches."""
    regex = re.compile(pattern)

    def find():
        for line in read_lines():
            match = regex.search(line)
            if match:
                return match
        return None

    return wait_until(find, timeout, "a log line matching %r" % pattern, 0.1)


def opaque_pixels(shot, background):
    """How much of the picture shows: the pixels that are not the background."""
    return shot.width * shot.height - shot.count(shot.pack(background))


def luminance(rgb):
    r, g, b = rgb
    return 0.299 * r + 0.587 * g + 0.114 * b


def ink(shot, x0, y0, width, height, ground):
    """The points of a region that stand out from its ground colour by far: a
    caption bar's text and enabled box symbols do, a disabled box's dim one not."""
    base = luminance(shot.unpack(ground))
    return [(x, y) for y in range(y0, y0 + height) for x in range(x0, x0 + width)
            if abs(luminance(shot.rgb(x, y)) - base) > 128]


def only_frame_colours(shot, *extra):
    """Whether a shot holds nothing but the default frame's colours (the grey
    background and the picture's), and any colours of `extra`."""
    colours = {shot.unpack(v) for v in shot.histogram()}
    return colours <= {(127, 127, 127), HUB, ARM, FLAG}.union(extra)


def hold_until(test, target, key, background, start, accept):
    """Holds key on a run or a page, up to 20 times, until accept(the picture's
    size in pixels); returns that size. start is the size before, for the message."""
    size = start
    for _ in range(20):
        target.hold_key(key)
        size = opaque_pixels(target.screenshot(), background)
        if accept(size):
            return size
    test.fail("%s held 20 times: picture of %d pixels, from %d" % (key, size, start))


# ---------------------------------------------------------------------------
# Screenshots


class XwdImage:
    """A ZPixmap screenshot: raw pixel values in the screen's own format.

    Reading the file ourselves keeps 16-bit values exact; converters widen them
    in their own ways.
    """

    def __init__(self, width, height, bits_per_pixel, masks, pixels):
        self.width = width
        self.height = height
        self.bits_per_pixel = bits_per_pixel
        self.masks = masks  # (red, green, blue)
        self.pixels = pixels  # array of raw values, row by row

    @classmethod
    def parse(cls, data):
        if len(data) < 100:
            raise ValueError("XWD file too short")
        header = struct.unpack(">25I", data[:100])
        header_size, version, pixmap_format = header[0], header[1], header[2]
        width, height = header[4], header[5]
        byte_order, bits_per_pixel, bytes_per_line = header[7], header[11], header[12]
        masks = (header[14], header[15], header[16])
        ncolors = header[19]
        if version != 7 or pixmap_format != 2:
            raise ValueError("not a version 7 ZPixmap XWD file")
        if bits_per_pixel not in (16, 24, 32):
            raise ValueError("unsupported bits per pixel: %d" % bits_per_pixel)
        offset = header_size + ncolors * 12  # each colour entry is 12 bytes
        row_bytes = width * bits_per_pixel // 8
        raw = bytearray()
        if bytes_per_line == row_bytes:
            raw += data[offset:offset + row_bytes * height]
        else:
            for y in range(height):
                start = offset + y * bytes_per_line
                raw += data[start:start + row_bytes]
        if bits_per_pixel == 24:
            # xwd packs a screen with windows of several visuals in 3 bytes a
            # pixel; widened to the usual 4, with the spare byte zero.
            wide = bytearray(len(raw) // 3 * 4)
            first = 0 if byte_order == 0 else 1  # the spare byte leads when MSBFirst
            for i in range(3):
                wide[first + i::4] = raw[i::3]
            raw, bits_per_pixel = wide, 32
        if bits_per_pixel == 32 and masks[0] | masks[1] | masks[2] == 0xFFFFFF:
            # Depth 24 in 32-bit pixels: the spare byte holds whatever the client
            # wrote there (often 0xFF), which no colour comparison should see.
            spare = 3 if byte_order == 0 else 0
            raw[spare::4] = bytes(len(raw) // 4)
        code = "H" if bits_per_pixel == 16 else "I"
        if array.array(code).itemsize * 8 != bits_per_pixel:
            code = "L"
        pixels = array.array(code)
        pixels.frombytes(bytes(raw))
        if len(pixels) != width * height:
            raise ValueError("XWD file truncated")
        file_little = byte_order == 0  # LSBFirst
        if file_little != (sys.byteorder == "little"):
            pixels.byteswap()
        return cls(width, height, bits_per_pixel, masks, pixels)

    def pixel(self, x, y):
        return self.pixels[y * self.width + x]

    def pack(self, rgb):
        """The raw value this screen stores for an 8-bit colour, low bits dropped."""
        value = 0
        for component, mask in zip(rgb, self.masks):
            shift, bits = _mask_shift_bits(mask)
            value |= ((component & 0xFF) >> (8 - bits)) << shift
        return value

    def unpack(self, value):
        """An 8-bit colour from a raw value; short components are widened by
        repeating their high bits, so 5-bit 31 gives 255."""
        result = []
        for mask in self.masks:
            shift, bits = _mask_shift_bits(mask)
            component = (value & mask) >> shift
            widened = component << (8 - bits)
            filled = bits
            while filled < 8:
                widened |= component << (8 - bits) >> filled
                filled += bits
            result.append(widened & 0xFF)
        return tuple(result)

    def rgb(self, x, y):
        return self.unpack(self.pixel(x, y))

    def crop(self, x, y, width, height):
        pixels = array.array(self.pixels.typecode)
        for row in range(y, y + height):
            start = row * self.width + x
            pixels.extend(self.pixels[start:start + width])
        return XwdImage(width, height, self.bits_per_pixel, self.masks, pixels)

    def count(self, value):
        return self.pixels.count(value)

    def histogram(self):
        return collections.Counter(self.pixels)

    def bounding_box(self, value):
        """(x, y, width, height) of the smallest rectangle holding every pixel
        equal to value, judged by its top and bottom rows; None if none."""
        rows = [y for y in range(self.height)
                if value in self.pixels[y * self.width:(y + 1) * self.width]]
        if not rows:
            return None
        columns = set()
        for y in (rows[0], rows[-1]):
            row = self.pixels[y * self.width:(y + 1) * self.width]
            columns.update(x for x, v in enumerate(row) if v == value)
        return min(columns), rows[0], max(columns) - min(columns) + 1, rows[-1] - rows[0] + 1

    def centroid(self, value):
        """Mean (x, y) of the pixels equal to value, with their number; None if none."""
        sum_x = sum_y = n = 0
        for y in range(self.height):
            row = self.pixels[y * self.width:(y + 1) * self.width]
            in_row = row.count(value)
            if not in_row:
                continue
            sum_y += y * in_row
            n += in_row
            sum_x += sum(x for x, v in enumerate(row) if v == value)
        if n == 0:
            return None
        return (sum_x / n, sum_y / n, n)


def _mask_shift_bits(mask):
    if mask == 0:
        return 0, 0
    shift = (mask & -mask).bit_length() - 1
    bits = bin(mask >> shift).count("1")
    return shift, bits


def reduce_565(rgb):
    r, g, b = (c & 0xFF for c in rgb)
    return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)


def widen_565(value):
    """The 8-bit colour a 5-6-5 value shows as when its bits are repeated."""
    r, g, b = (value >> 11) & 0x1F, (value >> 5) & 0x3F, value & 0x1F
    return ((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2))


def uneven_block(shot, x0, y0, scale, width=640, height=480):
    """Where a frame of width x height pixels, shown at (x0, y0) with each pixel
    scale x scale screen pixels, has a pixel that is not one uniform block:
    its (x, y) in the frame, or None when every one is."""
    pixels, stride = shot.pixels, shot.width
    for y in range(height):
        top = (y0 + y * scale) * stride + x0
        row = pixels[top:top + width * scale]
        for k in range(1, scale):
            below = pixels[top + k * stride:top + k * stride + width * scale]
            if below != row:
                x = next(i for i in range(width * scale) if below[i] != row[i])
                return x // scale, y
        firsts = row[0::scale]
        for k in range(1, scale):
            if row[k::scale] != firsts:
                x = next(i for i, (a, b) in enumerate(zip(firsts, row[k::scale])) if a != b)
                return x, y
    return None


# ---------------------------------------------------------------------------
# Fixture pictures


def bmp24(width, height, colour_at):
    """A bottom-up 24-bit BMP; colour_at(x, y) gives (r, g, b), y = 0 at the top."""
    row_size = (width * 3 + 3) & ~3
    rows = []
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b = colour_at(x, y)
            row += bytes((b, g, r))
        row += bytes(row_size - len(row))
        rows.append(bytes(row))
    pixels = b"".join(rows)
    file_header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(pixels), 0, 0, 14 + 40)
    info_header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels),
                              2835, 2835, 0, 0)
    return file_header + info_header + pixels


class Blocks:
    """A picture made of solid rectangles on magenta, so a test knows every colour."""

    def __init__(self, width, height, blocks):
        self.width = width
        self.height = height
        self.blocks = blocks  # [(x, y, w, h, (r, g, b))], later ones on top

    def colour_at(self, x, y):
        colour = MAGENTA
        for bx, by, bw, bh, c in self.blocks:
            if bx <= x < bx + bw and by <= y < by + bh:
                colour = c
        return colour

    def bmp(self):
        return bmp24(self.width, self.height, self.colour_at)


# The spinner's standard fixture: a green hub over the centre, a red arm at the
# right end (its direction from the centre shows the angle) and a blue flag in the
# top-left corner so that no turn or mirror of the picture looks like another.
HUB = (40, 200, 60)
ARM = (220, 30, 30)
FLAG = (30, 60, 220)
SPINNER_PICTURE = Blocks(160, 80, [
    (60, 20, 40, 40, HUB),
    (124, 24, 36, 32, ARM),
    (0, 0, 30, 18, FLAG),
])


# ---------------------------------------------------------------------------
# The X server


# The X window managers the tests run under, by name: how to start each so that
# it manages a bare Xvfb display. Display(wm=True) means evilwm.
WINDOW_MANAGERS = {
    # evilwm's default font is an alias for a Helvetica that only the optional
    # font packages hold; "fixed" is in the base X fonts that test.sh installs.
    "evilwm": ["evilwm", "-fn", "fixed"],
    "openbox": ["openbox"],
    "fluxbox": ["fluxbox"],
    "icewm": ["icewm"],
    "metacity": ["metacity", "--replace"],
    "xfwm4": ["dbus-run-session", "--", "xfwm4", "--compositor=off"],
    "i3": ["i3", "-c", "/dev/null"],  # its defaults, with no config file of its own
}


class Session:
    """What the tests' display servers have in common: started by start() (or
    `with`), where a failure part way stops whatever had come up; stopped by
    stop(), which first puts back what users of the display asked it to
    (at_stop). A server defines _start() and stop()."""

    def __init__(self):
        self._at_stop = []

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        try:
            self._start()
        except BaseException:
            self.stop()
            raise

    def at_stop(self, action):
        self._at_stop.append(action)

    def _put_back(self):
        while self._at_stop:
            self._at_stop.pop()()

    def _read_log(self, name, tail=None):
        """The server's log `name` in its folder (its last `tail` characters), or
        nothing once the folder has gone."""
        try:
            with open(os.path.join(self._dir, name), errors="replace") as f:
                text = f.read()
        except OSError:
            return ""
        return text[-tail:] if tail else text


class Display(Session):
    """Xvfb on a display number it picks itself (-displayfd), optionally with a
    window manager: wm=True for evilwm, or a name from WINDOW_MANAGERS, X
    resources loaded with xrdb as a desktop sets them ("Xft.dpi: 192"), and
    further server options (server_args) or a command that runs the server
    (server_wrapper)."""

    def __init__(self, screen=SCREEN_32, wm=False, resources=None, server_args=(),
                 server_wrapper=()):
        super().__init__()
        self.screen = screen
        self.wm = wm
        self.resources = resources
        self.server_args = list(server_args)
        self.server_wrapper = list(server_wrapper)
        self.name = None
        self._xvfb = None
        self._wm = None
        self._dir = tempfile.mkdtemp(prefix="brelvo-xvfb-")
        # The session's runtime directory, empty: no Wayland display is found
        # there, by name or by libwayland's default, so the program takes X11
        # however the shell that started the tests was set.
        self.runtime = os.path.join(self._dir, "runtime")
        os.mkdir(self.runtime, 0o700)

    def _start(self):
        read_end, write_end = os.pipe()
        log = open(os.path.join(self._dir, "xvfb.log"), "wb")
        self._xvfb = subprocess.Popen(
            self.server_wrapper + ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                                   self.screen, "-noreset", "-nolisten", "tcp"] + self.server_args,
            pass_fds=(write_end,), stdout=log, stderr=log, stdin=subprocess.DEVNULL,
            start_new_session=True)
        os.close(write_end)
        log.close()
        number = b""
        deadline = time.monotonic() + 30
        try:
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                ready, _, _ = select.select([read_end], [], [], max(left, 0))
                if not ready:
                    raise AssertionError("Xvfb did not report a display within 30 s")
                chunk = os.read(read_end, 16)
                if not chunk:
                    raise AssertionError("Xvfb ended before it was ready: " + self.server_log())
                number += chunk
        finally:
            os.close(read_end)
        self.name = ":" + number.decode().strip()
        wait_until(lambda: self.x(["xdpyinfo"], check=False).returncode == 0, 30,
                   "Xvfb on " + self.name + " to accept connections")
        if self.resources:
            path = os.path.join(self._dir, "resources")
            with open(path, "w") as f:
                f.write(self.resources + "\n")
            self.x(["xrdb", "-merge", path])
        if self.wm:
            self._start_wm()

    def _start_wm(self):
        log_path = os.path.join(self._dir, "wm.log")
        log = open(log_path, "wb")
        name = "evilwm" if self.wm is True else self.wm
        # A home of the display's own: some managers write their settings there.
        # In a session of its own, with whatever it starts (xfwm4's D-Bus
        # session and the accessibility bus that starts in it, i3's bar).
        self._wm = subprocess.Popen(WINDOW_MANAGERS[name], env=self.env(HOME=self._dir),
                                    stdout=log, stderr=log, stdin=subprocess.DEVNULL,
                                    start_new_session=True)
        log.close()

        def managing():
            if self._wm.poll() is not None:
                with open(log_path, "rb") as f:
                    said = f.read().decode("utf-8", "replace").strip()
                raise AssertionError(name + " ended at start: " + said)
            out = self.x(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False).stdout
            return "window id" in out

        wait_until(managing, 30, name + " to manage the screen")

    def kill_server(self):
        """The X server dies at once, as in a crash; its clients are left to notice."""
        self._xvfb.kill()
        self._xvfb.wait()

    def stop(self):
        self._put_back()
        for process in (self._wm, self._xvfb):
            end_process_group(process)
        self._wm = self._xvfb = None
        shutil.rmtree(self._dir, ignore_errors=True)

    def server_log(self):
        return self._read_log("xvfb.log")

    def env(self, **overrides):
        """An X session of its own: this display, and no Wayland display at all."""
        env = dict(os.environ)
        for name in ("SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "WAYLAND_SOCKET",
                     "SDL_VIDEO_X11_VISUALID"):
            env.pop(name, None)
        env.update(DISPLAY=self.name, XDG_RUNTIME_DIR=self.runtime)
        env.update(overrides)
        return env

    def x(self, argv, check=True, timeout=30):
        """Run an X client program on this display."""
        result = subprocess.run(argv, env=self.env(), capture_output=True, text=True,
                                timeout=timeout)
        if check and result.returncode != 0:
            raise AssertionError("%s failed (%d): %s" % (" ".join(argv), result.returncode,
                                                         result.stderr.strip()))
        return result

    def screen_size(self):
        out = self.x(["xdpyinfo"]).stdout
        match = re.search(r"dimensions:\s+(\d+)x(\d+) pixels", out)
        return int(match.group(1)), int(match.group(2))

    def output(self):
        """The name of Xvfb's one RandR output."""
        return re.search(r"^(\S+) connected", self.x(["xrandr"]).stdout, re.M).group(1)

    def add_mode(self, width, height, hz=None):
        """Offer a width x height mode on Xvfb's one RandR output; its name.
        Xvfb draws at no rate, but its clients read one from the mode's timings:
        hz refreshes a second when given, else those of a 25.175 MHz clock
        (59.94 Hz at 640 x 480)."""
        mode = "%dx%d_test" % (width, height) if hz is None else "%dx%d_%gHz" % (width, height, hz)
        total = (width + 160, height + 45)
        clock = "25.175" if hz is None else "%.6f" % (hz * total[0] * total[1] / 1e6)
        self.x(["xrandr", "--newmode", mode, clock, str(width), str(width + 16),
                str(width + 112), str(total[0]), str(height), str(height + 10),
                str(height + 12), str(total[1]), "-hsync", "-vsync"])
        self.x(["xrandr", "--addmode", self.output(), mode])
        return mode

    def set_mode(self, width, height):
        """Switch to a mode of that size: the server's own, or one add_mode offered."""
        modes = self.x(["xrandr"]).stdout
        mode = "%dx%d_test" % (width, height)
        if not re.search(r"^\s+%s\s" % re.escape(mode), modes, re.M):
            mode = "%dx%d" % (width, height)
        self.use_mode(mode)

    def use_mode(self, name):
        """Switch to the mode of that name."""
        self.x(["xrandr", "--output", self.output(), "--mode", name])

    def mode_rate(self):
        """The refresh rate of the mode in use, from its timings, as RandR says it."""
        out = self.x(["xrandr", "--verbose"]).stdout
        match = re.search(r"\*current\n.*\n\s+v:.*clock\s+([\d.]+)Hz", out)
        if not match:
            raise AssertionError("no refresh rate for the mode in use: " + out)
        return float(match.group(1))

    def screenshot(self, window="root", save_as=None):
        """An exact screenshot of a window (its client area) or of the whole screen."""
        fd, path = tempfile.mkstemp(suffix=".xwd", dir=self._dir)
        os.close(fd)
        which = ["-root"] if window == "root" else ["-id", str(window)]
        try:
            self.x(["xwd", "-silent"] + which + ["-out", path])
            with open(path, "rb") as f:
                image = XwdImage.parse(f.read())
            if save_as:
                save_png(path, save_as)
            return image
        finally:
            os.remove(path)

    def pointer_to(self, x, y):
        # Not --sync: it waits for motion, and there is none when the pointer is there already.
        self.x(["xdotool", "mousemove", str(x), str(y)])

        def there():
            out = self.x(["xdotool", "getmouselocation"]).stdout
            return re.match(r"x:(-?\d+) y:(-?\d+)", out).groups() == (str(x), str(y))

        wait_until(there, 10, "the pointer at (%d, %d)" % (x, y))

    def cursor_shown(self):
        out = self.x([tool("cursor_shown")]).stdout
        return out.startswith("shown")

    # Real key events from the X server, as from a keyboard.
    def key_down(self, key):
        self.x(["xdotool", "keydown", key])

    def key_up(self, key):
        self.x(["xdotool", "keyup", key])

    def tap(self, key):
        self.x(["xdotool", "key", key])


def save_png(xwd_path, name):
    """Keep a PNG for a human, when an artifacts folder is given."""
    folder = os.environ.get("BRELVO_E2E_ARTIFACTS")
    if not folder or not shutil.which("convert"):
        return None
    os.makedirs(folder, exist_ok=True)
    target = os.path.join(folder, name + ".png")
    subprocess.run(["convert", "xwd:" + xwd_path, "png:" + target], capture_output=True,
                   timeout=60)
    return target


# ---------------------------------------------------------------------------
# The program under test


# Root writes anywhere unless it gives up overriding permissions.
WITHOUT_OVERRIDE = ["setpriv", "--bounding-set", "-dac_override,-dac_read_search",
                    "--inh-caps", "-dac_override,-dac_read_search"]


def run_to_end(argv, env, timeout):
    """Runs a program to its end; its output is read from files, since Wine's own
    processes, started by the first program of a session, keep pipes open long
    after that program has ended."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        process = subprocess.Popen(argv, env=env, stdout=out, stderr=err,
                                   stdin=subprocess.DEVNULL)
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            raise AssertionError("%s still running after %d s" % (" ".join(argv), timeout))
        out.seek(0)
        err.seek(0)
        return subprocess.CompletedProcess(argv, process.returncode,
                                           out.read().decode("utf-8", "replace"),
                                           err.read().decode("utf-8", "replace"))


class Target:
    """How to start one build of the program on a display and find its window.

    What both builds share (the working directory holds brelvo.bmp and gets
    AppLog.txt; exit codes are the low 8 bits, so -1 shows as 255) lives here;
    the subclasses say how they differ.
    """

    name = None
    title = None
    window_search = []  # xdotool search terms that match the program's top-level window
    # How long a copy that finds another copy may take to give up: the Linux
    # program starts in milliseconds, a Wine process in a few hundred.
    gives_up_within = 1.0
    # Whether a screenshot of the root window shows this program's pixels.
    root_screenshots = True
    # Whether Alt+F4 reaches the program as a close request by itself; on X11
    # it is the window manager's binding, and evilwm has none.
    alt_f4_closes = False
    # Whether the window names its frame's boxes to the window manager (Wine does,
    # from the Windows window's styles); the Linux program leaves the frame to the
    # manager, within its fixed size.
    names_frame_boxes = False
    # Whether the tests can see the mouse cursor and the size limits the window
    # asks of its manager (X tools can; nothing can from outside a Wayland client).
    sees_cursor = True
    shows_size_limits = True
    # Whether geometry() counts device pixels (X) or the desktop's units (Wayland).
    geometry_in_device_pixels = True

    def require(self):
        """Raises unittest.SkipTest when this build is not there to test."""

    def command(self, args):
        raise NotImplementedError

    def env(self, display):
        return display.env()

    def attach(self, display):
        """Prepares a display for this target's runs; called before the first."""

    def desktop(self):
        """A display of the usual kind for this target, not started yet."""
        return Display(SCREEN_32, wm=True)

    def dense_desktop(self, test, dpi, size):
        """A started display of size (width, height) device pixels whose desktop
        runs at dpi (96 is 100 %), as this target's users set it; stopped when
        the test ends. On X: Xft.dpi in the X resources."""
        display = Display("%dx%dx24" % size, wm=True, resources="Xft.dpi: %d" % dpi)
        display.start()
        test.addCleanup(display.stop)
        return display

    def make_run(self, display, args, picture, files, parent=None):
        return Run(display, args, picture, files, target=self, parent=parent)

    @staticmethod
    def exit_status(code):
        """The status a shell sees for the program's exit code: the low 8 bits,
        whether main returns it or WinMain does (Wine passes those on)."""
        return code & 0xFF

    def cpu_pids(self, run):
        """The processes whose CPU counts as the program's own."""
        return [run.process.pid]

    def path_seen(self, path):
        """A file's path as the program names it, in its log."""
        return os.path.realpath(path)

    def never_ran(self, run):
        """True when the run ended before the program itself ran at all: a fault
        of the system under it, not of the program, and worth one more start."""
        return False

    def end_session(self, run):
        """What the program meets when the user's session ends: on Linux, SIGTERM
        from the session's manager."""
        run.process.send_signal(signal.SIGTERM)

    def buffers_sent(self, run):
        """What the program handed a compositor that stands between it and the
        screen, which may enlarge what it gets so that a screenshot cannot tell:
        ([(width, height) of each buffer its window showed], (width, height) in
        the desktop's units the last was shown at). None where a screenshot shows
        what the program drew."""
        return None

    # Whether refresh_given can measure what a full-screen window is drawn at.
    full_screen_rate_seen = True
    # Whether a screenshot may catch a frame half copied to the screen over the
    # one before: the program's own copy is one request the X server does whole.
    shows_frames_half_copied = False

    def fast_desktop(self, test, hz, full_screen_hz):
        """A started display whose desktop refreshes hz times a second, and whose
        640 x 480 mode (where there are modes) full_screen_hz times; stopped
        when the test ends. On X: RandR modes with those rates, the desktop's in
        use, on a 1280 x 1024 Xvfb."""
        display = Display("1280x1024x24", wm=True)
        display.start()
        test.addCleanup(display.stop)
        desktop = display.add_mode(1280, 1024, hz)
        display.add_mode(640, 480, full_screen_hz)  # before Wine starts, so that Wine lists it
        display.use_mode(desktop)
        return display

    def refresh_given(self, display):
        """How often the display refreshes while a program runs on it, as a
        context around the run: sample() once the program shows its frames,
        rate() after the context ends. On X: the RandR mode's rate."""
        return ModeRate(display)


class ModeRate:
    """The rate an X display gives: that of its RandR mode, read while the
    program runs (in full screen it may have switched the mode)."""

    def __init__(self, display):
        self.display = display
        self.hz = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        pass

    def sample(self):
        self.hz = self.display.mode_rate()

    def rate(self):
        return self.hz


class LinuxTarget(Target):
    name = "linux"
    title = "the Linux program"
    window_search = ["--name", "^brelvo$"]

    def require(self):
        brelvo_bin()

    def command(self, args):
        return emulator() + [brelvo_bin()] + list(args)

    @property
    def gives_up_within(self):
        # Under qemu the dynamic loader and some thirty libraries' set-up run
        # emulated before the program's first line: about 0.1 s on a quiet
        # machine, past a second on a busy one. As long as Wine's, then.
        return WineTarget.gives_up_within if emulator() else Target.gives_up_within


class WineTarget(Target):
    """brelvo.exe under Wine, in a test prefix of its own.

    One wineserver at a time, for one display: it is started when a display
    gets a Wine run and killed when that display stops or another display's
    run needs the prefix, so Wine's desktop process always talks to the display
    under test, and later runs on the same display start warm.
    """

    name = "wine"
    title = "brelvo.exe under Wine"
    window_search = ["--classname", r"^brelvo\.exe$"]  # Wine names the class after the exe
    gives_up_within = 5.0
    # Wine's windows may use other visuals than the root; xwd -root then mixes them.
    root_screenshots = False
    alt_f4_closes = True
    names_frame_boxes = True
    # Wine's X11 driver copies what a program drew into its window to the X
    # server in a request of its own, apart from the drawing (Wine 10 so often
    # that a screenshot may fall between the two halves of one frame).
    shows_frames_half_copied = True
    # Every Wine target runs on the tests' one prefix, so they share its server:
    # the display whose session it is, and the environment it was started with.
    _session = {"display": None, "env": None}

    def require(self):
        exe = os.environ.get("BRELVO_WIN_BIN")
        if not exe or not os.path.isfile(exe):
            raise unittest.SkipTest("brelvo.exe was not built (BRELVO_WIN_BIN=%r): the Windows "
                                    "program is not tested" % (exe or ""))
        if not shutil.which("wine") or not shutil.which("wineserver"):
            # A Windows build was made to be tested: no Wine is a fault, not a skip.
            raise AssertionError("brelvo.exe is built but Wine is not installed")
        _env_path("WINEPREFIX")

    def prefix(self, display=None):
        """The tests' shared prefix, or the display's own where it has one (a
        desktop of another density: see dense_desktop)."""
        return getattr(display, "wineprefix", None) or _env_path("WINEPREFIX")

    def wine_env(self, base, prefix=None):
        env = dict(base)
        env.update(WINEPREFIX=prefix or self.prefix(), WINEDEBUG="-all",
                   # No Mono or Gecko installer dialogs, no menu entries.
                   WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
        return env

    def env(self, display):
        return self.wine_env(display.env(), self.prefix(display))

    def dense_desktop(self, test, dpi, size):
        """Windows keeps its density in the prefix (LogPixels), so the display
        gets a copy of the shared prefix of the test's own, with that density,
        removed when the test ends; other tests may use the shared one meanwhile."""
        display = Display("%dx%dx24" % size, wm=True)
        display.start()
        self._make_prefix(display)
        copy = tempfile.mkdtemp(prefix="brelvo-wineprefix-")
        test.addCleanup(shutil.rmtree, copy, True)
        test.addCleanup(display.stop)  # first: its Wine session ends before the copy goes
        shutil.rmtree(copy)
        # The server's note of its own is the shared prefix's alone.
        shutil.copytree(self.prefix(), copy, symlinks=True,
                        ignore=shutil.ignore_patterns("wineserver"))
        display.wineprefix = copy
        env = self.env(display)
        for argv in (["wine", "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                      "/t", "REG_DWORD", "/d", str(dpi), "/f"], ["wineserver", "-w"]):
            result = run_to_end(argv, env, 120)
            if result.returncode != 0:
                raise AssertionError("setting the prefix's density: %s failed (%d): %s"
                                     % (" ".join(argv), result.returncode, result.stderr))
        return display

    def command(self, args):
        return ["wine", os.environ["BRELVO_WIN_BIN"]] + list(args)

    def path_seen(self, path):
        # Wine's drive Z: is the Unix root.
        return "Z:" + os.path.realpath(path).replace("/", "\\")

    def never_ran(self, run):
        # Wine ends a program with 1, silently, when the program's first call
        # into user32 cannot open its own X connection; it happened once in a
        # long CI run on a display that was up. brelvo itself never exits 1, and
        # its first act after the one-copy check is to create AppLog.txt.
        return (run.process.returncode == 1 and not run.stdout() and not run.stderr()
                and not os.path.exists(os.path.join(run.dir, "AppLog.txt")))

    def end_session(self, run):
        # WM_QUERYENDSESSION and WM_ENDSESSION to every window, as at log-off;
        # like Windows, Wine may end a program once its WM_ENDSESSION returns.
        result = run_to_end(["wineboot", "--end-session"], self.env(run.display), 60)
        if result.returncode != 0:
            raise AssertionError("wineboot --end-session: %s" % result.stderr)

    def helper(self, name):
        """A path to a cross-built helper program, for `wine`."""
        return os.path.join(_env_path("BRELVO_WIN_TOOLS_DIR"), name + ".exe")

    def wine(self, display, argv, timeout=60):
        """Runs a Windows program to its end on the display."""
        return run_to_end(["wine"] + argv, self.env(display), timeout)

    def attach(self, display):
        if self._session["display"] is display:
            return
        self.require()
        self._make_prefix(display)
        # One server per prefix: a session on another display ends first (its
        # display's next Wine run attaches it again).
        self._detach()
        env = self.env(display)
        # Persistent: it stays between runs, so a start costs ~0.25 s, not ~1.5 s.
        # A server still lingering after other programs is waited out first.
        # Wine's server opens files for its programs, so as root it would write
        # where they could not: it gives up overriding permissions, as they do.
        server = ["wineserver", "-p"]
        if os.geteuid() == 0:
            server = WITHOUT_OVERRIDE + server
        for argv in (["wineserver", "-w"], server):
            run_to_end(argv, env, 60)
        self._session.update(display=display, env=env)

        def detach():
            if self._session["display"] is display:
                self._detach()

        display.at_stop(detach)

    def _detach(self):
        if self._session["display"] is None:
            return
        env = self._session["env"]
        self._session.update(display=None, env=None)
        run_to_end(["wineserver", "-k"], env, 60)
        run_to_end(["wineserver", "-w"], env, 60)

    def _make_prefix(self, display):
        """Makes the prefix once and sets the focus option the tests need in it;
        a lock keeps two test processes from doing it at once."""
        prefix = self.prefix(display)
        os.makedirs(os.path.dirname(prefix.rstrip("/")) or ".", exist_ok=True)
        with open(prefix.rstrip("/") + ".lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            steps = []
            if not os.path.exists(os.path.join(prefix, "system.reg")):
                steps.append(["wineboot", "-i"])
            if not self._takes_focus_from_x(prefix):
                # Without this, focus given by xdotool never reaches a Wine window
                # and keys are lost; a user's click would do.
                steps.append(["wine", "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v",
                              "UseTakeFocus", "/d", "N", "/f"])
            if not steps:
                return
            env = self.env(display)
            for argv in steps + [["wineserver", "-w"]]:  # -w: the registry is written out
                result = run_to_end(argv, env, 300)
                if result.returncode != 0:
                    raise AssertionError("making the Wine prefix: %s failed (%d): %s"
                                         % (" ".join(argv), result.returncode, result.stderr))

    @staticmethod
    def _takes_focus_from_x(prefix):
        try:
            with open(os.path.join(prefix, "user.reg"), errors="replace") as f:
                return '"UseTakeFocus"="N"' in f.read()
        except OSError:
            return False


class WineWithFlushAtOnce(WineTarget):
    """brelvo.exe under Wine on a system whose desktop compositor says it is on
    but whose DwmFlush returns at once instead of waiting for the vertical blank,
    as Wine 10's does: the fault put in at the system's boundary, not in the
    program. A copy of brelvo.exe runs from a folder of its own beside the test
    dwmapi.dll (tools/dwmapi_flush_at_once.c), which Wine is told to prefer to
    its own. Not a target of every class: the pacing and hold cases name it
    (on_each_target's `also`), and it runs with the Wine ones."""

    name = "wine_flush_at_once"
    title = "brelvo.exe under Wine with a DwmFlush that returns at once"
    chosen_with = "wine"

    def __init__(self):
        self._folder = None

    def _dll(self):
        return os.path.join(_env_path("BRELVO_WIN_TOOLS_DIR"), "dwm_flush_at_once",
                            "dwmapi.dll")

    def require(self):
        super().require()
        if not os.path.isfile(self._dll()):
            raise AssertionError("brelvo.exe is built but the test dwmapi.dll is not: "
                                 + self._dll())

    def wine_env(self, base, prefix=None):
        env = super().wine_env(base, prefix)
        env["WINEDLLOVERRIDES"] += ";dwmapi=n,b"
        return env

    def make_run(self, display, args, picture, files, parent=None):
        return FlushAtOnceRun(display, args, picture, files, target=self, parent=parent)

    def command(self, args):
        if self._folder is None:
            folder = tempfile.mkdtemp(prefix="brelvo-flush-at-once-")
            atexit.register(shutil.rmtree, folder, True)
            for path in (os.environ["BRELVO_WIN_BIN"], self._dll()):
                shutil.copy(path, folder)
            self._folder = folder
        return ["wine", os.path.join(self._folder, "brelvo.exe")] + list(args)


LINUX = LinuxTarget()
WINE = WineTarget()
WINE_FLUSH_AT_ONCE = WineWithFlushAtOnce()
TARGETS = (LINUX, WINE)


def chosen_targets(extra=(WINE_FLUSH_AT_ONCE,)):
    """The targets BRELVO_E2E_TARGETS names, with those of `extra` that run
    beside one of them (chosen_with)."""
    names = os.environ.get("BRELVO_E2E_TARGETS", "linux,wine").split(",")
    return [target for target in TARGETS + tuple(extra)
            if (getattr(target, "chosen_with", None) or target.name) in names]


def on_each_target(cls=None, also=()):
    """Class decorator: one copy of a test class per program under test, named
    Class_linux and Class_wine, each with `target` set, and one for each target
    in `also` (@on_each_target(also=[WINE_FLUSH_AT_ONCE])). The undecorated class
    itself is left out of the run by load_tests."""
    if cls is None:
        return lambda later: on_each_target(later, also)
    module = sys.modules[cls.__module__]
    for target in TARGETS + tuple(also):
        name = "%s_%s" % (cls.__name__, target.name)
        variant = type(name, (cls,), {"target": target, "__module__": cls.__module__,
                                      "__qualname__": name})
        setattr(module, name, variant)
    cls._per_target_base = cls
    return cls


def load_tests(loader, tests, pattern):
    """For `from harness import load_tests` in each test module: keeps the
    per-target copies of the chosen targets and, when Linux is chosen, the
    classes that only concern the Linux program."""
    chosen = chosen_targets()
    kept = unittest.TestSuite()

    def walk(suite):
        for test in suite:
            if isinstance(test, unittest.TestSuite):
                walk(test)
                continue
            cls = type(test)
            if cls.__dict__.get("_per_target_base") is cls:
                continue  # the undecorated original
            target = getattr(cls, "target", LINUX)
            if target in chosen:
                kept.addTest(test)

    walk(tests)
    return kept


SKIPPED_ALL = 77  # ctest's SKIP_RETURN_CODE


def main():
    """unittest.main, except that when no chosen program is there to test the run
    says why and ends with 77, so that ctest shows it as skipped, not passed."""
    reasons = []
    for target in chosen_targets():
        try:
            target.require()
        except unittest.SkipTest as why:
            reasons.append(str(why))
            continue
        unittest.main()
    print("skipped: " + "; ".join(reasons or ["no program chosen"]))
    sys.exit(SKIPPED_ALL)


# ---------------------------------------------------------------------------
# One run of the program


class Run:
    """brelvo started in a fresh working directory on a display (or none). The
    directory is made inside `parent` when given (a small file system, say);
    its standard output and error are then kept elsewhere, out of its way."""

    def __init__(self, display, args=(), picture=SPINNER_PICTURE, files=None, env=None,
                 target=None, parent=None):
        self.display = display
        self.target = target or LINUX
        self.args = [str(a) for a in args]
        self.dir = tempfile.mkdtemp(prefix="brelvo-run-", dir=parent)
        self._outputs = self.dir if parent is None else tempfile.mkdtemp(prefix="brelvo-run-")
        if picture is not None:
            self._write("brelvo.bmp", picture.bmp() if isinstance(picture, Blocks) else picture)
        for name, content in (files or {}).items():
            self._write(name, content)
        if env is not None:
            self.env = env
        elif display is not None:
            self.env = self.target.env(display)
        else:
            raise ValueError("a run needs a display or an explicit environment")
        self.process = None
        self.window = None
        self._started_again = False
        self._out = open(os.path.join(self._outputs, "stdout.txt"), "wb")
        self._err = open(os.path.join(self._outputs, "stderr.txt"), "wb")

    def _write(self, name, content):
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(content)

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        self._popen()
        return self

    def command(self):
        return self.target.command(self.args)

    def _popen(self):
        self.process = subprocess.Popen(self.command(), cwd=self.dir, env=self.env,
                                        stdout=self._out, stderr=self._err,
                                        stdin=subprocess.DEVNULL)

    def _start_again_if_never_ran(self):
        """Starts the program once more, saying so, when its system never let it
        run; True when it did."""
        if self._started_again or not self.target.never_ran(self):
            return False
        print("\n[harness] %s ended with %d before running at all; starting it again"
              % (self.target.title, self.process.returncode), file=sys.stderr, flush=True)
        self._started_again = True
        self._popen()
        return True

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
            self.process.wait()
        self._out.close()
        self._err.close()
        if os.environ.get("BRELVO_E2E_KEEP"):
            return
        for folder in {self.dir, self._outputs}:
            shutil.rmtree(folder, ignore_errors=True)

    # --- what the program left behind

    def log_text(self):
        try:
            with open(os.path.join(self.dir, "AppLog.txt"), "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def log_lines(self):
        """The log's messages, without the time stamp and the nesting tabs."""
        lines = []
        for line in self.log_text().split("\r\n"):
            match = re.match(r"\d+:\t*(.*)$", line)
            if match:
                lines.append(match.group(1))
        return lines

    def stdout(self):
        if not self._out.closed:
            self._out.flush()
        with open(os.path.join(self._outputs, "stdout.txt"), "rb") as f:
            return f.read().decode("utf-8", "replace")

    def stderr(self):
        if not self._err.closed:
            self._err.flush()
        with open(os.path.join(self._outputs, "stderr.txt"), "rb") as f:
            return f.read().decode("utf-8", "replace")

    def describe(self):
        return "\n--- AppLog.txt ---\n%s\n--- stderr ---\n%s" % (self.log_text(), self.stderr())

    # --- waiting

    def _ended_early(self):
        if self.process.poll() is not None and not self._start_again_if_never_ran():
            raise AssertionError("brelvo ended with %d before expected%s"
                                 % (self.process.returncode, self.describe()))

    def wait_for_window(self, timeout=30):
        """The id of this run's visible top-level window."""
        def find():
            self._ended_early()
            search = ["xdotool", "search", "--all", "--onlyvisible"] + self.target.window_search
            found = self.display.x(search, check=False).stdout.split()
            if len(found) > 1:  # another program's window too: ours carries our pid
                found = self.display.x(search + ["--pid", str(self.process.pid)],
                                       check=False).stdout.split()
            return found[0] if len(found) == 1 else None

        self.window = wait_until(find, timeout, "a visible window of " + self.target.title, 0.1)
        return self.window

    def wait_for_log_line(self, pattern, timeout=30):
        return wait_for_line(self.log_lines, pattern, timeout)

    def wait_for_exit(self, timeout=30):
        try:
            self.process.wait(timeout)
            if self._start_again_if_never_ran():
                self.process.wait(timeout)
            return self.process.returncode
        except subprocess.TimeoutExpired:
            raise AssertionError("brelvo still running after %.0f s%s"
                                 % (timeout, self.describe())) from None

    def wait_for_shot(self, accept, what, timeout=30, root=False):
        """Screenshots (of the window, or of the whole screen) until accept(shot)."""
        last = []

        def take():
            self._ended_early()
            shot = self.display.screenshot() if root else self.screenshot()
            last[:] = [shot]
            return shot if accept(shot) else None
        try:
            return wait_until(take, timeout, what, 0.1)
        except AssertionError as error:
            if last:
                common = last[0].histogram().most_common(4)
                raise AssertionError("%s; the last screenshot's commonest values: %s%s" % (
                    error, ", ".join("0x%X x %d" % kv for kv in common), self.describe())) from None
            raise

    def wait_for_colour_at(self, x, y, rgb, timeout=30):
        """Wait until the window's pixel (x, y) has the screen's value for rgb."""
        return self.wait_for_shot(lambda shot: shot.pixel(x, y) == shot.pack(rgb),
                                  "colour %r at (%d, %d)" % (rgb, x, y), timeout)

    # --- acting

    def focus(self):
        self.display.x(["xdotool", "windowfocus", "--sync", self.window], timeout=30)

    def hold_key(self, key, seconds=0.25):
        """A real key press held long enough to span several passes of the loop."""
        self.focus()
        self.display.key_down(key)
        try:
            time.sleep(seconds)
        finally:
            self.display.key_up(key)

    def close_window(self):
        self.display.x([tool("send_close"), self.window])

    def screenshot(self, save_as=None):
        return self.display.screenshot(self.window, save_as)

    def geometry(self):
        """(x, y, width, height) of the window's client area on the screen."""
        out = self.display.x(["xwininfo", "-id", self.window]).stdout
        values = {}
        for key, label in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"),
                           ("w", "Width"), ("h", "Height")):
            values[key] = int(re.search(r"^\s*" + label + r":\s+(-?\d+)", out, re.M).group(1))
        return values["x"], values["y"], values["w"], values["h"]

    def size_limits(self):
        """The (minimum, maximum) client sizes the window asks its manager for."""
        out = self.display.x(["xprop", "-id", self.window, "WM_NORMAL_HINTS"]).stdout
        limits = []
        for which in ("minimum", "maximum"):
            match = re.search(r"program specified %s size: (\d+) by (\d+)" % which, out)
            limits.append((int(match.group(1)), int(match.group(2))) if match else None)
        return tuple(limits)

    def frame_hints(self):
        """(functions, decorations) the window asks of the window manager through
        _MOTIF_WM_HINTS, or None where it leaves either to the manager."""
        out = self.display.x(["xprop", "-id", self.window, "_MOTIF_WM_HINTS"]).stdout
        values = [int(v, 16) for v in re.findall(r"0x[0-9a-fA-F]+", out)]
        if len(values) < 3 or values[0] & 3 != 3:
            return None
        return values[1], values[2]

    def title(self):
        out = self.display.x(["xprop", "-id", self.window, "_NET_WM_NAME", "WM_NAME"]).stdout
        return re.findall(r'= "(.*)"', out)


class FlushAtOnceRun(Run):
    """A run that shows the fault in force once its window is up: the program
    says it paces by DwmFlush, which Wine's own dwmapi never lets it (composition
    off), so the test DLL was the one loaded."""

    def wait_for_window(self, timeout=30):
        window = super().wait_for_window(timeout)
        try:
            self.wait_for_log_line(r"^pacing: the desktop compositor's vertical blank", 10)
        except AssertionError:
            raise AssertionError("the program never paced by DwmFlush: the test dwmapi.dll "
                                 "was not loaded%s" % self.describe()) from None
        return window


# ---------------------------------------------------------------------------
# Reading motion from screenshots


def direction_of(image, value, centre=CENTRE):
    """Angle in degrees, screen coordinates (y down), from the centre to the
    centroid of the pixels equal to value; None when there are too few."""
    found = image.centroid(value)
    if not found or found[2] < 20:
        return None
    x, y, _ = found
    if math.hypot(x - centre[0], y - centre[1]) < 3:
        return None
    return math.degrees(math.atan2(y - centre[1], x - centre[0]))


def turning(run, value, enough=25.0, timeout=30, centre=CENTRE):
    """Follow the arm over successive screenshots until it has turned `enough`
    degrees in total; +1 for clockwise on screen, -1 for anticlockwise.

    Shots come far closer together than half a turn, so each step's wrap to
    (-180, 180] is unambiguous whatever the frame rate.
    """
    total = 0.0
    previous = None
    deadline = time.monotonic() + timeout
    while abs(total) < enough:
        if time.monotonic() > deadline:
            raise AssertionError("turned only %.1f degrees in %.0f s" % (total, timeout))
        angle = direction_of(run.screenshot(), value, centre)
        if angle is None:
            raise AssertionError("the arm is not visible")
        if previous is not None:
            step = (angle - previous + 180.0) % 360.0 - 180.0
            total += step
        previous = angle
    return 1 if total > 0 else -1


PRESENTED = r"presented (\d+) frames in (\d+) ms"


class RunTestCase(unittest.TestCase):
    """Starting brelvo and ending it with Escape, for tests on any display.
    `target` is the program under test (see on_each_target)."""

    target = LINUX

    @classmethod
    def setUpClass(cls):
        cls.target.require()

    def new_run(self, args=(), picture=SPINNER_PICTURE, files=None, display=None, parent=None):
        """A run of the target, not started yet, stopped when the test ends;
        its working directory inside `parent` when given."""
        display = display or self.display
        self.target.attach(display)
        run = self.target.make_run(display, args, picture, files, parent)
        self.addCleanup(run.stop)
        return run

    def exit_code_with_key_held(self, run, key="Escape"):
        """Starts run with the key already held down, as a user would, and returns
        its exit code; the key goes up again whatever happens."""
        run.display.key_down(key)
        try:
            run.start()
            return run.wait_for_exit()
        finally:
            run.display.key_up(key)

    def only_on(self, *names, why):
        """Skips the test for the other targets, saying why."""
        if self.target.name not in names:
            self.skipTest(why)

    def start_run(self, args=(), picture=SPINNER_PICTURE, files=None, prepare=None,
                  display=None):
        """brelvo started with its window up; prepare(folder) runs before the start."""
        run = self.new_run(args, picture, files, display)
        if prepare:
            prepare(run.dir)
        run.start()
        run.wait_for_window()
        return run

    def end_with_escape(self, run):
        """Holds Escape, expects exit code 0, and returns the frames presented."""
        run.hold_key("Escape")
        self.assertEqual(run.wait_for_exit(), 0, run.describe())
        return int(run.wait_for_log_line(PRESENTED, timeout=5).group(1))


class DesktopTestCase(RunTestCase):
    """One 32-bit display with evilwm (or the target's own kind of desktop)
    shared by a class's tests."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.display = cls.target.desktop()
        cls.display.start()

    @classmethod
    def tearDownClass(cls):
        cls.display.stop()


class OtherProgram:
    """A window of another program (xmessage) at an X geometry, to take the focus
    from brelvo or to cover it, in one background colour when given one (r, g, b).
    Killed when the test ends."""

    def __init__(self, test, display, geometry="+0+0", title="other", background=None):
        self.display = display
        colour = ["-bg", "#%02x%02x%02x" % background] if background else []
        self.process = subprocess.Popen(
            ["xmessage", "-geometry", geometry, "-title", title] + colour + ["another program"],
            env=display.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        test.addCleanup(self.stop)

        def mapped():
            found = display.x(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title],
                              check=False).stdout.split()
            return found[0] if found else None

        self.window = wait_until(mapped, 30, "the other program's window")

    def focus(self):
        self.display.x(["xdotool", "windowfocus", "--sync", self.window])

    def activate(self):
        self.display.x(["xdotool", "windowactivate", "--sync", self.window])

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


# The Wayland targets live in modules of their own, which build on this one.
from target_wayland import WAYLAND  # noqa: E402
from target_gnome import GNOME  # noqa: E402
from target_kde import KDE  # noqa: E402

TARGETS = TARGETS + (WAYLAND, GNOME, KDE)
