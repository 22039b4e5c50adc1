#!/usr/bin/env bash
# Takes the README's screenshot: runs the built program on the sample picture in
# a private Xvfb, photographs its window once it has turned a while, and ends it
# with Escape. Usage: tools/screenshot.sh BRELVO_BINARY OUT.png [numbers...]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=$(realpath "$1"); out=$(realpath -m "$2"); shift 2

display=:$((100 + RANDOM % 400))
Xvfb "$display" -screen 0 1024x768x24 -noreset -nolisten tcp &
xvfb=$!
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
export DISPLAY=$display
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done

cp "$here/assets/brelvo.bmp" "$work/"
(cd "$work" && exec "$bin" "$@") &
app=$!
window=$(timeout 10 xdotool search --sync --onlyvisible --name '^brelvo$' | head -1)
# Let it turn about 40 degrees so the picture is caught mid-spin.
until grep -q 'first present' "$work/AppLog.txt" 2>/dev/null; do sleep 0.05; done
sleep 0.7
xwd -silent -id "$window" | convert xwd:- "png:$out"
# A real key press, held long enough for a frame to see it.
xdotool windowfocus --sync "$window" keydown Escape sleep 0.3 keyup Escape || kill "$app"
wait "$app"
echo "wrote $out"
