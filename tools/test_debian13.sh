#!/usr/bin/env bash
# The suite's second system: Debian 13 (trixie), whose GCC 14, Clang 19,
# libwayland 1.23, sway 1.10, KDE's kwin_wayland 6.3, GNOME's mutter 48 and
# Wine 10 are what most users now run. A minimal Debian 13 system is made with
# debootstrap from the archive this machine uses (once, then kept as a tarball;
# see tools/debian_system.sh), the checkout's files are copied in, and there:
#   - the Linux program is built with GCC and with Clang, warnings as errors;
#   - both builds run their unit tests;
#   - the GCC build runs the end-to-end tests on X11 (Xvfb, the window
#     managers), on Wayland (sway, KWin nested on Xvfb, mutter nested on Xvfb)
#     and brelvo.exe's under Wine 10: the brelvo.exe given as the first argument,
#     with its test helpers beside it (tests/e2e/tools of its build), that is
#     the one the Windows zip ships, built on this machine.
# The web page stays with this machine's Chromium. BRELVO_BMPSUITE_DIR, where
# set, is copied in for the BMP Suite's extra run, as ./test.sh takes it.
#   tools/test_debian13.sh WINDOWS_BUILD
# Needs root (debootstrap, chroot, mounts): without it, it says so in one line
# and ends with 0. On Debian 13 itself it has nothing to add (./test.sh there is
# this) and says so too. About 10 minutes, and 1 more the first time.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Inside the Debian 13 system, as its root, in /build/main.
if [ "${1:-}" = --inside ]; then
    cd "$here"
    source tools/ensure_packages.sh
    ensure_packages "${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}" \
        "${KDE_TEST_PACKAGES[@]}"
    jobs=$(nproc)
    suite=()  # the BMP Suite run, where the outside copied one in
    if [ -d /build/bmpsuite ]; then suite=(-DBRELVO_BMPSUITE_DIR=/build/bmpsuite); fi
    for compiler in gcc clang; do
        echo "== Debian 13: the Linux program built with $compiler, warnings as errors"
        case $compiler in
            gcc) options=(-DBRELVO_WIN_BUILD=/build/win) ;;
            clang) options=(-DBRELVO_E2E=OFF); export CC=clang CXX=clang++ ;;
        esac
        cmake -S . -B "build/$compiler" -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "${suite[@]}" "${options[@]}" >/dev/null
        cmake --build "build/$compiler" -j"$jobs"
        echo "== Debian 13: unit tests of the $compiler build"
        ctest --test-dir "build/$compiler" -LE e2e -j"$jobs" --output-on-failure
    done
    echo "== Debian 13: end-to-end tests (X11, Wayland, brelvo.exe under Wine $(wine --version))"
    ctest --test-dir build/gcc -L e2e --output-on-failure
    exit 0
fi

win_build=$(cd "${1:?usage: test_debian13.sh WINDOWS_BUILD}" && pwd)

if [ "$(id -u)" != 0 ]; then
    echo "Debian 13 leg left out: making its system needs root (debootstrap, chroot and mounts)"
    exit 0
fi
if [ "$(. /etc/os-release && echo "$VERSION_CODENAME")" = trixie ]; then
    echo "Debian 13 leg left out: this machine is Debian 13, where ./test.sh has just run all of it"
    exit 0
fi
source "$here/tools/ensure_packages.sh"
source "$here/tools/debian_system.sh"
ensure_packages debootstrap git  # git: the checkout's files are what it lists
trap leave_systems EXIT

new_system "$(pristine_system trixie "$(dpkg --print-architecture)")" trixie
root=$NEW_SYSTEM
# The files of the checkout as they stand, changes included, not its builds.
mkdir -p "$root/build/main" "$root/build/win/src" "$root/build/win/tests/e2e"
(cd "$here" && git ls-files -z --cached --others --exclude-standard) |
    (cd "$here" && tar --null -T - -cf -) | tar -C "$root/build/main" -xf -
if [ -n "${BRELVO_BMPSUITE_DIR:-}" ]; then cp -r "$BRELVO_BMPSUITE_DIR" "$root/build/bmpsuite"; fi
cp "$win_build/src/brelvo.exe" "$root/build/win/src/"
cp -r "$win_build/tests/e2e/tools" "$root/build/win/tests/e2e/"

echo "== Debian 13: $(cat "$root/etc/debian_version") in $root"
in_system "$root" /bin/bash /build/main/tools/test_debian13.sh --inside
