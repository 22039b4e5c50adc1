"""Faults a desktop meets while the program runs, as one table run on each
target where they exist: the Linux program on X11 (Xvfb) and on Wayland
(headless sway), and brelvo.exe under Wine.

- A link put in the log's place (a folder others can write to): the file it
  leads to is left byte for byte as it was, and the log stops, saying so once
  on standard error.
- The working folder's disk filled (a small tmpfs; mounting one needs root):
  the log keeps only whole lines, standard error says why it stopped, and the
  program ends as usual. The disk is filled, then the desktop's size changed
  back and forth, each change logging a few lines (one holds the picture's
  whole path), until a line no longer fits.
- The display lost (the X server or the compositor killed): the log says why
  and ends in whole lines, and the program ends with 255. Under Wine the
  program never hears of it: Wine's own X connection ends the process with 1
  first (Xlib's default), so there the log ends in whole lines at what it had
  written, and the exit code is Wine's.

Each case has a desktop of its own. The i3 focus move is in
test_window_managers.py, the page's console in test_browser.py.
"""

import os
import re
import subprocess
import tempfile

import harness as h
from harness import load_tests  # noqa: F401  (one copy of the table per program)

LOG = "AppLog.txt"
STOPPED = re.compile(r"^brelvo: the log AppLog\.txt stopped: ([^\r\n]+)", re.M)
HOME = (1024, 768)
OTHER = (900, 700)  # the size the desktop changes to and back from
# Long enough that each change's line with the picture's path is a fair part
# of a page, short enough for Windows paths.
DEEP = "a-folder-with-a-name-long-enough-to-make-the-log-lines-that-name-the-picture-long"


def whole_lines(test, text, what):
    """Every line of the log ends in CR LF and reads as a log line."""
    test.assertTrue(text == "" or text.endswith("\r\n"),
                    "%s does not end in a whole line: %r" % (what, text[-60:]))
    for line in text.split("\r\n")[:-1]:
        test.assertRegex(line, r"^\d+:\t*[^\t\r\n]+$", what)


def fill(folder):
    """Fills the file system under folder until it refuses another byte."""
    with open(os.path.join(folder, "filler"), "wb", buffering=0) as f:
        for size in (1 << 16, 1 << 12, 1 << 8, 1):
            while True:
                try:
                    if f.write(b"\0" * size) < size:
                        break
                except OSError:
                    break


@h.on_each_target
class Faults(h.RunTestCase):
    def test_faults(self):
        cases = [
            ("a link in the log's place", self.link_in_place),
            ("a full disk", self.full_disk),
            ("the display lost", self.display_lost),
        ]
        for name, case in cases:
            with self.subTest(name):
                case()

    def desktop(self):
        """A desktop of the case's own, with a second size to change to."""
        display = self.target.desktop()
        display.start()
        self.addCleanup(display.stop)
        if self.target is not h.WAYLAND:
            display.add_mode(*OTHER)  # before Wine starts, so that Wine lists it
        return display

    def started(self, display, parent=None):
        run = self.new_run(display=display, parent=parent)
        run.start()
        run.wait_for_window()
        run.wait_for_log_line(r"^first present$")
        return run

    def end_with_escape(self, run):
        run.hold_key("Escape")
        self.assertEqual(run.wait_for_exit(), 0, run.describe())

    def told_once(self, run):
        """The reason the log stopped, said exactly once on standard error."""
        told = STOPPED.findall(run.stderr())
        self.assertEqual(len(told), 1, run.describe())
        return told[0]

    def link_in_place(self):
        run = self.started(self.desktop())
        notes = os.path.join(run.dir, "notes.txt")
        with open(notes, "wb") as f:
            f.write(b"someone else's notes\r\n")
        # Ours goes aside under another name, still the same file; the link
        # takes its name.
        ours = os.path.join(run.dir, "ours.txt")
        os.rename(os.path.join(run.dir, LOG), ours)
        os.symlink("notes.txt", os.path.join(run.dir, LOG))
        self.end_with_escape(run)
        with open(notes, "rb") as f:
            self.assertEqual(f.read(), b"someone else's notes\r\n", run.describe())
        self.told_once(run)
        with open(ours, "rb") as f:
            text = f.read().decode()
        whole_lines(self, text, "the log moved aside")
        self.assertIn("first present", text)
        self.assertNotIn("ShutDown", text, "written after the link took its place")

    def change_desktop(self, display, size):
        if self.target is h.WAYLAND:
            display.set_output_size(*size)
        elif self.target is h.WINE:
            # As a Windows user's other program changes it (see test_display_change.py).
            helper = self.target.helper("change_display")
            verb = ["reset"] if size == HOME else ["set", str(size[0]), str(size[1]), "32"]
            result = self.target.wine(display, [helper] + verb)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        else:
            display.set_mode(*size)

    def full_disk(self):
        if os.geteuid() != 0:
            self.skipTest("mounting a small tmpfs needs root")
        disk = tempfile.mkdtemp(prefix="brelvo-small-disk-")
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", disk], check=True)
        self.addCleanup(os.rmdir, disk)
        self.addCleanup(subprocess.run, ["umount", "--lazy", disk], check=True)
        os.mkdir(os.path.join(disk, DEEP))
        display = self.desktop()
        run = self.started(display, parent=os.path.join(disk, DEEP))
        fill(disk)
        # Change the desktop back and forth until the log stops, or takes
        # nothing more (as it did before it knew to stop). Each change is sent
        # only once the one before is logged to its end (the picture reloaded):
        # sent sooner, a change and its way back can fall between two looks of
        # the program, which rightly sees no change.
        def reloads():
            return run.log_text().count("reloaded picture 0 from")
        for turn in range(40):
            if STOPPED.search(run.stderr()):
                break
            before = reloads()
            self.change_desktop(display, OTHER if turn % 2 == 0 else HOME)
            try:
                # Generous: on a loaded machine Wine 10 once logged none within 10 s.
                h.wait_until(lambda: STOPPED.search(run.stderr()) or reloads() > before,
                             30, "the desktop's change logged")
            except AssertionError:
                break
        self.end_with_escape(run)
        whole_lines(self, run.log_text(), "the log on a full disk")
        self.assertRegex(self.told_once(run), r"(?i)space|full", run.describe())

    def display_lost(self):
        display = self.desktop()
        run = self.started(display)
        display.kill_server()
        code = run.wait_for_exit()
        text = run.log_text()
        whole_lines(self, text, "the log after the display was lost")
        if self.target is h.WINE:
            self.assertEqual(code, 1, "Wine's X connection no longer ends the process with 1, "
                                      "as docs/log.md says" + run.describe())
            return
        self.assertEqual(code, 255, run.describe())
        lines = run.log_lines()
        reason = (r"^the Wayland connection failed: .+$" if self.target is h.WAYLAND
                  else r"^the X display connection was lost$")
        self.assertRegex(lines[-4], reason, run.describe())
        self.assertEqual(lines[-3], "ShutDown", run.describe())
        self.assertRegex(lines[-2], h.PRESENTED, run.describe())
        self.assertEqual(lines[-1], "shut down", run.describe())
        told = [line for line in run.stderr().splitlines() if line.startswith("brelvo: ")]
        self.assertEqual(told, ["brelvo: " + lines[-4]], run.describe())


if __name__ == "__main__":
    h.main()
