"""The web page in a real browser for end-to-end tests: Debian's Chromium,
headless, driven over its debugging protocol (Debian's python3-websocket).

Holds the browser (one profile, started once per test class), a web server on
127.0.0.1 for one run's folder (the built page, with that run's brelvo.bmp
beside it; each server is its own origin, so runs do not share a one-copy lock),
pages (tabs) with real key presses and clicks sent through the browser's input
pipeline, exact screenshots (PNG, decoded here) and the program's log as the
page mirrors it to the console.

The built page comes from BRELVO_WEB_DIR (CMake sets it from BRELVO_WEB_BUILD);
without it the tests are skipped, visibly. BRELVO_CHROMIUM names the browser
(default: chromium).

In short: `with Browser() as browser:` then `run = WebRun(browser, args, picture)`,
`page = run.open()`, `page.wait_for_log_line("first present")`,
`page.hold_key("ArrowUp")`, `page.screenshot()`, `page.wait_for_exit()`.
"""

import base64
import functools
import http.server
import json
import math
import os
import queue
import re
import shutil
import struct
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.request
import zlib

import harness as h

# Chromium's viewport for every page: room for the 640 x 480 canvas and the text
# under it, and a whole-number full-screen factor of 1 (1024 x 768).
VIEWPORT = (1024, 768)

# KeyboardEvent.code -> (key, Windows virtual key code), for the keys the tests press.
KEYS = {
    "Escape": ("Escape", 27),
    "ArrowUp": ("ArrowUp", 38),
    "ArrowDown": ("ArrowDown", 40),
    "ArrowLeft": ("ArrowLeft", 37),
    "ArrowRight": ("ArrowRight", 39),
    "Numpad8": ("8", 104),  # the keypad with NumLock on
    "Numpad2": ("2", 98),
    "KeyA": ("a", 65),
}
# The keypad's arrows with NumLock off: the same physical keys, arrow key values.
KEYPAD_ARROWS = {"Numpad8": ("ArrowUp", 38), "Numpad2": ("ArrowDown", 40)}


def web_dir():
    folder = os.environ.get("BRELVO_WEB_DIR")
    if not folder or not os.path.isfile(os.path.join(folder, "brelvo.wasm")):
        raise unittest.SkipTest("the web page was not built (BRELVO_WEB_DIR=%r): the page is not "
                                "tested" % (folder or ""))
    return folder


def chromium():
    name = os.environ.get("BRELVO_CHROMIUM", "chromium")
    path = shutil.which(name)
    if not path:
        raise unittest.SkipTest("no browser %r to test the page in" % name)
    return path


# ---------------------------------------------------------------------------
# Screenshots


class RgbImage:
    """A PNG screenshot decoded exactly: (r, g, b) per pixel, row by row."""

    def __init__(self, width, height, pixels):
        self.width = width
        self.height = height
        self.pixels = pixels  # list of (r, g, b)

    @classmethod
    def from_png(cls, data):
        if data[:8] != b"\x89PNG\r\n\x1a\n":
            raise ValueError("not a PNG")
        at, idat, header = 8, b"", None
        while at < len(data):
            length, kind = struct.unpack(">I4s", data[at:at + 8])
            body = data[at + 8:at + 8 + length]
            if kind == b"IHDR":
                header = struct.unpack(">IIBBBBB", body)
            elif kind == b"IDAT":
                idat += body
            at += 12 + length
        width, height, depth, colour, _, _, interlace = header
        if depth != 8 or colour not in (2, 6) or interlace:
            raise ValueError("unexpected PNG: depth %d, colour type %d" % (depth, colour))
        channels = 3 if colour == 2 else 4
        raw = zlib.decompress(idat)
        stride = width * channels
        rows = []
        previous = bytearray(stride)
        at = 0
        for _ in range(height):
            kind = raw[at]
            row = bytearray(raw[at + 1:at + 1 + stride])
            at += 1 + stride
            _unfilter(kind, row, previous, channels)
            rows.append(row)
            previous = row
        pixels = []
        for row in rows:
            pixels.extend(zip(row[0::channels], row[1::channels], row[2::channels]))
        return cls(width, height, pixels)

    def rgb(self, x, y):
        return self.pixels[y * self.width + x]

    def crop(self, x, y, width, height):
        pixels = []
        for row in range(y, y + height):
            start = row * self.width + x
            pixels.extend(self.pixels[start:start + width])
        return RgbImage(width, height, pixels)

    def pack(self, rgb):
        """The value count looks for: the colour itself, as an XwdImage packs it."""
        return tuple(rgb)

    def count(self, rgb):
        return self.pixels.count(tuple(rgb))

    bounding_box = h.XwdImage.bounding_box  # the same search, over (r, g, b) values

    def histogram(self):
        counts = {}
        for p in self.pixels:
            counts[p] = counts.get(p, 0) + 1
        return counts

    def centroid(self, rgb):
        rgb = tuple(rgb)
        sum_x = sum_y = n = 0
        for i, p in enumerate(self.pixels):
            if p == rgb:
                sum_x += i % self.width
                sum_y += i // self.width
                n += 1
        return (sum_x / n, sum_y / n, n) if n else None


def _unfilter(kind, row, previous, bpp):
    if kind == 0:
        return
    for i in range(len(row)):
        left = row[i - bpp] if i >= bpp else 0
        up = previous[i]
        if kind == 1:
            row[i] = (row[i] + left) & 0xFF
        elif kind == 2:
            row[i] = (row[i] + up) & 0xFF
        elif kind == 3:
            row[i] = (row[i] + ((left + up) >> 1)) & 0xFF
        elif kind == 4:
            corner = previous[i - bpp] if i >= bpp else 0
            p = left + up - corner
            pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
            pred = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
            row[i] = (row[i] + pred) & 0xFF
        else:
            raise ValueError("bad PNG filter %d" % kind)


def direction_of(image, rgb, centre=h.CENTRE):
    """Angle in degrees (y down) from the centre to the centroid of the colour."""
    found = image.centroid(rgb)
    if not found or found[2] < 20:
        return None
    x, y, _ = found
    if math.hypot(x - centre[0], y - centre[1]) < 3:
        return None
    return math.degrees(math.atan2(y - centre[1], x - centre[0]))


# ---------------------------------------------------------------------------
# The browser


class Browser:
    """Headless Chromium with a profile of its own, spoken to over one
    websocket with flat sessions, one per page."""

    def __init__(self):
        self.process = None
        self._dir = None
        self._socket = None
        self._ids = 0
        self._lock = threading.Lock()
        self._replies = {}
        self._events = {}  # session id -> queue of (method, params)
        self._reader = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        import websocket  # Debian's python3-websocket
        self._dir = tempfile.mkdtemp(prefix="brelvo-chromium-")
        argv = [chromium(), "--headless=new", "--remote-debugging-port=0",
                "--user-data-dir=" + os.path.join(self._dir, "profile"), "--no-first-run",
                "--no-default-browser-check", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--mute-audio",
                "--disable-features=Translate,MediaRouter,OptimizationHints",
                "about:blank"]
        if os.geteuid() == 0:
            argv.insert(1, "--no-sandbox")
        self._log = open(os.path.join(self._dir, "chromium.log"), "wb")
        self.process = subprocess.Popen(argv, stdout=self._log, stderr=self._log,
                                        stdin=subprocess.DEVNULL, start_new_session=True)
        port_file = os.path.join(self._dir, "profile", "DevToolsActivePort")

        def port():
            if self.process.poll() is not None:
                raise AssertionError("chromium ended at start: " + self.browser_log())
            try:
                with open(port_file) as f:
                    lines = f.read().split("\n")
                return lines[1] and int(lines[0]) if len(lines) > 1 else None
            except (OSError, ValueError):
                return None

        number = h.wait_until(port, 60, "chromium's debugging port")
        with urllib.request.urlopen("http://127.0.0.1:%d/json/version" % number, timeout=30) as r:
            url = json.load(r)["webSocketDebuggerUrl"]
        self._socket = websocket.create_connection(url, timeout=None, suppress_origin=True)
        self._browser_events = self.listen(None)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self._downloads = os.path.join(self._dir, "downloads")
        os.makedirs(self._downloads)
        self.call("Browser.setDownloadBehavior", {"behavior": "allowAndName",
                                                  "downloadPath": self._downloads,
                                                  "eventsEnabled": True})

    def stop(self):
        if self._socket is not None:
            try:
                self.call("Browser.close", timeout=10)
            except Exception:
                pass
            self._socket.close()
            self._socket = None
        if self.process:
            # Closed, it ends by itself; whatever of its helpers is left goes too.
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                pass
            h.end_process_group(self.process, grace=5)
            self.process = None
        if self._dir:
            self._log.close()
            shutil.rmtree(self._dir, ignore_errors=True)

    def browser_log(self):
        try:
            with open(os.path.join(self._dir, "chromium.log"), errors="replace") as f:
                return f.read()[-3000:]
        except OSError:
            return ""

    def _read(self):
        while True:
            try:
                message = json.loads(self._socket.recv())
            except Exception:
                return
            if "id" in message:
                with self._lock:
                    waiter = self._replies.get(message["id"])
                if waiter is not None:
                    waiter.put(message)
            else:
                session = message.get("sessionId")
                with self._lock:
                    events = self._events.get(session)
                if events is not None:
                    events.put((message["method"], message.get("params", {})))

    def call(self, method, params=None, session=None, timeout=60):
        with self._lock:
            self._ids += 1
            number = self._ids
            waiter = self._replies[number] = queue.Queue()
        message = {"id": number, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        self._socket.send(json.dumps(message))
        try:
            reply = waiter.get(timeout=timeout)
        except queue.Empty:
            raise AssertionError("chromium did not answer %s within %d s" % (method, timeout))
        finally:
            with self._lock:
                del self._replies[number]
        if "error" in reply:
            raise AssertionError("%s failed: %s" % (method, reply["error"]))
        return reply.get("result", {})

    def listen(self, session):
        events = queue.Queue()
        with self._lock:
            self._events[session] = events
        return events

    def download(self, action, timeout=30):
        """Runs action(), which starts a download; returns the name the page
        suggested and the bytes the browser saved."""
        while not self._browser_events.empty():
            self._browser_events.get_nowait()
        action()
        name = None
        deadline = time.monotonic() + timeout
        while True:
            try:
                method, params = self._browser_events.get(
                    timeout=max(0.1, deadline - time.monotonic()))
            except queue.Empty:
                raise AssertionError("no download finished within %d s" % timeout)
            if method == "Browser.downloadWillBegin":
                name = params["suggestedFilename"]
            elif method == "Browser.downloadProgress" and params["state"] == "completed":
                with open(os.path.join(self._downloads, params["guid"]), "rb") as f:
                    return name, f.read()
            elif method == "Browser.downloadProgress" and params["state"] == "canceled":
                raise AssertionError("the download was cancelled")

    def open_page(self, url, device_scale=1):
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})
        page = Page(self, target, session["sessionId"], device_scale)
        page.navigate(url)
        return page


class Page:
    """One tab: its console, its input, its screenshots."""

    def __init__(self, browser, target, session, device_scale=1):
        self.browser = browser
        self.target = target
        self.session = session
        self.events = browser.listen(session)
        self.console = []  # (level, text)
        self.faults = []  # uncaught exceptions and the browser's own error entries
        self.closed = False
        for domain in ("Runtime", "Page", "Log"):
            self.call(domain + ".enable")
        self.set_device_scale(device_scale)
        # A headless page has no window to be focused in; this gives it the
        # focus a page in the front window of a desktop browser has.
        self.call("Emulation.setFocusEmulationEnabled", {"enabled": True})

    def call(self, method, params=None, timeout=60):
        return self.browser.call(method, params, self.session, timeout)

    def set_device_scale(self, ratio):
        """Device pixels per CSS pixel (devicePixelRatio), as on a display of
        that density; the viewport keeps its size in CSS pixels."""
        width, height = VIEWPORT
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": ratio, "mobile": False})

    def navigate(self, url):
        self.call("Page.navigate", {"url": url})

    def take_events(self):
        while True:
            try:
                method, params = self.events.get_nowait()
            except queue.Empty:
                return
            if method == "Runtime.consoleAPICalled":
                text = " ".join(str(a.get("value", a.get("description", "")))
                                for a in params.get("args", []))
                self.console.append((params.get("type"), text))
            elif method == "Runtime.exceptionThrown":
                details = params.get("exceptionDetails", {})
                thrown = details.get("exception", {}).get("description", "")
                self.faults.append("uncaught: %s %s" % (details.get("text", ""), thrown))
            elif method == "Log.entryAdded" and params["entry"].get("level") == "error":
                entry = params["entry"]
                # The page asks for both pictures beside it, either of which may
                # be missing; the browser logs a missing one as a failed load,
                # as for any page asking for an optional file.
                if (entry.get("source") == "network" and "404" in entry.get("text", "")
                        and re.search(r"/brelvo(_a)?\.bmp$", entry.get("url", ""))):
                    continue
                self.faults.append("%s: %s %s" % (entry.get("source"), entry.get("text"),
                                                  entry.get("url", "")))

    def evaluate(self, expression, timeout=60):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True}, timeout)
        if "exceptionDetails" in result:
            raise AssertionError("%s threw: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def close(self):
        if not self.closed:
            self.closed = True
            try:
                self.browser.call("Target.closeTarget", {"targetId": self.target}, timeout=10)
            except AssertionError:
                pass

    # --- what the program says

    def log_lines(self):
        """The log's messages as mirrored to the console, without time and tabs."""
        self.take_events()
        lines = []
        for level, text in self.console:
            match = re.match(r"AppLog\.txt: \d+:\t*(.*)$", text, re.S)
            if level == "log" and match:
                lines.append(match.group(1))
        return lines

    def errors(self):
        """What the program wrote on standard error (console.error)."""
        self.take_events()
        return [text for level, text in self.console if level == "error"]

    def exit_code(self):
        return self.evaluate("window.brelvo ? window.brelvo.exitCode : null")

    def console_faults(self):
        """Uncaught exceptions and the browser's error entries so far, which a
        web developer reads as the page's faults. The program's own lines on
        standard error (console.error) are errors() and not among them. A round
        trip first, so that what the page did before it is in."""
        self.evaluate("0")
        self.take_events()
        return list(self.faults)

    def describe(self):
        self.take_events()
        try:
            status = self.evaluate("document.getElementById('status').textContent", timeout=10)
        except AssertionError as error:
            status = str(error)
        return "\n--- page ---\n%s\n--- console ---\n%s%s" % (
            status, "\n".join("%s: %s" % c for c in self.console[-60:]),
            "".join("\n" + fault for fault in self.faults))

    # --- waiting

    def wait_for_log_line(self, pattern, timeout=30):
        try:
            return h.wait_for_line(self.log_lines, pattern, timeout)
        except AssertionError as error:
            raise AssertionError(str(error) + self.describe()) from None

    def wait_for_exit(self, timeout=30):
        try:
            return h.wait_until(lambda: self.exit_code() is not None and (self.exit_code(),),
                                timeout, "the program to end", 0.1)[0]
        except AssertionError as error:
            raise AssertionError(str(error) + self.describe()) from None

    def wait_for_shot(self, accept, what, timeout=30):
        last = []

        def take():
            shot = self.screenshot()
            last[:] = [shot]
            return shot if accept(shot) else None
        try:
            return h.wait_until(take, timeout, what, 0.1)
        except AssertionError as error:
            common = sorted(last[0].histogram().items(), key=lambda kv: -kv[1])[:4] if last else []
            raise AssertionError("%s; the last screenshot's commonest colours: %s%s" % (
                error, common, self.describe())) from None

    def wait_for_colour_at(self, x, y, rgb, timeout=30):
        return self.wait_for_shot(lambda shot: shot.rgb(x, y) == tuple(rgb),
                                  "colour %r at (%d, %d)" % (tuple(rgb), x, y), timeout)

    # --- seeing

    def canvas_box(self):
        box = self.evaluate("(() => { const r = document.getElementById('canvas')"
                            ".getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })()")
        return tuple(int(round(v)) for v in box)

    def screenshot(self, whole=False, save_as=None, around_canvas=False):
        """The canvas as shown (or the whole viewport, or the canvas with a
        little of the page around it), pixel for pixel: device pixels."""
        params = {"format": "png", "captureBeyondViewport": False}
        if around_canvas:
            # In CSS pixels, on whole device pixels: a clip between two would be
            # resampled.
            ratio, x, y, width, height = self.evaluate(
                "(() => { const r = document.getElementById('canvas').getBoundingClientRect();"
                " return [devicePixelRatio, r.left, r.top, r.width, r.height]; })()")
            x0, y0 = math.floor(x * ratio) - 3, math.floor(y * ratio) - 3
            x1, y1 = math.ceil((x + width) * ratio) + 3, math.ceil((y + height) * ratio) + 3
            params["clip"] = {"x": x0 / ratio, "y": y0 / ratio, "width": (x1 - x0) / ratio,
                              "height": (y1 - y0) / ratio, "scale": 1}
        elif not whole:
            x, y, width, height = self.canvas_box()
            params["clip"] = {"x": x, "y": y, "width": width, "height": height, "scale": 1}
        data = base64.b64decode(self.call("Page.captureScreenshot", params)["data"])
        if save_as:
            folder = os.environ.get("BRELVO_E2E_ARTIFACTS")
            if folder:
                os.makedirs(folder, exist_ok=True)
                with open(os.path.join(folder, save_as + ".png"), "wb") as f:
                    f.write(data)
        return RgbImage.from_png(data)

    # --- acting

    def to_background(self):
        """Another tab comes to the front; this one is hidden and loses the
        focus, as a background tab of a desktop browser."""
        self.other = self.browser.open_page("about:blank")
        self.browser.call("Target.activateTarget", {"targetId": self.other.target})
        self.call("Emulation.setFocusEmulationEnabled", {"enabled": False})

    def to_front(self):
        self.call("Emulation.setFocusEmulationEnabled", {"enabled": True})
        self.browser.call("Target.activateTarget", {"targetId": self.target})
        self.other.close()

    def key(self, kind, code, numlock=True):
        key, virtual = (KEYPAD_ARROWS.get(code) if not numlock and code in KEYPAD_ARROWS
                        else KEYS[code])
        location = 3 if code.startswith("Numpad") else 0
        self.call("Input.dispatchKeyEvent", {
            "type": kind, "code": code, "key": key, "windowsVirtualKeyCode": virtual,
            "nativeVirtualKeyCode": virtual, "location": location})

    def hold_key(self, code, seconds=0.25, numlock=True):
        """A key held long enough to span several frames."""
        self.key("rawKeyDown", code, numlock)
        try:
            time.sleep(seconds)
        finally:
            self.key("keyUp", code, numlock)

    def click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y,
                                                   "button": "left", "clickCount": 1})


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".js": "text/javascript"})

    def log_message(self, *args):
        pass


class WebRun:
    """The page with one run's files beside it, served on 127.0.0.1 from a
    folder of its own, so that it is an origin of its own."""

    def __init__(self, browser, args=(), picture=h.SPINNER_PICTURE, files=None):
        self.browser = browser
        self.args = [str(a) for a in args]
        self.dir = tempfile.mkdtemp(prefix="brelvo-web-")
        source = web_dir()
        for name in ("index.html", "page.js", "brelvo.js", "brelvo.wasm"):
            shutil.copy(os.path.join(source, name), self.dir)
        if picture is not None:
            self._write("brelvo.bmp", picture.bmp() if isinstance(picture, h.Blocks) else picture)
        for name, content in (files or {}).items():
            self._write(name, content)
        handler = functools.partial(_QuietHandler, directory=self.dir)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self._thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self._thread.start()
        self.pages = []

    def _write(self, name, content):
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(content)

    def url(self):
        query = "?" + "+".join(self.args) if self.args else ""
        return "http://127.0.0.1:%d/%s" % (self.server.server_address[1], query)

    def open(self, device_scale=1):
        page = self.browser.open_page(self.url(), device_scale)
        self.pages.append(page)
        return page

    def stop(self):
        for page in self.pages:
            page.close()
        self.server.shutdown()
        self.server.server_close()
        shutil.rmtree(self.dir, ignore_errors=True)
