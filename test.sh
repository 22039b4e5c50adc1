#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: once as
# shipped (Release, gcc) and once under AddressSanitizer and
# UndefinedBehaviorSanitizer (clang), with a short run of each fuzzer.
# Any failure or sanitizer report fails the whole command.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/tools/ensure_packages.sh"
ensure_packages "${BUILD_PACKAGES[@]}" googletest libgtest-dev clang libclang-rt-14-dev locales \
    xvfb xauth xdotool evilwm wmctrl x11-utils x11-apps x11-xserver-utils imagemagick \
    libxfixes-dev util-linux xfonts-base xfonts-75dpi

fuzz_seconds=${FUZZ_SECONDS:-30}
jobs=$(nproc)

echo "== Release build and tests"
cmake -S "$here" -B "$here/build/test" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$here/build/test" -j"$jobs"
ctest --test-dir "$here/build/test" --output-on-failure

echo "== Sanitizer build and tests"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$here/tests/lsan.supp:print_suppressions=0
CC=clang CXX=clang++ cmake -S "$here" -B "$here/build/sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBRELVO_SANITIZE=ON -DBRELVO_FUZZ=ON >/dev/null
cmake --build "$here/build/sanitize" -j"$jobs"

echo "== Short fuzz runs (${fuzz_seconds}s each)"
BRELVO_FUZZ_BUILD="$here/build/sanitize" "$here/fuzz/run_fuzz.sh" all "$fuzz_seconds"

ctest --test-dir "$here/build/sanitize" --output-on-failure
