#!/bin/sh
# Runs one fuzz target (or "all" of them in turn) for SECONDS each: builds the
# sanitizer-and-fuzzer configuration when needed, writes the seed corpus, replays
# the kept crash inputs in fuzz/regressions/TARGET, then fuzzes under the memory
# limits. Exits non-zero on any crash, leak, timeout or out-of-memory; the input
# that caused it is left in BUILD/fuzz/artifacts/TARGET/.
#
#   fuzz/run_fuzz.sh fuzz_picture 30
#   BRELVO_FUZZ_BUILD=/somewhere fuzz/run_fuzz.sh all 3600
set -eu

usage() {
    echo "usage: $0 fuzz_picture|fuzz_settings|fuzz_draw|fuzz_damage|all SECONDS" >&2
    exit 2
}
[ $# -eq 2 ] || usage
target=$1
seconds=$2
case $seconds in '' | *[!0-9]*) usage ;; esac
case $target in
    fuzz_picture | fuzz_settings | fuzz_draw | fuzz_damage) targets=$target ;;
    all) targets="fuzz_picture fuzz_settings fuzz_draw fuzz_damage" ;;
    *) usage ;;
esac

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=${BRELVO_FUZZ_BUILD:-$source_dir/build-fuzz}

if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DBRELVO_FUZZ=ON -DBRELVO_SANITIZE=ON >/dev/null
fi
mkdir -p "$build/fuzz"
# shellcheck disable=SC2086
cmake --build "$build" -j"$(nproc)" --target $targets fuzz_seeds >"$build/fuzz/build.log" 2>&1 || {
    tail -40 "$build/fuzz/build.log" >&2
    exit 1
}

# Stop on the first report of any kind; keep freed memory out of reach only
# briefly so the RSS limit measures the code, not the quarantine.
ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:quarantine_size_mb=64}
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export ASAN_OPTIONS UBSAN_OPTIONS

limits="-rss_limit_mb=512 -malloc_limit_mb=256 -timeout=60"
for t in $targets; do
    binary=$build/fuzz/$t
    seeds=$build/fuzz/seeds/$t
    corpus=$build/fuzz/corpus/$t
    artifacts=$build/fuzz/artifacts/$t
    regressions=$source_dir/fuzz/regressions/$t
    mkdir -p "$corpus" "$artifacts" "$regressions"
    # Whole PNG and JPEG files and 64 x 64 pictures need room; command lines do not.
    case $t in fuzz_settings) max_len=4096 ;; *) max_len=16384 ;; esac

    echo "== $t: replaying $(ls "$regressions" | wc -l) kept crash inputs and the seeds"
    # shellcheck disable=SC2086
    "$binary" -runs=0 $limits -artifact_prefix="$artifacts/" "$seeds" "$regressions" \
        >"$artifacts/replay.log" 2>&1 || {
        tail -40 "$artifacts/replay.log" >&2
        echo "$t: a seed or kept crash input fails" >&2
        exit 1
    }

    echo "== $t: fuzzing for $seconds s (corpus $corpus)"
    # shellcheck disable=SC2086
    if ! "$binary" $limits -max_len=$max_len -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$artifacts/" "$corpus" "$seeds" >"$artifacts/fuzz.log" 2>&1; then
        tail -60 "$artifacts/fuzz.log" >&2
        echo "$t: crash found; input in $artifacts/" >&2
        echo "(once fixed, keep it in fuzz/regressions/$t/)" >&2
        exit 1
    fi
    grep -E '^stat::(number_of_executed_units|peak_rss_mb)|^Done' "$artifacts/fuzz.log" || true
done
