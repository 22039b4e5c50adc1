#!/usr/bin/env bash
# Runs inside the fresh system tools/test_install.sh makes, as root, with the
# packages beside it: installs the .deb with apt and uses it as a user would,
# then unpacks the zip into an empty folder and runs brelvo.exe there under Wine.
#   installed_check.sh VERSION
set -euo pipefail
version=$1
packages=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export DEBIAN_FRONTEND=noninteractive
fail() { echo "installed_check: $*" >&2; exit 1; }

echo "== apt install ./$(cd "$packages" && ls brelvo_*.deb)"
apt-get update -q
# Only the package: apt must find every library it needs from its Depends.
apt-get install -y -q --no-install-recommends "$packages"/brelvo_*.deb
command -v brelvo >/dev/null || fail "no brelvo on PATH after installing"
said=$(brelvo --version)
[ "$said" = "brelvo $version" ] || fail "brelvo --version says '$said', not 'brelvo $version'"
echo "brelvo --version: $said"

# What the runs below need, none of which the package may depend on.
apt-get install -y -q --no-install-recommends xvfb xdotool x11-utils unzip wine wine64 >/dev/null

# A display of its own: Xvfb picks a free number and says it on standard output.
work=$(mktemp -d)
Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp >"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
trap 'wineserver -k 2>/dev/null; kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 300); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb gave no display: $(cat "$work/xvfb.log")"
display=:$(head -n 1 "$work/display")

# Starts a program on the display in the current folder, waits for its window,
# presses Escape and expects it to end with 0. FOCUS is how the window gets the
# keyboard on a display without a window manager: "click" (Wine takes it from a
# click) or "windowfocus" (the X call, after the click too).
#   run_and_escape WHAT FOCUS SEARCH... -- COMMAND...
run_and_escape() {
    local what=$1 focus=$2 search=() window="" code
    shift 2
    while [ "$1" != -- ]; do search+=("$1"); shift; done
    shift
    DISPLAY=$display "$@" >"$work/out" 2>&1 &
    local pid=$!
    for _ in $(seq 1200); do   # up to 2 minutes: Wine's first start makes its prefix
        window=$(DISPLAY=$display xdotool search --onlyvisible "${search[@]}" 2>/dev/null | head -n 1) || true
        [ -n "$window" ] && break
        kill -0 $pid 2>/dev/null || { wait $pid || true; fail "$what ended before its window showed: $(cat "$work/out" AppLog.txt 2>/dev/null)"; }
        sleep 0.1
    done
    [ -n "$window" ] || fail "$what showed no window: $(cat "$work/out" AppLog.txt 2>/dev/null)"
    echo "$what: window $window shown, $(DISPLAY=$display xwininfo -id "$window" | sed -n 's/.*Width: //p')" \
         "x $(DISPLAY=$display xwininfo -id "$window" | sed -n 's/.*Height: //p')"
    for _ in $(seq 300); do
        grep -q 'first present' AppLog.txt 2>/dev/null && break
        sleep 0.1
    done
    grep -q 'LoadPicture("brelvo.bmp"): BMP' AppLog.txt || fail "$what did not load the sample: $(cat AppLog.txt)"
    # A click on the window first, as a user gives it the keyboard, then Escape
    # held a quarter of a second as a hand holds it: the program looks at the keys
    # once a frame, and a press and release both inside one frame (xdotool key)
    # can fall between two looks.
    DISPLAY=$display xdotool mousemove --window "$window" 320 240 click 1
    [ "$focus" = click ] || DISPLAY=$display xdotool windowfocus --sync "$window"
    DISPLAY=$display xdotool keydown Escape
    sleep 0.25
    DISPLAY=$display xdotool keyup Escape
    for _ in $(seq 300); do
        kill -0 $pid 2>/dev/null || break
        sleep 0.1
    done
    kill -0 $pid 2>/dev/null && fail "$what still running 30 s after Escape"
    code=0
    wait $pid || code=$?
    [ $code = 0 ] || fail "$what ended with $code after Escape: $(cat "$work/out" AppLog.txt)"
    grep -q 'shut down' AppLog.txt || fail "$what's log has no shut-down line: $(cat AppLog.txt)"
    echo "$what: Escape ended it with 0"
}

echo "== brelvo on Xvfb, in a folder holding the sample picture"
mkdir -p "$HOME/brelvo" && cd "$HOME/brelvo"
cp /usr/share/doc/brelvo/brelvo.bmp .
run_and_escape "brelvo" windowfocus --name '^brelvo$' -- brelvo

echo "== brelvo.exe under Wine, unpacked into an empty folder"
mkdir "$HOME/unpacked" && cd "$HOME/unpacked"
unzip -q "$packages/brelvo-$version-win64.zip"
cd "brelvo-$version-win64"
ls -A
[ "$(ls -A | sort | tr '\n' ' ')" = "LICENSE.txt README.txt brelvo.bmp brelvo.exe " ] \
    || fail "the zip unpacked to: $(ls -A)"
export WINEDEBUG=-all
# The prefix made without a display, then left to end (see docs/platforms.md, Running under Wine).
wineboot -i >/dev/null 2>&1 && wineserver -w
run_and_escape "brelvo.exe under Wine" click --classname '^brelvo\.exe$' -- wine brelvo.exe
echo "installed_check: both packages install and run"
