"""The end-to-end suite's own processes, found by the marker every one of them
carries in its environment (harness.RUN_MARKER), so that a run is told apart
from other runs on the same machine, another developer's included.

    suite_processes.py start FILE   # the suite's first test: a fresh marker in FILE
    suite_processes.py check FILE   # its last: none of the run's processes left

check waits a little for processes that are still ending, then lists those
left running, ends them and fails. Python's standard library only; it reads
/proc, so it sees every process a root run started (window managers, D-Bus
sessions, servers, browsers, Wine) and, as another user, that user's own.
"""

import os
import signal
import sys
import time
import uuid

RUN_MARKER = b"BRELVO_E2E_RUN"  # harness.RUN_MARKER
GRACE = 30  # seconds for stragglers still on their way out


def marked(marker):
    """(pid, command line, user id) of each process whose environment holds the marker."""
    wanted = RUN_MARKER + b"=" + marker.encode()
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) == os.getpid():
            continue
        try:
            with open("/proc/%s/environ" % name, "rb") as f:
                if wanted not in f.read().split(b"\0"):
                    continue
            with open("/proc/%s/cmdline" % name, "rb") as f:
                command = f.read().replace(b"\0", b" ").decode("utf-8", "replace").strip()
            user = os.stat("/proc/" + name).st_uid
        except OSError:  # gone meanwhile, or not ours to read
            continue
        found.append((int(name), command or "[" + name + "]", user))
    return found


def start(path):
    with open(path, "w") as f:
        f.write("%s\n" % uuid.uuid4())
    return 0


def check(path):
    with open(path) as f:
        marker = f.read().strip()
    deadline = time.monotonic() + GRACE
    left = marked(marker)
    while left and time.monotonic() < deadline:
        time.sleep(0.5)
        left = marked(marker)
    if not left:
        print("no process of this run is left")
        return 0
    print("%d process(es) of this end-to-end run still running after it (ended now):"
          % len(left))
    for pid, command, user in left:
        print("  %d (user %d): %s" % (pid, user, command))
    for pid, _, _ in left:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    return 1


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("start", "check"):
        sys.exit(__doc__)
    sys.exit((start if sys.argv[1] == "start" else check)(sys.argv[2]))
