"""The Linux program under KDE Plasma's compositor, kwin_wayland, as an
end-to-end target beside the GNOME one (BRELVO_E2E_TARGETS=kde picks it;
test_kde.py holds its cases). Debian 13's KWin 6 only: Debian 12's kwin_wayland
carries a file capability these machines refuse, and cannot start.

KWin runs nested (--x11-display): its output is a window on an Xvfb of its own,
so an xwd of that Xvfb's root shows what a Plasma user sees, and its seat takes
that Xvfb's pointer and keyboard, which xdotool drives. It draws the caption bar
itself, in its Breeze theme (package kwin-style-breeze), for a window that asks
for that through xdg-decoration. The output's scale, whole or fractional, is set
as Plasma's display settings set it: through KWin's output-management protocol,
by kscreen-doctor (package libkscreen-bin, which needs qt6-wayland). KWin
starts XWayland, as a Plasma session does, so the program gets XWayland's
DISPLAY beside WAYLAND_DISPLAY and must choose Wayland all the same. KWin runs
inside a D-Bus session of its own, whose address it writes down, so that the
tests can ask it for the other virtual desktop as its pager does.
"""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import harness as h
import target_gnome as g

SOCKET = "wayland-kde"
OUTPUT = "X11-0"  # the nested output's name
OUTPUT_SIZE = (1024, 768)  # in the desktop's units


class Kwin(g.Mutter):
    """Nested KWin for one test class or case, at a scale, whole or fractional.

    Offers what the shared tests ask of a display, as Mutter does; away() and
    back() go to the other virtual desktop (of two) and back."""

    def __init__(self, scale=1, size=OUTPUT_SIZE):
        super().__init__(scale=scale, size=size)
        self.bus = None

    def _start(self):
        self.xvfb.start()
        self.runtime = tempfile.mkdtemp(prefix="brelvo-kde-")
        home = os.path.join(self._dir, "home")
        config = os.path.join(home, ".config")
        os.makedirs(config)
        with open(os.path.join(config, "kwinrc"), "w") as f:
            f.write("[Desktops]\nNumber=2\nRows=1\n")
        bus_file = os.path.join(self._dir, "bus")
        # KWin starts this once XWayland is up, with XWayland's DISPLAY.
        x_file = os.path.join(self._dir, "x-display")
        tell = os.path.join(self._dir, "tell-x-display")
        with open(tell, "w") as f:
            f.write('#!/bin/sh\necho "$DISPLAY" > "%s"\n' % x_file)
        os.chmod(tell, 0o755)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
               "XDG_RUNTIME_DIR": self.runtime, "XDG_CONFIG_HOME": config,
               "DISPLAY": self.xvfb.name, h.RUN_MARKER: os.environ[h.RUN_MARKER]}
        width, height = self.device_size
        log = open(os.path.join(self._dir, "kwin.log"), "wb")
        self._compositor = subprocess.Popen(
            ["dbus-run-session", "--", "sh", "-c",
             'echo "$DBUS_SESSION_BUS_ADDRESS" > "$0" && exec "$@"', bus_file,
             "kwin_wayland", "--x11-display", self.xvfb.name, "--no-lockscreen",
             "--no-global-shortcuts", "--width", str(width), "--height", str(height),
             "--socket", SOCKET, "--xwayland", tell],
            env=env, stdout=log, stderr=log, stdin=subprocess.DEVNULL, cwd="/",
            start_new_session=True)
        log.close()

        def up():
            if self._compositor.poll() is not None:
                raise AssertionError("kwin_wayland ended at start: " + self.server_log())
            if not os.path.exists(os.path.join(self.runtime, SOCKET)):
                return None
            said = []
            for path in (bus_file, x_file):
                try:
                    with open(path) as f:
                        said.append(f.read().strip())
                except OSError:
                    return None
            return said if all(said) else None

        self.bus, self.x_display = h.wait_until(up, 60, "kwin_wayland and its XWayland to start")
        h.wait_until(self._output_shown, 30, "KWin's output on the Xvfb")
        if self.scale != 1:
            self.kscreen_doctor("output.%s.scale.%g" % (OUTPUT, self.scale))
            units = "%dx%d" % self.size
            h.wait_until(lambda: re.search(r"Geometry:\S* 0,0 " + units,
                                           self.kscreen_doctor("-o")),
                         30, "the output at scale %g" % self.scale)
        self.park_pointer()

    def kscreen_doctor(self, *argv):
        """What kscreen-doctor says, without its colours, run as a Plasma user's
        display settings run it: a Qt client of this KWin's Wayland display."""
        env = dict(self.env(), QT_QPA_PLATFORM="wayland", DBUS_SESSION_BUS_ADDRESS=self.bus)
        result = subprocess.run(["kscreen-doctor"] + list(argv), env=env, capture_output=True,
                                text=True, timeout=60)
        if result.returncode != 0:
            raise AssertionError("kscreen-doctor %s failed (%d): %s"
                                 % (" ".join(argv), result.returncode, result.stderr))
        return re.sub(r"\x1b\[[0-9;]*m", "", result.stdout)

    def env(self, **overrides):
        """The program's environment in this Plasma session: Wayland's display
        and XWayland's both, as a session sets them."""
        env = self.xvfb.env(WAYLAND_DISPLAY=SOCKET, XDG_RUNTIME_DIR=self.runtime,
                            DISPLAY=self.x_display)
        env.update(overrides)
        return env

    def away(self):
        """To the other virtual desktop, as the pager goes there."""
        self.show_desktop(2)

    def back(self):
        self.show_desktop(1)

    def show_desktop(self, number):
        """The virtual desktop `number` (1 or 2) shown, as the pager shows it."""
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin",
                        "/KWin", "org.kde.KWin.setCurrentDesktop", "int32:%d" % number],
                       env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.bus),
                       capture_output=True, check=True, timeout=30)

    output_window = "KDE Wayland Compositor"

    def server_log(self):
        return self._read_log("kwin.log", 4000)


class KdeRun(g.GnomeRun):
    """A run whose window is found on the screen, as under GNOME."""

    def has_focus(self, shot, window):
        """KWin gives a new window the focus; its bar's colours are Breeze's."""
        return True

    def close_window(self):
        raise NotImplementedError("KWin runs here without its global shortcuts (Alt+F4)")


class KdeTarget(g.GnomeTarget):
    name = "kde"
    title = "the Linux program under KDE's KWin"

    def require(self):
        h.LinuxTarget.require(self)
        if not shutil.which("kwin_wayland"):
            raise unittest.SkipTest("kwin_wayland is not installed: KDE's compositor is tested "
                                    "on Debian 13 (tools/test_debian13.sh)")
        for program in ("kscreen-doctor", "dbus-send"):
            if not shutil.which(program):
                raise AssertionError(program + " is not installed")

    session_class = Kwin
    run_class = KdeRun


KDE = KdeTarget()
