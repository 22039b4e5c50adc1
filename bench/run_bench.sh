#!/usr/bin/env bash
# Whole-program benchmark: brelvo against the hand-written SDL2 spinner
# (reference_spinner), under Xvfb, alternating runs, then the drawing
# micro-benchmarks. Prints markdown tables of medians and ratios.
#
# Usage: bench/run_bench.sh [--runs N] [--seconds S] [--build-dir DIR] [--no-micro]
#        bench/run_bench.sh --all [--runs N] [--seconds S] [--only SECTIONS] [--compare BIN]
#   --runs N       runs of each program in each setting (default 5; 3 with --all)
#   --seconds S    length of each run (default 10)
#   --build-dir    where to configure and build (default <checkout>/build-bench)
#   --no-micro     skip the drawing micro-benchmarks
#   --raw FILE     also keep the per-run figures (tab-separated) in FILE
#   --all          every platform side by side instead (bench/all_bench.py): the
#                  floor, the plain spinner, brelvo on X11, on Wayland (headless
#                  sway), under Wine and in headless Chromium, in one table
#   --only LIST    with --all, only these of x11,wayland,wine,web
#   --compare BIN  with --all, another build of brelvo (say main's) measured in the
#                  same rounds beside this one, on X11 and on Wayland
# Settings: the defaults, the picture covering the area (32 and 16 bits), and a
# still picture (turn step 0). Needs the project's build dependencies; installs
# Xvfb and libxdamage-dev with apt-get when they are missing (with --all, what
# every platform needs, as ./test.sh does). The X server's own CPU is measured
# and reported alone and together with each program's.
set -euo pipefail

runs=""
seconds=10
micro=1
raw=""
all=0
only=""
compare=""
checkout=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$checkout/build-bench"
while [[ $# -gt 0 ]]; do
    case "$1" in
    --runs) runs=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --build-dir) build=$2; shift 2 ;;
    --no-micro) micro=0; shift ;;
    --raw) raw=$2; shift 2 ;;
    --all) all=1; shift ;;
    --only) only=$2; shift 2 ;;
    --compare) compare=$(realpath "$2"); shift 2 ;;
    *) echo "run_bench.sh: unknown option $1" >&2; exit 2 ;;
    esac
done

say() { echo "[bench] $*" >&2; }

if [[ $all -eq 1 ]]; then
    # shellcheck source=../tools/ensure_packages.sh
    source "$checkout/tools/ensure_packages.sh"
    ensure_packages "${BUILD_PACKAGES[@]}" xvfb xdotool evilwm x11-utils x11-xserver-utils \
        util-linux sway xwayland libxkbcommon-dev mingw-w64 wine wine64 \
        "${WEB_BUILD_PACKAGES[@]}" "${WEB_TEST_PACKAGES[@]}" >&2
    win="$checkout/build-bench-win"
    web="$checkout/build-bench-web"
    say "building the Linux programs in $build, brelvo.exe in $win and the page in $web"
    cmake -S "$checkout" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBRELVO_BENCH=ON \
        -DBUILD_TESTING=OFF >/dev/null
    cmake --build "$build" --target brelvo reference_spinner floor_waker bench_virtual_keyboard \
        -j"$(nproc)" >/dev/null
    # The Windows program and the page only where their rows are measured.
    sections=",${only:-wine,web},"
    if [[ $sections == *,wine,* ]]; then
        cmake -S "$checkout" -B "$win" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
            -DCMAKE_TOOLCHAIN_FILE="$checkout/cmake/mingw-w64-x86_64.cmake" >/dev/null
        cmake --build "$win" --target brelvo -j"$(nproc)" >/dev/null
    fi
    if [[ $sections == *,web,* ]]; then
        cmake -S "$checkout" -B "$web" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
            -DCMAKE_TOOLCHAIN_FILE="$checkout/cmake/emscripten.cmake" >/dev/null
        cmake --build "$web" -j"$(nproc)" >/dev/null
    fi
    export BRELVO_BIN="$build/src/brelvo" BRELVO_TOOLS_DIR="$build/bench/tools"
    export BRELVO_REFERENCE_BIN="$build/bench/reference_spinner"
    export BRELVO_FLOOR_BIN="$build/bench/floor_waker"
    export BRELVO_WIN_BIN="$win/src/brelvo.exe" WINEPREFIX="$win/wineprefix" WINEDEBUG=-all
    export BRELVO_WEB_DIR="$web/page" PYTHONDONTWRITEBYTECODE=1
    # Debian's python3, which has the browser driver's websocket module.
    exec /usr/bin/python3 "$checkout/bench/all_bench.py" --runs "${runs:-3}" --seconds "$seconds" \
        ${only:+--only "$only"} ${compare:+--compare "$compare"}
fi
runs=${runs:-5}

missing=()
command -v Xvfb >/dev/null || missing+=(xvfb)
pkg-config --exists xdamage 2>/dev/null || missing+=(libxdamage-dev)
if [[ ${#missing[@]} -gt 0 ]]; then
    say "installing ${missing[*]}"
    if [[ $(id -u) -eq 0 ]]; then
        DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}" >&2
    else
        sudo DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}" >&2
    fi
fi

say "building in $build"
cmake -S "$checkout" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBRELVO_BENCH=ON \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target reference_spinner watched_run floor_waker -j"$(nproc)" >/dev/null
ours="$build/src/brelvo"
if ! cmake --build "$build" --target brelvo -j"$(nproc)" >"$build/brelvo-build.log" 2>&1; then
    say "brelvo did not build (see $build/brelvo-build.log); measuring the reference only"
    ours=""
fi
have_micro=0
if [[ $micro -eq 1 ]]; then
    if cmake --build "$build" --target draw_bench -j"$(nproc)" >"$build/draw_bench-build.log" 2>&1; then
        have_micro=1
    else
        say "draw_bench did not build (see $build/draw_bench-build.log)"
    fi
fi
reference="$build/bench/reference_spinner"
floor="$build/bench/floor_waker"
watch="$build/bench/watched_run"

work=$(mktemp -d /tmp/brelvo-bench.XXXXXX)
servers=()
cleanup() {
    for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

python3 "$checkout/bench/make_test_bmp.py" "$work/brelvo.bmp" 200 100

# start_xvfb DEPTH: starts a server on a free display; sets display_<DEPTH> and pid_<DEPTH>.
# shellcheck disable=SC2034  # read back through ${!name} in measure
display_24="" display_16="" pid_24="" pid_16=""
start_xvfb() {
    local depth=$1 numberFile="$work/display$1"
    Xvfb -displayfd 9 -screen 0 1024x768x"$depth" -nolisten tcp 9>"$numberFile" 2>/dev/null &
    local pid=$!
    servers+=("$pid")
    for _ in $(seq 100); do
        [[ -s $numberFile ]] && break
        sleep 0.05
    done
    [[ -s $numberFile ]] || { say "Xvfb at depth $depth did not start"; exit 1; }
    printf -v "display_$depth" ':%s' "$(head -n1 "$numberFile")"
    printf -v "pid_$depth" '%s' "$pid"
}
start_xvfb 24
start_xvfb 16

# The display's refresh rate as xrandr reports it; Xvfb reports none, so 60.
refresh=$(DISPLAY=$display_24 xrandr 2>/dev/null | awk '/\*/ {gsub(/[*+]/, "", $2); print $2; exit}' || true)
if [[ -z $refresh ]] || awk -v r="$refresh" 'BEGIN {exit !(r + 0 <= 0)}'; then refresh=60; fi

results="$work/runs.tsv"
printf 'setting\tprogram\trun\texit\tmap_ms\tpresent_ms\tstartup_cpu_s\tcpu_s\tmaxrss_kb\tserver_cpu_s\twall_ms\tserver_startup_cpu_s\tstop_cpu_s\tserver_stop_cpu_s\tframes\tloop_ms\n' >"$results"

# measure SETTING PROGRAM RUN DEPTH ARGS...: one watched run, one line of results.
measure() {
    local setting=$1 program=$2 run=$3 depth=$4
    shift 4
    local dir="$work/$setting-$program-$run"
    mkdir -p "$dir"
    cp "$work/brelvo.bmp" "$dir/"
    local display_var="display_$depth" pid_var="pid_$depth" out="$dir/output.txt"
    # Each program's "presented N frames in T ms" line: brelvo's in its log, the
    # others' on their output.
    # Every program is ended the same way, by SIGTERM after the same time; its
    # frames are counted up to that signal, what it does to end is reported apart.
    local said="$out" command=()
    case $program in
    ours) command=("$ours" "$@"); said="$dir/AppLog.txt" ;;
    floor) command=("$floor") ;;
    *) command=("$reference" "$@") ;;
    esac
    (cd "$dir" && DISPLAY=${!display_var} "$watch" --stop-after "$seconds" \
        --server-pid "${!pid_var}" -- "${command[@]}" >"$out" 2>&1) || true
    local line frames loop_ms
    line=$(grep -ao 'presented [0-9]* frames in [0-9.]* ms' "$said" 2>/dev/null | tail -n1 || true)
    frames=$(awk '{print $2}' <<<"$line")
    loop_ms=$(awk '{print $5}' <<<"$line")
    local watched
    watched=$(grep -a '^watch:' "$out" | tail -n1 || true)
    if [[ -z $watched || -z $frames ]]; then
        say "$setting/$program run $run gave no result; output in $out:"
        sed 's/^/    /' "$out" >&2 || true
        return 0
    fi
    [[ $setting == warmup ]] && return 0
    # watch: exit=.. map_ms=.. ...: values in the order of the header.
    local values
    values=$(sed 's/^watch: //; s/[a-z_]*=//g' <<<"$watched" | tr ' ' '\t')
    local exit_code=${values%%$'\t'*}
    printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$setting" "$program" "$run" "$values" "$frames" "$loop_ms" >>"$results"
    say "$setting/$program run $run: exit $exit_code, $frames frames in $loop_ms ms"
}

programs=(reference)
[[ -n $ours ]] && programs=(ours reference)
cover="8 127 127 127 0.01 1 0"
still="0.4 127 127 127 0.01 0"
# One short unrecorded run of each first, so that neither pays alone for cold
# file caches or Mesa's shader cache.
saved_seconds=$seconds
seconds=1
for program in "${programs[@]}"; do
    measure warmup "$program" 0 24
    measure warmup "$program" 0 16
done
seconds=$saved_seconds
for run in $(seq "$runs"); do
    # Alternate which program goes first, so drift in the machine's load is shared.
    order=("${programs[@]}")
    if [[ ${#programs[@]} -eq 2 && $((run % 2)) -eq 0 ]]; then order=(reference ours); fi
    for program in "${order[@]}"; do
        measure default "$program" "$run" 24
        # shellcheck disable=SC2086
        measure cover32 "$program" "$run" 24 $cover
        # shellcheck disable=SC2086
        measure cover16 "$program" "$run" 16 $cover
        # shellcheck disable=SC2086
        measure still "$program" "$run" 24 $still
    done
    # Waking alone, with the X server idle: the floor under the still picture.
    measure still floor "$run" 24
done

micro_json=""
if [[ $have_micro -eq 1 ]]; then
    say "drawing micro-benchmarks"
    micro_json="$work/draw_bench.json"
    "$build/bench/draw_bench" --benchmark_min_time=0.3 --benchmark_out="$micro_json" \
        --benchmark_out_format=json >/dev/null
fi

[[ -n $raw ]] && cp "$results" "$raw"
python3 "$checkout/bench/summarise_bench.py" --runs "$results" --refresh "$refresh" \
    --seconds "$seconds" ${micro_json:+--micro "$micro_json"}
