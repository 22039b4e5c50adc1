#!/usr/bin/env bash
# The Linux program beside brelvo.exe under Wine on one Xvfb: builds both (the
# Windows one cross-built with mingw-w64) and the plain SDL2 spinner, then runs
# bench/wine_bench.py, which prints CPU per frame (program, wineserver, Wine's
# other processes, X server), passes per second and peak memory as medians and
# Windows / Linux ratios, and brelvo.exe against the plain spinner at the defaults.
#
# Usage: bench/run_wine_bench.sh [--runs N] [--seconds S] [--screens LIST]
#   (passed on to wine_bench.py; defaults 3 runs of 10 s on 1024x768x24 and x16)
# Needs what ./test.sh installs (mingw-w64, wine, Xvfb, evilwm, xdotool). The
# Wine prefix is the bench's own, made beside its build on first use.
set -euo pipefail
checkout=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
linux="$checkout/build-bench"
win="$checkout/build-bench-win"

say() { echo "[bench] $*" >&2; }
say "building the Linux program in $linux and brelvo.exe in $win"
cmake -S "$checkout" -B "$linux" -DCMAKE_BUILD_TYPE=Release -DBRELVO_BENCH=ON \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build "$linux" --target brelvo reference_spinner -j2 >/dev/null
cmake -S "$checkout" -B "$win" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$checkout/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$win" --target brelvo -j2 >/dev/null

export BRELVO_BIN="$linux/src/brelvo" BRELVO_WIN_BIN="$win/src/brelvo.exe"
export BRELVO_REFERENCE_BIN="$linux/bench/reference_spinner"
export WINEPREFIX="$win/wineprefix" WINEDEBUG=-all PYTHONDONTWRITEBYTECODE=1
exec python3 "$checkout/bench/wine_bench.py" "$@"
