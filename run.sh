#!/usr/bin/env bash
# Builds brelvo if needed and runs it on the sample picture. Arguments go to the
# program: up to seven numbers (see README.md). With --web first, it builds the
# web page instead and serves it on 127.0.0.1; the numbers become its query string.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

if [ "${1:-}" = "--web" ]; then
    shift
    source "$here/tools/ensure_packages.sh"
    ensure_packages "${WEB_BUILD_PACKAGES[@]}"
    cmake -S "$here" -B "$here/build/web" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DCMAKE_TOOLCHAIN_FILE="$here/cmake/emscripten.cmake" >/dev/null
    cmake --build "$here/build/web" -j"$(nproc)"
    query=$(IFS=+; echo "$*")
    exec python3 "$here/tools/serve_page.py" "$here/build/web/page" "$query"
fi

# Before anything else: without a display there is nothing to build for. Either
# an X display or a Wayland one will do (the program picks, see docs/platforms.md).
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "brelvo needs a display (DISPLAY or WAYLAND_DISPLAY); with none here, try: xvfb-run -a -s '-screen 0 1024x768x24' $0 $*" >&2
    exit 1
fi

source "$here/tools/ensure_packages.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}"

cmake -S "$here" -B "$here/build/release" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$here/build/release" -j"$(nproc)"

# The program reads brelvo.bmp and writes AppLog.txt in its working directory.
# The sample picture is copied again whenever the one in assets/ has changed.
rundir="$here/build/run"
mkdir -p "$rundir"
cmp -s "$here/assets/brelvo.bmp" "$rundir/brelvo.bmp" || cp "$here/assets/brelvo.bmp" "$rundir/"
cd "$rundir"
exec "$here/build/release/src/brelvo" "$@"
