#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the Windows program
# cross-built with mingw-w64 and its unit tests under Wine, the web page built
# with emscripten and its unit tests under node, the Linux program cross-built
# for arm64 and its unit tests under qemu, then the Linux
# program twice, once as shipped (Release, gcc) and once under AddressSanitizer
# and UndefinedBehaviorSanitizer (clang), with a short run of each fuzzer.
# Any failure or sanitizer report fails the whole command.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/tools/ensure_packages.sh"
ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}" mingw-w64 \
    "${WEB_BUILD_PACKAGES[@]}" "${WEB_TEST_PACKAGES[@]}" "${ARM64_BUILD_PACKAGES[@]}"
# KDE's compositor where it can start: not on Debian 12 (see KDE_TEST_PACKAGES).
if [ "$(. /etc/os-release && echo "${VERSION_CODENAME:-}")" != bookworm ]; then
    ensure_packages "${KDE_TEST_PACKAGES[@]}"
fi
mapfile -t clang_companions < <(clang_companion_packages)
ensure_packages "${clang_companions[@]}"

fuzz_seconds=${FUZZ_SECONDS:-30}
jobs=$(nproc)

echo "== Windows cross-build and its unit tests under Wine"
win="$here/build/win-test"
cmake -S "$here" -B "$win" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$win" -j"$jobs"
# A Wine prefix of our own, beside the build: nothing of the user's ~/.wine is
# touched. Focus must follow xdotool in the end-to-end tests (UseTakeFocus=N).
export WINEPREFIX="$win/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v UseTakeFocus /d N /f >/dev/null
    wineserver -w
fi
ctest --test-dir "$win" --output-on-failure

echo "== Web page build and its unit tests under node"
web="$here/build/web-test"
cmake -S "$here" -B "$web" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/emscripten.cmake" >/dev/null
cmake --build "$web" -j"$jobs"
ctest --test-dir "$web" --output-on-failure

# The BMP Suite run is extra: its tests show as skipped unless this names a copy.
suite=(-DBRELVO_BMPSUITE_DIR="${BRELVO_BMPSUITE_DIR:-}")

echo "== arm64 cross-build and its unit tests under qemu"
# Where char is unsigned and a multiply-add may be fused. The program itself is
# tested end to end under qemu by the release tests below (e2e.*.arm64).
arm64="$here/build/arm64-test"
cmake -S "$here" -B "$arm64" -DCMAKE_BUILD_TYPE=Release "${suite[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/aarch64-linux-gnu.cmake" >/dev/null
cmake --build "$arm64" -j"$jobs"
ctest --test-dir "$arm64" --output-on-failure

echo "== Release build and tests"
# The page built above is tested in headless Chromium (e2e.test_browser), the
# Windows program under Wine (e2e.*.wine), the arm64 one under qemu (e2e.*.arm64).
cmake -S "$here" -B "$here/build/test" -DCMAKE_BUILD_TYPE=Release "${suite[@]}" \
    -DBRELVO_WIN_BUILD="$win" -DBRELVO_WEB_BUILD="$web" -DBRELVO_ARM64_BUILD="$arm64" >/dev/null
cmake --build "$here/build/test" -j"$jobs"
ctest --test-dir "$here/build/test" --output-on-failure

echo "== Sanitizer build and tests"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$here/tests/lsan.supp:print_suppressions=0
export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-$(clang_version)/bin/llvm-symbolizer
CC=clang CXX=clang++ cmake -S "$here" -B "$here/build/sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBRELVO_SANITIZE=ON -DBRELVO_FUZZ=ON "${suite[@]}" >/dev/null
cmake --build "$here/build/sanitize" -j"$jobs"

# The system's libraries (SDL's, the OpenGL driver it loads and unloads before
# the leak check) have no frame pointers, so the fast unwinder records a leak of
# theirs as a frame or two that no suppression can match. The slow unwinder
# records the frames below, down to the library functions the suppressions name.
export ASAN_OPTIONS=$ASAN_OPTIONS:fast_unwind_on_malloc=0

echo "== Short fuzz runs (${fuzz_seconds}s each)"
BRELVO_FUZZ_BUILD="$here/build/sanitize" "$here/fuzz/run_fuzz.sh" all "$fuzz_seconds"

ctest --test-dir "$here/build/sanitize" --output-on-failure

echo "== Packages: the .deb and the Windows zip, and what they hold"
# Installing them on a fresh system is tools/test_install.sh's (root, minutes).
"$here/release.sh"
"$here/tools/check_packages.sh"
